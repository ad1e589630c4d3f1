#pragma once
// The sixteen-row modulation matrix of a synth engine: each row routes a source, optionally
// through a second source or one of eighteen operations, to a destination. ModMatrix holds the
// row parameters (written from the engine's parameter calls) and the control rate its time
// operations count in, set by its owner's prepare; each voice prepares a ModRoute per row and
// runs it once per control period on the audio thread, without allocation.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

#include <cstdint>

namespace Ysk::Z5M {

struct ModRoute;
using ModOperation = void (*)(ModRoute& route);

// The runtime record a voice prepares from a row.
struct ModRoute {
    ModOperation operation = nullptr;
    const float* x = nullptr; // source value
    const float* w = nullptr; // via value
    float p = 0.0f;
    float a = 0.0f;
    float* dest = nullptr;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float b = 0.0f;
    std::int32_t preparedVia = -1; // the operation whose state s1/s2 hold

    // The operation, or dest += (w × p + a) × x without one.
    void run();
};

struct ModMatrixRow {
    // Times of the time-based operations: 0.01..100 s, "inf" from 0.99 on.
    class vqParameterTypeExpInf : public vqParameterTypeExp {
    public:
        static constexpr float kInfiniteFrom = 0.99f;
        vqParameterTypeExpInf() : vqParameterTypeExp("s", "%.2f", 0.01f, 100.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
    };

    std::int32_t source = 0;
    std::int32_t via = 0;
    float viaParameter = 0.5f;
    std::int32_t destination = 0;
    float mappedAmount = 0.0f;
    std::int32_t mode = 0;
    float amount = 0.5f;
};

class ModMatrix {
public:
    static constexpr int kRows = 16;
    static constexpr int kFieldsPerRow = 5;
    static constexpr int kParameterCount = kRows * kFieldsPerRow;
    static constexpr int kMultiplicative = 256;
    // The control rate until the owner sets its own: 44.1 kHz over a 32-sample period.
    static constexpr float kDefaultControlRate = 44100.0f / 32.0f;

    enum Field { kSourceField = 0, kViaField, kViaParameterField, kDestinationField, kAmountField };

    enum Source {
        kNoSource = 0, kLfo1, kLfo2, kLfo3, kLfo4, kFilterEnv, kAmpEnv, kPitchBend, kAftertouch, kPolyPressure,
        kModWheel, kBreath, kWheel3, kFoot, kSustain, kSoftPedal, kKnob1, kKnob2, kKnob3, kKnob4, kKnob5, kKnob6,
        kBusA, kBusB, kGate, kLegato, kVelocity, kOffVelocity, kKey, kPitch, kConstant, kAlternate, kRandom,
        kSourceCount
    };

    enum Via {
        kSwitch = kSourceCount, kOffset, kScale, kClipPlus, kClipMinus, kDrive, kWrap, kCrossfade, kCurve, kExp,
        kQuantize, kSampleHold, kDrift, kFadeIn, kFadeOut, kLag, kSmooth, kPeakHold, kViaCount
    };

    enum Destination {
        kNoDestination = 0, kDelay, kPitchDest, kCutoff, kReso, kAmp, kPan, kFiltAttack, kFiltHold, kFiltDecay,
        kFiltRelease, kAmpAttack, kAmpHold, kAmpDecay, kAmpRelease, kLfo3Rate, kLfo4Rate, kBusADest, kBusBDest,
        kDestinationCount
    };

    enum SourceClass { kUnipolar = 0, kBipolar, kPitchLike };

    static constexpr int kZoneCount = 20;
    static constexpr float kZoneCentres[kZoneCount] = { 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f / 3.0f,
                                                        2.0f / 3.0f, 1.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f,
                                                        0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f };
    static constexpr float kZoneWidths[kZoneCount] = { 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5 };

    ModMatrix() { setControlRate(kDefaultControlRate); }
    virtual ~ModMatrix() = default;

    void setRowParameter(int index, int step, float v);
    // Destinations a row may name: 0..count − 1, where count is kDestinationCount (the default)
    // or one more for an owner that adds its own destination.
    void setDestinationCount(int count);
    int getDestinationCount() const { return destinationCount; }
    const vqParameterType* getParameterType(int index) const;
    const ModMatrixRow& row(int r) const { return rows[r]; }
    int getRowsInUse() const { return rowsInUse; }
    std::int32_t getChangeCounter() const { return changeCounter; }

    // Fills the route from row r: operation, p, b and, when the operation changes, its state.
    // `scaledAmount` is the row's mapped amount as scaled by the owner. Time operations count
    // in this matrix's control rate.
    void prepareRoute(ModRoute& route, int r, float scaledAmount, const float* x, const float* w, float* dest) const;
    // The same from a row held elsewhere (an owner's own routes that use the matrix operations).
    void prepareRoute(ModRoute& route, const ModMatrixRow& row, float scaledAmount, const float* x, const float* w,
                      float* dest) const;

    static SourceClass classOf(int source);
    static float pitchAmount(float v);
    static float cutoffAmount(float v);
    static float bipolarAmount(float v);
    static float rateAmount(float v);
    static float mapAmount(int destination, float v);

    // The control rate this matrix's time operations count in (owner's thread, from its
    // prepare); a rate that is not positive and finite is ignored.
    void setControlRate(float rate);
    float getControlRate() const { return controlRate; }
    // The per-tick step of a time operation at v: a period of 0.01 × 10^(4v) s, 0 from 0.99 on.
    float opRate(float v) const;
    float opRateFast(float v) const;

    static const vqParameterTypeString* typeSources();
    static const vqParameterTypeString* typeVias();
    static const vqParameterTypeString* typeDestinations();
    static const vqParameterTypeString* typeZones();
    static const ModMatrixRow::vqParameterTypeExpInf* typeTime();

private:
    void updateRowsInUse(int r);
    void updateMode(ModMatrixRow& row);

    ModMatrixRow rows[kRows];
    std::int32_t rowsInUse = 0;
    std::int32_t changeCounter = 0;
    std::int32_t destinationCount = kDestinationCount;
    float controlRate = kDefaultControlRate;
    float logRateBase = 0.0f; // ln(100 / control rate)
};

} // namespace Ysk::Z5M
