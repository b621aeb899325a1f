# Runs PROGRAM (its words separated by "|") and fails unless it exits with
# EXPECTED_STATUS.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" command "${PROGRAM}")
list(FILTER command EXCLUDE REGEX "^$")
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status STREQUAL EXPECTED_STATUS)
    message(FATAL_ERROR "${command}: exit status ${status}, expected ${EXPECTED_STATUS}")
endif()
