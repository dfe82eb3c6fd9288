# Shared build settings: warnings, sanitizers and the helpers that define targets.

add_library(swkit_options INTERFACE)
target_compile_options(swkit_options INTERFACE -Wall -Wextra)
if(SWKIT_WERROR)
  target_compile_options(swkit_options INTERFACE -Werror)
endif()
if(SWKIT_TSAN)
  target_compile_options(swkit_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(swkit_options INTERFACE -fsanitize=thread)
endif()
if(SWKIT_SANITIZE AND SWKIT_FUZZ)
  # clang 14 cannot assemble coroutines built with UBSan and fuzzer coverage together; fuzz
  # builds use AddressSanitizer (the dev build keeps both sanitizers).
  target_compile_options(swkit_options INTERFACE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(swkit_options INTERFACE -fsanitize=address)
elseif(SWKIT_SANITIZE)
  target_compile_options(swkit_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(swkit_options INTERFACE -fsanitize=address,undefined)
endif()
if(SWKIT_FUZZ)
  # Libraries get the coverage instrumentation; fuzz targets add the fuzzer's main.
  target_compile_options(swkit_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
# The tree's root (its headers by folder, "platform/fsm/action.hpp"), include/ (<swkit/swkit.hpp>)
# and the generated headers.
target_include_directories(swkit_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_BINARY_DIR}/include)
# Debug builds (the dev preset, with the sanitizers) are built at -Og, the level GCC keeps for
# debugging (a fifth less code, half the sanitizers' check data), with line tables only (-g1: every
# sanitizer report keeps its file:line and a debugger its backtraces and line breakpoints, not the
# locals), and their debug sections compressed (-gz). That keeps the dev build under 2 GB on disk;
# SWKIT_FULL_DEBUG gives -O0 -g back, for about 2.5 GB (docs/running.md has the figures).
option(SWKIT_FULL_DEBUG "Debug builds at -O0 with full debug information" OFF)
if(NOT SWKIT_FULL_DEBUG)
  target_compile_options(swkit_options INTERFACE $<$<CONFIG:Debug>:-Og$<SEMICOLON>-g1>)
endif()
target_compile_options(swkit_options INTERFACE $<$<CONFIG:Debug>:-gz>)
target_link_options(swkit_options INTERFACE $<$<CONFIG:Debug>:-gz>)

# swkit_installed(TARGET NAME): a library that `cmake --install` ships and find_package(swkit)
# exports as swkit::NAME (the same name works in this tree). Installed headers keep the tree's
# paths under include/swkit, so "platform/fsm/action.hpp" means the same file in both places, and
# <swkit/swkit.hpp> is the one include.
function(swkit_installed target export_name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/swkit>)
  add_library(swkit::${export_name} ALIAS ${target})
  set_property(GLOBAL APPEND PROPERTY SWKIT_INSTALLED_TARGETS ${target})
endfunction()

# swkit_library_target(NAME SOURCES... [DEPS ...]): one library of the platform or of a family,
# static unless BUILD_SHARED_LIBS is on, installed and exported as swkit::NAME without its
# "swkit_" prefix (swkit_fsm is swkit::runtime, the state-machine runtime).
function(swkit_library_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC $<BUILD_INTERFACE:swkit_options> ${ARG_DEPS})
  # Shared builds: 0.x versions change the interface with the minor version.
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  string(REGEX REPLACE "^swkit_" "" export_name ${name})
  if(name STREQUAL "swkit_fsm")
    set(export_name runtime)
  endif()
  swkit_installed(${name} ${export_name})
endfunction()

# swkit_library(NAME [DEPS ...]): swkit_library_target of every .cpp in the calling folder
# (subfolders included).
function(swkit_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  swkit_library_target(${name} SOURCES ${srcs} DEPS ${ARG_DEPS})
endfunction()

# swkit_test(NAME SOURCES... [DEPS ...]): one GoogleTest program registered with CTest. What a run
# writes to the user's default folders goes below the build folder instead.
function(swkit_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/alloc_counter.cpp
                 ${PROJECT_SOURCE_DIR}/player/lsan_hooks.cpp)
  target_link_libraries(${name} PRIVATE swkit_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "SWKIT_SOURCE_DIR=${PROJECT_SOURCE_DIR};SWKIT_BINARY_DIR=${PROJECT_BINARY_DIR};XDG_DATA_HOME=${PROJECT_BINARY_DIR}/test-home/data;XDG_CACHE_HOME=${PROJECT_BINARY_DIR}/test-home/cache")
endfunction()
