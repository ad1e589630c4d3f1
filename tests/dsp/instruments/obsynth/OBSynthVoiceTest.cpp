// The OB synth's voice heard through a real patch (and, for the voice's own numbers, through a
// unit on its own): pitch at every oversampling factor, pan law, steal level, oscillator 2's
// fixed pitch, the bend mode, glide times, and the arpeggiator and step sequencer in a patch.
#include "tests/dsp/instruments/obsynth/OBSynthTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using ObTest::kBlock;
using ObTest::kRate;

namespace {

// About 0.34 s at 48 kHz, which holds some 89 periods of middle C.
constexpr std::size_t kObPitchWindow = 16384;

// Gives null if part 0 is not an OBSynth. The callers use the result at once, so they first assert
// that the insert succeeded.
OBSynth* obPart(SynthPatchDriver& patch) { return dynamic_cast<OBSynth*>(patch.part(0)); }

// The patch's counterpart of ObTest::quiet: it sets the rows through the patch, part 0. It takes
// every row from the first constant to the last, so the calibration rows must stay together in the
// table.
void obQuietPatch(SynthPatchDriver& patch)
{
    for (int i = OBSynth::kPitchCalibration; i <= OBSynth::kPitchStability; ++i)
        patch.setParameter(0, i, 1.0f);
}

// Catches infinities and NaN that a level or pitch reading might hide. An empty buffer passes, so
// it says nothing about whether anything was rendered.
bool obFinite(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

} // namespace

// A voice renders at the oversampled rate and is then brought down again. If either side missed
// the factor, the note would sound one or two octaves off, far beyond the 2 Hz allowed.
TEST(OBSynthVoice, NoteSixtySoundsAtItsPitchAtEveryOversamplingFactor)
{
    for (int factor = 0; factor < 3; ++factor) {
        SynthPatchDriver patch(ObTest::settings());
        ASSERT_NE(patch.insert("OBSynth"), nullptr);
        EXPECT_STREQ(patch.patch.getPartTypeName(0), "OBSynth");
        obQuietPatch(patch);
        patch.setParameter(0, OBSynth::kOversampling, ObTest::step(factor, 2));
        // Opens the filter, so that enough signal passes for the level and pitch readings.
        patch.setParameter(0, OBSynth::kFltCutoff, 1.0f);
        patch.prepare();
        // The row's steps 0, 1 and 2 stand for factors 1, 2 and 4.
        EXPECT_EQ(obPart(patch)->getOversampling(), 1 << factor);
        patch.midi(0x90, 60, 100);
        // The first 8 blocks, 4096 samples or about 85 ms, are left out of the readings below, so
        // the onset of the note does not disturb them.
        patch.render(kObPitchWindow + 8 * kBlock);
        EXPECT_TRUE(obFinite(patch.out.left)) << factor;
        EXPECT_GT(synthRmsDb(patch.out.left, 8 * kBlock, patch.out.left.size()), -40.0) << factor;
        EXPECT_NEAR(synthPitch(patch.out.left, kRate, 8 * kBlock, kObPitchWindow), ObTest::keyHz(60), 2.0) << factor;
        EXPECT_EQ(patch.log.started(), 1);
    }
}

TEST(OBSynthVoice, PanLawAtBothEndsAndTheMiddle)
{
    SynthPatchDriver patch(ObTest::settings());
    ASSERT_NE(patch.insert("OBSynth"), nullptr);
    patch.setParameter(0, OBSynth::kPanCalibration, 1.0f);
    patch.setParameter(0, OBSynth::kPanSpread, 1.0f);
    patch.setParameter(0, OBSynth::kKeyTrackVoicePan, 1.0f);
    // More than one voice is allowed, so the second note does not have to take over the first
    // one's voice and position.
    patch.setParameter(0, OBSynth::kPolyphony, 1.0f);
    patch.prepare();
    // "L-R": the first note goes to -1 (left), the second to +1 (right); the key tracking holds
    // them past the ends against the voices' small pan offsets.
    patch.midi(0x90, 48, 100);
    patch.render(8 * kBlock);
    EXPECT_GT(synthRmsDb(patch.out.left, 2 * kBlock, patch.out.left.size()), -50.0);
    // Exact zero over the whole buffer, onset included: at the end of the range the far channel
    // gets no signal at all.
    EXPECT_EQ(synthPeak(patch.out.right, 0, patch.out.right.size()), 0.0f);
    patch.midi(0x80, 48, 0);
    // About 2.1 s for the first note to die away; its tail on the left would spoil the reading of
    // the second.
    patch.render(200 * kBlock);
    // After the clear, sample positions count from the second note, so the same offset of two
    // blocks skips its onset.
    patch.out.clear();
    patch.midi(0x90, 80, 100);
    patch.render(8 * kBlock);
    EXPECT_GT(synthRmsDb(patch.out.right, 2 * kBlock, patch.out.right.size()), -50.0);
    EXPECT_LT(synthPeak(patch.out.left, 2 * kBlock, patch.out.left.size()), 1e-6f);

    // A fresh patch without spread or key tracking. With the pan calibration at its smallest the
    // voice sits close to the middle, and the channels may differ by 0.05 dB.
    SynthPatchDriver middle(ObTest::settings());
    ASSERT_NE(middle.insert("OBSynth"), nullptr);
    middle.setParameter(0, OBSynth::kPanCalibration, 1.0f);
    middle.prepare();
    middle.midi(0x90, 64, 100);
    middle.render(8 * kBlock);
    const double l = synthRmsDb(middle.out.left, 2 * kBlock, middle.out.left.size());
    const double r = synthRmsDb(middle.out.right, 2 * kBlock, middle.out.right.size());
    EXPECT_NEAR(l, r, 0.05);
}

// Whoever picks a voice to steal can compare this one number. It is at least 1.0 while the key is
// held and at most 1.0 afterwards, so a quiet held voice does not rank below a loud released one.
TEST(OBSynthVoice, StealLevelRanksHeldVoicesAboveReleasedOnes)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    unit.block(kBlock);
    unit.send(SynthMidi::noteOn(60));
    // Six blocks from the very first on, because a held voice must rank high even while its attack
    // is still rising from silence.
    for (int b = 0; b < 6; ++b) {
        unit.block(kBlock);
        EXPECT_GE(synth.getOBVoice(0).getLevel(), 1.0f) << b;
    }
    unit.send(SynthMidi::noteOff(60));
    for (int b = 0; b < 6; ++b) {
        unit.block(kBlock);
        EXPECT_LE(synth.getOBVoice(0).getLevel(), 1.0f) << b;
    }
}

