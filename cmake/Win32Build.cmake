# The targets of the mingw-w64 cross build: the runtime's UTF-8 checks, the plug-in registry,
# the launcher's portable core and its Win32 shell, and their tests (run under wine by
# scripts/test-win32.sh).
set(CORVANE_OUTPUT_DIR ${CMAKE_BINARY_DIR})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CORVANE_OUTPUT_DIR})

add_subdirectory(base)
add_subdirectory(platform/api)
add_subdirectory(platform/standins)
add_subdirectory(launcher)

if(CORVANE_BUILD_TESTS)
  # Debian's googletest package ships its sources; they are built here with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Their headers are not ours to warn about. (Its own CMake names them GTest::gtest and
  # GTest::gtest_main too.)
  set_target_properties(gtest gtest_main PROPERTIES SYSTEM TRUE)
  enable_testing()
  add_subdirectory(tests/launcher/win32)
endif()

corvane_write_layering_manifest()
