# The verdict on one case of a check's own test, shared by the tests in this folder.
# felu_check_case_verdict(<name> <expect> <result> <output>), a macro called at the end of
# the test's run_case function: <expect> is PASS, or a text the check's failure must
# contain; a wrong outcome is appended to `failures` in the test's own scope.
macro(felu_check_case_verdict case_name case_expect case_result case_output)
  # CMake folds long messages over lines; compare with the folds taken out.
  string(REGEX REPLACE "[ \n]+" " " verdict_output "${case_output}")
  set(verdict_right FALSE)
  if("${case_expect}" STREQUAL "PASS")
    if(${case_result} EQUAL 0)
      set(verdict_right TRUE)
    endif()
  else()
    string(FIND "${verdict_output}" "${case_expect}" verdict_at)
    if(NOT ${case_result} EQUAL 0 AND verdict_at GREATER_EQUAL 0)
      set(verdict_right TRUE)
    endif()
  endif()
  if(NOT verdict_right)
    set(failures "${failures}\n  ${case_name}: expected ${case_expect}; the check exited ${case_result}:\n${case_output}"
        PARENT_SCOPE)
  endif()
endmacro()
