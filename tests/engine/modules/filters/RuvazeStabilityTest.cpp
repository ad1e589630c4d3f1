/*
 * Runs the five Ruvaze filters as complete voices and checks that they stay finite, recover from
 * divergence, allocate nothing while rendering and can be edited while another thread renders.
 * Most tests are written once as a generic function and instantiated per filter through empty
 * Member tags. They rely on the indices each filter publishes, where a negative index means the
 * parameter does not exist. Divergence is followed through the voice's divergenceResets count and
 * the kernel's isStateSane().
 */
#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/filters/VorRuvazeFilter.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ScriptedInstrumentRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

using namespace Felu::Test;
using namespace Vor::Filter;

namespace {

constexpr int kCutoff = 5;
namespace RuvazeStabilityTestHelpers {
constexpr int kFrames = 512;
} // namespace RuvazeStabilityTestHelpers

// Carries a filter type as an empty value, so a generic lambda can recover it with
// decltype(member)::Type and no filter is constructed for it.
template <typename T>
struct Member {
    using Type = T;
};

// A filter added here joins the noise and allocation tests. The divergence and concurrency tests
// keep lists of their own.
template <typename F>
void forEachMember(F&& f)
{
    f(Member<VorRuvazeVa1Filter> {});
    f(Member<VorRuvazeKorg35Filter> {});
    f(Member<VorRuvazeDizizFilter> {});
    f(Member<VorRuvazeSVFFilter> {});
    f(Member<VorRuvazeDiodeFilter> {});
}

// Spreads the modes evenly over 0 to 1: index 3 of 8 gives 3/7, about 0.43. The count must be
// above one, or the division is by zero.
float modeValue(int index, int count) { return static_cast<float>(index) / static_cast<float>(count - 1); }

class RuvazeStability : public SingletonFixture {};
class RuvazeAllocation : public SingletonFixture {};
class RuvazeConcurrency : public SingletonFixture {};

// Noise through every mode, cutoff, resonance and switch of member T at `rate`.
template <typename T>
void checkMemberUnderNoise(float rate, const FilterNoiseRunner& runner)
{
    RatedInstrument rig(rate);
    ModuleHandle<T> m = makeFilter<T>(rig, "f");
    // A filter with neither bass compensation nor SEM switch runs once per setting and not twice.
    // If it had both, the next line would pick the bass compensation.
    const std::vector<float> switches =
        T::kBassCompParameter >= 0 || T::kSemParameter >= 0 ? std::vector<float> { 0.0f, 1.0f } : std::vector<float> { 0.0f };
    const int switchIndex = T::kBassCompParameter >= 0 ? T::kBassCompParameter : T::kSemParameter;
    for (int mode = 0; mode < T::kNumModes; ++mode)
        for (float cutoff : { 0.0f, 0.5f, 1.0f })
            for (float rez : { 0.0f, 0.9f, 1.0f }) {
                // Without a resonance parameter the other two Rez values would only repeat the
                // same run.
                if (T::kRezParameter < 0 && rez != 0.0f)
                    continue;
                for (float on : switches) {
                    m->setParameter(kCutoff, cutoff);
                    if (T::kRezParameter >= 0)
                        m->setParameter(T::kRezParameter, rez);
                    if (switchIndex >= 0)
                        m->setParameter(switchIndex, on);
                    m->setParameter(T::kModeParameter, modeValue(mode, T::kNumModes));
                    // Started after the parameters are set, so each combination begins with a new
                    // voice at its final settings.
                    auto* voice = startFilterVoice<typename T::Voice>(*m);
                    ASSERT_NE(voice, nullptr);
                    const FilterNoiseRun run = runner.run(renderOf(*voice));
                    // Stopped before the assertion, which on failure leaves this function; the
                    // caller then still goes on to the other filters.
                    m->stopAllVoices(true);
                    ASSERT_TRUE(run.allFinite) << T::kTag << " at " << rate << " mode " << mode << " cutoff " << cutoff
                                               << " rez " << rez << " switch " << on << " first at " << run.firstNonFinite;
                }
            }
}

} // namespace

TEST_F(RuvazeStability, EveryMemberModeAndSettingStaysFiniteUnderNoise)
{
    FilterNoiseRunner runner;
    runner.silenceSeconds = 0.5;
    for (float rate : { 44100.0f, 48000.0f }) {
        runner.rate = rate;
        forEachMember([&](auto member) { checkMemberUnderNoise<typename decltype(member)::Type>(rate, runner); });
    }
}

