/*
 * Tests the granular synth at instrument level: voice limits, rows whose type follows a sync
 * switch, buffered parameter sets, pitch bend, long spans, LFO rates and the life of a replaced
 * sample. The usual path is to build a fresh unit, set normalised row values, render a block so
 * that they take effect, and then read the state of the synth or of the voice found by its key.
 * Some checks call the module directly instead, to see what happens before any block or outside
 * the unit's own block size.
 */
#include "tests/dsp/instruments/granular/GranularTestKit.h"

#include "dsp/host/Z5Patch.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Felu::Test;
using namespace GranularTest;

namespace {
constexpr int kEngineBlock = 256;
} // namespace

TEST(GranularSynthEngine, PolyphonyStepsGiveTheirVoiceCountsAndOnlyLegatoSetsLegato)
{
    struct Case {
        int step;
        std::uint64_t voices;
        bool legato;
    };
    // Steps 0 and 1 both give a single voice and differ only in legato. The middle steps equal
    // their voice count, and step 8 jumps to 32.
    const Case cases[] = {{0, 1, true}, {1, 1, false}, {2, 2, false}, {4, 4, false}, {7, 7, false}, {8, 32, false}};
    for (const Case& c : cases) {
        auto unit = granularUnit(48000.0f, kEngineBlock);
        GranularSynth& s = granularOf(*unit);
        s.setParameter(kPolyphony, stepValue(s, kPolyphony, c.step));
        unit->block(kEngineBlock);
        EXPECT_EQ(s.getPolyphony(), c.voices) << c.step;
        EXPECT_EQ(s.isLegato(), c.legato) << c.step;
    }
}

TEST(GranularSynthEngine, LoweringThePolyphonyFastReleasesOnlyReleasedNotesQuietestFirst)
{
    auto unit = granularUnit(48000.0f, kEngineBlock);
    GranularSynth& s = granularOf(*unit);
    s.setParameter(kPolyphony, stepValue(s, kPolyphony, 7));
    s.setParameter(envelopeRow(0, kEnvRelease), 0.9f); // long releases keep released notes sounding
    unit->block(kEngineBlock);
    for (const int key : {60, 62, 64, 65, 67, 69})
        unit->send(SynthMidi::noteOn(key));
    unit->render(48000 / 4);
    // Key 67 goes up half a second before key 69, so its envelope has fallen further by the time
    // the levels are compared. The long release set above keeps both voices in the pool until
    // then.
    unit->send(SynthMidi::noteOff(67));
    unit->render(48000 / 2);
    unit->send(SynthMidi::noteOff(69));
    unit->render(kEngineBlock);
    GranularVoice* early = voiceOf(s, 67);
    GranularVoice* late = voiceOf(s, 69);
    ASSERT_NE(early, nullptr);
    ASSERT_NE(late, nullptr);
    ASSERT_LT(early->getLevel(), late->getLevel());
    s.setParameter(kPolyphony, stepValue(s, kPolyphony, 5)); // one voice too many
    unit->block(kEngineBlock);
    // The released flag marks the forced fast release, not a key going up: key 69 has had its
    // note-off too and still reads false on the next line.
    EXPECT_TRUE(early->released) << "the quieter released note goes first";
    EXPECT_FALSE(late->released);
    s.setParameter(kPolyphony, stepValue(s, kPolyphony, 2)); // four too many, two are key-up
    unit->block(kEngineBlock);
    EXPECT_TRUE(late->released);
    // Four held notes remain against a limit of two. Lowering the limit takes only notes whose key
    // is already up, so the held ones sound on above it.
    for (const int key : {60, 62, 64, 65})
        EXPECT_FALSE(voiceOf(s, key)->released) << "held key " << key;
}

