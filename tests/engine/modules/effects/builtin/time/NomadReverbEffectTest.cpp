/*
 * Checks the reverb from its parameters down to the delay lines of its engine. Parameters set on
 * the rig are read back as times, sizes and cut-off frequencies from the engine of the first
 * active voice, so the rig has to be started first. Other cases feed a signal followed by silence
 * and judge the tail that comes out: it must build up even when unheard, and vanish on a requested
 * clear or a rate change. Allocation counters surround the calls that have to run without
 * allocating.
 */
#include "engine/modules/effects/builtin/time/NomadReverbEffect.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using Vor::NomadReverbEffect;
using Cut = Vudarar::Dsp::BiquadFilter<float, float>;

namespace {

class NomadReverbEffectTest : public SingletonFixture {
protected:
    // Null if no lease is obtained; engine() dereferences the result unchecked, so it needs a
    // started rig.
    NomadReverbEffect::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? static_cast<NomadReverbEffect::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    const Vudarar::Dsp::NomadReverbEngine& engine() { return voice()->getEngine(); }

    static float longest(const std::array<Vudarar::Dsp::NomadReverbEngine::DelayLine, 8>& lines)
    {
        float time = 0.0f;
        for (const auto& line : lines)
            time = std::max(time, line.getTime());
        return time;
    }

    // An impulse followed by silence, `frames` long.
    static std::vector<float> impulse(std::size_t frames)
    {
        std::vector<float> signal(frames, 0.0f);
        // Needs at least one frame, as the first sample is written unconditionally.
        signal[0] = 1.0f;
        return signal;
    }

    EffectRig rig { NomadReverbEffect::kTag };
};

} // namespace

TEST_F(NomadReverbEffectTest, TheFactoryCreatesItWithItsRecordAndParameters)
{
    ASSERT_NE(dynamic_cast<NomadReverbEffect*>(rig.effect.get()), nullptr);
    const VorPluginInfo* info = rig.effect->getPluginInfo();
    EXPECT_STREQ(info->displayName, "NomadReverb");
    EXPECT_STREQ(info->category, "Reverb");
    ASSERT_EQ(rig.effect->getNumParameters(), 12);
    const char* names[] = { "PreDelay", "Density", "Size", "DecayTime", "Damping", "LowCut", "HiCut" };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(rig.effect->getParameterName(5 + i), names[i]);
        EXPECT_EQ(rig.effect->getParameterDefault(5 + i), 0.5f);
        EXPECT_FALSE(rig.effect->isParameterBipolar(5 + i));
        EXPECT_EQ(rig.effect->getParameterRange(5 + i), std::make_pair(0.0f, 100.0f));
    }
}

TEST_F(NomadReverbEffectTest, TheDefaultsSetTheEngine)
{
    rig.start();
    ASSERT_NE(voice(), nullptr);
    // Half of the 250 ms range. The buffer of 11026 samples checked below is that full range at
    // 44.1 kHz plus one.
    EXPECT_FLOAT_EQ(engine().getPreDelay().getTime(), 125.0f);
    // Halfway between 65 ms at density 0 and 240 ms at density 1, the two ends checked in the size
    // and density test.
    EXPECT_FLOAT_EQ(longest(engine().getNetwork().lines), 152.5f);
    EXPECT_FLOAT_EQ(longest(engine().getDiffuser().lines), 45.0f);
    EXPECT_FLOAT_EQ(engine().getNetwork().decaySeconds, 5.05f);
    EXPECT_FLOAT_EQ(engine().getNetwork().highRatio, 1.0f / 3.0f);
    EXPECT_NEAR(engine().getLowCut().frequency, 51.91f, 0.01f);
    // The cut-off runs on a logarithmic scale: the middle value is the geometric mean of about 330
    // Hz and 12.54 kHz, not their average.
    EXPECT_NEAR(engine().getHighCut().frequency, 2034.27f, 0.01f);
    EXPECT_EQ(engine().getLowCut().type, Cut::HighPass);
    EXPECT_EQ(engine().getHighCut().type, Cut::LowPass);
    // Buffers are sized for the longest time a line can take, not for the current one, plus one
    // sample: 40 ms × 44.1 + 1 = 1765, 80 ms gives 3529 and 240 ms gives 10585.
    EXPECT_EQ(engine().getEarlyTaps().lines[0].getSize(), 1765);
    EXPECT_EQ(engine().getDiffuser().lines[0].getSize(), 3529);
    EXPECT_EQ(engine().getNetwork().lines[0].getSize(), 10585);
    EXPECT_EQ(engine().getPreDelay().getSize(), 11026);
}

