# Targets of the tree. Every library exposes only the headers of its own folder, through an
# include root of its own in the build tree that holds links to them at their repository paths
# ("app/models/simple_cue.h"). A target therefore sees the headers of what it links and of
# nothing else: a stray include fails to compile, and .ci/check-layering says why.

set(CORVANE_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# The warnings every target of ours compiles with.
add_library(corvane_warnings INTERFACE)
# C and C++ only: the resource compiler of the Windows build takes none of these.
target_compile_options(corvane_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Wshadow;-Wnon-virtual-dtor;-Woverloaded-virtual;-Wimplicit-fallthrough>)
if(CORVANE_WERROR)
  target_compile_options(corvane_warnings INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
endif()

# The sources of a target, relative to the repository root, joined with commas.
function(corvane_source_list out)
  set(result "")
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    if(NOT relative MATCHES "^\\.\\.")
      list(APPEND result ${relative})
    endif()
  endforeach()
  string(REPLACE ";" "," result "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Links the headers of `folder` (relative to the repository root) into the include root of
# `name`. HEADERS names them where a folder holds more than one library.
function(corvane_expose_headers name folder)
  set(root ${CORVANE_INCLUDE_ROOTS}/${name})
  file(REMOVE_RECURSE ${root})
  if(ARGN)
    set(headers ${ARGN})
  else()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${folder}
         ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.inc)
  endif()
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${headers})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  string(REPLACE ";" "," header_list "${headers}")
  # A test's helpers are private to its folder; a library's headers are its interface.
  set(kind headers)
  if(CORVANE_EXPOSE_PRIVATE)
    set(kind private-headers)
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVANE_LAYERING_HEADERS "${kind}|${name}|${folder}|${header_list}")
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${root})
  else()
    target_include_directories(${name} PUBLIC ${root})
  endif()
endfunction()

# One static library per folder.
#   SOURCES  its sources, relative to the current CMakeLists.txt
#   DEPS     what it links (and so may include), ours or external
#   FOLDER   its folder when it is not the current one (relative to the current CMakeLists.txt)
#   HEADERS  its headers, when its folder holds more than one library
function(corvane_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;DEPS;HEADERS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_FOLDER)
    set(dir ${dir}/${ARG_FOLDER})
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
  corvane_expose_headers(${name} ${folder} ${ARG_HEADERS})
  target_link_libraries(${name} PRIVATE corvane_warnings)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  string(REPLACE ";" "," dep_list "${ARG_DEPS}")
  corvane_source_list(source_list ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY CORVANE_LAYERING_TARGETS "${name}|${folder}|${dep_list}|${source_list}")
endfunction()

# A library of headers only (interfaces, inline fakes).
function(corvane_header_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;HEADERS" ${ARGN})
  add_library(${name} INTERFACE)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  corvane_expose_headers(${name} ${folder} ${ARG_HEADERS})
  if(ARG_DEPS)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  string(REPLACE ";" "," dep_list "${ARG_DEPS}")
  corvane_source_list(source_list ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY CORVANE_LAYERING_TARGETS "${name}|${folder}|${dep_list}|${source_list}")
endfunction()

# An executable of ours (launcher, tools, tests, benchmarks): it sees what it links.
function(corvane_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE corvane_warnings ${ARG_DEPS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE ";" "," dep_list "${ARG_DEPS}")
  corvane_source_list(source_list ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY CORVANE_LAYERING_TARGETS "${name}|${folder}|${dep_list}|${source_list}")
endfunction()

# A libFuzzer target (CORVANE_FUZZ builds, clang only) from fuzz_<name>.cpp, run under the
# CTest label "fuzz" for CORVANE_FUZZ_SECONDS with a corpus folder of its own.
function(corvane_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(CORVANE_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under CTest")
  corvane_executable(fuzz_${name} SOURCES fuzz_${name}.cpp DEPS ${ARG_DEPS})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/corpus_${name})
  add_test(NAME fuzz_${name}
           COMMAND fuzz_${name} -max_total_time=${CORVANE_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10
                   ${CMAKE_CURRENT_BINARY_DIR}/corpus_${name})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 600
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt, in name order, so a new folder
# needs no edit of its parent.
function(corvane_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    # tests/support is added by the top level, for the benchmarks too.
    if(CMAKE_CURRENT_SOURCE_DIR STREQUAL "${PROJECT_SOURCE_DIR}/tests" AND child STREQUAL "support")
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# A library of the application (app.so links every one of them).
function(corvane_app_library name)
  corvane_library(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY CORVANE_APP_LIBRARIES ${name})
endfunction()

# Writes what the layering check reads: every target of ours with its folder and its direct
# dependencies, and every library's headers.
function(corvane_write_layering_manifest)
  get_property(targets GLOBAL PROPERTY CORVANE_LAYERING_TARGETS)
  get_property(headers GLOBAL PROPERTY CORVANE_LAYERING_HEADERS)
  set(text "")
  foreach(entry ${targets})
    string(APPEND text "target|${entry}\n")
  endforeach()
  foreach(entry ${headers})
    string(APPEND text "${entry}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layering-manifest.txt "${text}")
endfunction()
