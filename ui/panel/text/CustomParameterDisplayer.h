#pragma once
// The scripted parameter displayer ("ParameterDisplayer"): a text box whose text
// follows each value it is given, as the engine's display text of its parameter
// or as a whole percentage. It never sends a value itself. UI thread only.

#include "ui/panel/text/CustomEditableVectorBox.h"

#include <cstddef>
#include <string>

namespace Vudarar {

class CustomParameterDisplayer : public CustomEditableVectorBox {
public:
    static constexpr const char* kShowRawValueKey = "showRawValue";
    // Bytes of the shown engine text (a longer one is cut on a character boundary).
    static constexpr std::size_t kMaxDisplayBytes = 63;
    static constexpr float kRawScale = 100.0f;

    CustomParameterDisplayer(const std::string& className, std::int32_t tag);

    // The text box's init, then "showRawValue" from the skin (false when absent).
    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        CustomPluginUI* ui) override;
    // Shows `newValue` as text, stores it unclamped and calls "whenChanged" (every time).
    void setValue(float newValue) override;

    // The raw text of a value: (int)(value x 100), no percent sign.
    static std::string rawText(float value);

    static void registerScriptClass(duk_context* ctx);

    bool showRawValue = false;
};

} // namespace Vudarar