TEST_F(NomadReverbEffectTest, DisplaysFollowTheLaws)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Units switch with the size of the value: a decay of 0.1 + 9.9 × 1 prints as 10.00 s, while
    // its minimum prints as 100 ms. Times near 10 ms get one decimal, as in 0.04 × 250 = 10.0 ms.
    const Case cases[] = {
        { 8, 0.0f, "100 ms" },  { 8, 1.0f, "10.00 s" },   { 10, 0.5f, "52 Hz" }, { 11, 1.0f, "12.54 kHz" },
        { 5, 0.5f, "125 ms" },  { 5, 0.04f, "10.0 ms" },  { 6, 0.5f, "50 %" },   { 9, 0.25f, "25 %" },
        { 7, 1.0f, "100 %" },   { 11, 0.0f, "330 Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rig.effect->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST_F(NomadReverbEffectTest, SizeAndDensitySpreadTheBanks)
{
    rig.start();
    rig.set(NomadReverbEffect::kSize, 0.0f);
    const float diffuserMs[] = { 0, 10, 8.380633f, 3.8564074f, 7.05084145f, 2.44311348f, 5.57483912f, 1.5477626f };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(engine().getDiffuser().lines[i].getTime(), diffuserMs[i], 1e-5f) << i;
    struct Case {
        float density;
        float longestMs;
    };
    for (const Case& c : { Case { 0.0f, 65.0f }, Case { 1.0f, 240.0f } }) {
        rig.set(NomadReverbEffect::kDensity, c.density);
        // At size 0 the shortest network time stays at 10 ms for both densities, so density moves
        // the long end alone.
        const auto& times = engine().getNetwork().times;
        EXPECT_FLOAT_EQ(*std::min_element(times.begin(), times.end()), 10.0f) << c.density;
        EXPECT_FLOAT_EQ(*std::max_element(times.begin(), times.end()), c.longestMs) << c.density;
    }
    rig.set(NomadReverbEffect::kPreDelay, 0.0f);
    EXPECT_EQ(engine().getPreDelay().getDelay(), 0);
    // Chosen to give a round result: 0.1 + 9.9 × (0.9 / 9.9) = 1 second.
    rig.set(NomadReverbEffect::kDecayTime, 0.9f / 9.9f);
    EXPECT_FLOAT_EQ(engine().getNetwork().decaySeconds, 1.0f);
    rig.set(NomadReverbEffect::kDamping, 1.0f);
    EXPECT_FLOAT_EQ(engine().getNetwork().highRatio, 0.2f);
}

TEST_F(NomadReverbEffectTest, DryWetZeroPassesTheInputWhileTheTailBuilds)
{
    rig.start();
    rig.set(NomadReverbEffect::kPreDelay, 0.0f);
    rig.set(VorEffect::kDryWetParameter, 0.0f);
    std::vector<float> input(4410);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin(0.05f * static_cast<float>(i));
    // Output equal to the input could also mean that the engine was skipped. The silent pass that
    // follows, fully wet, must still bring out a tail, which shows the engine was fed all along.
    EXPECT_EQ(rig.process(input), input);
    rig.set(VorEffect::kDryWetParameter, 1.0f);
    const std::vector<float> tail = rig.process(std::vector<float>(4410, 0.0f));
    EXPECT_GT(peakAbs(tail), 1e-3f);
}

TEST_F(NomadReverbEffectTest, ClearOnTransportStartSilencesTheTailAtOnce)
{
    struct Case {
        const char* settings;
        bool onStart;
        bool silenced;
    };
    // One rig serves all the rows, so a key left out must fall back to false. In the third row a
    // start flag surviving from the first would silence the tail and fail the case.
    const Case cases[] = {
        { R"({"clearOnTransportStart": true})", true, true },
        { R"({"clearOnTransportStop": true})", false, true },
        { R"({"clearOnTransportStop": true})", true, false },
        { "{}", true, false },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(rig.setSettings(c.settings));
        rig.start();
        rig.set(VorEffect::kDryWetParameter, 1.0f);
        // 200 ms of rendering carries the impulse past the 125 ms pre-delay, so there is a tail to
        // clear.
        rig.process(impulse(8820));
        CountingAllocator::Scope scope;
        if (c.onStart)
            rig.effect->playbackStarted();
        else
            rig.effect->playbackStopped();
        // Read before the next process() call, whose vectors would be counted as well.
        EXPECT_EQ(scope.allocations(), 0u) << c.settings;
        const std::vector<float> after = rig.process(std::vector<float>(4410, 0.0f));
        // Silence means exactly zero here. A fade or a decaying remainder would count as not
        // silenced.
        EXPECT_EQ(peakAbs(after) == 0.0f, c.silenced) << c.settings << " " << c.onStart;
    }
}

TEST_F(NomadReverbEffectTest, RenderingParameterChangesClearsAndStartsAllocateNothing)
{
    rig.start();
    // The buffers are created before the scope opens, so their own allocations are not counted.
    // Rendering happens in place, so the output of one block is the input of the next.
    std::vector<float> left(1024, 0.3f), right(1024, -0.2f);
    float* channels[2] = { left.data(), right.data() };
    CountingAllocator::Scope scope;
    for (int block = 0; block < 8; ++block) {
        rig.effect->forEachActiveVoice([block](VorPlugin::VorVoice* v) {
            // Values step through 0, 0.25, 0.5, 0.75 and 1. Adding the index shifts the cycle from
            // one parameter to the next, so they do not all move together.
            for (int index = VorEffect::kDryWetParameter; index < NomadReverbEffect::kNumParameters; ++index)
                v->setModulationValue(index, static_cast<float>((block + index) % 5) / 4.0f);
            // The clear and the restart come in the middle of the run, with signal in the lines
            // and more blocks to render afterwards.
            if (block == 4)
                v->clear();
            if (block == 6)
                v->start();
        });
        rig.render(channels, 1024);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return std::isfinite(v); }));
}

