/*
 * Drives the Sh101 engine through parameters, MIDI and rendered blocks, and compares what comes
 * back with values worked out by hand. In most cases a test writes normalised 0 to 1 parameter
 * values, renders a block so the engine takes them up, and then reads the engine's own state or
 * measures the recorded samples. The helpers in the anonymous namespace turn musical values into
 * parameter values, find the sounding voice and measure pitch from zero crossings. Tests build
 * their own engine instances, so their order does not matter. Many expected sample counts rest on
 * the default rate of 48,000 and on 120 BPM, which make one beat 24,000 samples.
 */
#include "dsp/instruments/sh101/Sh101.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/instruments/sh101/Sh101Curves.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Ysk::Z5M::SH101::Sh101;

namespace {

// The sample counts written out in the tests, such as 12,000 or 6,000 a step, hold at this rate.
// Changing it means working them out again.
constexpr float kSh101TestRate = 48000.0f;
// Parameter changes are followed by a block of this length, so it is also the granularity at which
// most tests see the engine react.
constexpr int kSh101TestBlock = 512;

// Tests that need finer timing or a slow rate pass their own pair: 32-sample blocks at 44.1 kHz to
// time a release, 4 kHz to get an LFO period of 100 samples.
SynthStream::Settings sh101Settings(float rate = kSh101TestRate, int block = kSh101TestBlock)
{
    return SynthStream::Settings{rate, block};
}

// The cast is unchecked, so the unit must have been built around a Sh101.
Sh101& sh101Of(SynthUnit& unit) { return static_cast<Sh101&>(unit.module()); }

// The value of step s of a row with `steps` steps above its first.
float sh101Step(int s, int steps) { return static_cast<float>(s) / static_cast<float>(steps); }

// Range values are thirds of the row's 0 to 1 span. With kRange4 key 69 sounds at 440 Hz, and with
// kRange8 the same key sounds an octave lower, at 220 Hz.
constexpr float kRange8 = 1.0f / 3.0f;
constexpr float kRange4 = 2.0f / 3.0f;
constexpr float kGateVca = 0.0f;
constexpr float kTriggerLfo = 0.0f;
constexpr float kClockDaw = 1.0f;
// Divisions are an entry number over 17. At 120 BPM and 48 kHz entry 16 gives steps of 24,000 / 4
// = 6,000 samples and entry 13 gives 24,000 / 2 = 12,000.
constexpr float kDivisionSixteenth = 16.0f / 17.0f; // "16": four steps a beat
constexpr float kDivisionEighth = 13.0f / 17.0f;    // "8": two steps a beat

// A note row has 129 steps above its first, so key 60 is stored as 60 / 129, about 0.4651.
// Recording writes the same value, which lets one helper serve for both setting and checking.
float sh101NoteValue(int code) { return static_cast<float>(code) / 129.0f; }
// The shortest sequence is two steps, so the scale starts there: 2 gives 0, 5 gives 3 / 126 and
// 128 gives 1.
float sh101PlaybackValue(int steps) { return static_cast<float>(steps - 2) / 126.0f; }

// Formats through the row's current type rather than a fixed one, so the text follows a type that
// was swapped at run time. The buffer starts zeroed and is copied into the returned string before
// it goes out of scope.
std::string sh101Text(const vqParameterInfo* info, float v, bool unit)
{
    char text[64] = {};
    if (unit)
        info->type->formatValueWithUnit(text, sizeof(text), v);
    else
        info->type->formatValue(text, sizeof(text), v);
    return text;
}

// The voice the engine plays now: the one whose key is down, else the newest.
const Sh101::Voice* sh101Sounding(Sh101& synth)
{
    VoicePool* pool = synth.getActiveManager();
    const Sh101::Voice* best = nullptr;
    for (std::size_t i = 0; i < pool->getActiveCount(); ++i) {
        const auto* v = static_cast<const Sh101::Voice*>(pool->getVoice(i));
        // A held key outranks a released one whatever their ages, and order breaks the tie. A held
        // voice of order 4 therefore wins over a releasing one of order 9, while of two held
        // voices the one with the higher order is taken.
        if (best == nullptr || (v->held && !best->held) || (v->held == best->held && v->order > best->order))
            best = v;
    }
    // Null when the pool has no active voice, so callers assert on it before reading the note.
    return best;
}

// Mean period of the rising zero crossings of samples[from, to), interpolated.
double sh101CrossingPeriod(const std::vector<float>& s, std::size_t from, std::size_t to)
{
    // A negative first marks that no crossing has been found yet. Real positions start at zero or
    // above, so the two cannot be confused.
    double first = -1.0, last = -1.0;
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            // The previous sample is strictly below zero and this one is not, so the divisor
            // cannot be zero. With -0.25 followed by 0.75 the offset is -0.25 / -1.0 = 0.25, a
            // quarter of a sample after i - 1.
            const double at = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++count;
        }
    // N crossings enclose N - 1 periods, so fewer than two give no period and 0 is returned.
    // Dividing the whole distance spreads the error of the two end points over the periods between
    // them. A wave that rose through zero twice a cycle would read as half its period.
    return count > 1 ? (last - first) / (count - 1) : 0.0;
}

} // namespace

// ---- Table and values ----

TEST(Sh101Engine, TheTableHoldsItsFourHundredFiftyTwoRowsWithBuiltIdsAndNames)
{
    // Neither a host nor a prepare is involved here: the table has to be readable from a freshly
    // constructed engine.
    Sh101 synth(nullptr, nullptr);
    EXPECT_EQ(synth.getNumParameters(0), 452);
    EXPECT_EQ(synth.getNumParameters(1), 452);
    struct Row {
        int index;
        const char* id;
        const char* name;
    };
    // The samples sit at the edges of the step blocks. Notes run from 51 to 178, gates start at
    // 179 and enables run from 307 to 434, so each block holds 128 rows. Step rows and reserved
    // rows use their own index, written as text, for their id.
    const Row rows[] = {{0, "OutputVolume", "Volume"},        {50, "StepSequencerSwing", "Arp/Seq Swing"},
                        {51, "51", "Note 1"},                  {178, "178", "Note 128"},
                        {179, "179", "Gate 1"},                {307, "307", "Step 1"},
                        {434, "434", "Step 128"},              {435, "StepSequencerLocked", "StepSeq Locked"},
                        {440, "LofiDryWet", "Lo-Fi Dry/Wet"},  {441, "441", "Reserved"},
                        {451, "451", "Reserved"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        const vqParameterInfo* info = synth.getParameterInfo(r.index);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->id, r.id);
        EXPECT_STREQ(info->name, r.name);
        EXPECT_EQ(info->index, static_cast<std::uint32_t>(r.index));
        // The lookup by id must be the inverse of the table, which also shows that the sampled ids
        // are not taken by an earlier row.
        EXPECT_EQ(synth.findParameter(r.id, 0), r.index);
    }
    // A gate row shows "Legato" at exactly 1 and percent elsewhere; "Legato" parses back.
    const vqParameterInfo* gate = synth.getParameterInfo(Sh101::kFirstStepGate + 4);
    EXPECT_EQ(sh101Text(gate, 1.0f, false), "Legato");
    EXPECT_EQ(sh101Text(gate, 1.0f, true), "Legato");
    EXPECT_EQ(gate->type->parseValue("Legato", 0.0f), 1.0f);
    EXPECT_EQ(sh101Text(gate, 0.5f, false), "50");
    EXPECT_EQ(sh101Text(gate, 0.5f, true), "50 %");
    // Zero reads as a word with and without the unit, so no "%" may follow it.
    EXPECT_EQ(sh101Text(synth.getParameterInfo(Sh101::kDecimatorAmount), 0.0f, true), "OFF");
    EXPECT_EQ(sh101Text(synth.getParameterInfo(Sh101::kBitCrushAmount), 0.0f, false), "OFF");
}

