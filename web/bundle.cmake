cmake_minimum_required(VERSION 3.25)
# Puts the module's loader into the script that defines `veska`, where
# the template holds its place.
file(READ ${MODULE} module)
file(READ ${TEMPLATE} template)
string(FIND "${template}" "/*VESKA_MODULE_LOADER*/" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${TEMPLATE} has no place for the module")
endif()
string(REPLACE "/*VESKA_MODULE_LOADER*/" "${module}" script "${template}")
file(WRITE ${OUTPUT} "${script}")
