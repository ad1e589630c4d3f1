/*
 * Runs a polyphonic synthesizer: settings and MIDI come in, and voices borrowed from the patch's
 * pool read the fields kept here while they sound. derive turns a normalised setting into such
 * fields, and rows that depend on another are derived again through reapply. handleMidi decodes a
 * message and starts, retriggers or releases voices, at once or through the timed event queue.
 * renderVoices first works off pending events, then mixes the chain, frees finished voices and
 * lastly moves the shared LFO clocks. prepare must run before sound, since it sizes the doubler
 * memory and redoes the values tied to the sample rate.
 */
#include "dsp/instruments/analoguepoly/AnaloguePoly.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace Ysk::Z5M {

namespace {

// Pitches are kept as the natural logarithm of frequency over sample rate, so intervals are added
// instead of multiplied: twelve of these make kPolyOctave, a doubling.
constexpr float kPolySemitone = 0.057762265f; // ln 2 / 12
constexpr float kPolyOctave = 0.6931472f;     // ln 2
constexpr float kPolyLn1000 = 6.9077554f;
constexpr float kPolyLn2000 = 7.6009026f;
constexpr float kPolyLnTwoPi = 1.8378771f;
constexpr float kPolyMiddleCHz = 261.62558f;
constexpr float kPolyWarpSpan = 5.7564626f;
constexpr float kPolyWarpRate = 2.2675737e-5f; // 1 / 44100
constexpr float kPolyDriftRate = 500.0f / 44100.0f;
constexpr float kPolyDriftFloorMs = 20.0f;
constexpr float kPolyLfoMinHz = 0.01f;
constexpr float kPolyLfoSpanHz = 19.99f;
constexpr float kPolyWideSemitones = 70.0f;
constexpr float kPolyFineSemitones = 12.0f;
constexpr float kPolyMicroOctaves = 0.0051f;
constexpr float kPolyShapeScale = 2.99f;
constexpr float kPolyShapeOffset = 0.9986f;
// Added to squared levels so that a setting of 0 still gives a value above zero.
constexpr float kPolyLevelFloor = 1e-8f;
constexpr float kPolyStepSnap = 0.01f;
constexpr float kPolyHoldSpanMs = 30000.0f;
constexpr float kPolyHoldFloorMs = 100.0f;
constexpr float kPolyReleaseSpanMs = 10000.0f;
constexpr float kPolyReleaseFloorMs = 20.0f;
constexpr float kPolyDeclickRate = 4000.0f;
constexpr float kPolyEqFrequencyRate = 10.0f;
constexpr double kPolySemitoneRatio = 1.0594630943592953;
constexpr int kPolyRangeSteps = 5;
constexpr int kPolyLfoDestCount = 4;
constexpr int kPolyShapeSteps = 6;
constexpr float kPolyBendRangeScale = 24.0f;
constexpr int kPolyTagDoubling = 25;
constexpr int kPolyTagQuad = 141;
constexpr int kPolyTagSingle = 116;
// Lengths in quarter-note beats, in the same order as the labels of kPolyBeatType: 8/4 is 8, 1/4
// is 1, 1/32 is 0.125. The two lists must be changed together.
constexpr float kPolyBeatLengths[AnaloguePoly::kBeatCount] = {
    8.0f, 6.0f, 5.0f, 4.0f, 3.5f, 3.0f, 2.5f, 2.0f, 1.5f, 4.0f / 3.0f,
    1.0f, 0.75f, 2.0f / 3.0f, 0.5f, 0.375f, 1.0f / 3.0f, 0.25f, 0.1875f, 1.0f / 6.0f, 0.125f};
// LFO 1 destinations: bus code and scale.
constexpr int kPolyLfo1Codes[kPolyLfoDestCount + 1] = {0, 1, 6, 11, 12};

const vqParameterTypeString kPolyVoicesType("Legato|Retrigger|2 Voices|3 Voices|4 Voices", -1);
const vqParameterTypeString kPolyMoreVoicesType(
    "Legato|Retrigger|2 Voices|3 Voices|4 Voices|5 Voices|6 Voices|7 Voices|8 Voices|9 Voices|10 Voices", -1);
const vqParameterTypeString kPolyOsc1RangeType("Wide|32'|16'|8'|4'|2'", -1);
const vqParameterTypeString kPolyOffOnType("Off|On", -1);
const vqParameterTypeString kPolyOsc2RangeType("LFO|32'|16'|8'|4'|2'", -1);
const vqParameterTypeString kPolyEnv3DestType("Off|Pitch|Osc 2 Pitch|LFO 1 Rate|LFO 2 Rate|Quad Detune|Osc 1 Shape|"
                                              "Osc 2 Shape|Osc 1 Level|Osc 2 Level|Ring Level",
                                              -1);
const vqParameterTypeString kPolyLfo1DestType("Off|Pitch|Filter|Level|Pan", -1);
const vqParameterTypeString kPolyLfoShapeType("Sine|Square|Saw Up|Saw Down|Pump|S & H|Drift", -1);
const vqParameterTypeString kPolyModDestType("Pitch|Osc 1 Shape|Osc 2 Shape|Osc 1 Pitch|Osc 2 Pitch|LPF|Quad Detune|"
                                             "Osc 2 EQ Freq|Osc 2 EQ Gain|Ring Level",
                                             -1);
const vqParameterTypeString kPolyModSourceType("Filter Env|Amp Env|Osc 1|Osc 2", -1);
const vqParameterTypeString kPolyVeloDestType("Amp|Cutoff|Osc 1 Shape|Osc 2 Shape|Osc 1 & 2 Shape", -1);
const vqParameterTypeString kPolyControllerDestType("LFO 1 Depth|Cutoff|Osc 1 Shape|Osc 2 Shape|Osc 1 & 2 Shape", -1);
const vqParameterTypeString kPolyBeatType("8/4|6/4|5/4|4/4|7/8|3/4|5/8|2/4|1/4D|1/2T|1/4|1/8D|1/4T|1/8|1/16D|1/8T|"
                                          "1/16|1/32D|1/16T|1/32",
                                          -1);
const vqParameterTypePercent kPolyPercentType;
const vqParameterTypeBiPercent kPolyBiPercentType;
const vqParameterTypeBiSquared kPolyFineType(nullptr, "%.2f", -12.0f, 12.0f);
// The range has to agree with kPolyWideSemitones, which derive applies to the same row.
const vqParameterTypeFloat kPolyWideFineType("semi", "%.2f", -70.0f, 70.0f);
// Shows the law that derive and applyLfoRate compute themselves: kPolyLfoSpanHz times the square
// of the setting plus kPolyLfoMinHz, so 0.01 to 20 Hz.
const vqParameterTypeSquared kPolyHzType("Hz", "%.2f", 0.01f, 20.0f);
const vqParameterTypeOnOff kPolyOnOffType;
const vqParameterTypeInt kPolyBendRangeType("%d", nullptr, 0, 12, 1);
const vqParameterTypeInt kPolyPhaseType("%d", "degrees", 0, 360, 10);
const vqParameterTypeFloat kPolyEqGainType("dB", "%.f", -48.0f, 48.0f);
const vqParameterTypeExp kPolyEqFreqType("Hz", "%.0f", 25.0f, 10000.0f);
const vqParameterTypeFloat kPolySlopeType("dB/oct", "%.0f", 0.0f, 24.0f);
const vqParameterTypeSquared kPolyEnv3TimeType("ms", "%.0f", 0.0f, 5000.0f);
const vqParameterTypedB kPolyLevelType("dB", "%+.1f", -100.0f, 12.0f, nullptr);
const vqParameterTypePlimsyLFOFade kPolyFadeType;
const AnaloguePoly::vqParameterTypeWarpedExp kPolyWarpedType;
const AnaloguePoly::vqParameterTypePlimsyWave kPolyTriWaveType("Tri");
const AnaloguePoly::vqParameterTypePlimsyWave kPolyNoiseWaveType("Noise");

// The dynamic rows.
constexpr int kPolyDynamicRows[] = {AnaloguePoly::kOsc1Fine, AnaloguePoly::kOsc2Fine, AnaloguePoly::kModLfoRate,
                                    AnaloguePoly::kModLfo2Rate, AnaloguePoly::kVeloDepth, AnaloguePoly::kVeloDepth2};

// Samples of exp at kExpTableScale points per unit, beginning at -kExpTableOffset; tableExp reads
// between them.
struct PolyExpTable {
    std::array<float, AnaloguePoly::kExpTableSize> values{};
    PolyExpTable()
    {
        for (int i = 0; i < AnaloguePoly::kExpTableSize; ++i)
            values[static_cast<std::size_t>(i)] =
                std::exp(static_cast<float>(i) / AnaloguePoly::kExpTableScale - AnaloguePoly::kExpTableOffset);
    }
};

const PolyExpTable& polyExpTable()
{
    // The AnaloguePoly constructor calls this once, so the table is filled before a voice asks for
    // it while rendering.
    static const PolyExpTable table; // built once, thread-safe
    return table;
}

float polyBipolarSquared(float v)
{
    // Squares the distance from the centre but keeps its sign, giving fine control near the
    // middle: 0.75 becomes 0.25, 0.25 becomes -0.25, and the ends stay at 1 and -1.
    const float b = 2.0f * v - 1.0f;
    return b * std::fabs(b);
}

// The envelope and glide law: a one-pole coefficient per millisecond tick.
float polyWarp(float v)
{
    // A larger v gives a slower coefficient. At v = 0 the inner exponential is 100000 and the
    // result about 0.896, at 0.5 it is 316 and the result about 0.0071, and at 1 it is 1 and the
    // result about 0.000023.
    const float t = kPolyWarpSpan * polyBipolarSquared(v);
    return 1.0f - std::exp(-std::exp(kPolyWarpSpan - t) * kPolyWarpRate);
}

// Hundredths of a semitone, half away from zero.
float polyRoundCents(float x)
{
    // The cast cuts towards zero, so the half must carry the sign of x: -0.126 becomes -13.1, then
    // -13, then -0.13.
    const float scaled = x * 100.0f + (x < 0.0f ? -0.5f : 0.5f);
    return static_cast<float>(static_cast<int>(scaled)) * 0.01f;
}

int polyRound(float x)
{
    // Right for values from zero up; a negative x would be cut towards zero. The caller in
    // applyLfoRate passes 0 to 19.
    return static_cast<int>(x + 0.5f);
}

float polyFinite(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

} // namespace

// ---- Value types ----

float AnaloguePoly::vqParameterTypeWarpedExp::toPlain(float v) const
{
    // Bends the position before the exponential law sees it: a setting of 0.75 is read as 0.625 of
    // the exponential range.
    return vqParameterTypeExp::toPlain((polyBipolarSquared(v) + 1.0f) * 0.5f);
}

float AnaloguePoly::vqParameterTypeWarpedExp::parseValue(const char* text, float current) const
{
    // The base type answers on the unbent scale, so the bend has to be undone with a signed square
    // root: 0.625 gives y = 0.25, a root of 0.5 and a setting of 0.75.
    const float u = vqParameterTypeExp::parseValue(text, current);
    // current is already a position on this type's own scale and must not be bent a second time.
    if (u == current)
        return u;
    const float y = 2.0f * u - 1.0f;
    const float root = std::sqrt(std::fabs(y));
    return ((y < 0.0f ? -root : root) + 1.0f) * 0.5f;
}

void AnaloguePoly::vqParameterTypePlimsyWave::formatValue(char* out, std::size_t capacity, float v) const
{
    // Three sections of 100 points each are laid over the range 0 to 1. The clamp keeps the cast
    // to int defined for huge values, and a non-finite v is shown as 0.
    const float scaled = std::isfinite(v) ? std::clamp(300.0f * v + 0.5f, -1e6f, 1e6f) : 0.0f;
    const int n = static_cast<int>(scaled);
    const int q = n / 100;
    const int r = n % 100;
    const char* label = getFormat() != nullptr ? getFormat() : "";
    // The exact section borders carry plain names; between them the percentage leads to the next
    // shape. 0.1 gives n = 30 and "30% Saw", 0.5 gives 150 and "50% Square", 0.9 gives 270 and
    // "15% Pulse". Values below zero count past the first label: n = -29 reads 129%.
    if (n == 0)
        ValueText::copy(out, capacity, label);
    else if (n == 100)
        ValueText::copy(out, capacity, "Saw");
    else if (n == 200)
        ValueText::copy(out, capacity, "Square");
    else if (n == 300)
        ValueText::copy(out, capacity, "1% Pulse");
    else if (q <= 0 && r <= 0)
        ValueText::writeFormatted(out, capacity, "%d%% %s", 100 - r, label);
    else if (q == 1 && r <= 0)
        ValueText::writeFormatted(out, capacity, "%d%% Saw", 100 - r);
    else if (q == 0)
        ValueText::writeFormatted(out, capacity, "%d%% Saw", r);
    else if (q == 1)
        ValueText::writeFormatted(out, capacity, "%d%% Square", r);
    else
        ValueText::writeFormatted(out, capacity, "%d%% Pulse", 50 - r / 2);
}

// ---- Shared tables ----

float AnaloguePoly::tableExp(float x)
{
    // Stops one entry short of the end, because the interpolation also reads entry i + 1. A larger
    // x saturates at this point, and an x below -kExpTableOffset gets the first entry.
    constexpr float kLast = static_cast<float>(kExpTableSize - 2);
    float position = (x + kExpTableOffset) * kExpTableScale;
    if (!(position >= 0.0f))
        position = 0.0f; // NaN too
    if (position > kLast)
        position = kLast;
    const int i = static_cast<int>(position);
    const float f = position - static_cast<float>(i);
    const auto& t = polyExpTable().values;
    const float a = t[static_cast<std::size_t>(i)];
    return a + (t[static_cast<std::size_t>(i) + 1] - a) * f;
}

float AnaloguePoly::drift(float counter)
{
    // Makes a random-looking value from 0 to 1 out of the counter alone, so equal counters give
    // equal values. The counter is folded into a ramp up to 400 and back, which repeats after 800
    // steps.
    const float t = std::fmod(counter, 400.0f);
    const float s = std::fmod(counter, 800.0f) <= 400.0f ? t : 400.0f - t;
    // The large factor leaves only the fast-moving remainder of the root, from -1 to just under 1.
    // Counter 2 gives 1414.21, a remainder of 0.21 and w = -0.79, and the parabola below turns
    // that into about 0.16.
    const float w = std::fmod(std::sqrt(std::fabs(s)) * 1000.0f, 2.0f) - 1.0f;
    return ((1.0f - std::fabs(w)) * 4.0f * w + 1.0f) * 0.5f;
}

float AnaloguePoly::beatLength(int entry)
{
    // Entries outside the table take the nearest end.
    return kPolyBeatLengths[std::clamp(entry, 0, kBeatCount - 1)];
}

// ---- Construction ----

AnaloguePoly::AnaloguePoly(vqDSP_Parent* parent, vqStreamInfo* info) : DAXVoiceManagedDSP(parent, info)
{
    // The rows stand in the order of the parameter indices that table, values and derive share, so
    // a new row must go in at its index. Each velocity, mod wheel and aftertouch depth must stay
    // directly behind its destination, because the route methods find it at destination + 1.
    const auto rows = parameterTable<kParameterCount>({
        param("Polyphony").type(&kPolyVoicesType).byDefault(1.0f),
        param("GlideAll").named("Glide All").type(&kPolyOnOffType),
        param("PitchBendRange").named("Bend Range").type(&kPolyBendRangeType).byDefault(0.2f),
        param("Doubling").type(&kPolyOnOffType).byDefault(1.0f),
        param("DoublingDetune").named("Doubling Detune").type(&kPolyPercentType).byDefault(0.25f),
        param("GlideTime").named("Glide Time").type(&kPolyWarpedType).byDefault(0.1f),
        param("Osc1Range").named("Osc 1 Octave").type(&kPolyOsc1RangeType).hint(1).byDefault(0.6f),
        param("Osc1Fine").named("Osc 1 Fine").type(&kPolyFineType).hint(1).byDefault(0.5f),
        param("Osc1Shape").named("Osc 1 Shape").type(&kPolyTriWaveType).hint(1).byDefault(0.334f),
        param("Osc1EnvShape").named("Osc 1 F-Env to Shape").type(&kPolyBiPercentType).hint(1).byDefault(0.5f),
        param("Osc1Quad").named("Osc 1 Quad").type(&kPolyOffOnType).hint(1),
        param("Osc1QuadDetune").named("Quad Detune").type(&kPolyPercentType).hint(1).byDefault(0.25f),
        param("SubOscShape").named("Sub Osc Shape").type(&kPolyTriWaveType).hint(1).byDefault(0.334f),
        param("Osc2Range").named("Osc 2 Octave").type(&kPolyOsc2RangeType).hint(1).byDefault(0.6f),
        param("Osc2Fine").named("Osc 2 Fine").type(&kPolyFineType).hint(1).byDefault(0.5f),
        param("Osc2MicroDetune").named("Osc 2 Micro Detune").type(&kPolyPercentType).hint(1).byDefault(0.25f),
        param("Osc2Shape").named("Osc 2 Shape").type(&kPolyNoiseWaveType).hint(1).byDefault(0.334f),
        param("Osc2EnvShape").named("Osc 2 F-Env to Shape").type(&kPolyBiPercentType).hint(1).byDefault(0.5f),
        param("Osc2Sync").named("Osc 2 Sync").type(&kPolyOnOffType).hint(1),
        param("Osc2Phase").named("Osc 2 Phase").type(&kPolyPhaseType).hint(1),
        param("VoiceEQGain").named("Osc 2 EQ Gain").type(&kPolyEqGainType).hint(1).byDefault(0.5f),
        param("VoiceEQFreq").named("Osc 2 EQ Freq").type(&kPolyEqFreqType).hint(1).byDefault(0.6f),
        param("VoiceEQKeytrack").named("Osc 2 EQ Keytrack").type(&kPolyPercentType).hint(1),
        param("VoiceEQDrive").named("Osc 2 EQ Drive").type(&kPolyPercentType).hint(1),
        param("MixOsc1").named("Osc 1 Level").type(&kPolyPercentType).hint(1).byDefault(1.0f),
        param("MixOsc2").named("Osc 2 Level").type(&kPolyPercentType).hint(1).byDefault(1.0f),
        param("MixSubOsc").named("Sub Osc Level").type(&kPolyPercentType).hint(1),
        param("MixRing").named("Ring Mod Level").type(&kPolyPercentType).hint(1),
        param("MixDrive").named("Mixer Drive").type(&kPolyPercentType).hint(1),
        param("LpfCutoff").named("LPF Cutoff").type(&kPolyPercentType).hint(2).byDefault(1.0f),
        param("LpfReso").named("LPF Reso").type(&kPolyPercentType).hint(2),
        param("LpfSlope").named("LPF Slope").type(&kPolySlopeType).hint(2).byDefault(1.0f),
        param("LpfDrive").named("LPF Saturation").type(&kPolyPercentType).hint(2),
        param("LpfEnv").named("LPF Env").type(&kPolyBiPercentType).hint(2).byDefault(0.5f),
        param("LpfKey").named("LPF Keytrack").type(&kPolyPercentType).hint(2).byDefault(1.0f),
        param("Env1Att").named("Filter Attack").type(&kPolyWarpedType).hint(3),
        param("Env1Dec").named("Filter Decay").type(&kPolyWarpedType).hint(3).byDefault(0.5f),
        param("Env1Sus").named("Filter Sustain").type(&kPolyPercentType).hint(3),
        param("Env1Rel").named("Filter Release").type(&kPolyWarpedType).hint(3).byDefault(0.25f),
        param("Env2Att").named("Amp Attack").type(&kPolyWarpedType).hint(3),
        param("Env2Dec").named("Amp Decay").type(&kPolyWarpedType).hint(3).byDefault(0.5f),
        param("Env2Sus").named("Amp Sustain").type(&kPolyPercentType).hint(3).byDefault(1.0f),
        param("Env2Rel").named("Amp Release").type(&kPolyWarpedType).hint(3),
        param("Env3StartLevel").named("Env 3 Start Level").type(&kPolyBiPercentType).hint(3).byDefault(0.5f),
        param("Env3AttackTime").named("Env 3 Start Time").type(&kPolyEnv3TimeType).hint(3),
        param("Env3Slope1").named("Env 3 Slope Hold").type(&kPolyBiPercentType).hint(3).byDefault(0.5f),
        param("Env3Slope2").named("Env 3 Slope Release").type(&kPolyBiPercentType).hint(3).byDefault(0.5f),
        param("Env3Dest").named("Env 3 Destination").type(&kPolyEnv3DestType).hint(3),
        param("LFO1Dest").named("LFO 1 Dest").type(&kPolyLfo1DestType).hint(4).byDefault(0.333f),
        param("LFO1Depth").named("LFO 1 Depth").type(&kPolyPercentType).hint(4),
        param("LFO1DepthFade").named("LFO 1 Depth Fade").type(&kPolyFadeType).hint(4).byDefault(0.5f),
        param("ModLfoMode").named("LFO 1 Sync").type(&kPolyOffOnType).hint(4),
        param("ModLfoRate").named("LFO 1 Rate").type(&kPolyHzType).hint(4).byDefault(0.524f),
        param("ModLfoShape").named("LFO 1 Shape").type(&kPolyLfoShapeType).hint(4),
        param("Mod1Dest").named("Mod Dest").type(&kPolyModDestType).hint(4),
        param("Mod1Source").named("Mod Source").type(&kPolyModSourceType).hint(4),
        param("Mod1Depth").named("Mod Depth").type(&kPolyBiPercentType).hint(4).byDefault(0.5f),
        param("Mod2Dest").named("LFO 2 Dest").type(&kPolyModDestType).hint(4).byDefault(1.0f),
        param("Mod2Depth").named("LFO 2 Depth").type(&kPolyPercentType).hint(4),
        param("LFO2DepthFade").named("LFO 2 Depth Fade").type(&kPolyFadeType).hint(4).byDefault(0.5f),
        param("ModLfo2Mode").named("LFO 2 Sync").type(&kPolyOffOnType).hint(4),
        param("ModLfo2Rate").named("LFO  2 Rate").type(&kPolyHzType).hint(4).byDefault(0.524f),
        param("ModLfo2Shape").named("LFO 2 Shape").type(&kPolyLfoShapeType).hint(4),
        param("AmpShape").named("Amp Shape").type(&kPolyPercentType).hint(5),
        param("AmpLevel").named("Amp Level").type(&kPolyLevelType).hint(5).byDefault(0.5f),
        param("Width").named("Stereo Width").type(&kPolyPercentType).hint(5).byDefault(0.7f),
        param("VeloDest").named("Velo 1 Dest").type(&kPolyVeloDestType).hint(6),
        param("VeloDepth").named("Velo 1 Depth").type(&kPolyPercentType).hint(6).byDefault(0.5f),
        param("VeloDest2").named("Velo 2 Dest").type(&kPolyVeloDestType).hint(6),
        param("VeloDepth2").named("Velo 2 Depth").type(&kPolyPercentType).hint(6),
        param("MWDest").named("MW Dest").type(&kPolyControllerDestType).hint(6),
        param("MWDepth").named("MW Depth").type(&kPolyBiPercentType).hint(6).byDefault(0.5f),
        param("ATDest").named("AT Dest").type(&kPolyControllerDestType).hint(6),
        param("ATDepth").named("AT Depth").type(&kPolyBiPercentType).hint(6).byDefault(0.5f),
    });
    std::memcpy(table, rows.data(), sizeof(table));
    // The rows whose type follows another setting: this instance's own copies.
    SwitchedDescriptor::addVariants(switched, table[kPolyphony], &kPolyMoreVoicesType);
    // Each row below gets a second type here; derive and the route methods pick between the two
    // with SwitchedDescriptor::select when the setting they follow changes.
    SwitchedDescriptor::addVariants(switched, table[kOsc1Fine], &kPolyWideFineType);
    SwitchedDescriptor::addVariants(switched, table[kOsc2Fine], &kPolyHzType);
    SwitchedDescriptor::addVariants(switched, table[kModLfoRate], &kPolyBeatType);
    SwitchedDescriptor::addVariants(switched, table[kModLfo2Rate], &kPolyBeatType);
    SwitchedDescriptor::addVariants(switched, table[kVeloDepth], &kPolyBiPercentType);
    SwitchedDescriptor::addVariants(switched, table[kVeloDepth2], &kPolyBiPercentType);
    useInstanceDescriptors(switched);
    declareParameters(table, kParameterCount, kParameterCount);
    (void)polyExpTable();
    // The fixed seed gives each instance the same random table.
    FastNoise16 noise(FastNoise16::kDefaultSeed);
    for (float& r : randomTable)
        r = noise.next();
    // The two LFOs begin 50 entries apart, so that they do not walk through the random table in
    // step.
    lfos[0].randomIndex = 0;
    lfos[1].randomIndex = 50;
    patch = Z5Patch::fromParent(parent);
    // Must come before voices are used, since it sets the pool pointer and empties the chain.
    attach(patch);
    // Remembers whether a pool block can hold this instrument's voice state; noteOn refuses to
    // play when it cannot.
    poolFits = VoiceState::fits(patch, "AnaloguePoly");
    heldNotes.setMode(0);
    // Has to precede the derive loop, which uses middleC, the inverse rate and the other
    // rate-based values.
    retakeStreamValues();
    for (int i = 0; i < kParameterCount; ++i)
        derive(i, values[i]);
    // Zero differs from every count that derive can produce, so the next Polyphony value registers
    // as a change.
    voiceCount = 0; // until prepared
    polyphonyChanged = false;
}

AnaloguePoly::~AnaloguePoly()
{
    // Voices go back while the tables and doubler memory they read through the engine still exist.
    releaseAll();
}

bool AnaloguePoly::isParameterInfoDynamic(int index)
{
    if (index == kPolyphony)
        return true; // switches once, on 'MrVc'
    for (int row : kPolyDynamicRows)
        if (row == index)
            return true;
    return false;
}

bool AnaloguePoly::setData(std::uint32_t id, const void*, std::int64_t)
{
    if (id != kVoiceListId)
        return false;
    // The id alone is the message and its payload is ignored. The longer list gives the stored
    // setting a new meaning, so Polyphony is derived again: 1.0 named 4 Voices before and names 10
    // Voices now. Nothing here switches back.
    moreVoices = true;
    SwitchedDescriptor::select(switched, this, observer.get(), kPolyphony, true);
    reapply(kPolyphony);
    return true;
}

void AnaloguePoly::resetToDefaults()
{
    vqDSP::resetToDefaults();
    // The fields the voices read are computed from values, so they must be refreshed after a
    // reset.
    for (int i = 0; i < kParameterCount; ++i)
        derive(i, values[i]);
}

void AnaloguePoly::retakeStreamValues()
{
    // Almost everything below divides by the rate, so a missing, zero, negative or non-finite one
    // is replaced by the default.
    rate = streamInfo != nullptr && streamInfo->sampleRate > 0.0f && std::isfinite(streamInfo->sampleRate)
               ? streamInfo->sampleRate
               : vqStreamInfo::kDefaultSampleRate;
    inverseRate = 1.0f / rate;
    driftScale = rate * kPolyDriftRate;
    lnTwentyOverRate = std::log(20.0f / rate);
    lnTenOverRate = std::log(10.0f / rate);
    middleC = std::log(kPolyMiddleCHz / rate);
    // Gain per sample of a decaying click remainder: about 0.913 at 44.1 kHz.
    declickDecay = std::exp(-kPolyDeclickRate / rate);
    eqFrequencySmoothing = kPolyEqFrequencyRate / rate;
}

bool AnaloguePoly::prepare(vqStreamInfo* info)
{
    vqDSP::prepare(info);
    // Queued events point at voices, so they are worked off before those voices are returned to
    // the pool.
    processQueuedEvents();
    releaseAll();
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kVoicesReset, -1, nullptr, 0, 0.0f);
    heldNotes.clear();
    sustain = false;
    modWheel = 0.0f;
    retakeStreamValues();
    // The doubler's read distance reaches 4000 samples at 44.1 kHz and grows with the rate.
    doublerLength = std::max(kDoublerMinLength,
                             static_cast<int>(std::ceil(2.0f * 4000.0f * rate / 44100.0f)) + kDoublerMargin);
    // A slot takes doublerLength + 1 floats; the extra one lies in front of the ring that
    // doublerRing hands out. The memory for all slots is taken and cleared here so that starting a
    // voice needs no allocation.
    doublerStorage.assign(static_cast<std::size_t>(kMaxVoices) * static_cast<std::size_t>(doublerLength + 1), 0.0f);
    for (Lfo& lfo : lfos) {
        lfo.phase = 0.0f;
        lfo.driftCountdown = 0;
        lfo.driftCurrent = lfo.driftPrevious = lfo.driftCounter = 0.0f;
    }
    // One sample left, so a drifting LFO completes its first tick at the start of the next block.
    for (int& left : driftMillisecondLeft)
        left = 1;
    // Comes after retakeStreamValues because pitches, cutoff and LFO increments contain the sample
    // rate.
    applyStoredValues(kParameterCount);
    setMaxVoices(voiceCount);
    // The voices were just released and the limit set, so renderVoices need not do it again.
    polyphonyChanged = false;
    return true;
}