TEST(Sh101Engine, AfterPrepareTheSequenceIsEmptyFullLengthAndAtItsFirstStep)
{
    SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
    Sh101& synth = sh101Of(unit);
    for (int s = 0; s < Sh101::kSequenceSteps; ++s) {
        SCOPED_TRACE(s);
        const int note = Sh101::kFirstStepNote + s, gate = Sh101::kFirstStepGate + s;
        EXPECT_EQ(sh101Text(synth.getParameterInfo(note), synth.getParameter(note), false), "None");
        // The default gate lies just short of 1. It rounds to "100 %", where exactly 1 would read
        // "Legato".
        EXPECT_EQ(sh101Text(synth.getParameterInfo(gate), synth.getParameter(gate), true), "100 %");
        EXPECT_EQ(synth.getParameter(Sh101::kFirstStepEnable + s), 1.0f);
        EXPECT_EQ(synth.getSequencer().lanes[0].steps[s].note, Sh101::Sequencer::kNone);
        // The engine's gate is not the stored value: just under 1 becomes 0.98999, which leaves a
        // small gap before the next step. Exactly 1 is the separate legato case and stays 1.
        EXPECT_FLOAT_EQ(synth.getSequencer().stepGates[s], 0.98999f);
    }
    EXPECT_EQ(sh101Text(synth.getParameterInfo(Sh101::kStepSequencerNumPlaybackSteps),
                        synth.getParameter(Sh101::kStepSequencerNumPlaybackSteps), false),
              "128");
    EXPECT_EQ(sh101Text(synth.getParameterInfo(Sh101::kStepSequencerCurrentStep),
                        synth.getParameter(Sh101::kStepSequencerCurrentStep), false),
              "1");
    EXPECT_EQ(synth.getSequencer().playbackSteps, 128);
    // One voice at a time, which is why later tests look for a single sounding voice.
    EXPECT_EQ(synth.getPolyphony(), 1u);
    EXPECT_EQ(synth.getRepeatedNoteMode(), Z5DaxSynthBase::kRetrigger);
}

TEST(Sh101Engine, ParameterValuesReachTheEngineThroughTheirCurves)
{
    SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
    Sh101& synth = sh101Of(unit);
    // The reader is a plain function pointer, so the lambdas in the table cannot capture. They get
    // the engine as their argument instead.
    struct Case {
        int index;
        float value;
        float (*read)(const Sh101&);
        float expected;
        float tolerance;
    };
    // The LFO phase runs from -1 to 1, two units a cycle, so half the increment is cycles per
    // sample. At 40 Hz and 48 kHz the increment is 80 / 48,000, about 0.00167.
    const auto hz = [](const Sh101& s) { return s.getLfo().increment * 0.5f * s.getSampleRate(); };
    // The cases run in order on one engine and their values stay set, so a new case must not
    // depend on a row that an earlier one has moved. Sub type 1 selects half the pitch with an
    // even pulse, and type 0 a quarter of the pitch with a 0.75 width. The last case leaves the
    // transpose an octave up.
    const Case cases[] = {
        {Sh101::kOscSaw, 0.5f, [](const Sh101& s) { return s.getControls().mix.sawLevel; }, 0.164609f, 1e-5f},
        {Sh101::kOscSaw, 1.0f, [](const Sh101& s) { return s.getControls().mix.sawLevel; }, 1.0f, 1e-6f},
        {Sh101::kSubLevel, 1.0f, [](const Sh101& s) { return s.getControls().mix.subLevel; }, 0.47f, 1e-5f},
        {Sh101::kSubLevel, 0.0f, [](const Sh101& s) { return s.getControls().mix.subLevel; }, 0.0f, 1e-6f},
        {Sh101::kSubType, 1.0f, [](const Sh101& s) { return s.getControls().mix.subRatio; }, 0.5f, 0.0f},
        {Sh101::kSubType, 1.0f, [](const Sh101& s) { return s.getControls().mix.subDivider; }, 2.0f, 0.0f},
        {Sh101::kSubType, 1.0f, [](const Sh101& s) { return s.getControls().mix.subWidth; }, 0.5f, 0.0f},
        {Sh101::kSubType, 0.0f, [](const Sh101& s) { return s.getControls().mix.subRatio; }, 0.25f, 0.0f},
        {Sh101::kSubType, 0.0f, [](const Sh101& s) { return s.getControls().mix.subDivider; }, 4.0f, 0.0f},
        {Sh101::kSubType, 0.0f, [](const Sh101& s) { return s.getControls().mix.subWidth; }, 0.75f, 0.0f},
        {Sh101::kLfoSpeed, 0.0f, hz, 0.0889f, 0.0005f},
        {Sh101::kLfoSpeed, 0.5f, hz, 5.92f, 0.02f},
        {Sh101::kLfoSpeed, 1.0f, hz, 40.0f, 0.05f},
        {Sh101::kFirstStepGate + 3, 0.99999f, [](const Sh101& s) { return s.getSequencer().stepGates[3]; }, 0.98999f,
         1e-6f},
        {Sh101::kFirstStepGate + 3, 1.0f, [](const Sh101& s) { return s.getSequencer().stepGates[3]; }, 1.0f, 0.0f},
        {Sh101::kVcfCutoff, 1.0f, [](const Sh101& s) { return s.getControls().cutoffControl; }, 0.9433247f, 1e-6f},
        {Sh101::kVcfReso, 1.0f, [](const Sh101& s) { return s.getControls().resonanceControl; }, 0.828f, 1e-6f},
        {Sh101::kLfoPitchModulationAmount, 0.5f, [](const Sh101& s) { return s.getControls().lfoPitchDepth; },
         0.095f, 1e-6f},
        {Sh101::kGlobalTranspose, 0.75f, [](const Sh101& s) { return s.getControls().transposeRatio; }, 2.0f, 1e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << " at " << c.value);
        synth.setParameter(c.index, c.value);
        // The stored row and the engine's working copy are separate, so a block is rendered
        // between the write and the read.
        unit.block(kSh101TestBlock);
        EXPECT_NEAR(c.read(synth), c.expected, c.tolerance);
    }
    // The LFO's step clock: the period of the LFO in samples.
    synth.setParameter(Sh101::kLfoSpeed, 1.0f);
    unit.block(kSh101TestBlock);
    // 48,000 / 40 Hz = 1,200 samples. The tolerance of two covers the rounding of the rate curve
    // and of the period to whole samples.
    EXPECT_NEAR(synth.getSequencer().stepLength, 1200, 2);
    // Arpeggiator and sequencer follow the same clock, so their step lengths must agree exactly.
    EXPECT_EQ(synth.getArp().samplesPerStep, synth.getSequencer().stepLength);

    // A bend of 1 with an up range of 2.
    unit.send(SynthMidi::pitchBend(1.0f, 2, 2));
    unit.block(kSh101TestBlock);
    EXPECT_FLOAT_EQ(synth.getControls().bendSemitones, 2.0f);
    // Two semitones are 2^(2/12) = 2^(1/6), about 1.122. The factor also carries the division by
    // the rate, but not the transpose: that still stands at a ratio of 2 from the table above and
    // does not show here.
    EXPECT_FLOAT_EQ(synth.getControls().pitchFactor, std::exp2(1.0f / 6.0f) / kSh101TestRate);
}

