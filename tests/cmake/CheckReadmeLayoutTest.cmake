# Runs the README layout check against small checkouts written here, one per case (a README
# whose map links to docs/architecture.md, and that document's layout table and glossary), and
# fails when the check passes an untrue table or glossary or refuses a true one.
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
# failure must contain. The document's glossary is `glossary` when the caller set it (text
# under the "Glossary" heading), else a prefix line and its row; a source file's text is
# `source_text_<file name without dots>` when set.
function(run_case name expect folders rows)
  set(root "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry IN LISTS folders)
    if(entry MATCHES "\\.[a-z]+$")
      get_filename_component(file_name "${entry}" NAME)
      string(REPLACE "." "" file_key "${file_name}")
      file(WRITE "${root}/${entry}" "${source_text_${file_key}}")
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
  if(NOT DEFINED glossary)
    set(glossary "Class-name prefixes: `Vor`.\n\n| name | what |\n|---|---|\n| `Vor` | the engine |\n")
  endif()
  file(WRITE "${root}/docs/architecture.md"
       "# Architecture\n\n## Layout\n\n${table}\n## Glossary\n\n${glossary}\n## Planned\n\n| `elsewhere/` | not a row |\n")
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

# The glossary: every namespace the product folders declare, and every declared prefix, has a row.
set(source_text_Ah "namespace Vor {\nnamespace Osc {\n} // namespace Osc\n} // namespace Vor\nnamespace Alias = Vor::Osc;\n")
set(source_text_Bcpp "namespace Ysk::Z5M {\nnamespace {\nnamespace BCppHelpers {\n}\n}\n}\n")
set(source_text_Ch "  namespace Lonely {\n}\n")
set(named_rows "| name | what |\n|---|---|\n| `Vor` | the engine |\n| `Vor::Osc` | its oscillators |\n")
set(glossary "Class-name prefixes: `Vor`.\n\n${named_rows}| `Ysk::Z5M` | the library |\n| `*Helpers` | a file's helpers |\n")
run_case(glossary_names_every_namespace PASS "engine/A.h;dsp/B.cpp" "docs/;engine/;dsp/")
set(glossary "Class-name prefixes: `Vor`.\n\n${named_rows}| `*Helpers` | a file's helpers |\n")
run_case(namespace_missing_from_the_glossary "the namespace `Ysk::Z5M` has no row in the glossary"
  "engine/A.h;dsp/B.cpp" "docs/;engine/;dsp/")
set(glossary "Class-name prefixes: `Vor`.\n\n${named_rows}| `Ysk::Z5M` | the library |\n")
run_case(helper_namespace_without_its_pattern "the namespace `BCppHelpers` has no row"
  "engine/A.h;dsp/B.cpp" "docs/;engine/;dsp/")
set(glossary "Class-name prefixes: `Vor`.\n\n${named_rows}")
run_case(indented_namespace_missing "the namespace `Lonely` has no row" "engine/A.h;ui/C.h" "docs/;engine/;ui/")
run_case(namespace_outside_the_product_folders PASS "engine/A.h;tests/C.h" "docs/;engine/;tests/")
set(glossary "Class-name prefixes: `Vor`, `vq`.\n\n${named_rows}| `Vudarar` | mentions `vq` in a later name |\n")
run_case(prefix_without_a_row "the class-name prefix `vq` has no row in the glossary" "engine/A.h" "docs/;engine/")
set(glossary "${named_rows}")
run_case(glossary_without_prefix_line "has no \"Class-name prefixes:\" line" "engine/A.h" "docs/;engine/")
unset(glossary)

if(failures)
  message(FATAL_ERROR "CheckReadmeLayoutTest:${failures}")
endif()
message(STATUS "CheckReadmeLayoutTest: every case came out as expected")
