/*
 * Keeps a pad's lit state in triggered and level, fed from two sides: the left mouse button and
 * the engine's keyboard reports. Both go through show, which stores the state and asks for a
 * repaint, and then call differently named script methods, so a script can tell a click from a
 * played note. The mouse side works without an engine; the keyboard and learn events need the
 * subscriptions made in init.
 */
#include "ui/widgets/instrument/CustomPad.h"

#include "engine/host/EngineVst.h"
#include "engine/host/PluginEvents.h"
#include "framework/events/LocalEvents.h"
#include "framework/midi/MidiKeyboardState.h"
#include "framework/script/ScriptBinding.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/items/PanelDispatchScope.h"
#include "ui/skin/SkinLookup.h"

namespace Vor {

CustomPad::CustomPad(const std::string& className) : CustomVorItem(className) {}

VSTGUI::CView* CustomPad::init(const picojson::value& params, const std::string& basePath,
                               const std::string& className, Vudarar::CustomPluginUI* ui)
{
    VSTGUI::CView* view = CustomContainer::init(params, basePath, className, ui);
    EngineVst* engine = ui != nullptr ? ui->getEngine() : nullptr;
    if (engine == nullptr || engine->getEvents() == nullptr)
        return view;
    subscribe(engine->getEvents()->keyboardStateChanged,
              [this](const Vudarar::MidiKeyboardState* state) { onKeyboardState(state); });
    if (PluginEvents* events = engine->getPluginEvents())
        subscribe(events->padLearned, [this](const std::string& name) { onPadLearned(name); });
    return view;
}

// While lit, this returns a reference to the VARIANT_SELECTED object itself.
// getCurrentBackgroundBitmap compares addresses, so an equal string stored elsewhere would fail
// its test.
const std::string& CustomPad::getVariant() const
{
    return triggered ? Vudarar::VARIANT_SELECTED : CustomContainer::getVariant();
}

VSTGUI::CBitmap* CustomPad::getCurrentBackgroundBitmap()
{
    if (&getVariant() == &Vudarar::VARIANT_SELECTED && activeBackground != nullptr)
        return activeBackground;
    return CustomContainer::getCurrentBackgroundBitmap();
}

void CustomPad::drawBackgroundBitmap(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect)
{
    drawBitmap(context, rect, getCustomProperties(Vudarar::VARIANT_NONE)->backgroundBitmap, 1.0f);
    // The active image is laid over the plain one, so at level 0.5 the background still shows
    // through it.
    if (level != 0.0f && activeBackground != nullptr)
        drawBitmap(context, rect, activeBackground, level);
}

void CustomPad::show(bool on, float newLevel)
{
    triggered = on;
    level = newLevel;
    invalid();
}

VSTGUI::CMouseEventResult CustomPad::onMouseDown(VSTGUI::CPoint&, const VSTGUI::CButtonState& buttons)
{
    // A press must be the left button alone, whereas onMouseUp only looks for the left bit and so
    // accepts a release with another button down.
    if (buttons.getButtonState() != VSTGUI::kLButton)
        return VSTGUI::kMouseEventNotHandled;
    Vudarar::PanelDispatchScope scope;
    show(true, 1.0f);
    notifyScript(kWhenSet);
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult CustomPad::onMouseMoved(VSTGUI::CPoint&, const VSTGUI::CButtonState&)
{
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult CustomPad::onMouseUp(VSTGUI::CPoint&, const VSTGUI::CButtonState& buttons)
{
    if ((buttons.getButtonState() & VSTGUI::kLButton) == 0)
        return VSTGUI::kMouseEventNotHandled;
    Vudarar::PanelDispatchScope scope;
    show(false, 0.0f);
    notifyScript(kWhenUnset);
    return VSTGUI::kMouseEventHandled;
}

void CustomPad::onKeyboardState(const Vudarar::MidiKeyboardState* state)
{
    // Only MIDI notes: a stored byte below 0 (none, or a value out of range) shows nothing.
    if (state == nullptr || ! Vudarar::MidiKeyboardState::isValidNote(note))
        return;
    const bool held = state->isKeyDown(note);
    // A report that leaves this note as it was causes neither a repaint nor a script call.
    if (held == triggered)
        return;
    // Velocity 64 gives 64 / 127, about 0.5. With useAlphaVelocity off, a held note is shown at 1
    // whatever its velocity.
    const float velocity = static_cast<float>(state->getVelocity(note)) / kMaxVelocity;
    show(held, ! held ? 0.0f : useAlphaVelocity ? velocity : 1.0f);
    Vudarar::PanelDispatchScope scope;
    notifyScript(held ? kWhenTriggered : kWhenReleased);
}

void CustomPad::onPadLearned(const std::string& name)
{
    if (name != internalPad)
        return;
    Vudarar::PanelDispatchScope scope;
    notifyScript(kWhenPadLearned);
}

// 60 stays 60, while 255 becomes -1, which is kNoNote and makes onKeyboardState ignore its
// reports.
void CustomPad::setNote(std::int32_t value) { note = static_cast<std::int8_t>(value & 0xFF); }

void CustomPad::setActiveBackground(const std::string& name)
{
    activeBackgroundName = name;
    // The image is looked up once, here. If that yields null, both drawing methods fall back to
    // the panel's background.
    activeBackground = Vudarar::Named::getBitmapProperty(name);
    invalid();
}

void CustomPad::setUseAlphaVelocity(bool on)
{
    useAlphaVelocity = on;
    invalid();
}

void registerPadScriptClass(duk_context* ctx)
{
    using Vudarar::Script::registerProperty;
    Vudarar::Script::registerConstructor<CustomPad, std::string>(ctx, CustomPad::kScriptName);
    Vudarar::Script::setBaseClass<CustomPad, Vudarar::CustomContainer>(ctx);
    registerProperty<CustomPad>(
        ctx, "note", +[](CustomPad* p) { return p->getNote(); }, +[](CustomPad* p, std::int32_t n) { p->setNote(n); });
    registerProperty<CustomPad>(
        ctx, "internalPad", +[](CustomPad* p) { return p->internalPad; },
        +[](CustomPad* p, std::string name) { p->internalPad = name; });
    registerProperty<CustomPad>(
        ctx, "activeBackground", +[](CustomPad* p) { return p->getActiveBackgroundName(); },
        +[](CustomPad* p, std::string name) { p->setActiveBackground(name); });
    registerProperty<CustomPad>(
        ctx, "useAlphaVelocity", +[](CustomPad* p) { return p->useAlphaVelocity; },
        +[](CustomPad* p, bool on) { p->setUseAlphaVelocity(on); });
}

} // namespace Vor
