# Check of the layout the README points to, run by ctest:
#   cmake -DFELU_SOURCE_DIR=<checkout> -P cmake/CheckReadmeLayout.cmake
# (-DFELU_README_FILE=<file> checks another README against the same checkout, for the
# check's own test.)
# The README's "Map of the code" section links to the document that holds the layout in
# full (docs/architecture.md). The check follows that link and reads the table under that
# document's "Layout" heading; it also reads the map's own table. It fails when the map
# links to no document or to one that does not exist, when a row of either table names a
# folder (or a file pattern) that matches nothing in the checkout, when a top-level folder
# has no row in the layout table, or when a product folder (any folder under the product
# roots below) holding more than kFewFiles files of its own has no row there. Build trees
# (build*), hidden folders and test artefacts are not source folders.

cmake_minimum_required(VERSION 3.22)
if(NOT FELU_SOURCE_DIR)
  message(FATAL_ERROR "CheckReadmeLayout: set FELU_SOURCE_DIR to the checkout")
endif()
if(NOT FELU_README_FILE)
  set(FELU_README_FILE "${FELU_SOURCE_DIR}/README.md")
endif()
# The top-level folders whose sources make the product; their folders at any depth need a row
# once they hold more than a few files.
set(kProductRoots framework engine dsp ui shell analytics plugin tools)
set(kFewFiles 3)

# felu_table_rows(<file> <heading regex> <out list> <out linked docs>)
# The first cells (in backticks) of the table rows under the headings that match, and the
# docs/*.md files those sections link to.
function(felu_table_rows file heading rows_var links_var)
  file(STRINGS "${file}" lines ENCODING UTF-8)
  set(inside FALSE)
  set(rows "")
  set(links "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#+ ")
      if(line MATCHES "^#+ ${heading}$")
        set(inside TRUE)
      else()
        set(inside FALSE)
      endif()
    elseif(inside)
      if(line MATCHES "^\\| `([^`]+)` \\|")
        list(APPEND rows "${CMAKE_MATCH_1}")
      endif()
      string(REGEX MATCHALL "\\]\\(docs/[^)#]+\\.md" found "${line}")
      foreach(link IN LISTS found)
        string(REGEX REPLACE "^\\]\\(" "" link "${link}")
        list(APPEND links "${link}")
      endforeach()
    endif()
  endforeach()
  set(${rows_var} "${rows}" PARENT_SCOPE)
  set(${links_var} "${links}" PARENT_SCOPE)
endfunction()

set(faults "")
felu_table_rows("${FELU_README_FILE}" "Map of the code" map_rows map_links)
list(REMOVE_DUPLICATES map_links)
list(LENGTH map_links link_count)
if(NOT link_count EQUAL 1)
  message(FATAL_ERROR "CheckReadmeLayout: the \"Map of the code\" section of ${FELU_README_FILE} must link to one "
                      "docs/*.md file that holds the layout in full; it links to ${link_count}")
endif()
set(layout_file "${FELU_SOURCE_DIR}/${map_links}")
if(NOT EXISTS "${layout_file}")
  message(FATAL_ERROR "CheckReadmeLayout: the README's map links to ${map_links}, which does not exist")
endif()
felu_table_rows("${layout_file}" "Layout" named_paths unused_links)
if(NOT named_paths)
  message(FATAL_ERROR "CheckReadmeLayout: ${map_links} has no layout table under a \"Layout\" heading")
endif()

foreach(path IN LISTS map_rows named_paths)
  if(path MATCHES "[*?]")
    file(GLOB matches LIST_DIRECTORIES true "${FELU_SOURCE_DIR}/${path}")
    if(NOT matches)
      list(APPEND faults "the row `${path}` matches nothing in the checkout")
    endif()
  elseif(NOT path MATCHES "/$")
    list(APPEND faults "the row `${path}` does not end in / (rows name folders)")
  elseif(NOT IS_DIRECTORY "${FELU_SOURCE_DIR}/${path}")
    list(APPEND faults "the row `${path}` names a folder that does not exist")
  endif()
endforeach()
list(REMOVE_DUPLICATES faults)

file(GLOB top_entries LIST_DIRECTORIES true RELATIVE "${FELU_SOURCE_DIR}" "${FELU_SOURCE_DIR}/*")
foreach(entry IN LISTS top_entries)
  if(NOT IS_DIRECTORY "${FELU_SOURCE_DIR}/${entry}" OR entry MATCHES "^\\." OR entry MATCHES "^build"
     OR entry STREQUAL "test-artefacts")
    continue()
  endif()
  if(NOT "${entry}/" IN_LIST named_paths)
    list(APPEND faults "the top-level folder `${entry}/` has no row in ${map_links}")
  endif()
endforeach()

foreach(root IN LISTS kProductRoots)
  if(NOT IS_DIRECTORY "${FELU_SOURCE_DIR}/${root}")
    continue()
  endif()
  file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE "${FELU_SOURCE_DIR}" "${FELU_SOURCE_DIR}/${root}/*")
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY "${FELU_SOURCE_DIR}/${folder}" OR "${folder}/" IN_LIST named_paths)
      continue()
    endif()
    file(GLOB entries LIST_DIRECTORIES true "${FELU_SOURCE_DIR}/${folder}/*")
    set(file_count 0)
    foreach(entry IN LISTS entries)
      if(NOT IS_DIRECTORY "${entry}")
        math(EXPR file_count "${file_count} + 1")
      endif()
    endforeach()
    if(file_count GREATER kFewFiles)
      list(APPEND faults "the product folder `${folder}/` (${file_count} files) has no row in ${map_links}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " fault_text)
  message(FATAL_ERROR "CheckReadmeLayout: the layout table of ${map_links} (from ${FELU_README_FILE}) is not true:\n  ${fault_text}")
endif()
list(LENGTH named_paths row_count)
message(STATUS "CheckReadmeLayout: ${map_links} has ${row_count} rows, each names what exists; every top-level "
               "folder and every product folder of more than ${kFewFiles} files has a row")
