# One helper per target kind. Each sets C++20, -fPIC, warnings and include paths.

set(PELVARO_SRC_ROOT ${CMAKE_SOURCE_DIR}/src)
# AddressSanitizer for the few test targets that build their sources again with it.
set(PELVARO_ASAN_FLAGS -fsanitize=address -fno-omit-frame-pointer)

function(pelvaro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# pelvaro_sources(<out> <given>): the given sources, else every .cpp/.h of the
# calling folder and of its subject folders. A sub-folder with a CMakeLists.txt of
# its own is another target and is left out, with everything below it.
function(pelvaro_folder_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(l ${lists})
    get_filename_component(owned ${l} DIRECTORY)
    list(FILTER all EXCLUDE REGEX "^${owned}/")
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

macro(pelvaro_sources out given)
  if(NOT "${given}" STREQUAL "")
    set(${out} ${given})
  else()
    pelvaro_folder_sources(${out} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endmacro()

# pelvaro_add_library(<name> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# Compiles every .cpp/.h of the calling folder and its subject folders.
function(pelvaro_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  pelvaro_sources(srcs "${ARG_SOURCES}")
  add_library(${name} STATIC ${srcs})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${name} PUBLIC ${PELVARO_SRC_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  pelvaro_warnings(${name})
  # A library of widgets takes their shared precompiled header (cmake/pch).
  set(widgets Qt6::Widgets pelvaro_skin pelvaro_gui pelvaro_plugincommon)
  set(of_widgets FALSE)
  foreach(dep ${ARG_DEPS})
    if(dep IN_LIST widgets)
      set(of_widgets TRUE)
    endif()
  endforeach()
  if(of_widgets AND TARGET pelvaro_widgets_pch)
    target_precompile_headers(${name} REUSE_FROM pelvaro_widgets_pch)
  endif()
endfunction()

# The names of the plug-in interface (src/system/plugin/pelvaro_plugin.h) a design
# plug-in defines (PELVARO_DESIGN_PLUGIN_EXPORTS of plugin/common/run/upluginexports.h);
# a product that takes the sender's country adds SetCountry.
set(PELVARO_DESIGN_PLUGIN_EXPORTS GetPluginInterfaceVersion SetBrowseDrive SetBrowseInitialDir GetBrowseDir
  SetScreenResolution SetImageResizeMode SetDebugLogging SetPluginData RegisterImageViewerCallback2
  RegisterImageViewerReadOnlyCallback RegisterPreislisteCallback Run Run2 StopRun FreeString)

# pelvaro_add_plugin(<id> [VERSION <a.b.c.d>] [OUTPUT_DIRECTORY <program folder>] [DEPS ...]
#                    [SOURCES ...] [EXPORTS <name>...]): <program folder>/plugins/<id>/<id>.so (the
# staged program folder unless given) with hidden visibility, its static libraries kept
# private and only the plug-in interface exported: the names in EXPORTS (the design
# plug-ins' names unless given), through a version script of its own, so the linker
# reports a listed name the plug-in lacks. The library carries its version
# (the project's unless given) as the record TFileTools::GetFileVersion reads,
# written by the plug-in header's PELVARO_PLUGIN_FILE_VERSION. The names are kept on
# the target as PELVARO_PLUGIN_EXPORTS.
function(pelvaro_add_plugin id)
  cmake_parse_arguments(ARG "" "VERSION;OUTPUT_DIRECTORY" "DEPS;SOURCES;EXPORTS" ${ARGN})
  pelvaro_sources(srcs "${ARG_SOURCES}")
  if(NOT ARG_VERSION)
    set(ARG_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${PELVARO_PROGRAM_DIR})
  endif()
  if(NOT ARG_EXPORTS)
    set(ARG_EXPORTS ${PELVARO_DESIGN_PLUGIN_EXPORTS})
  endif()
  list(JOIN ARG_EXPORTS "; " names)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${id}.map)
  file(CONFIGURE OUTPUT ${script} CONTENT
    "/* ${id} exports the plug-in interface names it defines and nothing else. */\n{\n  global:\n    @names@;\n  local:\n    *;\n};\n" @ONLY)
  set(record ${CMAKE_CURRENT_BINARY_DIR}/${id}_file_version.c)
  file(CONFIGURE OUTPUT ${record} CONTENT
    "#include \"system/plugin/pelvaro_plugin.h\"\nPELVARO_PLUGIN_FILE_VERSION(\"@ARG_VERSION@\");\n" @ONLY)
  # The module keeps its thread-local destructors itself, so dlclose unloads it.
  add_library(${id} MODULE ${srcs} ${record} ${PELVARO_SRC_ROOT}/plugin/pelvaro_plugin_threadexit.cpp)
  set_target_properties(${id} PROPERTIES
    PREFIX "" C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}/plugins/${id})
  target_include_directories(${id} PRIVATE ${PELVARO_SRC_ROOT})
  target_link_libraries(${id} PRIVATE ${ARG_DEPS})
  target_link_options(${id} PRIVATE -Wl,--exclude-libs,ALL
    -Wl,--version-script=${script} -Wl,--no-undefined)
  set_property(TARGET ${id} APPEND PROPERTY LINK_DEPENDS ${script})
  set_property(TARGET ${id} PROPERTY PELVARO_PLUGIN_EXPORTS ${ARG_EXPORTS})
  pelvaro_warnings(${id})
endfunction()

# pelvaro_test_optimisation(<target>): a test program's own code is compiled with
# -Og instead of the build type's -O2. Most of a test file's compile time is the
# optimiser working through the expanded assertions; -Og halves it and keeps the
# code easy to step through. The station's libraries the tests link stay as built
# (benchmarks, tools/bench, keep -O2 throughout); Debug builds keep -O0.
function(pelvaro_test_optimisation target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
endfunction()

# pelvaro_screen_config(<out> <W>x<H>): the offscreen platform's configuration file
# of one screen of that size (96 dpi), in the calling folder's build folder; <out>
# is set to the QT_QPA_PLATFORM value that selects it.
function(pelvaro_screen_config out size)
  string(REPLACE "x" ";" wh ${size})
  list(GET wh 0 w)
  list(GET wh 1 h)
  set(cfg ${CMAKE_CURRENT_BINARY_DIR}/screen-${size}.json)
  file(WRITE ${cfg} "{\"screens\":[{\"name\":\"station\",\"x\":0,\"y\":0,\"width\":${w},\"height\":${h},\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}\n")
  set(${out} "offscreen:configfile=${cfg}" PARENT_SCOPE)
endfunction()

# pelvaro_add_screen_tests(<name> <target> <gtest filter> <W>x<H>... [PROPERTIES <ctest properties>...]):
# the tests of the filter once per screen size, each on an offscreen screen of that
# size and each its own ctest entry (found in the built program, as the target's other
# tests are), so one case can be run again alone and ctest's limit holds per case.
# An entry is named <suite>.<case>.at_<W>x<H>; a filter may name the size as @SCREEN@
# (tests whose names carry their size), and the entries keep the tests' own names.
# Every entry carries the label <name>: `ctest -L <name>` runs them all. PROPERTIES go
# to each entry (a RESOURCE_LOCK, a COST). The same call leaves these tests out of
# the target's own discovery (pelvaro_add_gtest's, in the same folder), so each test
# is registered once and none runs on a screen it was not made for. A filter that
# finds no test fails the build (the test main fails a run that selects none).
function(pelvaro_add_screen_tests name target filter)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  get_property(discovered TARGET ${target} PROPERTY PELVARO_DISCOVERED)
  get_property(deferred TARGET ${target} PROPERTY PELVARO_DISCOVERY_DEFERRED)
  if(discovered OR NOT deferred)
    message(FATAL_ERROR "pelvaro_add_screen_tests(${name}): register the screen tests of ${target} in the folder "
      "that adds it with pelvaro_add_gtest")
  endif()
  foreach(screen ${ARG_UNPARSED_ARGUMENTS})
    pelvaro_screen_config(cfg ${screen})
    string(REPLACE "@SCREEN@" ${screen} screen_filter "${filter}")
    set(suffix)
    if(screen_filter STREQUAL filter)
      set(suffix TEST_SUFFIX .at_${screen})
    endif()
    set_property(TARGET ${target} APPEND PROPERTY PELVARO_SIZED_FILTERS ${screen_filter})
    gtest_discover_tests(${target}
      TEST_FILTER ${screen_filter}
      ${suffix}
      NO_PRETTY_VALUES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=${cfg} LABELS ${name} ${ARG_PROPERTIES}
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# pelvaro_add_python_tests(<label> <start folder> <pattern> [ARGS <python options>...]
# [PROPERTIES <ctest properties>...]): each case of the Python unittest modules that
# match <pattern> below <start folder> its own ctest entry, <label>.<class>.<case>, run
# from the calling folder's source folder with /usr/bin/python3 and ARGS through
# tests/support/pythoncase.py: a skipped case is reported as skipped, a case that
# no longer exists fails. The cases are listed when CMake runs, and again whenever
# one of the modules changes.
function(pelvaro_add_python_tests label start pattern)
  cmake_parse_arguments(ARG "" "" "ARGS;PROPERTIES" ${ARGN})
  set(python /usr/bin/python3)
  file(GLOB_RECURSE modules CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${start}/${pattern})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${modules})
  set(lister [=[
import sys, unittest
def cases(suite):
    for test in suite:
        yield from cases(test) if isinstance(test, unittest.TestSuite) else [test.id()]
print(";".join(cases(unittest.defaultTestLoader.discover(sys.argv[1], pattern=sys.argv[2], top_level_dir="."))))
]=])
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1 ${python} -c "${lister}" ${start} ${pattern}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE ids ERROR_VARIABLE error RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR ids STREQUAL "")
    message(FATAL_ERROR "cannot list the Python tests of ${start} (${pattern}): ${error}")
  endif()
  foreach(id ${ids})
    # <package>.<module>.<class>.<case>: the entry is named by the class and the case.
    string(REGEX MATCH "[^.]+\\.[^.]+$" short ${id})
    add_test(NAME ${label}.${short} COMMAND ${python} ${ARG_ARGS} ${CMAKE_SOURCE_DIR}/tests/support/pythoncase.py ${id}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${label}.${short} PROPERTIES ENVIRONMENT PYTHONDONTWRITEBYTECODE=1 LABELS ${label}
      SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
  endforeach()
endfunction()

# pelvaro_add_gtest(<name> [DEPS ...] [PREFIX <text>] [COST <seconds>] [SCREEN <W>x<H>]):
# one GoogleTest executable from the calling folder's *.cpp, registered with ctest
# (its test names after the prefix, for a second build of the same tests), each test
# its own entry; widgets run offscreen, on a screen of SCREEN's size when given. The
# tests the folder registers per screen size (pelvaro_add_screen_tests) are left
# out: the program's tests are found once the folder is read whole.
# COST marks a program with a long test (its seconds on two cores): ctest starts
# its tests before the others, so no long test keeps one core busy alone at the end.
function(pelvaro_add_gtest name)
  cmake_parse_arguments(ARG "" "PREFIX;COST;SCREEN" "DEPS;SOURCES" ${ARGN})
  pelvaro_sources(srcs "${ARG_SOURCES}")
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} pelvaro_testsupport GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  pelvaro_warnings(${name})
  pelvaro_test_optimisation(${name})
  # The source, program and build folders are compiled into tests/support; the
  # discovered tests carry only one variable (this CMake splits longer lists).
  set(platform offscreen)
  if(ARG_SCREEN)
    pelvaro_screen_config(platform ${ARG_SCREEN})
  endif()
  set(properties ENVIRONMENT QT_QPA_PLATFORM=${platform})
  if(ARG_COST)
    list(APPEND properties COST ${ARG_COST})
  endif()
  set_property(TARGET ${name} PROPERTY PELVARO_TEST_PREFIX "${ARG_PREFIX}")
  set_property(TARGET ${name} PROPERTY PELVARO_TEST_PROPERTIES ${properties})
  set_property(TARGET ${name} PROPERTY PELVARO_DISCOVERY_DEFERRED ON)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL pelvaro_discover_gtest [[${name}]])")
endfunction()

# The discovery of a pelvaro_add_gtest program, at the end of its folder: every
# test but those its screen registrations took.
function(pelvaro_discover_gtest name)
  get_property(prefix TARGET ${name} PROPERTY PELVARO_TEST_PREFIX)
  get_property(properties TARGET ${name} PROPERTY PELVARO_TEST_PROPERTIES)
  get_property(sized TARGET ${name} PROPERTY PELVARO_SIZED_FILTERS)
  set(filter)
  if(sized)
    list(REMOVE_DUPLICATES sized)
    list(JOIN sized ":" excluded)
    set(filter TEST_FILTER "-${excluded}")
  endif()
  # NO_PRETTY_VALUES: a parameterised test keeps the name gtest gives it (its
  # generator's, else its index), without the printed value this CMake would
  # otherwise append to a named one ("  # GetParam() = ...").
  gtest_discover_tests(${name}
    TEST_PREFIX "${prefix}"
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties}
    ${filter}
    DISCOVERY_TIMEOUT 60)
  set_property(TARGET ${name} PROPERTY PELVARO_DISCOVERED ON)
  # The shared precompiled header, for a program compiled with the flags and
  # definitions it was made with (tests/support/pch).
  get_property(options TARGET ${name} PROPERTY COMPILE_OPTIONS)
  get_property(image_module TARGET ${name} PROPERTY PELVARO_IMAGE_MODULE)
  if(PELVARO_PCH AND TARGET pelvaro_test_pch AND NOT options MATCHES "-fsanitize" AND NOT image_module)
    target_precompile_headers(${name} REUSE_FROM pelvaro_test_pch)
    # Its moc unit holds nothing (the test files include their own moc output):
    # loading the header there cost seconds of processor time for an empty unit.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# pelvaro_stage_tree(<target> <source dir> <dest dir relative to the program folder>)
# Copies a data tree into the staged program folder whenever it changes.
function(pelvaro_stage_tree target src dest)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${src}/*)
  set(outs)
  foreach(f ${files})
    file(RELATIVE_PATH rel ${src} ${f})
    set(out ${PELVARO_PROGRAM_DIR}/${dest}/${rel})
    add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${out} DEPENDS ${f} VERBATIM)
    list(APPEND outs ${out})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outs})
endfunction()

# pelvaro_separate_objects(<library> <sources...>): keeps the given sources of a
# library out of its unity batches. A test target that compiles them again (with
# a sanitizer) then links only its own copy: from a static library the linker takes
# whole objects, and a batch would bring a second copy along with its neighbours.
function(pelvaro_separate_objects library)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${library} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# pelvaro_add_subdirs(<dir>...): adds each listed folder of the calling folder
# that holds a CMakeLists.txt, in the given order.
function(pelvaro_add_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# pelvaro_add_all_subdirs(): every direct sub-folder of the calling folder that
# holds a CMakeLists.txt.
function(pelvaro_add_all_subdirs)
  file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${dirs})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# pelvaro_add_benchmark(<name> [DEPS ...]): a Google Benchmark executable from the
# calling folder's sources, with the shared main (one offscreen QApplication).
function(pelvaro_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  pelvaro_sources(srcs "${ARG_SOURCES}")
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} pelvaro_benchmain)
  pelvaro_warnings(${name})
endfunction()

# pelvaro_use_image_module(<target>): the program opens the image module
# (src/system/image/uimagemodule.h) instead of linking the image units: it
# links their client and exports the symbols of the station the module uses.
function(pelvaro_use_image_module target)
  get_property(exports GLOBAL PROPERTY PELVARO_IMAGE_MODULE_EXPORTS)
  set_target_properties(${target} PROPERTIES PELVARO_IMAGE_MODULE ON)
  target_link_options(${target} PRIVATE "-Wl,@${exports}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
  add_dependencies(${target} pelvaro_image_exports)
endfunction()

# pelvaro_write_link_table(<file>): what each target of src/ links, for the layer
# check (tests/layers/check_layers.py): one line for each target ("target", its
# name, its source folder relative to the source root, empty for an imported
# one), then one for each item of its link libraries ("link") and of its
# interface's ("interface"), as CMake holds them (generator expressions
# unevaluated). The targets those items name are listed too, and theirs in turn,
# so the check follows what a target brings along.
function(pelvaro_write_link_table file)
  set(targets)
  set(dirs ${PELVARO_SRC_ROOT})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(own DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${own})
  endwhile()
  set(lines)
  set(listed)
  while(targets)
    list(POP_FRONT targets target)
    if(target IN_LIST listed)
      continue()
    endif()
    list(APPEND listed ${target})
    get_target_property(imported ${target} IMPORTED)
    set(folder)
    if(NOT imported)
      get_target_property(dir ${target} SOURCE_DIR)
      file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    endif()
    string(APPEND lines "target\t${target}\t${folder}\n")
    foreach(kind link interface)
      set(property INTERFACE_LINK_LIBRARIES)
      if(kind STREQUAL "link")
        set(property LINK_LIBRARIES)
        get_target_property(type ${target} TYPE)
        if(imported OR type STREQUAL "INTERFACE_LIBRARY")
          continue()
        endif()
      endif()
      get_target_property(items ${target} ${property})
      if(NOT items)
        continue()
      endif()
      foreach(item ${items})
        string(APPEND lines "${kind}\t${target}\t${item}\n")
        # the targets an item may name, inside generator expressions too
        string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)?" names "${item}")
        foreach(name ${names})
          if(TARGET ${name} AND NOT name IN_LIST listed)
            list(APPEND targets ${name})
          endif()
        endforeach()
      endforeach()
    endforeach()
  endwhile()
  file(CONFIGURE OUTPUT ${file} CONTENT "${lines}" @ONLY)
endfunction()
