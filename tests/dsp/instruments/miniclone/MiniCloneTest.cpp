/*
 * Checks MiniClone's behaviour as a host sees it: pitch, parameter laws, voice modes, glide,
 * pedal, controllers and event timing. Each test builds its own rig, sets rows, sends MIDI with
 * frame offsets and renders; it then judges the recorded audio, the states in the instrument's
 * voice list and the counts in the observer's log. Order matters, because a new voice count takes
 * hold at the next block: tests that play chords render a little between setting the mode and the
 * first note.
 */
#include "dsp/instruments/miniclone/MiniClone.h"

#include "dsp/base/vqStreamInfo.h"
#include "tests/dsp/instruments/miniclone/MiniCloneRig.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = Ysk::Z5M::MiniCloneParameters;

namespace {

double cloneKeyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

MiniClone::Voice* cloneState(Z5Voice* v) { return MiniClone::stateOf(v); }

} // namespace

TEST(MiniClone, ThePatchHostCreatesItAndANoteSoundsAtItsPitch)
{
    MiniCloneRig rig;
    EXPECT_TRUE(rig.clone->playsNotes());
    EXPECT_EQ(rig.clone->getNumParameters(0), 61);
    rig.on(48);
    rig.seconds(0.5);
    EXPECT_GT(synthPeak(rig.patch.out.left, 0, rig.patch.out.left.size()), 0.01f);
    EXPECT_TRUE(allFiniteAndNormal(rig.patch.out.left));
    // Half a second is about 24000 samples, so the last 16384 leave out the attack. The 1 %
    // tolerance is some 17 cents, well under a semitone.
    EXPECT_NEAR(rig.lastPitch(16384), cloneKeyHz(48), cloneKeyHz(48) * 0.01);
    EXPECT_EQ(rig.patch.log.started(), 1);
    // Requests and starts carry the voice-managed base's tag, 1.
    for (const SynthEvent& e : rig.patch.log.events()) {
        if (e.event == ObserverEvent::kVoiceRequest) {
            EXPECT_EQ(e.index, 1);
        }
        if (e.event == ObserverEvent::kVoiceAllocated) {
            EXPECT_EQ(e.data, 1);
        }
    }
    EXPECT_EQ(rig.patch.log.count(ObserverEvent::kVoiceRequest), 1);
}

