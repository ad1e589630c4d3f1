/*
 * Checks an effect that captures an input sample once per hold period and repeats it until the
 * next. The period follows from a base frequency, taken from a parameter or from the played note,
 * together with transposition, pitch bend and a rate divider. Tests render a short block after a
 * change and then read the period from the voice. Rising ramps make captures countable, because no
 * two input samples are equal. A countdown in the voice carries the capture clock across blocks,
 * and it must stay bounded and keep time even when nothing is rendered.
 */
#include "engine/modules/effects/builtin/distortion/SampleAndHoldEffect.h"

#include "engine/model/VorNoteNames.h"
#include "framework/voices/TuningScale.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::SampleAndHoldEffect;
using SampleAndHoldEffectVoice = SampleAndHoldEffect::Voice;

namespace {

class SampleAndHoldEffectTest : public SingletonFixture {
protected:
    // Prefers the note voice left by a per-voice start and otherwise looks up the first active
    // voice, so the same helper serves both levels. It can return null at the global level.
    SampleAndHoldEffectVoice* voice()
    {
        if (rig.noteVoice != nullptr)
            return static_cast<SampleAndHoldEffectVoice*>(rig.noteVoice);
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<SampleAndHoldEffectVoice*>(lease->getActiveVoice(0)) : nullptr;
    }

    SampleAndHoldEffect& hold() { return *static_cast<SampleAndHoldEffect*>(rig.effect.get()); }

    static float defaultFrequency(float note) { return Vudarar::TuningScale::getDefault().getNoteFrequency(note); }

    // Rises by 1/1024 per sample, which float holds exactly, and starts above zero. Every sample
    // is therefore distinct and cannot be mistaken for an empty hold.
    static std::vector<float> ramp(int frames)
    {
        std::vector<float> out(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            out[static_cast<std::size_t>(i)] = static_cast<float>(i + 1) / 1024.0f;
        return out;
    }

    // How many distinct values the output of a ramp holds over `frames` samples.
    std::size_t capturesOver(int frames)
    {
        // A set counts values and not changes, which is enough here because the input never
        // returns to an earlier value.
        const std::vector<float> output = rig.process(ramp(frames));
        return std::set<float>(output.begin(), output.end()).size();
    }

    EffectRig rig { SampleAndHoldEffect::kTag };
};

// Distinct output values one capture can make through the two half-band stages.
constexpr std::size_t kStageSmear = 8;

// A layer whose channels report a settable pitch bend.
class BendingLayer : public TestLayer {
public:
    using TestLayer::TestLayer;
    float getPitchBend(int channel) override { return bends[channel]; }
    // One bend in semitones for each channel, all zero until a test writes to them.
    float bends[SampleAndHoldEffect::kChannels] = {};
};

} // namespace

TEST_F(SampleAndHoldEffectTest, TheFactoryCreatesItWithItsParametersAndDisplays)
{
    ASSERT_NE(dynamic_cast<SampleAndHoldEffect*>(rig.effect.get()), nullptr);
    EXPECT_STREQ(rig.effect->getPluginInfo()->displayName, "Sample And Hold");
    ASSERT_EQ(rig.effect->getNumParameters(), 10);
    const char* names[] = { "Src", "Base", "Coarse", "Fine", "Shift" };
    const float defaults[] = { 0.0f, 0.5f, 0.5f, 0.5f, 0.5f };
    const bool bipolar[] = { false, false, true, true, true };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rig.effect->getParameterName(5 + i), names[i]);
        EXPECT_EQ(rig.effect->getParameterDefault(5 + i), defaults[i]) << names[i];
        EXPECT_EQ(rig.effect->isParameterBipolar(5 + i), bipolar[i]) << names[i];
    }
    struct Display {
        int index;
        float value;
        std::string text;
    };
    // Stepped values round to the nearest step: Src covers three steps, so 0.8333 gives 2.4999 and
    // shows -2, while 0.84 gives 2.52 and shows -3. Coarse at 0.26 is -11.52 semitones and shows
    // -12. Shift is continuous and prints its fraction.
    const Display displays[] = {
        { 5, 0.0f, "0" },      { 5, 0.2f, "-1" },     { 5, 0.5f, "-2" },     { 5, 0.8333f, "-2" },
        { 5, 0.84f, "-3" },    { 5, 1.0f, "-3" },     { 7, 0.0f, "-24" },    { 7, 0.5f, "0" },
        { 7, 1.0f, "24" },     { 7, 0.26f, "-12" },   { 8, 0.5f, "0" },      { 8, 1.0f, "50" },
        { 8, 0.0f, "-50" },    { 9, 0.0f, "-24.000000" }, { 9, 1.0f, "24.000000" },
        { 6, 0.5f, VorNoteNames::getNoteName(rig.effect->getProject(), 64) },
        { 6, 1.0f, VorNoteNames::getNoteName(rig.effect->getProject(), 127) },
    };
    for (const Display& d : displays)
        EXPECT_EQ(rig.effect->getParameterDisplay(d.index, d.value), d.text) << d.index << " " << d.value;
    // Sweeps the range in steps of 0.01 so that the displayed semitone and the one from coarseOf
    // cannot round differently.
    for (float v = 0.0f; v <= 1.0f; v += 0.01f)
        EXPECT_EQ(rig.effect->getParameterDisplay(7, v), std::to_string(SampleAndHoldEffect::coarseOf(v))) << v;
}

