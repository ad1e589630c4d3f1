#pragma once
// A MIDI player that restricts note events to a key range (include mode, optionally moved
// onto a base note) or consumes a range as key switches that pick the current layer group
// (exclude mode), and learns its bounds from played notes. Set up on the UI thread;
// events are filtered on the audio thread, learn notices reach the UI thread by message.

#include "engine/model/kinds/VorMidiPlayer.h"
#include "engine/modules/midiplayers/MidiLayerGroupSource.h"
#include "engine/modules/midiplayers/ModuleUiMessages.h"
#include "engine/modules/midiplayers/PlayerValues.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

class MidiNoteFilter : public VorMidiPlayer, public MidiLayerGroupSource {
public:
    class MidiNoteFilterSettings;
    class Voice;

    static constexpr const char* kTag = "@MidiNoteFilter";
    static constexpr int kNoteMinParameter = 5;
    static constexpr int kNoteMaxParameter = 6;
    static constexpr int kNoteOnParameter = 7;
    static constexpr int kNoteOffParameter = 8;
    static constexpr int kPolyAftertouchParameter = 9;
    static constexpr int kLearnMinParameter = 10;
    static constexpr int kLearnMaxParameter = 11;
    static constexpr int kNumParameters = 12;
    static constexpr int kHighestNote = 127;
    static constexpr const char* kOnText = "ON";
    static constexpr const char* kOffText = "OFF";
    static constexpr const char* kLearnOnText = "On";
    static constexpr const char* kLearnOffText = "Off";

    MidiNoteFilter(IVorInstrument* instrument, const std::string& uid);
    ~MidiNoteFilter() override;

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The base, then the settings' names and the default group.
    void start() override;
    // The base, then both learn switches off and the default group.
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // It only filters the events it is handed: nothing of it runs between notes.
    bool restsWithoutNotes() override { return true; }

    MidiNoteFilterSettings& getNoteFilterSettings() { return *noteFilterSettings; }
    // UI thread: takes the settings into what the audio thread reads (processing suspended).
    void applySettings();

private:
    friend class Voice;

    // What the audio thread reads of the settings; replaced with processing suspended.
    struct Mode {
        bool excludeRange = false;
        bool hasAutoNoteBase = false;
        std::int64_t autoNoteBase = 36;
    };

    // Audio thread: a learned bound for the UI thread.
    void postLearned(int parameter);
    static void learnedOnUiThread(VorPlugin* module, std::uint32_t parameter);

    std::unique_ptr<MidiNoteFilterSettings> noteFilterSettings;
    Mode mode;
    ModuleUiMessages::LiveEntry liveEntry { this };
};

// The filter's mode, base note and articulation names, stored under "pluginSettings". UI thread.
class MidiNoteFilter::MidiNoteFilterSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kExcludeRangeKey = "excludeRange";
    static constexpr const char* kHasAutoNoteBaseKey = "hasAutoNoteBase";
    static constexpr const char* kAutoNoteBaseKey = "autoNoteBase";
    static constexpr const char* kArticulationKey = "articulation";
    static constexpr const char* kDefaultArticulationKey = "defaultArticulation";
    static constexpr std::int64_t kDefaultAutoNoteBase = 36;

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then every key present with its type; always true.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    bool excludeRange = false;
    bool hasAutoNoteBase = false;
    std::int64_t autoNoteBase = kDefaultAutoNoteBase;
    picojson::array articulation;
    std::string defaultArticulation;
};

// The filter's global voice. Remembers, per channel and key, the note a passed note-on was
// sent as, so that its note-off and pressure follow it whatever the range does meanwhile.
class MidiNoteFilter::Voice : public VorMidiPlayer::PlayerVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);
    int getNumChannels() const override { return 0; }
    bool render(float**, float**, int, int) override { return true; }
    bool processEvent(VstMidiEvent& event) override;

private:
    static constexpr std::int8_t kNotSent = -1;

    // The range test of an event on note `note`; may rewrite the note (automatic base).
    bool testRange(int note, int low, int high, std::uint8_t& sentAs) const;

    std::array<std::array<std::int8_t, PlayerValues::kNumNotes>, PlayerValues::kNumChannels> sentNotes {};
};

} // namespace Vor
