#pragma once
// The audio stream and transport record an owner shares with the modules it drives.
// The owner writes it between blocks on the thread that calls process; modules only read it.

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class vqStreamInfo {
public:
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr int kDefaultBlockSize = 4096;
    static constexpr int kDefaultChannels = 2;
    static constexpr double kDefaultBeatsPerBar = 4.0;
    static constexpr double kDefaultTempo = 120.0;
    static constexpr double kSecondsPerMinute = 60.0;

    vqStreamInfo() = default;
    vqStreamInfo(const vqStreamInfo&) = delete;
    vqStreamInfo& operator=(const vqStreamInfo&) = delete;

    // Stores a new tempo and recomputes the beat rates; false (and nothing changed) when bpm
    // equals the stored tempo or is not usable: 0, negative, not finite, or so small that
    // samples per beat would not be finite. The last usable tempo then stays.
    bool setTempo(double bpm);
    bool isUsableTempo(double bpm) const;
    // Stores the rate and its reciprocal (0 for a rate of 0), then the beat rates.
    void setSampleRate(const float& rate);
    // beatsPerSample = tempo / (60 × sampleRate), samplesPerBeat its reciprocal; 0 where undefined.
    void updateBeatRate();
    void advancePosition(int numFrames) { songPosition += numFrames * beatsPerSample; }

    float sampleRate = kDefaultSampleRate;
    float invSampleRate = 1.0f / kDefaultSampleRate;
    std::int32_t blockSize = kDefaultBlockSize;
    std::int32_t numInputs = kDefaultChannels;
    std::int32_t numOutputs = kDefaultChannels;
    double songPosition = 0.0;  // beats (quarter notes)
    double barStart = 0.0;      // beat of the current bar's first beat
    double beatsPerBar = kDefaultBeatsPerBar;
    double tempo = kDefaultTempo;
    double beatsPerSample = 0.0; // 0 until a setter has run
    double samplesPerBeat = 0.0;
    std::uint8_t playing = 0;
    std::uint8_t secondFlag = 0; // not read by the library
    // Owned arrays an owner may attach; the library leaves them empty.
    std::unique_ptr<float[]> ownedArrays[2];
};

} // namespace Ysk::Z5M
