# Include check for the framework's topic folders, run by ctest:
#   cmake -DFELU_SOURCE_DIR=<checkout> -P cmake/CheckFrameworkLayers.cmake
# (-DFELU_FRAMEWORK_LAYERS_FILE=<file> checks against another table, for the check's own test.)
# Fails when the table in FrameworkLayers.cmake names a folder that is not below,
# when a folder under framework/ is missing from the table, or when a framework source
# includes a framework folder above or beside its own, or anything outside framework/.

cmake_minimum_required(VERSION 3.22)
if(NOT FELU_FRAMEWORK_LAYERS_FILE)
  set(FELU_FRAMEWORK_LAYERS_FILE "${CMAKE_CURRENT_LIST_DIR}/FrameworkLayers.cmake")
endif()
include("${FELU_FRAMEWORK_LAYERS_FILE}")

# felu_framework_allowed_topics(<topic> <out-var>): the topic itself and every folder
# below it, following the table down.
function(felu_framework_allowed_topics topic out)
  set(allowed ${topic})
  set(pending ${FELU_FRAMEWORK_USES_${topic}})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST allowed)
      list(APPEND allowed ${next})
      list(APPEND pending ${FELU_FRAMEWORK_USES_${next}})
    endif()
  endwhile()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

if(NOT FELU_SOURCE_DIR)
  message(FATAL_ERROR "CheckFrameworkLayers: set FELU_SOURCE_DIR to the checkout")
endif()

# Project folders that sit above the framework; a framework source never includes them.
set(upper_folders engine dsp shell plugin tools tests bench)

set(errors "")

set(seen "")
foreach(topic ${FELU_FRAMEWORK_TOPICS})
  foreach(used ${FELU_FRAMEWORK_USES_${topic}})
    if(NOT used IN_LIST seen)
      list(APPEND errors "table: '${topic}' uses '${used}', which is not listed below it")
    endif()
  endforeach()
  list(APPEND seen ${topic})
endforeach()

file(GLOB folders LIST_DIRECTORIES true RELATIVE "${FELU_SOURCE_DIR}/framework" "${FELU_SOURCE_DIR}/framework/*")
foreach(folder ${folders})
  if(IS_DIRECTORY "${FELU_SOURCE_DIR}/framework/${folder}" AND NOT folder IN_LIST FELU_FRAMEWORK_TOPICS)
    list(APPEND errors "framework/${folder}: a folder the table in cmake/FrameworkLayers.cmake does not list")
  endif()
endforeach()

foreach(topic ${FELU_FRAMEWORK_TOPICS})
  felu_framework_allowed_topics(${topic} allowed)
  list(JOIN allowed ", " allowed_text)
  file(GLOB_RECURSE sources RELATIVE "${FELU_SOURCE_DIR}"
       "${FELU_SOURCE_DIR}/framework/${topic}/*.h" "${FELU_SOURCE_DIR}/framework/${topic}/*.hpp"
       "${FELU_SOURCE_DIR}/framework/${topic}/*.c" "${FELU_SOURCE_DIR}/framework/${topic}/*.cpp"
       "${FELU_SOURCE_DIR}/framework/${topic}/*.mm")
  foreach(source ${sources})
    file(STRINGS "${FELU_SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" included "${line}")
      if(included MATCHES "^framework/([^/]+)/")
        set(target_topic "${CMAKE_MATCH_1}")
        if(NOT target_topic IN_LIST allowed)
          list(APPEND errors "${source}: includes ${included}, but framework/${topic} may include only ${allowed_text}")
        endif()
      elseif(included MATCHES "^([^/]+)/")
        if(CMAKE_MATCH_1 IN_LIST upper_folders)
          list(APPEND errors "${source}: includes ${included}, outside the framework")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "Framework layering broken:\n  ${text}")
endif()
message(STATUS "Framework layering: every include points down the table")
