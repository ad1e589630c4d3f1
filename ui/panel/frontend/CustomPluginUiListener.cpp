#include "ui/panel/frontend/CustomPluginUiListener.h"

#include "engine/content/VorProject.h"
#include "engine/host/EngineVst.h"

namespace Vudarar {
namespace {

constexpr const char* kBeginEditFunction = "beginEdit";
constexpr const char* kEndEditFunction = "endEdit";

} // namespace

std::string CustomPluginUiListener::gestureCall(const char* function, std::int32_t tag)
{
    const std::string name(function);
    return "if (typeof " + name + " === 'function') " + name + "(" + std::to_string(tag) + ")";
}

void CustomPluginUiListener::valueChanged(VSTGUI::CControl* control)
{
    if (control == nullptr || engine == nullptr || control->getTag() < 0)
        return;
    engine->setParameterAutomated(control->getTag(), control->getValue());
}

bool CustomPluginUiListener::engineCallsBeginEdit(std::int32_t tag) const
{
    // The engine's own gesture entry evaluates the begin text for every parameter of its table.
    const VorProject* project = engine != nullptr ? engine->getProject() : nullptr;
    return project != nullptr && engine->isProjectLoaded() && tag >= 0 && tag < project->getParametersDefinition().getNumParameters();
}

void CustomPluginUiListener::controlBeginEdit(VSTGUI::CControl* control)
{
    if (control == nullptr || engine == nullptr)
        return;
    const std::int32_t tag = control->getTag();
    if (engineCallsBeginEdit(tag) && control->getEditor() != nullptr)
        return;
    engine->evalGestureText(gestureCall(kBeginEditFunction, tag), tag);
}

void CustomPluginUiListener::controlEndEdit(VSTGUI::CControl* control)
{
    if (control == nullptr || engine == nullptr)
        return;
    // The engine's end of an edit evaluates no script: the end always comes from here.
    engine->evalGestureText(gestureCall(kEndEditFunction, control->getTag()), control->getTag());
}

} // namespace Vudarar