// The matched ladders at the top of the range diverge; the voice falls back to the dry
// input for the diverged samples, clears, and filters normally once the cutoff comes down.
TEST_F(RuvazeStability, DivergingMatchedLaddersEmitOnlyFiniteSamplesAndRecover)
{
    constexpr float kRate = 44100.0f;
    auto check = [&](auto member) {
        using T = typename decltype(member)::Type;
        RatedInstrument rig(kRate);
        ModuleHandle<T> m = makeFilter<T>(rig, "f");
        m->setParameter(kCutoff, 1.0f);
        // The index is used unchecked, so check() suits only filters that have a resonance
        // parameter.
        m->setParameter(T::kRezParameter, 1.0f);
        m->setParameter(T::kModeParameter, 1.0f);
        auto* voice = startFilterVoice<typename T::Voice>(*m);
        FilterNoiseRunner runner;
        runner.rate = kRate;
        runner.silenceSeconds = 0.0;
        const FilterNoiseRun wild = runner.run(renderOf(*voice));
        // The number of diverged spans is printed and not asserted; the requirement is finite
        // output, however often the fallback ran.
        std::printf("%s ANM_LPF4 at Rez 1, Cutoff 1: %llu diverged spans in 10 s of noise\n", T::kTag,
                    static_cast<unsigned long long>(voice->divergenceResets));
        EXPECT_TRUE(wild.allFinite) << T::kTag << " first at " << wild.firstNonFinite;

        // Back to Cutoff 0.5 and Rez 0: a tone far above the cutoff comes out far lower.
        voice->setModulationValue(kCutoff, 0.5f);
        voice->setModulationValue(T::kRezParameter, 0.0f);
        // Taken after the settings came down, so an unchanged count after the measurement proves
        // that no further span diverged.
        const std::uint64_t resets = voice->divergenceResets;
        FilterGainMeter meter;
        meter.rate = kRate;
        const double high = meter.gainDb(renderOf(*voice), 5000.0);
        EXPECT_LT(high, -30.0) << T::kTag;
        EXPECT_TRUE(voice->kernel.isStateSane()) << T::kTag;
        EXPECT_EQ(voice->divergenceResets, resets) << T::kTag;
    };
    check(Member<VorRuvazeDiodeFilter> {});
    check(Member<VorRuvazeDizizFilter> {});
}

TEST_F(RuvazeStability, ADivergedSpanFallsBackToTheDryInputEvenInPlace)
{
    RatedInstrument rig(48000.0f);
    ModuleHandle<VorRuvazeVa1Filter> m = makeFilter<VorRuvazeVa1Filter>(rig, "f");
    auto* voice = startFilterVoice<VorRuvazeVa1Filter::Voice>(*m);
    std::vector<float> left(RuvazeStabilityTestHelpers::kFrames, 0.25f), right(RuvazeStabilityTestHelpers::kFrames, -0.5f);
    std::array<float*, 2> io { left.data(), right.data() };
    // Poisoning the state directly forces the fallback at once, with no need for a setting that
    // happens to diverge. The two lanes cover infinity and NaN.
    voice->kernel.stage.s = Pair { INFINITY, NAN };
    // Input and output share the same memory, so the dry samples can be restored only if the voice
    // kept them before writing.
    voice->render(io.data(), io.data(), 0, RuvazeStabilityTestHelpers::kFrames);
    EXPECT_EQ(voice->divergenceResets, 1u);
    EXPECT_TRUE(voice->kernel.isStateSane());
    // The whole first span must be the untouched input, bit for bit. kCheckSpan may not exceed
    // kFrames, or these reads would leave the buffers.
    for (int i = 0; i < VorRuvazeVa1Filter::Voice::kCheckSpan; ++i) {
        ASSERT_EQ(left[i], 0.25f) << i;
        ASSERT_EQ(right[i], -0.5f) << i;
    }
    for (int i = 0; i < RuvazeStabilityTestHelpers::kFrames; ++i) {
        ASSERT_TRUE(std::isfinite(left[i])) << i;
        ASSERT_TRUE(std::isfinite(right[i])) << i;
    }
}

