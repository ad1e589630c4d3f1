/*
 * Drives the instrument through three hosts: a small rig that sends it events and blocks directly,
 * a sequencer host that plays it from a pattern, and a whole patch whose saved state is read back.
 * Events change a voice's state and targets at once, while fades and the removal of voices need
 * blocks to be processed. Tests therefore inspect targets right after an event, but play on before
 * they expect a voice to be gone.
 */
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/effects/patch-parts/VocalCords.h"
#include "tests/dsp/effects/patch-parts/StepSequencerRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using V = VocalCords;

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

// The instrument in a patch (for its voice pool), driven directly.
struct CordsRig {
    CordsRig() : host(kRate, kBlock)
    {
        v = dynamic_cast<VocalCords*>(host.insert("VocalCords"));
        v->prepare(&host.info);
    }
    bool send(const Z5MidiEvent& e) { return v->handleMidi(reinterpret_cast<const std::uint8_t*>(&e)); }
    // Blocks of silence-cleared outputs; recorded when record is set.
    void play(std::int64_t frames, std::vector<float>* record = nullptr, std::uint64_t* flags = nullptr)
    {
        // Runs whole blocks, so the length rounds up: 4800 frames become 38 blocks, or 4864
        // frames.
        for (std::int64_t at = 0; at < frames; at += kBlock) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            float* outs[2] = { l.data(), r.data() };
            // A caller's flags carry over from one block to the next; without them each block
            // starts from zero.
            std::uint64_t f = flags != nullptr ? *flags : 0;
            v->process(nullptr, outs, kBlock, &f, 0);
            if (flags != nullptr)
                *flags = f;
            if (record != nullptr)
                record->insert(record->end(), l.begin(), l.end());
        }
    }

    // Holds the voice pool and hands out v, which the rig never frees itself.
    PartPatch host;
    VocalCords* v = nullptr;
    std::vector<float> l = std::vector<float>(kBlock), r = std::vector<float>(kBlock);
};

} // namespace

TEST(VocalCords, TheImpulseTableIsBandLimitedAndNormalised)
{
    const float* t = V::impulseTable();
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1023], 0.0f);
    EXPECT_EQ(t[1024], 0.0f);
    EXPECT_EQ(t[1025], 0.0f);
    EXPECT_NEAR(t[V::kImpulseCentre], V::kImpulsePeak, 1e-4f);
    for (int k = 1; k < 1023; ++k)
        EXPECT_LE(t[k], t[V::kImpulseCentre]) << k;
    for (int q = 0; q < V::kPhases; ++q) {
        // The table interleaves its phases: tap j of phase q sits at kPhases * j + q. Equal sums
        // for every phase mean an impulse carries the same area wherever it falls between two
        // samples.
        double sum = 0.0;
        for (int j = 0; j < V::kTaps; ++j)
            sum += t[V::kPhases * j + q];
        EXPECT_NEAR(sum, V::kImpulseTapSum, 1e-4) << q;
    }
}

TEST(VocalCords, VelocityAndVelLevelSetTheLevelTarget)
{
    struct Case { int velocity; float expected; };
    // With the velocity amount at full, the target is half the square of velocity / 127. Velocity
    // 64 gives 0.504 squared, about 0.254, and so a target near 0.127, a quarter of the 0.5 at
    // full velocity.
    for (const Case& c : { Case { 127, 0.5f }, Case { 64, 0.5f * (64.0f / 127.0f) * (64.0f / 127.0f) } }) {
        CordsRig rig;
        rig.v->setParameter(V::kVelLevel, 1.0f);
        rig.send(SynthMidi::noteOn(60, c.velocity));
        ASSERT_NE(rig.v->headVoice(), nullptr);
        EXPECT_NEAR(rig.v->headVoice()->target, c.expected, 1e-5f) << c.velocity;
    }
}

