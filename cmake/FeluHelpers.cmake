# Shared build helpers: every library area globs its own folder so that new
# files need no edit here, and every test area becomes one executable.

# Sanitizer builds run only the suites written for them (see scripts/test.sh).
set(FELU_TEST_FILTER "" CACHE STRING "gtest filter applied to every registered suite")
set(FELU_TEST_REPEAT "" CACHE STRING "gtest repeat count applied to every registered suite")
include("${CMAKE_CURRENT_LIST_DIR}/TestSelection.cmake")
felu_test_filter_keywords(FELU_TEST_KEYWORDS "${FELU_TEST_FILTER}")

set(FELU_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# Test programs are mostly assertion code: they compile at -O0 in every build, in about
# half the time -O1 takes, and the libraries they drive keep the build's level. A program
# whose own code renders or analyses audio at length is marked OPTIMIZED and keeps -O1
# (or a Debug tree's own level): at -O0 its run would grow by more than its compile saves
# (engine_filters_tests ran 109 s at -O1 and 209 s at -O0, to save 29 s of compile).
set(FELU_TEST_OPTIMIZATION -O0)
set(FELU_OPTIMIZED_TEST_OPTIMIZATION $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
# Test sources compile in unity batches: each one re-parses gtest and the product headers,
# so a batch parses them once. Their file-local names must therefore not collide.
# 0 puts each program in one unit: only to check that a program's sources are mutually clean.
set(FELU_TEST_UNITY_BATCH_SIZE 8 CACHE STRING "test sources per unity batch (0: one unit per program)")

# Library sources compile in unity batches too, for the same reason: each one re-parses
# the standard library and the product headers. Sixteen a batch: on two cores, from cold,
# the libraries compiled in 837 s one source a unit, 421 s in eights, 343 s in sixteens.
# 0 puts each library in one unit: only to check that a library's sources are mutually clean.
set(FELU_LIBRARY_UNITY_BATCH_SIZE 16 CACHE STRING "library sources per unity batch (0: one unit per library)")

# felu_unity_batches(<out> <folder> <size> <sources...>): the generated sources that
# compile <sources> in batches of <size> (0: all in one), written to <folder>; C and
# C++ sources go to batches of their own language. Each batch includes its sources by
# their path below the checkout, which is an include directory of every library and
# test program, so a batch reads the same in every checkout and the compiler cache
# serves a fresh clone as it serves the tree it was filled from (CMake's own unity
# build writes absolute paths). A batch is rewritten only when its text changes.
function(felu_unity_batches out folder size)
  set(batches)
  foreach(language c cpp)
    set(sources ${ARGN})
    if(language STREQUAL "c")
      list(FILTER sources INCLUDE REGEX "\\.c$")
      set(prefix "cbatch")
    else()
      list(FILTER sources EXCLUDE REGEX "\\.c$")
      set(prefix "batch")
    endif()
    list(LENGTH sources count)
    set(batch_size ${size})
    if(batch_size LESS_EQUAL 0)
      set(batch_size ${count})
    endif()
    set(text "")
    set(in_batch 0)
    set(batch 0)
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
      string(APPEND text "#include \"${relative}\"\n")
      math(EXPR in_batch "${in_batch} + 1")
      if(in_batch EQUAL batch_size)
        set(file "${folder}/${prefix}${batch}.${language}")
        file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
        list(APPEND batches "${file}")
        set(text "")
        set(in_batch 0)
        math(EXPR batch "${batch} + 1")
      endif()
    endforeach()
    if(in_batch GREATER 0)
      set(file "${folder}/${prefix}${batch}.${language}")
      file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
      list(APPEND batches "${file}")
    endif()
  endforeach()
  # The folder is this list's alone: batches left from a larger count or another size go.
  file(GLOB written "${folder}/batch*.cpp" "${folder}/cbatch*.c")
  foreach(file IN LISTS written)
    if(NOT file IN_LIST batches)
      file(REMOVE "${file}")
    endif()
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# felu_add_unity_sources(<target> <sources...>): gives a library these sources, compiled
# in batches of FELU_LIBRARY_UNITY_BATCH_SIZE. The batches are made once the whole tree
# is configured, so that a library whose folders join it from several places
# (felu_add_library_folder) is batched as one, and so that source properties set after
# the library was added are seen: a source with its own compile options, definitions or
# include folders, or marked SKIP_UNITY_BUILD_INCLUSION, compiles on its own. The
# library's sources stay listed in its FELU_UNITY_SOURCES property.
function(felu_add_unity_sources target)
  set_property(TARGET ${target} APPEND PROPERTY FELU_UNITY_SOURCES ${ARGN})
  set_property(TARGET ${target} APPEND PROPERTY FELU_UNITY_SOURCE_DIRS "${CMAKE_CURRENT_SOURCE_DIR}")
  get_property(libraries GLOBAL PROPERTY FELU_UNITY_LIBRARIES)
  if(NOT libraries)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL felu_batch_unity_libraries)
  endif()
  if(NOT target IN_LIST libraries)
    set_property(GLOBAL APPEND PROPERTY FELU_UNITY_LIBRARIES ${target})
  endif()
endfunction()

# Run once at the end of the top folder (see felu_add_unity_sources).
function(felu_batch_unity_libraries)
  get_property(libraries GLOBAL PROPERTY FELU_UNITY_LIBRARIES)
  foreach(target IN LISTS libraries)
    get_target_property(sources ${target} FELU_UNITY_SOURCES)
    get_target_property(dirs ${target} FELU_UNITY_SOURCE_DIRS)
    get_target_property(target_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    list(APPEND dirs "${target_dir}")
    list(REMOVE_DUPLICATES dirs)
    list(REMOVE_DUPLICATES sources)
    set(batched "")
    set(alone "")
    foreach(source IN LISTS sources)
      set(own FALSE)
      foreach(dir IN LISTS dirs)
        foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                         SKIP_UNITY_BUILD_INCLUSION)
          get_source_file_property(value "${source}" DIRECTORY "${dir}" ${property})
          if(value)
            set(own TRUE)
          endif()
        endforeach()
      endforeach()
      if(own)
        list(APPEND alone "${source}")
      else()
        list(APPEND batched "${source}")
      endif()
    endforeach()
    felu_unity_batches(batches "${binary_dir}/${target}-batches" ${FELU_LIBRARY_UNITY_BATCH_SIZE} ${batched})
    target_sources(${target} PRIVATE ${batches} ${alone})
  endforeach()
endfunction()

# felu_add_library(<target> <folder> [EXCLUDE <regex>] [DEPS <libs...>])
# EXCLUDE leaves out the globbed files whose path matches the regex.
function(felu_add_library target folder)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/${folder}/*.cpp"
       "${PROJECT_SOURCE_DIR}/${folder}/*.c")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  add_library(${target} STATIC)
  felu_add_unity_sources(${target} ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE ${FELU_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# felu_add_library_folder(<target> <folder> [EXCLUDE <regex>])
# Globs one more folder into a library that felu_add_library created, for a
# library whose parts refer to each other across folders.
function(felu_add_library_folder target folder)
  cmake_parse_arguments(ARG "" "EXCLUDE" "" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/${folder}/*.cpp"
       "${PROJECT_SOURCE_DIR}/${folder}/*.c")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  felu_add_unity_sources(${target} ${sources})
endfunction()

# Test programs precompile GoogleTest and the standard headers most test sources include:
# every batch parsed them (about 1.2 s of a batch's compile at -O0), now each tree parses them
# once per optimisation level. One small donor program per level holds the precompiled header
# and every program of that level reuses it (REUSE_FROM), so the donor compiles with exactly
# the programs' flags. Only headers every test source may see belong here, none of the product
# or of tests/support: a unity batch must see the same names with and without it. GCC refuses a
# precompiled header whose flags or macros do not match (-Winvalid-pch says so) and then reads
# the headers themselves. ccache caches these compiles only with the sloppiness scripts/env.sh sets.
option(FELU_TEST_PRECOMPILED_HEADERS "Precompile GoogleTest and the common standard headers for the test programs" ON)
set(FELU_TEST_PRECOMPILED_HEADER_LIST
    <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstring>
    <filesystem> <functional> <limits> <map> <memory> <mutex> <optional> <random> <set> <sstream>
    <string> <thread> <vector>)

# felu_test_precompiled_header_donor(<out> <compile options...>): the donor program whose
# precompiled header the test programs compiled with these options reuse (made on first use).
function(felu_test_precompiled_header_donor out)
  string(MD5 key "${ARGN}")
  string(SUBSTRING "${key}" 0 8 key)
  set(donor felu_test_pch_${key})
  if(NOT TARGET ${donor})
    set(main "${PROJECT_BINARY_DIR}/tests/${donor}-main.cpp")
    file(CONFIGURE OUTPUT "${main}" CONTENT "int main() { return 0; }\n")
    add_executable(${donor} EXCLUDE_FROM_ALL "${main}")
    target_compile_options(${donor} PRIVATE ${ARGN})
    target_link_libraries(${donor} PRIVATE GTest::gtest)
    target_precompile_headers(${donor} PRIVATE ${FELU_TEST_PRECOMPILED_HEADER_LIST})
  endif()
  set(${out} ${donor} PARENT_SCOPE)
endfunction()

# felu_test_batches(<out> <target> <sources...>): the batches of a test program's
# sources, FELU_TEST_UNITY_BATCH_SIZE each (see felu_unity_batches).
function(felu_test_batches out target)
  felu_unity_batches(batches "${CMAKE_CURRENT_BINARY_DIR}/${target}-batches" ${FELU_TEST_UNITY_BATCH_SIZE} ${ARGN})
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# ctest starts the entries of higher COST first. A fresh tree has no timings of an earlier run, so
# without it the longest programs (the optimised renders and the sharded end-to-end suites, added
# last) would start last and run on alone at the end of a run on few cores.
set(FELU_LONG_TEST_COST 100)

# felu_add_test_suite(<target> <folder under tests/> [FOLDERS <more folders...>] [SHARDS <n>]
#                     [OPTIMIZED] [DEPS <libs...>])
# One gtest executable per area, registered with ctest as a whole so that the
# build stays lean; gtest_discover_tests would add a process per case. FOLDERS
# globs more folders under tests/ into the same program (an area split by topic). A long
# program registers SHARDS ctest entries (<target>_shard<i>), each running every
# n-th case through gtest's own sharding, so ctest can spread it over the cores
# and no entry nears the time limit. OPTIMIZED: see FELU_TEST_OPTIMIZATION.
# Under a keyword filter (the sanitizer trees) the program holds only the sources
# with selected suites and joins felu_selected_tests; a program with none is left
# out of every build and of ctest.
function(felu_add_test_suite target folder)
  cmake_parse_arguments(ARG "OPTIMIZED" "SHARDS" "FOLDERS;DEPS" ${ARGN})
  set(sources "")
  foreach(each IN ITEMS ${folder} ${ARG_FOLDERS})
    file(GLOB folder_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${each}/*.cpp")
    list(APPEND sources ${folder_sources})
  endforeach()
  set(selected TRUE)
  if(FELU_TEST_KEYWORDS)
    # A suite added to an existing source must reach the selection: sources are read again on change.
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
    felu_select_test_sources(kept "${FELU_TEST_KEYWORDS}" ${sources})
    if(kept)
      set(sources ${kept})
    else()
      set(selected FALSE)
    endif()
  endif()
  felu_test_batches(batches ${target} ${sources})
  if(selected)
    add_executable(${target} ${batches})
  else()
    add_executable(${target} EXCLUDE_FROM_ALL ${batches})
  endif()
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  if(ARG_OPTIMIZED)
    set(options ${FELU_WARNINGS} ${FELU_OPTIMIZED_TEST_OPTIMIZATION})
  else()
    set(options ${FELU_WARNINGS} ${FELU_TEST_OPTIMIZATION})
  endif()
  # In a batch every test source is an included file, where GCC warns of each fixture in
  # an anonymous namespace that a TEST_F derives from: right for headers, noise for sources.
  list(APPEND options $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  target_compile_options(${target} PRIVATE ${options})
  if(FELU_TEST_PRECOMPILED_HEADERS)
    felu_test_precompiled_header_donor(donor ${options})
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} felu_test_support felu_counting_allocator
                        GTest::gtest GTest::gmock GTest::gtest_main)
  string(REPLACE ";" "," source_list "${sources}")
  set_property(GLOBAL APPEND PROPERTY FELU_TEST_PROGRAM_SOURCES "${target}|${source_list}")
  if(NOT selected)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY FELU_SELECTED_TEST_PROGRAMS ${target})
  set(test_args --gtest_brief=1)
  if(FELU_TEST_FILTER)
    list(APPEND test_args "--gtest_filter=${FELU_TEST_FILTER}")
  endif()
  if(FELU_TEST_REPEAT)
    list(APPEND test_args "--gtest_repeat=${FELU_TEST_REPEAT}")
  endif()
  # No test sends usage analytics, whatever the machine's configuration says.
  set(cost 0)
  if(ARG_OPTIMIZED OR ARG_SHARDS GREATER 1)
    set(cost ${FELU_LONG_TEST_COST})
  endif()
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${target} COMMAND ${target} ${test_args})
    set_tests_properties(${target} PROPERTIES TIMEOUT 600 COST ${cost} ENVIRONMENT "DO_NOT_TRACK=1")
    return()
  endif()
  math(EXPR last_shard "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last_shard})
    add_test(NAME ${target}_shard${shard} COMMAND ${target} ${test_args})
    set_tests_properties(${target}_shard${shard} PROPERTIES TIMEOUT 600 COST ${cost}
      ENVIRONMENT "DO_NOT_TRACK=1;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# felu_add_benchmark(<target> <sources...> DEPS <libs...>)
function(felu_add_benchmark target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
