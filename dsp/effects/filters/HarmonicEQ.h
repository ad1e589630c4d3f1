#pragma once
// Tracks the pitch period of its input by autocorrelation of a decimated copy (about 7.2 kHz)
// and works relative to it: "Comb" adds a copy delayed by the period over a harmonic ratio,
// "Ring Mod" multiplies by a sine at that harmonic. The owner's audio thread; prepare sizes the
// histories and the analyser.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/CrossoverFilter.h"
#include "dsp/blocks/spectral/PeriodEstimator.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class HarmonicEQ : public Z5Effect {
public:
    enum Parameter { kMode = 0, kSmoothing, kHarmonic, kGain };
    enum Mode { kEQ = 0, kLowpass, kBandpass, kHighpass, kComb, kRingMod };
    static constexpr int kNumParameters = 4;
    static constexpr float kAnalysisRate = 7200.0f;
    static constexpr float kLagDivisor = 95.0f;
    static constexpr int kFrameLength = 85;
    static constexpr int kMinLag = 3;
    static constexpr int kMinCountdown = 43;
    static constexpr float kMinConfidence = 0.1f;
    static constexpr float kStartHz = 1800.0f;
    static constexpr float kHistorySeconds = 0.1f;

    HarmonicEQ(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeString* typeModes();

    int getDecimation() const { return decimation; }
    int getMaxLag() const { return maxLag; }
    int getAnalysisLength() const { return analysisLength; }
    float getPeriod() const { return period; }
    float getSmoothedPeriod() const { return smoothedPeriod; }
    float getSmoothingCoefficient() const { return smoothingCoefficient; }
    // Analyses run since prepare.
    std::uint64_t getAnalysisCount() const { return analysisCount; }

private:
    std::vector<float> history;  // 2n + 2 floats, frames as left/right pairs
    int historyFrames = 0;       // n
    int writePosition = 0;
    std::vector<float> analysis; // 2H floats, the H newest analysis samples twice
    int analysisLength = 0;      // H
    int analysisPosition = 0;
    int decimation = 1;          // D
    int decimationCountdown = 1;
    int analysisCountdown = 1;
    int maxLag = 1;              // M
    PeriodEstimator detector;
    CrossoverFilter antiAlias;
    float period = 1.0f, inversePeriod = 1.0f;
    float smoothedPeriod = 1.0f, smoothedInverse = 1.0f;
    bool snap = true;
    int mode = kEQ;
    float smoothingCoefficient = 0.0f;
    float harmonic = 1.0f;
    float gain = 0.5f;
    float ringPhase = 0.0f;
    std::uint64_t analysisCount = 0;
};

} // namespace Ysk::Z5M
