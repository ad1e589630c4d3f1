#pragma once
// How a modern-analogue matrix row or controller route acts: the source, control-source and
// destination steps, the ten curve kinds, the row depth shaping, the control-modulated amount
// and the curve kind a row's destination and source choose. Constant data and pure functions.

#include <cstdint>

namespace Ysk::Z5M::ModernAnalogV2MatrixCurves {

constexpr int kSourceCount = 33;
constexpr int kControlSourceCount = 18;
constexpr int kDestinationCount = 69;

// Modulation source steps ("None" .. "Seq Gate").
enum Source {
    kSourceNone = 0,
    kMacro1 = 1,
    kMacro4 = 4,
    kEnv1 = 5,
    kEnv3 = 7,
    kSlopeEnv = 8,
    kSpikeEnv = 9,
    kLfo1 = 10,
    kLfo2 = 11,
    kModLfo1 = 12,
    kModLfo2 = 13,
    kRandom1 = 14,
    kRandom2 = 15,
    kVelo = 16,
    kKey = 17,
    kGate = 18,
    kNoteAlt = 19,
    kWheel = 20,
    kAftertouch = 21,
    kExpression = 22,
    kPolyPressure = 23,
    kSoftPedal = 24,
    kPitchBend = 25,
    kPitchBendAbs = 26,
    kCc65 = 27,
    kSeqCtrl1 = 28,
    kSeqCtrl2 = 29,
    kSeqNote = 30,
    kSeqVel = 31,
    kSeqGate = 32
};

// Destination steps that choose a curve kind or act at voice start.
enum Destination {
    kDestinationNone = 0,
    kAmp = 1,
    kPan = 2,
    kPitch = 3,
    kUnisonDelay = 6,
    kCutoff = 7,
    kCutoff2 = 9,
    kFirstRate = 17,
    kLastRate = 22,
    kOsc1Pitch = 23,
    kOsc1P1 = 24,
    kOsc2Pitch = 30,
    kOsc2P1 = 31,
    kFirstMix = 38,
    kLastMix = 44,
    kFilt1Mix = 53,
    kFilt2Mix = 54,
    kPostMix = 57,
    kEnv1Attack = 58,
    kEnv2Attack = 61,
    kEnv3Attack = 64
};

// Control-source steps ("None", "Macro1".."Macro4", "Velo", "Key", "Wheel", "AT", "Expr",
// "Env 1".."Env 3", "Slope", "LFO 1", "LFO 2", "Mod LFO 1", "Mod LFO 2") as source steps.
constexpr int kControlSources[kControlSourceCount] = { kSourceNone, 1, 2, 3, 4, kVelo, kKey, kWheel, kAftertouch,
                                                       kExpression, 5, 6, 7, kSlopeEnv, kLfo1, kLfo2, kModLfo1,
                                                       kModLfo2 };

// Curve kind constants.
constexpr float kCutoffDepth = 3.80045f;
constexpr float kSemitone = 1.0594631f;
constexpr float kNoteSteps = 48.0f;
constexpr float kNoteCentre = 24.0f;
constexpr float kDepthExponent = 2.5f;

// The result of curve kind on the destination's present value b with amount a and source value m;
// an unknown kind leaves b.
float apply(int kind, float b, float a, float m);

// A row's depth from its depth parameter v (0..1): sign(d) × |d|^2.5 with d = 2v − 1.
float rowDepth(float v);

// The control kind of a control-source step: 2 macro, 1 a bipolar modulator (Slope, LFOs,
// Mod LFOs), 0 any other.
int controlKind(int controlSourceStep);

// The row's amount from its depth D, the control kind, the control value c and control depth M;
// hasControl is false for control source "None".
float controlledAmount(float D, bool hasControl, int kind, float c, float M);

// The curve kind of a row from its destination and source; electric1 / electric2 say that
// oscillator 1 / 2 plays the Electric shape.
int rowKind(int destination, int source, bool electric1, bool electric2);

inline bool isMacro(int source) { return source >= kMacro1 && source <= kMacro4; }

} // namespace Ysk::Z5M::ModernAnalogV2MatrixCurves