TEST(MiniClone, ParameterTextsAndLaws)
{
    MiniCloneRig rig;
    const vqParameterInfo* release = rig.clone->getParameterInfo(P::kEnv1Release);
    EXPECT_STREQ(release->name, "Amp Release");
    // The release law is very steep at its top: the last hundredth of the travel leads from 30
    // seconds to an hour, so both sides of that step are checked.
    EXPECT_NEAR(release->type->toPlain(1.0f), 3600.0f, 1e-2f);
    EXPECT_NEAR(release->type->toPlain(0.99f), 30.0f, 1e-3f);
    char text[64];
    release->type->formatValue(text, sizeof(text), 0.99f);
    EXPECT_STREQ(text, "30.00");
    struct Row {
        int index;
        float value;
        float plain;
    };
    // Attack and decay follow different laws: 0.1 is reached at 0.15 on one and at 0.05 on the
    // other. The tolerance is a thousandth of the plain value plus 1e-6, so 20000 may be off by 20
    // but 0.001 by just 0.000002.
    const Row rows[] = {
        { P::kEnv1Attack, 0.0f, 0.001f }, { P::kEnv1Attack, 0.15f, 0.1f }, { P::kEnv1Decay, 0.05f, 0.1f },
        { P::kFltAttack, 1.0f, 10.0f },   { P::kFltDecay, 0.8f, 5.0f },    { P::kLpfCutoff, 1.0f, 20000.0f },
        { P::kLpfCutoff, 0.0f, 40.0f },   { P::kLfoSpeed, 0.0f, 0.1f },    { P::kOsc2Pitch, 1.0f, 7.0f },
        { P::kOsc2Pitch, 0.0f, -7.0f },   { P::kGlobalPitchTune, 0.75f, 3.0f },
    };
    for (const Row& r : rows)
        EXPECT_NEAR(rig.clone->getParameterInfo(r.index)->type->toPlain(r.value), r.plain, std::fabs(r.plain) * 1e-3f + 1e-6f)
            << r.index << " at " << r.value;
    // "Osc 3 Range" at LFO with keyboard control off: pitch 0 runs the third oscillator at 0.1 Hz.
    rig.set(P::kOsc3Range, 0.0f);
    // Range and ratio are checked as a product, since together they have to scale 261.63 Hz down
    // to 0.1 Hz, a factor of about 0.00038.
    rig.set(P::kOsc3Control, 0.0f);
    rig.set(P::kOsc3Pitch, 0.0f);
    EXPECT_NEAR(261.63f * rig.clone->getOscRange(2) * rig.clone->getOscRatio(2), 0.1f, 1e-4f);
    // With keyboard control on, the same stored pitch of 0 means 7 semitones down, a ratio of
    // about 0.667. Changing this row alone must derive the ratio anew.
    rig.set(P::kOsc3Control, 1.0f);
    EXPECT_NEAR(rig.clone->getOscRatio(2), std::exp2(-7.0f / 12.0f), 1e-5f) << "a transposition again";
    // Unison raises the voice limit to 3, so the limit of 1 expected below shows that the reset
    // recomputes it as well as the oscillator values.
    rig.set(P::kPolyphony, MiniCloneRig::step(P::kUnison, 6));
    rig.clone->resetToDefaults();
    EXPECT_FLOAT_EQ(rig.clone->getOscRatio(2), 1.0f) << "the defaults are derived again";
    EXPECT_FLOAT_EQ(rig.clone->getOscRange(2), 1.0f);
    EXPECT_EQ(rig.clone->getVoiceLimit(), 1);
}

TEST(MiniClone, LfoSyncTurnsTheSpeedIntoDivisionsAndTellsTheObserver)
{
    MiniCloneRig rig;
    // The count is taken as a baseline, so that changes logged while the rig was set up do not
    // disturb the comparison.
    const int before = rig.patch.log.count(ObserverEvent::kDescriptorChanged);
    rig.set(P::kLfoSpeed, 0.0f);
    rig.set(P::kLfoSync, 1.0f);
    const vqParameterInfo* speed = rig.clone->getParameterInfo(P::kLfoSpeed);
    EXPECT_EQ(speed->type, P::divisionType());
    EXPECT_EQ(rig.patch.log.count(ObserverEvent::kDescriptorChanged), before + 1);
    EXPECT_EQ(rig.clone->getParameter(P::kLfoSpeed), 0.0f) << "the stored value stays";
    char text[32];
    // The text comes from the new type applied to the unchanged stored value: 0 is the first
    // division, where it was 0.1 Hz as a rate.
    speed->type->formatValue(text, sizeof(text), rig.clone->getParameter(P::kLfoSpeed));
    EXPECT_STREQ(text, "8/4");
    // One cycle per eight beats at 120 BPM: 0.25 Hz, over the phase's span of 2.
    EXPECT_NEAR(rig.clone->getLfoIncrement(), 2.0f * 0.25f / MiniCloneRig::kRate, 1e-9f);
    rig.set(P::kLfoSync, 0.0f);
    EXPECT_EQ(rig.clone->getParameterInfo(P::kLfoSpeed)->type, P::lfoRateType());
    // Another instance keeps its own row.
    MiniCloneRig other;
    // Sync goes on here while the other instance already exists; a descriptor shared between them
    // would now show divisions in both.
    rig.set(P::kLfoSync, 1.0f);
    EXPECT_EQ(other.clone->getParameterInfo(P::kLfoSpeed)->type, P::lfoRateType());
}