TEST(GranularSynthEngine, SyncRowsSwitchTheirRowsToTheDivisionListWithOneEvent)
{
    struct Case {
        int syncRow;
        int switchedRow;
    };
    const Case cases[] = {{lfoSwitchRow(0, kLfoSync), 51}, {lfoSwitchRow(1, kLfoSync), 56}, {kGrainSync, 1}};
    for (const Case& c : cases) {
        auto unit = granularUnit(48000.0f, kEngineBlock);
        GranularSynth& s = granularOf(*unit);
        const float before = s.getParameter(c.switchedRow);
        // Clearing the log drops events from setting up the unit, so the count below covers just
        // this switch and the block after it.
        unit->log.clear();
        s.setParameter(c.syncRow, 1.0f);
        // The type follows the stored value at once, as a state reader needs, before any block.
        EXPECT_EQ(s.getParameterInfo(c.switchedRow)->type, &GranularTypes::get().division) << c.syncRow;
        unit->block(kEngineBlock);
        EXPECT_EQ(s.getParameterInfo(c.switchedRow)->type, &GranularTypes::get().division) << c.syncRow;
        int events = 0;
        for (const SynthEvent& e : unit->log.events())
            if (e.event == ObserverEvent::kDescriptorChanged) {
                ++events;
                EXPECT_EQ(e.index, c.switchedRow);
            }
        EXPECT_EQ(events, 1) << c.syncRow;
        // Only the type is exchanged. The normalised value is kept as it was and merely reads
        // differently under the division list.
        EXPECT_EQ(s.getParameter(c.switchedRow), before) << "the value stays";
        s.setParameter(c.syncRow, 0.0f);
        EXPECT_NE(s.getParameterInfo(c.switchedRow)->type, &GranularTypes::get().division);
        unit->block(kEngineBlock);
        EXPECT_NE(s.getParameterInfo(c.switchedRow)->type, &GranularTypes::get().division);
    }
}

TEST(GranularSynthEngine, AModWheelWhileAParameterSetIsBufferedLandsInItAndActsWhenApplied)
{
    auto unit = granularUnit(48000.0f, kEngineBlock);
    GranularSynth& s = granularOf(*unit);
    ASSERT_TRUE(s.setData(Z5DaxSynthBase::kBatchBeginId, nullptr, 0));
    // Between begin and apply, the wheel goes into the buffered set, so neither the row nor
    // modWheel moves yet. Acting at once would let the apply overwrite a newer wheel position with
    // an older one.
    s.controller(SynthMidi::controller(1, 127));
    EXPECT_EQ(s.getParameter(kModWheel), 0.0f);
    EXPECT_EQ(s.modWheel, 0.0f);
    ASSERT_TRUE(s.setData(Z5DaxSynthBase::kBatchApplyId, nullptr, 0));
    EXPECT_EQ(s.getParameter(kModWheel), 1.0f);
    EXPECT_EQ(s.modWheel, 1.0f);
    s.controller(SynthMidi::controller(1, 0));
    EXPECT_EQ(s.modWheel, 0.0f) << "outside a set it acts at once";
}

TEST(GranularSynthEngine, BendRangeRowsSetThePatchsRangesAndDoNothingOutsideOne)
{
    SynthPatchDriver patch;
    ASSERT_NE(patch.insert("GranularSynth"), nullptr);
    patch.prepare();
    patch.setParameter(0, kBendUpRange, 1.0f);
    patch.setParameter(0, kBendDownRange, 1.0f);
    patch.block(patch.blockSize);
    // The two scales differ: the top of the instrument's row, 1.0, arrives as 0.5 on the patch's
    // row.
    EXPECT_FLOAT_EQ(patch.patch.getParameter(Z5Patch::kBendRangeUp), 0.5f);
    EXPECT_FLOAT_EQ(patch.patch.getParameter(Z5Patch::kBendRangeDown), 0.5f);
    // A unit by itself has no owning patch, so the same row must be accepted and rendered with
    // nowhere to pass the range on.
    auto unit = granularUnit();
    granularOf(*unit).setParameter(kBendUpRange, 1.0f);
    unit->block(64);
    EXPECT_EQ(granularOf(*unit).getOwningPatch(), nullptr);
}

TEST(GranularSynthEngine, BendAddsTheMessagesOffsetAndVolumeScalesByAQuarter)
{
    auto unit = granularUnit();
    GranularSynth& s = granularOf(*unit);
    Z5MidiEvent bend = SynthMidi::pitchBend(0.5f, 2, 7);
    bend.fineTranspose = 1.0f;
    s.pitchBend(bend);
    // Half of the upward range of 2 is 1 semitone, and the message's own offset of 1 makes 2. A
    // full downward bend uses the other range and gives -7.
    EXPECT_FLOAT_EQ(s.bendSemitones, 2.0f);
    EXPECT_FLOAT_EQ(s.bendRatio, std::exp2(2.0f / 12.0f));
    s.pitchBend(SynthMidi::pitchBend(-1.0f, 2, 7));
    EXPECT_FLOAT_EQ(s.bendSemitones, -7.0f);
    s.resetControllers();
    EXPECT_EQ(s.bendRatio, 1.0f);
    std::vector<float> left(16, 1.0f), right(16, 1.0f);
    float* out[2] = {left.data(), right.data()};
    // At the default volume, a buffer of ones comes out as 0.125. The last left and first right
    // frame are read, so both channels and both ends of the span are touched.
    s.postProcess(out, 16, nullptr, 0);
    EXPECT_FLOAT_EQ(left[15], 0.125f);
    EXPECT_FLOAT_EQ(right[0], 0.125f);
}

