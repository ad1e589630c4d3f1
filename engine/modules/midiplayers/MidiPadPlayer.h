#pragma once
// A MIDI player bound to one note, the pad: it keeps "Hold", "Toggle" and "Aftertouch"
// outputs in step with what is played on its note, can consume other note-ons, remap its
// note and learn it, and plays its note when "Trigger" is set (into the following players,
// or at the top of the engine's MIDI input through the UI thread). Set up on the UI thread;
// events and triggers are handled on the audio thread.

#include "engine/model/kinds/VorMidiPlayer.h"
#include "engine/modules/midiplayers/ModuleUiMessages.h"
#include "engine/modules/midiplayers/VorZmodSource.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class MidiPadPlayer : public VorMidiPlayer, public VorZmodSource {
public:
    class Voice;

    static constexpr const char* kTag = "@MidiPadPlayer";
    static constexpr int kNoteParameter = 5;
    static constexpr int kTriggerParameter = 6;
    static constexpr int kFilterEnabledParameter = 7;
    static constexpr int kLearnParameter = 8;
    static constexpr int kModeParameter = 9;
    static constexpr int kRemapEnabledParameter = 10;
    static constexpr int kOutputNoteParameter = 11;
    static constexpr int kRemapLearnParameter = 12;
    static constexpr int kNumParameters = 13;

    static constexpr int kHoldOutput = 0;
    static constexpr int kToggleOutput = 1;
    static constexpr int kAftertouchOutput = 2;

    static constexpr int kTopAutomateMode = 0;
    static constexpr int kTopMode = 1;
    static constexpr int kDownstreamMode = 2;
    static constexpr int kNumModeSteps = 2;
    static constexpr float kModeStep = 0.5f;
    // The engine's default channel for notes played at the top.
    static constexpr std::uint8_t kDefaultChannel = 255;
    static constexpr const char* kOnText = "ON";
    static constexpr const char* kOffText = "OFF";

    MidiPadPlayer(IVorInstrument* instrument, const std::string& uid);

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // "Note" and "Output Note" to whole notes, "Mode" to 0, 0.5 or 1.
    void filterParameterValue(int index, float& value) override;
    // The base, then the find-pad-by-note subscription (dropped by the base stop).
    void start() override;
    // The base, then both learn switches off.
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // Audio thread (the control tick): plays the pad's note with `velocity` where "Mode" says.
    void trigger(std::uint8_t velocity, float noteValue, float outputNoteValue, bool remap, float modeValue);

    // Script members: "Note" from a note number, "Trigger" from a velocity (both n / 127, at most 1).
    void setTriggerNote(std::int8_t note);
    std::int8_t getTriggerNote();
    void triggerVelocity(std::int8_t velocity);

private:
    // Trigger's text: the velocity number.
    static std::string triggerText(float value);

    static void topNoteOnUiThread(VorPlugin* module, std::uint32_t packed);
    static void learnedOnUiThread(VorPlugin* module, std::uint32_t unused);
    void onFindPadByNote(std::int8_t note, std::string& answer);

    ModuleUiMessages::LiveEntry liveEntry { this };
    friend class Voice;
};

// The pad's global voice: watches the pad's note and applies "Trigger".
class MidiPadPlayer::Voice : public VorMidiPlayer::PlayerVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorMidiPlayer::PlayerVoice(owner) {}
    int getNumChannels() const override { return 0; }
    bool render(float**, float**, int, int) override { return true; }
    // The base start (which re-sends every value without triggering), then "Learn" off.
    void start() override;
    // The base, which re-sends every value it holds: that is no new "Trigger", so nothing plays.
    void setSampleRate(float rate) override;
    void setParameter(int index, float value) override;
    bool processEvent(VstMidiEvent& event) override;

private:
    // Set while the base re-sends values the voice already holds.
    bool resending = false;
};

} // namespace Vor
