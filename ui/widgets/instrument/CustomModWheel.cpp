/*
 * Turns a panel knob into a modulation or pitch-bend wheel tied to the engine. Each init lets the
 * knob set itself up, then hands over the engine's event hub and copies in the engine's present
 * value, so the wheel opens at the position the engine already holds. Without a root or an engine
 * it stays as the knob's own init left it. The two register functions let scripts construct both
 * items from a class name.
 */
#include "ui/widgets/instrument/CustomModWheel.h"

#include "engine/host/EngineVst.h"
#include "framework/script/ScriptBinding.h"
#include "ui/panel/items/CustomPluginUI.h"

namespace Vor {

namespace {
namespace CustomModWheelHelpers {
EngineVst* engineOf(Vudarar::CustomPluginUI* ui) { return ui != nullptr ? ui->getEngine() : nullptr; }
} // namespace CustomModWheelHelpers

} // namespace

CustomModWheel::CustomModWheel(const std::string& className) : CustomVorItem(nullptr) { setClassName(className); }

VSTGUI::CView* CustomModWheel::init(const picojson::value& params, const std::string& basePath,
                                    const std::string& className, Vudarar::CustomPluginUI* ui)
{
    VSTGUI::CView* view = CustomKnob::init(params, basePath, className, ui);
    // This follows the knob's own init, so the engine's value is set last and replaces whatever
    // value the knob took from its parameters.
    if (EngineVst* engine = CustomModWheelHelpers::engineOf(ui)) {
        setEvents(engine->getEvents());
        setValue(engine->getModWheelValue());
    }
    return view;
}

CustomPitchWheel::CustomPitchWheel(const std::string& className) : CustomVorItem(nullptr) { setClassName(className); }

VSTGUI::CView* CustomPitchWheel::init(const picojson::value& params, const std::string& basePath,
                                      const std::string& className, Vudarar::CustomPluginUI* ui)
{
    VSTGUI::CView* view = CustomKnob::init(params, basePath, className, ui);
    if (EngineVst* engine = CustomModWheelHelpers::engineOf(ui)) {
        setEvents(engine->getEvents());
        setValue(engine->getPitchBendValue());
    }
    return view;
}

void registerModWheelScriptClass(duk_context* ctx)
{
    Vudarar::Script::registerConstructor<CustomModWheel, std::string>(ctx, CustomModWheel::kScriptName);
    Vudarar::Script::setBaseClass<CustomModWheel, Vudarar::CustomKnob>(ctx);
}

void registerPitchWheelScriptClass(duk_context* ctx)
{
    Vudarar::Script::registerConstructor<CustomPitchWheel, std::string>(ctx, CustomPitchWheel::kScriptName);
    Vudarar::Script::setBaseClass<CustomPitchWheel, Vudarar::CustomKnob>(ctx);
}

} // namespace Vor