TEST(OBSynthVoice, OscillatorTwoWithoutKeyboardFollowAndAtLowFrequency)
{
    struct Case {
        float lowFrequency;
        double hz;
    };
    // The low-frequency switch divides the fixed pitch by 1024, which is ten octaves.
    for (const Case& c : {Case{0.0f, OBSynth::kOsc2FixedHz}, Case{1.0f, OBSynth::kOsc2FixedHz / 1024.0}}) {
        SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
        OBSynth& synth = ObTest::synthOf(unit);
        ObTest::quiet(synth);
        synth.setParameter(OBSynth::kOsc2KeyboardFollow, 0.0f);
        synth.setParameter(OBSynth::kOsc2LFO, c.lowFrequency);
        unit.block(kBlock);
        // Two keys 40 semitones apart. Oscillator 2 must give the same frequency for both, while
        // oscillator 1 has to follow the key, so the missing keyboard follow is limited to one
        // oscillator.
        for (int key : {40, 80}) {
            unit.send(SynthMidi::noteOn(key));
            unit.block(kBlock);
            const OBSynth::Voice& v = synth.getOBVoice(0);
            // The step is in cycles per sample, so times the rate it is in Hz. A ratio is used
            // because one tolerance then serves both frequencies: 0.003 is about 5 cents.
            EXPECT_NEAR(v.getOsc2Step() * kRate / c.hz, 1.0, 0.003) << key;
            EXPECT_NEAR(v.getOsc1Step() * kRate / ObTest::keyHz(key), 1.0, 0.003) << key;
            unit.send(SynthMidi::noteOff(key));
            // Lets the note end, so that the next key starts a new voice rather than joining one
            // that is still in release.
            unit.render(40 * kBlock);
        }
    }
}

