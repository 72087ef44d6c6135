# cmake -DMODULE=<module .so> -DOUT=<response file> -DNM=<nm> -P image_module_exports.cmake
#
# Writes the linker options a program that opens the image module needs: the
# station's symbols the module uses (its undefined symbols in namespace
# pelvaro), each forced into the program from the static libraries
# (--undefined) and exported from it (--export-dynamic-symbol). Only those are
# exported, so the program's dynamic symbol table grows by what the module
# needs, not by the whole station.
execute_process(COMMAND ${NM} -D --undefined-only --format=posix ${MODULE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(options "")
foreach(line ${lines})
  string(REGEX MATCH "^[^ ]+" symbol "${line}")
  # Mangled names of the namespace: functions, vtables, typeinfo, guards.
  if(symbol MATCHES "7pelvaro")
    string(APPEND options "--undefined=${symbol}\n--export-dynamic-symbol=${symbol}\n")
  endif()
endforeach()
set(tmp ${OUT}.tmp)
file(WRITE ${tmp} "${options}")
file(COPY_FILE ${tmp} ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${tmp})
