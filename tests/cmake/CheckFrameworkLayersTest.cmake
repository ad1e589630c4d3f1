# Runs the framework include check against small trees written here, one per case,
# and fails when the check passes a wrong include or refuses a right one.
#   cmake -DFELU_SOURCE_DIR=<checkout> -DWORK_DIR=<scratch folder> -P tests/cmake/CheckFrameworkLayersTest.cmake

cmake_minimum_required(VERSION 3.22)

set(check "${FELU_SOURCE_DIR}/cmake/CheckFrameworkLayers.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/CheckCaseVerdict.cmake")
set(failures "")

# A table shaped like the real one, with a circle: threading uses events, listed after it.
set(circle_table "${WORK_DIR}/CircleLayers.cmake")
file(WRITE "${circle_table}" "
set(FELU_FRAMEWORK_TOPICS platform threading events)
set(FELU_FRAMEWORK_USES_platform \"\")
set(FELU_FRAMEWORK_USES_threading platform events)
set(FELU_FRAMEWORK_USES_events platform threading)
")

# run_case(<name> <expect> <table or ""> <path> <included> [<path> <included>...])
# Writes each file (under a fresh framework/ tree) with one include line and runs the check.
# <expect> is PASS, or a text the check's failure must contain.
function(run_case name expect table)
  set(root "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}/framework/platform")
  set(files ${ARGN})
  while(files)
    list(POP_FRONT files path included)
    file(WRITE "${root}/${path}" "#pragma once\n#include \"${included}\"\n")
  endwhile()
  set(args "-DFELU_SOURCE_DIR=${root}")
  if(table)
    list(APPEND args "-DFELU_FRAMEWORK_LAYERS_FILE=${table}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" ${args} -P "${check}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  felu_check_case_verdict("${name}" "${expect}" "${result}" "${output}")
endfunction()

run_case(down_the_table PASS ""
  framework/state/Down.h framework/platform/Below.h
  framework/voices/Down.cpp framework/midi/Below.h
  framework/plugin/Own.h framework/plugin/Own2.h)
run_case(up_the_table "framework/platform/Up.h: includes framework/plugin/Above.h" ""
  framework/platform/Up.h framework/plugin/Above.h)
run_case(across_to_a_folder_not_below "framework/midi/Across.h: includes framework/events/Beside.h" ""
  framework/midi/Across.h framework/events/Beside.h)
run_case(source_file_up_the_table "framework/threading/Up.cpp: includes framework/state/Above.h" ""
  framework/threading/Up.cpp framework/state/Above.h)
run_case(out_to_the_engine "framework/voices/Out.h: includes engine/model/VorPlugin.h, outside" ""
  framework/voices/Out.h engine/model/VorPlugin.h)
run_case(a_folder_missing_from_the_table "framework/core: a folder the table" ""
  framework/core/Old.h framework/platform/Below.h)
run_case(a_table_with_a_circle "'threading' uses 'events', which is not listed below it" "${circle_table}"
  framework/platform/Plain.h vector)

if(failures)
  message(FATAL_ERROR "The framework include check got cases wrong:${failures}")
endif()
message(STATUS "The framework include check passes right includes and refuses wrong ones")