TEST(Sh101Engine, LfoSyncSwapsTheSpeedTypeOfThisInstanceOnly)
{
    // Two engines side by side show whether the row's descriptor is held per instance. If it were
    // shared, switching sync on one would change the speed row of the other.
    SynthUnit synced(new Sh101(nullptr, nullptr), sh101Settings());
    SynthUnit free(new Sh101(nullptr, nullptr), sh101Settings());
    const float before = synced.module().getParameter(Sh101::kLfoSpeed);
    synced.module().setParameter(Sh101::kLfoSync, 1.0f);
    // The type follows the stored value at once, as a state reader needs, before any block.
    EXPECT_EQ(synced.module().getParameterInfo(Sh101::kLfoSpeed)->type, &SH101::Sh101Curves::divisions());
    synced.block(kSh101TestBlock);
    free.block(kSh101TestBlock);
    const vqParameterInfo* s = synced.module().getParameterInfo(Sh101::kLfoSpeed);
    const vqParameterInfo* f = free.module().getParameterInfo(Sh101::kLfoSpeed);
    EXPECT_EQ(s->type, &SH101::Sh101Curves::divisions());
    EXPECT_EQ(sh101Text(s, 10.0f / 17.0f, false), "4");
    EXPECT_EQ(f->type, &SH101::Sh101Curves::lfoRate());
    // The swap changes how the value is read, not the value. The same number simply means a
    // division from now on.
    EXPECT_EQ(synced.module().getParameter(Sh101::kLfoSpeed), before);
    int descriptorEvents = 0;
    for (const SynthEvent& e : synced.log.events())
        if (e.event == ObserverEvent::kDescriptorChanged) {
            ++descriptorEvents;
            EXPECT_EQ(e.index, Sh101::kLfoSpeed);
        }
    // One event covers both the immediate swap and the block that followed, so the engine must not
    // announce the type again when it takes the sync value up.
    EXPECT_EQ(descriptorEvents, 1);
    EXPECT_EQ(free.log.count(ObserverEvent::kDescriptorChanged), 0);
    // Synced at "4": one cycle a beat (120 BPM at 48 kHz: 24,000 samples).
    synced.module().setParameter(Sh101::kLfoSpeed, 10.0f / 17.0f);
    synced.block(kSh101TestBlock);
    // A cycle is two phase units, hence 2 / 24,000 per sample.
    EXPECT_NEAR(sh101Of(synced).getLfo().increment, 2.0f / 24000.0f, 1e-9f);
}

TEST(Sh101Engine, ControlsSwitchEachOtherOffAsTheyCross)
{
    // Values in before are switched on one by one, then index is switched on, and after lists what
    // the rows must read once the engine has resolved the conflict.
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> before;
        int index;
        std::vector<std::pair<int, float>> after; // values expected once index is on
        std::int32_t arpMode;                     // -1: not checked
    };
    const Case cases[] = {
        {"Down while Up", {{Sh101::kArpeggiatorUp, 1.0f}}, Sh101::kArpeggiatorDown,
         {{Sh101::kArpeggiatorUp, 0.0f}, {Sh101::kArpeggiatorDown, 1.0f}}, Midi::Arp::kDown},
        {"Up/Down while Down", {{Sh101::kArpeggiatorDown, 1.0f}}, Sh101::kArpeggiatorUpDown,
         {{Sh101::kArpeggiatorDown, 0.0f}}, Midi::Arp::kUpDown},
        {"Record while playing and arpeggiating",
         {{Sh101::kStepSequencerPlayback, 1.0f}, {Sh101::kArpeggiatorUp, 1.0f}}, Sh101::kStepSequencerRecord,
         {{Sh101::kStepSequencerPlayback, 0.0f}, {Sh101::kArpeggiatorUp, 0.0f}, {Sh101::kArpeggiatorDown, 0.0f},
          {Sh101::kArpeggiatorUpDown, 0.0f}},
         -1},
        {"Playback while recording", {{Sh101::kStepSequencerRecord, 1.0f}}, Sh101::kStepSequencerPlayback,
         {{Sh101::kStepSequencerRecord, 0.0f}}, -1},
        {"Up while playing", {{Sh101::kStepSequencerPlayback, 1.0f}}, Sh101::kArpeggiatorUp,
         {{Sh101::kStepSequencerPlayback, 0.0f}}, Midi::Arp::kUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine per case, so switches left on by one case cannot decide the next.
        SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
        Sh101& synth = sh101Of(unit);
        for (const auto& [index, value] : c.before) {
            synth.setParameter(index, value);
            // A block after each switch lets the engine settle that one first. The crossing under
            // test is then between a running state and a new request, not between two writes in
            // the same block.
            unit.block(kSh101TestBlock);
        }
        synth.setParameter(c.index, 1.0f);
        unit.block(kSh101TestBlock);
        // The engine writes the losing switch back to its row, so the stored parameter is checked
        // and not just the engine's behaviour.
        for (const auto& [index, value] : c.after)
            EXPECT_EQ(synth.getParameter(index), value) << index;
        if (c.arpMode >= 0) {
            EXPECT_TRUE(synth.getArp().enabled);
            EXPECT_EQ(synth.getArp().mode, c.arpMode);
        } else {
            // A negative mode skips the mode comparison, but still requires that the arpeggiator
            // is not running.
            EXPECT_FALSE(synth.getArp().enabled);
        }
        // The sequencer must run exactly when one of its two switches is up, whatever the case
        // did. This catches a row and an engine that drift apart.
        EXPECT_EQ(synth.getSequencer().on != 0,
                  synth.getParameter(Sh101::kStepSequencerRecord) > 0.5f ||
                      synth.getParameter(Sh101::kStepSequencerPlayback) > 0.5f);
    }
}

