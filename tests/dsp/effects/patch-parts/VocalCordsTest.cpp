#include "dsp/effects/patch-parts/VocalCords.h"
#include "tests/dsp/effects/patch-parts/StepSequencerRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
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
        for (std::int64_t at = 0; at < frames; at += kBlock) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            float* outs[2] = { l.data(), r.data() };
            std::uint64_t f = flags != nullptr ? *flags : 0;
            v->process(nullptr, outs, kBlock, &f, 0);
            if (flags != nullptr)
                *flags = f;
            if (record != nullptr)
                record->insert(record->end(), l.begin(), l.end());
        }
    }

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
        double sum = 0.0;
        for (int j = 0; j < V::kTaps; ++j)
            sum += t[V::kPhases * j + q];
        EXPECT_NEAR(sum, V::kImpulseTapSum, 1e-4) << q;
    }
}

TEST(VocalCords, VelocityAndVelLevelSetTheLevelTarget)
{
    struct Case { int velocity; float expected; };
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
    rig.v->setParameter(V::kJitter, 0.0f);
    rig.v->setParameter(V::kVibDepth, 0.0f);
    rig.send(SynthMidi::noteOn(69, 100));
    std::vector<float> out;
    rig.play(4800, &out); // 100 ms
    EXPECT_NEAR(rig.v->headVoice()->s2 * kRate, 440.0f, 4.4f);
    rig.play(16384, &out);
    EXPECT_NEAR(synthPitch(out, kRate, 4800, 16384), 440.0, 4.4);
    const float f0 = rig.v->headVoice()->f0;
    rig.send(SynthMidi::noteOff(69));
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
    const float envelope = rig.v->headVoice()->envelope;
    EXPECT_GT(envelope, 0.0f);
    rig.send(SynthMidi::noteOn(64, 100));
    EXPECT_EQ(rig.v->getVoiceCount(), 1);
    EXPECT_EQ(rig.v->headVoice()->note, 64);
    EXPECT_EQ(rig.v->headVoice()->envelope, envelope); // not restarted
    rig.send(SynthMidi::noteOff(64));
    EXPECT_EQ(rig.v->getVoiceCount(), 1);
    EXPECT_EQ(rig.v->headVoice()->note, 60);
    EXPECT_GT(rig.v->headVoice()->target, 0.0f);
}

TEST(VocalCords, ThePedalHoldsReleasedNotesUntilItRises)
{
    CordsRig rig;
    rig.send(SynthMidi::controller(64, 127));
    rig.send(SynthMidi::noteOn(60, 100));
    rig.play(1280);
    rig.send(SynthMidi::noteOff(60));
    ASSERT_EQ(rig.v->getVoiceCount(), 1);
    EXPECT_EQ(rig.v->getVoices()->state, V::kPedalHeld);
    rig.play(4800);
    EXPECT_EQ(rig.v->getVoiceCount(), 1);
    rig.send(SynthMidi::controller(64, 0));
    EXPECT_EQ(rig.v->getVoices()->state, V::kReleased);
    EXPECT_EQ(rig.v->headVoice()->rate, V::kCutRate);
    EXPECT_EQ(rig.v->headVoice()->target, 0.0f);
}

TEST(VocalCords, AllNotesAndSoundOffFadeEveryVoiceAndEmptyTheList)
{
    for (int controller : { 120, 123 }) {
        CordsRig rig;
        rig.v->setParameter(V::kMono, 1.0f);
        rig.send(SynthMidi::noteOn(60, 100));
        rig.send(SynthMidi::noteOn(62, 100));
        rig.v->setParameter(V::kMono, 0.0f);
        rig.send(SynthMidi::noteOn(67, 100));
        rig.play(1280);
        rig.send(SynthMidi::controller(controller, 0));
        EXPECT_EQ(rig.v->getHeldNoteCount(), 0);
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
    rig.send(SynthMidi::pitchBend(-1.0f, 12, 2));
    EXPECT_NEAR(rig.v->getBend(), std::pow(2.0f, -2.0f / 12.0f), 1e-5f);
    rig.send(SynthMidi::channelPressure(127));
    EXPECT_NEAR(rig.v->getAftertouch(), 1.0f, 1e-6f);
    rig.send(SynthMidi::controller(121, 0));
    EXPECT_EQ(rig.v->getAftertouch(), 0.0f);
}

TEST(VocalCords, WithoutVoicesOutputsAndFlagsStayUntouched)
{
    CordsRig rig;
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
    int starts = 0;
    const Z5Voice* last = nullptr;
    for (int b = 0; b < 4 * 6000 / 128; ++b) {
        h.block();
        most = std::max(most, cords->getVoiceCount());
        if (cords->getVoices() != nullptr && cords->getVoices() != last) {
            ++starts;
            last = cords->getVoices();
        }
    }
    EXPECT_GE(starts, 3);
    EXPECT_LE(most, 2); // each step's note ends at its gate
    h.key(60, 0);
    h.render(48000);
    EXPECT_EQ(cords->getVoiceCount(), 0);
}