TEST(OBSynthVoice, BendModeOscillatorOneMovesOnlyOscillatorOne)
{
    for (int factor = 0; factor < 3; ++factor) {
        SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
        OBSynth& synth = ObTest::synthOf(unit);
        ObTest::quiet(synth);
        synth.setParameter(OBSynth::kOversampling, ObTest::step(factor, 2));
        synth.setParameter(OBSynth::kPitchBendOscMode, ObTest::step(1, 2));
        unit.block(kBlock);
        unit.send(SynthMidi::noteOn(69));
        unit.block(kBlock);
        // The reference is kept across the bend, so the later readings belong to the same sounding
        // voice.
        const OBSynth::Voice& v = synth.getOBVoice(0);
        const float before1 = v.getOsc1Step(), before2 = v.getOsc2Step();
        // Steps count cycles per rendered sample, so the factor has to come back in: at factor 4
        // the step is about 440 / 192000 = 0.0023. The ratios below need no such correction,
        // because it cancels out.
        EXPECT_NEAR(before1 * kRate * static_cast<float>(1 << factor), 440.0, 1.5) << factor;
        unit.send(SynthMidi::pitchBend(1.0f, 2, 2));
        unit.render(16 * kBlock); // the frequency smoother settles
        // Two semitones up is a ratio of about 1.1225 for oscillator 1. A bend applied to the
        // whole voice would give oscillator 2 the same ratio instead of 1.
        EXPECT_NEAR(v.getOsc1Step() / before1, std::exp2(2.0 / 12.0), 0.003) << factor;
        EXPECT_NEAR(v.getOsc2Step() / before2, 1.0, 0.003) << factor;
    }
}

TEST(OBSynthVoice, GlideTimesPerOctaveAndFixed)
{
    struct Case {
        bool fixedTime;
        int from, to;
        double seconds;
    };
    // In the first mode time follows distance: 12 semitones take 0.7256 s and 6 take half of that.
    // In the fixed mode 5 and 23 semitones both take 2.6 s.
    const Case cases[] = {{false, 48, 60, 0.7256}, {false, 48, 54, 0.3628}, {true, 48, 53, 2.6}, {true, 48, 71, 2.6}};
    for (const Case& c : cases) {
        SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
        OBSynth& synth = ObTest::synthOf(unit);
        synth.setParameter(OBSynth::kGlideMode, ObTest::step(2, 3)); // "All"
        synth.setParameter(OBSynth::kGlideTime, 1.0f);
        synth.setParameter(OBSynth::kGlideTimeMode, c.fixedTime ? 1.0f : 0.0f);
        unit.block(kBlock);
        unit.send(SynthMidi::noteOn(c.from));
        // The first key stays down and sounds for four blocks, so the second note has a pitch to
        // glide from.
        unit.render(4 * kBlock);
        unit.send(SynthMidi::noteOn(c.to));
        unit.block(kBlock);
        const OBSynth::Voice& v = synth.getOBVoice(0);
        // Each voice stretches its glide by its own calibration value, and the test works out the
        // same factor from the voice's index. A value of 1 gives 1 + 0.7525 * 0.03 = 1.0226, or 59
        // ms on a glide of 2.6 s. That is far more than the 0.5 ms tolerance, so it cannot be left
        // out.
        const double calibration = 1.0 + OBSynth::calibration(5, v.getCalibrationIndex()) * (0.7525 * 0.03);
        EXPECT_NEAR(v.getGlideLength() / kRate, c.seconds * calibration, 0.0005) << c.from << "->" << c.to;
    }
}

