#pragma once
// The sampler module's own settings, hung on its oscillator settings and saved in the same
// "pluginSettings" object: pool size and mode, the ranges of "Sample Start" and "Midi Octave
// Shift", the choice of multisamples for "Sample Select" and the voices' level smoothing.
// UI thread; voices read the values on the audio thread between program states.

#include "engine/model/VorPlugin.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Sampler {

class SamplerExtraSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kMaxSamplerVoicesKey = "maxSamplerVoices";
    static constexpr const char* kMaxRegionsPerVoiceKey = "maxSimultaneousRegionsPerVoice";
    static constexpr const char* kMidiZoneSelectionKey = "midiZoneSelection";
    static constexpr const char* kStreamingKey = "streaming";
    static constexpr const char* kSampleStartRangeKey = "sampleStartRangeMs";
    static constexpr const char* kSampleSelectionKey = "sampleParameterSelection";
    static constexpr const char* kSampleFolderKey = "sampleParameterFolder";
    static constexpr const char* kOctaveShiftRangeKey = "midiOctaveShiftRange";
    static constexpr const char* kLevelDezipperKey = "levelDezipperTime";

    static constexpr std::int64_t kDefaultMaxSamplerVoices = 16;
    // A pool takes at least one and at most this many sampler voices (each streaming voice
    // holds a ring buffer, so the preset value is never trusted unbounded).
    static constexpr std::int64_t kMinSamplerVoices = 1;
    static constexpr std::int64_t kMaxSamplerVoices = 256;
    static constexpr std::int64_t kDefaultMaxRegionsPerVoice = 1;
    static constexpr float kDefaultSampleStartRangeMs = 50.0f;
    static constexpr std::int64_t kDefaultOctaveShiftRange = 3;
    static constexpr float kDefaultLevelDezipperMs = 50.0f;

    using Vudarar::Serializable::setState;
    // Writes all nine keys (integers as integers, real values as numbers).
    void getState(picojson::value& value) override;
    // Defaults first, then every key present in its type (real keys also take integers,
    // integer keys take numbers truncated); then the change callback. False when not an object.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::int64_t maxSamplerVoices = kDefaultMaxSamplerVoices;
    std::int64_t maxSimultaneousRegionsPerVoice = kDefaultMaxRegionsPerVoice;
    bool midiZoneSelection = true;
    bool streaming = false;
    float sampleStartRangeMs = kDefaultSampleStartRangeMs;
    bool sampleParameterSelection = false;
    std::string sampleParameterFolder;
    std::int64_t midiOctaveShiftRange = kDefaultOctaveShiftRange;
    float levelDezipperTime = kDefaultLevelDezipperMs;

    // Called at the end of every setState (the module rebuilds its "Sample Select" list).
    std::function<void()> onChanged;
};

} // namespace Sampler