TEST(GranularSynthEngine, SpansLongerThanThePreparedBlockRenderInPieces)
{
    auto unit = granularUnit(48000.0f, 512, 96000);
    GranularSynth& s = granularOf(*unit);
    s.setParameter(kNoiseLevel, 1.0f);
    unit->send(SynthMidi::noteOn(60));
    std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
    float* out[2] = {left.data(), right.data()};
    std::uint64_t flags = ProcessFlags::kOutputsInvalid;
    // The span is 4096 frames against a prepared block of 512, which makes eight pieces. The last
    // one covers frames 3584 to 4095, the range checked for sound at the end.
    s.serviceVoices(4096);
    s.process(out, out, 4096, &flags, 0);
    float peak = 0.0f;
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
        peak = std::max(peak, std::fabs(left[i]));
    }
    EXPECT_GT(synthPeak(left, 3584, 4096), 0.0f) << "the last piece sounds too";
}

TEST(GranularSynthEngine, LfoRateIsCyclesPerControlTickAndSyncedRatesNeedATempo)
{
    auto unit = granularUnit(48000.0f, kEngineBlock);
    GranularSynth& s = granularOf(*unit);
    // A control tick is 64 frames, so 0.05 Hz at 48 kHz is 0.05 * 64 / 48000, about 0.0000667
    // cycles per tick.
    EXPECT_NEAR(s.lfoRate(0), 0.05f / 48000.0f * 64.0f, 1e-9f);
    s.setParameter(lfoSwitchRow(0, kLfoSync), 1.0f);
    s.setParameter(lfoRow(0, kLfoSpeed), GranularTypes::get().division.fromStep(10)); // "4": a cycle a beat
    unit->block(kEngineBlock);
    // 120 bpm is 2 beats a second, and one cycle a beat makes 2 Hz, or about 0.00267 cycles per
    // tick.
    EXPECT_NEAR(s.lfoRate(0), 2.0f / 48000.0f * 64.0f, 1e-7f) << "120 bpm";
    vqStreamInfo untouched;
    untouched.sampleRate = 48000.0f;
    untouched.invSampleRate = 1.0f / 48000.0f;
    untouched.blockSize = kEngineBlock;
    // Sync is still on here, but the new stream info carries only rate and block size. The rate
    // must fall back to the unsynced one rather than come out as zero.
    s.prepare(&untouched);
    EXPECT_GT(s.lfoRate(0), 0.0f) << "no tempo: the plain rate stands";
}

TEST(GranularSynthEngine, AReplacedSampleIsFreedOnTheIdleThreadOnlyOnceItsLastVoiceEnds)
{
    auto unit = granularUnit(48000.0f, kEngineBlock, 4800);
    GranularSynth& s = granularOf(*unit);
    // The shortest release lets the voice end well within the half second rendered after its
    // note-off.
    s.setParameter(envelopeRow(0, kEnvRelease), 0.0f);
    unit->send(SynthMidi::noteOn(60));
    unit->block(kEngineBlock);
    const GranularSampleBuffer* first = s.peekSample();
    ASSERT_TRUE(first->isHeld());
    // The voice of key 60 goes on reading the old buffer, so the swap can only retire it. It must
    // outlive that voice, while notes started later pick up the new buffer.
    s.replaceSample(sineBuffer(4800, 1, 220.0f, 48000.0f, 0.5f));
    EXPECT_EQ(s.getRetiredCount(), 1) << "the sounding voice still reads it";
    EXPECT_EQ(voiceOf(s, 60)->getGrainEngine().getSample(), first);
    unit->send(SynthMidi::noteOn(64));
    unit->block(kEngineBlock);
    EXPECT_EQ(voiceOf(s, 64)->getGrainEngine().getSample(), s.peekSample()) << "a new note takes the new one";
    unit->send(SynthMidi::noteOff(60));
    unit->render(48000 / 2);
    EXPECT_EQ(voiceOf(s, 60), nullptr);
    // The last reader is gone, yet the buffer stays on the retired list. Rendering never frees it;
    // the idle call below does.
    EXPECT_EQ(s.getRetiredCount(), 1) << "nothing is freed on the audio thread";
    s.idle();
    EXPECT_EQ(s.getRetiredCount(), 0);
}
