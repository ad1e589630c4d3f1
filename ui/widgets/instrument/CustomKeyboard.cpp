/*
 * Builds a piano keyboard for panel scripts and turns presses on its keys into notes. A key's
 * press and release go through setState(), which selects the frame, sends the note to the nearest
 * enclosing keyboard and tells the key's script; a key in a radio group also releases the others.
 * In the other direction, showKeyState() passes held notes on to the keyboard's script if that is
 * switched on. The key range and spacing must be settled before init() lays the keys out.
 */
#include "ui/widgets/instrument/CustomKeyboard.h"

#include "engine/host/EngineVst.h"
#include "engine/host/PluginEvents.h"
#include "framework/script/ScriptBinding.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/controls/ItemSkinReaders.h"
#include "ui/panel/items/PanelDispatchScope.h"

#include <algorithm>
#include <vector>

namespace Vor {

namespace {

constexpr std::int32_t kLowestNote = 0;
constexpr std::int32_t kNumNotes = Vudarar::MidiKeyboardState::kNumKeys;

namespace CustomKeyboardHelpers {
EngineVst* engineOf(const Vudarar::CustomPanelItem& item)
{
    Vudarar::CustomPluginUI* root = item.getPluginUI();
    return root != nullptr ? root->getEngine() : nullptr;
}
} // namespace CustomKeyboardHelpers

} // namespace

// ---- Key

CustomMidiKey::CustomMidiKey(const std::string& className, std::int32_t note, Vudarar::CustomPluginUI* ui)
    : GenericCustomButton(className, kNoTag, nullptr, note), note(note)
{
    // The key is no parameter control: registered by class name only, its tag is its note.
    init(picojson::value(picojson::object()), std::string(), className, ui);
    // Set after init(), so that the note stands whatever tag init() left; sendNote() plays
    // getTag().
    VSTGUI::CControl::setTag(note);
}

VSTGUI::CMouseEventResult CustomMidiKey::onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    Vudarar::PanelDispatchScope scope;
    notifyMouseDown(buttons, where);
    // Each press decides the latch anew. A plain press on a latched key clears it, so the release
    // that follows ends the note.
    latchedByShift = (buttons.getModifierState() & VSTGUI::kShift) != 0;
    // Other buttons reach the script through the call above but play nothing.
    if (buttons.getButtonState() != VSTGUI::kLButton)
        return VSTGUI::kMouseEventNotHandled;
    setState(kPressed);
    invalid();
    if (getListener() != nullptr)
        valueChanged();
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult CustomMidiKey::onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    Vudarar::PanelDispatchScope scope;
    notifyMouseMoved(buttons, where);
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult CustomMidiKey::onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    Vudarar::PanelDispatchScope scope;
    notifyMouseUp(buttons, where);
    setState(kReleased);
    invalid();
    if (getListener() != nullptr)
        valueChanged();
    return VSTGUI::kMouseEventHandled;
}

void CustomMidiKey::setState(std::int32_t state)
{
    Vudarar::PanelDispatchScope scope;
    if (radioGroup.empty()) {
        // A press always passes; a release passes only without the latch. After a press with Shift
        // the release therefore changes neither frame nor note, though the script still hears of
        // it below.
        if (state == kPressed || ! latchedByShift) {
            select(state);
            sendNote(state == kPressed ? Vudarar::MidiKeyboardBase::kPressVelocity
                                       : Vudarar::MidiKeyboardBase::kReleaseVelocity);
        }
        notifyScript(state == kPressed ? kWhenSet : kWhenUnset);
        notifyScript(kWhenChanged);
        return;
    }
    // In a radio group the mouse release does nothing: the key stays down until another key of the
    // group calls releaseGroup().
    if (state != kPressed)
        return;
    notifyScript(kWhenSet);
    select(kSelectedFrame);
    // The new note starts before releaseGroup() ends the old one, so the two overlap briefly.
    sendNote(Vudarar::MidiKeyboardBase::kPressVelocity);
    releaseGroup();
}

void CustomMidiKey::sendNote(std::int32_t velocity)
{
    for (VSTGUI::CView* view = getParentView(); view != nullptr; view = view->getParentView()) {
        if (auto* keyboard = dynamic_cast<Vudarar::MidiKeyboardBase*>(view)) {
            keyboard->noteEvent(getTag(), velocity);
            // Reached only when a keyboard was found, so a key outside one never counts as
            // sounding.
            sounding = velocity != Vudarar::MidiKeyboardBase::kReleaseVelocity;
            return;
        }
    }
}

