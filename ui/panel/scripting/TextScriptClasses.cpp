/*
 * Queues the text widgets for installation and ties the mouse observers to the life of a script
 * context. Four registrations go to their numbered steps, and a context listener releases the
 * observers. No class is registered in a context here: that happens later, when PanelScriptSteps
 * runs each step with one.
 */
#include "ui/panel/scripting/TextScriptClasses.h"

#include "engine/host/ScriptApiInstallers.h"
#include "ui/panel/text/CustomDropDownMenu.h"
#include "ui/panel/text/CustomEditableVectorBox.h"
#include "ui/panel/text/CustomMouseObserver.h"
#include "ui/panel/text/CustomParameterDisplayer.h"
#include "ui/panel/scripting/PanelScriptClasses.h"

namespace Vudarar {

namespace {
constexpr const char* kContextListenerName = "panel mouse observers";
} // namespace

void addTextScriptSteps()
{
    PanelScriptSteps::add(PanelScriptSteps::kTextBox, "TextBox", &CustomEditableVectorBox::registerScriptClass);
    PanelScriptSteps::add(PanelScriptSteps::kDropDown, "DropDown", &CustomDropDownMenu::registerScriptClass);
    PanelScriptSteps::add(PanelScriptSteps::kParameterDisplayer, "ParameterDisplayer",
                          &CustomParameterDisplayer::registerScriptClass);
    // Shares the last step with this library's root table, which runs first.
    PanelScriptSteps::add(PanelScriptSteps::kRootAndExtras, "MouseObserver", &CustomMouseObserver::registerScriptClass);
    // Observers outlive editor opens; they go with their context.
    ScriptApiInstallers::addContextListener(kContextListenerName,
                                            [](duk_context* ctx) { CustomMouseObserver::releaseAll(ctx); });
}

} // namespace Vudarar