void AnaloguePoly::tempoChanged(std::uint32_t changes, double positionJump)
{
    if (streamInfo == nullptr)
        return;
    // An unusable tempo leaves the last good factor in force.
    if (std::isfinite(streamInfo->tempo) && streamInfo->tempo > 0.0)
        tempoFactor = static_cast<float>(streamInfo->tempo * 0.0625 / 60.0);
    applyLfoRate(0, values[kModLfoRate]);
    applyLfoRate(1, values[kModLfo2Rate]);
    // Ordinary progress leaves the LFOs running. They are realigned when bit 4 is set, or when bit
    // 8 comes with a jump of more than 1.5 in either direction.
    const bool jumped = (changes & 4u) != 0 || ((changes & 8u) != 0 && std::fabs(positionJump) > 1.5);
    if (!jumped)
        return;
    // Song position in samples. The phases below are set to where they would stand had the LFO run
    // at its present increment since position zero.
    const double p = std::fabs(streamInfo->songPosition * streamInfo->samplesPerBeat);
    if (!std::isfinite(p))
        return;
    for (Lfo& lfo : lfos) {
        lfo.phase = polyFinite(static_cast<float>(std::fmod(static_cast<double>(lfo.increment) * p, 2.0)));
        lfo.driftCounter = static_cast<float>(std::fmod(p, 2.0));
    }
    // Sounding voices realign to the bar, in beats, instead of to the start of the song.
    const double position = streamInfo->songPosition - streamInfo->barStart;
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
        for (int i = 0; i < kLfoCount; ++i)
            VoiceState::of(v)->resyncLfo(i, position, lfos[i].beats);
}