TEST(MiniClone, UnisonAllowsThreeVoicesAndAChangeOfModeReleasesEveryVoice)
{
    MiniCloneRig rig;
    // The mode list has six entries, so the helper turns an entry into its index divided by 5.
    rig.set(P::kPolyphony, MiniCloneRig::step(P::kTwoVoices, 6));
    rig.seconds(0.02);
    rig.on(48);
    rig.on(55);
    rig.seconds(0.1);
    EXPECT_EQ(rig.voices().size(), 2u);
    const int resets = rig.patch.log.count(ObserverEvent::kVoicesReset);
    rig.set(P::kPolyphony, MiniCloneRig::step(P::kUnison, 6));
    // The limit follows the parameter at once, but the two sounding voices stay until the block
    // rendered next.
    EXPECT_EQ(rig.clone->getVoiceLimit(), 3);
    rig.patch.block(MiniCloneRig::kBlock);
    EXPECT_EQ(rig.voices().size(), 0u) << "released at the next block";
    EXPECT_EQ(rig.patch.log.count(ObserverEvent::kVoicesReset), resets + 1);
    rig.on(60);
    rig.seconds(0.1);
    const auto voices = rig.voices();
    ASSERT_EQ(voices.size(), 3u);
    // Detuned by 0 and ±0.24 × the unison detune, which at 0 is still 0.001 semitones.
    float detunes[3];
    // A voice's pitch is in semitones on the key scale, so subtracting the played key leaves its
    // detune.
    for (int i = 0; i < 3; ++i)
        detunes[i] = cloneState(voices[static_cast<std::size_t>(i)])->pitch - 60.0f;
    // Which voice gets which detune is not part of the check; sorting makes it independent of the
    // list's order.
    std::sort(detunes, detunes + 3);
    EXPECT_NEAR(detunes[0], -0.00024f, 1e-6f);
    EXPECT_NEAR(detunes[1], 0.0f, 1e-6f);
    EXPECT_NEAR(detunes[2], 0.00024f, 1e-6f);
}

