/*
 * Checks the synth multi-effect chain stage by stage by rendering clicks and steady tones through
 * a rig that holds one chain and its stream record. A typical test sets parameters, prepares, runs
 * a signal and measures peaks at computed sample positions or levels over a settled stretch. Other
 * tests read the chain's own targets, taps and stage positions, where some changes show at once
 * and others after the next block. Settings are applied in order, so a test first isolates a stage
 * with a common set and then overrides single values.
 */
#include "dsp/effects/distortion/ProfiledEQ.h"
#include "dsp/effects/eq/ThreeBandEQ.h"
#include "dsp/effects/patch-parts/SynthMulti.h"
#include "dsp/effects/patch-parts/SynthMultiTypes.h"
#include "dsp/effects/pitch/PitchShifter.h"
#include "dsp/host/Z5MidiEvent.h"
#include "tests/dsp/effects/patch-parts/SynthMultiRig.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using SM = SynthMulti;

namespace {

// Joins the value and unit texts with one space. A value without a unit therefore ends in a space,
// which is why the expected texts include "Off " and "0.95 ".
std::string smText(SynthMulti& fx, int index, float v)
{
    char text[64] = {};
    char unit[16] = {};
    const vqParameterType* type = fx.getParameterInfo(index)->type;
    type->formatValue(text, sizeof(text), v);
    type->getUnit(unit, sizeof(unit), v);
    return std::string(text) + " " + unit;
}

} // namespace