TEST(VocalCords, ANoteSettlesAtItsPitchAndReleaseScoopsItDown)
{
    CordsRig rig;
    // Jitter and vibrato are turned off so that the pitch holds still enough to be measured.
    rig.v->setParameter(V::kJitter, 0.0f);
    rig.v->setParameter(V::kVibDepth, 0.0f);
    rig.send(SynthMidi::noteOn(69, 100));
    std::vector<float> out;
    rig.play(4800, &out); // 100 ms
    // The tolerance of 4.4 Hz is one percent of the note's 440 Hz, about 17 cents.
    EXPECT_NEAR(rig.v->headVoice()->s2 * kRate, 440.0f, 4.4f);
    rig.play(16384, &out);
    EXPECT_NEAR(synthPitch(out, kRate, 4800, 16384), 440.0, 4.4);
    const float f0 = rig.v->headVoice()->f0;
    rig.send(SynthMidi::noteOff(69));
    // The note-off itself applies the drop, before any block runs: a factor of exp(-0.015), about
    // 0.985.
    EXPECT_NEAR(rig.v->headVoice()->f0, f0 * std::exp(-0.03f * 0.5f), 1e-9f);
    rig.play(48000);
    EXPECT_EQ(rig.v->getVoiceCount(), 0);
}

TEST(VocalCords, MonoRetunesTheSoundingVoiceAndReturnsToTheHeldNote)
{
    CordsRig rig;
    rig.v->setParameter(V::kMono, 1.0f);
    rig.send(SynthMidi::noteOn(60, 100));
    rig.play(4800);
    // Read just before the second note-on with no block between, so the exact comparison below
    // shows whether retuning touched the envelope.
    const float envelope = rig.v->headVoice()->envelope;
    EXPECT_GT(envelope, 0.0f);
    rig.send(SynthMidi::noteOn(64, 100));
    EXPECT_EQ(rig.v->getVoiceCount(), 1);
    EXPECT_EQ(rig.v->headVoice()->note, 64);
    EXPECT_EQ(rig.v->headVoice()->envelope, envelope); // not restarted
    // Note 60 is still down, so releasing 64 retunes the voice back to it instead of fading it
    // out.
    rig.send(SynthMidi::noteOff(64));
    EXPECT_EQ(rig.v->getVoiceCount(), 1);
    EXPECT_EQ(rig.v->headVoice()->note, 60);
    EXPECT_GT(rig.v->headVoice()->target, 0.0f);
}

TEST(VocalCords, ThePedalHoldsReleasedNotesUntilItRises)
{
    CordsRig rig;
    // Controller 64 is the MIDI sustain pedal. It goes down before the note, so the later note-off
    // only parks the voice as pedal-held.
    rig.send(SynthMidi::controller(64, 127));
    rig.send(SynthMidi::noteOn(60, 100));
    rig.play(1280);
    rig.send(SynthMidi::noteOff(60));
    ASSERT_EQ(rig.v->getVoiceCount(), 1);
    EXPECT_EQ(rig.v->getVoices()->state, V::kPedalHeld);
    rig.play(4800);
    EXPECT_EQ(rig.v->getVoiceCount(), 1);
    // Pedal up turns the parked voice to released and aims its level at zero at the cut rate. The
    // voice still exists at this point; the fade needs further blocks.
    rig.send(SynthMidi::controller(64, 0));
    EXPECT_EQ(rig.v->getVoices()->state, V::kReleased);
    EXPECT_EQ(rig.v->headVoice()->rate, V::kCutRate);
    EXPECT_EQ(rig.v->headVoice()->target, 0.0f);
}

TEST(VocalCords, AllNotesAndSoundOffFadeEveryVoiceAndEmptyTheList)
{
    // The MIDI codes for All Sound Off (120) and All Notes Off (123), which are expected to act
    // alike here.
    for (int controller : { 120, 123 }) {
        CordsRig rig;
        // The two notes played in mono fill the held-note list. Turning mono off before 67 adds a
        // note played polyphonically, so the controller has both a held list and voices from
        // either mode to clear.
        rig.v->setParameter(V::kMono, 1.0f);
        rig.send(SynthMidi::noteOn(60, 100));
        rig.send(SynthMidi::noteOn(62, 100));
        rig.v->setParameter(V::kMono, 0.0f);
        rig.send(SynthMidi::noteOn(67, 100));
        rig.play(1280);
        rig.send(SynthMidi::controller(controller, 0));
        EXPECT_EQ(rig.v->getHeldNoteCount(), 0);
        // Walks the chain of voices belonging to this instrument; VoiceState::of reaches the
        // instrument's own record for each one.
        for (Z5Voice* v = rig.v->getVoices(); v != nullptr; v = v->nextOfOwner) {
            EXPECT_EQ(V::VoiceState::of(v)->rate, V::kCutRate);
            EXPECT_EQ(V::VoiceState::of(v)->target, 0.0f);
        }
        rig.play(4800);
        EXPECT_EQ(rig.v->getVoiceCount(), 0) << controller;
    }
}