TEST(MiniClone, NoteHandlingFollowsTheModes)
{
    // Mono legato with glide "Legato": C, E, E up, C up — one voice gliding there and back.
    {
        MiniCloneRig rig;
        rig.set(P::kGlideMode, MiniCloneRig::step(1, 3));
        rig.set(P::kGlideTime, 0.1f);
        rig.on(48);
        rig.seconds(0.3);
        rig.on(52);
        rig.seconds(0.5);
        // The second key started no voice: the first one moved to the new pitch.
        EXPECT_EQ(rig.patch.log.started(), 1);
        EXPECT_NEAR(rig.lastPitch(), cloneKeyHz(52), cloneKeyHz(52) * 0.01);
        // C is still held, so releasing E has to hand the voice back to it instead of ending the
        // note.
        rig.off(52);
        rig.seconds(0.5);
        EXPECT_NEAR(rig.lastPitch(), cloneKeyHz(48), cloneKeyHz(48) * 0.01) << "back to C";
        EXPECT_EQ(rig.voicesInState(Z5Voice::kStarted), 1);
        rig.off(48);
        rig.seconds(0.05);
        // With both keys up the voice enters its release. It is looked for after 50 ms, while the
        // tail still keeps it in the list.
        EXPECT_EQ(rig.voicesInState(MiniClone::kReleasedState), 1);
        EXPECT_EQ(rig.patch.log.started(), 1);
    }
    // Glide "Off": E gets a fresh voice while C's fades out over 50 ms; E up returns legato to C.
    {
        MiniCloneRig rig;
        rig.on(48);
        rig.seconds(0.2);
        rig.on(52);
        // One block is 10.7 ms, short enough to catch the old voice in the middle of its fade.
        rig.patch.block(MiniCloneRig::kBlock);
        EXPECT_EQ(rig.patch.log.started(), 2);
        EXPECT_EQ(rig.voicesInState(MiniClone::kFadingState), 1);
        // 50 ms are 2400 samples. With the block above, 3392 have been rendered by now, more than
        // the fade and one extra block need.
        rig.seconds(0.06);
        EXPECT_EQ(rig.patch.log.ended(), 1) << "faded out within 50 ms and a block";
        // The pitch is measured over the last 8192 samples, about 0.17 s, so this wait keeps the
        // faded C out of the window.
        rig.seconds(0.3);
        EXPECT_NEAR(rig.lastPitch(), cloneKeyHz(52), cloneKeyHz(52) * 0.01);
        rig.off(52);
        rig.seconds(0.3);
        EXPECT_NEAR(rig.lastPitch(), cloneKeyHz(48), cloneKeyHz(48) * 0.01);
        // C came back on the voice that played E, so the count stays at the two starts made by the
        // key presses.
        EXPECT_EQ(rig.patch.log.started(), 2);
    }
    // "Retrigger" with glide "All": the one voice restarts its envelopes from 0.
    {
        MiniCloneRig rig;
        rig.set(P::kPolyphony, MiniCloneRig::step(P::kRetrigger, 6));
        rig.set(P::kGlideMode, MiniCloneRig::step(2, 3));
        rig.set(P::kEnv1Attack, 0.5f); // 0.5 s
        rig.on(48);
        rig.seconds(0.3);
        ASSERT_EQ(rig.voices().size(), 1u);
        // Taken 0.3 s into a 0.5 s attack, when the level is well above 0. One block after the new
        // key, a restarted envelope has had at most 10.7 ms to rise, so it must lie under half of
        // this value.
        const float before = cloneState(rig.voices()[0])->ampEnvelope.level;
        rig.on(52);
        rig.patch.block(MiniCloneRig::kBlock);
        EXPECT_EQ(rig.patch.log.started(), 1);
        const auto voices = rig.voices();
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_EQ(cloneState(voices[0])->ampEnvelope.stage, MiniClone::Envelope::kAttack);
        EXPECT_LT(cloneState(voices[0])->ampEnvelope.level, 0.5f * before) << "restarted from 0, not resumed";
        EXPECT_EQ(cloneState(voices[0])->key, 52);
    }
    // Unison: a chord is taken over by the three voices, which follow the newest note.
    {
        MiniCloneRig rig;
        rig.set(P::kPolyphony, MiniCloneRig::step(P::kUnison, 6));
        rig.seconds(0.02);
        rig.on(48);
        rig.seconds(0.05);
        rig.on(52);
        rig.on(55);
        rig.seconds(0.3);
        // The first key started the three voices; the two later keys took them over and started
        // none.
        EXPECT_EQ(rig.patch.log.started(), 3);
        const auto voices = rig.voices();
        ASSERT_EQ(voices.size(), 3u);
        for (Z5Voice* v : voices) {
            EXPECT_EQ(cloneState(v)->key, 55);
            // The voice's running frequency is read as well as its key, so a voice that took the
            // new key but kept its old pitch would fail.
            EXPECT_NEAR(cloneState(v)->frequency, cloneKeyHz(55), cloneKeyHz(55) * 1e-3);
        }
    }
    // Pedal: keys released while it is down hold; lifting it releases exactly those.
    {
        MiniCloneRig rig;
        rig.set(P::kPolyphony, MiniCloneRig::step(P::kFourVoices, 6));
        rig.seconds(0.02); // a change of the voice count takes effect at the next block
        rig.on(48);
        rig.on(52);
        rig.seconds(0.05);
        rig.cc(64, 127);
        rig.off(48);
        rig.seconds(0.05);
        // C's key went up under the pedal and its voice is parked in a state of its own; E's key
        // is still down, so its voice stays started.
        EXPECT_EQ(rig.voicesInState(MiniClone::kPedalState), 1);
        EXPECT_EQ(rig.voicesInState(Z5Voice::kStarted), 1);
        rig.cc(64, 0);
        rig.seconds(0.01);
        EXPECT_EQ(rig.voicesInState(MiniClone::kReleasedState), 1);
        EXPECT_EQ(rig.voicesInState(Z5Voice::kStarted), 1);
    }
}

