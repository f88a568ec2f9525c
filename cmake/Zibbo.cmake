# The standard headers the sources use most, and the JSON library: what the
# clang builds' precompiled headers hold (the tests' adds the test framework).
set(ZB_PCH_HEADERS
  <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstring> <deque> <filesystem> <fstream> <functional>
  <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <unordered_map> <vector>
  <nlohmann/json.hpp>)

# zb_precompiled_header(TARGET HEADERS...): TARGET makes a precompiled header
# of HEADERS, for itself and the targets that reuse it (REUSE_FROM).
function(zb_precompiled_header target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  # Without its timestamp, ccache can reuse what the header's users compiled.
  target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endfunction()

# Built with clang, every library reuses one precompiled header: parsing
# those headers was a large part of each batch's compile. A precompiled
# header is taken only with the same language options as where it was made,
# so in these builds every source compiles with -pthread (most libraries had
# it already, through the packages they use). GCC builds, which would take
# one only with the same definitions, compile without it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-pthread)
  add_library(zb_library_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeader.cpp)
  target_link_libraries(zb_library_pch PRIVATE nlohmann_json::nlohmann_json)
  zb_precompiled_header(zb_library_pch ${ZB_PCH_HEADERS})
  set(ZB_LIBRARY_PCH zb_library_pch)
else()
  set(ZB_LIBRARY_PCH "")
endif()

# zb_library(NAME DIR [DEPS ...]): a static library of every .cpp under DIR
# (sub-folders with their own CMakeLists.txt excluded). Headers are included
# from the repository root, e.g. "platform/foundation/RunLoop.h".
function(zb_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # Sub-folders with a CMakeLists.txt of their own are other libraries.
  file(GLOB_RECURSE subs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub ${subs})
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${subdir}/")
  endforeach()
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ZB_LIBRARY_PCH)
      target_precompile_headers(${name} REUSE_FROM ${ZB_LIBRARY_PCH})
    endif()
  else()
    # Nothing written here yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zb_test(NAME [SHARDS N] [COST SECONDS] [FILTER PATTERN] [DEPS ...]): one
# GoogleTest executable of every .cpp in the current folder, registered with
# ctest as N entries NAME/1-of-N ... (default 1). Each entry runs every N-th
# test of the executable in one process (GoogleTest's sharding), so a
# binary's start-up is paid once per entry, not once per test; give a binary
# whose tests take minutes enough shards to spread over the machine's cores,
# and its entries a COST (about their seconds) so that ctest starts them
# first. With FILTER, the entries run only the tests it matches
# (zb_test_shards).
function(zb_test name)
  cmake_parse_arguments(ARG "" "SHARDS;COST;FILTER" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A sub-folder with a CMakeLists.txt of its own is another test program.
  file(GLOB_RECURSE subs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub ${subs})
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${subdir}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zb_testsupport GTest::gtest GTest::gmock)
  if(ZB_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM ${ZB_TEST_PCH})
  endif()
  zb_test_shards(${name} ${name} SHARDS ${ARG_SHARDS} COST ${ARG_COST} FILTER ${ARG_FILTER})
endfunction()

# zb_test_shards(ENTRY TARGET [SHARDS N] [COST SECONDS] [FILTER PATTERN]
#                [ENVIRONMENT VAR=VALUE...]): registers the ctest entries
# ENTRY/1-of-N ... of the GoogleTest executable TARGET, each running its share
# of the tests that match FILTER (GoogleTest's --gtest_filter; default all)
# with ENVIRONMENT added. An entry that runs longer than 15 minutes fails.
function(zb_test_shards entry target)
  cmake_parse_arguments(ARG "" "SHARDS;COST;FILTER" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 1)
  endif()
  set(args --gtest_brief=1)
  if(ARG_FILTER)
    list(APPEND args --gtest_filter=${ARG_FILTER})
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    set(test ${entry}/${n}-of-${ARG_SHARDS})
    add_test(NAME ${test} COMMAND ${target} ${args} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES TIMEOUT 900 COST ${ARG_COST}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i};${ARG_ENVIRONMENT}")
  endforeach()
endfunction()