// ---- Parameters ----

int AnaloguePoly::stepOf(int index, float v) const
{
    // The instance's switched type wins over the table's, because the same stored value can mean
    // another entry there. Rows without steps and non-finite values give 0, so derive can ask for
    // any row.
    const vqParameterInfo* info = switched.find(index);
    const vqParameterType* type = info != nullptr ? info->type : table[index].type;
    if (type == nullptr || type->getNumSteps() <= 0 || !std::isfinite(v))
        return 0;
    return std::clamp(type->toStep(v), type->getStepOffset(), type->getStepOffset() + type->getNumSteps());
}

void AnaloguePoly::setParameter(int index, float value)
{
    if (index < 0 || index >= kParameterCount)
        return;
    // The value has to be stored before derive runs, because the velocity and controller routes
    // read values instead of the argument.
    vqDSP::setParameter(index, value);
    derive(index, value);
}

void AnaloguePoly::setVoiceTag()
{
    // Gives 116 with both switches off, 141 with either one on and 166 with both. noteOn sends it
    // along with its voice request, so it must follow both settings.
    voiceTag = (doubling ? kPolyTagDoubling : 0) + (quad ? kPolyTagQuad : kPolyTagSingle);
}

void AnaloguePoly::applyLfoRate(int i, float v)
{
    Lfo& lfo = lfos[i];
    lfo.rawRate = v;
    const float r = std::clamp(polyFinite(v), 0.0f, 1.0f);
    if (lfo.sync) {
        // The setting picks one of the 20 beat lengths: the default 0.524 gives 9.96, rounded to
        // entry 10, which is one beat.
        lfo.beats = beatLength(std::min(polyRound(19.0f * r), kBeatCount - 1));
        lfo.increment = tempoFactor / lfo.beats * 0.001f;
    } else {
        lfo.beats = 1.0f;
        // A cycle spans 0 to 2 in phase, hence the factor 2. The default 0.524 gives 19.99 *
        // 0.2746 + 0.01, about 5.5 Hz.
        lfo.increment = 2.0f * (kPolyLfoSpanHz * r * r + kPolyLfoMinHz) * inverseRate;
    }
    lfo.driftPeriod = driftPeriodFor(r);
    driftMillisecondLeft[i] = 1;
}

