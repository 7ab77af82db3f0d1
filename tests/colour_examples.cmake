# The README's two colour tables: PALETTE fits one GAL22V10 only with
# expanders, BANKS only over two; the maps each run writes pass --verify.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${EXAMPLES}/PALETTE.bin ${EXAMPLES}/BANKS.bin DESTINATION ${WORK})

function(run expected)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out INPUT_FILE /dev/null)
  if(NOT status STREQUAL expected)
    message(FATAL_ERROR "${ARGN}: status ${status}, not ${expected}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect text)
  string(FIND "${out}" "${text}" at)
  if(at LESS 0)
    message(FATAL_ERROR "no \"${text}\" in:\n${out}")
  endif()
endfunction()

function(clear)
  file(GLOB made ${WORK}/*.PLD ${WORK}/*.SI ${WORK}/*.GAL ${WORK}/*.JED)
  if(made)
    file(REMOVE ${made})
  endif()
endfunction()

run(110 ${VESKA} -g auto --bits 0-3 --one-pass -b PALETTE.bin)
clear()
run(0 ${VESKA} -g auto --bits 0-3 -b PALETTE.bin)
expect("two passes")
expect("expander of D")
run(0 ${VESKA} -g auto --bits 0-3 --verify PALETTE.JED -b PALETTE.bin)
expect("the PROM at every one of its 256 addresses")

clear()
run(110 ${VESKA} -g auto --bits 0-3 -b BANKS.bin)
expect("--split fits it on two GAL22V10s")
clear()
run(0 ${VESKA} -g auto --bits 0-3 --split -b BANKS.bin)
run(0 ${VESKA} --verify BANKS-A.JED,BANKS-B.JED --bits 0-3 -b BANKS.bin)
expect("Device A, BANKS-A.JED")
expect("Device B, BANKS-B.JED")
# Each map alone is a share, not the PROM.
run(114 ${VESKA} --verify BANKS-A.JED --bits 0-3 -b BANKS.bin)