TEST(OBSynthVoice, TheArpeggiatorPlaysUpThroughThePatch)
{
    SynthPatchDriver patch(ObTest::settings());
    ASSERT_NE(patch.insert("OBSynth"), nullptr);
    patch.setParameter(0, OBSynth::kArpeggiatorOn, 1.0f);
    patch.setParameter(0, OBSynth::kArpeggiatorSync, 0.0f);
    patch.setParameter(0, OBSynth::kArpeggiatorSpeed, 0.55f);
    patch.setParameter(0, OBSynth::kArpeggiatorPlayMode, ObTest::step(1, 7)); // "Up"
    patch.prepare();
    OBSynth* synth = obPart(patch);
    // The keys go in unsorted, so playing them upwards differs from playing them in the order they
    // came.
    for (int key : {64, 60, 67})
        patch.midi(0x90, static_cast<std::uint8_t>(key), 100);
    patch.block(kBlock);
    const std::int32_t step = synth->getStepLength();
    // The loop below looks once per block. A step longer than a block cannot slip by between two
    // looks.
    ASSERT_GT(step, kBlock);
    std::vector<int> order;
    for (int b = 0; b < 12 * step / kBlock; ++b) {
        patch.block(kBlock);
        const int note = synth->getArp().getCurrentNote();
        // A negative note means that none is current, as in the gap between two notes. Skipping it
        // and dropping repeats leaves one entry for each change of note.
        if (note >= 0 && (order.empty() || order.back() != note))
            order.push_back(note);
    }
    ASSERT_GE(order.size(), 6u);
    // Three held keys must repeat with a period of three, wherever in the cycle the recording
    // began.
    for (std::size_t i = 0; i + 3 < order.size(); ++i)
        EXPECT_EQ(order[i], order[i + 3]);
    // The recording may start in the middle of the cycle, so the order is checked from the first
    // 60 on: 64, then 67.
    const auto low = std::find(order.begin(), order.end(), 60);
    ASSERT_NE(low, order.end());
    const std::size_t at = static_cast<std::size_t>(low - order.begin());
    if (at + 2 < order.size()) {
        EXPECT_EQ(order[at + 1], 64);
        EXPECT_EQ(order[at + 2], 67);
    }
    // One note a step: the started voices follow the step length.
    const double steps = static_cast<double>(patch.out.left.size()) / step;
    // Two starts either way allow for the cut-off step at each end of the render.
    EXPECT_NEAR(patch.log.started(), steps, 2.0);
}

TEST(OBSynthVoice, TheStepSequencerPlaysALaneThroughThePatch)
{
    SynthPatchDriver patch(ObTest::settings());
    ASSERT_NE(patch.insert("OBSynth"), nullptr);
    patch.setParameter(0, OBSynth::kPolyphony, 1.0f);
    // Both syncs are off, so the sequencer runs at the free speed below and needs neither a host
    // transport nor a tempo.
    patch.setParameter(0, OBSynth::kSyncToDaw, 0.0f);
    patch.setParameter(0, OBSynth::kArpeggiatorSync, 0.0f);
    patch.setParameter(0, OBSynth::kArpeggiatorSpeed, 0.55f);
    patch.setParameter(0, OBSynth::kStepSequencerPlaybackSteps, ObTest::step(2, 30)); // 4 steps
    const int notes[4] = {60, 62, 64, 65};
    // Note rows have 129 as their highest step, so key 60 is written as 60 / 129.
    for (int s = 0; s < 4; ++s)
        patch.setParameter(0, OBSynth::kStepNoteFirst + s, ObTest::step(notes[s], 129));
    // No key is sent in this test: with the sequencer on and its playback started, the notes come
    // from the rows above.
    patch.setParameter(0, OBSynth::kStepSequencerOn, 1.0f);
    patch.setParameter(0, OBSynth::kStepSequencerPlayback, 1.0f);
    patch.prepare();
    OBSynth* synth = obPart(patch);
    patch.block(kBlock);
    const std::int32_t step = synth->getStepLength();
    ASSERT_GT(step, kBlock);
    std::vector<int> steps;
    const int blocks = 9 * step / kBlock;
    for (int b = 0; b < blocks; ++b) {
        patch.block(kBlock);
        // Polled once per block and recorded on change, as in the arpeggiator test, with the same
        // need for steps longer than a block.
        const int current = synth->getSequencer().currentStep;
        if (steps.empty() || steps.back() != current)
            steps.push_back(current);
    }
    ASSERT_GE(steps.size(), 6u);
    // The position must wrap from 3 to 0, because four steps are in use although the lane has 32.
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_EQ(steps[i], (steps[i - 1] + 1) % 4);
    // One more block than the loop ran, for the one rendered before the step length was read.
    EXPECT_NEAR(patch.log.started(), static_cast<double>(blocks + 1) * kBlock / step, 2.0);
    // The position is also written into a parameter row, normalised over all 32 steps and not over
    // the four in use: step 2 reads 2 / 31.
    EXPECT_EQ(synth->getParameter(OBSynth::kStepSequencerCurrentStep), ObTest::step(synth->getSequencer().currentStep, 31));
}