TEST(VocalCords, BendAndPressureFollowTheirEvents)
{
    CordsRig rig;
    // A full downward bend uses the last argument, 2 semitones, and not the 12: the ratio is
    // 2^(-2/12), about 0.891.
    rig.send(SynthMidi::pitchBend(-1.0f, 12, 2));
    EXPECT_NEAR(rig.v->getBend(), std::pow(2.0f, -2.0f / 12.0f), 1e-5f);
    rig.send(SynthMidi::channelPressure(127));
    EXPECT_NEAR(rig.v->getAftertouch(), 1.0f, 1e-6f);
    // Controller 121 is Reset All Controllers, which must bring the stored pressure back to zero.
    rig.send(SynthMidi::controller(121, 0));
    EXPECT_EQ(rig.v->getAftertouch(), 0.0f);
}

TEST(VocalCords, WithoutVoicesOutputsAndFlagsStayUntouched)
{
    CordsRig rig;
    // Distinct non-zero fills reveal any write to the outputs, even one of silence.
    std::vector<float> l(kBlock, 0.25f), r(kBlock, -0.25f);
    float* outs[2] = { l.data(), r.data() };
    std::uint64_t flags = ProcessFlags::kOutputSilent | ProcessFlags::kInputSilent;
    rig.v->process(nullptr, outs, kBlock, &flags, 0);
    EXPECT_EQ(flags, ProcessFlags::kOutputSilent | ProcessFlags::kInputSilent);
    EXPECT_EQ(l[7], 0.25f);
    EXPECT_EQ(r[100], -0.25f);
}

TEST(VocalCords, WithoutAPatchOrPolyphonyNotesAreIgnored)
{
    // With no patch there is no pool to take a voice from, so the note-on must be dropped.
    vqStreamInfo info;
    info.setSampleRate(kRate);
    VocalCords lone(nullptr, &info);
    lone.prepare(&info);
    const Z5MidiEvent on = SynthMidi::noteOn(60, 100);
    lone.handleMidi(reinterpret_cast<const std::uint8_t*>(&on));
    EXPECT_EQ(lone.getVoiceCount(), 0);
    CordsRig rig;
    rig.host.voices.setPolyphony(0);
    rig.send(on);
    EXPECT_EQ(rig.v->getVoiceCount(), 0);
    // Pool blocks too small for the voice record: notes are refused.
    PartPatch small(kRate, kBlock, 2, nullptr, nullptr, 128);
    auto* cramped = dynamic_cast<VocalCords*>(small.insert("VocalCords"));
    ASSERT_NE(cramped, nullptr);
    EXPECT_FALSE(cramped->voicesFit());
    cramped->handleMidi(reinterpret_cast<const std::uint8_t*>(&on));
    EXPECT_EQ(cramped->getVoiceCount(), 0);
}

TEST(VocalCords, TheAudioPathAllocatesNothing)
{
    CordsRig rig;
    Z5MidiEvent ons[16];
    for (int n = 0; n < 16; ++n)
        ons[n] = SynthMidi::noteOn(48 + n, 100);
    const Z5MidiEvent pressure = SynthMidi::channelPressure(90);
    const Z5MidiEvent allOff = SynthMidi::controller(123, 0);
    rig.play(256);
    // Counting starts after the events are built and two blocks have run, so setup stays out of
    // it. Sixteen notes, pressure, a parameter change, the fade-out and a repeated prepare must
    // then all do without the heap.
    CountingAllocator::Scope scope;
    for (const Z5MidiEvent& e : ons)
        rig.send(e);
    rig.play(4096);
    rig.send(pressure);
    rig.v->setParameter(V::kBright, 0.8f);
    rig.send(allOff);
    rig.play(4096);
    rig.v->prepare(&rig.host.info);
    EXPECT_EQ(scope.allocations(), 0u);
}

