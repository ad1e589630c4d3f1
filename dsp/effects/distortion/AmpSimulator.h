#pragma once
// Guitar amplifier and speaker cabinet: two saturating preamp stages with DC tracking, a power
// stage with optional soft clipping, a three-band tone stack and a cabinet (mid resonance, two
// comb taps, resonant low- and high-pass) loaded from eleven models. The owner's audio thread;
// prepare sizes the comb line. Over-aligned: create it with new (C++17 aligned allocation).

#include "dsp/base/Z5Effect.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class alignas(32) AmpSimulator : public Z5Effect {
public:
    enum Parameter {
        kDrive = 0, kSoftClip, kTopBoost, kBias, kBass, kMid, kMidFreq, kTreble, kOutput, kCabModel, kStereo,
        kLowF, kLowQ, kMidF, kMidQ, kMidG, kMidShelf, kComb1, kComb2, kCombMix, kHighF, kHighQ, kTrim
    };
    static constexpr int kNumVisible = 11;
    static constexpr int kNumParameters = 23;
    static constexpr int kNumModels = 11;
    static constexpr int kCabinetSettings = 12;
    static constexpr std::size_t kLineAlignment = 32;
    static constexpr float kCombSeconds = 0.01f;
    // Each model's normalised values of LowF .. Trim.
    static const float kCabinetModels[kNumModels][kCabinetSettings];

    AmpSimulator(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    // sqrt((q c / 2)² + 2c) − q c / 2 with c = 1 − cos(2πx): the state-variable coefficient of a
    // frequency x (a fraction of the sample rate) at damping q.
    static float svfCoefficient(float x, float q);
    static const vqParameterTypeString* typeModels();

    float getCompensation() const { return compensation; }
    float getClipBound() const { return clipBound; }
    float getPowerCubicTarget() const { return powerCubicTarget; }
    float getDriveGainTarget() const { return driveGainTarget; }
    int getCombDelay(int tap) const { return combDelay[tap]; }
    const float* getCombLine() const { return line.get(); }
    int getCombLength() const { return lineLength; }

private:
    struct LineDeleter {
        void operator()(float* p) const { ::operator delete[](p, std::align_val_t(kLineAlignment)); }
    };
    void combDelays();

    bool dirty = false;
    bool stereo = true;
    float driveGainTarget = 0.0f, driveGain = 0.0f;
    float biasTarget = 0.0f, bias = 0.0f;
    float topBoostTarget = 0.0f, topBoost = 0.0f;
    float powerGainTarget = 0.0f, powerGain = 0.0f;
    float powerCubicTarget = 0.0f, powerCubic = 0.0f;
    float stageLowpassTarget = 0.0f, stageLowpass = 0.0f;
    float outputTarget = 0.0f, output = 0.0f;
    float compensation = 1.0f;
    float c60 = 0.0f, c5500 = 0.0f;
    float clipBound = 10000.0f;
    float bassAmount = 0.0f, bassCoefficient = 0.0f, midAmount = 0.0f, midCoefficient = 0.0f,
          trebleCoefficient = 0.0f;
    float lowCoefficient = 0.0f, lowDamping = 0.0f, cabMidCoefficient = 0.0f, cabMidDamping = 0.0f, midGain = 0.0f,
          midShelf = 0.0f, combMix = 0.0f, highCoefficient = 0.0f, highDamping = 0.0f;
    struct Lane {
        float s1, s2, s3, l1, l3, b2, l2, t1, b4, l4, b5, l5, cb, cl, previous, hb, hl, lb, ll;
    };
    Lane lanes[2] = {};
    std::unique_ptr<float[], LineDeleter> line; // stereo frames, 32-byte aligned
    int lineLength = 0;                         // len; the line holds len + 1 frames
    int lineCapacity = 0;
    int writePosition = 0;
    int combDelay[2] = { 1, 1 };
};

} // namespace Ysk::Z5M