int AnaloguePoly::driftPeriodFor(float r) const
{
    // Two straight lines that meet at 0.69 for r = 0.6, the second reaching 1 at r = 1. At 44.1
    // kHz the period falls from 520 ticks at r = 0 to 20 at r = 1.
    const float d = r < 0.6f ? 1.15f * r : (r - 0.6f) * 0.775f + 0.69f;
    const float span = 1.0f - d;
    return static_cast<int>(driftScale * span * span * span + kPolyDriftFloorMs);
}

void AnaloguePoly::applyVelocityRoute(int route)
{
    const int destRow = route == 0 ? kVeloDest : kVeloDest2;
    const int depthRow = destRow + 1;
    const int step = stepOf(destRow, values[destRow]);
    if (step != velocityDestSteps[route]) {
        // Stored before reapply, which derives the depth row and so lands here again; with the
        // step now equal, that second pass goes on to fill the amounts. Without this order the two
        // would call each other without end.
        velocityDestSteps[route] = step;
        // Shape destinations, step 2 and up, read the depth as bipolar, so the row's type changes
        // with them.
        SwitchedDescriptor::select(switched, this, observer.get(), depthRow, step >= 2);
        reapply(depthRow);
        return;
    }
    const float d = values[depthRow];
    RouteAmounts& a = velocityRoutes[route];
    // Cleared first, so that an earlier destination does not keep its amount.
    a = RouteAmounts{};
    // The centre 0.5 means no effect, 0.75 gives 1.5 and the ends give -3 and 3.
    const float shape = 3.0f * (2.0f * d - 1.0f);
    switch (step) {
    case 0: a.amp = d; break;
    case 1: a.cutoff = d; break;
    case 2: a.osc1Shape = shape; break;
    case 3: a.osc2Shape = shape; break;
    default: a.osc1Shape = a.osc2Shape = shape; break;
    }
}

