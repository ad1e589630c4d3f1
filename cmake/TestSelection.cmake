# Which test sources hold the suites a name filter selects. The sanitizer trees run
# only suites whose names carry a keyword ("Concurrency", "Sanitized"), so they build
# only the test sources that declare such suites (plus the helper sources beside them
# that declare none) and only the programs those make up. Used at configure time by
# felu_add_test_suite and at test time by tests/cmake/CheckTestSelection.cmake.

# A gtest macro that names a suite, a test or an instantiation prefix.
set(FELU_TEST_MACRO_REGEX
    "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)[ \t]*\\(")

# felu_test_filter_keywords(<out> <gtest filter>)
# The keywords of a filter made only of "*Word*" patterns joined by ':' (for example
# "*Concurrency*"); empty when the filter is empty or has any other form, in which
# case every source is built.
function(felu_test_filter_keywords out filter)
  set(keywords "")
  if(filter)
    string(REPLACE ":" ";" patterns "${filter}")
    foreach(pattern ${patterns})
      if(NOT pattern MATCHES "^\\*([A-Za-z0-9_]+)\\*$")
        set(${out} "" PARENT_SCOPE)
        return()
      endif()
      list(APPEND keywords "${CMAKE_MATCH_1}")
    endforeach()
  endif()
  set(${out} "${keywords}" PARENT_SCOPE)
endfunction()

# felu_select_test_sources(<out> <keywords> <sources...>)
# The sources whose gtest macros name a suite, test or prefix holding one of the
# keywords, followed by the sources that declare no test at all (shared helpers).
# <out> is empty when no source holds a selected suite.
function(felu_select_test_sources out keywords)
  set(selected "")
  set(helpers "")
  foreach(source ${ARGN})
    file(STRINGS "${source}" macro_lines REGEX "${FELU_TEST_MACRO_REGEX}")
    if(NOT macro_lines)
      list(APPEND helpers "${source}")
      continue()
    endif()
    foreach(keyword ${keywords})
      # The macro's arguments up to its closing parenthesis on the same line.
      string(REGEX MATCH "${FELU_TEST_MACRO_REGEX}[^)]*${keyword}" hit "${macro_lines}")
      if(hit)
        list(APPEND selected "${source}")
        break()
      endif()
    endforeach()
  endforeach()
  if(selected)
    list(APPEND selected ${helpers})
  endif()
  set(${out} "${selected}" PARENT_SCOPE)
endfunction()