TEST_F(NomadReverbEffectTest, ARateChangeRebuildsTheLinesAndKeepsTheParameters)
{
    rig.start();
    rig.set(NomadReverbEffect::kDensity, 1.0f);
    rig.process(impulse(4410));
    rig.instrument.plugin->setSampleRate(96000.0f);
    rig.effect->setSampleRate(96000.0f);
    EXPECT_EQ(engine().getSampleRate(), 96000.0f);
    // The longest network time in samples at the new rate, plus one: 0.24 × 96000 + 1 = 23041.
    EXPECT_EQ(engine().getNetwork().lines[0].getSize(), 23041);
    EXPECT_FLOAT_EQ(longest(engine().getNetwork().lines), 240.0f);
    // An exact zero shows that nothing of the impulse played at the old rate survives in the
    // rebuilt lines.
    EXPECT_EQ(peakAbs(rig.process(std::vector<float>(4410, 0.0f))), 0.0f);
}

TEST_F(NomadReverbEffectTest, SettingsReadBackAndBadValuesTakeDefaults)
{
    ASSERT_TRUE(rig.setSettings(R"({"clearOnTransportStart": true, "clearOnTransportStop": true})"));
    const picojson::value written = rig.settingsState();
    // Resetting in between makes sure the flags read back come from the written text and not from
    // the first call.
    ASSERT_TRUE(rig.setSettings("{}"));
    ASSERT_TRUE(rig.setSettings(written.serialize()));
    EXPECT_EQ(rig.settingsState().serialize(), written.serialize());
    EXPECT_TRUE(rig.effect->shouldClearOnTransportStart());
    const char* bad[] = { R"({"clearOnTransportStart": 1, "clearOnTransportStop": "yes"})", "[true]", "17" };
    for (const char* settings : bad) {
        // Both flags are set to true before each bad input, so false afterwards means the defaults
        // were applied and not that nothing happened.
        ASSERT_TRUE(rig.setSettings(R"({"clearOnTransportStart": true, "clearOnTransportStop": true})"));
        rig.setSettings(settings);
        EXPECT_FALSE(rig.effect->shouldClearOnTransportStart()) << settings;
        EXPECT_FALSE(rig.effect->shouldClearOnTransportStop()) << settings;
    }
}
