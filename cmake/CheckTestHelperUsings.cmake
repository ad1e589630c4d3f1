# Helper-namespace check for the test sources, run by ctest:
#   cmake -DFELU_SOURCE_DIR=<checkout> -P cmake/CheckTestHelperUsings.cmake
# Fails on each indented `using namespace <name>Helpers;` (a function-local using-directive)
# in tests/**/*.cpp and tests/**/*.h, naming the file and line.

cmake_minimum_required(VERSION 3.22)
if(NOT FELU_SOURCE_DIR)
  message(FATAL_ERROR "CheckTestHelperUsings: set FELU_SOURCE_DIR to the checkout")
endif()

# An indented directive naming a helper namespace, plain or qualified.
set(directive_pattern "[ \t]+using[ \t]+namespace[ \t]+[A-Za-z0-9_:]*Helpers[ \t]*;")

set(errors "")
file(GLOB_RECURSE sources RELATIVE "${FELU_SOURCE_DIR}"
     "${FELU_SOURCE_DIR}/tests/*.cpp" "${FELU_SOURCE_DIR}/tests/*.h")
list(SORT sources)
foreach(source ${sources})
  # Most sources hold none: read the whole text only of those that do.
  file(STRINGS "${FELU_SOURCE_DIR}/${source}" hits REGEX "^${directive_pattern}")
  if(NOT hits)
    continue()
  endif()
  file(READ "${FELU_SOURCE_DIR}/${source}" rest)
  # A leading newline lets the first line match like the others; `line` is the number of the
  # line that starts after the last newline consumed.
  set(rest "\n${rest}")
  set(line 0)
  while(TRUE)
    string(REGEX MATCH "\n${directive_pattern}" found "${rest}")
    if(NOT found)
      break()
    endif()
    string(FIND "${rest}" "${found}" at)
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(REGEX REPLACE "[^\n]" "" newlines "${before}")
    string(LENGTH "${newlines}" skipped)
    math(EXPR line "${line} + ${skipped} + 1")
    # Without its semicolon, which would split the list entry.
    string(REGEX REPLACE "^[ \t\n]+|[ \t]*;$" "" text "${found}")
    list(APPEND errors "${source}:${line}: ${text}")
    string(LENGTH "${found}" found_length)
    math(EXPR after "${at} + ${found_length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
  endwhile()
endforeach()

if(errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "Function-local using-directives of helper namespaces in test sources:\n  ${text}\n"
          "Such a directive makes the helper namespace's names visible as if declared in the enclosing "
          "namespace, so a source in the same unity batch that declares a name of the same spelling in its "
          "anonymous namespace makes the use ambiguous. The sanitizer trees batch only the sources with "
          "*Concurrency* or *Sanitized* suites, beside other neighbours than the main build, so the break "
          "shows in a tree its author never built. Write a block-scope using-declaration of each name the "
          "function uses (using FooHelpers::kBlock;) or qualify the use (FooHelpers::kBlock).")
endif()
message(STATUS "Test helper usings: no function-local using-directive of a helper namespace")