void CustomMidiKey::releaseGroup()
{
    VSTGUI::CView* level = this;
    // Climbs so that the parent of the view reached is the container to search: depth 0 searches
    // the key's own parent, depth 1 its grandparent. At the top of the tree the climb stops early,
    // the cast below gives null and no key is released.
    for (std::int32_t i = 0; i < radioDepth && level->getParentView() != nullptr; ++i)
        level = level->getParentView();
    auto* container = dynamic_cast<VSTGUI::CViewContainer*>(level->getParentView());
    if (container == nullptr)
        return;
    std::vector<GenericCustomButton*> members;
    collectButtons(*container, members, radioDepth != 0);
    const float selected = getValue();
    for (GenericCustomButton* member : members) {
        auto* other = dynamic_cast<CustomMidiKey*>(member);
        if (other == nullptr || other == this || other->radioGroup != radioGroup || other->isDestroying())
            continue;
        // Without a radio size the other keys go to the unselected frame; with one, they take over
        // this key's value.
        if (radioSize == 0)
            other->select(kUnselectedFrame);
        else
            other->setValue(selected);
        // Keys that are not sounding are skipped, so no note-off goes out without a note-on before
        // it.
        if (other->sounding)
            other->sendNote(Vudarar::MidiKeyboardBase::kReleaseVelocity);
        other->notifyScript(kWhenUnset);
    }
}

// ---- Keyboard

CustomKeyboard::CustomKeyboard(const std::string& className) : Base(className, kNoTag) {}

VSTGUI::CView* CustomKeyboard::init(const picojson::value& params, const std::string& basePath,
                                    const std::string& className, Vudarar::CustomPluginUI* ui)
{
    CustomPanelItem::init(params, basePath, className, ui);
    firstNote = Vudarar::Named::getIntProperty("firstNote", kDefaultFirstNote);
    keyCount = Vudarar::Named::getIntProperty("numKeys", kDefaultNumKeys);
    // Must precede the layout below, which creates keys for exactly this range.
    clampKeyRange();
    blackKeysOffset = Vudarar::ItemSkin::scaledInt(*this, "blackKeysOffset", 0, Vudarar::VARIANT_NONE);
    whiteKeysSpacing = Vudarar::ItemSkin::scaledInt(*this, "whiteKeysSpacing", 0, Vudarar::VARIANT_NONE);
    const VSTGUI::CPoint position = Vudarar::Named::getPointProperty("position", VSTGUI::CPoint(0, 0));
    VSTGUI::CRect rect = getViewSize();
    rect.moveTo(position);
    setViewSize(rect, true);
    setMouseableArea(rect);
    // The keys now, so that the item has its real size before the panel fits itself to
    // its children (placed first: a resize after the layout refits the key range).
    if (getNbViews() == 0)
        fitToKeys(layoutKeys(keyCount, firstNote));
    if (EngineVst* engine = CustomKeyboardHelpers::engineOf(*this); engine != nullptr && engine->getEvents() != nullptr)
        setEvents(engine->getEvents());
    return getView();
}

void CustomKeyboard::clampKeyRange()
{
    // The first note is limited before the count, whose upper limit depends on it. With first note
    // 120 and 61 keys the count becomes 8, for notes 120 to 127. As the first note is at most 127,
    // that limit is at least 1 and the clamp's bounds stay in order.
    firstNote = std::clamp(firstNote, kLowestNote, kNumNotes - 1);
    keyCount = std::clamp(keyCount, 0, kNumNotes - firstNote);
}

void CustomKeyboard::showKeyState(std::int32_t note, bool pressed)
{
    Vudarar::MidiKeyboardBase::showKeyState(note, pressed);
    // Off by default, so that a script is not called for every note unless it asks for it.
    if (notifyNotes) {
        Vudarar::PanelDispatchScope scope;
        notifyScript(pressed ? kWhenNoteOn : kWhenNoteOff, note);
    }
}

VSTGUI::CControl* CustomKeyboard::createWhiteKey(std::int32_t note)
{
    // The suffix gives white and black keys skin classes of their own: a keyboard of class "piano"
    // looks up "piano.whiteKey".
    return new CustomMidiKey(Vudarar::Named::getClassName() + kWhiteKeySuffix, note, getPluginUI());
}

VSTGUI::CControl* CustomKeyboard::createBlackKey(std::int32_t note)
{
    return new CustomMidiKey(Vudarar::Named::getClassName() + kBlackKeySuffix, note, getPluginUI());
}

std::string CustomKeyboard::findPadByNote(std::int32_t note)
{
    // Stays empty, and is returned so, when there is no engine or nobody answers the event.
    std::string answer;
    EngineVst* engine = CustomKeyboardHelpers::engineOf(*this);
    PluginEvents* events = engine != nullptr ? engine->getPluginEvents() : nullptr;
    // Only the low byte travels, as a signed value: 60 stays 60, 300 becomes 44 and 200 becomes
    // -56.
    if (events != nullptr && events->findPadByNote.isEnabled())
        events->findPadByNote.fire(static_cast<std::int8_t>(note & 0xFF), answer);
    return answer;
}

void registerKeyboardScriptClass(duk_context* ctx)
{
    Vudarar::Script::registerConstructor<CustomKeyboard, std::string>(ctx, CustomKeyboard::kScriptName);
    Vudarar::Script::setBaseClass<CustomKeyboard, Vudarar::CustomPanelItem>(ctx);
    Vudarar::Script::registerMethod<CustomKeyboard>(ctx, "findPadByNote", &CustomKeyboard::findPadByNote);
    Vudarar::Script::registerProperty<CustomKeyboard>(
        ctx, "notifyNotes", +[](CustomKeyboard* self) { return self->notifyNotes; },
        +[](CustomKeyboard* self, bool on) { self->notifyNotes = on; });
}

} // namespace Vor
