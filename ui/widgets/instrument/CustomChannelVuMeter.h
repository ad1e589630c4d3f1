#pragma once
// The script items "VuLed" (a lamp on one channel of the plug-in's output) and
// "VuMeter" (a bar on one channel of the plug-in's input, output or a module's
// meter, chosen by name, with a held peak). Skin read from the item's class.
// UI thread only.

#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/skin/SkinLookup.h"
#include "ui/widgets/instrument/ChannelVuMeter.h"
#include "ui/widgets/instrument/CustomVorItem.h"

#include <duktape.h>
#include <picojson.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class CustomChannelVuLed : public Vudarar::CustomPanelItemControl<Vudarar::ChannelVuLed<&Vudarar::CustomClassName>> {
public:
    using Base = Vudarar::CustomPanelItemControl<Vudarar::ChannelVuLed<&Vudarar::CustomClassName>>;
    static constexpr std::int32_t kDefaultNumFrames = 2;

    explicit CustomChannelVuLed(const std::string& className);

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override;
    VSTGUI::CBitmap* getProperties(const std::string& variant) override;
    // Takes the plug-in's output meter once attached; lets it go when removed.
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;

private:
    void applySkin();
};

class CustomChannelVuMeter
    : public CustomVorItemWithStateWatch<
          Vudarar::CustomPanelItemControl<Vudarar::ChannelVuMeter<&Vudarar::CustomClassName>>> {
public:
    using Base = CustomVorItemWithStateWatch<
        Vudarar::CustomPanelItemControl<Vudarar::ChannelVuMeter<&Vudarar::CustomClassName>>>;
    static constexpr const char* kPluginInput = "plugin.input";
    static constexpr const char* kPluginOutput = "plugin.output";
    // Below this linear level the dB readings are kSilenceDb.
    static constexpr float kSilenceLevel = 0.00001f;
    static constexpr float kSilenceDb = -1000.0f;

    explicit CustomChannelVuMeter(const std::string& className);

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override;
    VSTGUI::CBitmap* getProperties(const std::string& variant) override;
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;

    // Drops the provider before a preset replaces the modules; finds it again by name after.
    void stateUnloading() override;
    void stateLoaded() override;

    // Unattached: keeps the name for the attach. Attached: "plugin.input", "plugin.output"
    // or the uid of a module offering a meter; a name that finds none reads back "".
    void setProviderName(const std::string& name);
    const std::string& getProviderName() const { return providerName; }

    static float toDb(float level);

private:
    void applySkin();
    std::shared_ptr<Vudarar::VuMeterProvider> findProvider(const std::string& name) const;

    std::string providerName;
};

void registerVuLedScriptClass(duk_context* ctx);
void registerVuMeterScriptClass(duk_context* ctx);

} // namespace Vor
