#pragma once
// The script item "Keyboard" and its keys: a piano keyboard whose keys play notes
// into the plug-in on its own channel and light while the instrument holds their
// notes, whatever played them. The keyboard can tell its script the held notes and
// ask the engine which pad player plays a note. Created by panel scripts; UI
// thread only.

#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/panel/controls/GenericCustomButton.h"
#include "ui/skin/SkinLookup.h"
#include "ui/widgets/instrument/CustomVorItem.h"
#include "ui/widgets/instrument/MidiKey.h"
#include "ui/widgets/instrument/MidiKeyboard.h"

#include <duktape.h>
#include <picojson.h>

#include <cstdint>
#include <string>

namespace Vor {

// One key: sends its note through the keyboard it sits in. A key pressed with Shift
// stays down, its note sounding, until the next plain press and release. Keys of a
// radio group stay down until another key of the group is pressed.
class CustomMidiKey : public Vudarar::GenericCustomButton<Vudarar::MidiKey<&Vudarar::CustomClassName>> {
public:
    static constexpr std::int32_t kPressed = 1;
    static constexpr std::int32_t kReleased = 0;

    CustomMidiKey(const std::string& className, std::int32_t note, Vudarar::CustomPluginUI* ui);

    std::int32_t getNote() const { return note; }

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    void setState(std::int32_t state) override;
    // A key's press is no parameter edit.
    void beginEdit() override {}
    void endEdit() override {}

    bool latchedByShift = false;

private:
    // Through the nearest keyboard above the key; nothing outside one.
    void sendNote(std::int32_t velocity);
    // The group's other keys leave the selection; those whose note sounds end it.
    void releaseGroup();

    std::int32_t note;
    // The key's note-on went out and no note-off since.
    bool sounding = false;
};

class CustomKeyboard
    : public CustomVorItem<Vudarar::CustomPanelItemControl<MidiKeyboard<&Vudarar::CustomClassName>>> {
public:
    using Base = CustomVorItem<Vudarar::CustomPanelItemControl<MidiKeyboard<&Vudarar::CustomClassName>>>;
    static constexpr const char* kScriptName = "Keyboard";
    static constexpr const char* kWhenNoteOn = "whenNoteOn";
    static constexpr const char* kWhenNoteOff = "whenNoteOff";
    static constexpr const char* kWhiteKeySuffix = ".whiteKey";
    static constexpr const char* kBlackKeySuffix = ".blackKey";

    explicit CustomKeyboard(const std::string& className);

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override;

    void showKeyState(std::int32_t note, bool pressed) override;
    VSTGUI::CControl* createWhiteKey(std::int32_t note) override;
    VSTGUI::CControl* createBlackKey(std::int32_t note) override;

    // The uid of the pad player that plays `note` (its low byte), the last to answer; "" when none.
    std::string findPadByNote(std::int32_t note);

    bool notifyNotes = false;

private:
    // Keeps the key range inside MIDI's notes 0 … 127.
    void clampKeyRange();
};

void registerKeyboardScriptClass(duk_context* ctx);

} // namespace Vor