TEST(Sh101Engine, RecordingAfterAClearSetsTheLengthAndIdleDropsTheMomentaryControls)
{
    SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
    Sh101& synth = sh101Of(unit);
    synth.setParameter(Sh101::kStepSequencerClear, 1.0f);
    unit.block(kSh101TestBlock);
    // A clear leaves the shortest length, two steps, which the row stores as 0.
    EXPECT_EQ(synth.getSequencer().playbackSteps, 2);
    EXPECT_EQ(synth.getParameter(Sh101::kStepSequencerNumPlaybackSteps), 0.0f);
    // idle lets go of the control once the engine has acted on it.
    synth.idle();
    EXPECT_EQ(synth.getParameter(Sh101::kStepSequencerClear), 0.0f);

    synth.setParameter(Sh101::kStepSequencerRecord, 1.0f);
    unit.block(kSh101TestBlock);
    const int keys[] = {60, 62, 64, 65, 67};
    for (const int key : keys) {
        // Five pairs arrive between two blocks. A key-on fills one step and moves on, so the steps
        // must follow the order of the keys and not the timing of the blocks.
        unit.send(SynthMidi::noteOn(key));
        unit.send(SynthMidi::noteOff(key));
    }
    unit.block(kSh101TestBlock);
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(synth.getSequencer().lanes[0].steps[s].note, keys[s]);
        EXPECT_FLOAT_EQ(synth.getParameter(Sh101::kFirstStepNote + s), sh101NoteValue(keys[s]));
        // Recorded steps get the gate just under 1, so they are full length but not tied.
        EXPECT_FLOAT_EQ(synth.getParameter(Sh101::kFirstStepGate + s), 0.99999f);
    }
    // Five steps were written, so the position is the sixth. The row has 127 steps above its
    // first, which gives 5 / 127.
    EXPECT_EQ(synth.getParameter(Sh101::kStepSequencerCurrentStep), sh101Step(5, 127));
    synth.setParameter(Sh101::kStepSequencerRecord, 0.0f);
    unit.block(kSh101TestBlock);
    // Ending the recording fixes the length at the number of recorded steps and rewinds to the
    // first, ready to play.
    EXPECT_EQ(synth.getSequencer().playbackSteps, 5);
    EXPECT_FLOAT_EQ(synth.getParameter(Sh101::kStepSequencerNumPlaybackSteps), sh101PlaybackValue(5));
    EXPECT_EQ(synth.getSequencer().currentStep, 0);

    // Shift left over the five: D E F G C, the rest untouched.
    synth.setParameter(Sh101::kFirstStepNote + 5, sh101NoteValue(72));
    synth.setParameter(Sh101::kStepSequencerPlayback, 0.0f);
    // The length is four from here, so the shift rotates 60 62 64 65 into 62 64 65 60. The 67 in
    // the fifth step and the 72 in the sixth lie outside the length and stay put.
    synth.setParameter(Sh101::kStepSequencerNumPlaybackSteps, sh101PlaybackValue(4));
    unit.block(kSh101TestBlock);
    synth.setParameter(Sh101::kStepSequencerTimeShiftLeft, 1.0f);
    unit.block(kSh101TestBlock);
    const int shifted[] = {62, 64, 65, 60, 67, 72};
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(synth.getSequencer().lanes[0].steps[s].note, shifted[s]) << s;
    // The left shift's row is still up, since idle has not run. Getting 60 62 back shows that a
    // row that stays up does not act again.
    synth.setParameter(Sh101::kStepSequencerTimeShiftRight, 1.0f);
    unit.block(kSh101TestBlock);
    EXPECT_EQ(synth.getSequencer().lanes[0].steps[0].note, 60);
    EXPECT_EQ(synth.getSequencer().lanes[0].steps[1].note, 62);
    synth.idle();
    EXPECT_EQ(synth.getParameter(Sh101::kStepSequencerTimeShiftLeft), 0.0f);
    EXPECT_EQ(synth.getParameter(Sh101::kStepSequencerTimeShiftRight), 0.0f);

    // Prepare again: the momentary controls are not done twice, the sequence stays.
    synth.setParameter(Sh101::kStepSequencerTimeShiftLeft, 1.0f);
    unit.block(kSh101TestBlock);
    synth.prepare(&unit.info);
    // The left shift has brought 62 to the front once. If prepare had acted on the raised row
    // again, 64 would be first.
    EXPECT_EQ(synth.getSequencer().lanes[0].steps[0].note, 62);
    // A control left up through a prepare still falls back at the next idle.
    synth.setData(Z5DaxSynthBase::kBatchBeginId, nullptr, 0);
    synth.setParameter(Sh101::kStepSequencerTimeShiftRight, 1.0f);
    synth.setData(Z5DaxSynthBase::kBatchApplyId, nullptr, 0);
    EXPECT_EQ(synth.getSequencer().lanes[0].steps[0].note, 62);
    EXPECT_EQ(synth.getParameter(Sh101::kStepSequencerTimeShiftRight), 1.0f);
    synth.idle();
    EXPECT_EQ(synth.getParameter(Sh101::kStepSequencerTimeShiftRight), 0.0f);
    unit.block(kSh101TestBlock);
    // Lowering the row is not an action either: the sequence is the same after idle and another
    // block.
    EXPECT_EQ(synth.getSequencer().lanes[0].steps[0].note, 62);
}

TEST(Sh101Engine, ALockedSequenceSurvivesAParameterSet)
{
    // Both runs write the same values, so the lock alone explains any difference.
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked);
        SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
        Sh101& synth = sh101Of(unit);
        synth.setParameter(Sh101::kFirstStepNote, sh101NoteValue(48));
        synth.setParameter(Sh101::kStepSequencerNumPlaybackSteps, sh101PlaybackValue(16));
        synth.setParameter(Sh101::kStepSequencerSwing, 0.4f);
        // The lock goes on after the sequence has been written, so these first values are the ones
        // it has to protect.
        synth.setParameter(Sh101::kStepSequencerLocked, locked ? 1.0f : 0.0f);
        unit.block(kSh101TestBlock);
        // The begin and apply ids bracket a whole set of parameters arriving at once, which is the
        // kind of change the lock resists. The writes between them do not touch the lock row
        // itself.
        synth.setData(Z5DaxSynthBase::kBatchBeginId, nullptr, 0);
        synth.setParameter(Sh101::kFirstStepNote, sh101NoteValue(50));
        synth.setParameter(Sh101::kStepSequencerNumPlaybackSteps, sh101PlaybackValue(8));
        synth.setParameter(Sh101::kStepSequencerSwing, 0.0f);
        synth.setParameter(Sh101::kVcfCutoff, 0.3f);
        synth.setData(Z5DaxSynthBase::kBatchApplyId, nullptr, 0);
        unit.block(kSh101TestBlock);
        EXPECT_EQ(synth.getSequencer().lanes[0].steps[0].note, locked ? 48 : 50);
        EXPECT_EQ(synth.getSequencer().playbackSteps, locked ? 16 : 8);
        // The engine holds half the stored swing, so 0.4 becomes 0.2.
        EXPECT_FLOAT_EQ(synth.getSequencer().swing, locked ? 0.2f : 0.0f);
        // The cutoff is not part of the sequence, so it is replaced in both runs. The lock must
        // not block the rest of the set.
        EXPECT_FLOAT_EQ(synth.getParameter(Sh101::kVcfCutoff), 0.3f);
    }
}

