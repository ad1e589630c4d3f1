/*
 * Connects two panel items to the engine's MIDI events: a lamp that lights while input is active,
 * and a button that tells its script when a lowest or highest note has been learned. Each item
 * sets itself up in init() first and subscribes afterwards, because the engine is reached through
 * the panel handed to init(). Without a panel or an engine the items still appear but receive no
 * events.
 */
#include "ui/widgets/instrument/CustomMidiIndicators.h"

#include "engine/host/EngineVst.h"
#include "engine/host/PluginEvents.h"
#include "framework/script/ScriptBinding.h"
#include "ui/panel/items/CustomPluginUI.h"

#include <algorithm>

namespace Vor {

// ---- Shared button part

CustomMidiButtonBase::CustomMidiButtonBase(const std::string& className)
    : CustomVorItem(className, kNoTag, nullptr, kNoTag)
{
}

VSTGUI::CView* CustomMidiButtonBase::init(const picojson::value& params, const std::string& basePath,
                                          const std::string& className, Vudarar::CustomPluginUI* ui)
{
    Vudarar::CustomPanelItem::init(params, basePath, className, ui);
    // At least 1, since the strip's height is divided by it below.
    const std::int32_t frames = std::max(1, Vudarar::Named::getIntProperty("numFrames", kDefaultNumFrames));
    VSTGUI::CBitmap* strip = getProperties(Vudarar::VARIANT_NONE);
    VSTGUI::CRect rect(0, 0, 1, 1);
    // The box is one frame of the vertical strip: 24 by 60 with 3 frames gives 24 by 20. Without a
    // strip it stays 1 by 1.
    if (strip != nullptr)
        rect = VSTGUI::CRect(0, 0, strip->getWidth(), static_cast<std::int32_t>(strip->getHeight()) / frames);
    rect.offset(Vudarar::Named::getPointProperty("position", VSTGUI::CPoint(0, 0)));
    setViewSize(rect, true);
    setMouseableArea(rect);
    updateFrameCount();
    hoverEnabled = Vudarar::Named::getBoolProperty("hasHover", kDefaultHasHover);
    // The panel item and the control each have a tag; this copies the one init() left in the item
    // to the control.
    setTag(Vudarar::CustomPanelItem::tag);
    return this;
}

VSTGUI::CBitmap* CustomMidiButtonBase::getProperties(const std::string& variant)
{
    // Stays null when the skin class has no such bitmap, a case init() allows for.
    Vudarar::CBitmapEx* bitmap = nullptr;
    Vudarar::Named::getVariantBitmapProperty(bitmap, "backgroundBitmap", nullptr, variant);
    return bitmap;
}

namespace {

// Takes the item as an argument because the learn button, which is not built on the shared button
// part, needs the same lookup.
PluginEvents* engineEventsOf(const Vudarar::CustomPanelItem& item)
{
    Vudarar::CustomPluginUI* root = item.getPluginUI();
    EngineVst* engine = root != nullptr ? root->getEngine() : nullptr;
    return engine != nullptr ? engine->getPluginEvents() : nullptr;
}

} // namespace

PluginEvents* CustomMidiButtonBase::engineEvents() const { return engineEventsOf(*this); }

// ---- MIDI input LED

CustomMidiInputLed::CustomMidiInputLed(const std::string& className) : CustomMidiButtonBase(className)
{
    // The lamp only displays, so it takes no mouse input.
    setMouseEnabled(false);
}

VSTGUI::CView* CustomMidiInputLed::init(const picojson::value& params, const std::string& basePath,
                                        const std::string& className, Vudarar::CustomPluginUI* ui)
{
    VSTGUI::CView* view = CustomMidiButtonBase::init(params, basePath, className, ui);
    registerMidiEvent();
    return view;
}

void CustomMidiInputLed::registerMidiEvent()
{
    PluginEvents* events = engineEvents();
    if (events == nullptr)
        return;
    // The flag becomes the control's value, 1 while input is active and 0 otherwise.
    subscription = events->midiInputActivity.addCallback([this](bool active) { setValue(active ? 1.0f : 0.0f); });
}

// ---- MIDI-learn button

CustomMidiLearnButton::CustomMidiLearnButton(const std::string& className) : CustomVorItem(className, kNoTag) {}

VSTGUI::CView* CustomMidiLearnButton::init(const picojson::value& params, const std::string& basePath,
                                           const std::string& className, Vudarar::CustomPluginUI* ui)
{
    VSTGUI::CView* view = CustomVorItem::init(params, basePath, className, ui);
    registerMidiLearnEvents();
    return view;
}

void CustomMidiLearnButton::registerMidiLearnEvents()
{
    PluginEvents* events = engineEventsOf(*this);
    if (events == nullptr)
        return;
    // Drops the earlier subscriptions first; otherwise a second init() would make the script hear
    // each learned note twice.
    releaseCallbacks();
    subscribe(events->midiNoteFilterMinNoteLearned,
              [this](const std::string& uid) { notifyScript(kWhenMinNoteLearned, uid); });
    subscribe(events->midiNoteFilterMaxNoteLearned,
              [this](const std::string& uid) { notifyScript(kWhenMaxNoteLearned, uid); });
}

// ---- Script classes

void registerMidiInputLedScriptClass(duk_context* ctx)
{
    Vudarar::Script::registerConstructor<CustomMidiInputLed, std::string>(ctx, "MidiInputLed");
    Vudarar::Script::setBaseClass<CustomMidiInputLed, Vudarar::CustomPanelItem>(ctx);
}

void registerMidiLearnButtonScriptClass(duk_context* ctx)
{
    Vudarar::Script::registerConstructor<CustomMidiLearnButton, std::string>(ctx, "MidiLearnButton");
    // Based on the button class, unlike the lamp, so scripts can use it as a button as well.
    Vudarar::Script::setBaseClass<CustomMidiLearnButton, Vudarar::CustomButton>(ctx);
}

} // namespace Vor
