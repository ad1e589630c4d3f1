# The framework's topic folders, lowest first, and the folders each one may use.
# One table for two users: the framework libraries link by it (framework/CMakeLists.txt)
# and the include check holds every framework source to it (CheckFrameworkLayers.cmake).
# A folder may only name folders listed before it, so the arrows point down and no circle forms.

set(FELU_FRAMEWORK_TOPICS platform threading events state midi voices plugin script ui)

set(FELU_FRAMEWORK_USES_platform "")
set(FELU_FRAMEWORK_USES_threading platform)
set(FELU_FRAMEWORK_USES_events platform threading)
set(FELU_FRAMEWORK_USES_state platform threading events)
set(FELU_FRAMEWORK_USES_midi platform threading)
set(FELU_FRAMEWORK_USES_voices platform threading events state midi)
set(FELU_FRAMEWORK_USES_plugin platform threading events state midi voices)
set(FELU_FRAMEWORK_USES_script "")
set(FELU_FRAMEWORK_USES_ui "")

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
