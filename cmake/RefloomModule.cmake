# Helpers that keep each module's CMakeLists short: sources are the .cpp files
# under the given folders (tests/ excluded), found again at each build.
#
# Every quoted include names its module: a public header by its module prefix
# (pf/, mfc/, HVServices/, Ovalith/, Refloom/, Coreshelf/, from the module's
# INCLUDE_DIRS), anything else by its path from the repository root, which every
# target gets as an include directory. scripts/check-layers says who may include whom.

function(_refloom_collect_sources out excludes)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(FILTER found EXCLUDE REGEX "/tests/")
    foreach(ex IN LISTS excludes)
      list(FILTER found EXCLUDE REGEX "/${ex}/")
    endforeach()
    list(APPEND sources ${found})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# refloom_add_library(<target> [STATIC|SHARED|MODULE|INTERFACE] SOURCE_DIRS dirs...
#                     [EXCLUDE_DIRS dirs...] [INCLUDE_DIRS dirs...] DEPS public-deps...
#                     PRIVATE_DEPS deps...)
function(refloom_add_library target)
  cmake_parse_arguments(ARG "STATIC;SHARED;MODULE;INTERFACE" "" "SOURCE_DIRS;EXCLUDE_DIRS;INCLUDE_DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_INTERFACE)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${ARG_INCLUDE_DIRS} ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  elseif(ARG_MODULE)
    set(kind MODULE)
  endif()
  _refloom_collect_sources(sources "${ARG_EXCLUDE_DIRS}" ${ARG_SOURCE_DIRS})
  if(NOT sources)
    # A misspelt or emptied folder would otherwise leave a target that builds nothing.
    message(FATAL_ERROR "${target}: no sources under ${ARG_SOURCE_DIRS} in "
                        "${CMAKE_CURRENT_SOURCE_DIR}; a library with none is declared INTERFACE.")
  endif()
  add_library(${target} ${kind} ${sources})
  if(NOT kind STREQUAL "STATIC")
    _refloom_install_library(${target})
  endif()
  target_include_directories(${target} PUBLIC ${ARG_INCLUDE_DIRS} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  _refloom_unity_build(${target})
  # clang refuses a header precompiled with another -fvisibility, and its unity batches
  # gain nothing measurable from it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    _refloom_library_pch()
    target_precompile_headers(${target} REUSE_FROM refloom_library_pch)
  endif()
endfunction()

# The standard headers most sources include, parsed once for every library instead of
# once per unity batch (about a tenth of a batch's compile went into them). One header
# for all libraries: they share the optimisation, debug and -fPIC options gcc checks.
# scripts/check-includes builds without it, so a source still names what it uses.
set(REFLOOM_PCH_STANDARD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
  <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set>
  <sstream> <stdexcept> <string> <string_view> <system_error> <utility> <vector>)
function(_refloom_library_pch)
  if(TARGET refloom_library_pch)
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/refloom_library_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the libraries' precompiled header.\n")
  add_library(refloom_library_pch OBJECT ${source})
  target_precompile_headers(refloom_library_pch PRIVATE ${REFLOOM_PCH_STANDARD_HEADERS})
endfunction()

# Unity builds: most of a source's compile time goes into the headers it includes (the
# standard library, gtest, the platform layer), so each module compiles its sources in
# batches that parse them once. Names at file scope (in an anonymous namespace or static)
# are therefore shared by the sources of a batch: a file's helpers need names unique in
# their module, since a same-named helper of another file is a redefinition or, worse, an
# overload that silently wins. -DREFLOOM_UNITY_BATCH_SIZE=0 builds each module as one
# batch and shows every clash at once; -DREFLOOM_UNITY_BUILD=OFF compiles one source at a
# time (quicker rebuilds of one file; scripts/lint needs it).
# Large batches: on a machine of two cores a clean build spends a third less time than
# with batches of 16, at about 1.2 GB per compiler (the sanitizer build keeps 32).
set(REFLOOM_UNITY_BATCH_SIZE 64 CACHE STRING "Sources per batch of a unity build")
function(_refloom_unity_build target)
  if(REFLOOM_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${REFLOOM_UNITY_BATCH_SIZE})
  endif()
endfunction()

# Test code is compiled without optimisation or debug tables: test programs are not
# timed, and most of their compile time goes into gtest and gmock templates. Every test
# program and the shared precompiled header below get exactly these options.
set(REFLOOM_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-O0 -g0>)

# One precompiled header for every test program (they all parse the same heavy headers).
# Built once by an object library with the test programs' options: gcc uses a
# precompiled header only where -O, -g, -fPIE and -fexceptions are as they were when it
# was made (CMake adds -Winvalid-pch, which -Werror turns into an error otherwise). The
# test programs' own definitions (REFLOOM_TEST_DATA_DIR, ...) do not matter as long as
# no header in it reads them.
function(_refloom_test_pch)
  if(TARGET refloom_test_pch)
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/refloom_test_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the test programs' precompiled header.\n")
  add_library(refloom_test_pch OBJECT ${source})
  target_link_libraries(refloom_test_pch PRIVATE GTest::gmock)
  target_compile_options(refloom_test_pch PRIVATE ${REFLOOM_TEST_COMPILE_OPTIONS})
  # Compiled as the executables are (-fPIE), not as a library (-fPIC).
  set_target_properties(refloom_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(refloom_test_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  target_precompile_headers(refloom_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> ${REFLOOM_PCH_STANDARD_HEADERS})
endfunction()

# refloom_add_tests(<target> [NO_MAIN] SOURCE_DIRS dirs... DEPS deps...
#                   [WEB_ENGINE_SUITES suites...])
# One GoogleTest program per module; each test case is a CTest test. WEB_ENGINE_SUITES names
# the test suites that show pages in the browser engine (Qt WebEngine).
function(refloom_add_tests target)
  if(NOT REFLOOM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "NO_MAIN" "" "SOURCE_DIRS;DEPS;WEB_ENGINE_SUITES" ${ARGN})
  if(NOT ARG_SOURCE_DIRS)
    set(ARG_SOURCE_DIRS tests)
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_SOURCE_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    # data/ holds what the tests read or build on their own, such as bundles to load.
    file(GLOB_RECURSE data CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data/*.cpp)
    if(data)
      list(REMOVE_ITEM found ${data})
    endif()
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    message(FATAL_ERROR "${target}: no test sources under ${ARG_SOURCE_DIRS} in "
                        "${CMAKE_CURRENT_SOURCE_DIR}.")
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock)
  target_compile_options(${target} PRIVATE ${REFLOOM_TEST_COMPILE_OPTIONS})
  _refloom_test_pch()
  target_precompile_headers(${target} REUSE_FROM refloom_test_pch)
  _refloom_unity_build(${target})
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${target} PRIVATE
    REFLOOM_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    REFLOOM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    REFLOOM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The sandbox environment goes through env(1): a list given as the ENVIRONMENT
  # property of discovered tests keeps only its first entry. Tests see no display server
  # but the one they start themselves, so the program runs headless in them.
  set_target_properties(${target} PROPERTIES
    CROSSCOMPILING_EMULATOR "env;-u;DISPLAY;-u;WAYLAND_DISPLAY;${REFLOOM_TEST_ENVIRONMENT}")
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(REFLOOM_SANITIZE AND ARG_WEB_ENGINE_SUITES)
    # Chromium, inside libQt6WebEngineCore, deletes some objects of its own through a base of
    # another size. AddressSanitizer reports that sized delete, and its reports of this kind
    # cannot be suppressed by library, so the suites that load the engine run with this one
    # check off. Every other check, and the leak check, stays on for them.
    list(TRANSFORM ARG_WEB_ENGINE_SUITES APPEND ".*" OUTPUT_VARIABLE patterns)
    list(JOIN patterns ":" filter)
    gtest_discover_tests(${target} ${discovery} TEST_FILTER "-${filter}"
      PROPERTIES TIMEOUT 300)
    gtest_discover_tests(${target} ${discovery} TEST_FILTER "${filter}"
      PROPERTIES TIMEOUT 300 ENVIRONMENT "ASAN_OPTIONS=new_delete_type_mismatch=0")
  else()
    gtest_discover_tests(${target} ${discovery} PROPERTIES TIMEOUT 300)
  endif()
endfunction()
