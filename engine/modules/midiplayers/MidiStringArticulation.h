#pragma once
// A MIDI player that places each note-on on a string of a fretted instrument the way a
// hand would (the eligible fret nearest the last one) and publishes that string's name as
// the current layer group; a note no string can play is consumed. Set up on the UI thread;
// placement and the idle timer run on the audio thread.

#include "engine/model/kinds/VorMidiPlayer.h"
#include "engine/modules/midiplayers/MidiLayerGroupSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vor {

class MidiStringArticulation : public VorMidiPlayer, public MidiLayerGroupSource {
public:
    class MidiStringArticulationSettings;
    class Voice;

    static constexpr const char* kTag = "@MidiStringArticulation";
    static constexpr int kUnusedParameter = 5;
    static constexpr int kNumParameters = 6;
    static constexpr const char* kUnusedParameterName = "Unused";
    static constexpr int kNoHand = -1;
    static constexpr int kRestingFret = 12;
    static constexpr int kHighestFret = 23;
    static constexpr int kNoDistance = 99999;

    MidiStringArticulation(IVorInstrument* instrument, const std::string& uid);
    ~MidiStringArticulation() override;

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // The base, then the settings taken and the hand forgotten.
    void start() override;
    // The base, then the settings taken.
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    MidiStringArticulationSettings& getStringSettings() { return *stringSettings; }
    // UI thread: takes the settings into what the audio thread reads (processing suspended).
    void applySettings();

    // Audio thread: places note `note`; false when no string can play it.
    bool selectString(int note);
    // Forgets the hand position.
    void forgetHand();
    // Audio thread: the idle limit in samples (sample rate × "resetMs", 64-bit).
    std::int64_t getIdleLimit() const;

    int getLastFret() const { return lastFret.load(std::memory_order_relaxed); }
    int getCurrentString() const { return currentString.load(std::memory_order_relaxed); }

private:
    // Open notes as the audio thread reads them; an entry that is not an integer is never eligible.
    static constexpr std::int64_t kNotAnOpenNote = INT64_MIN;

    std::unique_ptr<MidiStringArticulationSettings> stringSettings;
    std::vector<std::int64_t> openNotes;
    std::int64_t resetMs = 0;
    std::atomic<int> lastFret { kNoHand };
    std::atomic<int> currentString { kNoHand };
};

// Open notes, names and idle time of the strings, stored under "pluginSettings". UI thread.
class MidiStringArticulation::MidiStringArticulationSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kNotesKey = "notes";
    static constexpr const char* kArticulationKey = "articulation";
    static constexpr const char* kResetMsKey = "resetMs";
    static constexpr std::int64_t kDefaultResetMs = 750;

    MidiStringArticulationSettings() { resetToDefaults(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then every key present with its type; always true.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    picojson::array notes;
    picojson::array articulation;
    std::int64_t resetMs = kDefaultResetMs;
};

// The player's global voice: places note-ons and counts the samples since the last one.
class MidiStringArticulation::Voice : public VorMidiPlayer::PlayerVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorMidiPlayer::PlayerVoice(owner) {}
    int getNumChannels() const override { return 0; }
    void start() override;
    bool render(float**, float**, int start, int length) override;
    bool processEvent(VstMidiEvent& event) override;

    std::int64_t getIdleSamples() const { return idleSamples; }

private:
    std::int64_t idleSamples = 0;
};

} // namespace Vor
