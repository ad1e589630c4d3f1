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

