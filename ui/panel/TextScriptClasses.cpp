/*
 * Adds the text box, drop-down, parameter displayer and mouse observer classes to the panel's
 * script steps, each under its own step constant. It also registers a context listener that
 * releases a context's mouse observers.
 */
#include "ui/panel/TextScriptClasses.h"

#include "engine/host/ScriptApiInstallers.h"
#include "ui/panel/CustomDropDownMenu.h"
#include "ui/panel/CustomEditableVectorBox.h"
#include "ui/panel/CustomMouseObserver.h"
#include "ui/panel/CustomParameterDisplayer.h"
#include "ui/panel/PanelScriptClasses.h"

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
    // This step adds only the class; the observers are released by the listener below, which
    // passes on the context it is given.
    PanelScriptSteps::add(PanelScriptSteps::kRootAndExtras, "MouseObserver", &CustomMouseObserver::registerScriptClass);
    // Observers outlive editor opens; they go with their context.
    ScriptApiInstallers::addContextListener(kContextListenerName,
                                            [](duk_context* ctx) { CustomMouseObserver::releaseAll(ctx); });
}

} // namespace Vudarar
