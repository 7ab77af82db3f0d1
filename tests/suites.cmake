# Run after each link of the test binary: one CTest entry for each test
# suite that has tests FILTER chooses, running those tests of the suite in
# one process, named after the suite and SUFFIX.
#   cmake -D TEST_EXECUTABLE=... -D FILTER=gtest-filter -D SUFFIX=text
#         -D CTEST_FILE=... -D TIMEOUT=seconds -D PROCESSORS=n -P suites.cmake
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_filter=${FILTER}"
  OUTPUT_VARIABLE listed
  RESULT_VARIABLE failed
  TIMEOUT 120)
if(failed)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests: ${failed}\n${listed}")
endif()

# A suite's line does not begin with a space and ends its name with a dot
# (a typed suite's comment may follow); each of its tests follows on a
# line of its own, indented, with the printed parameter after a '#'.
string(REPLACE ";" "" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("tests_${suite}" "")
  elseif(line MATCHES "^  ([^ ]+)" AND DEFINED suite)
    list(APPEND "tests_${suite}" "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  list(JOIN "tests_${suite}" ":" chosen)
  set(name "${suite}${SUFFIX}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${chosen}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TIMEOUT} PROCESSORS ${PROCESSORS})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
