/*
 * Drives the granular synth with extreme input: samples of a few frames, a stream without a tempo,
 * values at the ends of their ranges, non-finite bends and malformed data blocks. The checks
 * themselves are modest, mainly that the output stays finite and that grain counts are as
 * expected. Reads outside a buffer or races between threads need not show in those values, so the
 * tests gain their full force when run under a sanitizer.
 */
#include "tests/dsp/instruments/granular/GranularTestKit.h"

#include "dsp/base/math/RandomGenerators.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Felu::Test;
using namespace GranularTest;

TEST(GranularSynthSanitized, TinySamplesInBothModesAndDirectionsNeverReadOutside)
{
    struct Case {
        int frames;
        int channels;
        float mode;
        float reverse;
        float position;
    };
    // The columns are frames, channels, playback mode, reverse probability and position. Start and
    // end share one position, which pins grains to the first frame, the middle or the last frame,
    // and 0.5 in the reverse column mixes both directions.
    const Case cases[] = {
        {1, 1, 0.0f, 0.0f, 0.5f},  {1, 2, 1.0f, 1.0f, 0.5f},  {2, 1, 1.0f, 0.0f, 1.0f},  {2, 2, 0.0f, 1.0f, 0.0f},
        {500, 1, 0.0f, 0.0f, 1.0f}, {500, 1, 0.0f, 1.0f, 0.0f}, {500, 1, 1.0f, 0.0f, 1.0f}, {500, 2, 1.0f, 1.0f, 0.0f},
        {1041, 2, 1.0f, 0.0f, 1.0f}, {1042, 1, 1.0f, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        // Reseeding for each case makes its random grain choices repeatable, whichever cases ran
        // before it.
        RandomTesting::seedThisThread(5);
        auto unit = granularUnit(48000.0f, 512);
        GranularSynth& s = granularOf(*unit);
        s.replaceSample(sineBuffer(c.frames, c.channels, 1000.0f, 48000.0f, 0.9f));
        s.setParameter(kSamplePlaybackMode, c.mode);
        s.setParameter(kReverseProbability, c.reverse);
        s.setParameter(kPositionStart, c.position);
        s.setParameter(kPositionEnd, c.position);
        s.setParameter(kGrainSpread, 1.0f);
        s.setParameter(kGrainTranspose, 1.0f); // fast grains
        s.setParameter(kGrainInterval, 0.0f);
        s.setParameter(kSteadyState, 1.0f);
        unit->block(512);
        // The buffer's root key is 69, so these keys lie 27 semitones above and 39 below it,
        // giving very different read speeds over the same few frames.
        unit->send(SynthMidi::noteOn(96));
        unit->send(SynthMidi::noteOn(30));
        unit->render(48000 / 2);
        for (const float x : unit->out.left)
            ASSERT_TRUE(std::isfinite(x)) << c.frames;
        // A single frame is too short for a grain, so the voice plays on with none.
        if (c.frames < 2) {
            EXPECT_EQ(voiceOf(s, 96)->getGrainEngine().getGrainCount(), 0) << "no grains from " << c.frames;
        }
    }
}

TEST(GranularSynthSanitized, SyncedRowsOnAStreamWithoutATempoKeepTheirPlainTimes)
{
    int counts[2] = {};
    for (int synced = 0; synced < 2; ++synced) {
        RandomTesting::seedThisThread(6);
        // The module is built by hand because a unit's stream brings a tempo with it, and this
        // test needs one that has none.
        auto module = new GranularSynth(nullptr, nullptr);
        vqStreamInfo untouched; // no setter has run: samples per beat 0
        untouched.sampleRate = 48000.0f;
        untouched.invSampleRate = 1.0f / 48000.0f;
        untouched.blockSize = 512;
        module->prepare(&untouched);
        module->replaceSample(sineBuffer(96000, 1, 440.0f, 48000.0f, 0.5f));
        module->rebuildWindow();
        module->setParameter(kGrainInterval, 1.0f);
        module->setParameter(kGrainSync, synced != 0 ? 1.0f : 0.0f);
        for (int k = 0; k < kLfos; ++k)
            module->setParameter(lfoSwitchRow(k, kLfoSync), synced != 0 ? 1.0f : 0.0f);
        // Envelope 0 is left out; the mode and sync rows are set from envelope 1 upwards.
        for (int e = 1; e < kEnvelopes; ++e) {
            module->setParameter(envelopeRow(e, kEnvMode), 0.5f);
            module->setParameter(envelopeRow(e, kEnvSync), synced != 0 ? 1.0f : 0.0f);
        }
        SynthEventLog log;
        module->setObserver(new RecordingSynthObserver(log));
        std::vector<float> l(512), r(512);
        float* out[2] = {l.data(), r.data()};
        std::uint64_t flags = 0;
        SynthMidi::send(*module, SynthMidi::noteOn(60));
        // 94 blocks of 512 are 48128 frames, just over a second. Both passes share a seed and
        // differ only in the sync switches, so equal grain counts show that sync changed nothing.
        for (int b = 0; b < 94; ++b) {
            std::fill(l.begin(), l.end(), 0.0f);
            module->serviceVoices(512);
            module->process(out, out, 512, &flags, 0);
            for (const float x : l)
                ASSERT_TRUE(std::isfinite(x));
        }
        counts[synced] = voiceOf(*module, 60)->getGrainEngine().getGrainCount();
        delete module;
    }
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_LE(counts[1], 2);
}

TEST(GranularSynthSanitized, HostileValuesAndMessagesStayFinite)
{
    auto unit = granularUnit(48000.0f, 256, 4096, 2);
    GranularSynth& s = granularOf(*unit);
    // Rows cycle through 1, 0 and 0.73, so neighbouring rows get unlike values and many features
    // are pushed to an end of their range together.
    for (int row = 0; row < kParameterCount; ++row)
        s.setParameter(row, (row % 3 == 0) ? 1.0f : (row % 3 == 1 ? 0.0f : 0.73f));
    unit->block(256);
    Z5MidiEvent bend = SynthMidi::pitchBend(std::numeric_limits<float>::quiet_NaN(), 200, 200);
    bend.fineTranspose = std::numeric_limits<float>::infinity();
    unit->send(bend);
    for (int k = 0; k < 20; ++k)
        unit->send(SynthMidi::noteOn(k * 6, 127, 0, k % 2 == 0 ? 40 : -40));
    unit->send(SynthMidi::keyPressure(0, 127));
    unit->render(48000);
    for (const float x : unit->out.left)
        ASSERT_TRUE(std::isfinite(x));
    // Odd payloads are accepted, not refused: a null pointer with a length of 5, an empty folder,
    // and a name without a terminator, where only the length of 3 says where it ends.
    EXPECT_TRUE(s.setData(GranularSynth::kSampleNameId, nullptr, 5));
    EXPECT_TRUE(s.setData(GranularSynth::kContentFolderId, "", 0));
    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_TRUE(s.setData(GranularSynth::kSampleNameId, unterminated, 3));
    s.idle();
}

TEST(GranularSynthSanitized, SamplesReplacedWhileNotesSoundAreFreedOnlyOnceNoVoiceHoldsThem)
{
    replaceSamplesWhileNotesSound();
}