TEST(MiniClone, QueuedStartsSurviveAllNotesOffAndANoteOffCancelsAStartNotYetMade)
{
    // All notes off spares a voice still waiting for its start sample.
    {
        MiniCloneRig rig;
        rig.set(P::kPolyphony, MiniCloneRig::step(P::kFourVoices, 6));
        rig.seconds(0.02); // a change of the voice count takes effect at the next block
        rig.on(48);
        rig.seconds(0.05);
        // Both messages fall into one block: the new note is due at frame 300 and all notes off
        // comes at frame 100, when that note is queued but not yet sounding.
        rig.on(52, 100, 300);
        rig.cc(123, 0, 100);
        rig.patch.block(MiniCloneRig::kBlock);
        int playing = 0;
        for (Z5Voice* v : rig.voices())
            playing += v->state == Z5Voice::kStarted && cloneState(v)->key == 52 ? 1 : 0;
        // 1.5 ms are 72 samples, so a fade that begins at frame 100 is over well inside the
        // 512-frame block.
        EXPECT_EQ(rig.patch.log.ended(), 1) << "the sounding voice faded out over 1.5 ms";
        EXPECT_EQ(playing, 1) << "the voice waiting for its start";
        EXPECT_EQ(rig.voices().size(), 1u);
    }
    // A note off before the voice's start event: nothing sounds and the log balances.
    {
        MiniCloneRig rig;
        rig.on(48);
        // Both messages arrive before a block has been rendered, so the note off meets a start
        // that is still pending.
        rig.off(48);
        rig.seconds(0.05);
        EXPECT_EQ(synthPeak(rig.patch.out.left, 0, rig.patch.out.left.size()), 0.0f);
        // Equal counts are enough here: a start that was logged needs its end, and a start that
        // was cancelled needs neither.
        EXPECT_EQ(rig.patch.log.started(), rig.patch.log.ended());
        EXPECT_TRUE(rig.voices().empty());
    }
}

TEST(MiniClone, RawStatusBytesPlayAsThePatchCodesAndARawZeroVelocityReleases)
{
    MiniCloneRig rig;
    EXPECT_TRUE(SynthMidi::sendRaw(*rig.clone, 0x90, 60, 100));
    rig.seconds(0.05);
    ASSERT_EQ(rig.voices().size(), 1u);
    EXPECT_EQ(rig.voicesInState(Z5Voice::kStarted), 1);
    // In raw MIDI a note on with velocity 0 means note off, so it has to release the voice of key
    // 60.
    EXPECT_TRUE(SynthMidi::sendRaw(*rig.clone, 0x90, 60, 0));
    rig.seconds(0.01);
    EXPECT_EQ(rig.voicesInState(MiniClone::kReleasedState), 1);
    // The patch's own code 0x10 with velocity 0 still starts a note.
    EXPECT_TRUE(SynthMidi::send(*rig.clone, SynthMidi::noteOn(64, 0)));
    rig.seconds(0.01);
    EXPECT_EQ(rig.patch.log.started(), 2);
    EXPECT_TRUE(SynthMidi::sendRaw(*rig.clone, 0xB0, 1, 127));
    EXPECT_FLOAT_EQ(rig.clone->getParameter(P::kModWheelParameter), 1.0f);
    // Program change is not handled, and the return value tells the caller so.
    EXPECT_FALSE(SynthMidi::sendRaw(*rig.clone, 0xC0, 3, 0));
}

