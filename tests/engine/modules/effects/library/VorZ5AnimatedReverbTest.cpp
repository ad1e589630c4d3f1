// The wrapped animated reverb created by tag through the effect rig: a Pitch Algorithm change is
// heard again while nothing idles the module, and under a playing host the synced animation
// follows the position the adapter carries sample by sample.

#include "dsp/effects/reverbs/AnimatedReverb.h"
#include "engine/modules/effects/library/VorZ5Effect.h"
#include "tests/engine/modules/effects/library/VorZ5KindsTable.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using Ysk::Z5M::AnimatedReverb;

namespace {

constexpr float kAnimatedWrapRate = 44100.0f;
constexpr int kAnimatedWrapFirst = 5; // the module's own parameters follow the adapter's five
constexpr int kAnimatedWrapSpan = 128;
constexpr double kAnimatedWrapTone = 300.0;

class VorZ5AnimatedReverbTest : public Felu::Test::SingletonFixture {};

float animatedWrapList(int step, int entries)
{
    return static_cast<float>(step) / static_cast<float>(entries - 1);
}

std::vector<float> animatedWrapSine(std::size_t frames, std::size_t start, double hz)
{
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = 0.4f * static_cast<float>(std::sin(2.0 * Felu::Test::kTestPi * hz * static_cast<double>(start + i) / kAnimatedWrapRate));
    return x;
}

// Level of the octave above the tone against the tone itself, in dB, over [from, from + size).
double animatedWrapOctaveOverTone(const std::vector<float>& x, std::size_t from, std::size_t size)
{
    const std::vector<double> spectrum = Felu::Test::powerSpectrum(x, from, size);
    const double octave = Felu::Test::bandLevelDb(spectrum, kAnimatedWrapRate, 1.9 * kAnimatedWrapTone,
                                                  2.1 * kAnimatedWrapTone);
    const double tone = Felu::Test::bandLevelDb(spectrum, kAnimatedWrapRate, 0.95 * kAnimatedWrapTone,
                                                1.05 * kAnimatedWrapTone);
    return octave - tone;
}

bool animatedWrapFinite(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

} // namespace

// "Oct High" at Pitch Depth 0.5 feeds the tank shifter A alone, an octave up. After a Pitch
// Algorithm change the shifters fade, reset and come back without a timer tick (an editor that is
// closed): the octave is there again well within a second.
TEST_F(VorZ5AnimatedReverbTest, APitchAlgorithmChangeIsHeardWithinASecondWithoutATimerTick)
{
    Felu::Test::Z5KindRig rig("@Z5AnimatedReverb", kAnimatedWrapRate);
    ASSERT_NE(rig.effect.get(), nullptr);
    rig.start();
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kPitchDepth, 0.5f);
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kDelayOn, 0.0f);
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kAnimationOn, 0.0f);
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kMix, 1.0f);
    const auto second = static_cast<std::size_t>(kAnimatedWrapRate);
    const std::size_t window = 8192;
    const std::vector<float> before = rig.process(animatedWrapSine(second, 0, kAnimatedWrapTone));
    const double octaveBefore = animatedWrapOctaveOverTone(before, second - window, window);
    EXPECT_GT(octaveBefore, 10.0) << "the tank hears the pitched copy";
    RecordProperty("octaveOverToneBeforeDb", std::to_string(octaveBefore));
    for (int step = 1; step < 6; ++step) {
        rig.set(kAnimatedWrapFirst + AnimatedReverb::kPitchAlgorithm, animatedWrapList(step, 6));
        const std::vector<float> after = rig.process(animatedWrapSine(second, step * second, kAnimatedWrapTone));
        EXPECT_TRUE(animatedWrapFinite(after)) << step;
        // The last part of the second after the change: the octave leads again.
        const double octaveAfter = animatedWrapOctaveOverTone(after, second - window, window);
        EXPECT_GT(octaveAfter, 10.0) << step;
        RecordProperty("octaveOverToneAfterStep" + std::to_string(step) + "Db", std::to_string(octaveAfter));
    }
}

