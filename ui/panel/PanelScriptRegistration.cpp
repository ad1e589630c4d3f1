// Adds the panel classes to every engine script context during static
// initialisation; a program links this archive whole (nothing names it).

#include "ui/panel/CustomScrollingContainer.h"
#include "ui/panel/PanelScriptClasses.h"

namespace {

const bool panelScriptApiInstalled = [] {
    Vudarar::addScrollingPanelScriptSteps();
    Vudarar::installPanelScriptApi();
    return true;
}();

} // namespace
