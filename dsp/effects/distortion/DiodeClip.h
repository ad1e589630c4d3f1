#pragma once
// Stereo square-wave fuzz: band-limits the input, follows each channel's level, replaces the
// signal by a two-level wave of the envelope's height whose sign follows the input, optionally
// rendered at twice the rate through a low-pass, then shaped and mixed under the dry signal.
// The owner's audio thread; prepare sizes the scratch buffers.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/EQBand.h"
#include "dsp/filters/analog/MultichannelSvf.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class DiodeClip : public Z5Effect {
public:
    enum Parameter { kInHP = 0, kEnvRate, kOutHP, kOutLP, kWide, kSolo, kOversampling, kLevel };
    static constexpr int kNumParameters = 8;
    static constexpr float kQuantiserScale = 8385381.0f;
    static constexpr float kQuantiserStep = 1.1925516e-7f;
    static constexpr float kHoldRateDivisor = 50000.0f;
    static constexpr float kLargestHoldHz = 440.0f;
    static constexpr float kReloadSeconds = 0.00073f;

    DiodeClip(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    float getHoldPeriod() const { return holdPeriod; }
    float getQuantiserBias() const { return quantiserBias; }
    float getEnvelope(int channel) const { return envelope[channel]; }
    float getLevelTarget() const { return levelTarget; }
    // Frames one call works on at most: the prepared block size.
    int getPieceCapacity() const { return pieceCapacity; }

private:
    // One piece of at most pieceCapacity frames.
    void processPiece(float** in, float** out, int n, std::int64_t offset);
    void setupSection(EQBand& band, int type, float hz, float bandwidth);

    std::vector<float> scratch[2];
    int pieceCapacity = 0;
    EQBand inputFirstOrder;
    EQBand inputSecondOrder;
    EQBand outputHighpass;
    EQBand outputLowpass;
    MultichannelSvf filter;
    float envelope[2] = { 1e-8f, 1e-8f };
    float levelTarget = 0.0f;
    float level = 0.0f;
    float envelopeCoefficient = 0.0f;
    bool wide = false;
    bool oversampling = true;
    float dryGain = 1.0f;
    float previousComparator[2] = {};
    std::int32_t reloadCounter = 1;
    std::int32_t reloadPeriod = 1;
    float quantiserBias = 0.0f;
    float holdPhase = 0.5f;
    float logHoldPeriod = 0.0f;
    float holdPeriod = 1.0f;
    float largestHoldPeriod = 1.0f;
    float held[2] = {};
    float smoothedHeld[2] = {};
    float heldSmoothing = 0.0f;
};

} // namespace Ysk::Z5M
