// Adds the panel classes to every engine script context during static
// initialisation; a program links this archive whole (nothing names it).

#include "ui/panel/PanelScriptClasses.h"
#include "ui/panel/ValueControlScriptClasses.h"

namespace {

const bool panelScriptApiInstalled = [] {
    Vudarar::installPanelScriptApi();
    Vudarar::addValueControlScriptSteps();
    return true;
}();

} // namespace