// The same notes reach the synth in two encodings, and both have to start and end voices alike.
TEST(OBSynthVoice, AChordInRawStatusBytesPlaysAsInThePatchsCodes)
{
    SynthUnit codes(new OBSynth(nullptr, nullptr), ObTest::settings());
    SynthUnit raw(new OBSynth(nullptr, nullptr), ObTest::settings());
    for (SynthUnit* u : {&codes, &raw}) {
        u->module().setParameter(OBSynth::kPolyphony, 1.0f);
        u->block(kBlock);
    }
    for (int key : {60, 64, 67}) {
        codes.send(SynthMidi::noteOn(key, 90));
        SynthMidi::sendRaw(raw.module(), 0x90, static_cast<std::uint8_t>(key), 90);
    }
    codes.render(8 * kBlock);
    raw.render(8 * kBlock);
    EXPECT_EQ(ObTest::playing(ObTest::synthOf(codes)), 3);
    EXPECT_EQ(ObTest::playing(ObTest::synthOf(raw)), 3);
    // The voices are not set quiet here, so the units may differ slightly; 1.5 dB still catches a
    // missing voice or a misread velocity.
    EXPECT_NEAR(synthRmsDb(codes.out.left, 2 * kBlock, codes.out.left.size()),
                synthRmsDb(raw.out.left, 2 * kBlock, raw.out.left.size()), 1.5);
    SynthMidi::sendRaw(raw.module(), 0x80, 64, 0);
    // In MIDI a note-on with velocity 0 is a note-off. Together with the plain note-off before it,
    // that leaves key 60 as the one still held.
    SynthMidi::sendRaw(raw.module(), 0x90, 67, 0);
    raw.block(kBlock);
    EXPECT_EQ(ObTest::held(ObTest::synthOf(raw)), 1);
}