TEST(Sh101Engine, AllParametersRoundTripIntoAFreshInstance)
{
    SynthUnit first(new Sh101(nullptr, nullptr), sh101Settings());
    Sh101& a = sh101Of(first);
    // Eight steps from key 48 to 69 in thirds, alternating tied and half gates, with one step
    // disabled. Each step array thus holds something other than its default.
    for (int s = 0; s < 8; ++s) {
        a.setParameter(Sh101::kFirstStepNote + s, sh101NoteValue(48 + 3 * s));
        a.setParameter(Sh101::kFirstStepGate + s, s % 2 == 0 ? 1.0f : 0.5f);
        a.setParameter(Sh101::kFirstStepEnable + s, s == 5 ? 0.0f : 1.0f);
    }
    a.setParameter(Sh101::kStepSequencerNumPlaybackSteps, sh101PlaybackValue(8));
    a.setParameter(Sh101::kVcoRange, kRange4);
    a.setParameter(Sh101::kOscPulse, 0.7f);
    // Sync changes the type of another row, so this also checks that such a dependent change is
    // rebuilt from the stored values.
    a.setParameter(Sh101::kLfoSync, 1.0f);
    first.block(kSh101TestBlock);
    SynthUnit second(new Sh101(nullptr, nullptr), sh101Settings());
    Sh101& b = sh101Of(second);
    // Copied in plain index order with no batch around it, so rows that switch others off or swap
    // a type must not spoil values already copied.
    for (int i = 0; i < Sh101::kParameterCount; ++i)
        b.setParameter(i, a.getParameter(i));
    // The second engine renders no block before it is read, so prepare has to build its whole
    // state from the rows.
    b.prepare(&second.info);
    for (int i = 0; i < Sh101::kParameterCount; ++i)
        EXPECT_EQ(b.getParameter(i), a.getParameter(i)) << i;
    for (int s = 0; s < Sh101::kSequenceSteps; ++s) {
        const auto& x = a.getSequencer().lanes[0].steps[s];
        const auto& y = b.getSequencer().lanes[0].steps[s];
        // Exact comparisons are fair here: both engines convert the same stored floats through the
        // same code.
        EXPECT_EQ(x.note, y.note) << s;
        EXPECT_EQ(x.enabled, y.enabled) << s;
        EXPECT_EQ(a.getSequencer().stepGates[s], b.getSequencer().stepGates[s]) << s;
    }
    EXPECT_EQ(b.getSequencer().playbackSteps, 8);
    EXPECT_EQ(b.getControls().mix.pulseLevel, a.getControls().mix.pulseLevel);
    EXPECT_EQ(b.getParameterInfo(Sh101::kLfoSpeed)->type, a.getParameterInfo(Sh101::kLfoSpeed)->type);
}

// ---- Sound through the patch ----

TEST(Sh101Engine, ThePatchHostCreatesItAndTheRangePlaysTheKeyAtItsPitch)
{
    // The same key in two ranges must come out an octave apart, which ties the range row to the
    // pitch that is heard.
    for (const auto& [range, hz] : {std::pair{kRange4, 440.0}, std::pair{kRange8, 220.0}}) {
        SCOPED_TRACE(hz);
        SynthPatchDriver patch(sh101Settings());
        vqDSP* part = patch.insert("SH101");
        // The host creates the part from its name, so the type is checked at run time here, unlike
        // in sh101Of.
        ASSERT_NE(dynamic_cast<Sh101*>(part), nullptr);
        EXPECT_STREQ(patch.patch.getPartTypeName(0), "SH101");
        // The host's allocation must respect a 32-byte alignment, which a plain allocation need
        // not give.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(part) % 32, 0u);
        patch.prepare();
        patch.setParameter(0, Sh101::kVcoRange, range);
        patch.block(kSh101TestBlock);
        // Dropping the settling block makes sample 0 the start of the note.
        patch.out.clear();
        patch.midi(0x90, 69, 100);
        patch.render(48000 + 4 * kSh101TestBlock);
        // The first 2,048 samples are left out, so the attack does not disturb the measurement. At
        // 440 Hz the period is 48,000 / 440 = 109.09 samples, and the tolerance of 0.1 percent
        // allows about 0.11 of a sample.
        const double period = sh101CrossingPeriod(patch.out.left, 4 * kSh101TestBlock, patch.out.left.size());
        EXPECT_NEAR(period, kSh101TestRate / hz, kSh101TestRate / hz * 0.001);
        EXPECT_GT(synthRmsDb(patch.out.left, 4 * kSh101TestBlock, patch.out.left.size()), -40.0);
        for (std::size_t i = 0; i < patch.out.left.size(); ++i)
            ASSERT_EQ(patch.out.left[i], patch.out.right[i]) << i;
        EXPECT_EQ(patch.log.started(), 1);
    }
}

TEST(Sh101Engine, TheEnvelopeSetsTheLevelAndTheGateVcaEndsAReleasedNoteInSeventyMilliseconds)
{
    // Sustain at a half: the level after the decay is half the level at the peak.
    SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
    Sh101& synth = sh101Of(unit);
    synth.setParameter(Sh101::kEnvAttack, 0.0f);
    synth.setParameter(Sh101::kEnvDecay, 0.2f);
    synth.setParameter(Sh101::kEnvSustain, 0.5f);
    synth.setParameter(Sh101::kVcoRange, kRange4);
    unit.block(kSh101TestBlock);
    unit.out.clear();
    unit.send(SynthMidi::noteOn(57));
    unit.render(48000);
    // With the shortest attack the peak falls in the first 10 ms. The second window starts at
    // 40,000 samples, by which time the decay has settled on the sustain.
    const float peak = synthPeak(unit.out.left, 0, 480);
    const float held = synthPeak(unit.out.left, 40000, 48000);
    EXPECT_NEAR(held / peak, 0.5f, 0.05f);
    // Sustain keeps the voice for as long as the key is down.
    EXPECT_EQ(synth.getActiveVoiceCount(), 1u);

    // The gate VCA: the voice is gone about 3,070 samples after the key at 44.1 kHz.
    constexpr int kSmallBlock = 32;
    SynthUnit gate(new Sh101(nullptr, nullptr), sh101Settings(44100.0f, kSmallBlock));
    Sh101& gated = sh101Of(gate);
    gated.setParameter(Sh101::kVcaMode, kGateVca);
    gate.block(kSmallBlock);
    gate.send(SynthMidi::noteOn(60));
    gate.render(4410);
    gate.send(SynthMidi::noteOff(60));
    int samples = 0;
    // The limit of one second ends the loop if the voice does not go away. The comparison after it
    // then fails instead of the test hanging.
    while (gated.getActiveVoiceCount() > 0 && samples < 44100) {
        gate.block(kSmallBlock);
        samples += kSmallBlock;
    }
    // The voice goes back at the upkeep of the block after the one where its gate ran out.
    EXPECT_NEAR(samples, 3070, 3 * kSmallBlock);
    // A voice that went back to the pool must also have been reported as ended, or an observer
    // would keep counting it.
    EXPECT_EQ(gate.log.ended(), gate.log.started());
}

