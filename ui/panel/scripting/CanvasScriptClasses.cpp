/*
 * Hooks the canvas classes into the panel's script setup: one registration runs at the canvas
 * step, and one listener runs when a script context ends.
 */
#include "ui/panel/scripting/CanvasScriptClasses.h"

#include "engine/host/ScriptApiInstallers.h"
#include "ui/panel/text/CustomCanvas.h"
#include "ui/panel/scripting/PanelScriptClasses.h"

namespace Vudarar {

namespace {
constexpr const char* kCanvasStep = "Canvas";
} // namespace

void addCanvasScriptSteps()
{
    PanelScriptSteps::add(PanelScriptSteps::kCanvas, kCanvasStep, &CustomCanvas::registerScriptClass);
    ScriptApiInstallers::addContextListener(kCanvasStep, &CustomCanvas::contextDestroyed);
}

} // namespace Vudarar