TEST_F(SampleAndHoldEffectTest, DefaultsHoldAtNoteSixtyThreeAndAHalf)
{
    rig.start();
    rig.process(ramp(16));
    ASSERT_NE(voice(), nullptr);
    // Base is the value times 127 and is not rounded for the sound, so 0.5 means note 63.5,
    // although its display names note 64. That is about 320 Hz, or a period near 137.7 samples.
    EXPECT_FLOAT_EQ(voice()->getBaseFrequency(), defaultFrequency(63.5f));
    EXPECT_EQ(voice()->getTranspositionRatio(), 1.0f);
    EXPECT_EQ(voice()->getSrcFactor(), 1.0f);
    EXPECT_FLOAT_EQ(voice()->getPeriod(), 44100.0f / defaultFrequency(63.5f));
}

TEST_F(SampleAndHoldEffectTest, ParametersSetTheHoldFrequency)
{
    const float base = 44100.0f / defaultFrequency(63.5f);
    struct Case {
        int index;
        float value;
        float period;
    };
    // Src multiplies the period by a power of two: 0.8 rounds to two steps and gives 4, the same
    // as 0.5. Coarse at 1.0 raises the pitch by 24 semitones and so divides the period by 4, and
    // Shift at 0.0 does the reverse. Fine at 1.0 adds half a semitone.
    const Case cases[] = {
        { SampleAndHoldEffect::kSrc, 1.0f, base * 8.0f },
        { SampleAndHoldEffect::kSrc, 0.5f, base * 4.0f },
        { SampleAndHoldEffect::kSrc, 0.8f, base * 4.0f },
        { SampleAndHoldEffect::kFine, 1.0f, base / std::exp2(0.5f / 12.0f) },
        { SampleAndHoldEffect::kCoarse, 1.0f, base / 4.0f },
        { SampleAndHoldEffect::kShift, 0.0f, base * 4.0f },
        { SampleAndHoldEffect::kBase, 69.0f / 127.0f, 44100.0f / 440.0f },
    };
    for (const Case& c : cases) {
        rig.start();
        rig.set(c.index, c.value);
        rig.process(ramp(8));
        EXPECT_NEAR(voice()->getPeriod(), c.period, c.period * 1e-5f) << c.index << " " << c.value;
        // Puts the parameter back to its default so that each row differs from the base period in
        // one parameter only.
        rig.set(c.index, rig.effect->getParameterDefault(c.index));
    }
}

