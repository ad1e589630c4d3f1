/*
 * Ties the library's tag list to what a test may assert about each tag. A tag counts as registered
 * when it is in Vor::kZ5Tags and not in the awaiting set; a test loops over those tags, builds a
 * Z5KindRig for each and can look up the tag's row. Rows are plain aggregates in one static table,
 * with sentinels and null pointers marking what a row leaves open. Defaults and settings are on
 * the normalized 0 to 1 scale, while the low and high of a row are plain values. The table is
 * const after its first use, so pointers into it stay valid.
 */
#pragma once
// What the tests expect of the wrapped library kinds: the rows still awaiting their module, the
// kinds registered so far, the rig that creates one by tag at a chosen rate, and per kind the
// values its module gives (counts, named parameters, switched value types, tempo following).
// Header-only; the test thread plays the UI and the audio thread. Link vor_instrument.

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/effects/library/VorZ5Kinds.h"
#include "framework/threading/Executionner.h"
#include "tests/support/EffectRig.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Felu::Test {

// Rows whose module the library does not offer yet: they keep the unavailable creator. A change
// that adds a kind's registerZ5Kind line removes the kind's tag here.
inline const std::set<std::string>& awaitingZ5Kinds()
{
    // One set for the whole program, handed out by const reference so that no caller can alter it.
    // While it is empty, count() gives 0 for each tag: registeredZ5Kinds() then returns the full
    // tag list, and isRegisteredZ5Kind() depends on its index test alone.
    static const std::set<std::string> awaiting {};
    return awaiting;
}

// The kinds with their own creator, in registration order.
inline std::vector<std::string> registeredZ5Kinds()
{
    // Built anew on each call and returned by value. A caller can range over the returned
    // temporary directly, as the sanitizer tests do, because the loop keeps the vector alive until
    // it ends.
    std::vector<std::string> kinds;
    for (const char* tag : Vor::kZ5Tags)
        if (awaitingZ5Kinds().count(tag) == 0)
            kinds.emplace_back(tag);
    return kinds;
}

// Both conditions are needed. An index of kNumZ5Kinds or more is read as a tag that is not in the
// list, so a misspelt tag gives false. An awaiting tag still has its place in the list and would
// pass that test, so the set is asked as well; this keeps the answer in step with
// registeredZ5Kinds().
inline bool isRegisteredZ5Kind(const std::string& tag)
{
    return Vor::z5KindIndex(tag) < Vor::kNumZ5Kinds && awaitingZ5Kinds().count(tag) == 0;
}

// A wrapped kind created by tag through the module factory over a rated test instrument (control
// period 128), as EffectRig does at 44.1 kHz.
class Z5KindRig : public BasicEffectRig<RatedInstrument> {
public:
    // The base is built first, at the given rate, so `instrument` already exists when its address
    // goes to the factory below.
    Z5KindRig(const std::string& tag, float rate) : BasicEffectRig(rate)
    {
        // Called for its side effect, since the returned instance is dropped. It has to stay ahead
        // of create(), so that whatever the PluginFactory singleton sets up on first access is in
        // place before the tag is looked up.
        Vudarar::Executionner<Vor::PluginFactory>::getInstance();
        // The dynamic_cast gives null for a null result and for an object that is not a VorEffect,
        // so `effect` can be empty after construction. The constructor does not report this; the
        // tests assert on effect.get() before they call start() or render().
        effect.reset(dynamic_cast<VorEffect*>(
            Vudarar::GlobalFactory<VorEffect>::getInstance().create(tag, &instrument, "z5")));
    }

    // The host tempo the next control tick forwards.
    void setTempo(float bpm) { instrument.plugin->setTempo(bpm); }
};

// ---- Per-kind expectations. A row applies once its kind is registered.

constexpr float kUnchecked = std::numeric_limits<float>::quiet_NaN();
// Zero is a real expectation for a step count (continuous), so the marker for an open count is
// negative. It can be compared with ==, whereas kUnchecked is NaN, which is unequal even to itself
// and has to be tested with std::isnan. NaN is used there because 0, 1 and negative numbers all
// occur as expected values.
constexpr int kUncheckedCount = -1;

// One engine parameter as a fresh module shows it.
struct Z5ParameterExpectation {
    // Engine index counted from 0, with the parameters common to the effects in front of the
    // module's own; the smallest index used in the table is 5. @Z5GraphicEQ has 16 engine
    // parameters, so its Output at 15 is the last one.
    int index;
    const char* name;
    // A normalized position, not a plain value: the Reference of @Z5AutoTune has 0.5 here beside a
    // plain range of 420 to 460.
    float defaultValue = kUnchecked;
    // Tied to the normalized position 0, not to the smaller number. Digital Bits of
    // @Z5DigitalDistortion goes from 16 at 0 to 2 at 1, and Depth of @Z5NoiseGate from 0 to -120,
    // so a check must not assume that low is below high.
    float low = kUnchecked; // plain value of 0
    float high = kUnchecked; // plain value of 1
    // Counts the steps between values, so there is one more value than steps. Grain Pitch of
    // @Z5ModReverb has 48 steps from -24 to 24, which makes 49 values one unit apart.
    int steps = kUncheckedCount;
    // Kept apart from the step count because a two-state parameter has one step as well: Key
    // Listen of @Z5DeEsser is given as 1 step and type 2. The count alone would not tell it from a
    // stepped parameter with two values.
    int type = kUncheckedCount; // 0 continuous, 1 stepped, 2 two-state
};

