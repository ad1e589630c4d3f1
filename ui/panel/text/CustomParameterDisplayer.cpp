#include "ui/panel/text/CustomParameterDisplayer.h"

#include "engine/host/EngineVst.h"
#include "framework/platform/BoundedText.h"
#include "framework/script/ScriptBinding.h"
#include "ui/panel/items/CustomPluginUI.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Vudarar {

namespace {

bool scriptGetShowRawValue(CustomParameterDisplayer* self) { return self->showRawValue; }
void scriptSetShowRawValue(CustomParameterDisplayer* self, bool on) { self->showRawValue = on; }

} // namespace

CustomParameterDisplayer::CustomParameterDisplayer(const std::string& className, std::int32_t tag)
    : CustomEditableVectorBox(className, tag)
{
}

VSTGUI::CView* CustomParameterDisplayer::init(const picojson::value& params, const std::string& basePath,
                                              const std::string& className, CustomPluginUI* ui)
{
    VSTGUI::CView* view = CustomEditableVectorBox::init(params, basePath, className, ui);
    showRawValue = Named::getBoolProperty(kShowRawValueKey, false);
    return view;
}

std::string CustomParameterDisplayer::rawText(float value)
{
    const float scaled = value * kRawScale;
    // Values beyond what an int holds (and NaN) stay at the nearest end, NaN at 0.
    if (std::isnan(scaled))
        return "0";
    constexpr float kLowest = static_cast<float>(std::numeric_limits<std::int32_t>::min());
    constexpr float kBeyondHighest = -kLowest;
    if (scaled <= kLowest)
        return std::to_string(std::numeric_limits<std::int32_t>::min());
    if (scaled >= kBeyondHighest)
        return std::to_string(std::numeric_limits<std::int32_t>::max());
    return std::to_string(static_cast<std::int32_t>(scaled));
}

void CustomParameterDisplayer::setValue(float newValue)
{
    if (showRawValue) {
        setText(rawText(newValue));
    } else if (pluginUI != nullptr && pluginUI->getEngine() != nullptr) {
        // The engine writes up to its own capacity; the shown text is cut afterwards.
        std::array<char, EngineVst::kParameterDisplayCapacity> buffer {};
        pluginUI->getEngine()->getParameterDisplay(CustomPanelItem::tag, buffer.data());
        buffer.back() = 0;
        const std::string_view text(buffer.data());
        setText(std::string(text.substr(0, utf8PrefixLength(text, kMaxDisplayBytes))));
    }
    AbstractVectorBox::setValue(newValue);
    if (wantChangesNotifications && pluginUI != nullptr && pluginUI->getDukContext() != nullptr)
        notifyScript(kWhenChanged, newValue);
}

void CustomParameterDisplayer::registerScriptClass(duk_context* ctx)
{
    using Displayer = CustomParameterDisplayer;
    Script::registerConstructor<Displayer, std::string, std::int32_t>(ctx, "ParameterDisplayer");
    Script::setBaseClass<Displayer, CustomEditableVectorBox>(ctx);
    Script::registerProperty<Displayer>(ctx, "showRawValue", &scriptGetShowRawValue, &scriptSetShowRawValue);
}

} // namespace Vudarar