void AnaloguePoly::applyControllerRoute(int destRow, RouteAmounts& a)
{
    const int step = stepOf(destRow, values[destRow]);
    // Unlike velocity, the wheel and aftertouch depths are bipolar for all destinations: 0.5 is
    // neutral.
    const float x = 2.0f * values[destRow + 1] - 1.0f;
    a = RouteAmounts{};
    switch (step) {
    case 0: a.lfo1Depth = x; break;
    case 1: a.cutoff = x; break;
    case 2: a.osc1Shape = 3.0f * x; break;
    case 3: a.osc2Shape = 3.0f * x; break;
    default: a.osc1Shape = a.osc2Shape = 3.0f * x; break;
    }
}

namespace {

// The scale of a modulation depth by its destination code.
float polyDepthScale(int code)
{
    // The code is the menu step plus one, so 1, 4 and 5 are pitches and 6 is the filter. These are
    // logarithms of frequency: ln 1000 at full depth stands for a factor of 1000, and the filter
    // gets twice that in log terms.
    switch (code) {
    case 1:
    case 4:
    case 5: return kPolyLn1000;
    case 2: return 3.0f;
    case 6: return 2.0f * kPolyLn1000;
    default: return 1.0f;
    }
}

} // namespace

void AnaloguePoly::derive(int index, float v)
{
    // b reads the setting as -1 to 1 for bipolar rows, while step is the list entry, 0 for
    // continuous rows.
    const float b = 2.0f * v - 1.0f;
    const int step = stepOf(index, v);
    switch (index) {
    case kPolyphony: {
        // Legato (step 0) and Retrigger (step 1) both mean one voice; from step 2 on, the step is
        // the number of voices.
        const int count = std::clamp(std::max(step, 1), 1, kMaxVoices);
        retriggerMode = step == 1;
        if (count != voiceCount) {
            voiceCount = count;
            // The sounding voices are left alone here; the next renderVoices releases them and
            // sets the new limit.
            polyphonyChanged = true;
        }
        break;
    }
    case kGlideAll: glideAll = v > 0.5f; break;
    case kPitchBendRange:
        if (patch != nullptr) {
            // The patch takes its bend ranges normalised, with 24 steps to the full range: step 12
            // is sent as 0.5.
            const float range = static_cast<float>(step) / kPolyBendRangeScale;
            patch->setParameter(Z5Patch::kBendRangeUp, range);
            patch->setParameter(Z5Patch::kBendRangeDown, range);
        }
        break;
    case kDoubling:
        doubling = v > 0.5f;
        setVoiceTag();
        break;
    case kDoublingDetune:
        doublingDetune = 0.25f * v;
        // The read speed falls by twice the detune: full setting is 0.25 semitone, so the ratio
        // drops half a semitone to about 0.9715.
        doublerRatio = static_cast<float>(std::pow(kPolySemitoneRatio, -2.0 * doublingDetune));
        break;
    case kGlideTime: glideCoeff = polyWarp(v); break;
    case kOsc1Range: {
        const int s = std::min(step, kPolyRangeSteps);
        const bool wide = s == 0;
        // Steps 1 to 5 are 32' to 2', with 8' (step 3) at middle C; 32' is thus two octaves below
        // it and 2' two above.
        osc1Offset = wide ? 0.0f : static_cast<float>(s - 3) * kPolyOctave + middleC;
        if (wide != osc1Wide) {
            osc1Wide = wide;
            SwitchedDescriptor::select(switched, this, observer.get(), kOsc1Fine, wide);
        }
        // Needed even when the type stays the same, because osc1Pitch has the offset built in.
        reapply(kOsc1Fine);
        break;
    }
    case kOsc1Fine:
        // Wide mode is linear, 70 semitones to either side of middle C. Otherwise the curve is
        // squared and rounded to whole cents: a setting of 0.75 gives b = 0.5 and 12 * 0.25 = 3.00
        // semitones.
        osc1Pitch = osc1Wide ? b * kPolyWideSemitones * kPolySemitone + middleC
                             : osc1Offset + polyRoundCents(kPolyFineSemitones * b * std::fabs(b)) * kPolySemitone;
        break;
    // Runs from -0.9986 to about 1.99; the default 0.334 lands almost exactly on zero.
    case kOsc1Shape: osc1Shape = kPolyShapeScale * v - kPolyShapeOffset; break;
    case kOsc1EnvShape: osc1EnvShape = 3.0f * b * std::fabs(b); break;
    case kOsc1Quad:
        quad = v > 0.5f;
        setVoiceTag();
        break;
    case kOsc1QuadDetune: quadDetune = v; break;
    case kSubOscShape: subShape = kPolyShapeScale * v - kPolyShapeOffset; break;
    case kOsc2Range: {
        const int s = std::min(step, kPolyRangeSteps);
        const bool lfo = s == 0;
        // The micro detune is part of the offset and adds at most 0.0051 octave, about 6 cents. It
        // has no effect in LFO mode, where the offset is 0.
        osc2Offset = lfo ? 0.0f : (kPolyMicroOctaves * osc2Micro + static_cast<float>(s - 3)) * kPolyOctave + middleC;
        if (lfo != osc2Lfo) {
            osc2Lfo = lfo;
            SwitchedDescriptor::select(switched, this, observer.get(), kOsc2Fine, lfo);
        }
        reapply(kOsc2Fine);
        break;
    }
    case kOsc2Fine:
        // The factor 0.05 and the 20 inside lnTwentyOverRate cancel, leaving ln(Hz / rate), the
        // same unit as a normal pitch.
        osc2Pitch = osc2Lfo ? std::log((kPolyLfoSpanHz * v * v + kPolyLfoMinHz) * 0.05f) + lnTwentyOverRate
                            : osc2Offset + polyRoundCents(kPolyFineSemitones * b * std::fabs(b)) * kPolySemitone;
        break;
    case kOsc2MicroDetune:
        osc2Micro = v;
        // Goes through the range row, which rebuilds osc2Offset and then has the fine row rebuild
        // osc2Pitch.
        reapply(kOsc2Range);
        break;
    case kOsc2Shape: osc2Shape = kPolyShapeScale * v - kPolyShapeOffset; break;
    case kOsc2EnvShape: osc2EnvShape = 3.0f * b * std::fabs(b); break;
    case kOsc2Sync: sync = v > 0.5f; break;
    case kOsc2Phase: osc2StartPhase = v; break;
    case kVoiceEQDrive: eqDrive = 6.5f * v * v + 1.5f; break;
    case kMixOsc1: osc1Level = v * v + kPolyLevelFloor; break;
    case kMixOsc2: osc2Level = v * v + kPolyLevelFloor; break;
    case kMixSubOsc: subLevel = v * v + kPolyLevelFloor; break;
    case kMixRing: ringLevel = 2.0f * v * v; break;
    case kMixDrive:
        driveAmount = 4.0f * v * v;
        // The bias sets in at half drive and rises from 0 to 0.4, without a step at the
        // switch-over.
        driveBias = v > 0.5f ? 0.8f * (v - 0.5f) : 0.0f;
        break;
    // The logarithm of 2 pi f / rate with f = 10 * 2000^v: 10 Hz at 0, about 447 Hz at 0.5 and 20
    // kHz at 1.
    case kLpfCutoff: cutoff = v * kPolyLn2000 + lnTenOverRate + kPolyLnTwoPi; break;
    case kLpfReso: damping = (1.0f - v) * (1.0f - v); break;
    // Held just under 4, so its whole part is at most 3 even at full setting.
    case kLpfSlope: slope = std::clamp(3.999999f * v, 0.0f, 3.999999f); break;
    case kLpfDrive:
        gainTerm = 5.0f * v + 1.021f;
        poleScale = (2.0f * v + 4.0f) / DspMath::kTwoPi;
        break;
    case kLpfEnv: envAmount = b * std::fabs(b) * kPolyLn1000; break;
    case kLpfKey: keytrack = v; break;
    // Attacks get half the coefficient that the same setting gives a decay or release, and so move
    // more slowly.
    case kEnv1Att: env1Attack = 0.5f * polyWarp(v); break;
    case kEnv1Dec: env1Decay = polyWarp(v); break;
    case kEnv1Sus: env1Sustain = v * v + kPolyLevelFloor; break;
    case kEnv1Rel: env1Release = polyWarp(v); break;
    case kEnv2Att: env2Attack = 0.5f * polyWarp(v); break;
    case kEnv2Dec: env2Decay = polyWarp(v); break;
    case kEnv2Sus: env2Sustain = v * v + kPolyLevelFloor; break;
    case kEnv2Rel: env2Release = polyWarp(v); break;
    case kEnv3StartLevel: env3StartLevel = b; break;
    // In milliseconds; the square law and the 5000 must match kPolyEnv3TimeType, which shows the
    // same setting.
    case kEnv3AttackTime: env3StartTime = 5000.0f * v * v; break;
    case kEnv3Slope1:
    case kEnv3Slope2: {
        // Settings within 0.01 of the centre count as the centre, where the time is longest: 30100
        // ms for hold, 10020 ms for release. Towards either end the slope gets steeper: a hold
        // setting of 0.75 gives span 0.5 and 7600 ms, and 1 gives 100 ms. Below the centre the
        // slope falls.
        const float snapped = std::fabs(v - 0.5f) < kPolyStepSnap ? 0.5f : v;
        const float span = 1.0f - std::fabs(2.0f * snapped - 1.0f);
        if (index == kEnv3Slope1) {
            env3HoldTime = kPolyHoldSpanMs * span * span + kPolyHoldFloorMs;
            env3HoldFalling = snapped < 0.5f;
        } else {
            env3ReleaseTime = kPolyReleaseSpanMs * span * span + kPolyReleaseFloorMs;
            env3ReleaseFalling = snapped < 0.5f;
        }
        break;
    }
    case kEnv3Dest: env3Dest = step; break;
    case kLFO1Dest: {
        const int k = std::min(step, kPolyLfoDestCount);
        // Translates the short LFO 1 menu into the codes the other modulation menus use: Pitch is
        // 1 and Filter 6 in both, while Level and Pan take 11 and 12, past the ten entries of that
        // menu.
        lfo1DestCode = kPolyLfo1Codes[k];
        lfo1Scale = k == 0 ? 0.0f : (k == 1 ? kPolyOctave : (k == 2 ? kPolyLn1000 : 1.0f));
        break;
    }
    case kLFO1Depth: lfo1Depth = v * v + kPolyLevelFloor; break;
    case kLFO1DepthFade: lfos[0].depthFade = v; break;
    case kModLfoMode:
    case kModLfo2Mode: {
        const int i = index == kModLfoMode ? 0 : 1;
        const int rateRow = i == 0 ? kModLfoRate : kModLfo2Rate;
        lfos[i].sync = v > 0.5f;
        // A synced LFO reads the same stored value as a beat length, so the row changes type and
        // is then derived again.
        SwitchedDescriptor::select(switched, this, observer.get(), rateRow, lfos[i].sync);
        reapply(rateRow);
        break;
    }
    case kModLfoRate: applyLfoRate(0, v); break;
    case kModLfo2Rate: applyLfoRate(1, v); break;
    case kModLfoShape: lfos[0].shape = std::min(step, kPolyShapeSteps); break;
    case kModLfo2Shape: lfos[1].shape = std::min(step, kPolyShapeSteps); break;
    case kMod1Dest:
        // The depth has the scale of its destination multiplied in, so a new destination needs the
        // depth worked out again.
        modDest = step + 1;
        reapply(kMod1Depth);
        break;
    case kMod1Source: modSource = step + 1; break;
    case kMod1Depth: modDepth = b * std::fabs(b) * polyDepthScale(modDest); break;
    case kMod2Dest:
        lfo2Dest = step + 1;
        reapply(kMod2Depth);
        break;
    case kMod2Depth: lfo2Depth = v * v * polyDepthScale(lfo2Dest); break;
    case kLFO2DepthFade: lfos[1].depthFade = v; break;
    case kAmpShape: ampShape = v; break;
    case kAmpLevel:
        ampLevel = v * v;
        // The controller method rebuilds the same product when the MIDI volume changes; both
        // places must stay alike.
        outputLevel = ampLevel * volume;
        break;
    case kWidth: width = v; break;
    case kVeloDest:
    case kVeloDepth: applyVelocityRoute(0); break;
    case kVeloDest2:
    case kVeloDepth2: applyVelocityRoute(1); break;
    case kMWDest:
    case kMWDepth: applyControllerRoute(kMWDest, modWheelRoute); break;
    case kATDest:
    case kATDepth: applyControllerRoute(kATDest, aftertouchRoute); break;
    default: break; // read by the voices as stored
    }
}

