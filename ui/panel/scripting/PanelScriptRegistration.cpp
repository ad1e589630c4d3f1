// Adds the panel classes to every engine script context during static
// initialisation; a program links this archive whole (nothing names it).

#include "ui/panel/scripting/CanvasScriptClasses.h"
#include "ui/panel/containers/CustomScrollingContainer.h"
#include "ui/panel/scripting/PanelScriptClasses.h"
#include "ui/panel/scripting/TextScriptClasses.h"
#include "ui/panel/scripting/ValueControlScriptClasses.h"

namespace {

const bool panelScriptApiInstalled = [] {
    Vudarar::installPanelScriptApi();
    Vudarar::addScrollingPanelScriptSteps();
    Vudarar::addValueControlScriptSteps();
    Vudarar::addTextScriptSteps();
    Vudarar::addCanvasScriptSteps();
    return true;
}();

} // namespace
