#pragma once
// Imposes the spectral envelope of one input channel (the modulator) on the other (the carrier):
// "Analog", a bank of 4 to 24 band-pass pairs with envelope followers, or "Digital", an order-48
// linear-prediction vocoder over two overlapped 720-sample frame streams. Both run at a
// decimated rate; the band above it is carried by one envelope follower. The same mono result
// goes to both outputs. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/CrossoverFilter.h"
#include "dsp/filters/sections/LatticeFilter.h"

#include <cstdint>

namespace Ysk::Z5M {

class Vocoder : public Z5Effect {
public:
    enum Parameter {
        kModulator = 0, kMode, kBands, kLowBand, kHighBand, kLogLin, kResonance, kAttack, kRelease, kFormant,
        kModMix, kModHigh, kVocMix, kVocHigh, kCarMix,
    };
    enum Engine { kAnalog = 0, kDigital = 1 };
    static constexpr int kNumParameters = 15;
    static constexpr int kMaxBands = 24;
    static constexpr int kMinBands = 4;
    static constexpr int kFrame = 720;
    static constexpr int kHalfFrame = kFrame / 2;
    static constexpr int kOrder = 48;
    static constexpr float kDecimatedRate = 22000.0f; // r = (int)(rate / 22000), at least 1
    static constexpr float kDither = 1e-8f;
    static constexpr float kFrameScale = 28.0f;

    // One band: a carrier pair and a modulator pair of two cascaded two-pole stages, and the
    // envelope that follows the modulator pair.
    struct Band {
        float carrierGain = 0.0f;
        float carrierGain2 = 0.0f;
        float carrier[4] = {}; // band, low of the first stage; band, low of the second
        float damping = 0.0f;
        float modulatorGain = 0.0f;
        float modulatorGain2 = 0.0f;
        float modulator[4] = {};
        float envelope = 0.0f;
        float attack = 0.0f;
        float release = 0.0f;
    };

    Vocoder(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeString* typeModulator();
    static const vqParameterTypeString* typeMode();
    static const vqParameterTypeInt* typeBands();
    static const vqParameterTypeExp* typeLowBand();
    static const vqParameterTypeExp* typeHighBand();
    static const vqParameterTypeFloat* typeFormant();

    int getDecimation() const { return decimation; }
    int getActiveBands() const { return activeBands; }
    int getRequestedBands() const { return requestedBands; }
    const Band& getBand(int index) const { return bands[index]; }
    float getRelease() const { return release; }
    int getEngine() const { return engine; }
    int getPendingBandClears() const { return pendingBandClears; }
    int getPendingFrameClears() const { return pendingFrameClears; }
    // Frame analyses that resampled the modulator frame (a formant shift).
    std::int64_t getResampledFrames() const { return resampledFrames; }

private:
    struct Stream {
        float carrier[kFrame] = {};
        float modulator[kFrame] = {};
        int position = 0;
    };

    void rebuildBands();
    void analogStep(float carrierLow, float modulatorLow);
    float digitalStep(float carrierLow, float modulatorLow);
    void analyse(Stream& stream);
    static void runStage(float* state, float x, float k, float k2, float d);

    bool modulatorRight = false;
    int engine = kAnalog;
    int requestedBands = kMinBands;
    int activeBands = 0;
    bool dirty = true;
    float lowEdge = 0.0f;
    float highEdge = 0.0f;
    float spacing = 0.0f;
    float damping = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
    float formantFactor = 1.0f;
    float modulatorMix = 0.0f;
    float modulatorHigh = 0.0f;
    float vocoderMix = 0.0f;
    float vocoderHigh = 0.0f;
    float carrierMix = 0.0f;
    int decimation = 1;
    int countdown = 1;
    float preState = 0.0f;
    float preCoefficient = 0.0f;
    CrossoverFilter carrierSplit;
    CrossoverFilter modulatorSplit;
    CrossoverFilter outputSmoothing;
    float held = 0.0f; // V
    float lastCarrierLow = 0.0f;
    float lastModulatorLow = 0.0f;
    float highEnvelope = 0.0f;
    float dither = kDither;
    float compensation = 1.0f;
    Band bands[kMaxBands];
    float previousModulatorBand[kMaxBands] = {};
    Stream streamA;
    Stream streamB;
    float resampled[2 * kFrame] = {};
    float window[kFrame] = {};
    float reflection[kOrder] = {};
    float latticeGain = 0.0f;
    LatticeFilter lattice;
    int pendingBandClears = 0;
    int pendingFrameClears = 0;
    std::int64_t resampledFrames = 0;
};

} // namespace Ysk::Z5M