// ---- Rendering ----

void AnaloguePoly::advanceLfoClocks(std::int64_t frames)
{
    // Called once the voices have rendered, so a block sounds with the phases of its beginning.
    // The tick length in samples is at least 1, which lets the loop below come to an end.
    const int millisecond = std::max(1, static_cast<int>(rate * 0.001f));
    for (int i = 0; i < kLfoCount; ++i) {
        Lfo& lfo = lfos[i];
        if (lfo.shape == kDrift) {
            std::int64_t remaining = frames;
            int& left = driftMillisecondLeft[i];
            left = std::clamp(left, 1, millisecond);
            // Counts whole milliseconds across block borders. With 100 frames, 1 sample left and
            // ticks of 44, three ticks pass (1 + 44 + 44), 11 samples remain, and 33 are left for
            // the next block.
            while (remaining >= left) {
                remaining -= left;
                if (lfo.driftCountdown < 1) {
                    lfo.driftCountdown = std::max(lfo.driftPeriod, 1);
                    // The outgoing value is kept beside the new one, so both ends of the current
                    // drift segment are known.
                    lfo.driftPrevious = lfo.driftCurrent;
                    lfo.driftCurrent = drift(lfo.driftCounter);
                    lfo.driftCounter += 1.0f;
                }
                --lfo.driftCountdown;
                left = millisecond;
            }
            left -= static_cast<int>(remaining);
            continue;
        }
        double phase = 0.0;
        const double beatsPerSample = streamInfo != nullptr ? streamInfo->beatsPerSample : 0.0;
        if (lfo.sync && streamInfo != nullptr && std::isfinite(beatsPerSample) && beatsPerSample > 0.0) {
            // Synced phase is taken from the song position at the end of the block, counted from
            // the bar, and is not summed up, so rounding cannot pull it away from the beat.
            const double position = static_cast<double>(frames) * beatsPerSample + streamInfo->songPosition -
                                    streamInfo->barStart;
            phase = 2.0 * std::fmod(position, static_cast<double>(lfo.beats)) / lfo.beats;
        } else {
            phase = static_cast<double>(frames) * lfo.increment + lfo.phase;
        }
        // A non-finite phase would otherwise be stored and spoil all later blocks.
        if (!std::isfinite(phase))
            phase = 0.0;
        // A free-running phase may have passed several cycles of 2, and each moves the random
        // index by one: 4.6 advances it by 2 and leaves 0.6. The clamp keeps the cast defined.
        const int advance = static_cast<int>(std::clamp(phase * 0.5, -1e6, 1e6));
        // The second addition and remainder keep the index from going negative.
        lfo.randomIndex = ((lfo.randomIndex + advance) % kRandomTableSize + kRandomTableSize) % kRandomTableSize;
        lfo.phase = static_cast<float>(std::fmod(phase, 2.0));
    }
}