TEST_F(RuvazeAllocation, EveryMemberRendersSwitchesAndRecoversWithoutAllocating)
{
    RatedInstrument rig(44100.0f);
    forEachMember([&](auto member) {
        using T = typename decltype(member)::Type;
        ModuleHandle<T> m = makeFilter<T>(rig, "f");
        std::vector<typename T::Voice*> voices;
        for (int i = 0; i < 4; ++i)
            voices.push_back(startFilterVoice<typename T::Voice>(*m));
        std::vector<float> left(RuvazeStabilityTestHelpers::kFrames), right(RuvazeStabilityTestHelpers::kFrames);
        std::array<float*, 2> io { left.data(), right.data() };
        // Counting begins here, after the module, voices and buffers have been allocated. Anything
        // that allocates has to stay above this line.
        CountingAllocator::Scope scope;
        for (int block = 0; block < 200; ++block) {
            for (int i = 0; i < RuvazeStabilityTestHelpers::kFrames; ++i) {
                // A deterministic ±1 pattern that shifts with the block: in block 0 the remainders
                // for i = 0 to 3 are 0, 2, 4 and 6, giving +1, +1, +1 and -1.
                left[i] = (i * 7919 + block) % 13 < 6 ? 1.0f : -1.0f;
                right[i] = -left[i];
            }
            for (auto* voice : voices) {
                // Steps each of the filter's own parameters through 0, 0.25, 0.5, 0.75 and 1,
                // offset by index, so coefficients and modes change in every block.
                for (int index = 5; index < m->getNumParameters(); ++index)
                    voice->setModulationValue(index, static_cast<float>((block + index) % 5) / 4.0f);
                // Clears the kernel alone before a block, while the voice as a whole is cleared
                // after every seventeenth. Apart from block 0 the two do not meet within 200
                // blocks.
                if (block % 31 == 0)
                    voice->kernel.clear();
                voice->render(io.data(), io.data(), 0, RuvazeStabilityTestHelpers::kFrames);
                if (block % 17 == 0)
                    voice->clear();
            }
        }
        // The diverged-state fallback too.
        voices[0]->setModulationValue(kCutoff, 1.0f);
        voices[0]->setModulationValue(T::kModeParameter, 1.0f);
        if (T::kRezParameter >= 0)
            voices[0]->setModulationValue(T::kRezParameter, 1.0f);
        // The buffers are not refilled, so each block filters the output of the one before: 400 ×
        // 512 samples, about 4.6 s at 44100 Hz.
        for (int block = 0; block < 400; ++block)
            voices[0]->render(io.data(), io.data(), 0, RuvazeStabilityTestHelpers::kFrames);
        EXPECT_EQ(scope.allocations(), 0u) << T::kTag;
        // The diode filter must really have diverged here, or its zero allocation count would say
        // nothing about the fallback.
        if constexpr (std::is_same_v<T, VorRuvazeDiodeFilter>) {
            EXPECT_GT(voices[0]->divergenceResets, 0u) << "the fallback ran";
        }
    });
}

// The UI thread draws every member's response and sets its parameters while the audio
// thread renders notes through all five.
TEST_F(RuvazeConcurrency, ResponsesAndParametersDuringRenderingAreClean)
{
    constexpr int kBlock = 128;
    constexpr int kRounds = 200;
    ScriptedInstrumentRig s;
    // Fetched before the script runs, since the script creates its modules by tag.
    Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    s.eval("instrument.addLayer('', 'L'); instrument.addOscillator('@LVOsc', 'osc', 'L');");
    const char* const tags[] = { "@VLLFVA1", "@RIVUKorg35", "@RIVUDiziz", "@VLLFSVF", "@RIVUDiode" };
    std::vector<VorFilter*> filters;
    for (const char* tag : tags) {
        // Skips the leading @ of the tag: @VLLFSVF becomes fVLLFSVF.
        const std::string uid = std::string("f") + (tag + 1);
        s.eval(std::string("instrument.addEffect('") + tag + "', '" + uid + "', 'L');" + "instrument.getModule('" + uid
               + "').processingLevel = 0;");
        filters.push_back(dynamic_cast<VorFilter*>(s.find(uid)));
        ASSERT_NE(filters.back(), nullptr) << uid;
    }
    // Three note-on messages without a note-off, so the chord is held while the parameters change.
    for (unsigned char note : { 48, 55, 60 })
        s.rig.midi.add(0, 0x90, note, 100);
    std::vector<float> response(VorFilter::kImpulseResponseLength);
    RenderThread audio(s.rig, kBlock);
    // Waits until blocks are really being rendered; otherwise the edits could be over before the
    // audio thread has begun.
    audio.waitForBlocks(2);
    for (int round = 0; round < kRounds; ++round) {
        for (VorFilter* f : filters) {
            // The cycles of 11, 7 and 3 repeat together only after 231 rounds, so 200 rounds bring
            // no combination twice. In a filter whose last parameter is index 6, the third call
            // overrides the second.
            f->setParameter(5, static_cast<float>(round % 11) / 10.0f);
            f->setParameter(6, static_cast<float>(round % 7) / 6.0f);
            f->setParameter(f->getNumParameters() - 1, static_cast<float>(round % 3) / 2.0f);
            f->computeImpulseResponse(response.data());
        }
        if (round % 10 == 0)
            audio.waitForBlocks(1);
    }
    audio.waitForBlocks(2);
    // The audio thread is stopped before the results are read and before the rig is destroyed.
    audio.stop();
    for (float v : response)
        ASSERT_TRUE(std::isfinite(v));
}
