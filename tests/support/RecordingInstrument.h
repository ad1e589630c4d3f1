#pragma once
// An instrument for tests of the block loop and the plug-in object: records the
// spans, ticks and MIDI it receives, the parameters it applies and the calls it
// gets. Audio-thread records go into preallocated lists (no allocation while processing).

#include "framework/plugin/InternalPlugin.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Felu::Test {

class RecordingInstrument : public Vudarar::InternalPlugin {
public:
    static constexpr std::size_t kRecordCapacity = 1 << 16;
    static constexpr const char* kPath = "@TEST";
    static constexpr const char* kPluginName = "Recording Instrument";

    // One step of the block loop, in the order it happened.
    struct Step {
        enum Kind { Span, Tick, Midi };
        Kind kind;
        int start = 0;  // Span: first frame; Tick and Midi: the loop's position
        int length = 0; // Span only
        unsigned char bytes[3] = { 0, 0, 0 };
    };

    // One processReplacing call of the plug-in object.
    struct Block {
        int numSamples = 0;
        float** inputs = nullptr;
        float** outputs = nullptr;
        bool outputsClearedOnEntry = true;
        std::uint64_t controlRegister = 0;
    };

    // Renders frames start .. start + length - 1.
    using Renderer = std::function<void(float** inputs, float** outputs, int start, int length)>;

    RecordingInstrument(Vudarar::LocalEvents* owner, UidRegistry* registry, const std::string& uid,
                        int numParameters = 4, std::uint32_t controlPeriod = 0);

    // Preallocated records (audio thread).
    std::vector<Step> steps;
    std::vector<Block> blocks;
    std::vector<std::pair<int, float>> applied;
    // UI-thread calls as text ("setSampleRate 44100", "allNotesOff 0", ...).
    std::vector<std::string> calls;
    std::vector<std::uint64_t> refreshWords; // two words per parametersChanged

    Renderer renderer;
    bool throwOnRender = false;
    std::uint32_t controlPeriodSamples;
    int numParameters;
    std::vector<int> bipolarParameters;
    std::pair<float, float> range { 0.0f, 100.0f };
    int outputsChecked = 2; // channels checked for "cleared on entry"

    // State: an extra member written into every state; a fixed text answered instead when set.
    std::string payload;
    std::optional<std::string> stateText;
    int stateTextRequests = 0;
    int setStateCalls = 0;
    std::string lastSetStateText;
    std::string lastParseError;

    std::atomic<int> playbackStarts { 0 };
    std::atomic<int> playbackStops { 0 };

    std::vector<Step> spans() const;
    std::vector<Step> midiSteps() const;
    int countCalls(const std::string& prefix) const;
    void clearRecords();

    // InternalPlugin.
    std::string getPath() override { return kPath; }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::string getPluginName(bool) override { return kPluginName; }
    int getNumParameters() override { return numParameters; }
    std::string getParameterName(int index) override;
    bool isParameterBipolar(int index) override;
    std::pair<float, float> getParameterRange(int) override { return range; }
    void applyParameter(int index, float value) override;
    std::uint32_t getControlPeriod() override { return controlPeriodSamples; }
    void processReplacing(Vudarar::IMidiEventsSource& events, float** inputs, float** outputs,
                          int numSamples) override;
    void renderSubBlockReplacing(float** inputs, float** outputs, int start, int length) override;
    void renderSubBlock(float** inputs, float** outputs, int start, int length) override;
    void processControlRate() override;
    void processMidiEvent(const unsigned char* bytes) override;
    void parametersChanged(const std::uint64_t words[kNumMaskWords]) override;
    void playbackStarted() override { playbackStarts.fetch_add(1); }
    void playbackStopped() override { playbackStops.fetch_add(1); }
    void setSampleRate(float rate) override;
    void setBlockSize(std::int32_t size) override;
    void suspend() override { calls.push_back("suspend"); }
    void resume() override { calls.push_back("resume"); }
    void beginEdit(int index) override { calls.push_back("beginEdit " + std::to_string(index)); }
    void endEdit(int index) override { calls.push_back("endEdit " + std::to_string(index)); }
    void allNotesOff(int channel) override { calls.push_back("allNotesOff " + std::to_string(channel)); }
    void volume(int channel, float value) override;
    void pan(int channel, float value) override;
    void pitchBend(int channel, float value) override;

    // State.
    using InternalPlugin::setState;
    void getState(picojson::value& object) override;
    bool setState(const std::string& text) override;
    // Takes "payload" back, then the base state.
    bool setState(const picojson::value& value) override;
    std::string getStateAsString(bool compressed) override;
    void jonParseError(const std::string& message) override { lastParseError = message; }

private:
    void record(const Step& step);
    int blockPosition = 0;
};

} // namespace Felu::Test