TEST(OBSynthVoice, APartsStateRoundTripsEveryValue)
{
    SynthPatchDriver patch(ObTest::settings());
    ASSERT_NE(patch.insert("OBSynth"), nullptr);
    patch.prepare();
    const struct {
        int index;
        float value;
    } changes[] = {{OBSynth::kPolyphony, 1.0f}, {OBSynth::kUnisonVoices, 3.0f / 7.0f}, {OBSynth::kOversampling, 0.5f},
                   {OBSynth::kArpeggiatorSync, 0.0f}, {OBSynth::kGlideTimeMode, 1.0f}, {300, 0.5f}, {450, 0.25f},
                   {560, 1.0f}, {600, 0.0f}, {OBSynth::kFltCutoff, 0.3125f}, {OBSynth::kStepSequencerLocked, 1.0f},
                   // Synced speeds are stored as divisions before their Sync rows.
                   {OBSynth::kGlobalLfoSync, 1.0f}, {OBSynth::kGlobalLfoSpeed, ObTest::step(5, 17)},
                   {OBSynth::kVoiceLfoSync, 1.0f}, {OBSynth::kVoiceLfoSpeed, ObTest::step(12, 17)}};
    // The Sync rows come before their speeds in the list, so each speed is written as a division
    // while its row is already on its way to being synced.
    for (const auto& c : changes)
        patch.setParameter(0, c.index, c.value);
    patch.block(kBlock);
    int size = 0;
    // The text comes back as an array that the caller has to free with delete[].
    char* text = patch.patch.getPartState(0, &size, true);
    ASSERT_NE(text, nullptr);
    SynthPatchDriver loaded(ObTest::settings());
    ASSERT_NE(loaded.insert("OBSynth"), nullptr);
    loaded.prepare();
    const bool taken = loaded.patch.setPartState(0, text, size, false, 0, false);
    // Freed before the result is asserted, because a failed assertion leaves the test at once and
    // would leak the text.
    delete[] text;
    ASSERT_TRUE(taken);
    loaded.block(kBlock);
    // Stepped rows come back on their step (a default between steps, as the play mode's 0.5 of
    // eight entries, comes back as the step it shows); the others as written.
    for (int i = 0; i < OBSynth::kParameterCount; ++i) {
        const vqParameterType* type = patch.part(0)->getParameterInfo(i)->type;
        const float written = patch.part(0)->getParameter(i);
        const float read = loaded.part(0)->getParameter(i);
        // Stepped rows are compared by step and not by number: 0.5 on a row with 7 as its highest
        // step lies between two steps and comes back as the nearer one the row shows.
        if (type->getNumSteps() > 0)
            ASSERT_EQ(type->toStep(read), type->toStep(written)) << i;
        else
            ASSERT_NEAR(read, written, 1e-6f) << i;
    }
    // A matching value is not enough: the loaded part must also act on it. The stored 0.5 has to
    // be factor 2, and each speed row must have the type that its own Sync row calls for,
    // continuous for the arpeggiator and divisions for the two LFOs.
    EXPECT_EQ(obPart(loaded)->getOversampling(), 2);
    EXPECT_EQ(loaded.part(0)->getParameterInfo(OBSynth::kArpeggiatorSpeed)->type->getNumSteps(), 0);
    EXPECT_EQ(loaded.part(0)->getParameterInfo(OBSynth::kGlobalLfoSpeed)->type->getNumSteps(), 17);
    EXPECT_EQ(loaded.part(0)->getParameterInfo(OBSynth::kVoiceLfoSpeed)->type->getNumSteps(), 17);
}

