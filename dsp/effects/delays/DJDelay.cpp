/*
 * Plays a stereo tempo-synced delay with seventeen modes that share one pair of delay lines.
 * Parameters set glide targets and times through updateMode and updateTimes, while a mode change
 * waits until process finds the effect off. Each sample then takes one of three paths: a
 * crossfaded echo with feedback, a gliding delay for Helix, or play heads jumping about in a
 * frozen line for the stepped modes. Quantised modes are armed first and started on a beat
 * boundary. The wet signal passes the filter before the dry one is added. prepare must run before
 * audio is produced.
 */
#include "dsp/effects/delays/DJDelay.h"

#include "dsp/base/math/Denormals.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/blocks/PreparedChunks.h"
#include "dsp/effects/delays/SyncedPeriod.h"
#include "dsp/effects/dynamics/Compressor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace Ysk::Z5M {

namespace DJDelayHelpers {

// With the fader above this, Ducking Echo keeps its wet signal and feedback at zero, so echoes
// come up only once the fader is nearly closed.
constexpr float kDuckingFaderAbove = 0.05f;
constexpr float kSpiralOffBelow = 0.02f;
// Depth from which Spiral's feedback stays at 1 and further depth raises the drive instead.
constexpr float kSpiralFullFrom = 0.8f;
// Drive used between the two depths above; it grows to 0.15 at full depth.
constexpr float kSpiralDrive = 0.05f;
constexpr float kSpiralLoudAbove = 0.05f;
// The Spiral loop is scaled by this around the clip curve, so its samples stay within ±0.9.
constexpr float kClipScale = 0.9f;
// A knee of 1 leaves no straight section: the curve bends from zero up to an input of 2.
constexpr float kClipKnee = 1.0f;
constexpr float kFeedbackHighpassHz = 40.0f;
constexpr float kSpiralHighpassHz = 250.0f;
constexpr float kFilterQ = 0.7f;
constexpr float kSpiralOnePoleHighpassHz[3] = { 200.0f, 300.0f, 400.0f };
constexpr float kSpiralOnePoleLowpassHz[3] = { 10000.0f, 12000.0f, 14000.0f };
// Corner frequencies at sweep positions 0 to 8; updateFilters interpolates between neighbours.
constexpr float kHpEchoSweepHz[9] = { 40.0f, 80.0f, 140.0f, 244.0f, 427.0f, 748.0f, 1308.0f, 2287.0f, 4000.0f };
// The TR-HPEcho sweep begins at position 3, which is 244 Hz.
constexpr float kTriggerSweepStart = 3.0f;
// Smallest move of the sweep position that recomputes the high-pass, so that this does not happen
// at every sample.
constexpr float kSweptMoreThan = 0.1f;
constexpr float kTapCrossfadeSeconds = 0.01f;
constexpr float kJumpCrossfadeSeconds = 0.005f;
constexpr float kGateSeconds = 0.01f;
constexpr float kSendGateSeconds = 0.005f;
// Helix Out goes on recording for this long after its start: 3840 samples at 48 kHz.
constexpr float kHelixOutWriteSeconds = 0.08f;
// Largest change of the Helix delay per sample at 48 kHz. A delay shrinking by 0.35 per sample
// reads the line at 1.35 times normal speed.
constexpr float kHelixGlidePerSampleAt48k = 0.35f;
constexpr float kStepGainSmoothing = 0.05f;
// Applied to the pass gain when a Fill Out pass meets its end marker and again when the pattern
// restarts.
constexpr float kPassDecay = 0.6f;
// One equal-tempered semitone down, 2 to the power −1/12.
constexpr float kDuckDownSemitone = 0.9438743f;
// Play rates are stored as their difference from 1, so this is the same semitone as an offset.
constexpr float kDuckDownFirstOffset = -0.0561257f;
constexpr float kHelixOutReleaseAbove = 0.01f;
constexpr float kAntiDenormal = Ysk::Z5M::Denormals::kAntiDenormalOffset;
constexpr double kSweepBoundary = 0.125;
// Share of a division that must have gone by since arming. It lies just under 1 because the
// elapsed beats are summed sample by sample and may fall slightly short.
constexpr double kQuantisedElapsedShare = 0.99;

// Each beat table must keep the order of the labels of its list in typeTimeList, since the label's
// step is the index here.
constexpr float kT12Beats[12] = { 1.0f / 32, 1.0f / 16, 0.125f, 0.25f, 1.0f / 3, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f };
constexpr float kT9Beats[9] = { 0.25f, 1.0f / 3, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f };
constexpr float kT8aBeats[8] = { 1.0f / 16, 0.125f, 0.25f, 1.0f / 3, 0.5f, 0.75f, 1.0f, 2.0f };
constexpr float kT8bBeats[8] = { 0.25f, 1.0f / 3, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 4.0f };
constexpr float kT7Beats[7] = { 1.0f / 32, 1.0f / 16, 0.125f, 0.25f, 0.5f, 1.0f, 2.0f };
constexpr float kT5Beats[5] = { 0.25f, 0.5f, 0.75f, 1.0f, 2.0f };

// Repeat length in beats for each kT8aBeats entry. Multiplied by the repeat count below it gives
// that entry: 1/6 × 2 = 1/3 and 0.25 × 8 = 2.
constexpr float kDuckRepeatStep[8] = { 1.0f / 16, 0.125f, 0.25f, 1.0f / 6, 0.25f, 0.25f, 0.25f, 0.25f };
constexpr int kRepeatsPerStep[8] = { 1, 1, 1, 2, 2, 3, 4, 8 };
// The next three tables are indexed by the nine-step second parameter: gain per repeat, share of
// the remaining way to the final ratio per slice, and table entries per eighth of a beat.
constexpr float kPerRepeatGain[9] = { 0.5f, 0.6f, 0.7f, 0.81f, 0.87f, 0.91f, 0.94f, 0.96f, 0.975f };
constexpr float kRatioSmoothing[9] = { 0.7f, 0.59f, 0.49f, 0.4f, 0.32f, 0.25f, 0.19f, 0.14f, 0.1f };
constexpr float kSweepSpeeds[9] = { 4.0f, 3.0f, 2.0f, 1.5f, 1.0f, 0.75f, 0.5f, 1.0f / 3, 0.25f };

// Pitch ratio of each step against the one before. Each row multiplies to one half, so a full run
// falls an octave and the next continues from there.
constexpr float kScaleDownSteps[4][7] = {
    { 0.943874f, 0.890899f, 0.890899f, 0.890899f, 0.943874f, 0.890899f, 0.890899f },
    { 0.890899f, 0.890899f, 0.943874f, 0.890899f, 0.890899f, 0.943874f, 0.890899f },
    { 0.890899f, 0.890899f, 0.890899f, 0.890899f, 0.890899f, 0.890899f, 0.0f },
    { 0.890899f, 0.840896f, 0.890899f, 0.890899f, 0.840896f, 0.0f, 0.0f },
};
// Steps in use per row. The zeros that fill up the shorter rows would stop the pitch dead if they
// were ever multiplied in.
constexpr int kScaleDownLength[4] = { 7, 7, 6, 5 };
// Here each row multiplies to 1, so the ride goes down and returns to the original pitch before it
// repeats.
constexpr float kScaleRideSteps[5][6] = {
    { 0.943874f, 0.890899f, 0.890899f, 1.122462f, 1.122462f, 1.059463f },
    { 0.890899f, 0.890899f, 0.943874f, 1.059463f, 1.122462f, 1.122462f },
    { 0.5f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    { 0.749154f, 0.66742f, 2.0f, 0.0f, 0.0f, 0.0f },
    { 0.890899f, 0.840896f, 1.189207f, 1.122462f, 0.0f, 0.0f },
};
constexpr int kScaleRideLength[5] = { 6, 6, 2, 3, 4 };

constexpr int kSweepEntries = 96;

// The Time Sweep's 96 times in beats, built when compiling: the audio thread reads them.
constexpr std::array<float, kSweepEntries> kSweepTimes = [] {
    std::array<float, kSweepEntries> t{};
    // The first 32 entries run from 1/256 to 1/9 of a beat.
    const float divisors[32] = { 256, 224, 192, 160, 128, 112, 96, 80, 64, 60, 56, 52, 48, 44, 40, 36,
                                 32,  30,  28,  26,  24,  22,  20, 18, 16, 15, 14, 13, 12, 11, 10, 9 };
    std::size_t n = 0;
    for (float d : divisors)
        t[n++] = 1.0f / d;
    // Longer times are repeated so that the sweep dwells on them: 32 + 4 + 16 + 12 + 8 + 8 + 8 + 8
    // = 96 entries.
    const std::pair<float, int> rest[] = { { 0.125f, 4 }, { 0.25f, 16 }, { 0.5f, 12 }, { 1.0f, 8 },
                                           { 2.0f, 8 },   { 3.0f, 8 },   { 4.0f, 8 } };
    for (const auto& r : rest)
        for (int i = 0; i < r.second; ++i)
            t[n++] = r.first;
    return t;
}();
static_assert(kSweepTimes[kSweepEntries - 1] == 4.0f && kSweepTimes[kSweepEntries - 9] == 3.0f,
              "every Time Sweep entry is filled");

float sweepTime(int index)
{
    return kSweepTimes[static_cast<std::size_t>(std::clamp(index, 0, kSweepEntries - 1))];
}
// Index of the first half-beat entry, after 32 + 4 + 16 shorter ones. From here on the sweep
// starts to lower the send.
constexpr int kSweepSendFrom = 52;

// One step of a Fill Out pattern: its length in beats, its gain and the pass marker it carries.
struct PatternStep {
    float length;
    float gain;
    int marker;
};

// "0.5,0.125x0.7,0.5|1,...,|3": steps with optional gain and marker; fractions as a/b.
std::vector<PatternStep> parsePattern(const char* text)
{
    std::vector<PatternStep> steps;
    // Reads a number or a fraction and leaves p behind it, so "1/3" is consumed as one value.
    const auto number = [](const char*& p) {
        char* end = nullptr;
        double value = std::strtod(p, &end);
        p = end;
        if (*p == '/') {
            ++p;
            value /= std::strtod(p, &end);
            p = end;
        }
        return static_cast<float>(value);
    };
    const char* p = text;
    while (*p != '\0') {
        // Defaults for the parts a step leaves out: full gain and no marker. "0.5|1" becomes
        // length 0.5, gain 1, marker 1, and "|3" a marker with no length.
        PatternStep step { 0.0f, 1.0f, 0 };
        if (*p != '|')
            step.length = number(p);
        if (*p == 'x') {
            ++p;
            step.gain = number(p);
        }
        if (*p == '|') {
            ++p;
            step.marker = static_cast<int>(number(p));
        }
        steps.push_back(step);
        if (*p == ',')
            ++p;
    }
    return steps;
}

constexpr int kNumPatterns = 13;
// Patterns from this index on are built for triplets and work on a slice of 2/3 beat, where the
// others use half a beat.
constexpr int kFirstTripletPattern = 9;

const std::vector<PatternStep>& pattern(int index)
{
    // Parsed once, on the first call; a later call just picks a row. The index is clamped, so an
    // odd step value cannot leave the array.
    static const std::vector<PatternStep> patterns[kNumPatterns] = {
        parsePattern("0.5,0.25,0.25,0.5|1,0.5,0.25,0.25,0.25|2,0.25,0.5,|3"),
        parsePattern("0.5,0.5,0.25,0.25,0.5|1,0.5,0.5|2,0.25,0.25,0.5,0.5,0.5,|3"),
        parsePattern("0.25,0.25,0.5,0.5,0.25|1,0.25,0.5,0.5,0.25|2,0.25,0.25,0.25,|3"),
        parsePattern("0.25,0.25,0.375,0.125x0.5,0.25,0.25,0.25|1,0.25,0.25,0.25,0.375|2,0.125x0.5,0.25,0.25,0.25,"
                     "0.25,0.25,0.25,0.5,|3"),
        parsePattern("0.25,0.125x0.5,0.125x0.7,0.25|1,0.25,0.5,0.5,0.25,0.125x0.5,0.125x0.7,0.25|2,0.25,0.5,0.5,"
                     "0.5,0.25,0.25,0.5,|3"),
        parsePattern("0.125x0.2,0.125x0.4,0.125x0.6,0.125x0.8,0.5|1,0.125x0.2,0.125x0.4,0.125x0.6,0.125x0.8,"
                     "0.5|2,0.125x0.2,0.125x0.4,0.125x0.6,0.125x0.8,0.5,0.0625x0.1,0.0625x0.15,0.0625x0.2,"
                     "0.0625x0.25,0.0625x0.5,0.0625x0.6,|3"),
        parsePattern("0.25,0.25,0.25|1,0.25x0,0.25,0.25,0.25|2,0.25x0,0.25,0.25,0.25,0.25,0.25,0.25,|3"),
        parsePattern("0.25,0.5,0.25,0.5|1,0.25,0.5,0.25,0.25,0.25,0.25,0.5|2,0.25,0.5,0.25,0.5,0.25,0.25,0.25,"
                     "0.25,0.25,0.5,|3"),
        parsePattern("0.5,0.125|1,0.125x0.7,0.125x0.6,0.125x0.5,0.125x0.3,0.125x0.2,0.125x0.4,0.125x0.6,0.5,0.5,"
                     "0.25x0.25|2,0.25x0.5,0.25x0.7,0.25,0.5,0.5,0.125x0.2,0.125x0.4,0.125x0.6,0.125x0.8,0.5,|3"),
        parsePattern("1/3,1/2|1,1/6,1/3,1/3,1/3,1/3|2,1/2,1/6,1/3,1/3,1/3,1/3,|3"),
        parsePattern("1/3,1/3,1/3,1/3,2/3|1,1/3,1/3,1/3,1/3,2/3|2,1/6,1/6,1/3,1/3,1/3,1/3,|3"),
        parsePattern("1/3,1/3x0,1/3,1/3,2/3|1,1/3,1/3x0,1/3|2,1/3,1/3,1/3,1/3,1/3,1/3,2/3,|3"),
        parsePattern("1/6x0.5,1/6x0.6,1/6x0.7,1/6x0.8,1/3|1,1/3,1/3,2/3,1/3,1/3,1/3,1/3,1/3,1/3,1/6x0.6|2,"
                     "1/6x0.7,1/3,1/3,1/3,|3"),
    };
    return patterns[std::clamp(index, 0, kNumPatterns - 1)];
}

const vqParameterTypeString* typeDashes()
{
    static const vqParameterTypeString type("--", -1);
    return &type;
}

const vqParameterTypeString* typeNineSteps()
{
    static const vqParameterTypeString type("1|2|3|4|5|6|7|8|9", -1);
    return &type;
}

const vqParameterTypeFloat* typeFilterPosition()
{
    static const vqParameterTypeFloat type(nullptr, "%.1f %%", -100.0f, 100.0f);
    return &type;
}

const vqParameterTypeFloat* djDelayTypeResonance()
{
    static const vqParameterTypeFloat type(nullptr, "%.1f %%", 0.7f, 3.0f);
    return &type;
}

const vqParameterTypeExp* typeHelixTime()
{
    static const vqParameterTypeExp type(nullptr, "%.0f ms", 2.0f, 4000.0f);
    return &type;
}

const vqParameterInfo* djDelayParameterTable()
{
    static const auto table = parameterTable<DJDelay::kNumParameters>({
        param("Mode").type(DJDelay::typeModes()),
        param("On").type(Z5Effect::typeOnOff()),
        param("Depth").type(Z5Effect::typePercent()),
        param("Param1").type(DJDelay::typeTimeList(DJDelay::kT12)).byDefault(0.5f),
        param("Param2").type(typeNineSteps()),
        param("LPHP").named("LP/HP").type(typeFilterPosition()).byDefault(0.5f),
        param("FilterResonance").named("Resonance").type(djDelayTypeResonance()),
        param("Fader").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

float softClipCurve(float x)
{
    // With a knee of 1 the constants are −0.25, 1 and 0, so y = a − a²/4. An input of 1 gives 0.75
    // and an input of 2 gives 1, where the flat part joins without a step.
    const float c1 = -0.25f / kClipKnee;
    const float c2 = (1.0f + 1.0f / kClipKnee) * 0.5f;
    const float c3 = (2.0f - kClipKnee - 1.0f / kClipKnee) * 0.25f;
    const float a = std::fabs(x);
    if (a <= 1.0f - kClipKnee)
        return x;
    const float y = a <= 1.0f + kClipKnee ? (c1 * a + c2) * a + c3 : 1.0f;
    return x < 0.0f ? -y : y;
}

} // namespace DJDelayHelpers

const vqParameterTypeString* DJDelay::typeModes()
{
    // The position of a label is the mode number that setParameter derives from the knob. The TR
    // modes have to stay together at the end, because triggerMode is a single comparison with the
    // first of them.
    static const vqParameterTypeString type("Echo|Time Sweep|Ducking Echo|Echo Out|Fill Out|Spiral|Duck Down|Scale "
                                            "Down|Scale Ride|Helix|Helix Out|Roll|TR-Echo|TR-HPEcho|TR-DuckDown|"
                                            "TR-TimeSweep|TR-Helix",
                                            -1);
    return &type;
}

const vqParameterTypeString* DJDelay::typeTimeList(int list)
{
    static const vqParameterTypeString t12("Time 1/32|Time 1/16|Time 1/8|Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time "
                                           "1|Time 3/2|Time 2|Time 3|Time 4",
                                           -1);
    static const vqParameterTypeString t11(
        "Time 1/16|Time 1/8|Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time 1|Time 3/2|Time 2|Time 3|Time 4", -1);
    static const vqParameterTypeString t9("Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time 1|Time 3/2|Time 2|Time 3|Time 4",
                                          -1);
    static const vqParameterTypeString t8a("Time 1/16|Time 1/8|Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time 1|Time 2",
                                           -1);
    static const vqParameterTypeString t8b("Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time 1|Time 3/2|Time 2|Time 4", -1);
    static const vqParameterTypeString t7("Time 1/32|Time 1/16|Time 1/8|Time 1/4|Time 1/2|Time 1|Time 2", -1);
    static const vqParameterTypeString t5("Time 1/4|Time 1/2|Time 3/4|Time 1|Time 2", -1);
    static const vqParameterTypeString patterns("Patt 1|Patt 2|Patt 3|Patt 4|Patt 5|Patt 6|Patt 7|Patt 8|Patt "
                                                "9|Patt 10(T)|Patt 11(T)|Patt 12(T)|Patt 13(T)",
                                                -1);
    // Indexed by the list numbers that timeListOf returns; the constructor registers the
    // descriptor variants in the same order.
    static const vqParameterTypeString* const lists[kNumTimeLists] = { &t12, &t11, &t9, &t8a, &t8b, &t7, &t5, &patterns };
    return lists[std::clamp(list, 0, kNumTimeLists - 1)];
}

const vqParameterType* DJDelay::typeSecond(int list)
{
    static const vqParameterTypeString lengths(
        "Length 1|Length 2|Length 3|Length 4|Length 5|Length 6|Length 7|Length 8|Length 9", -1);
    static const vqParameterTypeString bars("1 Bar|2 Bars|3/4 Bars", -1);
    static const vqParameterTypeString resonances("Reso Low|Reso Mid|Reso High", -1);
    static const vqParameterTypeString scalesDown("Scl Maj|Scl Min|Scl Whole|Scl Penta", -1);
    static const vqParameterTypeString scalesRide("Scl Maj|Scl Min|Scl Oct1|Scl Oct2|Scl Penta", -1);
    static const vqParameterTypeFloat triggerDecay(nullptr, "%.1f %%", 0.0f, 9.0f);
    static const vqParameterType* const lists[] = { DJDelayHelpers::typeDashes(), &lengths,       &resonances,
                                                    &scalesDown,  &scalesRide,    DJDelayHelpers::typeHelixTime(),
                                                    &triggerDecay };
    switch (list) {
    case kLengths:
        return lists[1];
    case kBars:
        return &bars;
    case kResonances:
        return lists[2];
    case kScalesDown:
        return lists[3];
    case kScalesRide:
        return lists[4];
    case kHelixTime:
        return lists[5];
    case kTriggerDecay:
        return lists[6];
    default:
        return lists[0];
    }
}

// Picks the set of times the first parameter offers in a mode. The result also serves as the
// variant number in selectDescriptors, and the modes not named here share the twelve-entry list.
int DJDelay::timeListOf(int mode)
{
    switch (mode) {
    case kTimeSweep:
    case kTrTimeSweep:
        return kT11;
    case kEchoOut:
        return kT9;
    case kFillOut:
    case kTrHelix:
        return kPatterns;
    case kDuckDown:
    case kScaleDown:
    case kScaleRide:
    case kTrDuckDown:
        return kT8a;
    case kHelixOut:
        return kT5;
    case kRoll:
        return kT7;
    case kTrEcho:
        return kT8b;
    default:
        return kT12;
    }
}

// Picks the meaning of the second parameter in a mode, again doubling as a variant number. Modes
// without one show dashes.
int DJDelay::secondListOf(int mode)
{
    switch (mode) {
    case kTimeSweep:
    case kDuckDown:
    case kHelixOut:
    case kTrHpEcho:
    case kTrDuckDown:
    case kTrTimeSweep:
        return kLengths;
    case kFillOut:
    case kTrHelix:
        return kBars;
    case kSpiral:
        return kResonances;
    case kScaleDown:
        return kScalesDown;
    case kScaleRide:
        return kScalesRide;
    case kHelix:
        return kHelixTime;
    case kTrEcho:
        return kTriggerDecay;
    default:
        return kNone2;
    }
}

DJDelay::DJDelay(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    using namespace DJDelayHelpers;
    const vqParameterInfo* table = djDelayParameterTable();
    vqParameterInfo row = table[kDepth];
    // Variant 0 is the ordinary knob and variant 1 the dashed one shown in trigger modes;
    // selectDescriptors relies on this order.
    descriptors.addVariant(kDepth, row);
    row.type = typeDashes();
    descriptors.addVariant(kDepth, row);
    row = table[kFilter];
    descriptors.addVariant(kFilter, row);
    row.type = typeDashes();
    descriptors.addVariant(kFilter, row);
    row = table[kParam1];
    for (int list = 0; list < kNumTimeLists; ++list) {
        // Added in list order, so that a list number selects its own variant.
        row.type = typeTimeList(list);
        descriptors.addVariant(kParam1, row);
    }
    row = table[kParam2];
    for (int list = kNone2; list <= kTriggerDecay; ++list) {
        // The same holds for the second parameter, whose variants follow the numbers from
        // secondListOf.
        row.type = typeSecond(list);
        descriptors.addVariant(kParam2, row);
    }
    declareParameters(table, kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
    // Used inside the feedback loop of the Echo mode.
    compressor = std::make_unique<Compressor>(this, info);
    // The Fill Out patterns are parsed here, on the owner's thread; the audio thread only reads them.
    pattern(0);
}

DJDelay::~DJDelay() = default;

float DJDelay::getEffectiveDepth() const
{
    // Trigger modes hide the Depth knob and work with a fixed middle value instead.
    return triggerMode ? 0.5f : depth;
}

float DJDelay::getHelixTimeMs() const
{
    return helixTimeMs;
}

void DJDelay::selectDescriptors(int mode)
{
    const bool trigger = isTriggerMode(mode);
    const int variants[4][2] = { { kDepth, trigger ? 1 : 0 },
                                 { kParam1, timeListOf(mode) },
                                 { kParam2, secondListOf(mode) },
                                 { kFilter, trigger ? 1 : 0 } };
    for (const auto& v : variants) {
        // Compared before selecting, so that the observer hears only of descriptors that really
        // change.
        const bool changed = descriptors.selected(v[0]) != v[1];
        descriptors.select(v[0], v[1]);
        if (changed && observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, v[0], nullptr, 0, 0.0f);
    }
}

float DJDelay::timeBeats(int list) const
{
    using namespace DJDelayHelpers;
    // Every list keeps its own step, set together by the first parameter, so the answer does not
    // depend on the active mode.
    const int s = timeSteps[list];
    switch (list) {
    case kT11:
        // This list is the twelve-entry one without 1/32, hence the offset: step 0 reads 1/16.
        return kT12Beats[std::clamp(s + 1, 0, 11)];
    case kT9:
        return kT9Beats[std::clamp(s, 0, 8)];
    case kT8a:
        return kT8aBeats[std::clamp(s, 0, 7)];
    case kT8b:
        return kT8bBeats[std::clamp(s, 0, 7)];
    case kT7:
        return kT7Beats[std::clamp(s, 0, 6)];
    case kT5:
        return kT5Beats[std::clamp(s, 0, 4)];
    default:
        return kT12Beats[std::clamp(s, 0, 11)];
    }
}

std::int32_t DJDelay::beatsToSamples(double beats) const
{
    // Longer than the line: halved until it fits; at least one sample.
    const double limit = static_cast<double>(std::max(lineLength - 1, 1));
    // The limit is one less than the line, since a delay of the full length would point at the
    // slot about to be written.
    const double fitted = SyncedPeriod::fit(samplesPerBeat * beats, 1.0, limit);
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(fitted));
}

// Names the modes that play stretches of recorded audio through movable heads. While such a mode
// is on, processPiece stops recording after a short time.
bool DJDelay::isSteppedMode(int mode) const
{
    switch (mode) {
    case kFillOut:
    case kDuckDown:
    case kScaleDown:
    case kScaleRide:
    case kHelixOut:
    case kRoll:
    case kTrDuckDown:
    case kTrHelix:
        return true;
    default:
        return false;
    }
}

bool DJDelay::isPlainPath(int mode) const
{
    // What remains are the modes with a fixed delay and feedback; the sweeping modes belong here
    // too, as they just change that delay.
    return !isSteppedMode(mode) && mode != kHelix;
}

void DJDelay::setParameter(int index, float value)
{
    using namespace DJDelayHelpers;
    // The base call comes first because v is then read back from values.
    Z5Effect::setParameter(index, value);
    const float v = values[index];
    const float rate = getRateOrDefault();
    switch (index) {
    case kMode: {
        requestedMode = typeModes()->toStep(v);
        triggerMode = requestedMode >= kFirstTriggerMode;
        selectDescriptors(requestedMode);
        if (triggerMode)
            fade.target = 1.0f;
        if (requestedMode != activeMode) {
            // During playback a new mode merely switches the effect off, and process activates it
            // at a later block. Under prepare there is no sound to protect, so the mode is taken
            // over directly.
            if (!reapplying) {
                setParameter(kOn, 0.0f);
            } else {
                activeMode = requestedMode;
                updateMode();
                updateTimes();
                updateFilters(true);
            }
        }
        // The stored knob values are applied once more, now that the descriptors of the requested
        // mode are selected.
        setParameter(kParam1, values[kParam1]);
        setParameter(kParam2, values[kParam2]);
        setParameter(kFilter, values[kFilter]);
        setParameter(kDepth, values[kDepth]);
        break;
    }
    case kOn: {
        if (activeMode < 0)
            break; // before the first prepare: the stored value is applied there
        // A mode change waits for the next block; so does the switch, which that block applies
        // once the new mode is active (a restored state sets Mode, then On).
        if (v > 0.0f && requestedMode != activeMode)
            break;
        const int mode = activeMode;
        if (isTriggerMode(mode)) {
            // Switching on only arms a trigger mode. The sound starts when the fader drops, in
            // updateTriggerFader.
            if (v > 0.5f) {
                triggerArmed = true;
                triggerSweepPosition = kTriggerSweepStart;
                lastSweptPosition = -1.0f;
                rememberedFader = fader;
            } else {
                triggerArmed = triggerSweepActive = onFlag = armed = false;
                updateMode();
            }
        } else if (quantisedStart) {
            if (v > 0.5f) {
                // A repeated On while waiting or running is ignored, so it cannot restart the wait
                // for the boundary.
                if (!onFlag && !armed) {
                    armed = true;
                    // Minus one means that no phase has been seen yet, which keeps the first
                    // sample from passing as a boundary.
                    previousPhase = -1.0;
                    elapsedBeats = -1.0;
                }
            } else {
                onFlag = armed = false;
                fade.target = fader * fader;
                updateMode();
            }
        } else {
            const bool wasOn = onFlag;
            // The remaining modes switch at once, without waiting for the beat.
            onFlag = v > 0.5f;
            sweepIndex = 0.0f;
            if (onFlag)
                helixReleasing = false;
            else if (wasOn && mode == kHelix && !(dry.target == 1.0f && wet.target == 0.0f))
                helixReleasing = true;
            updateMode();
        }
        break;
    }
    case kDepth:
        depth = v;
        updateMode();
        break;
    case kParam1:
        // The knob is converted for all lists at once, so a mode change finds the step of its own
        // list ready.
        for (int list = 0; list < kNumTimeLists; ++list)
            timeSteps[list] = typeTimeList(list)->toStep(v);
        patternStep = timeSteps[kPatterns];
        // In Helix a beat time is written into the second parameter as milliseconds. Half a beat
        // at 120 BPM is 250 ms and gives log(125) / log(2000), about 0.64. While prepare reapplies
        // the values this is skipped, or the stored Helix time would be lost.
        if (activeMode == kHelix && !reapplying) {
            const double ms = samplesPerBeat > 0.0 ? timeBeats(kT12) * samplesPerBeat / rate * 1000.0 : 0.0;
            // Limited to 0..1, so that a time outside 2..4000 ms stores no value out of range.
            const float helixValue = ms > 0.0 ? static_cast<float>(std::log(0.5 * ms) / std::log(2000.0)) : 0.0f;
            helixResync = false;
            setParameter(kParam2, std::clamp(helixValue, 0.0f, 1.0f));
        } else {
            updateTimes();
        }
        break;
    case kParam2: {
        // One knob value is read in each of its meanings here, and the mode decides later which of
        // them counts.
        secondStep = typeNineSteps()->toStep(v);
        resonanceStep = static_cast<const vqParameterTypeString*>(typeSecond(kResonances))->toStep(v);
        // Steps 0 to 2 become the markers 1 to 3 used in the pattern strings.
        barsMarker = static_cast<const vqParameterTypeString*>(typeSecond(kBars))->toStep(v) + 1;
        scaleDownChoice = static_cast<const vqParameterTypeString*>(typeSecond(kScalesDown))->toStep(v);
        scaleRideChoice = static_cast<const vqParameterTypeString*>(typeSecond(kScalesRide))->toStep(v);
        triggerDecay = typeSecond(kTriggerDecay)->toPlain(v);
        const int k = std::clamp(secondStep, 0, 8);
        // The scale modes do not offer a length, so their gain is fixed: Scale Down loses 6 % per
        // repeat and Scale Ride keeps its level.
        perRepeatGain = activeMode == kScaleDown ? 0.94f : (activeMode == kScaleRide ? 1.0f : kPerRepeatGain[k]);
        ratioSmoothing = kRatioSmoothing[k];
        sweepSpeed = kSweepSpeeds[k];
        helixTimeMs = typeHelixTime()->toPlain(v);
        if (activeMode == kHelix) {
            helixResync = true;
            updateTimes();
        }
        // Sweep positions per sample. The shortest setting moves 10/3 positions a second and
        // covers the way from 3 to 8 in 1.5 seconds; the longest needs 9.5.
        triggerSweepSpeed = 10.0f / ((2.0f * static_cast<float>(k + 1) + 1.0f) * rate);
        updateFilters(false);
        updateMode();
        break;
    }
    case kFilter:
        filter.setPosition(v);
        break;
    case kResonance:
        filter.setResonance(v);
        break;
    case kFader:
        fader = v;
        // In a trigger mode the fader acts as a switch. Elsewhere its square is the level, so the
        // middle position gives 0.25.
        if (triggerMode)
            updateTriggerFader(v);
        else
            fade.target = v * v;
        updateMode();
        break;
    default:
        break;
    }
}

void DJDelay::updateTriggerFader(float v)
{
    // The level is held at full here, as moving the fader should fire the effect and not mute it.
    fade.target = 1.0f;
    if (v < kTriggerFaderBelow && triggerArmed) {
        // Disarming makes one drop of the fader fire once; further moves below the threshold find
        // nothing armed.
        triggerArmed = false;
        triggerSweepActive = true;
        triggerSweepPosition = DJDelayHelpers::kTriggerSweepStart;
        lastSweptPosition = -1.0f;
        // These two modes wait for the next beat boundary in processPiece, while the others start
        // right away.
        if (activeMode == kTrHpEcho || activeMode == kTrTimeSweep) {
            armed = true;
            previousPhase = -1.0;
            elapsedBeats = -1.0;
        } else {
            start();
        }
    } else if (v >= kTriggerFaderBelow && triggerSweepActive) {
        // Raising the fader stops the effect and arms it for the next drop.
        onFlag = armed = false;
        triggerSweepActive = false;
        triggerArmed = true;
        nextEvent = kStopped;
        updateMode();
    }
}

// Derives the targets of the glides from mode, depth, fader and on state. It leaves the current
// values alone, so it can be called at any time; rampSteps then starts the movement. Common
// defaults are set first and each mode overrides what differs.
void DJDelay::updateMode()
{
    using namespace DJDelayHelpers;
    const int mode = activeMode;
    const float d = getEffectiveDepth();
    quantisedStart = mode == kTimeSweep || mode == kEchoOut || mode == kFillOut || mode == kDuckDown
                     || mode == kScaleDown || mode == kScaleRide || mode == kHelixOut || mode == kRoll
                     || mode == kTrHpEcho || mode == kTrTimeSweep;
    // These modes start on a boundary of their own division, and only after nearly a whole one has
    // passed since arming.
    alignToDivision = mode == kFillOut || mode == kDuckDown || mode == kScaleDown || mode == kScaleRide || mode == kRoll;
    const double seconds = tempo > 0.0 ? divisionTime * 60.0 / tempo : 0.0;
    // Feedback is 0.7 up to half depth and then climbs to 1 at full depth.
    float fb = d < 0.5f ? 0.7f : 0.7f + 0.6f * (d - 0.5f);
    // TR-Echo picks a feedback that brings the repeats down to 2.5 % after 1.3 × triggerDecay + 1
    // seconds, whatever the division. With a decay of 0 and repeats of 0.5 s this is 0.025 to the
    // power 0.5, about 0.16. TR-HPEcho does the same with 5 %.
    if (mode == kTrEcho)
        fb = seconds > 0.0 ? static_cast<float>(std::pow(0.025, seconds / (1.3 * triggerDecay + 1.0))) : 0.0f;
    else if (mode == kTrHpEcho)
        fb = seconds > 0.0 ? static_cast<float>(std::pow(0.05, seconds / (1.8 * (secondStep + 1) + 1.0))) : 0.0f;
    feedbackBase = fb;
    send.target = onFlag ? 1.0f : 0.0f;
    // Reaches 0.7 at half depth and 1 at full depth.
    wet.target = d < 0.5f ? 1.4f * d : 0.7f + 0.6f * (d - 0.5f);
    dry.target = 1.0f;
    feedback.target = fb;
    spiralDrive = 0.0f;
    compressorActive = mode == kEcho;
    // Crossfade completed at half depth: 0.25 gives equal parts of 0.5, and from 0.5 on just the
    // wet signal is left.
    const float wetHalf = d > 0.5f ? 1.0f : 2.0f * d;
    const float dryHalf = d > 0.5f ? 0.0f : 1.0f - 2.0f * d;
    switch (mode) {
    case kTimeSweep:
    case kTrTimeSweep:
        if (onFlag) {
            wet.target = fade.target * (d < 0.5f ? 2.0f * d : 1.0f);
            dry.target = d <= 0.5f ? 1.0f - 2.0f * d : 0.0f;
            // Raised to the loop length in beats, so long and short loops fade equally fast in
            // time: at half depth a two-beat loop repeats at 0.25, a quarter-beat loop at about
            // 0.84.
            loopGain = static_cast<float>(std::pow(std::max(0.5f, d), timeBeats(kT11)));
            // Once the sweep has arrived at the chosen time, the send closes and the line repeats
            // what it holds. The small margin absorbs rounding between float and double.
            const bool reached = divisionTime >= static_cast<double>(timeBeats(kT11)) - 1e-9;
            send.target = reached ? 0.0f : 1.0f;
            feedback.target = reached ? loopGain : 0.7f;
        } else {
            // While off, the input still goes to the line, so recorded audio is at hand the moment
            // the mode starts.
            send.target = 1.0f;
            wet.target = 0.0f;
            feedback.target = 0.5f;
        }
        break;
    case kDuckingEcho:
        if (fader > kDuckingFaderAbove) {
            wet.target = 0.0f;
            feedback.target = 0.0f;
        }
        break;
    case kEchoOut:
        if (onFlag) {
            feedback.target = d < 0.5f ? 0.7f : 0.7f + 0.3f * (d - 0.5f);
            // Above half depth, starting Echo Out cuts both the input and the dry signal and
            // leaves the echoes alone.
            send.target = dry.target = d > 0.5f ? 0.0f : 1.0f;
        } else {
            send.target = 1.0f;
            wet.target = 0.0f;
            feedback.target = 0.0f;
        }
        break;
    case kFillOut:
    case kTrHelix:
        if (onFlag) {
            // The send closes when the short recording window after the start has run out;
            // processPiece calls this method again at that point.
            send.target = sendSamplesLeft > 0 ? 1.0f : 0.0f;
            dry.target = dryHalf;
            wet.target = wetHalf;
            // Share of each step played before it fades: the whole step up to half depth, half of
            // it at full depth.
            duckTime = d > 0.5f ? 1.5f - d : 1.0f;
        } else {
            send.target = 1.0f;
            wet.target = 0.0f;
        }
        break;
    case kSpiral:
        if (d < kSpiralOffBelow) {
            feedback.target = wet.target = 0.0f;
        } else if (d < kSpiralFullFrom) {
            // Both lines meet the fixed values of the next branch at depth 0.8, with feedback 1
            // and wet 0.7, so the knob passes that point without a jump.
            feedback.target = 0.85f * 1.25f * d + 0.15f;
            wet.target = 0.875f * d;
            spiralDrive = kSpiralDrive;
        } else {
            feedback.target = 1.0f;
            wet.target = 0.7f;
            spiralDrive = kSpiralDrive + 0.5f * (d - kSpiralFullFrom);
        }
        break;
    case kDuckDown:
    case kScaleDown:
    case kScaleRide:
    case kTrDuckDown:
        if (onFlag) {
            // From here the heads replay what was recorded before the start.
            send.target = 0.0f;
            dry.target = dryHalf;
            wet.target = wetHalf;
            duckTime = 1.0f;
        } else {
            send.target = 1.0f;
            wet.target = 0.0f;
        }
        break;
    case kHelix:
        if (onFlag) {
            // Above half depth input and dry fade together and are gone at full depth, while the
            // wet level rises on.
            send.target = dry.target = d > 0.5f ? 2.0f - 2.0f * d : 1.0f;
            wet.target = fade.target * (d < 0.5f ? 1.4f * d : 0.7f + 0.6f * (d - 0.5f));
        } else if (helixReleasing) {
            // During the release processPiece moves these levels itself, so a call in between must
            // hold them where they are.
            send.target = 0.0f;
            wet.target = wet.current;
            dry.target = dry.current;
        } else {
            send.target = 1.0f;
            feedback.target = 0.0f;
            wet.target = 0.0f;
        }
        break;
    case kHelixOut:
        if (onFlag) {
            send.target = 0.0f;
            dry.target = dryHalf;
            wet.target = wetHalf;
            // Final ratio of Helix Out, whose inverse is the play speed: 0.25 ends at four times
            // normal speed, and 0.0625 at full depth at sixteen times.
            helixOutRatioTarget = d > 0.5f ? 0.25f - 0.375f * (d - 0.5f) : 0.25f;
        } else {
            send.target = 1.0f;
            wet.target = 0.0f;
        }
        break;
    case kRoll:
        if (onFlag) {
            // start calls this method once before the heads are placed. Until startTaps sets the
            // flag, the send stays open.
            if (rollStarted) {
                send.target = 0.0f;
                dry.target = 1.0f - d;
                wet.target = d * fade.target;
            } else {
                send.target = 1.0f;
            }
        } else {
            send.target = 1.0f;
            wet.target = 0.0f;
        }
        break;
    case kTrEcho:
    case kTrHpEcho:
        if (onFlag) {
            // The trigger echoes live on what the line already holds; neither new input nor the
            // dry signal is heard after the start.
            send.target = 0.0f;
            dry.target = 0.0f;
        } else {
            send.target = 1.0f;
            wet.target = 0.0f;
            feedback.target = 0.0f;
        }
        break;
    default:
        break;
    }
}

void DJDelay::updateTimes()
{
    const int mode = activeMode;
    // Half a beat of delay and a start cycle of one beat apply where a mode sets nothing else.
    delaySamples = beatsToSamples(0.5);
    cycleTime = 1.0;
    switch (mode) {
    case kEchoOut:
        cycleTime = divisionTime = timeBeats(kT9);
        delaySamples = beatsToSamples(divisionTime);
        break;
    case kFillOut:
    case kTrHelix:
        // Length of the captured slice, matched to the grid of the chosen pattern.
        divisionTime = patternStep >= DJDelayHelpers::kFirstTripletPattern ? 2.0 / 3.0 : 0.5;
        break;
    case kDuckDown:
    case kScaleDown:
    case kScaleRide:
    case kTrDuckDown:
        divisionTime = timeBeats(kT8a);
        break;
    case kHelix: {
        // Helix takes its delay from milliseconds, not beats: 500 ms at 48 kHz are 24000 samples.
        const double samples = static_cast<double>(helixTimeMs) * getRateOrDefault() / 1000.0;
        delaySamples = std::max<std::int32_t>(
            1, static_cast<std::int32_t>(SyncedPeriod::fit(samples, 1.0, static_cast<double>(std::max(lineLength - 1, 1)))));
        break;
    }
    case kHelixOut:
        divisionTime = cycleTime = timeBeats(kT5);
        break;
    case kRoll:
        divisionTime = timeBeats(kT7);
        break;
    case kTrEcho:
        divisionTime = timeBeats(kT8b);
        delaySamples = beatsToSamples(divisionTime);
        break;
    case kTimeSweep:
    case kTrTimeSweep: {
        const double target = timeBeats(kT11);
        cycleTime = target;
        // The fractional sweep index is cut to an entry, so slow speeds stay on one for several
        // steps. The minimum ends the sweep at the chosen time even though the table runs on to
        // four beats.
        divisionTime = std::min(static_cast<double>(DJDelayHelpers::sweepTime(static_cast<int>(sweepIndex))), target);
        delaySamples = beatsToSamples(divisionTime);
        break;
    }
    default:
        divisionTime = timeBeats(kT12);
        delaySamples = beatsToSamples(divisionTime);
        break;
    }
    // The feedback of the trigger echoes depends on divisionTime, which may just have changed.
    if (triggerMode)
        updateMode();
}

void DJDelay::updateFilters(bool reset)
{
    using namespace DJDelayHelpers;
    const float rate = getRateOrDefault();
    if (activeMode == kSpiral) {
        const int r = std::clamp(resonanceStep, 0, 2);
        feedbackHighpass.setHighpass(reset, kSpiralHighpassHz, kFilterQ, 1.0f, rate);
        feedbackOnePoleHighpass.setOnePoleHighpass(reset, kSpiralOnePoleHighpassHz[r], rate);
        feedbackOnePoleLowpass.setOnePoleLowpass(reset, kSpiralOnePoleLowpassHz[r], rate);
    } else if (activeMode == kTrHpEcho) {
        const float x = triggerSweepPosition;
        // Called for each sample of the sweep, but computes a new filter only after a noticeable
        // move or when a reset is asked for.
        if (x - lastSweptPosition > kSweptMoreThan || reset) {
            lastSweptPosition = x;
            const float clamped = std::clamp(x, 0.0f, 8.0f);
            // At most 7, so the upper neighbour i + 1 is still inside the table. Position 3.5
            // gives 244 + 183 × 0.5 = 335.5 Hz.
            const int i = std::min(static_cast<int>(clamped), 7);
            const float f = kHpEchoSweepHz[i] + (kHpEchoSweepHz[i + 1] - kHpEchoSweepHz[i]) * (clamped - static_cast<float>(i));
            feedbackHighpass.setHighpass(reset, f, kFilterQ, 1.0f, rate);
        }
    } else {
        feedbackHighpass.setHighpass(reset, kFeedbackHighpassHz, kFilterQ, 1.0f, rate);
    }
}

void DJDelay::tempoChanged(std::uint32_t, double)
{
    if (streamInfo != nullptr) {
        // The arguments are left aside; the new tempo is taken from the stream record.
        samplesPerBeat = streamInfo->samplesPerBeat;
        beatsPerSample = streamInfo->beatsPerSample;
        tempo = streamInfo->tempo;
    }
    updateTimes();
}

bool DJDelay::prepare(vqStreamInfo* info)
{
    using namespace DJDelayHelpers;
    Z5Effect::prepare(info);
    compressor->prepare(info);
    compressor->setParameter(Compressor::kThreshold, 1.0f);
    compressor->setParameter(Compressor::kAttack, 0.0f);
    compressor->setParameter(Compressor::kRelease, 0.4f);
    compressor->setParameter(Compressor::kRatio, 0.7f);
    const float rate = getRateOrDefault();
    filter.setSampleRate(rate);
    filter.setResonance(0.0f);
    filter.setBypass(false);
    filter.setKeepEngaged(false);
    // Samples per beat from the record: 0 where it is undefined, and then no beat arithmetic runs.
    if (streamInfo != nullptr) {
        samplesPerBeat = std::isfinite(streamInfo->samplesPerBeat) ? streamInfo->samplesPerBeat : 0.0;
        beatsPerSample = std::isfinite(streamInfo->beatsPerSample) ? streamInfo->beatsPerSample : 0.0;
        tempo = streamInfo->tempo;
    }
    // Both counters restart together and step together, so writeIndex remains written modulo the
    // line length.
    writeIndex = 0;
    written = 0;
    const auto wantedLine = static_cast<std::int32_t>(kLineSeconds * rate);
    // The lines are allocated anew only when their length changes; in either case they are cleared
    // below.
    if (wantedLine != lineLength || delayLeft == nullptr) {
        delayLeft.reset(new float[static_cast<std::size_t>(wantedLine)]);
        delayRight.reset(new float[static_cast<std::size_t>(wantedLine)]);
        lineLength = wantedLine;
    }
    std::fill(delayLeft.get(), delayLeft.get() + lineLength, 0.0f);
    std::fill(delayRight.get(), delayRight.get() + lineLength, 0.0f);
    preparedBlock = streamInfo != nullptr ? streamInfo->blockSize : vqStreamInfo::kDefaultBlockSize;
    // At least one sample, so that the piece length used by process is never zero.
    const std::int64_t wantedBuffer = std::max<std::int64_t>(preparedBlock, 1);
    if (wantedBuffer != bufferSize || wetLeft == nullptr) {
        wetLeft.reset(new float[static_cast<std::size_t>(wantedBuffer)]);
        wetRight.reset(new float[static_cast<std::size_t>(wantedBuffer)]);
        dryLeft.reset(new float[static_cast<std::size_t>(wantedBuffer)]);
        dryRight.reset(new float[static_cast<std::size_t>(wantedBuffer)]);
        bufferSize = wantedBuffer;
    }
    std::fill(wetLeft.get(), wetLeft.get() + bufferSize, 0.0f);
    std::fill(wetRight.get(), wetRight.get() + bufferSize, 0.0f);
    std::fill(dryLeft.get(), dryLeft.get() + bufferSize, 0.0f);
    std::fill(dryRight.get(), dryRight.get() + bufferSize, 0.0f);
    preparedBlock = bufferSize;
    tailLength = 2 * static_cast<std::int64_t>(lineLength);

    // The flag makes the mode take effect directly and keeps the stored Helix time. This must
    // follow the allocation of the lines, because the delay times are fitted to lineLength.
    reapplying = true;
    applyStoredValues(kNumParameters);
    reapplying = false;

    // Playback starts at the applied levels and does not glide there from older ones.
    for (LinearGlide* s : { &send, &wet, &dry, &feedback, &fade })
        s->snap();
    delayFadeStep = 1.0f / (kTimeFadeSeconds * rate);
    delayFade = 1.0f;
    // Equal delays and a finished fade mean that the first block reads a single position.
    currentDelay = previousDelay = delaySamples;
    glideDelay = static_cast<float>(delaySamples);
    glideRate = rate / 48000.0f * kHelixGlidePerSampleAt48k;
    // Factor per sample that lets a level fall to one tenth within a second.
    releaseFactor = std::pow(0.1f, 1.0f / rate);
    sweepIndex = 0.0f;
    previousPhase = previousSweepPhase = -1.0;
    elapsedBeats = -1.0;
    autoGainCoefficient = onePoleCoefficient(4.0f / rate);
    updateFilters(true);
    feedbackHighpass.setHighpass(true, kFeedbackHighpassHz, kFilterQ, 1.0f, rate);
    if (activeMode == kSpiral || activeMode == kTrHpEcho)
        updateFilters(true);
    feedbackHighpass.setSmoothingTime(rate);
    feedbackOnePoleHighpass.setSmoothingTime(rate);
    feedbackOnePoleLowpass.setSmoothingTime(rate);
    autoGain = 0.0f;
    silenceCount = 0;
    // Spiral has to stay quiet for 20 ms, 960 samples at 48 kHz, before its extra gain falls.
    silenceLimit = static_cast<std::int32_t>(0.02f * rate);
    tapFade = 1.0f;
    tapFadeStep = 0.0f;
    triggerSweepPosition = 0.0f;
    lastSweptPosition = -1.0f;
    nextEvent = fadeEvent = gateEvent = kStopped;
    rollStarted = false;
    return true;
}

// Runs at the start of a block when a new mode was requested and the effect is off. activeMode has
// to change first, since the calls below all derive their results from it.
void DJDelay::activateRequestedMode()
{
    activeMode = requestedMode;
    triggerMode = isTriggerMode(activeMode);
    armed = triggerArmed = triggerSweepActive = false;
    nextEvent = kStopped;
    rollStarted = false;
    sweepIndex = 0.0f;
    // Gain per repeat and the Helix time depend on the active mode, so the second parameter is
    // evaluated again.
    setParameter(kParam2, values[kParam2]);
    updateMode();
    updateTimes();
    updateFilters(true);
    if (delayLeft != nullptr) {
        // Audio recorded under the previous mode is dropped, so the new one cannot replay it.
        std::fill(delayLeft.get(), delayLeft.get() + lineLength, 0.0f);
        std::fill(delayRight.get(), delayRight.get() + lineLength, 0.0f);
    }
    // No crossfade from the old mode's delay.
    currentDelay = previousDelay = delaySamples;
    glideDelay = static_cast<float>(delaySamples);
    delayFade = 1.0f;
    // An On that arrived ahead of the mode was only stored; it takes effect here.
    if (values[kOn] > 0.0f)
        setParameter(kOn, values[kOn]);
}

void DJDelay::rampSteps()
{
    using namespace DJDelayHelpers;
    send.begin(rampStep);
    const bool helixOutGain = activeMode == kHelixOut && onFlag && depth > kHelixOutReleaseAbove;
    const float dryTarget = dry.target;
    // For this one ramp the dry signal of Helix Out follows the fading repeats. The target is put
    // back afterwards, otherwise each call would multiply the gain in once more.
    if (helixOutGain)
        dry.target *= repeatGain;
    dry.begin(rampStep);
    dry.target = dryTarget;
    wet.begin(rampStep);
    feedback.begin(rampStep);
    fade.begin(rampStep);
}

// Begins the effect at the current sample. The times must be renewed before the levels, which
// depend on them, and both before the heads are placed.
void DJDelay::start()
{
    onFlag = true;
    armed = false;
    sweepIndex = 0.0f;
    previousPhase = previousSweepPhase = -1.0;
    // Absolute position of the start; the heads find their audio by counting back from here.
    startWrite = written;
    mixAB = 1.0f;
    mixStep = 0.0f;
    tapFade = 1.0f;
    tapFadeStep = 0.0f;
    rollStarted = false;
    updateTimes();
    updateMode();
    if (isSteppedMode(activeMode) || activeMode == kTimeSweep || activeMode == kTrTimeSweep)
        startTaps();
    // A start in the middle of a piece would otherwise leave the new targets waiting for the next
    // one.
    rampSteps();
}

void DJDelay::startTaps()
{
    using namespace DJDelayHelpers;
    const float rate = getRateOrDefault();
    // Half a beat at 120 BPM and 48 kHz is 12000 samples.
    const auto span = static_cast<std::int64_t>(samplesPerBeat * divisionTime);
    // The segment is the stretch recorded just before the start.
    segmentStart = written - span;
    segmentEnd = written;
    // A triplet pattern loops the first half of its slice: 1/3 beat out of 2/3.
    if ((activeMode == kFillOut || activeMode == kTrHelix) && patternStep >= kFirstTripletPattern)
        segmentEnd = segmentStart + span / 2;
    passGain = stepGain = passGainNow = stepGainNow = 1.0f;
    // Minus one tells nextPitchTap and nextSweepTap that this is their first call.
    repeatCount = -1;
    playA = playB = 0;
    fracA = fracB = rateA = rateB = 0.0f;
    gainA = gainB = 1.0f;
    gate = 1.0f;
    gateStep = 0.0f;
    fadeEvent = gateEvent = kStopped;
    runningOn = false;
    patternStep = timeSteps[kPatterns];
    repeatGain = 1.0f;
    repeatGainFalling = false;
    helixRatio = 1.0f;
    // Recording goes on briefly after the start, and Helix Out extends this below.
    sendSamplesLeft = static_cast<std::int64_t>(kSendGateSeconds * rate) + 1;
    if (activeMode == kHelixOut)
        sendSamplesLeft = static_cast<std::int64_t>(kHelixOutWriteSeconds * rate);
    // Time Sweep runs on the plain echo path and has no heads to place.
    if (activeMode == kTimeSweep || activeMode == kTrTimeSweep) {
        nextEvent = kStopped;
        return;
    }
    if (activeMode == kRoll) {
        rollStarted = true;
        updateMode();
    }
    nextEvent = 0;
    stepIndex = 0;
    nextTap();
}

// Moves the audible head without a click. Head B carries on from the old place with its rate and
// gain while A begins at the new one, and mixAB rises from 0 to 1 over the given time. At 48 kHz a
// crossfade of 5 ms adds 1/240 per sample.
void DJDelay::jumpA(std::int64_t to, float crossfadeSeconds)
{
    playB = playA;
    fracB = fracA;
    rateB = rateA;
    gainB = gainA;
    playA = to;
    fracA = 0.0f;
    mixAB = 0.0f;
    mixStep = 1.0f / (crossfadeSeconds * getRateOrDefault());
}

// Called when head A reaches nextEvent, and once from startTaps. Each variant must set a new
// nextEvent or stop the heads.
void DJDelay::nextTap()
{
    switch (activeMode) {
    case kFillOut:
    case kTrHelix:
        nextPatternTap();
        break;
    case kRoll:
        nextRollTap();
        break;
    case kHelixOut:
        nextSweepTap();
        break;
    default:
        nextPitchTap();
        break;
    }
}

// Schedules Duck Down, Scale Down, Scale Ride and TR-DuckDown. Each call starts one repeat, and
// after the number of repeats that fill the chosen time the pitch moves to the next step.
void DJDelay::nextPitchTap()
{
    using namespace DJDelayHelpers;
    const float rate = getRateOrDefault();
    const int t8 = std::clamp(timeSteps[kT8a], 0, 7);
    const double repeatStep = kDuckRepeatStep[t8];
    const auto stepSamples = static_cast<std::int64_t>(repeatStep * samplesPerBeat);
    const auto lead = static_cast<std::int64_t>(kTapCrossfadeSeconds * rate);
    if (repeatCount < 0) {
        repeatCount = 0;
        pitchStep = 0;
        if (activeMode == kScaleRide)
            rateA = kScaleRideSteps[std::clamp(scaleRideChoice, 0, 4)][0] - 1.0f;
        else if (activeMode == kScaleDown)
            rateA = kScaleDownSteps[std::clamp(scaleDownChoice, 0, 3)][0] - 1.0f;
        else
            rateA = kDuckDownFirstOffset;
        fracA = fracB = 0.0f;
        mixAB = 1.0f;
        gainA = gainB = 1.0f;
        segmentStart = startWrite - static_cast<std::int64_t>(samplesPerBeat * divisionTime);
        playA = segmentStart;
        // The first repeat ends one crossfade early, so that the second is fully up at its proper
        // time.
        nextEvent = playA + stepSamples - lead;
        return;
    }
    // B takes A's position, rate and gain; A moves on to the next repeat.
    playB = playA;
    fracB = fracA;
    rateB = rateA;
    gainB = gainA;
    ++repeatCount;
    // A time of one beat has four repeats of a quarter beat, so the pitch changes once per beat.
    if (repeatCount >= kRepeatsPerStep[t8]) {
        ++pitchStep;
        if (activeMode == kScaleRide) {
            const int c = std::clamp(scaleRideChoice, 0, 4);
            // Ratios multiply, so the stored offset is turned into a ratio and back. The modulo
            // wraps around the used part of the row.
            rateA = (rateA + 1.0f) * kScaleRideSteps[c][pitchStep % kScaleRideLength[c]] - 1.0f;
        } else if (activeMode == kScaleDown) {
            const int c = std::clamp(scaleDownChoice, 0, 3);
            rateA = (rateA + 1.0f) * kScaleDownSteps[c][pitchStep % kScaleDownLength[c]] - 1.0f;
        } else {
            rateA = (rateA + 1.0f) * kDuckDownSemitone - 1.0f;
        }
        repeatCount = 0;
    }
    mixAB = 0.0f;
    mixStep = 1.0f / (kTapCrossfadeSeconds * rate);
    // Repeats fade geometrically, and the heads stop once the gain is negligible. At a gain of 1
    // they run until the effect is switched off.
    gainA *= perRepeatGain;
    if (gainA < kTapStopBelow) {
        nextEvent = kStopped;
        return;
    }
    // Starts ahead of the slice by what the head covers during the crossfade at its own speed, so
    // it reaches the slice just as the fade ends. Successive repeats take successive slices of the
    // captured audio.
    playA = segmentStart - static_cast<std::int64_t>((rateA + 1.0f) * kTapCrossfadeSeconds * rate)
            + static_cast<std::int64_t>(repeatCount * repeatStep * samplesPerBeat);
    fracA = 0.0f;
    // playA advances by one per output sample at any pitch, as the rate only feeds fracA. The
    // event is therefore a plain sample count.
    nextEvent = playA + stepSamples;
}

void DJDelay::nextPatternTap()
{
    using namespace DJDelayHelpers;
    const float rate = getRateOrDefault();
    const std::vector<PatternStep>& steps = pattern(patternStep);
    const auto count = static_cast<int>(steps.size());
    if (runningOn) {
        // The play position has reached the segment end: the pattern starts again.
        runningOn = false;
        // A second reduction beside the one at the end marker: a pass at 1 is followed by its
        // run-on at 0.6 and the next pass at 0.36.
        passGain *= kPassDecay;
        stepIndex = 0;
        if (passGain < kTapStopBelow) {
            nextEvent = kStopped;
            return;
        }
    }
    const PatternStep& step = steps[static_cast<std::size_t>(std::clamp(stepIndex, 0, count - 1))];
    // The step carrying the chosen bar marker ends the pass and is not played itself.
    if (step.marker == barsMarker || stepIndex >= count) {
        passGain *= kPassDecay;
        gate = 1.0f;
        gateStep = 0.0f;
        stepGain = 1.0f;
        if (passGain < kTapStopBelow) {
            nextEvent = kStopped;
            return;
        }
        // No jump here: the head simply plays on to the end of the segment, and the next call
        // restarts the pattern.
        runningOn = true;
        // At least one sample ahead, in case the last step has already passed the segment end.
        nextEvent = std::max(segmentEnd, playA + 1);
        return;
    }
    // Each step replays the segment from its beginning; the pattern decides when and how loud.
    jumpA(segmentStart, kJumpCrossfadeSeconds);
    stepGain = step.gain;
    const auto length = static_cast<std::int64_t>(static_cast<double>(step.length) * samplesPerBeat);
    // A minimum of one sample keeps the schedule moving forward.
    nextEvent = playA + std::max<std::int64_t>(length, 1);
    gateEvent = kStopped;
    if (stepIndex + 1 < count) {
        const PatternStep& following = steps[static_cast<std::size_t>(stepIndex + 1)];
        // Before a quieter step the gate closes during the last 10 ms, so the new gain sets in
        // near silence.
        if (following.marker != barsMarker && following.gain < 1.0f)
            gateEvent = nextEvent - static_cast<std::int64_t>(kGateSeconds * rate);
    }
    // A closed gate opens again over 10 ms; one that is still open goes straight to full.
    if (gate < 0.1f)
        gateStep = 1.0f / (kGateSeconds * rate);
    else
        gate = 1.0f, gateStep = 0.0f;
    tapFade = 1.0f;
    tapFadeStep = 0.0f;
    // Above half depth the step fades out before its end, at the share held in duckTime.
    fadeEvent = depth > 0.5f ? playA + static_cast<std::int64_t>(duckTime * static_cast<float>(length)) : kStopped;
    ++stepIndex;
}

void DJDelay::nextRollTap()
{
    const auto span = static_cast<std::int64_t>(samplesPerBeat * divisionTime);
    // A shorter division keeps the start of the captured stretch and loops less of it; a longer
    // one reaches further back before the roll's start.
    segmentStart = std::min(segmentStart, startWrite - span);
    jumpA(segmentStart, DJDelayHelpers::kJumpCrossfadeSeconds);
    // The loop repeats after one division: a quarter beat of 24000 samples makes it 6000 long.
    nextEvent = segmentStart + std::max<std::int64_t>(span, 1);
}

// Replays the captured segment faster and faster. Each slice moves the ratio part of the way to
// its target: from 1 toward 0.25 at 0.7 it becomes 0.475, then 0.3175.
void DJDelay::nextSweepTap()
{
    const float first = repeatCount < 0 ? 1.0f : helixRatio;
    repeatCount = std::max(repeatCount, 0) + 1;
    helixRatio = first + (helixOutRatioTarget - first) * ratioSmoothing;
    // Offset from normal speed: a ratio of 0.475 gives about 1.105, so the slice is read at 2.105
    // times speed. The lower bound keeps the division finite.
    const float offset = 1.0f / std::max(helixRatio, 1e-3f) - 1.0f;
    jumpA(segmentStart, DJDelayHelpers::kJumpCrossfadeSeconds);
    rateA = offset;
    // Within 5 % of the final ratio the repeats begin to fade out.
    if (helixOutRatioTarget * 1.05f > helixRatio)
        repeatGainFalling = true;
    // Faster reading makes the slice shorter by the same factor, so each repeat still covers the
    // same stretch of audio.
    const auto slice = static_cast<std::int64_t>(samplesPerBeat * divisionTime / (offset + 1.0f));
    nextEvent = playA + std::max<std::int64_t>(slice - 1, 1);
}

float DJDelay::softClip(float w) const
{
    using namespace DJDelayHelpers;
    // Scaling before and after moves the limit to 0.9, reached from an input of 1.8 on.
    return softClipCurve(w / kClipScale) * kClipScale;
}

void DJDelay::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (delayLeft == nullptr || numFrames <= 0)
        return;
    // A mode is replaced only while the effect is off, so a running effect finishes under its old
    // one.
    if (requestedMode != activeMode && !onFlag)
        activateRequestedMode();
    // An armed or triggered effect counts as busy even when no sound is going through it yet.
    const bool busy = onFlag || armed || triggerSweepActive;
    if (silenceTailSkips(flags, numFrames, busy))
        return;
    // A block longer than the prepared size runs in prepared-size pieces.
    forEachPreparedChunk(numFrames, offset, preparedBlock, [&](std::int64_t n, std::int64_t at) {
        // The last argument is the position inside the host block, which the beat calculation
        // needs for later pieces.
        processPiece(in, out, n, at, at - offset);
    });
    keepTailWhileRinging(flags, out, numFrames, offset);
}

void DJDelay::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset, std::int64_t blockIndex)
{
    using namespace DJDelayHelpers;
    rampSteps();
    const float rate = getRateOrDefault();
    // Without a usable tempo the beat logic is skipped, so an armed effect goes on waiting.
    const bool beats = samplesPerBeat > 0.0 && beatsPerSample > 0.0 && std::isfinite(samplesPerBeat);
    const double songPosition = streamInfo != nullptr ? streamInfo->songPosition : 0.0;
    const float* inL = in[0] + offset;
    const float* inR = in[1] + offset;
    float* lineL = delayLeft.get();
    float* lineR = delayRight.get();
    const int mode = activeMode;
    const bool plain = isPlainPath(mode);
    const bool stepped = isSteppedMode(mode);
    for (std::int64_t i = 0; i < n; ++i) {
        send.advance();
        dry.advance();
        wet.advance();
        feedback.advance();
        fade.advance();
        // Song position of this very sample, so a start falls on the exact sample and not on a
        // block edge.
        const double beat = beats ? songPosition + static_cast<double>(blockIndex + i) * beatsPerSample : 0.0;

        // Helix fades out over one second at full level. The limits let wet only fall and dry only
        // rise, and a zero step keeps the glides from moving them as well.
        if (helixReleasing) {
            wet.target = std::max(0.0f, wet.target - 1.0f / rate);
            dry.target = std::min(1.0f, dry.target + 1.0f / rate);
            wet.current = std::min(wet.current, wet.target);
            dry.current = std::max(dry.current, dry.target);
            wet.step = dry.step = 0.0f;
            if (wet.target <= 0.0f) {
                helixReleasing = false;
                updateMode();
                // With the wet signal at zero, send and feedback can jump to their resting values
                // unheard.
                send.snap();
                feedback.snap();
                // Brings a Helix time set in milliseconds back to the beat time of the first
                // parameter.
                if (helixResync) {
                    helixResync = false;
                    setParameter(kParam1, values[kParam1]);
                }
            }
        }

        // The armed start waits for the next beat or division boundary.
        if (armed && beats) {
            const double cycle = alignToDivision ? divisionTime : cycleTime;
            if (cycle > 0.0) {
                double ph = std::fmod(beat, cycle);
                // Positions before the start of the song are negative; this puts the phase back
                // into 0 to cycle.
                if (ph < 0.0)
                    ph += cycle;
                // Arming in the first half of a division counts the part already gone, while
                // arming in the second half counts from zero. Armed at phase 0.2 of one beat, the
                // effect starts at the next boundary; armed at 0.7 it waits for the one after.
                if (alignToDivision && elapsedBeats < 0.0)
                    elapsedBeats = ph < cycle * 0.5 ? ph : 0.0;
                else if (alignToDivision)
                    elapsedBeats += beatsPerSample;
                // The phase falling from the upper to the lower half marks a boundary, which needs
                // no exact hit on zero.
                const bool boundary = previousPhase > cycle * 0.5 && ph < cycle * 0.5;
                previousPhase = ph;
                if (boundary && (!alignToDivision || elapsedBeats >= kQuantisedElapsedShare * cycle))
                    start();
            }
        }

        // Time Sweep: one step at every eighth of a beat.
        if ((mode == kTimeSweep || mode == kTrTimeSweep) && onFlag && beats
            && divisionTime < static_cast<double>(timeBeats(kT11)) - 1e-9) {
            double ph = std::fmod(beat, kSweepBoundary);
            if (ph < 0.0)
                ph += kSweepBoundary;
            if (previousSweepPhase > kSweepBoundary * 0.5 && ph < kSweepBoundary * 0.5) {
                // Stops at the last entry; a speed below 1 needs several boundaries to move one
                // entry on.
                sweepIndex = std::min(sweepIndex + sweepSpeed, static_cast<float>(kSweepEntries - 1));
                // The division has to be renewed first, as updateMode uses it to decide whether
                // the sweep has arrived.
                updateTimes();
                updateMode();
                const int entry = static_cast<int>(sweepIndex);
                // Less new input enters as the time grows: 0.75 at half a beat and about 0.44 at
                // one beat. This comes after updateMode, which has just set the target again.
                if (entry >= kSweepSendFrom && entry < kSweepEntries && send.target > 0.0f) {
                    const float t = sweepTime(entry);
                    const float k = 1.0f - 0.25f / t;
                    send.target = 1.0f - k * k;
                }
                rampSteps();
            }
            previousSweepPhase = ph;
        }

        if (mode == kTrHpEcho && triggerSweepActive) {
            triggerSweepPosition += triggerSweepSpeed;
            updateFilters(false);
        }

        // The fader scales the input ahead of both paths, so closing it lets echoes already in the
        // line ring on.
        const float l = inL[i] * fade.current;
        const float r = inR[i] * fade.current;
        float delayedL = 0.0f;
        float delayedR = 0.0f;

        if (plain) {
            if (delayFade < 1.0f) {
                delayFade += delayFadeStep;
                if (delayFade >= 1.0f) {
                    delayFade = 1.0f;
                    previousDelay = currentDelay;
                }
            }
            // A new delay is taken up only when the previous crossfade has ended. Changes in
            // between are not lost, since the latest delaySamples is picked up then.
            if (delayFade >= 1.0f && delaySamples != currentDelay) {
                previousDelay = currentDelay;
                currentDelay = delaySamples;
                delayFade = 0.0f;
            }
            const std::int64_t w = writeIndex;
            // The line is read before this sample is written, and the delay is at least one
            // sample.
            const float curL = readLine(lineL, w - currentDelay);
            const float curR = readLine(lineR, w - currentDelay);
            const float prevL = readLine(lineL, w - previousDelay);
            const float prevR = readLine(lineR, w - previousDelay);
            delayedL = prevL + (curL - prevL) * delayFade;
            delayedR = prevR + (curR - prevR) * delayFade;
            float wL;
            float wR;
            const float fb = feedback.current;
            // The high-pass sits inside the loop, so each repeat is thinned once more.
            if (mode == kTrHpEcho) {
                float hL, hR;
                feedbackHighpass.processStereoSmoothed(hL, hR, delayedL, delayedR);
                wL = l * send.current + hL * fb;
                wR = r * send.current + hR * fb;
            } else if (mode == kSpiral) {
                float fL, fR;
                feedbackHighpass.processStereoSmoothed(fL, fR, l, r);
                // Feedback plus the automatic gain may exceed 1 here; the soft clip below keeps
                // the loop bounded.
                wL = fL * send.current + delayedL * (fb + autoGain);
                wR = fR * send.current + delayedR * (fb + autoGain);
                float hL, hR, lpL, lpR;
                feedbackOnePoleHighpass.processOnePoleStereoSmoothed(hL, hR, wL, wR);
                feedbackOnePoleLowpass.processOnePoleStereoSmoothed(lpL, lpR, hL, hR);
                // Averaging with the unfiltered branch leaves part of the treble in the loop, so
                // it is softened and not cut.
                wL = softClip(0.5f * (hL + lpL));
                wR = softClip(0.5f * (hR + lpR));
                // The left channel alone steers the extra gain, which both channels then share.
                if (std::fabs(wL) > kSpiralLoudAbove) {
                    silenceCount = 0;
                    onePoleStep(autoGain, autoGainCoefficient, spiralDrive);
                } else if (++silenceCount > silenceLimit) {
                    // After more than silenceLimit quiet samples the extra gain decays, so the
                    // loop does not keep lifting its own residue.
                    autoGain -= autoGain * autoGainCoefficient;
                }
            } else {
                wL = l * send.current + delayedL * fb;
                wR = r * send.current + delayedR * fb;
                // Runs before the write, so the compressed signal is what feeds the next repeat.
                if (compressorActive)
                    compressor->processStereoSample(&wL, &wR);
            }
            // The tiny offset keeps a decaying loop out of the slow denormal range.
            lineL[writeIndex] = wL + kAntiDenormal;
            lineR[writeIndex] = wR + kAntiDenormal;
        } else if (mode == kHelix) {
            const auto target = static_cast<float>(delaySamples);
            // While echoes are audible the delay slides to its target, which bends the pitch. With
            // nothing audible it can jump.
            if (wet.current > 0.0f) {
                if (glideDelay < target)
                    glideDelay = std::min(target, glideDelay + glideRate);
                else if (glideDelay > target)
                    glideDelay = std::max(target, glideDelay - glideRate);
            } else {
                glideDelay = target;
            }
            const auto whole = static_cast<std::int64_t>(glideDelay);
            const float frac = glideDelay - static_cast<float>(whole);
            const std::int64_t w = writeIndex;
            // Linear interpolation between two neighbours: a delay of 100.25 takes 0.75 of the
            // sample 100 back and 0.25 of the one 101 back.
            delayedL = readLine(lineL, w - whole) * (1.0f - frac) + readLine(lineL, w - whole - 1) * frac;
            delayedR = readLine(lineR, w - whole) * (1.0f - frac) + readLine(lineR, w - whole - 1) * frac;
            lineL[writeIndex] = l * send.current + delayedL * feedback.current + kAntiDenormal;
            lineR[writeIndex] = r * send.current + delayedR * feedback.current + kAntiDenormal;
        } else if (stepped) {
            // When switched off, the heads keep moving until the wet level has glided to zero, so
            // the sound does not break off.
            const bool tapsRun = nextEvent != kStopped && nextEvent != kPassEnded && (onFlag || wet.current > 0.0f);
            if (tapsRun) {
                if (playA >= nextEvent)
                    nextTap();
                if (mode == kFillOut || mode == kTrHelix) {
                    if (gateEvent != kStopped && playA >= gateEvent) {
                        gateStep = -1.0f / std::max(1.0f, kGateSeconds * rate);
                        gateEvent = kStopped;
                    }
                    if (fadeEvent != kStopped && playA >= fadeEvent) {
                        tapFadeStep = -1.0f / (kJumpCrossfadeSeconds * rate);
                        fadeEvent = kStopped;
                    }
                    gate = std::clamp(gate + gateStep, 0.0f, 1.0f);
                    // Gain changes between steps and passes are smoothed by 5 % of the difference
                    // per sample.
                    passGainNow += (passGain - passGainNow) * kStepGainSmoothing;
                    stepGainNow += (stepGain - stepGainNow) * kStepGainSmoothing;
                }
                if (repeatGainFalling) {
                    // A drop to one tenth per second, until the heads are stopped.
                    repeatGain *= releaseFactor;
                    if (repeatGain < kTapStopBelow)
                        nextEvent = kStopped;
                }
                mixAB = std::min(1.0f, mixAB + mixStep);
                tapFade = std::clamp(tapFade + tapFadeStep, 0.0f, 1.0f);
                // fracA gathers the distance from normal speed. At an offset of 0.5 and after 100
                // samples the head reads position 150 of its slice; only whole samples are used.
                const auto a = playA + static_cast<std::int64_t>(fracA);
                const auto b = playB + static_cast<std::int64_t>(fracB);
                float gain = tapFade;
                if (mode == kFillOut || mode == kTrHelix)
                    gain *= gate * passGainNow * stepGainNow;
                if (mode == kHelixOut)
                    gain *= repeatGain;
                // The two heads are weighted so that mixAB = 1 leaves A alone.
                delayedL = (readLine(lineL, a) * mixAB * gainA + readLine(lineL, b) * (1.0f - mixAB) * gainB) * gain;
                delayedR = (readLine(lineR, a) * mixAB * gainA + readLine(lineR, b) * (1.0f - mixAB) * gainB) * gain;
                ++playA;
                ++playB;
                fracA += rateA;
                fracB += rateB;
            }
            // While the effect is on, the line is frozen to protect the captured stretch the heads
            // are reading; the short window after the start is the exception.
            bool writeInput = !onFlag;
            if (onFlag && sendSamplesLeft > 0) {
                --sendSamplesLeft;
                writeInput = true;
                // The window has ended, so modes whose send depends on it need new targets.
                if (sendSamplesLeft == 0)
                    updateMode();
            }
            if (onFlag && mode == kRoll && !rollStarted)
                writeInput = true;
            if (writeInput) {
                const float s = onFlag ? 1.0f : send.current;
                lineL[writeIndex] = l * s + kAntiDenormal;
                lineR[writeIndex] = r * s + kAntiDenormal;
            }
        }
        // Moves on even when nothing was written, so positions in the line keep matching the
        // absolute count.
        if (++writeIndex >= lineLength)
            writeIndex = 0;
        ++written;
        wetLeft[i] = delayedL * wet.current;
        wetRight[i] = delayedR * wet.current;
        // Stored apart from the wet signal because only that one goes through the filter.
        dryLeft[i] = l * dry.current;
        dryRight[i] = r * dry.current;
    }
    float* wetChannels[2] = { wetLeft.get(), wetRight.get() };
    filter.process(wetChannels, wetChannels, n);
    float* outL = out[0] + offset;
    float* outR = out[1] + offset;
    // The output is written after the whole piece of input has been read, so input and output may
    // be the same buffers.
    for (std::int64_t i = 0; i < n; ++i) {
        outL[i] = wetLeft[i] + dryLeft[i];
        outR[i] = wetRight[i] + dryRight[i];
    }
}

} // namespace Ysk::Z5M
