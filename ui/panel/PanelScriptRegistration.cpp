// Adds the panel classes to every engine script context during static
// initialisation; a program links this archive whole (nothing names it).

#include "ui/panel/CanvasScriptClasses.h"
#include "ui/panel/CustomScrollingContainer.h"
#include "ui/panel/PanelScriptClasses.h"
#include "ui/panel/ValueControlScriptClasses.h"
#include "ui/panel/TextScriptClasses.h"

namespace {

const bool panelScriptApiInstalled = [] {
    Vudarar::addScrollingPanelScriptSteps();
    Vudarar::installPanelScriptApi();
    Vudarar::addValueControlScriptSteps();
    Vudarar::addTextScriptSteps();
    Vudarar::addCanvasScriptSteps();
    return true;
}();

} // namespace
