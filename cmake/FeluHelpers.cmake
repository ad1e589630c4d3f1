# Shared build helpers: every library area globs its own folder so that new
# files need no edit here, and every test area becomes one executable.

# Sanitizer builds run only the suites written for them (see scripts/test.sh).
set(FELU_TEST_FILTER "" CACHE STRING "gtest filter applied to every registered suite")
set(FELU_TEST_REPEAT "" CACHE STRING "gtest repeat count applied to every registered suite")
include("${CMAKE_CURRENT_LIST_DIR}/TestSelection.cmake")
felu_test_filter_keywords(FELU_TEST_KEYWORDS "${FELU_TEST_FILTER}")

set(FELU_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# Test programs are mostly assertion code, where -O2 costs compile time (a tenth or
# more of each test source's) and buys nothing: the libraries they drive keep the build's level.
set(FELU_TEST_OPTIMIZATION $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
# Test sources compile in unity batches: each one re-parses gtest and the product headers,
# so a batch parses them once. Their file-local names must therefore not collide.
# 0 puts each program in one unit: only to check that a program's sources are mutually clean.
set(FELU_TEST_UNITY_BATCH_SIZE 8 CACHE STRING "test sources per unity batch (0: one unit per program)")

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
  add_library(${target} STATIC ${sources})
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
  target_sources(${target} PRIVATE ${sources})
endfunction()

# felu_add_test_suite(<target> <folder under tests/> [DEPS <libs...>])
# One gtest executable per area, registered with ctest as a whole so that the
# build stays lean; gtest_discover_tests would add a process per case.
# Under a keyword filter (the sanitizer trees) the program holds only the sources
# with selected suites and joins felu_selected_tests; a program with none is left
# out of every build and of ctest.
function(felu_add_test_suite target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp")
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
  if(selected)
    add_executable(${target} ${sources})
  else()
    add_executable(${target} EXCLUDE_FROM_ALL ${sources})
  endif()
  target_compile_options(${target} PRIVATE ${FELU_WARNINGS} ${FELU_TEST_OPTIMIZATION})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                        UNITY_BUILD_BATCH_SIZE ${FELU_TEST_UNITY_BATCH_SIZE})
  # In a batch every test source is an included file, where GCC warns of each fixture in
  # an anonymous namespace that a TEST_F derives from: right for headers, noise for sources.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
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
  add_test(NAME ${target} COMMAND ${target} ${test_args})
  set_tests_properties(${target} PROPERTIES TIMEOUT 600)
endfunction()

# felu_add_benchmark(<target> <sources...> DEPS <libs...>)
function(felu_add_benchmark target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
