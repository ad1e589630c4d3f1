/*
 * Runs the pitch-shifting delay through a test rig: start it, set normalised parameters, process
 * samples, then check the output or the voice's ring, length, write index and taps. A Delay Size
 * value v stands for 0.01 + 0.99 × v seconds, truncated to whole frames, and the expected lengths
 * follow from that. Changes go in through the rig and are read back from the active voice, so
 * rig.start() has to come before the voice is inspected. The later cases separate what must
 * survive a change, such as ring contents and tap spacing, from what must be reset.
 */
#include "engine/modules/effects/builtin/time/GranularShifterEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::GranularShifterEffect;
using Voice = GranularShifterEffect::Voice;

namespace {

class GranularShifterEffectTest : public SingletonFixture {
protected:
    // Returns null when no lease is obtained. The lease ends with the call, so tests look the
    // voice up again after a change instead of keeping the pointer.
    Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    GranularShifterEffect& shifter() { return *static_cast<GranularShifterEffect*>(rig.effect.get()); }

    // Both the instrument and the effect take the rate; setting one alone would leave the two
    // disagreeing.
    void setRate(float rate)
    {
        rig.instrument.plugin->setSampleRate(rate);
        rig.effect->setSampleRate(rate);
    }

    // The phase restarts at zero on each call, so two calls in a row do not join smoothly. The
    // tap-spacing test can process twice this way because it reads positions, not sound.
    static std::vector<float> sine(double frequency, int frames, double rate = EffectRig::kSampleRate)
    {
        std::vector<float> out(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            out[static_cast<std::size_t>(i)] =
                static_cast<float>(0.5 * std::sin(2.0 * kTestPi * frequency * i / rate));
        return out;
    }

    // Taps keep a quarter of the length between neighbours.
    static void expectQuarterSpacing(const Voice& v)
    {
        const std::uint64_t length = v.getLength();
        // Adding the length before subtracting keeps the unsigned difference from wrapping below
        // zero once a tap has passed the end. With length 441 and taps 336 and 5, (5 + 441 - 336)
        // % 441 = 110, within one frame of 110.25.
        for (int head = 1; head < Voice::kHeads; ++head) {
            const std::uint64_t spacing = (v.getTap(head) + length - v.getTap(head - 1)) % length;
            EXPECT_NEAR(static_cast<double>(spacing), length / 4.0, 1.0) << head;
        }
    }

    // GoogleTest builds a new fixture for each test, so parameters and rates set in one test do
    // not reach the next.
    EffectRig rig { GranularShifterEffect::kTag };
};

} // namespace

TEST_F(GranularShifterEffectTest, TheFactoryCreatesItWithItsParametersAndDisplays)
{
    // The fixture's static casts rely on the tag creating exactly this type, so the test stops
    // here if it does not.
    ASSERT_NE(dynamic_cast<GranularShifterEffect*>(rig.effect.get()), nullptr);
    EXPECT_STREQ(rig.effect->getPluginInfo()->displayName, "GranularShifter");
    EXPECT_EQ(rig.effect->getSettings(), nullptr);
    ASSERT_EQ(rig.effect->getNumParameters(), 8);
    struct Case {
        int index;
        const char* name;
        float defaultValue;
    };
    const Case names[] = { { 5, "Fade Range", 0.5f }, { 6, "Delay Size", 0.5f }, { 7, "4 Taps", 1.0f } };
    for (const Case& c : names) {
        EXPECT_EQ(rig.effect->getParameterName(c.index), c.name);
        EXPECT_EQ(rig.effect->getParameterDefault(c.index), c.defaultValue) << c.name;
    }
    struct Display {
        int index;
        float value;
        const char* text;
    };
    // Delay Size 0.00606 gives 0.01 + 0.99 × 0.00606 = 0.0159994 s, shown rounded as 16.0 ms. The
    // taps switch needs a value above 0.5, so 0.5 itself still reads OFF.
    const Display displays[] = { { 6, 0.0f, "10.0 ms" },  { 6, 0.00606f, "16.0 ms" }, { 6, 0.5f, "505 ms" },
                                 { 6, 1.0f, "1.00 s" },   { 7, 0.5f, "OFF" },       { 7, 0.6f, "ON" },
                                 { 5, 0.5f, rig.effect->VorEffect::getParameterDisplay(5, 0.5f).c_str() } };
    for (const Display& d : displays)
        EXPECT_EQ(rig.effect->getParameterDisplay(d.index, d.value), d.text) << d.index << " " << d.value;
}

TEST_F(GranularShifterEffectTest, DelaySizeSetsTheLengthWithinTheOneSecondRing)
{
    rig.start();
    ASSERT_NE(voice(), nullptr);
    EXPECT_EQ(voice()->getRingFrames(), 44100u);
    struct Case {
        float value;
        std::uint32_t length;
    };
    // At 44.1 kHz, 0.5 gives 0.505 × 44100 = 22270.5, truncated to 22270. A value of 1 would give
    // the whole ring of 44100 frames, but the length stays one frame below it.
    const Case cases[] = { { 0.0f, 441 }, { 1.0f, 44099 }, { 0.5f, 22270 } };
    for (const Case& c : cases) {
        rig.set(GranularShifterEffect::kDelaySize, c.value);
        const Voice& v = *voice();
        EXPECT_EQ(v.getLength(), c.length) << c.value;
        EXPECT_EQ(v.getWriteIndex(), c.length - 1) << c.value;
        EXPECT_EQ(v.getTap(0), 0u);
        EXPECT_EQ(v.getTap(1), c.length / 4);
        EXPECT_EQ(v.getTap(2), c.length / 2);
        // Multiplying before dividing matters for lengths that four does not divide: 3 × 441 / 4
        // is 330, while 3 × (441 / 4) would also lose the remainder three times over in longer
        // cases such as 22270, giving 16701 instead of 16702.
        EXPECT_EQ(v.getTap(3), 3 * c.length / 4);
    }
}

TEST_F(GranularShifterEffectTest, HeadGainsFollowTheDistanceToTheWritePosition)
{
    struct Case {
        std::uint64_t tap;
        std::uint64_t write;
        std::uint32_t length;
        float fadeLength;
        float gain;
    };
    // The gain is the shorter way round the ring divided by the fade length, capped at 1. Tap 95
    // and write 10 in a ring of 100 are 15 apart across the wrap, so a fade of 20 gives 0.75. A
    // zero fade length gives full gain even where the two positions meet, with no division by
    // zero.
    const Case cases[] = {
        { 10, 10, 100, 20.0f, 0.0f },  { 15, 10, 100, 20.0f, 0.25f }, { 5, 10, 100, 20.0f, 0.25f },
        { 40, 10, 100, 20.0f, 1.0f },  { 95, 10, 100, 20.0f, 0.75f }, { 10, 95, 100, 20.0f, 0.75f },
        { 10, 10, 100, 0.0f, 1.0f },   { 11, 10, 100, 0.0f, 1.0f },   { 50, 10, 100, 60.0f, 40.0f / 60.0f }, { 60, 10, 100, 60.0f, 50.0f / 60.0f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Voice::headGain(c.tap, c.write, c.length, c.fadeLength), c.gain)
            << c.tap << " " << c.write << " " << c.fadeLength;
}

TEST_F(GranularShifterEffectTest, AZeroFadeLengthLeavesEveryHeadAtFullGain)
{
    // At 8 kHz the shortest delay is 80 frames and 80 × 0.01 truncates to 0.
    setRate(8000.0f);
    for (float taps : { 0.0f, 1.0f }) {
        rig.start();
        rig.set(GranularShifterEffect::kDelaySize, 0.0f);
        rig.set(GranularShifterEffect::kFadeRange, 0.0f);
        rig.set(GranularShifterEffect::kFourTaps, taps);
        ASSERT_EQ(voice()->getLength(), 80u);
        const std::vector<float> output = rig.process(std::vector<float>(400, 1.0f));
        // By frame 100 the 80-frame delay has been filled with ones, so the start-up silence is
        // gone. The same level of 2.0 is expected with the four-tap switch off and on.
        for (std::size_t i = 100; i < output.size(); ++i)
            ASSERT_FLOAT_EQ(output[i], 2.0f) << i << " taps " << taps;
    }
}

TEST_F(GranularShifterEffectTest, DryWetZeroPassesTheInputExactly)
{
    rig.start();
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    const std::vector<float> input = sine(441.0, 4096);
    // The comparison is exact, so at zero wet not even a rounding error from the delayed signal
    // may get in.
    EXPECT_EQ(rig.process(input), input);
}

TEST_F(GranularShifterEffectTest, ASineComesOutAnOctaveUp)
{
    for (float taps : { 0.0f, 1.0f }) {
        rig.start();
        rig.set(GranularShifterEffect::kFourTaps, taps);
        const std::vector<float> output = rig.process(sine(441.0, 65536));
        // The first 32768 frames are dropped. That is longer than the default delay of 22270
        // frames, so the measured half contains no start-up silence.
        const std::vector<float> settled(output.begin() + 32768, output.end());
        // Over 32768 samples the spectrum has a resolution of about 1.35 Hz, so the tolerance of 3
        // Hz is roughly two bins around twice the input frequency.
        EXPECT_NEAR(peakFrequency(settled, EffectRig::kSampleRate, 32768), 882.0, 3.0) << "taps " << taps;
        EXPECT_TRUE(allFiniteAndNormal(output));
    }
}

TEST_F(GranularShifterEffectTest, SwitchingFourTapsKeepsTheQuarterSpacing)
{
    rig.start();
    rig.set(GranularShifterEffect::kDelaySize, 0.1f);
    rig.set(GranularShifterEffect::kFourTaps, 0.0f);
    rig.process(sine(441.0, 3001));
    // All the heads are checked although the four-tap switch is off: those not in use must keep
    // moving too, or they would be out of place when switched in.
    expectQuarterSpacing(*voice());
    rig.set(GranularShifterEffect::kFourTaps, 1.0f);
    rig.process(sine(441.0, 777));
    expectQuarterSpacing(*voice());
}

TEST_F(GranularShifterEffectTest, DelaySizeChangesKeepTheRingAndRateChangesKeepTheSeconds)
{
    rig.start();
    rig.process(sine(441.0, 5000));
    // This is a copy, so the comparison below sees the contents from before the length changed.
    const std::vector<float> ring = voice()->getRingLeft();
    rig.set(GranularShifterEffect::kDelaySize, 0.2f);
    EXPECT_EQ(voice()->getRingLeft(), ring);
    // 0.208 × 44100 = 9172.8, truncated to 9172. The write index and the taps are set again from
    // the new length: 9171 is its last frame and 4586 its half.
    EXPECT_EQ(voice()->getLength(), 9172u);
    EXPECT_EQ(voice()->getWriteIndex(), 9171u);
    EXPECT_EQ(voice()->getTap(2), 4586u);

    setRate(48000.0f);
    EXPECT_EQ(voice()->getRingFrames(), 48000u);
    // 0.208 × 48000 is 9984, a whole number, where float rounding could tip the truncation either
    // way. The expected value is therefore computed in float as well.
    EXPECT_EQ(voice()->getLength(), static_cast<std::uint32_t>((0.01f + 0.99f * 0.2f) * 48000.0f));
}

// The module's voices may hold a second at 96 kHz: the ring a 192 kHz rate asks for is refused
// as memory that is not there, the input passes unchanged with one alert naming the module,
// and a rate that fits gives a working ring again.
TEST_F(GranularShifterEffectTest, ARefusedRingPassesTheInputWithOneAlert)
{
    constexpr std::size_t kFrameLimit = 96000;
    constexpr float kRefusedRate = 192000.0f;
    ScopedAlertSink alerts;
    rig.start();
    // The limit is set after the start, so the voice first has a normal ring and loses it on the
    // rate change.
    shifter().getVoiceMemory().setFrameLimit(kFrameLimit);
    const std::vector<float> input = sine(441.0, 1024);
    setRate(kRefusedRate);
    EXPECT_EQ(voice()->getRingFrames(), 0u);
    EXPECT_EQ(rig.process(input), input);
    // A second refusal at a still higher rate must not raise another alert; the one alert checked
    // below still names the first refused size.
    setRate(kRefusedRate * 2.0f);
    EXPECT_EQ(voice()->getRingFrames(), 0u);
    EXPECT_EQ(rig.process(input), input);
    // The checks that follow index the first request, so an empty list has to end the test here.
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->requests()[0].title, "GranularShifter");
    const std::string refusedFrames = std::to_string(static_cast<std::size_t>(kRefusedRate)) + " samples";
    EXPECT_NE(alerts->requests()[0].message.find(refusedFrames), std::string::npos) << alerts->requests()[0].message;
    setRate(44100.0f);
    EXPECT_EQ(voice()->getRingFrames(), 44100u);
    // Output that differs from the input shows that the new ring is really in use and the voice is
    // no longer passing the input through.
    EXPECT_NE(rig.process(input), input);
    EXPECT_EQ(alerts->count(), 1u);
}

// Prepared again, the heads start where a new voice has them: the note after plays the same
// whatever the instance played before.
TEST_F(GranularShifterEffectTest, PreparedAgainTheWriteIndexAndTheHeadsStartWhereANewVoiceHasThem)
{
    rig.start();
    rig.set(GranularShifterEffect::kDelaySize, 0.2f);
    const std::uint64_t startWrite = voice()->getWriteIndex();
    std::uint64_t startTaps[Voice::kHeads];
    for (int head = 0; head < Voice::kHeads; ++head)
        startTaps[head] = voice()->getTap(head);
    rig.process(sine(441.0, 3001));
    // Without this check the comparisons after the resume would also pass if processing had moved
    // nothing.
    ASSERT_NE(voice()->getWriteIndex(), startWrite) << "the heads moved";
    rig.effect->suspend();
    rig.effect->resume();
    EXPECT_EQ(voice()->getWriteIndex(), startWrite);
    for (int head = 0; head < Voice::kHeads; ++head)
        EXPECT_EQ(voice()->getTap(head), startTaps[head]) << head;
}