TEST_F(SampleAndHoldEffectTest, FollowingTheNotesPitchIgnoresBase)
{
    ASSERT_TRUE(rig.setSettings(R"({"followNotesPitch": true})"));
    rig.start(VorPlugin::kPerVoiceLevel);
    ASSERT_NE(rig.noteVoice, nullptr);
    // Note 69 is 440 Hz in the default tuning, and the later note 81 lies an octave above it.
    rig.noteVoice->setNoteAndVelocity(69, 100);
    rig.process(ramp(8));
    EXPECT_FLOAT_EQ(voice()->getBaseFrequency(), 440.0f);
    EXPECT_FLOAT_EQ(voice()->getPeriod(), 44100.0f / 440.0f);
    rig.set(SampleAndHoldEffect::kBase, 0.1f);
    rig.process(ramp(8));
    EXPECT_FLOAT_EQ(voice()->getPeriod(), 44100.0f / 440.0f);
    // A new note on the same voice must move the base frequency too, not just the first note after
    // the start.
    rig.noteVoice->noteOn(0, 81, 100);
    rig.process(ramp(8));
    EXPECT_FLOAT_EQ(voice()->getBaseFrequency(), 880.0f);
}

TEST_F(SampleAndHoldEffectTest, TheGlobalVoiceDoesNotFollowItsOwnNote)
{
    ASSERT_TRUE(rig.setSettings(R"({"followNotesPitch": true})"));
    rig.start();
    rig.process(ramp(8));
    // The global voice has no note to follow, so with following switched on it stays at its
    // initial frequency and does not fall back to the Base parameter.
    EXPECT_EQ(voice()->getBaseFrequency(), SampleAndHoldEffectVoice::kInitialBaseFrequency);
    EXPECT_FLOAT_EQ(voice()->getPeriod(), 44100.0f / SampleAndHoldEffectVoice::kInitialBaseFrequency);
}

TEST_F(SampleAndHoldEffectTest, CapturesPassTheInputAndHoldItAtTheDryWet)
{
    rig.start();
    rig.set(SampleAndHoldEffect::kBase, 69.0f / 127.0f); // period 100.227
    const std::vector<float> input = ramp(1000);
    const std::vector<float> output = rig.process(input);
    EXPECT_EQ(output[0], input[0]);
    std::size_t captures = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        // On the ramp the output equals the input only at a capture; any other sample must repeat
        // the one before it.
        if (output[i] == input[i])
            ++captures;
        else
            ASSERT_EQ(output[i], output[i - 1]) << i;
    }
    // Captures fall at 0, 100.2, 200.5 and so on up to 902.0. The next would come at 1002.3, after
    // the block, which leaves ten.
    EXPECT_EQ(captures, 10u);

    rig.start();
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    EXPECT_EQ(rig.process(input), input);
}

TEST_F(SampleAndHoldEffectTest, PitchBendWithoutALayerUsesTheInstrumentRanges)
{
    ASSERT_TRUE(rig.setSettings(R"({"followPitchBend": true})"));
    rig.start();
    rig.process(ramp(8));
    const float period = voice()->getPeriod();
    struct Case {
        std::int32_t up;
        std::int32_t down;
        float value;
        float semitones;
    };
    // Up and down have separate ranges: with 5 and 3, a bend of 1.0 gives +5 semitones, 0.0 gives
    // -3 and the centre gives 0.
    const Case cases[] = { { 2, 2, 1.0f, 2.0f }, { 5, 3, 1.0f, 5.0f }, { 5, 3, 0.0f, -3.0f }, { 5, 3, 0.5f, 0.0f } };
    for (const Case& c : cases) {
        rig.instrument.bendUp = c.up;
        rig.instrument.bendDown = c.down;
        rig.effect->pitchBend(0, c.value);
        EXPECT_EQ(hold().getPitchBendSemitones(0), c.semitones) << c.value;
        rig.process(ramp(8));
        EXPECT_NEAR(voice()->getPeriod(), period / std::exp2(c.semitones / 12.0f), period * 1e-5f) << c.value;
    }
    // Without "followPitchBend" the bend is ignored.
    ASSERT_TRUE(rig.setSettings(R"({})"));
    // This nudge is 0.01 cent, which moves the period by about six parts in a million, well inside
    // the tolerance below.
    rig.set(SampleAndHoldEffect::kFine, 0.5001f);
    rig.process(ramp(8));
    EXPECT_NEAR(voice()->getPeriod(), period, period * 1e-4f);
}

