# Runs the README layout check against small checkouts written here, one per case, and
# fails when the check passes an untrue table or refuses a true one.
#   cmake -DFELU_SOURCE_DIR=<checkout> -DWORK_DIR=<scratch folder> -P tests/cmake/CheckReadmeLayoutTest.cmake

cmake_minimum_required(VERSION 3.22)

set(check "${FELU_SOURCE_DIR}/cmake/CheckReadmeLayout.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/CheckCaseVerdict.cmake")
set(failures "")

# run_case(<name> <expect> <folders> <rows>)
# Makes the folders (a ;-list, "sub/dir" or "dir/File.cpp" for a file) under a fresh
# checkout, writes a README whose layout table holds the rows, and runs the check.
# <expect> is PASS, or a text the check's failure must contain.
function(run_case name expect folders rows)
  set(root "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry IN LISTS folders)
    if(entry MATCHES "\\.[a-z]+$")
      file(WRITE "${root}/${entry}" "")
    else()
      file(MAKE_DIRECTORY "${root}/${entry}")
    endif()
  endforeach()
  set(table "| folder | what |\n|---|---|\n")
  foreach(row IN LISTS rows)
    string(APPEND table "| `${row}` | something |\n")
  endforeach()
  file(WRITE "${root}/README.md" "# Product\n\n## Layout\n\n${table}\n## After\n\n| `elsewhere/` | not a row |\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DFELU_SOURCE_DIR=${root}" -P "${check}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  felu_check_case_verdict("${name}" "${expect}" "${result}" "${output}")
endfunction()

run_case(true_table PASS
  "engine/model;engine/modules/Convolver.cpp;build;build-tsan;.ci;test-artefacts"
  "engine/;engine/model/;engine/modules/Convolver*")
run_case(row_without_folder "the row `dsp/` names a folder that does not exist"
  "engine" "engine/;dsp/")
run_case(pattern_matching_nothing "the row `engine/Reverb*` matches nothing"
  "engine" "engine/;engine/Reverb*")
run_case(row_naming_a_file "the row `engine/model` does not end in / (rows"
  "engine/model" "engine/;engine/model")
run_case(top_folder_without_row "the top-level folder `tools/` has no row"
  "engine;tools" "engine/")
run_case(sub_folder_row_only "the top-level folder `engine/` has no row"
  "engine/model" "engine/model/")
run_case(no_table "has no layout table" "engine" "")

if(failures)
  message(FATAL_ERROR "CheckReadmeLayoutTest:${failures}")
endif()
message(STATUS "CheckReadmeLayoutTest: every case came out as expected")
