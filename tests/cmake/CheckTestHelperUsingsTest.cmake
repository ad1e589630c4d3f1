# Runs the test-source helper-namespace check against small trees written here, one per case,
# and fails when the check passes a function-local directive or refuses a right spelling.
#   cmake -DFELU_SOURCE_DIR=<checkout> -DWORK_DIR=<scratch folder> -P tests/cmake/CheckTestHelperUsingsTest.cmake

cmake_minimum_required(VERSION 3.22)

set(check "${FELU_SOURCE_DIR}/cmake/CheckTestHelperUsings.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/CheckCaseVerdict.cmake")
set(failures "")

# run_case(<name> <expect> <path> <text variable> [<path> <text variable>...])
# Writes each file (under a fresh tree) with the text the variable holds and runs the check.
# The texts travel by name: their semicolons would split an argument list.
# <expect> is PASS, or a text the check's failure must contain.
function(run_case name expect)
  set(root "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}/tests")
  set(files ${ARGN})
  while(files)
    list(POP_FRONT files path text)
    file(WRITE "${root}/${path}" "${${text}}")
  endwhile()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DFELU_SOURCE_DIR=${root}" -P "${check}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  felu_check_case_verdict("${name}" "${expect}" "${result}" "${output}")
endfunction()

set(head [=[#include "tests/dsp/FooTestHelpers.h"

]=])
set(declared [=[TEST(Foo, Bar)
{
    using FooTestHelpers::kBlock;
    EXPECT_EQ(kBlock, 64);
}
]=])
set(aliased [=[TEST(Foo, Bar)
{
    namespace H = FooTestHelpers;
    EXPECT_EQ(H::kBlock, 64);
}
]=])
set(file_scope [=[using namespace FooTestHelpers;

TEST(Foo, Bar)
{
    EXPECT_EQ(kBlock, 64);
}
]=])
set(commented [=[TEST(Foo, Bar)
{
    // using namespace FooTestHelpers;
    EXPECT_EQ(FooTestHelpers::kBlock, 64);
}
]=])
set(local_directive [=[TEST(Foo, Bar)
{
    using namespace FooTestHelpers;
    EXPECT_EQ(kBlock, 64);
}
]=])
set(local_directive_body "${local_directive}")
set(qualified_in_a_lambda [=[TEST(Foo, Bar)
{
    const auto block = [] {
	    using namespace Felu::Test::FooTestHelpers ;
        return kBlock;
    };
    EXPECT_EQ(block(), 64);
}
]=])
set(header_function [=[#pragma once

inline int block()
{
    using namespace FooTestHelpers;
    return kBlock;
}
]=])

foreach(text declared aliased file_scope commented local_directive qualified_in_a_lambda)
  set(${text} "${head}${${text}}")
endforeach()
set(twice "${local_directive}${local_directive_body}")

run_case(declarations_aliases_and_file_scope PASS
  tests/dsp/DeclaredTest.cpp declared
  tests/dsp/AliasedTest.cpp aliased
  tests/dsp/FileScopeTest.cpp file_scope
  tests/dsp/CommentedTest.cpp commented)
run_case(a_directive_outside_the_tests PASS
  dsp/Kernel.cpp local_directive)
run_case(a_function_local_directive "tests/dsp/FooTest.cpp:5: using namespace FooTestHelpers"
  tests/dsp/FooTest.cpp local_directive)
run_case(a_qualified_directive_indented_by_a_tab
  "tests/dsp/LambdaTest.cpp:6: using namespace Felu::Test::FooTestHelpers"
  tests/dsp/LambdaTest.cpp qualified_in_a_lambda)
run_case(a_directive_in_a_header_function "tests/support/Block.h:5: using namespace FooTestHelpers"
  tests/support/Block.h header_function)
# Every hit is named, each at its own line, beside a source that passes.
run_case(each_directive_of_a_file_by_its_line
  "tests/dsp/TwiceTest.cpp:5: using namespace FooTestHelpers tests/dsp/TwiceTest.cpp:10: using namespace FooTestHelpers"
  tests/dsp/TwiceTest.cpp twice
  tests/dsp/DeclaredTest.cpp declared)
run_case(the_failure_says_why
  "The sanitizer trees batch only the sources with *Concurrency* or *Sanitized* suites"
  tests/dsp/FooTest.cpp local_directive)
run_case(the_failure_says_what_to_write "Write a block-scope using-declaration of each name the function uses"
  tests/dsp/FooTest.cpp local_directive)

if(failures)
  message(FATAL_ERROR "The test helper-using check got cases wrong:${failures}")
endif()
message(STATUS "The test helper-using check passes declarations and refuses function-local directives")