TEST(MiniClone, AFullGlideOfAnOctaveLastsItsTimeUpAndDown)
{
    struct Case {
        int from;
        int to;
        double seconds;
    };
    // The expected durations differ by direction at the same glide setting: an octave up takes
    // 0.726 s, an octave down 1.172 s.
    const Case cases[] = { { 48, 60, 0.726 }, { 60, 48, 1.172 } };
    for (const Case& c : cases) {
        MiniCloneRig rig;
        rig.set(P::kGlideMode, MiniCloneRig::step(2, 3));
        rig.set(P::kGlideTime, 1.0f);
        rig.on(c.from);
        rig.seconds(0.3);
        // The first key goes up before the second goes down, so this glide does not depend on
        // overlapping keys.
        rig.off(c.from);
        rig.on(c.to);
        const std::size_t start = rig.patch.out.left.size();
        // The extra half second leaves room for the 4096-sample window to slide past the end of
        // the glide.
        rig.seconds(c.seconds + 0.5);
        // The time at which the tracked pitch settles within half a semitone of the target.
        const double target = cloneKeyHz(c.to);
        constexpr std::size_t kWindow = 4096;
        constexpr std::size_t kHop = 512;
        // Stays negative if the pitch never arrives, which makes the comparison below fail.
        double settled = -1.0;
        for (std::size_t at = start; at + kWindow <= rig.patch.out.left.size(); at += kHop) {
            const double hz = synthPitch(rig.patch.out.left, MiniCloneRig::kRate, at, kWindow);
            // Up from 130.8 to 261.6 Hz, half a semitone short of the target is 254.2 Hz, 94 % of
            // the way; down, it is 134.6 Hz, 97 % of the way. The 0.95 used below lies between the
            // two.
            if (std::fabs(std::log2(hz / target)) < 0.5 / 12.0) {
                // The measured pitch is credited to the middle of its window, hence the added half
                // window.
                settled = static_cast<double>(at + kWindow / 2 - start) / MiniCloneRig::kRate;
                break;
            }
        }
        // The glide is linear in frequency: it comes within half a semitone shortly before its end.
        EXPECT_NEAR(settled, c.seconds * 0.95, 0.08) << c.from << " → " << c.to;
        MiniClone::Voice* st = cloneState(rig.voices().front());
        EXPECT_EQ(st->glideCounter, -1) << "the glide has ended";
    }
}

TEST(MiniClone, VcaModulationWithTheWheelDownIsSilentAndBothFiltersSound)
{
    {
        MiniCloneRig rig;
        rig.set(P::kVcaModulation, 1.0f);
        rig.on(48);
        rig.seconds(0.2);
        // Exactly 0 is expected, not just a low level: with the wheel down the modulation is 0,
        // and at full depth it scales the whole voice.
        EXPECT_EQ(synthPeak(rig.patch.out.left, 0, rig.patch.out.left.size()), 0.0f);
    }
    for (float model : { 0.0f, 1.0f }) {
        MiniCloneRig rig;
        rig.set(P::kFilterModel, model);
        rig.set(P::kLpfCutoff, 0.5f);
        rig.set(P::kLpfReso, 0.7f);
        rig.on(48);
        rig.seconds(0.3);
        EXPECT_GT(synthPeak(rig.patch.out.left, 0, rig.patch.out.left.size()), 0.01f) << model;
        EXPECT_TRUE(allFiniteAndNormal(rig.patch.out.left)) << model;
    }
}

TEST(MiniClone, AStartDelayBeyondTheBlockLandsAtItsSampleInTheNextBlock)
{
    MiniCloneRig rig(256);
    // With no attack time the voice is audible right from its start sample, so the edge can be
    // located.
    rig.set(P::kEnv1Attack, 0.0f);
    rig.on(60, 100, 300);
    rig.patch.block(256);
    EXPECT_EQ(synthPeak(rig.patch.out.left, 0, 256), 0.0f);
    EXPECT_EQ(rig.voices().size(), 1u) << "alive, waiting";
    rig.patch.block(256);
    // The delay left over for the second block is 300 - 256 = 44 frames, so these samples must
    // still be exactly 0.
    EXPECT_EQ(synthPeak(rig.patch.out.left, 256, 256 + 44), 0.0f);
    EXPECT_GT(synthPeak(rig.patch.out.left, 256 + 44, 512), 0.0f);
}