// Two instances on the same record show that a mode switch changes only the descriptors of the
// chain it was made on. The stored 0..1 values stay put; only their meaning and text change.
TEST(SynthMulti, TheTableShowsItsTypesAndTheModesSwitchThemPerInstance)
{
    SynthMultiRig r;
    SynthMulti& fx = r.fx;
    EXPECT_EQ(fx.getNumParameters(0), SM::kNumVisible);
    EXPECT_EQ(fx.getNumParameters(1), SM::kNumParameters);
    EXPECT_STREQ(fx.getParameterInfo(SM::kDistOn)->id, "DriveOn");
    EXPECT_STREQ(fx.getParameterInfo(SM::kFdbkLimit)->id, "FdbkComp");
    EXPECT_EQ(smText(fx, SM::kOutLimit, 0.99f), "Off ");
    EXPECT_EQ(smText(fx, SM::kOutLimit, 0.0f), "-12.0 dB");
    EXPECT_EQ(smText(fx, SM::kDelTime, 0.44f), "775.2 ms");
    EXPECT_EQ(smText(fx, SM::kDelTime, 1.0f), "4.00 s");
    EXPECT_EQ(smText(fx, SM::kFdbkLfoRate, 0.5f), "224 mHz");
    EXPECT_EQ(smText(fx, SM::kFdbkLfoRate, 1.0f), "5.00 Hz");
    EXPECT_EQ(smText(fx, SM::kEqMidQ, 0.5f), "0.95 ");
    // Text at or past either end of the range lands on that end, not on the 0.5 handed in as the
    // second argument.
    EXPECT_EQ(fx.getParameterInfo(SM::kEqMidQ)->type->parseValue("0.4", 0.5f), 0.0f);
    EXPECT_EQ(fx.getParameterInfo(SM::kEqMidQ)->type->parseValue("20", 0.5f), 1.0f);
    EXPECT_NEAR(fx.getParameterInfo(SM::kOutGain)->type->toPlain(0.707f), -0.02f, 0.01f);
    EXPECT_NEAR(fx.getParameterInfo(SM::kCompAttack)->type->toPlain(0.0f), 0.01f, 1e-4f);
    EXPECT_NEAR(fx.getParameterInfo(SM::kCompAttack)->type->toPlain(1.0f), 20.0f, 0.05f);

    for (int i = 0; i < SM::kNumParameters; ++i) {
        // Thirteen indices in all: six single ones and the run 62 to 68. A parameter added to the
        // table before any of them shifts these numbers.
        const bool dynamic = i == 9 || i == 10 || i == 11 || i == 18 || i == 28 || i == 29 || (i >= 62 && i <= 68);
        EXPECT_EQ(fx.isParameterInfoDynamic(i), dynamic) << i;
    }
    // Wow: 0.1 .. 4 Hz, the stored value as it was; another instance keeps Flutter's 0.5 .. 20 Hz.
    SynthMulti other(nullptr, &r.rig.info);
    // Kept to show below that switching the mode leaves the stored rate alone although its range
    // in Hz changes.
    const float rate = fx.getParameter(SM::kMod1Rate);
    fx.setParameter(SM::kMod1Mode, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(fx.getParameterInfo(SM::kMod1Rate)->type->toPlain(0.0f), 0.1f);
    EXPECT_FLOAT_EQ(fx.getParameterInfo(SM::kMod1Rate)->type->toPlain(1.0f), 4.0f);
    EXPECT_FLOAT_EQ(fx.getParameter(SM::kMod1Rate), rate);
    EXPECT_FLOAT_EQ(other.getParameterInfo(SM::kMod1Rate)->type->toPlain(1.0f), 20.0f);
    fx.setParameter(SM::kMod1Mode, 1.0f); // Auto-Pan: the LFO rate, drift and stereo greyed
    char text[16] = {};
    fx.getParameterInfo(SM::kMod1Drift)->type->formatValue(text, sizeof(text), 0.3f);
    EXPECT_STREQ(text, "-");
    fx.setParameter(SM::kMod2Mode, 1.0f / 3.0f); // Multi-Chorus has no feedback
    fx.getParameterInfo(SM::kMod2Fdbk)->type->formatValue(text, sizeof(text), 0.3f);
    EXPECT_STREQ(text, "-");
    // The same stored 1.0 that read "4.00 s" above now reads as a note length.
    fx.setParameter(SM::kSync, 1.0f);
    fx.getParameterInfo(SM::kDelTime)->type->formatValue(text, sizeof(text), 1.0f);
    EXPECT_STREQ(text, "8/4");
    fx.setParameter(SM::kTapMode, 1.0f); // Cross: no second time
    fx.getParameterInfo(SM::kDelTime2)->type->formatValue(text, sizeof(text), 0.5f);
    EXPECT_STREQ(text, "-");
    // This mode greys the whole low-to-high band range, so the loop depends on those parameters
    // having consecutive indices.
    fx.setParameter(SM::kEqMode, 0.5f);
    for (int i = SM::kEqLowGain; i <= SM::kEqHighFreq; ++i) {
        fx.getParameterInfo(i)->type->formatValue(text, sizeof(text), 0.5f);
        EXPECT_STREQ(text, "-") << i;
    }
    // The second chain never left its default EQ mode, so its band gain must still show a real
    // value.
    other.getParameterInfo(SM::kEqLowGain)->type->formatValue(text, sizeof(text), 0.5f);
    EXPECT_STRNE(text, "-");
}

// Each slot has a switch that follows the parameters at once and a fade position that moves only
// as blocks run. Prepare puts the position straight at its end, so only later mode changes fade.
TEST(SynthMulti, ModuleStagesSwitchFadeAndMapOntoTheirModules)
{
    SynthMultiRig r;
    r.set({ { SM::kMod1On, 1.0f }, { SM::kMod1Mode, 2.0f / 3.0f } }); // Tremolo
    r.prepare();
    EXPECT_FALSE(r.fx.getSlot(SM::kVibratoSlot).on);
    EXPECT_TRUE(r.fx.getSlot(SM::kTremoloSlot).on);
    EXPECT_EQ(r.fx.getSlot(SM::kTremoloSlot).position, 1.0f);
    r.fx.setParameter(SM::kMod1Mode, 0.0f); // Flutter
    // 10 ms into the crossfade the position must be partway, between 0.3 and 0.7. The next 12 ms
    // bring the total to 22 ms, by which time both slots must stand exactly at their ends.
    r.run(r.rig.sine(440.0, 0.3f, r.frames(0.01)));
    EXPECT_GT(r.fx.getSlot(SM::kVibratoSlot).position, 0.3f);
    EXPECT_LT(r.fx.getSlot(SM::kVibratoSlot).position, 0.7f);
    r.run(r.rig.sine(440.0, 0.3f, r.frames(0.012)));
    EXPECT_EQ(r.fx.getSlot(SM::kVibratoSlot).position, 1.0f);
    EXPECT_EQ(r.fx.getSlot(SM::kTremoloSlot).position, 0.0f);

    // From here on no block runs between setting and checking: the chain hands its values to the
    // inner modules inside setParameter.
    r.fx.setParameter(SM::kPitchInterval, 1.0f); // Fifth Low
    EXPECT_NEAR(r.fx.pitchShifter().getParameter(PitchShifter::kShift), 0.395833f, 1e-5f);
    r.fx.setParameter(SM::kEqMode, 1.0f);
    EXPECT_NEAR(r.fx.profiledEq().getParameter(ProfiledEQ::kProfile), 0.999998f, 1e-6f);
    r.fx.setParameter(SM::kEqLowGain, 0.9f);
    r.fx.setParameter(SM::kEqHighGain, 0.1f);
    // Depth 0 pulls both band gains to the neutral 0.5 inside the module, 0.9 from above and 0.1
    // from below. The chain's own stored 0.9 must survive, so that raising the depth can bring the
    // gain back.
    r.fx.setParameter(SM::kEqDepth, 0.0f);
    EXPECT_EQ(r.fx.channelEq().getParameter(ThreeBandEQ::kLowGain), 0.5f);
    EXPECT_EQ(r.fx.channelEq().getParameter(ThreeBandEQ::kHighGain), 0.5f);
    EXPECT_EQ(r.fx.getParameter(SM::kEqLowGain), 0.9f);
    // The mode is still 1 here, so switching the EQ on starts the profiled module. Going to mode 0
    // must swap the two slots, never leaving both on.
    r.fx.setParameter(SM::kEqOn, 1.0f);
    EXPECT_TRUE(r.fx.getSlot(SM::kProfiledEqSlot).on);
    EXPECT_FALSE(r.fx.getSlot(SM::kBandEqSlot).on);
    r.fx.setParameter(SM::kEqMode, 0.0f);
    EXPECT_FALSE(r.fx.getSlot(SM::kProfiledEqSlot).on);
    EXPECT_TRUE(r.fx.getSlot(SM::kBandEqSlot).on);
}

// Taps are counted in whole samples. Free time, synced time and a tempo change are checked in
// turn, each with a fresh rig.
TEST(SynthMulti, TapsFollowTimeSyncAndTapMode)
{
    {
        SynthMultiRig r(48000.0f);
        r.prepare();
        // The default time of 0.7752064 s at 48000 Hz is 37209.9 samples, cut down to 37209.
        EXPECT_EQ(r.fx.getTaps().feedback, 37209);
        // 50 ms at 48 kHz is 2400 samples, split evenly: tap A comes 1200 earlier and feeds only
        // the left, tap B comes 1200 later and feeds only the right.
        r.fx.setParameter(SM::kDelTime2, 1.0f); // Single: 50 ms spread
        r.run(PartRig::silence(128));
        const SM::Taps t = r.fx.getTaps();
        EXPECT_EQ(t.a, 37209 - 1200);
        EXPECT_EQ(t.b, 37209 + 1200);
        EXPECT_EQ(t.gainAL, 1.0f);
        EXPECT_EQ(t.gainAR, 0.0f);
        EXPECT_EQ(t.gainBL, 0.0f);
        EXPECT_EQ(t.gainBR, 1.0f);
    }
    // Eight beats last 4 s at 120 bpm, which is 176400 samples at 44100 Hz. At 60 bpm they would
    // last 8 s, so the time is halved once and gives the same count.
    for (const double bpm : { 120.0, 60.0 }) {
        SynthMultiRig r(44100.0f);
        Conformance::SongPosition::start(r.rig.info, bpm);
        r.set({ { SM::kTapMode, 0.5f }, { SM::kSync, 1.0f }, { SM::kDelTime, 1.0f } }); // Dual, "8/4"
        r.prepare();
        EXPECT_EQ(r.fx.getTaps().feedback, 176400) << bpm;
    }
    // Tempo change with sync on: the taps follow at the next block.
    SynthMultiRig r(44100.0f);
    Conformance::SongPosition::start(r.rig.info, 120.0);
    r.set({ { SM::kSync, 1.0f }, { SM::kDelTime, 9.0f / 19.0f } }); // "1" beat
    r.prepare();
    // One beat at 120 bpm is 0.5 s or 22050 samples. At 90 bpm it is 2/3 s or 29400.
    EXPECT_EQ(r.fx.getTaps().feedback, 22050);
    Conformance::SongPosition::start(r.rig.info, 90.0);
    // Changing the record is followed by this call, which tells the chain to look at the tempo
    // again; the block after it lets the taps move.
    r.fx.tempoChanged(TransportChange::kTempo, 0.0);
    r.run(PartRig::silence(128));
    EXPECT_EQ(r.fx.getTaps().feedback, 29400);
}

// Single tap, full width: a click comes back on both sides at the time (one sample after the
// tap), then repeats that decay by the feedback.
TEST(SynthMulti, AClickEchoesAtTheDelayTimeAndTheFeedbackDecays)
{
    SynthMultiRig r(48000.0f);
    r.delayOnly();
    r.set({ { SM::kDelTime, 0.2f }, { SM::kFeedback, 0.4f } });
    r.prepare();
    // The click waits half a second because the delay input fades in after a prepare. An earlier
    // click would enter the line too quietly.
    const std::size_t click = r.frames(0.5);
    const PartSignal out = r.run(r.click(r.frames(3.0), click));
    // The echo leaves one sample after the tap's own distance, so every position below counts in
    // multiples of tap plus one.
    const auto d = static_cast<std::size_t>(r.fx.getTaps().feedback) + 1;
    EXPECT_LT(synthPeak(out.left, 0, click + d - 2), 1e-4f) << "nothing before the echo";
    EXPECT_EQ(smPeakAt(out.left, click + d - 50, click + d + 50), click + d);
    EXPECT_EQ(smPeakAt(out.right, click + d - 50, click + d + 50), click + d);
    float previous = synthPeak(out.left, click + d - 2, click + d + 64);
    EXPECT_GT(previous, 0.3f);
    // Each repeat is compared with the one before it, not with the first, so the decay must hold
    // on every pass: between 0.2 and 0.8 of the previous peak.
    for (std::size_t k = 2; k <= 4; ++k) {
        const float peak = synthPeak(out.left, click + k * d - 8, click + k * d + 64);
        EXPECT_GT(peak, 0.2f * previous) << k;
        EXPECT_LT(peak, 0.8f * previous) << k;
        previous = peak;
    }
}

// Cross: a left click enters the left line, crosses to the right line after one delay and back
// to the left after two, times G; a right-only input never enters.
TEST(SynthMulti, CrossModePassesALeftClickFromLineToLine)
{
    SynthMultiRig r(48000.0f);
    r.delayOnly();
    r.set({ { SM::kTapMode, 1.0f }, { SM::kDelTime, 0.15f }, { SM::kFeedback, 0.5f } });
    r.prepare();
    const std::size_t click = r.frames(0.5);
    const PartSignal out = r.run(r.click(r.frames(2.0), click, true, false));
    // Echoes are then expected left at d, right at 2d and left again at 3d, with the opposite side
    // silent at the first two.
    const auto d = static_cast<std::size_t>(r.fx.getTaps().feedback) + 1;
    const float left1 = synthPeak(out.left, click + d - 4, click + d + 32);
    EXPECT_GT(left1, 0.3f);
    EXPECT_LT(synthPeak(out.right, click + d - 4, click + d + 32), 1e-4f);
    EXPECT_GT(synthPeak(out.right, click + 2 * d - 4, click + 2 * d + 32), 0.3f);
    EXPECT_LT(synthPeak(out.left, click + 2 * d - 4, click + 2 * d + 32), 1e-4f);
    const float left3 = synthPeak(out.left, click + 3 * d - 4, click + 3 * d + 64);
    // With g at 0.751, the third echo must lie between about 0.38 and 0.83 of the first. The
    // feedback gain is thus met once on the way left, right, left.
    const float g = SM::feedbackGain(r.fx.getFeedbackTarget()); // 0.751
    EXPECT_GT(left3, 0.5f * g * left1);
    EXPECT_LT(left3, 1.1f * g * left1);

    // The same settings with the click on the right only. Both outputs must stay empty for the
    // whole render, since in this mode the right line is fed only from the left one.
    SynthMultiRig right(48000.0f);
    right.delayOnly();
    right.set({ { SM::kTapMode, 1.0f }, { SM::kDelTime, 0.15f }, { SM::kFeedback, 0.5f } });
    right.prepare();
    const PartSignal none = right.run(right.click(right.frames(1.0), click, false, true));
    EXPECT_LT(synthPeak(none.left, 0, none.left.size()), 1e-6f);
    EXPECT_LT(synthPeak(none.right, 0, none.right.size()), 1e-6f);
}

// Separates the target, which setups and the envelope may push around, from the gain made of it by
// feedbackGain, which stays within 0.001 and 1.5 at the values tried here.
TEST(SynthMulti, FeedbackGainIsCappedAndTheEnvelopeCanLowerIt)
{
    SynthMultiRig r;
    r.set({ { SM::kFeedback, 1.0f } });
    r.prepare();
    EXPECT_FLOAT_EQ(SM::feedbackGain(r.fx.getFeedbackTarget()), 1.5f);
    // Choosing a setup scales the target, 1.5 × 0.9 = 1.35, and also writes other feedback
    // parameters, as the resonance on the next lines shows. A setup chosen late therefore
    // overwrites a resonance set before it.
    r.fx.setParameter(SM::kFdbkSetup, 6.0f / 23.0f); // EQ Low: scale 0.9
    EXPECT_FLOAT_EQ(r.fx.getFeedbackTarget(), 1.35f);
    EXPECT_FLOAT_EQ(r.fx.getParameter(SM::kFdbkReso), 0.3f);
    // The lowest knob position is a negative amount, so the envelope can pull the feedback down as
    // well as up.
    r.fx.setParameter(SM::kEnvFdbk, 0.0f);
    EXPECT_FLOAT_EQ(r.fx.getEnvelopeFeedbackAmount(), -2.0f);
    // A negative target ends at the small floor of 0.001 and never turns into an inverted
    // feedback.
    EXPECT_FLOAT_EQ(SM::feedbackGain(-0.5f), 0.001f);
    r.fx.setParameter(SM::kEnvFdbkOn, 0.0f);
    EXPECT_EQ(r.fx.getEnvelopeFeedbackAmount(), 0.0f);
}

// A click after silence with auto-clear on: the first echo comes, the feedback is muted for one
// delay period so the second does not, and 'trig' reads 1 five times, then 0.
TEST(SynthMulti, AutoClearMutesTheFeedbackForOneDelayPeriod)
{
    const std::uint32_t trig = fourCharCode("trig");
    // The rig comes in by reference because the caller later needs its taps and its trigger count
    // as the render left them.
    auto render = [&](bool autoClear, SynthMultiRig& r) {
        r.delayOnly();
        r.set({ { SM::kDelTime, 0.15f }, { SM::kFeedback, 0.6f }, { SM::kAutoClearOn, autoClear ? 1.0f : 0.0f },
                { SM::kClearThresh, 0.5f } });
        r.prepare();
        // A second of silence lets the delay input fade in and gives the detector a quiet level
        // from which the click stands out.
        r.run(PartRig::silence(r.frames(1.0)));
        // Reading uses up the trigger count. Eight reads are more than one trigger lasts, so
        // whatever was left over is gone before the click.
        for (int i = 0; i < 8; ++i)
            r.fx.getData(trig, nullptr); // the detector's start
        return r.run(r.click(r.frames(1.0), 0));
    };
    SynthMultiRig cleared(48000.0f), plain(48000.0f);
    const PartSignal a = render(true, cleared);
    const PartSignal b = render(false, plain);
    const auto d = static_cast<std::size_t>(cleared.fx.getTaps().feedback) + 1;
    // The first echo must match the render without auto-clear, which shows that only the feedback
    // is muted and not the click's way into the line.
    EXPECT_NEAR(synthPeak(a.left, d - 4, d + 32), synthPeak(b.left, d - 4, d + 32), 1e-4f);
    EXPECT_GT(synthPeak(b.left, 2 * d - 4, 2 * d + 64), 0.1f);
    EXPECT_LT(synthPeak(a.left, 2 * d - 4, 2 * d + 64), 0.01f * synthPeak(b.left, 2 * d - 4, 2 * d + 64));
    // These reads change what they read, so the loop must take exactly the kTrigReads ones before
    // the read that expects 0.
    for (int i = 0; i < SM::kTrigReads; ++i)
        EXPECT_EQ(*static_cast<float*>(cleared.fx.getData(trig, nullptr)), 1.0f) << i;
    EXPECT_EQ(*static_cast<float*>(cleared.fx.getData(trig, nullptr)), 0.0f);
}

// A prepare is no attack and no Tap Mode change: the detector starts from silence and no clear
// waits for the first block. A prepare without a record, and a Tap Mode change, still ask for one.
TEST(SynthMulti, APrepareNeitherTriggersTheAutoClearNorAsksForAClear)
{
    const std::uint32_t trig = fourCharCode("trig");
    SynthMultiRig r(48000.0f);
    r.delayOnly();
    r.set({ { SM::kAutoClearOn, 1.0f }, { SM::kClearThresh, 0.5f } });
    r.prepare();
    EXPECT_FALSE(r.fx.clearRequested());
    // The first block after the prepare is silent, so a trigger seen now could come only from the
    // prepare itself.
    r.run(PartRig::silence(128));
    EXPECT_EQ(*static_cast<float*>(r.fx.getData(trig, nullptr)), 0.0f);
    r.run(r.click(128, 0));
    EXPECT_EQ(*static_cast<float*>(r.fx.getData(trig, nullptr)), 1.0f) << "an attack is still seen";

    r.fx.setParameter(SM::kTapMode, 1.0f);
    EXPECT_TRUE(r.fx.clearRequested());
    // This block serves the clear asked for by the mode change, so that the last check sees the
    // request made by the prepare without a record.
    r.run(PartRig::silence(128));
    r.fx.prepare(nullptr);
    EXPECT_TRUE(r.fx.clearRequested());
}

// With Comp Off no routing bends the level: on the dry path (Mix routing) a loud tone comes out
// at its own level; on the delay taps (Sidechain, Del+Rev) only the line's own limiter bends it
// (about 0.2 dB at this level against a tone 34 dB quieter).
TEST(SynthMulti, CompOffLeavesTheLevelAloneOnEveryRouting)
{
    // Gives the output level against the input tone, whose RMS is amplitude / √2, so 0 dB means
    // unchanged. Only the second half second counts, after fades and limiters have settled.
    auto levelDb = [](float routing, float amplitude) {
        SynthMultiRig r;
        if (routing == 0.0f)
            r.set({ { SM::kDelayOn, 0.0f }, { SM::kReverbOn, 0.0f }, { SM::kMix, 1.0f } });
        else
            r.delayOnly();
        // Full depth makes the check strict: if the switch failed to stop the compressor, the
        // change in level would be large.
        r.set({ { SM::kCompOn, 0.0f }, { SM::kCompDepth, 1.0f }, { SM::kCompRouting, routing } });
        r.prepare();
        const PartSignal out = r.run(r.rig.sine(440.0, amplitude, r.frames(1.0)));
        return 20.0 * std::log10(rmsLinear(out.left, r.frames(0.5), out.left.size()) / (amplitude / std::sqrt(2.0)));
    };
    // The dry path is held to 0 dB itself. The delay path may have a gain of its own, so there a
    // loud and a quiet tone are compared with each other: 0.5 against 0.01 is 34 dB.
    EXPECT_NEAR(levelDb(0.0f, 0.5f), 0.0, 0.05) << "Mix";
    for (const float routing : { 0.5f, 1.0f })
        EXPECT_NEAR(levelDb(routing, 0.5f), levelDb(routing, 0.01f), 0.3) << routing;
}

// The wet shelves reach the gain their knobs show on their plateaus (30 Hz below the low shelf,
// 22 kHz above the high one), measured against the flat setting on the delay taps.
TEST(SynthMulti, TheWetShelvesReachTheShownGainOnTheirPlateaus)
{
    auto wetRms = [](int band, float value, double hz) {
        SynthMultiRig r;
        r.delayOnly();
        // This comes after delayOnly because that call switches the wet EQ off. The short delay
        // time has the wet tone running long before the measurement starts at 0.5 s.
        r.set({ { SM::kWetEqOn, 1.0f }, { band, value }, { SM::kDelTime, 0.05f } });
        r.prepare();
        const PartSignal out = r.run(r.rig.sine(hz, 0.2f, r.frames(1.5)));
        return rmsLinear(out.left, r.frames(0.5), out.left.size());
    };
    struct Case {
        int band;
        float value;
        double hz;
    };
    const Case cases[] = { { SM::kWetLow, 1.0f, 30.0 }, { SM::kWetLow, 0.0f, 30.0 }, { SM::kWetHigh, 1.0f, 22000.0 },
                           { SM::kWetHigh, 0.0f, 22000.0 } };
    // Serves only as a source of descriptors, so it needs neither a stream record nor a prepare.
    SynthMulti shown(nullptr, nullptr);
    for (const Case& c : cases) {
        // Dividing by the render with the knob at its middle cancels the delay path's own level
        // and leaves the shelf's gain alone.
        const double db = 20.0 * std::log10(wetRms(c.band, c.value, c.hz) / wetRms(c.band, 0.5f, c.hz));
        const double expected = shown.getParameterInfo(c.band)->type->toPlain(c.value);
        // Guards the comparison: with an expected gain near 0 dB a shelf that does nothing would
        // pass the 0.5 dB tolerance.
        ASSERT_GT(std::fabs(expected), 6.0);
        EXPECT_NEAR(db, expected, 0.5) << c.band << " at " << c.value;
    }
}

// The wet high pass carries its state across its 10 ms redesigns: a steady tone near its corner
// comes out as that tone, with nothing at the 100 Hz sidebands a restart from zero would make.
TEST(SynthMulti, TheWetHighPassRunsOnAcrossItsRedesigns)
{
    SynthMultiRig r;
    r.delayOnly();
    r.set({ { SM::kWetEqOn, 1.0f }, { SM::kWetHighPass, 0.3f }, { SM::kDelTime, 0.05f } });
    r.prepare();
    const PartSignal out = r.run(r.rig.sine(150.0, 0.2f, r.frames(2.0)));
    // Drops the first half second, where the fade-in and the filter settling would spread energy
    // around the tone.
    const std::vector<float> steady(out.left.begin() + static_cast<std::ptrdiff_t>(r.frames(0.5)), out.left.end());
    const std::vector<double> spectrum = welchSpectrum(steady, 8192);
    const double tone = bandLevelDb(spectrum, r.rate(), 140.0, 160.0);
    // Sidebands 100 Hz apart from a 150 Hz tone would fall at 250, 350 Hz and so on, all inside
    // this band. It starts at 230 Hz to stay clear of the tone's own skirt.
    const double rest = bandLevelDb(spectrum, r.rate(), 230.0, 5000.0);
    EXPECT_LT(rest - tone, -70.0);
}

// First pins the gains that the default settings give, then shows that with delay and reverb off
// the wet gain drops to 0 even at full Mix, since a fully wet mix would otherwise be silent.
TEST(SynthMulti, DefaultsMixBothAndDryOnlyWhenDelayAndReverbAreOff)
{
    SynthMultiRig r;
    r.prepare();
    EXPECT_FLOAT_EQ(r.fx.getDelayDryGain(), 1.0f);
    EXPECT_NEAR(r.fx.getDelayWetGain(), 0.36f, 1e-6f);
    EXPECT_FLOAT_EQ(r.fx.getKeptDelayGain(), 1.0f);
    EXPECT_NEAR(r.fx.getReverbGain(), 0.16f, 1e-6f);
    EXPECT_FLOAT_EQ(r.fx.getDryMixGain(), 1.0f);
    EXPECT_FLOAT_EQ(r.fx.getWetMixGain(), 1.0f);

    SynthMultiRig dry;
    dry.set({ { SM::kDelayOn, 0.0f }, { SM::kReverbOn, 0.0f }, { SM::kCompOn, 0.0f }, { SM::kMix, 1.0f } });
    dry.prepare();
    // Below the level where the stage compressor (running at no drive) starts to bend.
    const PartSignal in = dry.rig.sine(330.0, 0.1f, dry.frames(0.5));
    const PartSignal out = dry.run(in);
    EXPECT_EQ(dry.fx.getWetMixGain(), 0.0f);
    float worst = 0.0f;
    // Compared index by index, so the dry path may neither change the level nor add a single
    // sample of delay.
    for (std::size_t i = 0; i < in.left.size(); ++i)
        worst = std::max(worst, std::fabs(out.left[i] - in.left[i]));
    EXPECT_LT(worst, 5e-4f);
}

// The make-up is a plain factor with 1 as no change: 199.3 is about 46 dB and the sidechain cap of
// 12 about 21.6 dB. The second part measures the effect on real tones.
TEST(SynthMulti, TheCompressorReducesGainWithItsMakeUp)
{
    SynthMultiRig r;
    r.set({ { SM::kCompDepth, 1.0f }, { SM::kCompRouting, 1.0f } }); // Del+Rev
    r.prepare();
    EXPECT_NEAR(r.fx.getMakeUpTarget(), 199.3f, 0.2f);
    r.fx.setParameter(SM::kCompRouting, 0.5f); // Sidechain: capped
    EXPECT_FLOAT_EQ(r.fx.getMakeUpTarget(), 12.0f);
    r.fx.setParameter(SM::kCompOn, 0.0f);
    EXPECT_FLOAT_EQ(r.fx.getMakeUpTarget(), 1.0f);

    // Mix routing on the dry path: 34 dB between the inputs come out much closer.
    auto level = [](float amplitude, bool on) {
        // Delay and reverb are off, so the tone reaches the output on the dry path alone. The two
        // amplitudes used below, 0.5 and 0.01, lie 34 dB apart.
        SynthMultiRig m;
        m.set({ { SM::kDelayOn, 0.0f }, { SM::kReverbOn, 0.0f }, { SM::kMix, 1.0f }, { SM::kCompOn, on ? 1.0f : 0.0f },
                { SM::kCompDepth, 1.0f } });
        m.prepare();
        const PartSignal out = m.run(m.rig.sine(440.0, amplitude, m.frames(1.0)));
        return 20.0 * std::log10(rmsLinear(out.left, m.frames(0.5), out.left.size()));
    };
    const double quietOff = level(0.01f, false), loudOff = level(0.5f, false);
    const double quietOn = level(0.01f, true), loudOn = level(0.5f, true);
    EXPECT_NEAR(loudOff - quietOff, 34.0, 1.5);
    // The gap must shrink from at least 32.5 dB to under 20. The next check makes sure that this
    // comes partly from lifting the quiet tone and not just from lowering the loud one.
    EXPECT_LT(loudOn - quietOn, 20.0);
    EXPECT_GT(quietOn, quietOff + 6.0) << "the make-up lifts quiet input";
}

// The reverb alone: a tail that decays; Pre-Del 1 delays it by (int)(0.25 × rate) samples.
TEST(SynthMulti, TheReverbRingsAndThePreDelayShiftsIt)
{
    auto render = [](float preDelay) {
        SynthMultiRig r(48000.0f);
        r.set({ { SM::kDelayOn, 0.0f }, { SM::kPitchOn, 0.0f }, { SM::kCompOn, 0.0f }, { SM::kWetEqOn, 0.0f },
                { SM::kEnvMixOn, 0.0f }, { SM::kMix, 1.0f }, { SM::kReverbMix, 1.0f }, { SM::kPreDelay, preDelay } });
        r.prepare();
        // The target is known right after the prepare: 0.25 s × 48000 = 12000 samples for the full
        // knob.
        EXPECT_EQ(r.fx.getPreDelayTarget(), preDelay > 0.0f ? 12000 : 0);
        return r.run(r.click(r.frames(3.0), r.frames(0.1)));
    };
    const PartSignal direct = render(0.0f);
    const PartSignal later = render(1.0f);
    const std::size_t click = 4800;
    // Early covers 0.1 to 0.5 s after the click and late 1.5 to 2 s. Both are needed, as the late
    // part must be weaker but not yet gone.
    const double early = rmsLinear(direct.left, click + 4800, click + 24000);
    const double late = rmsLinear(direct.left, click + 72000, click + 96000);
    EXPECT_GT(early, 1e-3);
    EXPECT_LT(late, 0.5 * early);
    EXPECT_GT(late, 1e-6) << "a tail, not a click";
    const std::size_t onset = smFirstAbove(direct.left, 1e-4f, 0);
    // smFirstAbove returns the vector's size when nothing crosses the threshold, so without this
    // check a silent render would give a meaningless onset.
    ASSERT_LT(onset, direct.left.size());
    EXPECT_LT(synthPeak(later.left, 0, onset + 12000 - 1), 1e-4f);
    // The shift must be exact to the sample: the pre-delay moves the reverb without altering how
    // it begins.
    EXPECT_EQ(smFirstAbove(later.left, 1e-4f, 0), onset + 12000);
}

// A sine at full scale with the threshold knob at its lowest, shown as -12.0 dB, must settle near
// a peak of 0.25. The first 0.2 s are left out while the limiter takes hold.
TEST(SynthMulti, TheOutputLimiterHoldsAFullScaleSineNearItsThreshold)
{
    SynthMultiRig r;
    r.set({ { SM::kDelayOn, 0.0f }, { SM::kReverbOn, 0.0f }, { SM::kCompOn, 0.0f }, { SM::kOutLimit, 0.0f } });
    r.prepare();
    const PartSignal out = r.run(r.rig.sine(220.0, 1.0f, r.frames(1.0)));
    const float peak = synthPeak(out.left, r.frames(0.2), out.left.size());
    EXPECT_NEAR(peak, std::pow(10.0f, -12.05f / 20.0f), 0.01f);
}

// Measures single frequencies on the dry path for the channel EQ and on the wet path for the high
// pass, as each filter sits on its own path.
TEST(SynthMulti, TheChannelEqAndTheWetHighPassShapeTheirProbeFrequencies)
{
    auto level = [](double hz, std::initializer_list<std::pair<int, float>> settings) {
        SynthMultiRig r;
        r.set({ { SM::kDelayOn, 0.0f }, { SM::kReverbOn, 0.0f }, { SM::kCompOn, 0.0f }, { SM::kMix, 1.0f } });
        // The caller's settings come after the common ones and so win over them.
        r.set(settings);
        r.prepare();
        const PartSignal out = r.run(r.rig.sine(hz, 0.1f, r.frames(0.6)));
        return 20.0 * std::log10(rmsLinear(out.left, r.frames(0.3), out.left.size()) / (0.1 / std::sqrt(2.0)));
    };
    const double lowBoost = level(60.0, { { SM::kEqOn, 1.0f }, { SM::kEqLowGain, 1.0f } });
    const double midUntouched = level(3000.0, { { SM::kEqOn, 1.0f }, { SM::kEqLowGain, 1.0f } });
    // The band gain stays at full while the depth is 0, so a flat result proves that the depth
    // scales the gain in the sound as well as in the module's parameter.
    const double flat = level(60.0, { { SM::kEqOn, 1.0f }, { SM::kEqLowGain, 1.0f }, { SM::kEqDepth, 0.0f } });
    EXPECT_GT(lowBoost, 10.0);
    EXPECT_NEAR(midUntouched, 0.0, 1.5);
    EXPECT_NEAR(flat, 0.0, 0.5);

    // The wet path alone (delay taps of a steady tone): the high pass at 6 kHz takes a 200 Hz tone away.
    auto wet = [](float highPass) {
        SynthMultiRig r;
        r.delayOnly();
        r.set({ { SM::kWetEqOn, 1.0f }, { SM::kWetHighPass, highPass }, { SM::kDelTime, 0.05f } });
        r.prepare();
        const PartSignal out = r.run(r.rig.sine(200.0, 0.2f, r.frames(1.0)));
        return rmsLinear(out.left, r.frames(0.5), out.left.size());
    };
    EXPECT_LT(20.0 * std::log10(wet(1.0f) / wet(0.0f)), -20.0);
}

// Controller 120 (and data id 81) empties the delay lines at the next block; the tank rings on.
TEST(SynthMulti, AllSoundOffClearsTheLinesButNotTheReverb)
{
    auto render = [](bool clear) {
        SynthMultiRig r(48000.0f);
        r.set({ { SM::kPitchOn, 0.0f }, { SM::kCompOn, 0.0f }, { SM::kMix, 1.0f }, { SM::kDelayMix, 0.5f },
                { SM::kReverbMix, 0.5f }, { SM::kDelTime, 0.2f } });
        r.prepare();
        // The click sits at sample 2400 and this part ends at 4800, so the message arrives while
        // the click is still in the line, before its first echo.
        PartSignal out = r.run(r.click(r.frames(0.1), r.frames(0.05)));
        if (clear) {
            const std::uint8_t message[3] = { 0xB0, 120, 0 };
            EXPECT_TRUE(r.fx.handleMidi(message));
            EXPECT_TRUE(r.fx.clearRequested());
        }
        const PartSignal rest = r.run(PartRig::silence(r.frames(1.0)));
        // Joined into one signal, so that positions count from the start of the first part.
        out.left.insert(out.left.end(), rest.left.begin(), rest.left.end());
        return std::make_pair(out, static_cast<std::size_t>(r.fx.getTaps().feedback) + 1);
    };
    const auto [kept, d] = render(false);
    const auto [cleared, d2] = render(true);
    const std::size_t echo = 2400 + d;
    EXPECT_GT(synthPeak(kept.left, echo - 4, echo + 32), 0.1f);
    // The cleared render need not be silent here, because the reverb tail sounds at the same
    // place; it only has to lose the echo, hence half the level as the limit.
    EXPECT_LT(synthPeak(cleared.left, echo - 4, echo + 32), 0.5f * synthPeak(kept.left, echo - 4, echo + 32));
    EXPECT_GT(rmsLinear(cleared.left, 4800 + 2400, 4800 + 4800), 1e-4) << "the tank rings on";

    SynthMultiRig r;
    EXPECT_TRUE(r.fx.setData(SM::kClearDataId, nullptr, 0));
    EXPECT_FALSE(r.fx.setData(SM::kClearDataId + 1, nullptr, 0));
    // The same MIDI entry also takes the patch's own event record through a byte pointer, and must
    // find controller 120 in it as it does in raw MIDI bytes.
    Z5MidiEvent patchController;
    patchController.code = MidiEventCode::kController;
    patchController.data1 = 120;
    r.prepare();
    // The request made by setData above is still waiting, so a block has to serve it before the
    // record's effect can be seen.
    r.run(PartRig::silence(128));
    EXPECT_FALSE(r.fx.clearRequested());
    EXPECT_TRUE(r.fx.handleMidi(reinterpret_cast<const std::uint8_t*>(&patchController)));
    EXPECT_TRUE(r.fx.clearRequested());
}

// Once the input has been marked silent for long enough, the chain reports silent output and skips
// writing. A caller must then go by the flag and not by the buffer contents.
TEST(SynthMulti, InputSilentLongerThanItsTailLeavesTheOutputsUntouched)
{
    SynthMultiRig r;
    r.set({ { SM::kDelayOn, 0.0f }, { SM::kReverbOn, 0.0f } }); // nothing rings past the input
    r.prepare();
    r.run(r.rig.sine(440.0, 0.5f, r.frames(0.2)));
    const std::size_t tail = r.frames(4.1);
    std::vector<float> inL(128, 0.0f), inR(128, 0.0f), outL(128), outR(128);
    float* ins[2] = { inL.data(), inR.data() };
    float* outs[2] = { outL.data(), outR.data() };
    std::uint64_t flags = 0;
    for (std::size_t at = 0; at < tail; at += 128) {
        // The flags word goes in and comes back changed, so it is set afresh before each block.
        flags = ProcessFlags::kInputSilent;
        r.fx.process(ins, outs, 128, &flags, 0);
    }
    EXPECT_NE(flags & ProcessFlags::kOutputSilent, 0u);
    // 7 is a marker no silent block would write: if the chain cleared the buffers instead of
    // leaving them, the checks below would find 0.
    std::fill(outL.begin(), outL.end(), 7.0f);
    flags = ProcessFlags::kInputSilent;
    r.fx.process(ins, outs, 128, &flags, 0);
    EXPECT_NE(flags & ProcessFlags::kOutputSilent, 0u);
    EXPECT_EQ(outL[0], 7.0f);
    EXPECT_EQ(outL[127], 7.0f);
}

// Switches on the optional stages first so that their code runs too. The helper also counts a
// second prepare, which must manage with the memory of the first at the same rate and block size.
TEST(SynthMulti, TheAudioPathAllocatesNothingAfterPrepare)
{
    SynthMultiRig r(48000.0f, 128);
    r.set({ { SM::kDistOn, 1.0f }, { SM::kMod1On, 1.0f }, { SM::kMod2On, 1.0f }, { SM::kEqOn, 1.0f },
            { SM::kAutoClearOn, 1.0f }, { SM::kOutLimit, 0.5f } });
    r.prepare();
    // The values walk over the eleven steps 0 to 1.0 in mixed order: index 0 gives 0, index 1
    // gives 0.7 and index 2 gives 0.3. Mode switches are thus part of what is counted.
    const std::size_t allocations = smAllocationsAfterPrepare(
        r, [](int i) { return static_cast<float>((i * 7) % 11) / 10.0f; },
        [&] {
            const std::uint8_t message[3] = { 0xB0, 120, 0 };
            r.fx.handleMidi(message);
            r.fx.setData(SM::kClearDataId, nullptr, 0);
            for (const std::uint32_t id : { fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"),
                                            fourCharCode("omtr"), fourCharCode("envF"), fourCharCode("trig") })
                r.fx.getData(id, nullptr);
        });
    EXPECT_EQ(allocations, 0u);
}

// The first version's meters: each reads the largest magnitude since the last read as
// max(20 log10 peak, −100 dB) / 100 + 1 and halves it; a prepare empties them.
TEST(SynthMulti, TheMetersReadTheirPeaksInDecibelsAndHalveOnEachRead)
{
    SynthMultiRig r;
    r.prepare();
    PartSignal in = PartRig::silence(128);
    in.left[10] = 0.5f;
    // Negative on purpose: the meter must take the magnitude.
    in.right[20] = -0.25f;
    r.run(in);
    // Each call halves the stored peak, so the order and number of reads matter. A missing value
    // turns into -1, which no real reading can be, as the scale ends at 0.
    const auto read = [&](std::uint32_t id) {
        std::int64_t size = 0;
        const auto* v = static_cast<const float*>(r.fx.getData(id, &size));
        EXPECT_EQ(size, 4) << id;
        return v != nullptr ? *v : -1.0f;
    };
    const auto shown = [](float peak) { return std::max(20.0f * std::log10(peak), -100.0f) / 100.0f + 1.0f; };
    const std::uint32_t inputLeft = fourCharCode("imtl"), inputRight = fourCharCode("imtr");
    // A peak of 0.5 is -6.02 dB and reads 0.9398; the second read sees 0.25, -12.04 dB, and gives
    // 0.8796. The right side still starts from its own 0.25, so reading one meter leaves the other
    // alone.
    EXPECT_NEAR(read(inputLeft), shown(0.5f), 1e-6f);
    EXPECT_NEAR(read(inputLeft), shown(0.25f), 1e-6f);
    EXPECT_NEAR(read(inputRight), shown(0.25f), 1e-6f);
    EXPECT_NEAR(read(inputRight), shown(0.125f), 1e-6f);
    // Kept in a variable because a second read would already return the halved peak.
    const float outputLeft = read(fourCharCode("omtl"));
    EXPECT_GT(outputLeft, shown(0.05f)) << "the dry click";
    EXPECT_LT(read(fourCharCode("omtl")), outputLeft);
    // An emptied meter has a peak of 0, whose level is held at -100 dB and so reads exactly 0.
    r.prepare();
    for (const std::uint32_t id : { inputLeft, inputRight, fourCharCode("omtl"), fourCharCode("omtr") })
        EXPECT_EQ(read(id), 0.0f) << id;
}
