#pragma once
// The shared parameter block and shape of a multi-segment modulator (an LFO of up to 33 ramp
// or step breakpoints, free or tempo-synced). Owned by a synth engine or the patch host and
// written from their parameter calls on the audio thread; voices follow the change counter.
// setData/getData carry the shape in and out of patch state.

#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/base/vqStreamInfo.h"

#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

class ModulatorParams {
public:
    static constexpr int kCapacity = 33;
    static constexpr int kHeaderBytes = 8;
    static constexpr int kPointBytes = 8;
    static constexpr std::uint8_t kVersion = 1;
    static constexpr std::uint8_t kNativeOrder = 0;
    static constexpr std::int64_t kSmallestBlock = 24;
    static constexpr int kMinPoints = 2;
    static constexpr int kTempoFlag = 32;
    static constexpr int kSyncEntries = 16;
    static constexpr float kRateRandomScale = 1.1513f;
    static constexpr float kLevelRandomScale = 2.0f;
    static constexpr double kSyncedPhaseBias = 8.0;
    static constexpr double kSecondsPerMinute = 60.0;

    enum Retrigger { kRetriggerOff = 0, kRetriggerFirst = 1, kRetriggerOn = 2 };
    enum Index {
        kOn = 0,
        kStep,
        kSync,
        kRate,
        kRetriggerMode,
        kDelay,
        kFade,
        kRateRandom,
        kLevelRandom,
        kPhaseRandom,
        kParameterCount
    };

    // The shape block as it is handed out: an 8-byte header, then the points.
    struct Shape {
        std::uint8_t version;
        std::uint8_t byteOrder; // 0: floats in the machine's own order; else each float byte-reversed
        std::uint8_t capacity;
        std::uint8_t count;
        std::uint8_t loopStart;
        std::uint8_t releasePoint;
        std::uint8_t phaseSteps;
        std::uint8_t spare;
        float points[kCapacity][2]; // time 0..1, value −1..1
    };

    ModulatorParams();
    virtual ~ModulatorParams() = default;

    void setRates(const vqStreamInfo* info, float controlRate);
    void setParameter(int index, float v);
    void tempoChanged(int flags);
    const vqParameterType* getRateType() const;
    void advance(std::int64_t samples, double songPositionBeats);
    double getStartPhase(bool firstNote);

    // Loads a shape block; a block that is not a valid shape restores the default triangle.
    // Answers whether the block was taken.
    bool setData(const std::uint8_t* block, std::int64_t size);
    const std::uint8_t* getData(std::size_t* size) const;
    void resetShape();

    int segmentAt(float x) const;
    float valueAt(float x) const;
    float slopeOf(int segment) const;
    float timeOf(int point) const { return shape.points[point][0]; }
    float valueOf(int point) const { return shape.points[point][1]; }
    int pointCount() const { return shape.count; }

    // The library's value types of the modulator parameters.
    static const vqParameterTypeString* typeMode();
    static const vqParameterTypeLfoRate* typeRate();
    static const vqParameterTypeString* typeSyncList();
    static const vqParameterTypeLfoRate* typeTime();
    static const vqParameterTypeString* typeRetrigger();
    static const vqParameterTypeString* typeWaves();
    static double cyclesPerBeatOf(int syncStep);

    std::int32_t changeCounter = 1;
    float ticksPerSample = 0.0f;
    float controlRate = 0.0f;
    float invControlRate = 0.0f;
    float invSampleRate = 0.0f;
    Shape shape;
    std::uint8_t on = 0;
    std::uint8_t step = 0;
    std::uint8_t sync = 0;
    float rateValue = 0.5f;
    float delayTicks = 0.0f;
    float fadeIncrement = 1.0f;
    float rateRandom = 0.0f;
    float levelRandom = 0.0f;
    float phaseRandom = 0.0f;
    std::int32_t retrigger = kRetriggerOff;
    const vqStreamInfo* streamInfo = nullptr;
    double freePhase = 0.0;
    double lastIncrement = 0.0;
    double cyclesPerTick = 0.0;
    double cyclesPerSample = 0.0;
    double syncedPhase = 0.0;
    double cyclesPerBeat = 0.0;

private:
    void updateRate();
    static bool isValidShape(const Shape& candidate);
};

// The twelve wave presets of the wave list: three floats (step mode, 0, phase randomisation)
// and a shape. Nothing in the library calls getWaveShape; a shape reaches a modulator only
// through ModulatorParams::setData.
struct ModulatorWavePreset {
    float stepMode;
    float unused;
    float phaseRandom;
    ModulatorParams::Shape shape;
};

constexpr int kModulatorWaveCount = 12;
const ModulatorWavePreset& getWaveShape(int wave);

} // namespace Ysk::Z5M
