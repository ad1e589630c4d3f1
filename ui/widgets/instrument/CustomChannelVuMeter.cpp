/*
 * Gives panel scripts a lamp and a bar that show a level with a look taken from their skin class.
 * init() reads the skin and, for the bar, subscribes to engine events; a provider is held only
 * between attached() and removed(). The lamp takes the plug-in's output meter, while the bar finds
 * its provider by name and repeats the search when the modules change. The bar's name survives a
 * detach or a state load, which is what makes the repeated search possible.
 */
#include "ui/widgets/instrument/CustomChannelVuMeter.h"

#include "engine/host/EngineVst.h"
#include "framework/events/VuMeterProviderInterface.h"
#include "framework/script/ScriptBinding.h"
#include "ui/panel/items/CustomPluginUI.h"

#include <cmath>

namespace Vor {

namespace {

// The plug-in's own meters live as long as the plug-in object: held without ownership.
std::shared_ptr<Vudarar::VuMeterProvider> unowned(Vudarar::VuMeterProvider* provider)
{
    // Aliases an empty owner: get() returns the pointer, the use count is 0 and nothing is ever
    // deleted through it. A null argument still compares equal to nullptr, which the callers'
    // tests rely on.
    return std::shared_ptr<Vudarar::VuMeterProvider>(std::shared_ptr<void>(), provider);
}

namespace CustomChannelVuMeterHelpers {
EngineVst* engineOf(Vudarar::CustomPanelItem& item)
{
    Vudarar::CustomPluginUI* root = item.getPluginUI();
    return root != nullptr ? root->getEngine() : nullptr;
}
} // namespace CustomChannelVuMeterHelpers

// The item's strip for `variant`, from the item's own skin class.
VSTGUI::CBitmap* itemStrip(const Vudarar::Named& item, const std::string& variant)
{
    Vudarar::CBitmapEx* bitmap = nullptr;
    item.getVariantBitmapProperty(bitmap, "backgroundBitmap", nullptr, variant);
    return bitmap;
}

// The common skin step: size from the strip and `frames`, "position", "hasHover",
// "channel" and "scaling".
template <class Item>
void applyBoxSkin(Item& item, std::int32_t frames)
{
    VSTGUI::CBitmap* strip = item.getProperties(Vudarar::VARIANT_NONE);
    const VSTGUI::CPoint position = item.Vudarar::Named::getPointProperty("position", VSTGUI::CPoint(0, 0));
    VSTGUI::CRect rect(0, 0, 1, 1);
    // The frames are stacked vertically, so the box is one frame high: a strip 30 wide and 90 high
    // with 2 frames gives 30 by 45. The max keeps a frame count of 0 from dividing by zero, and
    // without a strip the box stays 1 by 1.
    if (strip != nullptr)
        rect = VSTGUI::CRect(0, 0, strip->getWidth(),
                             static_cast<std::int32_t>(strip->getHeight()) / std::max<std::int32_t>(frames, 1));
    // Moved before both calls below, so that the drawn area and the mouse area stay the same
    // rectangle.
    rect.offset(position);
    item.setViewSize(rect, true);
    item.setMouseableArea(rect);
    item.updateFrameCount();
    item.hoverEnabled = item.Vudarar::Named::getBoolProperty("hasHover", false);
    item.channel = item.Vudarar::Named::getIntProperty("channel", 0);
    item.scaling = item.Vudarar::Named::getFloatProperty("scaling", 1.0f);
}

} // namespace

// ---- LED

CustomChannelVuLed::CustomChannelVuLed(const std::string& className) : Base(className, kNoTag, nullptr, kNoTag) {}

VSTGUI::CView* CustomChannelVuLed::init(const picojson::value& params, const std::string& basePath,
                                        const std::string& className, Vudarar::CustomPluginUI* ui)
{
    Vudarar::CustomPanelItem::init(params, basePath, className, ui);
    applySkin();
    return this;
}

VSTGUI::CBitmap* CustomChannelVuLed::getProperties(const std::string& variant) { return itemStrip(*this, variant); }

void CustomChannelVuLed::applySkin()
{
    // The lamp's frame count comes from the skin; the bar passes its fixed kNumFrames instead.
    applyBoxSkin(*this, Vudarar::Named::getIntProperty("numFrames", kDefaultNumFrames));
}

bool CustomChannelVuLed::attached(VSTGUI::CView* parent)
{
    const bool result = Base::attached(parent);
    if (EngineVst* engine = CustomChannelVuMeterHelpers::engineOf(*this))
        setProvider(unowned(engine->getOutputVuMeter()));
    return result;
}

bool CustomChannelVuLed::removed(VSTGUI::CView* parent)
{
    setProvider(nullptr);
    return Base::removed(parent);
}

// ---- Meter

CustomChannelVuMeter::CustomChannelVuMeter(const std::string& className) : Base(className, kNoTag, nullptr, kNoTag) {}

VSTGUI::CView* CustomChannelVuMeter::init(const picojson::value& params, const std::string& basePath,
                                          const std::string& className, Vudarar::CustomPluginUI* ui)
{
    // Noted before the base runs, so the code below can tell whether this call began the watch. A
    // repeated init() finds it already running and does not add the subscriptions a second time.
    const bool wasWatching = isWatchingState();
    Base::init(params, basePath, className, ui);
    applySkin();
    EngineVst* engine = ui != nullptr ? ui->getEngine() : nullptr;
    PluginEvents* events = engine != nullptr ? engine->getPluginEvents() : nullptr;
    if (!wasWatching && isWatchingState() && events != nullptr) {
        // A host state restore or a removed module destroys the modules too: let go of
        // a module's meter while the modules still exist and look it up again after.
        subscribe(events->stateBusy, [this](bool busy) {
            if (busy)
                stateUnloading();
            else
                stateLoaded();
        });
        // A module removed by a script: its meter goes, and the name with it.
        subscribe(events->pluginRemoved, [this](const std::string& uid) {
            // An empty uid would equal the empty name of a bar without a provider, so it is ruled
            // out first.
            if (!uid.empty() && uid == providerName) {
                setProvider(nullptr);
                providerName.clear();
            }
        });
        // The arrangement of modules changed (a layer removed, say): look the name up again.
        subscribe(events->instrumentUpdated, [this](VorInstrument*) {
            if (!providerName.empty())
                setProviderName(providerName);
        });
    }
    return this;
}

VSTGUI::CBitmap* CustomChannelVuMeter::getProperties(const std::string& variant) { return itemStrip(*this, variant); }

void CustomChannelVuMeter::applySkin()
{
    applyBoxSkin(*this, kNumFrames);
    Vudarar::Named::getVariantColorProperty(peakColor, "peakColor", kNoPeakColor, Vudarar::VARIANT_NONE);
    Vudarar::CBitmapEx* marker = nullptr;
    Vudarar::Named::getVariantBitmapProperty(marker, "peakBitmap", nullptr, Vudarar::VARIANT_NONE);
    peakBitmap = marker;
}

bool CustomChannelVuMeter::attached(VSTGUI::CView* parent)
{
    const bool result = Base::attached(parent);
    // Needs the base's attach done first: while isAttached() is false, setProviderName() would
    // only store the name and look nothing up.
    setProviderName(providerName);
    return result;
}

bool CustomChannelVuMeter::removed(VSTGUI::CView* parent)
{
    // The name is left alone, so the next attached() can look the same meter up again.
    setProvider(nullptr);
    return Base::removed(parent);
}

// Lets the provider go but keeps the name, from which stateLoaded() finds the new module's meter.
void CustomChannelVuMeter::stateUnloading() { setProvider(nullptr); }

void CustomChannelVuMeter::stateLoaded()
{
    // A detached bar is skipped because attached() does the lookup itself.
    if (!providerName.empty() && isAttached())
        setProviderName(providerName);
}

std::shared_ptr<Vudarar::VuMeterProvider> CustomChannelVuMeter::findProvider(const std::string& name) const
{
    // The cast is needed only because engineOf() takes a non-const item; the lookup changes
    // nothing in it.
    EngineVst* engine = CustomChannelVuMeterHelpers::engineOf(const_cast<CustomChannelVuMeter&>(*this));
    if (engine == nullptr || name.empty())
        return nullptr;
    // The two fixed names are tested before the uids, so they win over a module with the same uid.
    if (name == kPluginInput)
        return unowned(engine->getInputVuMeter());
    if (name == kPluginOutput)
        return unowned(engine->getOutputVuMeter());
    // The cast yields null both for a null plug-in and for one that offers no meter, so one test
    // covers the two cases.
    auto* offer = dynamic_cast<Vudarar::VuMeterProviderInterface*>(engine->findPluginByUid(name));
    return offer != nullptr ? offer->getVuMeterProvider() : nullptr;
}

void CustomChannelVuMeter::setProviderName(const std::string& name)
{
    // The name is stored unchecked here; one that matches nothing is cleared by the lookup at the
    // next attach.
    if (!isAttached()) {
        providerName = name;
        return;
    }
    std::shared_ptr<Vudarar::VuMeterProvider> found = findProvider(name);
    // Callers may pass providerName itself as the name. That works because the lookup is already
    // done and the name is not read again after this assignment.
    providerName = found != nullptr ? name : std::string();
    // The same meter again keeps its user (a release and retain would zero its levels).
    if (found == nullptr || found.get() != getProvider())
        setProvider(std::move(found));
}

float CustomChannelVuMeter::toDb(float level)
{
    // A level of 1.0 gives 0 dB, 0.5 about -6 dB and the limit 0.00001 about -100 dB; anything
    // lower jumps to -1000. The test also keeps 0 away from log10, which would return minus
    // infinity.
    return level < kSilenceLevel ? kSilenceDb : 20.0f * std::log10(level);
}

// ---- Script classes

void registerVuLedScriptClass(duk_context* ctx)
{
    using Vudarar::Script::registerConstructor;
    registerConstructor<CustomChannelVuLed, std::string>(ctx, "VuLed");
    Vudarar::Script::setBaseClass<CustomChannelVuLed, Vudarar::CustomPanelItem>(ctx);
}

void registerVuMeterScriptClass(duk_context* ctx)
{
    using Meter = CustomChannelVuMeter;
    using Vudarar::Script::registerProperty;
    Vudarar::Script::registerConstructor<Meter, std::string>(ctx, "VuMeter");
    Vudarar::Script::setBaseClass<Meter, Vudarar::CustomPanelItem>(ctx);
    registerProperty<Meter>(
        ctx, "provider", +[](Meter* m) { return m->getProviderName(); },
        +[](Meter* m, std::string name) { m->setProviderName(name); });
    // A new channel shows from the next tick, as update() reads the field each time; a negative
    // one is accepted and shows 0.
    registerProperty<Meter>(
        ctx, "channel", +[](Meter* m) { return m->channel; }, +[](Meter* m, std::int32_t c) { m->channel = c; });
    // The readings from here to "peakHoldDb" get no setter. "peak" is the level of the last tick,
    // and the dB forms are worked out from the linear values on each read.
    registerProperty<Meter>(ctx, "peak", +[](Meter* m) { return m->lastLevel; });
    registerProperty<Meter>(ctx, "peakDb", +[](Meter* m) { return Meter::toDb(m->lastLevel); });
    registerProperty<Meter>(ctx, "peakHold", +[](Meter* m) { return m->peakHold; });
    registerProperty<Meter>(ctx, "peakHoldDb", +[](Meter* m) { return Meter::toDb(m->peakHold); });
    registerProperty<Meter>(
        ctx, "peakHoldTime", +[](Meter* m) { return m->peakHoldTime; },
        +[](Meter* m, std::int32_t ms) { m->peakHoldTime = ms; });
}

} // namespace Vor
