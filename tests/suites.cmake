# Run after each link of the test binary: one CTest entry for each test
# suite that has tests outside EXCLUDE, running the suite's tests but those.
#   cmake -D TEST_EXECUTABLE=... -D EXCLUDE=pattern:pattern -D CTEST_FILE=...
#         -D TIMEOUT=seconds -P suites.cmake
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_filter=*-${EXCLUDE}"
  OUTPUT_VARIABLE listed
  RESULT_VARIABLE failed
  TIMEOUT 120)
if(failed)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests: ${failed}\n${listed}")
endif()

# A suite's line is the one that does not begin with a space and ends its
# name with a dot (a typed suite's comment may follow).
string(REPLACE ";" "" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*-${EXCLUDE}]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${TIMEOUT})\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