float* AnaloguePoly::doublerRing(int slot)
{
    // Null for a voice without a slot (-1) and before prepare has taken the memory.
    if (slot < 0 || slot >= kMaxVoices || doublerStorage.empty())
        return nullptr;
    // The + 1 skips the slot's spare float, so index -1 of the returned ring is still inside the
    // slot.
    return doublerStorage.data() + static_cast<std::size_t>(slot) * static_cast<std::size_t>(doublerLength + 1) + 1;
}

int AnaloguePoly::freeDoublerSlot(const Z5Voice* except) const
{
    // Slot use is read off the voice chain instead of being kept separately, so a freed voice
    // gives up its slot by leaving the chain. The voice about to start is passed as except, so its
    // own old number does not block a slot. When all are taken the answer is -1, for which
    // doublerRing returns null.
    for (int slot = 0; slot < kMaxVoices; ++slot) {
        bool used = false;
        for (Z5Voice* v = getVoices(); v != nullptr && !used; v = v->nextOfOwner)
            used = v != except && VoiceState::of(v)->doublerSlot == slot;
        if (!used)
            return slot;
    }
    return -1;
}

void AnaloguePoly::renderVoices(float**, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset)
{
    if (areEventsPending())
        processQueuedEvents();
    if (polyphonyChanged) {
        // An id of -1 makes handleQueuedEvent drop whatever is still queued for these voices, so
        // the drain that follows cannot start them again before they are released.
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
            v->eventId = -1;
        processQueuedEvents();
        releaseAll();
        setMaxVoices(voiceCount);
        if (observer != nullptr)
            observer->notify(this, ObserverEvent::kVoicesReset, -1, nullptr, 0, 0.0f);
        polyphonyChanged = false;
    }
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    // The silence marks are lifted only when a voice can add sound.
    if (getVoices() != nullptr && flags != nullptr)
        *flags &= ~(ProcessFlags::kOutputSilent | ProcessFlags::kInputSilent | ProcessFlags::kOutputsInvalid);
    for (Z5Voice* v = getVoices(); v != nullptr;) {
        // Read first, because a finished voice is unlinked and its block returned inside the loop.
        Z5Voice* following = v->nextOfOwner;
        if (!VoiceState::of(v)->render(left, right, frames)) {
            // Copied out before the voice is freed, as the observer is told afterwards and the
            // block may no longer be this instrument's.
            const std::int32_t tag = v->tag;
            if (unlink(v))
                freeVoice(v);
            if (tag != 0 && observer != nullptr)
                observer->notify(this, ObserverEvent::kSynthEvent, 0, &tag, sizeof(tag), 0.0f);
        }
        v = following;
    }
    applyDeclick(left, right, frames, declickDecay);
    advanceLfoClocks(frames);
}

// ---- MIDI ----

void AnaloguePoly::queueVoiceEvent(Z5Voice* voice, std::int32_t kind, const Z5MidiEvent& message, int delay,
                                   float value, bool sameId)
{
    // The details travel as plain bytes inside the event, so QueuedVoiceEvent must stay bytewise
    // copyable and fit into data. handleQueuedEvent copies them out the same way.
    DAXVoiceEvent event;
    event.voice = voice;
    QueuedVoiceEvent q;
    q.kind = kind;
    q.delay = delay;
    q.value = value;
    q.message = message;
    std::memcpy(event.data, &q, sizeof(q));
    queueEvent(&event, sameId);
}

void AnaloguePoly::handleQueuedEvent(DAXVoiceEvent* event)
{
    // An event counts only while its voice still carries the id it was queued under. Setting
    // eventId to -1, as noteOff and renderVoices do, is therefore enough to cancel it.
    if (event == nullptr || event->voice == nullptr || static_cast<std::int32_t>(event->id) != event->voice->eventId)
        return;
    QueuedVoiceEvent q;
    std::memcpy(&q, event->data, sizeof(q));
    AnaloguePolyVoice* voice = VoiceState::of(event->voice);
    // value has two meanings: for a retrigger it is the restart flag, for a start the pitch to
    // glide from.
    if (q.kind == kRetriggerEvent)
        voice->retrigger(q.message, q.delay, q.value > 0.0f);
    else if (q.kind == kStartEvent)
        voice->start(event->voice, q.message, this, q.delay, q.value, freeDoublerSlot(event->voice));
}

bool AnaloguePoly::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr)
        return false;
    Z5MidiEvent e;
    const std::uint8_t status = message[0] & 0xF0;
    bool raw = false;
    // Two layouts share this entry and the first byte tells them apart. These five statuses are
    // read as raw MIDI bytes; anything else is copied as a whole Z5MidiEvent, so the caller must
    // supply that many bytes. Pitch bend is understood only in the second form.
    if (status == 0x80 || status == 0x90 || status == 0xA0 || status == 0xB0 || status == 0xD0) {
        raw = true;
        e.data1 = message[1];
        e.data2 = message[2];
        e.gain = 1.0f;
        switch (status) {
        case 0x80: e.code = MidiEventCode::kNoteOff; break;
        // By MIDI convention a note-on with velocity 0 is a note-off.
        case 0x90: e.code = message[2] > 0 ? MidiEventCode::kNoteOn : MidiEventCode::kNoteOff; break;
        case 0xA0: e.code = MidiEventCode::kPolyPressure; break;
        case 0xB0: e.code = MidiEventCode::kController; break;
        default: e.code = MidiEventCode::kChannelPressure; break;
        }
    } else {
        std::memcpy(&e, message, sizeof(e));
    }
    const int time = raw ? 0 : e.frame;
    switch (e.code & 0xF0) {
    case MidiEventCode::kNoteOn:
        // With the event queue full the note is dropped, yet reported as handled. A note that
        // itself comes out of the queue needs no further room, as it starts directly.
        if (!hasEventSpace() && !isHandlingQueuedMidi())
            return true;
        noteOn(e);
        return true;
    case MidiEventCode::kNoteOff:
        noteOff(e, raw);
        return true;
    case MidiEventCode::kController:
        controller(e, raw);
        return true;
    case MidiEventCode::kPitchBend: {
        if (time > 0) {
            queueMidi(time, &e, sizeof(e));
            return true;
        }
        rawBend = polyFinite(e.fineTranspose);
        const float amount = polyFinite(e.word.value);
        // The event brings separate ranges in semitones, data1 for upward and data2 for downward
        // bends: a range of 2 and an amount of 0.5 bend by one semitone. rawBend is added on top
        // in the same unit.
        const float range = static_cast<float>(amount > 0.0f ? e.data1 : e.data2);
        bend = (range * amount + rawBend) * kPolySemitone;
        return true;
    }
    case MidiEventCode::kChannelPressure:
    case MidiEventCode::kPolyPressure: {
        if (time > 0) {
            queueMidi(time, &e, sizeof(e));
            return true;
        }
        const bool channel = (e.code & 0xF0) == MidiEventCode::kChannelPressure;
        const float amount = channel ? static_cast<float>(e.data1) : static_cast<float>(e.data2);
        // A square law scaled so that 127 gives almost exactly 1, with a tiny floor at 0.
        const float p = amount * amount * 6.200012e-5f + 1e-8f;
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
            AnaloguePolyVoice* voice = VoiceState::of(v);
            // Key pressure for key 0 is taken as meant for all voices.
            if (channel || e.data1 == 0 || voice->key == e.data1)
                voice->pressure = p;
        }
        return true;
    }
    default: return false;
    }
}