TEST(Sh101Engine, EnvelopeChangesReachTheSoundingVoiceWithoutRestartingIt)
{
    SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
    Sh101& synth = sh101Of(unit);
    synth.setParameter(Sh101::kEnvAttack, 0.0f);
    // Long enough that the envelope is still decaying after four blocks, which the changes below
    // need.
    synth.setParameter(Sh101::kEnvDecay, 0.8f);
    unit.block(kSh101TestBlock);
    unit.send(SynthMidi::noteOn(60));
    unit.render(4 * kSh101TestBlock);
    const Sh101::Voice* v = sh101Sounding(synth);
    ASSERT_NE(v, nullptr);
    // A reference into the live voice, so later reads show its new state. It stays meaningful
    // because no other note is played until the release.
    const SH101::Sh101Envelope& envelope = v->getCore().envelope;
    ASSERT_EQ(envelope.getStage(), SH101::Sh101Envelope::kDecay);
    const float before = envelope.getValue();
    const std::int64_t remaining = envelope.getRemaining();
    // The sustain re-aims the running decay.
    synth.setParameter(Sh101::kEnvSustain, 0.2f);
    unit.block(kSh101TestBlock);
    EXPECT_EQ(envelope.getStage(), SH101::Sh101Envelope::kDecay);
    EXPECT_FLOAT_EQ(envelope.getTarget(), 0.2f);
    // The level has to go on falling from where it was. A restarted envelope would have jumped
    // back up to its attack.
    EXPECT_LT(envelope.getValue(), before);
    EXPECT_GT(envelope.getValue(), 0.2f);
    // A shorter decay re-times it, keeping its progress.
    const float decaySeconds = SH101::Sh101Curves::decayTime().toPlain(0.3f);
    synth.setParameter(Sh101::kEnvDecay, 0.3f);
    unit.block(kSh101TestBlock);
    EXPECT_EQ(envelope.getStageTime(SH101::Sh101Envelope::kDecay),
              static_cast<std::int64_t>(decaySeconds * kSh101TestRate));
    EXPECT_LT(envelope.getRemaining(), remaining);
    // The release time a later key-up uses.
    synth.setParameter(Sh101::kEnvRelease, 0.0f);
    unit.block(kSh101TestBlock);
    EXPECT_EQ(envelope.getStageTime(SH101::Sh101Envelope::kRelease),
              static_cast<std::int64_t>(SH101::Sh101Curves::releaseTime().toPlain(0.0f) * kSh101TestRate));
    unit.send(SynthMidi::noteOff(60));
    unit.render(8 * kSh101TestBlock);
    // Releasing after 4,096 samples proves that the new release time was used by a voice that had
    // started before the change.
    EXPECT_EQ(synth.getActiveVoiceCount(), 0u);
    EXPECT_EQ(unit.log.ended(), unit.log.started());
}

TEST(Sh101Engine, PortamentoGlidesAnOctaveInItsTime)
{
    SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
    Sh101& synth = sh101Of(unit);
    synth.setParameter(Sh101::kPortamentoMode, 0.0f); // All
    // This value makes the glide last one second, 48,000 samples, so progress is simply samples
    // over the rate.
    synth.setParameter(Sh101::kPortamentoTime, std::sqrt(0.99f / 4.99f));
    unit.block(kSh101TestBlock);
    unit.send(SynthMidi::noteOn(60));
    // The first note needs time to sound, so that the second has a pitch to glide from.
    unit.render(4 * kSh101TestBlock);
    unit.send(SynthMidi::noteOn(72));
    unit.block(kSh101TestBlock);
    const Sh101::Voice* v = sh101Sounding(synth);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getCore().note, 72);
    // The glide starts an octave below, at a ratio of 0.5, and rises in a straight line: after 512
    // samples 0.5 + 0.5 * 0.01067 = 0.5053.
    EXPECT_NEAR(v->getCore().glideRatio, 0.5f + 0.5f * kSh101TestBlock / 48000.0f, 1e-3f);
    // The offset is a second line, straight in semitones: -12 * (1 - 0.01067) = -11.87. Converting
    // the ratio above would give -11.82, outside the tolerance, so neither can be derived from the
    // other.
    EXPECT_NEAR(v->getCore().glideOffset, -12.0f * (1.0f - kSh101TestBlock / 48000.0f), 0.02f);
    unit.render(47 * kSh101TestBlock);
    // 48 blocks since the second key are 24,576 samples, which puts the ratio at 0.756.
    EXPECT_NEAR(v->getCore().glideRatio, 0.5f + 0.5f * 48 * kSh101TestBlock / 48000.0f, 1e-3f);
    unit.render(48000);
    // Well past the end both must rest at the target exactly, with no overshoot.
    EXPECT_FLOAT_EQ(v->getCore().glideRatio, 1.0f);
    EXPECT_FLOAT_EQ(v->getCore().glideOffset, 0.0f);
}

TEST(Sh101Engine, TriggerModeLfoCutsTheBlockAtEveryHalfCycleAndWrap)
{
    // 40 Hz at 4 kHz: an LFO period of 100 samples.
    SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings(4000.0f, kSh101TestBlock));
    Sh101& synth = sh101Of(unit);
    synth.setParameter(Sh101::kVcaEnvTrig, kTriggerLfo);
    synth.setParameter(Sh101::kLfoSpeed, 1.0f);
    synth.setParameter(Sh101::kVcfCutoff, 0.5f); // well inside the low rate's band
    unit.block(kSh101TestBlock);
    EXPECT_NEAR(synth.getLfo().increment, 0.02f, 1e-5f);
    unit.send(SynthMidi::noteOn(60));
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        unit.block(kSh101TestBlock);
        const int count = synth.getPieceCount();
        // Half a period is 50 samples and 512 / 50 is a little over 10, so fewer pieces would mean
        // a missed cut.
        ASSERT_GE(count, 10);
        EXPECT_EQ(synth.getPieceEnd(count - 1), kSh101TestBlock);
        // The first and last pieces are cut short by the edges of the block, so they are left out.
        // The others may be one sample off 50, as a cut falls on a whole sample.
        for (int i = 1; i + 1 < count; ++i) {
            const int length = synth.getPieceEnd(i) - synth.getPieceEnd(i - 1);
            EXPECT_GE(length, 49) << i;
            EXPECT_LE(length, 51) << i;
        }
    }
    // The key held: the voice re-attacks at each wrap and stays.
    EXPECT_EQ(synth.getActiveVoiceCount(), 1u);
    EXPECT_GT(synthRmsDb(unit.out.left, kSh101TestBlock, unit.out.left.size()), -70.0);

    // With no voice the LFO runs on by n increments.
    unit.send(SynthMidi::noteOff(60));
    unit.render(20 * kSh101TestBlock);
    ASSERT_EQ(synth.getActiveVoiceCount(), 0u);
    const double phase = synth.getLfo().phase;
    std::vector<float> left(kSh101TestBlock), right(kSh101TestBlock);
    float* channels[2] = {left.data(), right.data()};
    // Called directly, without going through process: it reports that nothing was rendered, yet
    // the LFO must still advance, so that its phase does not depend on whether a note is sounding.
    EXPECT_FALSE(synth.renderVoices(channels, channels, 300, 0));
    double expected = phase + 300.0 * synth.getLfo().increment;
    // Brings the phase back into -1 to 1, however many cycles have passed. For 1.5 the floor of
    // 1.25 is 1, which gives -0.5.
    expected -= 2.0 * std::floor((expected + 1.0) / 2.0);
    EXPECT_NEAR(synth.getLfo().phase, expected, 1e-4);
}

