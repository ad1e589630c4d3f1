#pragma once
// A MIDI player in a layer's stack that lets a note-on through only while the current
// group of its source (a module carrying MidiLayerGroupSource, named by uid) equals its
// filter value. Set up on the UI thread; events are filtered on the audio thread.

#include "engine/model/kinds/VorMidiPlayer.h"
#include "engine/modules/midiplayers/MidiLayerGroupSource.h"

#include <atomic>
#include <memory>
#include <string>

namespace Vor {

class MidiLayerGroupFilter : public VorMidiPlayer {
public:
    class Voice;

    static constexpr const char* kTag = "@MidiLayerGroupFilter";
    static constexpr const char* kSourceKey = "layerGroupSource";
    static constexpr const char* kFilterValueKey = "filterValue";
    static constexpr int kUnusedParameter = 5;
    static constexpr int kNumParameters = 6;
    static constexpr const char* kUnusedParameterName = "Unused";

    MidiLayerGroupFilter(IVorInstrument* instrument, const std::string& uid);

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    // Subscribes the uid-changed and module-removed events (dropped by the base stop).
    void start() override;
    // The base, then the uid and the filter value whenever they are not empty.
    void getProgramState(picojson::value& object, bool forState) override;
    // Reads both strings (with processing suspended), unresolves the source, then the base.
    bool setProgramStateFromJson(const picojson::value& value, bool fromState) override;
    // With `resolve`, looks the source uid up: unknown empties it; a module without a
    // group gives no source and keeps the uid.
    void refreshParameterValues(bool resolve) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // It only filters the events it is handed: nothing of it runs between notes.
    bool restsWithoutNotes() override { return true; }

    // UI thread (processing suspended for the swap).
    void setFilter(const std::string& sourceUid, const std::string& value);
    const std::string& getSourceUid() const { return layerGroupSource; }
    const std::string& getFilterValue() const { return filterValue; }
    MidiLayerGroupSource* getSource() const { return source.load(std::memory_order_acquire); }

    // Audio thread: whether a note-on may pass now.
    bool passesNoteOn() const;

private:
    void onPluginRenamed(const std::string& oldUid, const std::string& newUid);
    void onPluginRemoved(const std::string& uid);

    std::string layerGroupSource;
    std::atomic<MidiLayerGroupSource*> source { nullptr };
    std::string filterValue;
};

// The filter's global voice: note-ons pass or drop by the source's group; every other event passes.
class MidiLayerGroupFilter::Voice : public VorMidiPlayer::PlayerVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : VorMidiPlayer::PlayerVoice(owner) {}
    int getNumChannels() const override { return 0; }
    bool render(float**, float**, int, int) override { return true; }
    bool processEvent(VstMidiEvent& event) override;
};

} // namespace Vor