void AnaloguePoly::noteOn(const Z5MidiEvent& e)
{
    if (!poolFits || e.data1 >= 128)
        return;
    const int t = std::max(e.frame, 0);
    const int k = e.data1;
    const bool fromQueue = isHandlingQueuedMidi();
    // Mono: the sounding voice takes the new key.
    if (voiceCount == 1) {
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
            if (v->state == 0)
                continue;
            heldNotes.noteOn(e);
            // The voice restarts when its state lies below kSustained, when a note event for this
            // time and key is already queued, or in Retrigger mode. Otherwise it plays on under
            // the new key.
            const bool restart = v->state < AnaloguePolyVoice::kSustained || findQueuedNoteEvent(t, k) || retriggerMode;
            AnaloguePolyVoice* voice = VoiceState::of(v);
            if (fromQueue) {
                voice->retrigger(e, t, restart);
            } else {
                queueVoiceEvent(v, kRetriggerEvent, e, t + 1, restart ? 1.0f : 0.0f, true);
                // noteOff takes hasEvents as a sign that the start is still waiting, and would
                // kill this sounding voice. retriggerQueued marks the pending event instead.
                v->hasEvents = false;
                voice->retriggerQueued = true;
            }
            lastKey = k;
            return;
        }
    }
    // Far below any real log pitch; this is what start receives when Glide All is off.
    float source = -1000.0f;
    if (glideAll) {
        const int wanted = k + e.word.transposition;
        int best = 99999;
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
            const int d = VoiceState::of(v)->key - wanted;
            // Looks for the sounding key nearest to the new one: with 60 and 67 sounding, a new 65
            // glides from 67, since 4 is less than 25. On a tie the voice met first wins. With
            // nothing sounding, glideSource keeps its earlier value.
            if (d * d < best) {
                best = d * d;
                glideSource = VoiceState::of(v)->pitch;
            }
        }
        source = glideSource;
    }
    if (observer == nullptr)
        return;
    std::uint32_t answer = 0;
    // The observer must grant the voice by answering 1. Without an observer or that answer the
    // note is not played and not entered among the held notes.
    observer->notify(this, ObserverEvent::kVoiceRequest, voiceTag, &answer, sizeof(answer), 0.0f);
    if (answer != 1)
        return;
    heldNotes.noteOn(e);
    lastKey = k;
    Z5Voice* voice = startVoice(voiceTag);
    if (voice == nullptr)
        return;
    // The block may hold another instrument's bytes: the state is built afresh.
    AnaloguePolyVoice* state = VoiceState::reset(voice);
    // Filled in before start runs, because a note-off can meet the voice while its start is still
    // queued and finds it by key.
    state->header = voice;
    state->engine = this;
    state->key = k;
    state->startDelay = t;
    state->doublerSlot = -1;
    // A note out of the queue is already due and starts now; otherwise the start is queued with
    // its delay.
    if (fromQueue) {
        state->start(voice, e, this, t, source, freeDoublerSlot(voice));
    } else {
        queueVoiceEvent(voice, kStartEvent, e, t, source, false);
        // Until its start runs the voice waits silently for its sample.
        state->startDelay = std::numeric_limits<std::int32_t>::max();
    }
}

void AnaloguePoly::noteOff(const Z5MidiEvent& e, bool raw)
{
    const int t = e.frame;
    if (!raw && t > 0) {
        queueMidi(t, &e, sizeof(e));
        return;
    }
    if (!hasEventSpace() && !isHandlingQueuedMidi())
        return;
    // Numbers from 128 up are the pedal-lift form that controller sends: 188 means key 60. They
    // reach sustained voices only and leave the held notes alone, since the key itself went up
    // earlier.
    const bool pedalRelease = e.data1 >= 128;
    const int k = pedalRelease ? e.data1 - 128 : e.data1;
    const Z5MidiEvent* next = pedalRelease ? nullptr : heldNotes.noteOff(k);
    Z5MidiEvent nextNote;
    // Copied, because the noteOn call below changes the list that the pointer leads into.
    if (next != nullptr)
        nextNote = *next;
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
        AnaloguePolyVoice* voice = VoiceState::of(v);
        if (voice->key != k || v->state <= 0 || (pedalRelease && v->state != AnaloguePolyVoice::kSustained))
            continue;
        if (v->hasEvents || voice->startDelay > 0 || voice->retriggerDelay > 0) {
            if (v->hasEvents) {
                // A start still queued is cancelled with its note: the silent voice ends at once.
                v->eventId = -1;
                v->hasEvents = false;
                voice->startDelay = 0;
                voice->kill();
            }
            continue;
        }
        if (v->state < AnaloguePolyVoice::kSustained || !sustain) {
            // With one voice and another key still held, the voice goes back to that key instead
            // of being released.
            if (next == nullptr || voiceCount != 1) {
                voice->release();
            } else {
                heldNotes.noteOn(nextNote);
                voice->retriggerDelay = 0;
                voice->startDelay = 0;
                if (isHandlingQueuedMidi()) {
                    voice->retrigger(nextNote, 0, retriggerMode);
                } else {
                    queueVoiceEvent(v, kRetriggerEvent, nextNote, 0, retriggerMode ? 1.0f : 0.0f, true);
                    v->hasEvents = false;
                    voice->retriggerQueued = true;
                }
            }
        } else {
            // The pedal is down: the voice is only marked, and the pedal's release will send its
            // note-off.
            v->state = AnaloguePolyVoice::kSustained;
        }
    }
}

void AnaloguePoly::controller(const Z5MidiEvent& e, bool raw)
{
    const int t = e.frame;
    if (!raw && t > 0) {
        // Controller 123 is queued one step ahead of its time, before events that are due at t
        // itself.
        queueMidi(e.data1 == 123 ? t - 1 : t, &e, sizeof(e));
        return;
    }
    switch (e.data1) {
    case 1: modWheel = static_cast<float>(e.data2) / 127.0f; break;
    // Controllers 7 and 11 write the same volume, so the later message counts. The factor is
    // 1/127.
    case 7:
    case 11:
        volume = static_cast<float>(e.data2) * 0.007874016f;
        outputLevel = volume * ampLevel;
        break;
    case 64:
        if (e.data2 >= 64) {
            sustain = true;
        } else if (sustain) {
            // Must be cleared before the loop, because noteOff would otherwise put each voice
            // straight back into the sustained state.
            sustain = false;
            for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
                if (v->state != AnaloguePolyVoice::kSustained)
                    continue;
                // Adding 128 marks the note-off as pedal-made; keys 0 to 127 become 128 to 255 and
                // still fit a byte.
                const std::uint8_t off[3] = {0x80, static_cast<std::uint8_t>(VoiceState::of(v)->key + 128), 0};
                handleMidi(off);
            }
        }
        break;
    case 120:
        heldNotes.clear();
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
            VoiceState::of(v)->kill();
        break;
    case 121: {
        // Drops the wheel's part of the bend and keeps the event's own fine transposition.
        bend = rawBend * kPolySemitone;
        volume = 1.0f;
        outputLevel = ampLevel;
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
            VoiceState::of(v)->pressure = 0.0f;
        // Lifting the pedal through the normal path also releases the voices it was holding.
        const std::uint8_t lift[3] = {0xB0, 64, 0};
        handleMidi(lift);
        break;
    }
    case 123:
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
            AnaloguePolyVoice* voice = VoiceState::of(v);
            // Unlike controller 120, this one passes over voices whose start or retrigger is still
            // pending, so notes arriving around the same moment survive.
            if (voice->startDelay > 0 || v->hasEvents || voice->retriggerQueued || voice->retriggerDelay > 0)
                continue;
            voice->kill();
            heldNotes.remove(voice->key);
        }
        break;
    default: break;
    }
}

} // namespace Ysk::Z5M