// With Animation Sync on under a playing host, the default "Sine 1" shapes (1/32 note) move the
// gain every sample. A position that stood still within each 128-sample span would step the gain at
// rate / 128 (about 344 Hz) and put a line there in the envelope's spectrum.
TEST_F(VorZ5AnimatedReverbTest, TheSyncedAnimationHasNoStepAtTheSpanRateUnderAPlayingHost)
{
    Felu::Test::Z5KindRig rig("@Z5AnimatedReverb", kAnimatedWrapRate);
    ASSERT_NE(rig.effect.get(), nullptr);
    auto* wrapped = dynamic_cast<VorZ5Effect<AnimatedReverb>*>(rig.effect.get());
    ASSERT_NE(wrapped, nullptr);
    rig.instrument.plugin->setHostSendsTimeInfo(true);
    rig.start();
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kPitchOn, 0.0f);
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kModOn, 0.0f);
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kDelayOn, 0.0f);
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kLfoOn, 0.0f);
    // A triggered LFO on Animation Rate would free the shapes from the transport.
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kLfoTrigger, 0.0f);
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kAnimationSync, 1.0f);
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kAnimationDepth, 1.0f);
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kAnimationSmooth, 0.0f);
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kAnimationBalance, 0.0f); // the plain path alone: no inverse shape to even it out
    rig.set(kAnimatedWrapFirst + AnimatedReverb::kMix, 1.0f);

    constexpr int kHostBlock = 512;
    const double beatsPerSample = 120.0 / (60.0 * kAnimatedWrapRate);
    const auto frames = static_cast<std::size_t>(1.5 * kAnimatedWrapRate);
    std::vector<float> left = animatedWrapSine(frames, 0, 1000.0), right = left;
    std::vector<float> hostLeft(kHostBlock), hostRight(kHostBlock);
    float* hostChannels[2] = { hostLeft.data(), hostRight.data() };
    double ppq = 8.0;
    for (std::size_t at = 0; at < frames; at += kHostBlock) {
        rig.instrument.host.setTempo(120.0, kVstTransportPlaying | kVstPpqPosValid
                                                | (at == 0 ? kVstTransportChanged : 0));
        rig.instrument.host.timeInfo.ppqPos = ppq;
        rig.instrument.plugin->processReplacing(hostChannels, hostChannels, kHostBlock); // reads the host time
        const int length = static_cast<int>(std::min<std::size_t>(kHostBlock, frames - at));
        float* channels[2] = { left.data() + at, right.data() + at };
        rig.render(channels, length, kAnimatedWrapSpan);
        ppq += kHostBlock * beatsPerSample;
    }
    EXPECT_EQ(wrapped->getStreamInfo().playing, 1);
    EXPECT_GT(wrapped->getStreamInfo().songPosition, 8.0);
    ASSERT_TRUE(animatedWrapFinite(left));

    // The squared output's spectrum over the last second: the tone's 2 kHz and the shape's 16 Hz
    // lines, and nothing standing out at the span rate against its neighbourhood.
    std::vector<float> envelope(left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        envelope[i] = left[i] * left[i];
    const std::size_t size = 32768;
    const std::vector<double> spectrum = Felu::Test::powerSpectrum(envelope, envelope.size() - size, size);
    const double spanRate = kAnimatedWrapRate / kAnimatedWrapSpan;
    const double atSpanRate = Felu::Test::bandLevelDb(spectrum, kAnimatedWrapRate, spanRate - 4.0, spanRate + 4.0);
    const double below = Felu::Test::bandLevelDb(spectrum, kAnimatedWrapRate, spanRate - 100.0, spanRate - 20.0);
    const double above = Felu::Test::bandLevelDb(spectrum, kAnimatedWrapRate, spanRate + 20.0, spanRate + 100.0);
    const double shapeLine = Felu::Test::bandLevelDb(spectrum, kAnimatedWrapRate, 14.0, 18.0);
    RecordProperty("shapeLineDb", std::to_string(shapeLine));
    RecordProperty("spanRateLineDb", std::to_string(atSpanRate));
    RecordProperty("spanRateNeighboursDb", std::to_string(std::max(below, above)));
    EXPECT_GT(shapeLine, std::max(below, above) + 40.0) << "the synced shape moves the gain";
    EXPECT_LT(atSpanRate, std::max(below, above) + 6.0)
        << "span-rate line " << atSpanRate << " dB, neighbours " << below << " / " << above << " dB";
}