TEST(Sh101Engine, TheLofiStageCrushesDecimatesOrLeavesTheSignalAlone)
{
    // One render per setting from the same random start, so every run plays the same phases.
    const auto run = [](const std::vector<std::pair<int, float>>& settings) {
        // Seeding must come before the engine is built and played, or the runs would start from
        // different phases and could not be compared sample by sample.
        RandomTesting::seedThisThread(12345);
        SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
        Sh101& synth = sh101Of(unit);
        synth.setParameter(Sh101::kOutputVolume, 1.0f);
        synth.setParameter(Sh101::kVcoRange, kRange4);
        synth.setParameter(Sh101::kLofiDryWet, 1.0f);
        // Applied after the common settings, so a run can override them.
        for (const auto& [index, value] : settings)
            synth.setParameter(index, value);
        unit.block(kSh101TestBlock);
        unit.out.clear();
        unit.send(SynthMidi::noteOn(45));
        unit.render(8 * kSh101TestBlock);
        return unit.out;
    };
    const SynthRecording plain = run({});
    const SynthRecording bypassed = run({{Sh101::kLofiOnOff, 1.0f}});
    // The stage being switched on is not enough to change the sound. With crush and decimation at
    // their defaults it must pass samples through bit for bit.
    EXPECT_EQ(plain.left, bypassed.left);
    EXPECT_EQ(plain.left, plain.right);
    EXPECT_GT(synthPeak(plain.left, 0, plain.left.size()), 0.05f);

    // Full crush: four levels, so with the output's quarter gain multiples of 1/16.
    const SynthRecording crushed = run({{Sh101::kLofiOnOff, 1.0f}, {Sh101::kBitCrushAmount, 1.0f}});
    int nonZero = 0;
    for (const float x : crushed.left) {
        const float q = x * 16.0f;
        // The levels are a quarter apart and the gain is a quarter, so samples are multiples of
        // 1/16. A sample of 0.1875 gives exactly 3.
        ASSERT_NEAR(q, std::round(q), 1e-4f);
        nonZero += x != 0.0f ? 1 : 0;
    }
    // Silence would satisfy the grid test too, so a good number of samples must differ from zero.
    EXPECT_GT(nonZero, 100);
    EXPECT_EQ(crushed.left, crushed.right);

    // Full decimation: a new value every 31 samples.
    const SynthRecording held = run({{Sh101::kLofiOnOff, 1.0f}, {Sh101::kDecimatorAmount, 1.0f}});
    int runs = 0, thirtyOne = 0;
    // Starts in the middle of a held value, so the run up to the first change has an unknown
    // length.
    std::size_t start = 1000;
    for (std::size_t i = start + 1; i < held.left.size(); ++i)
        if (held.left[i] != held.left[i - 1]) {
            // The first change only marks where a full run begins. From the second on, the
            // distance to the previous change is the length of a run.
            if (runs++ > 0)
                thirtyOne += i - start == 31 ? 1 : 0;
            start = i;
        }
    EXPECT_GT(runs, 50);
    // There is one measured length fewer than there are changes, so this allows a single run to be
    // off, for instance where two neighbouring held values happen to be equal.
    EXPECT_GE(thirtyOne, runs - 2);
}

// ---- Arpeggiator and sequencer ----

TEST(Sh101Engine, TheArpeggiatorStepsUpThroughHeldKeysAtItsStepLength)
{
    // Keys come in as ready-made events and as raw MIDI bytes, and both paths must lead to the
    // same notes at the same times.
    for (const bool rawBytes : {false, true}) {
        SCOPED_TRACE(rawBytes);
        SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
        Sh101& synth = sh101Of(unit);
        synth.setParameter(Sh101::kStepSequencerClockSource, kClockDaw);
        synth.setParameter(Sh101::kStepSequencerStepSpeed, kDivisionEighth); // 12,000 samples
        synth.setParameter(Sh101::kArpeggiatorGate, 1.0f);
        synth.setParameter(Sh101::kArpeggiatorUp, 1.0f);
        unit.block(kSh101TestBlock);
        // The step arithmetic below divides by this length, so there is no point in going on if it
        // differs.
        ASSERT_EQ(synth.getArp().samplesPerStep, 12000);
        for (const int key : {60, 64, 67}) {
            if (rawBytes)
                EXPECT_TRUE(SynthMidi::sendRaw(synth, 0x90, static_cast<std::uint8_t>(key), 100));
            else
                EXPECT_TRUE(unit.send(SynthMidi::noteOn(key)));
        }
        // The arpeggiator takes the keys for itself. If they also reached the synth's own list,
        // they would sound beside the pattern.
        EXPECT_EQ(synth.getHeldNotes().size(), 0);
        const int expectedNotes[] = {60, 64, 67};
        std::size_t done = 0;
        for (int b = 0; b < 120; ++b) {
            unit.block(kSh101TestBlock);
            done += kSh101TestBlock;
            // Counted from the last rendered sample, so a block that ends exactly on a step
            // boundary still belongs to the step before.
            const std::size_t step = (done - 1) / 12000;
            // After 12,288 samples the remainder is 288, so the new step began inside this block
            // and the check waits. After 12,800 it is 800, and step 1 must have started two notes
            // in all.
            if (done % 12000 < kSh101TestBlock)
                continue; // a step starts inside this block
            EXPECT_EQ(unit.log.started(), static_cast<int>(step) + 1) << b;
            const Sh101::Voice* v = sh101Sounding(synth);
            ASSERT_NE(v, nullptr);
            // 120 blocks are 61,440 samples, which reach the sixth step. The pattern is therefore
            // seen twice, including its return from 67 to 60.
            EXPECT_EQ(v->getCore().note, expectedNotes[step % 3]) << b;
        }
    }
}

TEST(Sh101Engine, ASyncedSequenceIsTransposedByAKeyThatDoesNotSoundItself)
{
    SynthStream::Settings settings = sh101Settings();
    settings.playing = true;
    SynthUnit unit(new Sh101(nullptr, nullptr), settings);
    Sh101& synth = sh101Of(unit);
    for (int s = 0; s < 4; ++s)
        synth.setParameter(Sh101::kFirstStepNote + s, sh101NoteValue(60 + 2 * (s % 2)));
    synth.setParameter(Sh101::kStepSequencerNumPlaybackSteps, sh101PlaybackValue(4));
    synth.setParameter(Sh101::kStepSequencerClockSource, kClockDaw);
    synth.setParameter(Sh101::kStepSequencerStepSpeed, kDivisionSixteenth); // 6,000 samples
    synth.setParameter(Sh101::kStepSequencerPlayback, 1.0f);
    unit.block(kSh101TestBlock);
    unit.render(6000 * 4);
    EXPECT_GE(unit.log.started(), 4);
    const Sh101::Voice* v = sh101Sounding(synth);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->getCore().note == 60 || v->getCore().note == 62);
    EXPECT_TRUE(unit.send(SynthMidi::noteOn(67)));
    // The transpose is counted from key 60, so key 67 shifts the sequence by 7. The key is
    // consumed by that and is not held as a note.
    EXPECT_EQ(synth.getSequencer().globalTranspose, 7);
    EXPECT_EQ(synth.getHeldNotes().size(), 0);
    // Two step lengths, so that a step starting after the key has been reached: 60 + 7 or 62 + 7.
    unit.render(6000 * 2);
    v = sh101Sounding(synth);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->getCore().note == 67 || v->getCore().note == 69) << v->getCore().note;
    EXPECT_GT(synth.getParameter(Sh101::kStepSequencerCurrentStep), 0.0f - 1e-6f);

    // The song position moved to −2.5 beats: a step inside the sequence, the transpose gone.
    // −2.5 beats are −10 steps of 6,000 samples, and a position inside a beat counts the step
    // after it: −9, the fourth of four.
    unit.info.songPosition = -2.5;
    synth.tempoChanged(TransportChange::kPositionMoved, -2.5);
    // C++ gives -9 % 4 as -1, so a position before the song's start has to be wrapped upwards: -9
    // + 12 = 3.
    EXPECT_GE(synth.getSequencer().currentStep, 0);
    EXPECT_LT(synth.getSequencer().currentStep, 4);
    EXPECT_EQ(synth.getSequencer().currentStep, 3);
    EXPECT_EQ(synth.getSequencer().globalTranspose, 0);
    EXPECT_GE(synth.getLfo().phase, -1.0f);
    EXPECT_LE(synth.getLfo().phase, 1.0f);
    unit.render(6000 * 2);
    // After the jump, a started note must be either ended or still sounding. None may be left open
    // without a voice.
    EXPECT_EQ(unit.log.ended() + static_cast<int>(synth.getActiveVoiceCount()) >= unit.log.started(), true);
}