// The sequencer's pattern played by the instrument below it, through the patch.
TEST(VocalCords, UnderTheSequencerEveryPatternNoteStartsAndEnds)
{
    SeqHost h({ "VocalCords" }, 128);
    auto* cords = dynamic_cast<VocalCords*>(h.host.patch.getPartModule(1));
    ASSERT_NE(cords, nullptr);
    h.block();
    h.key(60, 100);
    int most = 0;
    std::vector<std::int64_t> starts;
    const Z5Voice* last = nullptr;
    // This makes 187 blocks or 23936 frames, just short of four 6000-frame steps.
    for (int b = 0; b < 4 * 6000 / 128; ++b) {
        const std::int64_t at = h.frame;
        h.block();
        most = std::max(most, cords->getVoiceCount());
        // A changed list head marks a new voice. Its start is known only to the block, hence the
        // tolerance of 128 frames below.
        if (cords->getVoices() != nullptr && cords->getVoices() != last) {
            starts.push_back(at);
            last = cords->getVoices();
        }
    }
    // A new voice in the block of each grid step (1/16 at 120 BPM: 6000 frames).
    ASSERT_GE(starts.size(), 3u);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(static_cast<double>(starts[i] - starts[i - 1]), 6000.0, 128.0) << i;
    EXPECT_LE(most, 2); // each step's note ends at its gate
    // Velocity 0 lifts the key, and one second is left for the last voice to fade.
    h.key(60, 0);
    h.render(48000);
    EXPECT_EQ(cords->getVoiceCount(), 0);
}

namespace {

// Renders the patch for frames with one key held from the first block, the thread's generator
// seeded first; answers the left output.
std::vector<float> renderHeldKey(PartPatch& host, std::int64_t frames)
{
    RandomTesting::seedThisThread(23);
    std::vector<std::vector<float>> buffers(8, std::vector<float>(kBlock));
    std::vector<std::vector<float>> hostOut(8, std::vector<float>(kBlock));
    float* channels[8];
    float* hostChannels[8];
    for (int c = 0; c < 8; ++c) {
        channels[c] = buffers[static_cast<std::size_t>(c)].data();
        hostChannels[c] = hostOut[static_cast<std::size_t>(c)].data();
    }
    std::vector<float> rendered;
    const std::uint8_t key[3] = { 0x90, 60, 100 };
    for (std::int64_t at = 0; at < frames; at += kBlock) {
        // The key goes down ahead of the second block, once a block without it has been played.
        if (at == kBlock)
            host.patch.handleMidi(key);
        for (auto& b : buffers)
            std::fill(b.begin(), b.end(), 0.0f);
        std::uint64_t flags = 0;
        // The order matters: the patch renders between beginBlock and foldOutputs, and the left
        // output is read from hostOut, so it has to be copied after the fold.
        host.streams.beginBlock(nullptr, hostChannels, kBlock, 0);
        host.patch.process(nullptr, channels, kBlock, &flags, 0);
        host.streams.foldOutputs(kBlock, 0);
        rendered.insert(rendered.end(), hostOut[0].begin(), hostOut[0].end());
    }
    return rendered;
}

} // namespace

TEST(VocalCords, ASequencedPatchWrittenAndReadBackRendersTheSame)
{
    PartPatch first(kRate, kBlock);
    Conformance::SongPosition::start(first.info, 120.0);
    ASSERT_NE(first.insert("StepSequencerV2"), nullptr);
    ASSERT_NE(first.insert("VocalCords"), nullptr);
    // Places the instrument under the sequencer so that the pattern plays it. The restored patch
    // must report the same single descendant.
    first.patch.setPartDescendants(0, 1);
    first.patch.setPartParameter(0, StepSequencerV2::kOn, 1.0f);
    first.patch.setPartParameter(0, StepSequencerV2::kNoteABase + 2, 31.0f / 48.0f);
    first.patch.setPartParameter(1, VocalCords::kBright, 0.8f);
    first.patch.prepare(&first.info);
    int size = 0;
    const char* text = first.patch.writeState(&size);
    ASSERT_NE(text, nullptr);
    // Copied at once, so the text does not depend on what the patch does with its buffer during
    // the render.
    const std::string state(text, static_cast<std::size_t>(size));
    const std::vector<float> a = renderHeldKey(first, 24000);

    PartPatch second(kRate, kBlock);
    // Both patches start from the same song position and, in renderHeldKey, the same seed; without
    // that the sample-exact comparison could not be expected to hold.
    Conformance::SongPosition::start(second.info, 120.0);
    ASSERT_TRUE(second.patch.readState(state.c_str(), static_cast<int>(state.size()), false, false));
    ASSERT_EQ(second.patch.getNumParts(), 2);
    EXPECT_EQ(second.patch.getPartDescendants(0), 1);
    second.patch.prepare(&second.info);
    const std::vector<float> b = renderHeldKey(second, 24000);
    // The peak rules out two renders that are equal only because both are silent.
    float peak = 0.0f;
    for (float x : a)
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.01f);
    EXPECT_EQ(a, b);
}
