#pragma once
// The script items "Modwheel" and "Pitchwheel": the panel knob as a modulation or
// pitch-bend wheel that joins the engine's hub once it has a root with an engine.
// Created by panel scripts; UI thread only.

#include "ui/panel/controls/CustomKnob.h"
#include "ui/widgets/instrument/CustomVorItem.h"
#include "ui/widgets/instrument/ModWheel.h"

#include <duktape.h>
#include <picojson.h>

#include <string>

namespace Vor {

class CustomModWheel : public CustomVorItem<ModWheel<Vudarar::CustomKnob>> {
public:
    static constexpr const char* kScriptName = "Modwheel";

    explicit CustomModWheel(const std::string& className);

    // The knob's initialisation, then the engine's hub and its current value (nothing sent).
    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override;
};

class CustomPitchWheel : public CustomVorItem<PitchWheel<Vudarar::CustomKnob>> {
public:
    static constexpr const char* kScriptName = "Pitchwheel";

    explicit CustomPitchWheel(const std::string& className);

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override;
};

void registerModWheelScriptClass(duk_context* ctx);
void registerPitchWheelScriptClass(duk_context* ctx);

} // namespace Vor