TEST_F(SampleAndHoldEffectTest, InsideALayerTheBendFollowsTheLayerEachControlPeriod)
{
    BendingLayer layer(&rig.instrument, "layer");
    rig.effect->setOwnerLayer(&layer);
    ASSERT_TRUE(rig.setSettings(R"({"followPitchBend": true})"));
    rig.start();
    rig.process(ramp(8));
    const float period = voice()->getPeriod();
    layer.bends[0] = 1.5f;
    layer.bends[3] = -7.0f;
    // The control-rate step is what copies the layer's bends into the effect, so it has to run
    // before they are read. Channels 0 and 3 differ to show that each keeps its own bend.
    rig.effect->processControlRate();
    EXPECT_EQ(hold().getPitchBendSemitones(0), 1.5f);
    EXPECT_EQ(hold().getPitchBendSemitones(3), -7.0f);
    EXPECT_FLOAT_EQ(hold().getPitchBendRatio(3), std::exp2(-7.0f / 12.0f));
    rig.process(ramp(8));
    EXPECT_NEAR(voice()->getPeriod(), period / std::exp2(1.5f / 12.0f), period * 1e-5f);
    // The layer is local while the rig lives on in the fixture, so the effect must let go of it
    // before it is destroyed.
    rig.effect->setOwnerLayer(nullptr);
}

TEST_F(SampleAndHoldEffectTest, TheOversampledPathKeepsAConstant)
{
    ASSERT_TRUE(rig.setSettings(R"({"oversample": true})"));
    rig.start();
    rig.set(SampleAndHoldEffect::kBase, 1.0f);
    const std::vector<float> output = rig.process(std::vector<float>(512, 0.625f));
    // The first 16 samples are left out because the half-band filters are still filling from
    // silence.
    for (std::size_t i = 16; i < output.size(); ++i)
        ASSERT_NEAR(output[i], 0.625f, 1e-6f) << i;
}

TEST_F(SampleAndHoldEffectTest, AHoldFasterThanTheRateLeavesNoBacklogOfCaptures)
{
    for (bool oversampled : { false, true }) {
        SCOPED_TRACE(oversampled ? "x4" : "plain");
        ASSERT_TRUE(rig.setSettings(oversampled ? R"({"oversample": true})" : R"({})"));
        rig.start();
        // About 12.5 kHz × 16: far above the sample rate.
        rig.set(SampleAndHoldEffect::kBase, 1.0f);
        rig.set(SampleAndHoldEffect::kCoarse, 1.0f);
        rig.set(SampleAndHoldEffect::kShift, 1.0f);
        // Coarse and Shift each multiply by 4, so the hold asks for about 200 kHz, more than even
        // the fourfold rate of 176.4 kHz. A clock that merely subtracted would fall further behind
        // for this whole second.
        rig.process(std::vector<float>(44100, 0.1f));
        EXPECT_GE(voice()->getCountdown(), 0.0f);
        rig.set(SampleAndHoldEffect::kBase, 69.0f / 127.0f);
        rig.set(SampleAndHoldEffect::kCoarse, 0.5f);
        rig.set(SampleAndHoldEffect::kShift, 0.5f);
        // Full wet is needed for the count: if any dry ramp were mixed in, nearly every sample
        // would be a new value.
        rig.set(VorEffect::kDryWetParameter, 1.0f);
        const float period = 44100.0f / 440.0f;
        // The first capture comes within one period, then one every period (at four times the
        // rate each capture spreads over the few samples the half-band stages smear it across).
        const std::size_t holds = 1000u / static_cast<std::size_t>(period) + 2;
        EXPECT_LE(capturesOver(1000), oversampled ? holds * kStageSmear : holds);
        EXPECT_LE(voice()->getCountdown(), period);
    }
}

