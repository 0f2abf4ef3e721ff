# Test framework and the Wine rig.
option(BUILD_TESTING "Build the tests" ON)
option(ENABLE_SANITIZERS "Build native code with AddressSanitizer and UBSan" OFF)
set(GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources, built with the project's compiler")

if(ENABLE_SANITIZERS AND NOT WIN32)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(BUILD_TESTING)
  if(EXISTS "${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory("${GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

# Under cross-compilation the Windows tests run in a Wine prefix of the build
# tree's own. One ctest fixture makes the prefix and starts its server, another
# stops it.
if(WIN32 AND CMAKE_CROSSCOMPILING AND BUILD_TESTING)
  set(WINE_PREFIX_DIR "${CMAKE_BINARY_DIR}/wineprefix")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tools/wine-run.sh;${WINE_PREFIX_DIR}")
  add_test(NAME wine_prefix_up COMMAND "${CMAKE_SOURCE_DIR}/tools/wine-prefix.sh" up "${WINE_PREFIX_DIR}")
  add_test(NAME wine_prefix_down COMMAND "${CMAKE_SOURCE_DIR}/tools/wine-prefix.sh" down "${WINE_PREFIX_DIR}")
  set_tests_properties(wine_prefix_up PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine_prefix_down PROPERTIES FIXTURES_CLEANUP wine)
endif()

# add_project_test(NAME [TIMING_SENSITIVE] SOURCES... LIBS...): a GoogleTest
# executable, run by ctest (under Wine when cross-compiling). A test whose
# outcome depends on how long things take (a kill timed against a write, a
# writer that must wait) is TIMING_SENSITIVE: labelled "timing" and never run
# beside other tests, in one ctest pass or apart (ctest -L timing).
function(add_project_test name)
  cmake_parse_arguments(ARG "TIMING_SENSITIVE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${ARG_LIBS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_project_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(ARG_TIMING_SENSITIVE)
    set_tests_properties(${name} PROPERTIES LABELS timing RUN_SERIAL TRUE)
  endif()
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
