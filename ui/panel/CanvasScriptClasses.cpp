/*
 * Adds the canvas class to the panel's script steps and registers its contextDestroyed as a
 * context listener under the same name.
 */
#include "ui/panel/CanvasScriptClasses.h"

#include "engine/host/ScriptApiInstallers.h"
#include "ui/panel/CustomCanvas.h"
#include "ui/panel/PanelScriptClasses.h"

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