TEST_F(SampleAndHoldEffectTest, AsleepTheCaptureClockLandsWhereRenderingSilenceWouldHavePutIt)
{
    // One rig renders silence; the other is advanced over the same spans as a sleeping layer
    // advances it. Holds slower than a frame, near it and far faster than the rate.
    EffectRig asleep { SampleAndHoldEffect::kTag };
    // Takes the rig as an argument because the fixture's own helper only sees the first one.
    const auto voiceOf = [](EffectRig& r) {
        Vudarar::VoiceManagerLease lease(r.effect.get());
        return static_cast<SampleAndHoldEffectVoice*>(lease->getActiveVoice(0));
    };
    struct Case {
        float base;
        float coarse;
    };
    // The rows give periods of roughly 21,600, 100, 12 and 0.88 samples. The first is longer than
    // several spans, and the last needs more than one capture per sample at the plain rate.
    const Case cases[] = { { 0.0f, 0.0f }, { 69.0f / 127.0f, 0.5f }, { 0.83f, 0.5f }, { 1.0f, 1.0f } };
    constexpr int kSpans = 20;
    constexpr int kSpan = 4410;
    for (bool oversampled : { false, true })
        for (const auto& c : cases) {
            for (EffectRig* r : { &rig, &asleep }) {
                ASSERT_TRUE(r->setSettings(oversampled ? R"({"oversample": true})" : R"({})"));
                r->start();
                r->set(SampleAndHoldEffect::kBase, c.base);
                r->set(SampleAndHoldEffect::kCoarse, c.coarse);
                // Both rigs render the same ramp first, so their clocks start the comparison from
                // the same point partway through a hold.
                r->process(ramp(1000));
            }
            for (int span = 0; span < kSpans; ++span) {
                rig.process(std::vector<float>(kSpan, 0.0f));
                static_cast<SampleAndHoldEffect*>(asleep.effect.get())->advanceAsleep(0, kSpan);
                // Equality is exact and checked after each of the 20 spans, so even a rounding
                // difference that builds up slowly fails the test.
                ASSERT_EQ(voiceOf(asleep)->getCountdown(), voiceOf(rig)->getCountdown())
                    << oversampled << " " << c.base << " " << span;
            }
        }
}

TEST_F(SampleAndHoldEffectTest, SettingsReadBackAndBadValuesTakeTheDefaults)
{
    ASSERT_TRUE(rig.setSettings(R"({"oversample": true, "followNotesPitch": true, "followPitchBend": true,)"
                                R"( "useGlobalTuningScale": true})"));
    EXPECT_TRUE(hold().isOversampled());
    EXPECT_TRUE(hold().usesGlobalTuningScale());
    const picojson::value stored = rig.settingsState();
    // Clears the flags in between, so the values read afterwards can only come from the stored
    // state.
    ASSERT_TRUE(rig.setSettings(R"({})"));
    ASSERT_TRUE(rig.setSettings(stored.serialize()));
    EXPECT_TRUE(hold().followsNotesPitch());
    EXPECT_TRUE(hold().followsPitchBend());
    const char* bad[] = { R"({"oversample": 1, "followNotesPitch": "yes", "followPitchBend": null})", R"([true])",
                          R"(false)" };
    for (const char* json : bad) {
        // Starts each round with the flags switched on, so a false afterwards shows that the bad
        // input reset them. The call still reports success, and numbers, strings, null and roots
        // that are not objects all count as missing.
        ASSERT_TRUE(rig.setSettings(stored.serialize()));
        ASSERT_TRUE(rig.setSettings(json)) << json;
        EXPECT_FALSE(hold().isOversampled()) << json;
        EXPECT_FALSE(hold().followsNotesPitch()) << json;
        EXPECT_FALSE(hold().followsPitchBend()) << json;
        EXPECT_FALSE(hold().usesGlobalTuningScale()) << json;
    }
}

TEST_F(SampleAndHoldEffectTest, VoicesAreAlignedForTheirVectors)
{
    rig.start(VorPlugin::kPerVoiceLevel);
    ASSERT_NE(rig.noteVoice, nullptr);
    // Checks the address of a note voice from the pool, since vector members aligned to 32 bytes
    // are only aligned if the voice itself is.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(rig.noteVoice) % 32, 0u);
}