TEST(MiniClone, AVoiceOnABlockAnotherInstrumentFilledWithNaNStartsClean)
{
    MiniCloneRig rig;
    // Every pool block as another instrument might leave it.
    for (std::uint64_t i = 0; i < SynthPatchDriver::kPoolVoices; ++i) {
        Z5Voice* v = rig.patch.voices.getVoice(static_cast<int>(i));
        if (v == nullptr)
            continue;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(MiniClone::stateOf(v));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Whole floats are written for as long as they fit into the voice's state, so nothing past
        // it is touched. Counters and flags get the NaN bit pattern too.
        for (std::size_t b = 0; b + sizeof(float) <= sizeof(MiniClone::Voice); b += sizeof(float))
            std::memcpy(bytes + b, &nan, sizeof(float));
    }
    // Both filter models are played because each has to start from clean state. NaN survives
    // arithmetic, so a filter memory left unset would feed it back into the output.
    for (float model : { 0.0f, 1.0f }) {
        rig.set(P::kFilterModel, model);
        rig.on(48);
        rig.seconds(0.1);
        rig.off(48);
        rig.seconds(0.5);
    }
    EXPECT_TRUE(allFiniteAndNormal(rig.patch.out.left));
    EXPECT_GT(synthPeak(rig.patch.out.left, 0, rig.patch.out.left.size()), 0.01f);
}

TEST(MiniClone, BendPressureAndResetControllers)
{
    MiniCloneRig rig;
    rig.set(P::kPolyphony, MiniCloneRig::step(P::kFourVoices, 6));
    rig.seconds(0.02);
    rig.on(48);
    rig.on(52);
    rig.seconds(0.02);
    // The bend's semitones come from the message: +1 with an up range of 2 is two semitones.
    SynthMidi::send(*rig.clone, SynthMidi::pitchBend(1.0f, 2, 12));
    // Read without rendering a block in between: the controller acts as soon as its message is
    // sent.
    EXPECT_FLOAT_EQ(rig.clone->getBendSemitones(), 2.0f);
    // Downward bends use the second range: -0.5 of 12 semitones is -6.
    SynthMidi::send(*rig.clone, SynthMidi::pitchBend(-0.5f, 2, 12));
    EXPECT_FLOAT_EQ(rig.clone->getBendSemitones(), -6.0f);
    // Key pressure reaches the voices of its key, channel pressure every voice (1.0 at 127).
    SynthMidi::sendRaw(*rig.clone, 0xA0, 52, 127);
    for (Z5Voice* v : rig.voices()) {
        const float pressure = cloneState(v)->modSourceValue[P::kPressure];
        EXPECT_NEAR(pressure, cloneState(v)->key == 52 ? 1.0f : 0.0f, 1e-5f) << cloneState(v)->key;
    }
    SynthMidi::sendRaw(*rig.clone, 0xD0, 64, 0);
    // The curve is quadratic: 64 gives about 0.254, where 127 gives 1. Channel pressure also
    // replaces the 1.0 that key pressure had set on key 52.
    for (Z5Voice* v : rig.voices())
        EXPECT_NEAR(cloneState(v)->modSourceValue[P::kPressure], 64.0f * 64.0f * 6.200012e-05f + 1e-8f, 1e-6f);
    // Reset: no bend, no pressure, the pedal lifted.
    rig.cc(64, 127);
    SynthMidi::sendRaw(*rig.clone, 0xB0, 121, 0);
    EXPECT_EQ(rig.clone->getBendSemitones(), 0.0f);
    for (Z5Voice* v : rig.voices())
        EXPECT_EQ(cloneState(v)->modSourceValue[P::kPressure], 0.0f);
    // Had the pedal still been down, this voice would move to the pedal state and not be counted
    // as released.
    rig.off(48);
    rig.seconds(0.01);
    EXPECT_EQ(rig.voicesInState(MiniClone::kReleasedState), 1) << "the pedal was lifted by the reset";
    // All sound off fades every voice over 1.5 ms.
    SynthMidi::sendRaw(*rig.clone, 0xB0, 120, 0);
    // 20 ms are 960 samples against a fade of 72, so the voices have ended and left the list, the
    // released one included.
    rig.seconds(0.02);
    EXPECT_TRUE(rig.voices().empty());
    EXPECT_EQ(rig.patch.log.started(), rig.patch.log.ended());
}
