# Runs the README layout check against small checkouts written here, one per case (a README
# whose map links to docs/architecture.md, and that document's layout table), and fails when
# the check passes an untrue table or refuses a true one.
#   cmake -DFELU_SOURCE_DIR=<checkout> -DWORK_DIR=<scratch folder> -P tests/cmake/CheckReadmeLayoutTest.cmake

cmake_minimum_required(VERSION 3.22)

set(check "${FELU_SOURCE_DIR}/cmake/CheckReadmeLayout.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/CheckCaseVerdict.cmake")
set(failures "")

# run_case(<name> <expect> <folders> <rows> [<map link>])
# Makes the folders (a ;-list, "sub/dir" or "dir/File.cpp" for a file) under a fresh
# checkout, writes a README whose "Map of the code" links to docs/architecture.md (or to
# <map link>; "none" writes a map without a link) and an architecture document whose
# layout table holds the rows, and runs the check. <expect> is PASS, or a text the check's
# failure must contain.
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
  set(link "docs/architecture.md")
  if(ARGC GREATER 4)
    set(link "${ARGV4}")
  endif()
  set(map "| folder | what |\n|---|---|\n| `docs/` | the documents |\n")
  if(NOT link STREQUAL "none")
    string(APPEND map "\nThe layout in full is in [the architecture](${link}).\n")
  endif()
  file(WRITE "${root}/README.md" "# Product\n\n## Map of the code\n\n${map}\n## After\n\n[elsewhere](docs/other.md)\n")
  set(table "| folder | what |\n|---|---|\n")
  foreach(row IN LISTS rows)
    string(APPEND table "| `${row}` | something |\n")
  endforeach()
  file(WRITE "${root}/docs/architecture.md" "# Architecture\n\n## Layout\n\n${table}\n## Planned\n\n| `elsewhere/` | not a row |\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DFELU_SOURCE_DIR=${root}" -P "${check}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  felu_check_case_verdict("${name}" "${expect}" "${result}" "${output}")
endfunction()

set(few "engine/few/A.cpp;engine/few/B.cpp;engine/few/C.cpp")
set(many "engine/model/A.cpp;engine/model/B.cpp;engine/model/C.cpp;engine/model/D.cpp")
set(content "content/presets/A.json;content/presets/B.json;content/presets/C.json;content/presets/D.json")
run_case(true_table PASS
  "engine/model;engine/modules/Convolver.cpp;build;build-tsan;.ci;test-artefacts;${few};${content}"
  "docs/;engine/;engine/model/;engine/modules/Convolver*;content/")
run_case(row_without_folder "the row `dsp/` names a folder that does not exist"
  "engine" "docs/;engine/;dsp/")
run_case(pattern_matching_nothing "the row `engine/Reverb*` matches nothing"
  "engine" "docs/;engine/;engine/Reverb*")
run_case(row_naming_a_file "the row `engine/model` does not end in / (rows"
  "engine/model" "docs/;engine/;engine/model")
run_case(top_folder_without_row "the top-level folder `tools/` has no row"
  "engine;tools" "docs/;engine/")
run_case(sub_folder_row_only "the top-level folder `engine/` has no row"
  "engine/model" "docs/;engine/model/")
run_case(product_folder_without_row "the product folder `engine/model/` (4 files) has no row"
  "${many}" "docs/;engine/")
run_case(deep_product_folder_without_row "the product folder `engine/modules/effects/` (4 files) has no row"
  "engine/modules/effects/A.cpp;engine/modules/effects/B.cpp;engine/modules/effects/C.cpp;engine/modules/effects/D.h"
  "docs/;engine/;engine/modules/")
run_case(no_table "has no layout table" "engine" "")
run_case(map_without_link "must link to one docs/*.md file" "engine" "docs/;engine/" "none")
run_case(map_to_a_missing_document "links to docs/missing.md, which does not exist"
  "engine" "docs/;engine/" "docs/missing.md")

if(failures)
  message(FATAL_ERROR "CheckReadmeLayoutTest:${failures}")
endif()
message(STATUS "CheckReadmeLayoutTest: every case came out as expected")
