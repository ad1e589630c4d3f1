#pragma once
// Rotating-speaker cabinet: the mono sum, optionally overdriven, split into a drum band
// (amplitude-modulated by the drum rotor) and a horn band read by two Doppler heads whose delays
// and gains follow the horn rotor's curve; the rotors speed up, slow down and park. Model "A"
// shapes the bands with small state-variable filters, model "B" the horn with a 20-stage
// lattice. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/ControlGrid.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/filters/sections/LatticeFilter.h"

#include <cstdint>

namespace Ysk::Z5M {

class RotarySpeaker : public Z5Effect {
public:
    enum Parameter { kSpeed = 0, kSlow, kFast, kXover, kBalance, kDrive, kWidth, kMix, kModel, kChorus, kFlaDepth, kChoDepth };
    enum SpeedStep { kSpeedSlow = 0, kSpeedStop, kSpeedFast };
    static constexpr int kNumVisible = 9;
    static constexpr int kNumParameters = 12;
    static constexpr int kHornPositions = 16;
    static constexpr int kControlPeriod = 16;
    static constexpr int kLatticeOrder = 20;
    static constexpr int kStartUpBlocks = 2;
    static constexpr float kHornParkPosition = 2.2f;
    static constexpr float kHornParkPassAbove = 2.3f; // above it the horn parks the long way, over 16
    static constexpr float kHornParkPassTarget = 16.1f;
    static constexpr float kDrumParkPosition = 0.33f;
    static constexpr float kMaxParkFraction = 0.1f;
    static constexpr float kLineSeconds = 0.05f;
    static constexpr float kLatticeTableAbove = 46000.0f; // working rate choosing the first table
    static constexpr float kWorkingRateAbove = 64000.0f;  // halved while above it
    static constexpr int kBaseLatticeRows = 3;

    // The balance between drum and horn, shown as "drum:horn" shares.
    class vqParameterTypeLoHiBal : public vqParameterTypeFloat {
    public:
        vqParameterTypeLoHiBal() : vqParameterTypeFloat(nullptr, "%.0f", 0.0f, 100.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
        // Reads "lo:hi" back by its horn share; a single number reads as the horn share too.
        float parseValue(const char* text, float current) const override;
    };

    RotarySpeaker(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    static const vqParameterTypeString* typeSpeed();
    static const vqParameterTypeFloat* typeSlowSpeed();
    static const vqParameterTypeFloat* typeFastSpeed();
    static const vqParameterTypeExp* typeXover();
    static const vqParameterTypeLoHiBal* typeLoHiBal();
    static const vqParameterTypeString* typeModel();

    // The horn curve at `position` (any value; wrapped into 0..16) read `shift` entries on.
    static float hornCurve(float position, int shift);
    static const float* hornTable(); // 17 entries, the last repeating the first

    float getHornPosition() const { return hornPosition; }
    float getHornSpeed() const { return hornSpeed; }
    float getHornTarget() const { return hornTarget; }
    float getDrumPosition() const { return drumPosition; }
    float getDrumSpeed() const { return drumSpeed; }
    float getDrumTarget() const { return drumTarget; }
    std::int32_t getLineLength() const { return line.length; }
    float getHeadOffset() const { return headOffset; }
    float getChorusDepth() const { return chorusDepth; }
    float getWidthFactor() const { return widthFactor; }
    bool usesModelB() const { return modelB; }
    std::int64_t getLatticeRows() const { return lattice.getRows(); }
    bool usesHighRateTable() const { return latticeTable == kHighRateTable; }
    float getLatticeGain() const { return latticeGain; }
    // The mono sum and the overdriven sum of the last frame processed.
    float getLastSum() const { return lastSum; }
    float getLastDriven() const { return lastDriven; }

    static const float kHighRateTable[kLatticeOrder];
    static const float kLowRateTable[kLatticeOrder];

private:
    struct Head {
        std::int32_t position = 0;
        float fraction = 0.0f;
        float velocity = 0.0f;
    };

    void applySpeed();
    void controlStep();
    // At a tick of the grid: the glide steps, the start-up and the parking of the period.
    void startPeriod();
    void renderFrames(float** in, float** out, std::int64_t numFrames, std::int64_t offset);
    float readHead(Head& head) const;
    void aimHead(Head& head, float target) const;
    static void moveToward(float& speed, float target, float step);

    DelayBuffer line;
    LatticeFilter lattice;
    const float* latticeTable = kLowRateTable;
    float latticeGain = 0.0f;
    std::int32_t lineSpan = 0; // n: the ring's positions before the mirrored one
    std::int32_t writePosition = 0;
    Head heads[2];

    float hornPosition = 0.0f;
    float hornSpeed = 0.0f;
    float hornTarget = 0.0f;
    float drumPosition = 0.0f;
    float drumSpeed = 0.0f;
    float drumTarget = 0.0f;
    float hornAcceleration = 0.0f;
    float drumAcceleration = 0.0f;
    int startUp = kStartUpBlocks;
    int controlCountdown = 1;
    ControlGrid grid; // a period of the prepared block
    float mixStep = 0.0f, driveStep = 0.0f, driveMixStep = 0.0f;

    float hornGain[2] = {};
    float hornGainStep[2] = {};
    float drumGainTarget[2] = {};
    float drumGain[2] = {};
    float fla = 0.0f;
    float cho = 0.0f;

    float cx = 0.0f;
    float band = 0.0f;
    float low = 0.0f;
    float h1 = 0.0f;
    float h2 = 0.0f;
    float damping = 0.0f;
    float preA = 0.0f;
    float preB = 0.0f;
    float preC = 0.0f;
    float preK1 = 0.0f;
    float preK2 = 0.0f;

    float driveTarget = 0.0f;
    float drive = 0.0f;
    float driveMixTarget = 0.0f;
    float driveMix = 0.0f;
    float residue = 0.0f;
    float residueCoefficient = 0.0f;

    float chorusDepth = 0.0f;
    float headOffset = 0.0f;
    float mixTarget = 1.0f;
    float mix = 1.0f;
    float balanceTarget = 0.5f;
    float balance = 0.5f;
    float widthFactor = 0.0f;
    bool modelB = false;
    float lastSum = 0.0f;
    float lastDriven = 0.0f;
};

} // namespace Ysk::Z5M
