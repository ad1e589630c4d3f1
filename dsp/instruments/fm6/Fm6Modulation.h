#pragma once
// The FM6 instrument's modulation machinery: the offset and scale arrays every reader of the
// first 222 rows goes through, the 32-slot matrix with its four types and fifteen shapes, the
// LFOs, the ramps and the note counters. Plain values owned by the engine or one voice and run
// on the audio thread at control rate; the meters are the one part another thread reads.

#include "dsp/instruments/fm6/Fm6ParameterTable.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M::FM6 {

namespace Fm6Source {
constexpr int kNone = 0;
constexpr int kModWheel = 1;
constexpr int kExpression = 2;
constexpr int kBreath = 3;
constexpr int kCC4 = 4;
constexpr int kCC68 = 5;
constexpr int kCC65 = 6;
constexpr int kCC66 = 7;
constexpr int kChannelPressure = 8;
constexpr int kPolyPressure = 9;
constexpr int kPitchBend = 10;
constexpr int kEnvelope = 11; // 6 sources
constexpr int kRamp = 17;     // 2
constexpr int kMacro = 19;    // kMacroCount
constexpr int kMacroCount = 8;
constexpr int kLfo = 27;      // 2
constexpr int kNote = 29;
constexpr int kVelocity = 30; // 2
constexpr int kRandom = 32;   // 2
constexpr int kNoteCount = 34; // 2
constexpr int kCount = kFm6MatrixSources;
// Sources known when a note starts: the controllers and the note-time values.
constexpr bool isNoteTime(int source) { return (source >= kModWheel && source <= kPitchBend) || source >= kNote; }
// Sources the engine sets from MIDI itself and each voice copies: the controllers but poly
// aftertouch, and pitch bend.
constexpr bool isEngineController(int source)
{
    return (source >= kModWheel && source <= kChannelPressure) || source == kPitchBend;
}
} // namespace Fm6Source

enum class Fm6ModType : std::uint32_t { kBipolar = 0, kUnipolar, kBipolarScaled, kUnipolarReverse };

struct Fm6ModArrays {
    static constexpr int kRows = Fm6Row::kMatrixTargetCount;
    // Rows a voice modulates at every control tick; the rest (the ramps, glide and the sample rows
    // but transpose and fine tune) keep what the note-start pass gave them.
    static constexpr int kVoiceRows = Fm6Row::kRamp;

    float offset[kRows];
    float scale[kRows];
    float source[Fm6Source::kCount];
    float amount[kFm6MatrixSlots];

    Fm6ModArrays() { clear(); }
    void clear();
    void resetRows(int from, int to);
    // clamp(value × scale + offset) to 0..1 (NaN reads 0).
    float modulated(int row, float value) const;
};

struct Fm6ModSlot {
    std::uint32_t source = 0;
    std::int64_t target = Fm6Row::kFmScaling;
    std::uint32_t type = 0;
    float min = 0.0f;
    float max = 1.0f;
    bool enabled = false;
    std::uint32_t shaper = 0;
    float shapingAmount = 1.0f;
};

// Per matrix slot: the shaped source and the modulated target, read by the owner's thread.
struct Fm6Meters {
    std::atomic<float> values[kFm6MatrixSlots][2];
    Fm6Meters() { clear(); }
    void clear();
};

enum class Fm6Shape : std::uint32_t {
    kOff = 0, kSquare, kCubic, kInvSquare, kInvCubic, kSquareRoot, kCubeRoot, kSine, kDoubleSine,
    kQuantize0025, kQuantize0050, kQuantize0075, kQuantize2550, kQuantize5075, kQuantize75100, kCount
};

float fm6ShapeCurve(std::uint32_t shaper, float x);

// The matrix over the arrays' sources and amounts. The engine pass handles all 222 rows; a voice
// pass rows 0..207 and the sample transpose and fine tune. noteTimeOnly skips sources not known at
// note start.
void fm6ApplyModMatrix(Fm6ModArrays& arrays, const Fm6ModSlot* slots, bool enginePass, bool noteTimeOnly,
                       Fm6Meters* meters);

struct Fm6Lfo {
    enum Wave : std::uint32_t { kRampUp = 0, kRampDown, kTriangle, kSine, kSquare, kRandom1, kRandom2 };
    static constexpr int kCycleUnits = 2; // the phase runs −1..1

    float increment = 0.0f;
    float phase = 0.0f;
    float lastPhaseRow = 0.0f;
    float pendingPhase = 0.0f;
    float currentRandom = 0.5f;
    float previousRandom = 0.5f;
    std::uint32_t wave = kRampUp;
    float level = 1.0f;
    std::int64_t delay = 0;
    float fadeLevel = 1.0f;
    float fadeTarget = 1.0f;
    float fadeIncrement = 0.0f;
    std::int64_t fadeCount = -1;
    float output = 0.5f;

    // rate in Hz; phaseRow and levelRow already modulated.
    void setSettings(std::uint32_t newWave, float rate, float sampleRate, float phaseRow, float levelRow);
    // At note start: delay and fade-in in control ticks.
    void start(std::int64_t delayTicks, std::int64_t fadeTicks);
    // One control tick; 0 while the delay runs.
    float tick();
};

struct Fm6Ramp {
    float curve = 0.0f;
    float position = 1.0f;
    float target = 1.0f;
    float increment = 0.0f;
    std::int64_t count = -1;
    float output = 1.0f;

    void start(std::int64_t ticks);
    // One control tick; the shaped output.
    float tick();
    float shaped(float x) const;
};

struct Fm6NoteCounter {
    enum Mode : std::uint32_t { kWrap = 0, kRandom, kPingPong };
    static constexpr int kMinSteps = 2;
    static constexpr int kMaxSteps = 16;

    std::int32_t steps = kMinSteps;
    float position = 0.0f;
    float step = 1.0f;
    std::uint32_t mode = kWrap;

    void setRange(int n);
    // The position before advancing.
    float next();
};

// Cycles per beat of the tempo divisions "8/4" .. "16"; 0 for a step outside them.
float fm6CyclesPerBeat(int division);
// Control ticks of a time in ms at the sample rate (64 samples a tick).
std::int64_t fm6ControlTicks(float milliseconds, float sampleRate);

} // namespace Ysk::Z5M::FM6