// The pedal writes the arpeggiator's hold row (not the voices' sustain while it runs); the wheel
// is the LFO's share of the pitch at a wheel amount of 1.
TEST(Sh101Engine, ThePedalHoldsTheArpeggiatorAndTheWheelGivesTheLfoItsShare)
{
    SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
    Sh101& synth = sh101Of(unit);
    synth.setParameter(Sh101::kArpeggiatorUp, 1.0f);
    unit.block(kSh101TestBlock);
    unit.send(SynthMidi::noteOn(60));
    unit.send(SynthMidi::controller(64, 127));
    unit.block(kSh101TestBlock);
    EXPECT_EQ(synth.getParameter(Sh101::kArpeggiatorHold), 1.0f);
    EXPECT_TRUE(synth.getArp().isHolding());
    // If the pedal also set the sustain, the steps of the pattern would run into each other.
    EXPECT_FALSE(synth.isSustainOn());
    unit.send(SynthMidi::noteOff(60));
    unit.block(kSh101TestBlock);
    // The key is up, yet the hold keeps it in the pattern.
    EXPECT_EQ(synth.getArp().getHeld().size(), 1u);
    unit.send(SynthMidi::controller(64, 0));
    unit.block(kSh101TestBlock);
    EXPECT_EQ(synth.getParameter(Sh101::kArpeggiatorHold), 0.0f);
    EXPECT_FALSE(synth.getArp().isHolding());

    // The spread of the pitch over a second of one held note, wheel down and wheel up.
    constexpr std::size_t kWindow = 2400;
    constexpr std::size_t kWindows = 20;
    constexpr double kSteady = 1.001;
    // A ratio of 1.1 between the longest and shortest period is about 1.65 semitones, far above
    // what measuring error could give.
    constexpr double kWobbling = 1.1;
    double spread[2] = {};
    for (const int wheel : {0, 127}) {
        SynthUnit lone(new Sh101(nullptr, nullptr), sh101Settings());
        Sh101& s = sh101Of(lone);
        // Both amounts are full, so the position of the wheel alone decides how much of the LFO
        // reaches the pitch.
        s.setParameter(Sh101::kModWheelLfoAmount, 1.0f);
        s.setParameter(Sh101::kLfoPitchModulationAmount, 1.0f);
        lone.block(kSh101TestBlock);
        lone.send(SynthMidi::controller(1, wheel));
        lone.send(SynthMidi::noteOn(57));
        lone.render(kWindow * kWindows);
        double low = 1e9, high = 0.0;
        // The first window holds the attack and is skipped.
        for (std::size_t w = 1; w < kWindows; ++w) {
            const double period = sh101CrossingPeriod(lone.out.left, w * kWindow, (w + 1) * kWindow);
            low = std::min(low, period);
            high = std::max(high, period);
        }
        spread[wheel == 0 ? 0 : 1] = high / low;
    }
    EXPECT_LT(spread[0], kSteady);
    EXPECT_GT(spread[1], kWobbling);
}

TEST(Sh101Engine, WithoutAnObserverNothingIsQueuedAndEveryGrantedNoteEnds)
{
    // Built without a rig around it, so nothing observes it and the test has to do the host's part
    // itself.
    Sh101 bare(nullptr, nullptr);
    vqStreamInfo info;
    SynthStream::fill(info, sh101Settings());
    bare.prepare(&info);
    std::vector<float> left(kSh101TestBlock), right(kSh101TestBlock);
    float* channels[2] = {left.data(), right.data()};
    bare.setParameter(Sh101::kArpeggiatorUp, 1.0f);
    SynthMidi::send(bare, SynthMidi::noteOn(60));
    for (int b = 0; b < 16; ++b) {
        // Passed by pointer, so it is set again before each call.
        std::uint64_t flags = ProcessFlags::kOutputSilent;
        bare.serviceVoices(kSh101TestBlock);
        // Looked at between the upkeep and the render, where events queued by the upkeep would
        // show. With nobody to collect them they would pile up.
        EXPECT_FALSE(bare.getNoteQueue().hasEvents());
        bare.process(channels, channels, kSh101TestBlock, &flags, 0);
    }
    EXPECT_EQ(bare.getActiveVoiceCount(), 0u);

    // A full handed-note queue drops notes, and no dropped note was reported as started.
    SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings());
    Sh101& synth = sh101Of(unit);
    // The shortest release, so the notes that do get through end quickly.
    synth.setParameter(Sh101::kEnvRelease, 0.0f);
    unit.block(kSh101TestBlock);
    // The flood enters through the handler interface, the side from which an arpeggiator or
    // sequencer hands notes to the synth.
    Midi::MidiProcessorHandler& handler = synth;
    // The queue takes one note fewer than its size, and the rest are dropped.
    EXPECT_EQ(floodHandedNotes(unit, handler), Z5DaxSynthBase::kQueueSize - 1);
    EXPECT_EQ(unit.log.ended(), unit.log.started());
    EXPECT_EQ(synth.getActiveVoiceCount(), 0u);
    // Both views of the object must lead to the same stream info.
    EXPECT_EQ(handler.getStreamInfo(), synth.getStreamInfo());
}
// The cutoff fully open plays the same at every host rate, and full resonance stays finite.
TEST(Sh101Engine, AnOpenCutoffSoundsAlikeAndFiniteAtEveryRate)
{
    constexpr int kBlock = 256;
    // The flag is overwritten by each call, so it has to be checked before the next one.
    const auto levelAt = [](float rate, float resonance, int note, bool& finite) {
        SynthUnit unit(new Sh101(nullptr, nullptr), sh101Settings(rate, kBlock));
        Sh101& synth = sh101Of(unit);
        synth.setParameter(Sh101::kVcfCutoff, 1.0f);
        synth.setParameter(Sh101::kVcfReso, resonance);
        unit.block(kBlock);
        unit.out.clear();
        unit.send(SynthMidi::noteOn(note));
        // Half a second at any rate, so the levels are averaged over the same stretch of time and
        // not the same number of samples.
        unit.render(static_cast<int>(rate / 2.0f));
        finite = std::all_of(unit.out.left.begin(), unit.out.left.end(), [](float v) { return std::isfinite(v); });
        return synthRmsDb(unit.out.left, kBlock, unit.out.left.size());
    };
    for (const int note : {36, 60, 96}) {
        bool finite = true;
        // Measured per note, since the level through an open filter depends on the pitch.
        const double reference = levelAt(48000.0f, 0.0f, note, finite);
        for (const float rate : {22050.0f, 32000.0f, 44100.0f, 88200.0f, 96000.0f, 192000.0f}) {
            SCOPED_TRACE(testing::Message() << "note " << note << " at " << rate << " Hz");
            EXPECT_NEAR(levelAt(rate, 0.0f, note, finite), reference, 1.5);
            EXPECT_TRUE(finite);
            // Resonance may take some level away, but a drop of 6 dB would mean that the note had
            // been thinned out or had collapsed.
            EXPECT_GT(levelAt(rate, 1.0f, note, finite), reference - 6.0) << "full resonance";
            EXPECT_TRUE(finite) << "full resonance";
        }
    }
}
