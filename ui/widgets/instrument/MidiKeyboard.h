#pragma once
// Piano keyboards of a fixed skin class. Vudarar::MidiKeyboard reads its note
// range, key spacing and first rectangle from the class; Vor::MidiKeyboard also
// sends the notes of its keys through the engine's event hub on the plug-in's own
// channel and lights the keys the instrument holds. UI thread only.

#include "framework/events/LocalEvents.h"
#include "framework/events/PicoEvents.h"
#include "framework/midi/MidiKeyboardState.h"
#include "ui/skin/NamedObject.h"
#include "ui/widgets/controls/MidiKeyboardBase.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Vudarar {

template <const std::string* Name>
class MidiKeyboard : public NamedObject<Name>, public MidiKeyboardBase {
public:
    using Skin = NamedObject<Name>;
    static constexpr std::int32_t kDefaultFirstNote = 21;
    static constexpr std::int32_t kDefaultNumKeys = 88;

    MidiKeyboard()
        : MidiKeyboardBase(Skin::getIntProperty("firstNote", kDefaultFirstNote),
                           Skin::getIntProperty("numKeys", kDefaultNumKeys))
    {
        blackKeysOffset = Skin::getIntProperty("blackKeysOffset", 0);
        whiteKeysSpacing = Skin::getIntProperty("whiteKeysSpacing", 0);
        CViewContainer::setViewSize(Skin::getRectProperty(), false);
        setMouseableArea(getViewSize());
    }
};

} // namespace Vudarar

namespace Vor {

template <const std::string* Name>
class MidiKeyboard : public Vudarar::MidiKeyboard<Name> {
public:
    // The plug-in's own MIDI channel, as the event hub's senders read it.
    static constexpr unsigned char kPluginChannel = 255;
    static constexpr bool kToHost = true;

    // Subscribes to the hub's key-state reports (dropping an earlier subscription); null: none.
    void setEvents(Vudarar::LocalEvents* hub)
    {
        subscription.reset();
        events = hub;
        if (hub == nullptr)
            return;
        subscription = std::make_unique<picoevents::ScopedCallbackID>(hub->keyboardStateChanged.addCallback(
            [this](const Vudarar::MidiKeyboardState* state) { applyKeyboardState(state); }));
    }
    Vudarar::LocalEvents* getEvents() const { return events; }

    // Plays (velocity > 0) or ends (0) `note`; nothing without a hub.
    virtual void sendNote(std::int32_t note, std::int32_t velocity)
    {
        if (events == nullptr || ! events->sendNoteOn.isEnabled())
            return;
        events->sendNoteOn.fire(static_cast<unsigned char>(note), static_cast<unsigned char>(velocity),
                                kPluginChannel, kToHost);
    }
    virtual void keyStateHook(const Vudarar::MidiKeyboardState*) {}

    void noteEvent(std::int32_t note, std::int32_t velocity) override { sendNote(note, velocity); }

    // Notes shown held and gone from `state` are released; every note held in `state`
    // is shown held again (all of them, also those shown already).
    void applyKeyboardState(const Vudarar::MidiKeyboardState* state)
    {
        if (state == nullptr)
            return;
        std::array<std::uint32_t, Vudarar::MidiKeyboardState::kNumKeyWords> held {};
        for (int w = 0; w < Vudarar::MidiKeyboardState::kNumKeyWords; ++w)
            held[static_cast<std::size_t>(w)] = state->getKeyWord(w);
        for (int note = 0; note < Vudarar::MidiKeyboardState::kNumKeys; ++note)
            if (isIn(shownMask, note) && ! isIn(held, note))
                this->showKeyState(note, false);
        for (int note = 0; note < Vudarar::MidiKeyboardState::kNumKeys; ++note)
            if (isIn(held, note))
                this->showKeyState(note, true);
        keyStateHook(state);
        shownMask = held;
        shownDirty = true;
    }

protected:
    using Mask = std::array<std::uint32_t, Vudarar::MidiKeyboardState::kNumKeyWords>;
    static bool isIn(const Mask& mask, int note)
    {
        const int bits = Vudarar::MidiKeyboardState::kKeyWordBits;
        return (mask[static_cast<std::size_t>(note / bits)] >> (note % bits) & 1u) != 0;
    }

    std::unique_ptr<picoevents::ScopedCallbackID> subscription;
    Vudarar::LocalEvents* events = nullptr;
    // The held-note mask last applied.
    Mask shownMask {};
    bool shownDirty = true;
};

} // namespace Vor