// A parameter whose value type follows another one: with `controlling` at `controllingValue`,
// `index` shows these steps, range, unit and, for a list, one name per step.
struct Z5SwitchExpectation {
    // The controlling parameter has to be set, and the change carried through, before `index` is
    // read. In @Z5Decimator, 13 at 1 gives parameter 14 fifteen steps named by kB, while 13 at 0
    // makes the same parameter continuous from 0.01 to 10 with Hz in its display. The same `index`
    // therefore appears in several entries, one for each state described.
    int controlling;
    // Normalized too, so with a stepped controller it stands for the value times the step count.
    // Mode of @Z5DJDelay has 16 steps: 0.25 selects step 4 and 0.75 selects step 12.
    float controllingValue;
    int index;
    // Zero states that the parameter is continuous in this state. kUncheckedCount leaves the count
    // open, as in the @Z5ParametricEQ entries, which describe a change of range.
    int steps = kUncheckedCount;
    float low = kUnchecked;
    float high = kUnchecked;
    // This and the three texts below are optional, and null leaves that display open. Entries are
    // filled by position, so a row that needs only a later text writes nullptr for the ones before
    // it.
    const char* unit = nullptr;  // found in the display of 0.5
    // Holds steps + 1 names in step order, with step k at the normalized value k / steps. kB has
    // 16 names for 15 steps, so its tenth name, 4, belongs to 9 / 15 = 0.6. Adding or removing a
    // name means changing the step count in the rows that use the list, and a name cannot itself
    // contain the separator.
    const char* names = nullptr; // "a|b|c": the display of each step
    // The two end texts cover displays that change unit along the range. Unsynced, the Delay of
    // @Z5Delay reads 1 ms at 0 and 4.00 s at 1, which one `unit` could not describe.
    const char* firstText = nullptr; // the display of 0
    const char* lastText = nullptr;  // the display of 1
};

// Filled by position, so the member order is part of the table's format. A row that has tempo
// settings but no switches writes {} between them, as @Z5Pumper does; a row with just a tag and a
// count leaves the three lists empty.
struct Z5KindExpectation {
    const char* tag;
    // The total on the engine's side, including the parameters in front of the module's own, so it
    // is one more than the last valid index.
    int engineParameters;
    // A selection, not a full list: @Z5ProfiledDistortion has 77 engine parameters and four
    // entries. A parameter without an entry has no expectation here, which does not mean that it
    // is absent.
    std::vector<Z5ParameterExpectation> parameters = {};
    std::vector<Z5SwitchExpectation> switches = {};
    // Values that turn the kind's tempo sync on (and make the synced part audible); non-empty when
    // its timing follows the tempo.
    std::vector<std::pair<int, float>> tempoSync = {};
};

namespace Z5Lists {
// Twenty names, so its rows say 19 steps. The spelling has to match the module's display character
// by character, which is why kFinalDelaySync, also of twenty names, is a list of its own.
constexpr const char* kA = "32|16T|32D|16|8T|16D|8|4T|8D|1|2T|4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4";
// Runs the opposite way to kA, from 8/4 at 0 to 16 at 1. Its rows use it for rates, where a higher
// setting means a shorter period.
constexpr const char* kB = "8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16";
// Seventeen names for 16 steps, a count that kDivisions and kMultiTapDivisions share. The step
// count alone cannot show that a row names the wrong one of the three; comparing the names can.
constexpr const char* kDelaySync = "16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4|5/4|6/4|7/4|8/4";
// The names of kDelaySync with Linked added at the end. The extra step shifts the positions of the
// others: the name 4 is at 6 / 16 = 0.375 in kDelaySync but at 6 / 17, about 0.353, here. Linked
// itself is at 1, the default of Feedback Delay in @Z5FilterTapDelay.
constexpr const char* kFilterTapFeedbackSync =
    "16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4|5/4|6/4|7/4|8/4|Linked";
constexpr const char* kDivisions = "1/64|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|2/4|4/4T|3/4|4/4";
constexpr const char* kMultiTapDivisions =
    "1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|1/2|1/1T|3/4|4/4|5/4|6/4|7/4|8/4";
constexpr const char* kFinalDelaySync =
    "1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|2/4T|1/4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4";
// The leading 0 is a choice of its own, which makes 21 names and 20 steps. The first division is
// therefore one step up, at 1 / 20 = 0.05, the value the @Z5VocalHarmonizer row sets on parameter
// 40 for its synced delay.
constexpr const char* kC = "0|1/64|1/32T|1/64D|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|1/2|5/8|3/4|7/8|4/4";
// The two adjacent literals are joined by the compiler, so the space that ends the first one
// belongs to the name Time 3/2. The same holds for Patt 11(T) in the next list.
constexpr const char* kDJTimes = "Time 1/32|Time 1/16|Time 1/8|Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time 1|Time "
                                 "3/2|Time 2|Time 3|Time 4";
// Names the same parameter as kDJTimes, Param1 of @Z5DJDelay, in another mode. Mode at 0 gives it
// 12 times in 11 steps, and Mode at 0.25 gives it these 13 patterns in 12 steps, so one normalized
// value selects something else after a mode change.
constexpr const char* kDJPatterns = "Patt 1|Patt 2|Patt 3|Patt 4|Patt 5|Patt 6|Patt 7|Patt 8|Patt 9|Patt 10(T)|Patt "
                                    "11(T)|Patt 12(T)|Patt 13(T)";
} // namespace Z5Lists

