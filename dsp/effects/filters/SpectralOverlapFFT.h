#pragma once
// One channel of the spectral gate: per bin of each 2048-point frame it keeps a frequency band,
// keeps bins whose power lies between a floor and a ceiling (pulling louder ones down), smooths
// the gain with attack and release, drops bins at random (redrawn at a free rate or once per
// tempo division) and can keep only the harmonics of a fundamental. Owned by Spectral, which sets
// its fields from its parameters; everything runs on the owner's audio thread.

#include "dsp/blocks/spectral/OverlapFFT.h"

#include <array>
#include <cstdint>

namespace Ysk::Z5M {

class SpectralOverlapFFT : public OverlapFFT {
public:
    static constexpr int kFrameSize = 2048;
    static constexpr int kFrameOverlap = 3;
    static constexpr int kBins = kFrameSize / 2;
    static constexpr float kClosedGain = 1e-8f;
    static constexpr float kNoHarmonicDistance = 10000.0f;
    static constexpr float kDefaultFundamental = 220.0f;

    ~SpectralOverlapFFT() override = default;

    void processSpectrum(float* frame, int size) override;

    // Every (power, gain) pair to 1, the redraw phase to 0, the first frame to come.
    void reset(float sampleRate);
    // The smallest |m × f − j| over the multiples m ≥ 2 up to the first at or above j, taken from
    // the two multiples nearest j / f; kNoHarmonicDistance when j ≤ f.
    static float harmonicDistance(float f, float j);

    // Settings, written by the owner.
    std::int32_t lowEdge = 0;   // float indices (2 × bin)
    std::int32_t highEdge = 0;
    float powerFloor = 0.0f;
    float powerCeiling = 1.0f;
    float attack = 1.0f;        // per-frame coefficients
    float release = 1.0f;
    float dissolve = 0.0f;      // drop probability
    float redrawIncrement = 1.0f;
    bool sync = false;
    // While synced the owner names the division the song is in; a frame that sees a new one redraws.
    std::int64_t redrawDivision = 0;
    float harmonizeTolerance = 0.0f;
    bool harmonize = false;
    float fundamental = kDefaultFundamental;

    std::uint32_t getRedrawCount() const { return redrawCount; }
    float getGain(int bin) const { return pairs[static_cast<std::size_t>(bin)][1]; }
    bool isDropped(int bin) const { return drops[static_cast<std::size_t>(bin)] != 0; }
    float getRedrawPhase() const { return redrawPhase; }

private:
    void redraw();

    std::array<std::array<float, 2>, kBins> pairs{}; // power, gain
    std::array<std::uint8_t, kBins> drops{};
    float redrawPhase = 0.0f;
    float invSampleRate = 1.0f / 44100.0f;
    std::int64_t divisionSeen = 0;
    bool divisionKnown = false;
    bool firstFrame = true;
    std::uint32_t redrawCount = 0;
};

} // namespace Ysk::Z5M
