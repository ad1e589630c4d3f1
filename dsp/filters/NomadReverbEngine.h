#pragma once
// Algorithmic reverb: the summed input through a low and a high cut and a pre-delay, eight
// early taps, a Hadamard-mixed diffuser of eight lines and an eight-line feedback network with
// three-band decay filters. Built and resized (rate changes) on the UI thread; `tick` runs on
// the audio thread and never allocates.

#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/C3BandEQ.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Vudarar::Dsp {

class NomadReverbEngine {
public:
    static constexpr int kNumLines = 8;
    // Longest times (ms) each kind of line serves.
    static constexpr float kEarlyMaximumMs = 40.0f;
    static constexpr float kDiffuserMaximumMs = 80.0f;
    static constexpr float kNetworkMaximumMs = 240.0f;
    static constexpr float kPreDelayMaximumMs = 250.0f;
    // Early taps lie at kEarlyBaseMs + kEarlyBaseMs × spread.
    static constexpr float kEarlyBaseMs = 20.0f;
    // Network lines run from this shortest time up to the longest one set.
    static constexpr float kNetworkShortestMs = 10.0f;
    // Where the lines of every bank sit between their shortest and longest time.
    static constexpr std::array<float, kNumLines> kSpread = { 0.0f,         1.0f,        0.8380633f,  0.38564074f,
                                                              0.705084145f, 0.244311348f, 0.557483912f, 0.15477626f };
    // Line k of a bank is fed row kRowOfLine[k] of the Hadamard mix.
    static constexpr std::array<int, kNumLines> kRowOfLine = { 7, 4, 2, 6, 5, 1, 0, 3 };
    // 1 / sqrt(8): makes the Hadamard mix orthogonal.
    static constexpr float kMixScale = 0.35355338f;
    // Output levels of the early taps (-15 dB) and of the diffuser and network (-12 dB).
    static constexpr float kEarlyLevel = 0.17782794f;
    static constexpr float kLateLevel = 0.25118864f;
    // Decay filter crossovers (Hz) and the band decay ratios that stay fixed.
    static constexpr float kLowCrossover = 250.0f;
    static constexpr float kHighCrossover = 5000.0f;
    static constexpr float kFixedBandRatio = 1.0f;
    // dB lost per ms of line at a decay time of 1 s (60 dB per decay time).
    static constexpr float kLossDbPerMsSecond = -0.06f;
    // The cut filters' quality and their frequencies at construction.
    static constexpr float kCutQ = 0.70710677f;
    static constexpr float kInitialLowCut = 20.0f;
    static constexpr float kInitialHighCut = 20000.0f;
    static constexpr float kInitialDecaySeconds = 1.0f;
    static constexpr float kInitialMix = 0.5f;
    // Diffuser and network spans (longest line, ms) at construction.
    static constexpr float kInitialDiffuserSpanMs = 45.0f;
    static constexpr float kInitialNetworkSpanMs = 152.5f;

    // A circular line holding one sample more than its longest delay; a time of 0 passes
    // the sample just written.
    class DelayLine {
    public:
        DelayLine() = default;
        DelayLine(float maximumMs, float rate);

        // UI thread: a new zeroed buffer for `rate`; the time in ms stays.
        void setRate(float rate);
        void setTime(float ms);
        void clear();
        float tick(float x)
        {
            buffer[static_cast<std::size_t>(write)] = x;
            const float y = buffer[static_cast<std::size_t>(read)];
            if (++write == size)
                write = 0;
            if (++read == size)
                read = 0;
            return y;
        }

        float getTime() const { return time; }
        std::int32_t getSize() const { return size; }
        // The delay in samples that the read position keeps.
        std::int32_t getDelay() const { return (write - read + size) % size; }

    private:
        std::int32_t delayOf(float ms) const;
        void placeRead();

        float rate = 44100.0f;
        float maximum = 0.0f;
        float time = 0.0f;
        std::vector<float> buffer;
        std::int32_t size = 1;
        std::int32_t read = 0;
        std::int32_t write = 0;
    };

    struct EarlyTaps {
        std::array<DelayLine, kNumLines> lines;
    };

    struct Diffuser {
        std::array<DelayLine, kNumLines> lines;
    };

    struct FeedbackNetwork {
        std::array<DelayLine, kNumLines> lines;
        std::array<C3BandEQ<float>, kNumLines> decayFilters;
        std::array<float, kNumLines> times {};
        std::array<float, kNumLines> outputs {};
        float inputGain = 0.0f;
        float decaySeconds = kInitialDecaySeconds;
        float lowRatio = kFixedBandRatio;
        float midRatio = kFixedBandRatio;
        float highRatio = kFixedBandRatio;
        float lowCrossover = kLowCrossover;
        float highCrossover = kHighCrossover;
    };

    // UI thread: every line allocated and zeroed at `rate`.
    explicit NomadReverbEngine(float rate);

    // UI thread: every line rebuilt and silent, filters redesigned for `rate`.
    void setSampleRate(float rate);
    // Every line, filter state and network output back to silence; times stay.
    void clear();

    void setPreDelay(float ms) { preDelay.setTime(ms); }
    // Diffuser lines spread over 0 .. spanMs.
    void setDiffuserSpan(float spanMs);
    // Network lines spread over 10 .. spanMs; the decay filters follow.
    void setNetworkSpan(float spanMs);
    void setDecayTime(float seconds);
    // The high band decays in decay time × ratio.
    void setHighDecayRatio(float ratio);
    void setLowCut(float hz);
    void setHighCut(float hz);
    void setMix(float dryGain, float wetGain)
    {
        dry = dryGain;
        wet = wetGain;
    }

    // Audio thread: one stereo frame in place.
    void tick(float& left, float& right);

    float getSampleRate() const { return rate; }
    const EarlyTaps& getEarlyTaps() const { return early; }
    const Diffuser& getDiffuser() const { return diffuser; }
    const FeedbackNetwork& getNetwork() const { return network; }
    const DelayLine& getPreDelay() const { return preDelay; }
    const BiquadFilter<float, float>& getLowCut() const { return lowCut; }
    const BiquadFilter<float, float>& getHighCut() const { return highCut; }

private:
    void updateDecayFilters();
    void designCut(BiquadFilter<float, float>& filter, float hz);
    static void hadamard(std::array<float, kNumLines>& x);

    float rate;
    EarlyTaps early;
    Diffuser diffuser;
    FeedbackNetwork network;
    DelayLine preDelay;
    BiquadFilter<float, float> highCut;
    BiquadFilter<float, float> lowCut;
    float dry = kInitialMix;
    float wet = kInitialMix;
};

} // namespace Vudarar::Dsp