// A static inside an inline function is one object for the whole program, so the files that
// include this header share a single table. It is built on the first call, and the reference stays
// valid until the program ends.
inline const std::vector<Z5KindExpectation>& z5KindExpectations()
{
    using P = Z5ParameterExpectation;
    using S = Z5SwitchExpectation;
    // The last list of a row holds pairs of engine index and normalized value. Sync is not always
    // switched on by 1: @Z5FuzzWah sets 20 to 0, since its switches show the note names at 0 and a
    // percentage at 1. Other pairs bring out the synced sound, as in @Z5PlimsyDelay, where Mix at
    // 11 goes from its default of 0 to 1.
    static const std::vector<Z5KindExpectation> table {
        { "@Z5AmpSimulator", 28,
          { P { 5, "Drive", kUnchecked, 0.0f, 11.0f }, P { 15, "Mode", 1.0f }, P { 16, "Low Freq", 0.25f } } },
        { "@Z5Compressor", 17, { P { 16, "Adapt Rate" } } },
        { "@Z5DiodeClip", 13, { P { 5, "Input HP", 0.5f, 200.0f, 800.0f }, P { 12, "Level", 0.5f } } },
        { "@Z5Distortion", 14,
          { P { 5, "Mode", 0.0f, kUnchecked, kUnchecked, 2 }, P { 8, "Threshold", 0.5f, -20.0f, 0.0f },
            P { 13, "Mix", 1.0f } } },
        { "@Z5Enhancer", 12, { P { 10, "Harm. Phase", 0.0f, kUnchecked, kUnchecked, 1 }, P { 11, "Output", 1.0f } } },
        { "@Z5ProfiledDistortion", 77,
          { P { 5, "Distortion Depth", 0.0f, 0.0f, 100.0f }, P { 7, "Distortion Model", 0.0f, kUnchecked, kUnchecked, 8, 1 },
            P { 9, "Distortion Input HP", 0.0f, 5.0f }, P { 11, "Distortion Smooth", 1.0f, 1000.0f, 20000.0f } } },
        { "@Z5ProfiledEQ", 9,
          { P { 5, "Timbre Depth", 0.0f, 0.0f, 100.0f }, P { 7, "Timbre Profile", 0.0f, kUnchecked, kUnchecked, 31, 1 } } },
        { "@Z5DigitalDistortion", 17, { P { 7, "Digital Bits", 0.5f, 16.0f, 2.0f }, P { 16, "Digital Depth Offset", 1.0f } } },
        { "@Z5Decimator", 22,
          { P { 5, "Bit Depth", 1.0f, 1.0f, 16.0f }, P { 13, "LFO Sync", 0.0f }, P { 15, "LFO Wave", 0.0f, kUnchecked, kUnchecked, 6, 1 },
            P { 20, "Mix", 1.0f } },
          { S { 13, 1.0f, 14, 15, kUnchecked, kUnchecked, nullptr, Z5Lists::kB }, S { 13, 0.0f, 14, 0, 0.01f, 10.0f, "Hz" } } },
        { "@Z5TubeDrive", 9, { P { 6, "Headroom", 0.5f, -30.0f, 0.0f }, P { 8, "Output", 0.5f, -20.0f, 20.0f } } },
        { "@Z5HarmonicEQ", 9, { P { 5, "Mode", 0.0f, kUnchecked, kUnchecked, 5 }, P { 8, "Gain", 0.5f } } },
        { "@Z5FuzzWah", 23, { P { 20, "Mod Mode", 0.0f }, P { 21, "Rate", 0.75f }, P { 22, "Depth", 0.5f } },
          { S { 20, 0.0f, 21, 15, kUnchecked, kUnchecked, nullptr, Z5Lists::kB },
            S { 20, 1.0f, 21, 0, 0.0f, 100.0f, "%" } },
          { { 20, 0.0f }, { 22, 1.0f } } },
        { "@Z5Dyn3Compressor", 12 },
        { "@Z5Expander", 11 },
        { "@Z5GraphicEQ", 16, { P { 5, "31 Hz", 0.5f }, P { 15, "Output", 0.5f } } },
        { "@Z5Jexo", 7 },
        { "@Z5RotarySpeaker", 17,
          { P { 5, "Speed", 1.0f }, P { 6, "Slow Speed", 0.5f, 0.5f, 1.5f }, P { 7, "Fast Speed", 0.5f, 3.0f, 9.0f },
            P { 8, "Crossover", 0.5f, 400.0f, 1600.0f }, P { 13, "Model", 0.0f } } },
        { "@Z5PitchShifter", 8, { P { 5, "Shift", 0.5f, -24.0f, 24.0f }, P { 6, "Mode", 0.0f }, P { 7, "Mix", 1.0f } } },
        { "@Z5GrainCloud", 24,
          { P { 6, "Rate", 0.5f, 1.0f, 100.0f }, P { 7, "Length", 0.5f, 0.0f, 800.0f }, P { 12, "Pitch", 0.5f, -12.0f, 12.0f },
            P { 16, "Delay", 0.0f, 0.0f, 4000.0f }, P { 23, "Mix", 1.0f } } },
        { "@Z5PitchShift", 6, { P { 5, "Shift", 0.5f, -12.0f, 12.0f } } },
        { "@Z5Stutter", 15, { P { 5, "Interval", 0.5f }, P { 6, "Sync", 1.0f }, P { 7, "Steps", 0.18f } },
          { S { 6, 1.0f, 5, 12, kUnchecked, kUnchecked, nullptr, "1/64|1/32T|1/64D|1/32|1/16T|1/32D|1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4" },
            S { 6, 0.0f, 5, 0, 10.0f, 1000.0f, "ms" } },
          { { 6, 1.0f } } },
        { "@Z5Spectral", 20, { P { 5, "Min Freq", 0.0f }, P { 12, "Sync", 0.0f }, P { 16, "Mix", 1.0f } },
          { S { 12, 1.0f, 13, 10, kUnchecked, kUnchecked, nullptr, "Bar|1/2|1/2T|1/4|1/4T|1/8|1/8T|1/16|1/16T|1/32|1/32T" },
            S { 12, 0.0f, 13, 0, kUnchecked, kUnchecked, "s" } } },
        { "@Z5AutoTune", 11, { P { 5, "Retune Time", 0.5f }, P { 7, "Voice Range", 0.5f }, P { 10, "Reference", 0.5f, 420.0f, 460.0f } } },
        { "@Z5HalfSpeed", 15, { P { 6, "LoopLength", 0.77f }, P { 11, "HPF", 0.0f }, P { 14, "Mix", 1.0f } } },
        { "@Z5JunoChorus", 9,
          { P { 5, "Chorus I", 0.0f }, P { 6, "Chorus II", 0.0f }, P { 7, "Chorus Noise", 0.0f },
            P { 8, "Chorus Dry/Wet Mix", 0.5f, 0.0f, 100.0f } } },
        { "@Z5KillEQ", 15, { P { 5, "Low", 0.0f, kUnchecked, kUnchecked, 1 }, P { 14, "Output", 0.5001f } } },
        { "@Z5ParametricEQ", 30, { P { 6, "Low Cut Type", 0.4f, kUnchecked, kUnchecked, 3 }, P { 29, "Output", 0.5f } },
          { S { 11, 0.0f, 9, kUncheckedCount, -12.0f, 12.0f, "dB" }, S { 11, 1.0f, 9, kUncheckedCount, -18.0f, 18.0f, "dB" },
            S { 24, 1.0f, 23, kUncheckedCount, 0.4f, 10.0f } } },
        { "@Z5ThreeBandEQ", 14, { P { 12, "Output", 0.5f } } },
        { "@Z5TrindleMKII", 69 },
        { "@Z5FilterTapDelay", 83,
          { P { 5, "Sync", 1.0f, kUnchecked, kUnchecked, kUncheckedCount, 2 }, P { 6, "Delay", 0.567f },
            P { 7, "Feedback", 0.5f, 0.0f, 100.0f }, P { 8, "Feedback Delay", 1.0f },
            P { 11, "Delay Mod", 0.0f, kUnchecked, kUnchecked, 5 }, P { 12, "Mod Rate", 0.5f, 0.0f, 50.0f },
            P { 18, "Mix", 0.33f }, P { 20, "Tap 1 Delay", 0.125f, 0.0f, 100.0f },
            P { 21, "Tap 1 Level", 0.5f, kUnchecked, 12.0f }, P { 24, "Tap 1 Filter", 0.67f, kUnchecked, kUnchecked, 3 },
            P { 82, "Tap 8 Resonance", 0.5f } },
          { S { 5, 1.0f, 6, 16, kUnchecked, kUnchecked, nullptr, Z5Lists::kDelaySync },
            S { 5, 0.0f, 6, 0, 0.05f, 4.0f, "s" },
            S { 5, 1.0f, 8, 17, kUnchecked, kUnchecked, nullptr, Z5Lists::kFilterTapFeedbackSync },
            S { 5, 0.0f, 8, 0, 0.05f, 4.0f, nullptr, nullptr, nullptr, "Linked" },
            S { 11, 1.0f, 13, 0, -12.0f, 12.0f, nullptr, nullptr, "-12.00", "+12.00" },
            S { 11, 0.0f, 13, 0, -100.0f, 100.0f, "%" } },
          { { 5, 1.0f }, { 6, 0.0f } } },
        { "@Z5Delay", 14, { P { 6, "Sync", kUnchecked, 0.0f, 1.0f, 1, 2 }, P { 7, "Delay" }, P { 13, "Mix", 0.5f } },
          { S { 6, 1.0f, 7, 16, kUnchecked, kUnchecked, nullptr, Z5Lists::kDelaySync },
            S { 6, 0.0f, 7, 0, 1.0f, 4000.0f, nullptr, nullptr, "1 ms", "4.00 s" } },
          { { 6, 1.0f }, { 7, 0.0f } } },
        { "@Z5DattorroReverb", 19, { P { 5, "Pre-Delay", 0.25f, 0.0f, 250.0f }, P { 18, "Dry/Wet Mix", 0.15f } } },
        { "@Z5StereoReverb", 23,
          { P { 5, "Low Cut", 0.0f, 1.0f }, P { 9, "Time", 0.5f }, P { 13, "Mix", 0.5f },
            P { 15, "ER Type", 0.0f, kUnchecked, kUnchecked, 15, 1 }, P { 22, "Output Width", 0.5f, -100.0f, 100.0f } } },
        { "@Z5StereoReverbSimplified", 11,
          { P { 5, "Low Cut", 0.0f }, P { 6, "Time", 0.5f }, P { 7, "High Cut", 0.75f }, P { 8, "Mix", 0.5f },
            P { 9, "Mode", 0.5f, kUnchecked, kUnchecked, 3, 1 } } },
        { "@Z5NonLinearReverb", 14,
          { P { 5, "Dry Delay", 0.0f, 0.0f, 1500.0f }, P { 7, "Time", 0.5f, 0.0f, 1000.0f },
            P { 12, "Shape", 0.0f, kUnchecked, kUnchecked, 1, 2 }, P { 13, "Mix", 0.5f } } },
        { "@Z5EconomyReverb", 13,
          { P { 5, "Pre-Delay", 0.0f, 0.0f, 250.0f }, P { 6, "Time", 0.5f, 0.5f, 10.0f }, P { 10, "Size", 1.0f },
            P { 12, "Mix", 0.5f } } },
        { "@Z5SpringReverb", 11,
          { P { 5, "Pre Delay", 0.1f, 0.0f, 250.0f }, P { 6, "Time", 0.6f, 1.0f, 10.0f }, P { 7, "Low Cut", 0.5f },
            P { 10, "Mix", 0.5f } } },
        { "@Z5ModReverb", 23,
          { P { 5, "Pre-Delay", 0.25f, 0.0f, 250.0f }, P { 12, "Base/Granular Mix", 0.25f },
            P { 13, "Granular Mode", 0.0f, kUnchecked, kUnchecked, 1, 2 }, P { 18, "Dry/Wet Mix", 0.15f },
            P { 20, "Grain Pitch", 0.75f, -24.0f, 24.0f, 48 } } },
        { "@Z5Gate", 13, { P { 5, "Threshold", 0.5f, -60.0f, 0.0f }, P { 12, "Key Filter", 0.0f, kUnchecked, kUnchecked, 2, 1 } } },
        { "@Z5NoiseGate", 12, { P { 5, "Threshold", 0.6f, -120.0f, 0.0f }, P { 9, "Depth", 1.0f, 0.0f, -120.0f } } },
        { "@Z5Maximizer", 11,
          { P { 5, "Threshold", 0.5f, -40.0f, 0.0f }, P { 6, "Ceiling", 0.75f, -20.0f, 0.0f },
            P { 7, "LookAhead", 0.0f, 0.0f, 20.0f }, P { 10, "LF Mono", 0.0f, 10.0f, 1000.0f } } },
        { "@Z5DeEsser", 9,
          { P { 5, "Key Listen", 0.0f, kUnchecked, kUnchecked, 1, 2 }, P { 6, "Tune", 0.5f, 1000.0f, 16000.0f },
            P { 7, "Threshold", 0.5f, -60.0f, 0.0f }, P { 8, "Pressure", 0.0f, 0.0f, 20.0f } } },
        { "@Z5Transient", 16,
          { P { 5, "Attack", 0.5f, -100.0f, 100.0f }, P { 7, "Sustain", 0.5f }, P { 8, "Output", 0.5f, -20.0f, 20.0f },
            P { 9, "Limit", 1.0f, kUnchecked, kUnchecked, 1, 2 } } },
        { "@Z5Pumper", 12,
          { P { 5, "Depth", 0.8f, 0.0f, 100.0f }, P { 10, "Trigger Offset", 0.5f, -100.0f, 100.0f },
            P { 11, "Speed", 0.3f, kUnchecked, kUnchecked, 10, 1 } },
          {},
          { { 11, 1.0f } } },
        { "@Z5SafetyLimiter", 7, { P { 5, "Attack", 0.5f, 0.00001f, 1.0f }, P { 6, "Release", 0.75f, 0.001f, 10.0f } } },
        { "@Z5DattorroReverbSimplified", 16, { P { 9, "Decay", 0.75f }, P { 15, "Dry/Wet Mix", 0.15f } } },
        { "@Z5DiffuserDelay", 10, { P { 6, "Time", 0.4f } },
          { S { 5, 0.4f, 6, 16, kUnchecked, kUnchecked, nullptr, Z5Lists::kDivisions } }, { { 5, 0.4f } } },
        { "@Z5DiffusorDelayMKII", 14, { P { 6, "Delay", 0.4f }, P { 10, "Sync" } },
          { S { 10, 1.0f, 6, 16, kUnchecked, kUnchecked, nullptr, Z5Lists::kDivisions },
            S { 10, 0.0f, 6, 0, 1.0f, 1000.0f, "ms" } },
          { { 10, 1.0f } } },
        { "@Z5AnimatedReverb", 56, { P { 5, "Pitch On", 1.0f }, P { 22, "Delay Time", 0.4f }, P { 55, "Output", 0.5f } },
          { S { 25, 1.0f, 22, 19, kUnchecked, kUnchecked, nullptr, Z5Lists::kA },
            S { 25, 0.0f, 22, 0, kUnchecked, kUnchecked, "ms" } },
          { { 25, 1.0f }, { 22, 0.0f }, { 53, 1.0f } } },
        { "@Z5DJDelay", 13,
          { P { 5, "Mode", 0.0f, kUnchecked, kUnchecked, 16, 1 }, P { 6, "On", 0.0f }, P { 8, "Param1", 0.5f },
            P { 12, "Fader", 1.0f } },
          { S { 5, 0.0f, 8, 11, kUnchecked, kUnchecked, nullptr, Z5Lists::kDJTimes },
            S { 5, 0.25f, 8, 12, kUnchecked, kUnchecked, nullptr, Z5Lists::kDJPatterns },
            S { 5, 0.75f, 7, 0, kUnchecked, kUnchecked, nullptr, nullptr, "--", "--" } },
          { { 6, 1.0f }, { 7, 0.5f }, { 8, 0.0f } } },
        { "@Z5DynamicDelay", 17,
          { P { 5, "Mode", 0.0f, kUnchecked, kUnchecked, 2 }, P { 6, "Sync", 1.0f }, P { 7, "Delay", 0.3532f },
            P { 13, "Env > Fbk", 0.25f, -100.0f, 100.0f }, P { 15, "Env Rate", 0.5f, 0.01f, 1.0f }, P { 16, "Mix", 0.5f } },
          { S { 6, 1.0f, 7, 16, kUnchecked, kUnchecked, nullptr, Z5Lists::kDelaySync },
            S { 6, 0.0f, 7, 0, 1.0f, 4000.0f, nullptr, nullptr, "1 ms", "4.00 s" } },
          { { 6, 1.0f }, { 7, 0.0f }, { 14, 0.5f } } },
        { "@Z5FinalDelay", 15, { P { 5, "Time", 0.44f }, P { 6, "Sync", 1.0f }, P { 14, "Mix", 0.5f } },
          { S { 6, 1.0f, 5, 19, kUnchecked, kUnchecked, nullptr, Z5Lists::kFinalDelaySync },
            S { 6, 0.0f, 5, 0, 1.0f, 4000.0f, nullptr, nullptr, "1 ms", "2.00 s" } },
          { { 6, 1.0f }, { 5, 0.0f } } },
        { "@Z5MultiTapDelay", 34,
          { P { 5, "Sync", 1.0f, kUnchecked, kUnchecked, kUncheckedCount, 2 }, P { 6, "Delay", 0.5f },
            P { 7, "Feedback", 0.5f }, P { 8, "From", 1.0f, kUnchecked, kUnchecked, 4 },
            P { 9, "To", 0.0f, kUnchecked, kUnchecked, 5 }, P { 12, "Mix", 0.25f },
            P { 14, "Tap 1 Delay", 0.25f, 0.0f, 100.0f }, P { 32, "Tap 5 Pan", 0.5f } },
          { S { 5, 1.0f, 6, 16, kUnchecked, kUnchecked, nullptr, Z5Lists::kMultiTapDivisions },
            S { 5, 0.0f, 6, 0, kUnchecked, kUnchecked, "s" } },
          { { 5, 1.0f }, { 6, 0.0f } } },
        { "@Z5TapeDelay", 39,
          { P { 5, "Sync", 0.0f, kUnchecked, kUnchecked, kUncheckedCount, 2 }, P { 6, "Delay", 0.25f, 1.0f, 4000.0f },
            P { 7, "Tape Speed", 1.0f, 0.0f, 15.0f }, P { 17, "Mix", 0.5f }, P { 20, "Tap 1 Mix", 1.0f },
            P { 33, "Tap 4", 1.0f }, P { 37, "Tap 4 Feedback", 1.0f, -100.0f, 100.0f } },
          { S { 5, 1.0f, 6, 16, kUnchecked, kUnchecked, nullptr, Z5Lists::kDelaySync },
            S { 5, 0.0f, 6, 0, 1.0f, 4000.0f, "ms" } },
          { { 5, 1.0f }, { 6, 0.0f } } },
        { "@Z5PitchShifter", kUncheckedCount, { P { 5, "Shift", 0.5f, -24.0f, 24.0f, 0 } } },
        { "@Z5PlimsyDelay", 12,
          { P { 5, "Ping-Pong", 1.0f }, P { 6, "Sync", 1.0f }, P { 7, "Delay", 0.44f }, P { 11, "Mix", 0.0f } },
          { S { 6, 1.0f, 7, 19, kUnchecked, kUnchecked, nullptr, Z5Lists::kA },
            S { 6, 0.0f, 7, 0, kUnchecked, kUnchecked, "s", nullptr, "1 ms", "6.00 s" } },
          { { 6, 1.0f }, { 7, 0.0f }, { 11, 1.0f } } },
        { "@Z5Chorus", 12,
          { P { 5, "Rate", 0.5f, 0.01f, 10.0f }, P { 9, "LFO Wave", 1.0f, kUnchecked, kUnchecked, 1 },
            P { 10, "Offset", 0.75f, -180.0f, 180.0f } } },
        { "@Z5Ensemble", 11, { P { 6, "Depth", 0.5f, 0.0f, 24.0f }, P { 10, "Mix", 0.75f } } },
        { "@Z5DimensionChorus", 11, { P { 8, "Stereo Spread", 0.5f }, P { 10, "MonoMode", 0.0f } } },
        { "@Z5Flanger", 16, { P { 5, "Trigger", 0.0f }, P { 6, "Sync" }, P { 7, "Rate" }, P { 12, "Low Cut", 0.0f, 20.0f, 1000.0f } },
          { S { 6, 1.0f, 7, 15, kUnchecked, kUnchecked, nullptr, Z5Lists::kB },
            S { 6, 0.0f, 7, 0, 0.01f, 10.0f, "Hz" } },
          { { 6, 1.0f } } },
        { "@Z5Phaser", 15, { P { 5, "Sync" }, P { 6, "Rate" }, P { 11, "Poles", 0.666667f, kUnchecked, kUnchecked, 3 } },
          { S { 5, 1.0f, 6, 15, kUnchecked, kUnchecked, nullptr, Z5Lists::kB },
            S { 5, 0.0f, 6, 0, 0.01f, 10.0f, "Hz" } },
          { { 5, 1.0f } } },
        { "@Z5MultiChorus", 13,
          { P { 7, "Delay", 0.5f, 0.0f, 24.0f }, P { 10, "Voices", 0.5f, kUnchecked, kUnchecked, 2 },
            P { 11, "LFO Wave", 1.0f, kUnchecked, kUnchecked, 1 } } },
        { "@Z5VintageChorus", 9, { P { 8, "Feedback", 0.0f } } },
        { "@Z5VintageFilter", 16, { P { 13, "LFO Rate" }, P { 14, "LFO Sync" } },
          { S { 14, 1.0f, 13, 15, kUnchecked, kUnchecked, nullptr, Z5Lists::kB },
            S { 14, 0.0f, 13, 0, 0.01f, 10.0f, "Hz" } },
          { { 14, 1.0f }, { 12, 1.0f } } },
        { "@Z5VintageFlanger", 10 },
        { "@Z5VintagePhaser", 12, { P { 8, "Offset" }, P { 9, "Offset Type" } },
          { S { 9, 0.0f, 8, kUncheckedCount, -180.0f, 180.0f, "deg" },
            S { 9, 1.0f, 8, kUncheckedCount, 25.0f, 400.0f, "%" } } },
        { "@Z5FrequencyShifter", 9,
          { P { 5, "Mode", 0.0f, kUnchecked, kUnchecked, 3 }, P { 6, "Freq", 0.25f, 0.01f },
            P { 7, "Feedback", 0.0f, 0.0f, 100.0f }, P { 8, "Mix", 1.0f, 0.0f, 100.0f } } },
        { "@Z5VintageTremolo", 11, { P { 6, "Sync" }, P { 7, "Rate" } },
          { S { 6, 1.0f, 7, 15, kUnchecked, kUnchecked, nullptr, Z5Lists::kB },
            S { 6, 0.0f, 7, 0, 0.25f, 13.0f, "Hz" } },
          { { 6, 1.0f } } },
        { "@Z5DoubleVibrato", 16,
          { P { 5, "Pitch Depth", 0.0f, 0.0f, 100.0f }, P { 7, "Pitch Fast Rate", 0.35f, 0.5f, 20.0f },
            P { 12, "Pitch X-Mod Type", 0.0f, kUnchecked, kUnchecked, 1 }, P { 15, "Pitch Depth Offset", 1.0f } } },
        { "@Z5VolumeMods", 15,
          { P { 5, "Volume Depth", 0.0f, 0.0f, 100.0f }, P { 7, "Volume Fast Rate", 0.2307f, 4.0f, 30.0f },
            P { 8, "Volume Slow Rate", 0.2307f, 0.1f, 4.0f }, P { 14, "Volume Depth Offset", 1.0f } } },
        { "@Z5Vinyl", 16 },
        { "@Z5VinylNoise", 19, { P { 18, "Vinyl Depth Offset", 1.0f } } },
        { "@Z5VocalDoubler", 12, { P { 5, "Voices", 0.5f, kUnchecked, kUnchecked, 4 }, P { 11, "Doubler Vol", 0.7071f } } },
        { "@Z5TalkBox", 16, { P { 7, "LFO Sync" }, P { 8, "LFO Rate", 0.5f }, P { 15, "Mix", 1.0f, 0.0f, 100.0f } },
          { S { 7, 1.0f, 8, 15, kUnchecked, kUnchecked, nullptr, Z5Lists::kB },
            S { 7, 0.0f, 8, 0, 0.01f, 10.0f, "Hz" } },
          { { 7, 1.0f }, { 10, 1.0f } } },
        { "@Z5StereoWidth", 12, { P { 9, "Delay", 0.0f, 0.0f, 8.0f }, P { 10, "Level Trim", 0.5f, kUnchecked, 12.0f } } },
        { "@Z5StereoPanTrim", 13, { P { 7, "L>L Phase", 0.0f, kUnchecked, kUnchecked, 1 }, P { 10, "Right Pan", 1.0f } } },
        { "@Z5VocalHarmonizer", 51, { P { 12, "Delay Sync" }, P { 20, "Mode 1" }, P { 24, "Note 1" }, P { 40, "Delay 1" } },
          { S { 20, 0.0f, 24, 14, kUnchecked, kUnchecked, nullptr, nullptr, "Oct+", "Oct-" },
            S { 21, 0.5f, 25, kUncheckedCount, kUnchecked, kUnchecked, nullptr, nullptr, "+24", "-24" },
            S { 22, 1.0f, 26, 61, kUnchecked, kUnchecked, nullptr, nullptr, "G#6", "G1" },
            S { 23, 1.0f, 27, 61, kUnchecked, kUnchecked, nullptr, nullptr, "G#6", "G1" },
            S { 12, 1.0f, 40, 20, kUnchecked, kUnchecked, nullptr, Z5Lists::kC },
            S { 12, 0.0f, 43, 0, 0.0f, 1000.0f, "ms" } },
          { { 12, 1.0f }, { 40, 0.05f } } }, // a synced "1/64" delay on voice 1
        { "@Z5Vocoder", 20, { P { 5, "Modulator" } } },
        { "@Z5VolumeMods", 15, { P { 14, "Volume Depth Offset", 1.0f } } },
    };
    return table;
}

// The row of `tag`, or null when the kind has no expectations beyond the family's rules.
inline const Z5KindExpectation* z5KindExpectation(const std::string& tag)
{
    // A linear search by text, case-sensitive, in which the first match wins. @Z5PitchShifter and
    // @Z5VolumeMods each have two rows, so a lookup returns the upper one, and the lower one is
    // reached by walking z5KindExpectations(). The row is returned by address, which is sound
    // because the table is static and const.
    for (const Z5KindExpectation& row : z5KindExpectations())
        if (tag == row.tag)
            return &row;
    // A normal result that callers have to test for before they use the pointer. It differs from a
    // row without lists, such as @Z5Jexo, which still fixes the number of engine parameters at 7.
    return nullptr;
}

} // namespace Felu::Test
