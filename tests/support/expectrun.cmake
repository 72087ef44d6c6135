# cmake -DCOMMAND=<program;args...> -DEXIT=<zero|nonzero> [-DOUTPUT=<regex>] -P expectrun.cmake:
# runs the program and fails unless it ends as EXIT says and its output
# (stdout and stderr together) matches OUTPUT.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(EXIT STREQUAL "zero" AND NOT result EQUAL 0)
  message(FATAL_ERROR "expected exit code 0, got ${result}")
elseif(EXIT STREQUAL "nonzero" AND result EQUAL 0)
  message(FATAL_ERROR "expected a failing exit code, got 0")
endif()
if(DEFINED OUTPUT AND NOT out MATCHES "${OUTPUT}")
  message(FATAL_ERROR "the output does not match \"${OUTPUT}\"")
endif()
