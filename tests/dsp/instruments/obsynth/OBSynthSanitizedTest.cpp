// Hostile input for the OB synth: long blocks, the oversampling switched every block, stream
// records without a beat rate, negative song positions, bytes out of range and bends that are no
// number. Each case must complete with finite output.
#include "tests/dsp/instruments/obsynth/OBSynthTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using ObTest::kBlock;

namespace {

// An instrument driven by hand, with buffers of any length.
struct ObHandDriven {
    // The record must outlive this object, which keeps a reference to it and hands its address to
    // the synth.
    explicit ObHandDriven(vqStreamInfo& info) : stream(info), synth(nullptr, &info)
    {
        synth.setObserver(new RecordingSynthObserver(log));
        synth.prepare(&info);
    }
    bool block(std::int64_t n)
    {
        // At least one sample is kept even for n = 0, so the synth gets real pointers and the
        // check below has a zero to look at.
        left.assign(static_cast<std::size_t>(std::max<std::int64_t>(n, 1)), 0.0f);
        right.assign(left.size(), 0.0f);
        float* out[2] = {left.data(), right.data()};
        // Voices are serviced for the same frame count just before each process call, which gets
        // the same buffers as input and output.
        synth.serviceVoices(n);
        synth.process(out, out, n, nullptr, 0);
        for (std::size_t i = 0; i < left.size(); ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                return false;
        return true;
    }
    // A reference to the caller's record, so a case can change the song position between blocks in
    // the very record the synth was given.
    vqStreamInfo& stream;
    // Declared before the synth and therefore destroyed after it, because the synth's observer
    // writes here.
    SynthEventLog log;
    OBSynth synth;
    std::vector<float> left, right;
};

// The first function fills the stream record before the synth is built; the second drives the
// finished synth.
struct ObHostileCase {
    const char* name;
    std::function<void(vqStreamInfo&)> stream;
    std::function<void(ObHandDriven&)> run;
};

void obHostileNotes(OBSynth& synth)
{
    // Six keys from 48 to 73, five semitones apart.
    for (int k = 0; k < 6; ++k)
        SynthMidi::send(synth, SynthMidi::noteOn(48 + 5 * k, 100, 3 * k));
}

} // namespace

TEST(OBSynthSanitized, HostileInputCompletesWithFiniteOutput)
{
    const auto normal = [](vqStreamInfo& info) { SynthStream::fill(info, ObTest::settings()); };
    const ObHostileCase cases[] = {
        {"1024 frames at x4 after a 512 prepare", normal,
         [](ObHandDriven& d) {
             d.synth.setParameter(OBSynth::kOversampling, 1.0f);
             d.synth.setParameter(OBSynth::kPolyphony, 1.0f);
             obHostileNotes(d.synth);
             // An ASSERT leaves only the lambda it stands in, so a failed case does not keep the
             // later ones from running.
             for (int b = 0; b < 4; ++b)
                 ASSERT_TRUE(d.block(1024));
             // Both samples lie past frame 512, so this shows that sound reaches the part of the
             // block beyond the prepared length. One nonzero sample in the left channel is enough.
             EXPECT_GT(std::fabs(d.left[1000]) + std::fabs(d.left[600]), 0.0f);
         }},
        {"oversampling switched every block", normal,
         [](ObHandDriven& d) {
             d.synth.setParameter(OBSynth::kPolyphony, 1.0f);
             obHostileNotes(d.synth);
             for (int b = 0; b < 30; ++b) {
                 // The setting repeats every three blocks and the length every two, so each
                 // pairing comes up once in six blocks and five times in all.
                 d.synth.setParameter(OBSynth::kOversampling, ObTest::step(b % 3, 2));
                 ASSERT_TRUE(d.block(b % 2 == 0 ? kBlock : 700));
             }
         }},
        {"a stream record no setter touched, synced", [](vqStreamInfo& info) { info.sampleRate = 48000.0f; },
         [](ObHandDriven& d) {
             d.synth.setParameter(OBSynth::kArpeggiatorOn, 1.0f);
             d.synth.setParameter(OBSynth::kGlobalLfoSync, 1.0f);
             d.synth.setParameter(OBSynth::kVoiceLfoSync, 1.0f);
             obHostileNotes(d.synth);
             for (int b = 0; b < 10; ++b)
                 ASSERT_TRUE(d.block(kBlock));
             // The record holds a sample rate but was given no tempo, and a step must still last
             // at least one unit. The same is checked again below with the step sequencer playing
             // and host sync off.
             EXPECT_GE(d.synth.getStepLength(), 1);
             d.synth.setParameter(OBSynth::kStepSequencerOn, 1.0f);
             d.synth.setParameter(OBSynth::kStepSequencerPlayback, 1.0f);
             d.synth.setParameter(OBSynth::kSyncToDaw, 0.0f);
             for (int b = 0; b < 10; ++b)
                 ASSERT_TRUE(d.block(kBlock));
             EXPECT_GE(d.synth.getStepLength(), 1);
         }},
        {"a negative song position", normal,
         [](ObHandDriven& d) {
             d.synth.setParameter(OBSynth::kStepSequencerOn, 1.0f);
             d.synth.setParameter(OBSynth::kStepSequencerPlayback, 1.0f);
             ASSERT_TRUE(d.block(kBlock));
             // Covers a small and a huge negative position, a huge positive one, and one just
             // below zero, where truncating gives 0 but rounding down gives -1.
             for (double position : {-2.5, -1e9, 1e12, -0.0001}) {
                 d.stream.songPosition = position;
                 // The position is written first, then announced. The step is checked before
                 // rendering, so an index outside 0 to 31 is caught at once.
                 d.synth.tempoChanged(TransportChange::kPositionMoved, 0.0);
                 EXPECT_GE(d.synth.getSequencer().currentStep, 0) << position;
                 EXPECT_LT(d.synth.getSequencer().currentStep, 32) << position;
                 ASSERT_TRUE(d.block(kBlock));
             }
         }},
        {"bytes out of range, bends that are no number", normal,
         [](ObHandDriven& d) {
             Z5MidiEvent e = SynthMidi::noteOn(60, 100);
             // MIDI data bytes end at 127. The event is sent twice with these values, first with a
             // frame before the block, then with one far beyond it.
             e.data1 = 255;
             e.data2 = 255;
             e.frame = -40;
             SynthMidi::send(d.synth, e);
             e.zero = 250;
             e.frame = 1 << 30;
             SynthMidi::send(d.synth, e);
             SynthMidi::sendRaw(d.synth, 0x90, 255, 255);
             for (float bend : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
                 Z5MidiEvent b = SynthMidi::pitchBend(bend, 255, 255);
                 // Overwrites the field directly, so the bad number arrives there whatever
                 // pitchBend made of its argument.
                 b.fineTranspose = bend;
                 SynthMidi::send(d.synth, b);
                 ASSERT_TRUE(d.block(kBlock));
             }
             SynthMidi::send(d.synth, SynthMidi::keyPressure(255, 255));
             SynthMidi::send(d.synth, SynthMidi::channelPressure(255));
             // After the bad events an ordinary block, an empty one and a single frame must all
             // still come out finite.
             ASSERT_TRUE(d.block(kBlock));
             ASSERT_TRUE(d.block(0));
             ASSERT_TRUE(d.block(1));
         }},
        {"every value at both ends while notes sound", normal,
         [](ObHandDriven& d) {
             obHostileNotes(d.synth);
             // The second 1.0 matters: it raises every parameter from a state in which all of them
             // were at 0.
             for (float v : {1.0f, 0.0f, 1.0f}) {
                 for (int i = 0; i < OBSynth::kParameterCount; ++i)
                     d.synth.setParameter(i, v);
                 // Fresh notes follow each sweep, so the blocks below have keys to play under the
                 // new settings.
                 obHostileNotes(d.synth);
                 for (int b = 0; b < 6; ++b)
                     ASSERT_TRUE(d.block(kBlock));
                 d.synth.idle();
             }
         }},
    };
    for (const ObHostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        vqStreamInfo info;
        // The record is filled first because the constructor prepares the synth from it. Each case
        // gets its own record and synth, so nothing carries over.
        c.stream(info);
        ObHandDriven driven(info);
        c.run(driven);
    }
}