TEST(OBSynthVoice, AWholePatchWithSyncedLfosLoadsTheSameValuesAndSoundsTheSame)
{
    // Both LFOs synced at divisions away from their defaults and routed, the arpeggiator synced
    // (its default) at another division: every speed is stored as a division name before its
    // Sync row, and the loaded patch must play the same notes the same way.
    const struct {
        int index;
        float value;
    } changes[] = {{OBSynth::kGlobalLfoSync, 1.0f},
                   {OBSynth::kGlobalLfoSpeed, ObTest::step(9, 17)},
                   {OBSynth::kGlobalLfoRouteFirst, 1.0f},
                   {OBSynth::kGlobalLfoAmountFirst, 1.0f},
                   {OBSynth::kVoiceLfoSync, 1.0f},
                   {OBSynth::kVoiceLfoSpeed, ObTest::step(14, 17)},
                   {OBSynth::kVoiceLfoRouteFirst + 1, 1.0f},
                   {OBSynth::kVoiceLfoAmountFirst + 1, 1.0f},
                   {OBSynth::kArpeggiatorSpeed, ObTest::step(3, 17)}};
    SynthPatchDriver original(ObTest::settings());
    ASSERT_NE(original.insert("OBSynth"), nullptr);
    original.prepare();
    for (const auto& c : changes)
        original.setParameter(0, c.index, c.value);
    // Calibration spreads and drift at their smallest, so that two instances play alike.
    for (int i = OBSynth::kPitchCalibration; i <= OBSynth::kPitchStability; ++i)
        original.setParameter(0, i, 1.0f);
    // Runs the changes through a block before the state is written.
    original.block(kBlock);
    int size = 0;
    const char* written = original.patch.writeState(&size);
    ASSERT_NE(written, nullptr);
    // The copy keeps the text independent of the first patch, which goes on rendering later.
    const std::string text(written, static_cast<std::size_t>(size));

    SynthPatchDriver loaded(ObTest::settings());
    ASSERT_TRUE(loaded.patch.readState(text.c_str(), static_cast<int>(text.size()), false, false));
    ASSERT_EQ(loaded.patch.getNumParts(), 1);
    // This part was created by readState and not by the driver's insert, so the recording observer
    // is attached here by hand, before the first block.
    loaded.part(0)->setObserver(new RecordingSynthObserver(loaded.log));
    loaded.prepare();
    loaded.block(kBlock);
    // The changed rows come first, each reported on its own, so a failure names the row. The sweep
    // over all rows then stops at the first difference, and it asks for exact equality where the
    // single-part test allows 1e-6.
    for (const auto& c : changes)
        EXPECT_EQ(loaded.part(0)->getParameter(c.index), original.part(0)->getParameter(c.index)) << c.index;
    for (int i = 0; i < OBSynth::kParameterCount; ++i)
        ASSERT_EQ(loaded.part(0)->getParameter(i), original.part(0)->getParameter(i)) << i;
    for (const int row : {OBSynth::kGlobalLfoSpeed, OBSynth::kVoiceLfoSpeed, OBSynth::kArpeggiatorSpeed})
        EXPECT_EQ(loaded.part(0)->getParameterInfo(row)->type->getNumSteps(), 17) << row;

    // The two patches have rendered different numbers of blocks by now. Clearing both buffers
    // lines up their samples for the comparison below.
    original.out.clear();
    loaded.out.clear();
    for (SynthPatchDriver* p : {&original, &loaded}) {
        for (const int key : {48, 60, 67})
            ASSERT_TRUE(p->midi(0x90, static_cast<std::uint8_t>(key), 100));
        // 48 blocks are 24576 samples, about half a second.
        p->render(48 * kBlock);
    }
    ASSERT_EQ(loaded.out.left.size(), original.out.left.size());
    double energy = 0.0;
    double difference = 0.0;
    for (std::size_t i = 0; i < original.out.left.size(); ++i) {
        energy += static_cast<double>(original.out.left[i]) * original.out.left[i];
        const double d = static_cast<double>(loaded.out.left[i]) - original.out.left[i];
        difference += d * d;
    }
    // Two instances set alike differ by the instrument's randomness (-40 to -25 dB here, with
    // the order the suites run in); a speed read back wrong moves the modulation, and the
    // difference then outweighs the signal itself.
    EXPECT_GT(energy, 1.0);
    // A share of 0.05 is about -13 dB.
    EXPECT_LT(difference, 0.05 * energy);
}

TEST(OBSynthVoice, SwitchingTheOversamplingKeepsASoundingEnvelopesTimes)
{
    SynthUnit unit(new OBSynth(nullptr, nullptr), ObTest::settings());
    OBSynth& synth = ObTest::synthOf(unit);
    // A slow attack, so that the envelope is still in this stage when the factor changes two
    // blocks later.
    synth.setParameter(OBSynth::kEnv1Attack, 0.6f);
    unit.block(kBlock);
    unit.send(SynthMidi::noteOn(60));
    unit.block(kBlock);
    // A reference to the live envelope, so the reading after the switch shows the rescaled stage.
    // The length is copied out before, since it is about to change.
    const SegmentEnvelope& amp = synth.getOBVoice(0).getEnvelope(0);
    ASSERT_EQ(amp.getStage(), SegmentEnvelope::kAttack);
    const std::int64_t length = amp.getLength(SegmentEnvelope::kAttack);
    synth.setParameter(OBSynth::kOversampling, 1.0f); // x4
    unit.block(kBlock);
    // Four rendered samples to an output sample now: the attack keeps its time in seconds.
    EXPECT_EQ(amp.getStage(), SegmentEnvelope::kAttack);
    // The tolerance of four is one sample of the old length: rounding there grows by the same
    // factor as the length itself.
    EXPECT_NEAR(static_cast<double>(amp.getLength(SegmentEnvelope::kAttack)), 4.0 * length, 4.0);
}
