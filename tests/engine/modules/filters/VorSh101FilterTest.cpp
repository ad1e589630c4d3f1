/*
 * Tests a two-lane resonant low-pass filter module through its parameters, its JSON settings and
 * direct rendering of single voices. A fixture builds an instrument at a chosen rate and a module
 * on it; tests start voices, push buffers through them and compare the output with a kernel run by
 * hand, measured gains or smoother fields. Changes to settings reach voices through a pool
 * restart, so tests change settings, rebuild, then play. Voices draw noise from one shared
 * generator, and several tests that render put its state back afterwards.
 */
#include "engine/modules/filters/VorSh101Filter.h"

#include "framework/voices/SharedRandom.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/JsonText.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <vector>

using namespace Felu::Test;
using Vor::Filter::VorSh101Filter;

namespace {
namespace VorSh101FilterTestHelpers {
constexpr float kRate = 48000.0f;
// The cutoff in Hz at a normalized value of 0.5, used as the reference for the gain probes.
constexpr double kFc = 640.75;
} // namespace VorSh101FilterTestHelpers
// The first argument follows the oversample setting: 0, 1 and 2 select 1, 2 and 4. The second
// tells whether the cutoff approximation is on.
template <int N, bool Approx>
using VoiceOf = VorSh101Filter::Voice<VorSh101Filter::Kernel<N, Approx>>;
using VorSh101FilterDefaultVoice = VoiceOf<2, true>;

class Sh101Test : public SingletonFixture {
protected:
    explicit Sh101Test(float rate = VorSh101FilterTestHelpers::kRate) : rig(rate) {}

    VorSh101FilterDefaultVoice* play() { return startFilterVoice<VorSh101FilterDefaultVoice>(*sh101); }
    // Rebuilds the pool after a settings change, as a restart does.
    void rebuild() { sh101->restartVoices(false, false); }

    // Must stay declared before the module handle: members are built in declaration order and
    // makeFilter needs a finished rig. Destruction runs the other way, so the handle goes first.
    RatedInstrument rig;
    ModuleHandle<VorSh101Filter> sh101 = makeFilter<VorSh101Filter>(rig, "sh101");
};

class Sh101At44k : public Sh101Test {
protected:
    Sh101At44k() : Sh101Test(44100.0f) {}
};

// Stereo test buffers that start out as silence. The pointers from in() and out() refer to arrays
// inside the object, so they last only as long as it does.
struct VorSh101FilterBuffers {
    explicit VorSh101FilterBuffers(std::size_t n) : inL(n), inR(n), outL(n), outR(n) {}
    float** in()
    {
        ins = { inL.data(), inR.data() };
        return ins.data();
    }
    float** out()
    {
        outs = { outL.data(), outR.data() };
        return outs.data();
    }
    // The seed is a sample offset, so fill(512) carries on the waves where a 512-frame fill(0)
    // stopped. The two channels differ, which makes a swapped or shared lane show up. Outputs are
    // left alone.
    void fill(std::size_t seed)
    {
        for (std::size_t i = 0; i < inL.size(); ++i) {
            inL[i] = static_cast<float>(std::sin(0.013 * static_cast<double>(i + seed)));
            inR[i] = static_cast<float>(std::cos(0.021 * static_cast<double>(i + seed)));
        }
    }
    std::vector<float> inL, inR, outL, outR;
    std::array<float*, 2> ins {}, outs {};
};

const std::type_info& voiceClassOf(VorSh101Filter& module)
{
    Vudarar::VoiceManagerLease lease(&module);
    // Dereferencing the pointer gives the dynamic class of the voice. A type_info lives until the
    // program ends, so the returned reference outlives the lease and later pool rebuilds.
    return typeid(*lease->getPooledVoice(0));
}

// Restores the shared generator after a test that reads it.
struct SharedRandomGuard {
    // The state is read at construction, so a guard has to be declared before the first render of
    // a test. The destructor also runs when a failed ASSERT returns early.
    std::uint64_t saved = Vudarar::sharedRandomState.getState();
    ~SharedRandomGuard() { Vudarar::sharedRandomState.setState(saved); }
};

} // namespace

TEST_F(Sh101Test, HasCutoffRezAndTwelveDbAfterTheEffectParametersWithTheirDisplays)
{
    // Indices 0 to 4 come before the filter's own parameters, which therefore sit at 5, 6 and 7.
    EXPECT_EQ(sh101->getNumParameters(), 8);
    const char* names[] = { "Cutoff", "Rez", "12dB" };
    const float defaults[] = { 0.5f, 0.5f, 0.0f };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sh101->getParameterName(5 + i), names[i]);
        EXPECT_EQ(sh101->getParameterDefault(5 + i), defaults[i]);
    }
    const auto range = sh101->getParameterRange(5);
    EXPECT_NEAR(range.first, 16.35, 0.01);
    EXPECT_NEAR(range.second, 25087.7, 0.5);
    // The scale is logarithmic: the midpoint is near the geometric mean of the ends, sqrt(16.35 *
    // 25087.7), or about 640 Hz.
    EXPECT_NEAR(sh101->normalizeParameterValue(5, 640.75f), 0.5f, 1e-4);

    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = { { 5, 0.0f, "16 Hz" }, { 5, 0.5f, "641 Hz" }, { 5, 1.0f, "25.09 kHz" },
                           { 6, 0.5f, "50 %" },  { 7, 0.5f, "50 %" } };
    for (const auto& c : cases)
        EXPECT_EQ(sh101->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST_F(Sh101Test, SettingsKeepTheirTypesHoldOversampleAndReadBadTimesAsNoGlide)
{
    auto& s = sh101->getSh101Settings();
    EXPECT_EQ(s.oversample, 1);
    EXPECT_TRUE(s.cutoffApproximation);
    EXPECT_EQ(s.cutoffOffset, 12.0f);
    EXPECT_EQ(s.cutoffSmoothingTimeMs, 50.0f);
    EXPECT_EQ(s.rezSmoothingTimeMs, 20.0f);
    EXPECT_EQ(s.xfadeSmoothingTimeMs, 20.0f);
    picojson::value first;
    s.getState(first);
    EXPECT_TRUE(first.get("oversample").is<std::int64_t>());
    EXPECT_TRUE(first.get("cutoffApproximation").is<bool>());
    for (const char* key : { "cutoffOffset", "cutoffSmoothingTimeMs", "rezSmoothingTimeMs", "xfadeSmoothingTimeMs" })
        EXPECT_TRUE(first.get(key).is<double>()) << key;
    // A state written by getState must load and serialize to the same text again, so neither
    // number types nor values may drift on a round trip.
    ASSERT_TRUE(s.setState(first));
    picojson::value second;
    s.getState(second);
    EXPECT_EQ(first.serialize(), second.serialize());

    struct Case {
        const char* json;
        std::int64_t oversample;
        float cutoffTime;
        float xfadeTime;
    };
    // Oversample is clamped to 0..2, but a value of the wrong JSON type gives the default 1. Times
    // that are negative or too large for a float become 0. Rows that omit a time expect 50 and 20
    // even after a row that set 0, so each load starts from the defaults and not from the previous
    // state.
    const Case cases[] = {
        { R"({"oversample": 3})", 2, 50.0f, 20.0f },
        { R"({"oversample": -4})", 0, 50.0f, 20.0f },
        { R"({"oversample": "2"})", 1, 50.0f, 20.0f },
        { R"({"cutoffSmoothingTimeMs": -5, "xfadeSmoothingTimeMs": 0})", 1, 0.0f, 0.0f },
        { R"({"cutoffSmoothingTimeMs": 1e300, "xfadeSmoothingTimeMs": 7.5})", 1, 0.0f, 7.5f },
        { R"({"cutoffOffset": 36, "cutoffApproximation": false})", 1, 50.0f, 20.0f },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(s.setState(parseJson(c.json)));
        EXPECT_EQ(s.oversample, c.oversample) << c.json;
        EXPECT_EQ(s.cutoffSmoothingTimeMs, c.cutoffTime) << c.json;
        EXPECT_EQ(s.xfadeSmoothingTimeMs, c.xfadeTime) << c.json;
    }
    // These checks read what the last row of the table left behind, so that row has to stay last.
    EXPECT_EQ(s.cutoffOffset, 36.0f);
    EXPECT_FALSE(s.cutoffApproximation);
    EXPECT_EQ(s.rezSmoothingTimeMs, 20.0f) << "a missing key keeps its default";
}

TEST_F(Sh101Test, PicksTheVoiceClassFromOversampleAndApproximation)
{
    struct Case {
        std::int64_t oversample;
        bool approximation;
        const std::type_info& type;
    };
    // The last two rows write 3 and -1 straight into the field, past the clamping in setState.
    // Choosing the voice class must limit the value by itself: 3 gives the four-step class and -1
    // the one-step class.
    const Case cases[] = {
        { 0, true, typeid(VoiceOf<1, true>) },  { 0, false, typeid(VoiceOf<1, false>) },
        { 1, true, typeid(VoiceOf<2, true>) },  { 1, false, typeid(VoiceOf<2, false>) },
        { 2, true, typeid(VoiceOf<4, true>) },  { 2, false, typeid(VoiceOf<4, false>) },
        { 3, false, typeid(VoiceOf<4, false>) }, { -1, true, typeid(VoiceOf<1, true>) },
    };
    EXPECT_EQ(voiceClassOf(*sh101), typeid(VorSh101FilterDefaultVoice)) << "the defaults";
    for (const auto& c : cases) {
        sh101->getSh101Settings().oversample = c.oversample;
        sh101->getSh101Settings().cutoffApproximation = c.approximation;
        // Pooled voices keep the class they were built with, so without the restart the old type
        // would be seen.
        rebuild();
        EXPECT_EQ(voiceClassOf(*sh101), c.type) << c.oversample << " " << c.approximation;
    }
    EXPECT_EQ(alignof(VorSh101FilterDefaultVoice), 32u);
}

TEST_F(Sh101At44k, TheCutoffGlideHasTheModuleRatePoleAndSnapsWithinItsThreshold)
{
    auto* voice = play();
    // exp(-2 pi / (0.050 s * 44100)) = exp(-0.00285), about 0.99715. The pole is worked out per
    // module frame, not per oversampled step.
    EXPECT_NEAR(voice->cutoffSmoother.coefficient, 0.99715f, 1e-5);
    const float from = voice->cutoffSmoother.current;
    voice->setModulationValue(5, 0.7f);
    const float to = voice->cutoffSmoother.target;
    EXPECT_FALSE(voice->cutoffSmoother.settled);
    VorSh101FilterBuffers b(512);
    int calls = 0;
    // The call limit ends the loop if the glide never settles; the check after it then fails.
    while (!voice->cutoffSmoother.settled && calls < 1000) {
        const float before = std::fabs(voice->cutoffSmoother.current - to);
        voice->render(b.in(), b.out(), 0, 512);
        ++calls;
        if (voice->cutoffSmoother.settled) {
            // The distance was measured before the call that settled. Had it already been under
            // 0.2 % of the whole glide, an earlier call should have snapped.
            EXPECT_GE(before, 0.002f * std::fabs(to - from)) << "snapped at the first call that came close";
        }
    }
    EXPECT_TRUE(voice->cutoffSmoother.settled);
    EXPECT_EQ(voice->cutoffSmoother.current, to);
    // One 512-frame block leaves about exp(-512 * 0.00285) = 0.23 of the distance. After four
    // blocks some 0.3 % remains, still above the 0.2 % threshold.
    EXPECT_GE(calls, 4) << "a 50 ms glide takes several blocks";
}

TEST_F(Sh101Test, ASampleRateChangeKeepsTheCutoffInHertzAndTheGlidePoleAtTheModuleRate)
{
    auto* voice = play();
    // The smoother holds the cutoff as a fraction of the sample rate, so multiplying by the rate
    // gives Hz. Doubling the rate must halve the target.
    const float hz = voice->cutoffSmoother.target * 48000.0f;
    rig.plugin->setSampleRate(96000.0f);
    sh101->setSampleRate(96000.0f);
    EXPECT_NEAR(voice->cutoffSmoother.target * 96000.0f, hz, hz * 1e-5);
    // The stored fraction changes but the pitch does not, so the smoother must jump to the new
    // value; a glide here would be heard as a sweep.
    EXPECT_TRUE(voice->cutoffSmoother.settled);
    // At 96 kHz this is exp(-2 pi / 4800), about 0.99869. Using the doubled rate of the two-step
    // kernel would give about 0.99935 and fail.
    EXPECT_NEAR(voice->cutoffSmoother.coefficient, std::exp(-6.2831855 / (50.0 * 0.001 * 96000.0)), 1e-6);
}

TEST_F(Sh101Test, WithoutABlendGlideTwelveDbActsOnTheNextSample)
{
    ASSERT_TRUE(sh101->getSh101Settings().setState(parseJson(R"({"xfadeSmoothingTimeMs": 0})")));
    rebuild();
    sh101->setParameter(6, 0.0f);
    auto* voice = play();
    VorSh101FilterBuffers b(64);
    b.fill(0);
    voice->render(b.in(), b.out(), 0, 32);
    // Copies the filter by value after 32 frames, so the reference starts with the same history as
    // the voice, which renders on from there.
    const auto state = voice->filter;
    voice->setModulationValue(7, 1.0f);
    EXPECT_TRUE(voice->blendSmoother.settled);
    EXPECT_EQ(voice->blendSmoother.current, 1.0f);
    voice->render(b.in(), b.out(), 32, 1);
    auto reference = state;
    // Repeats by hand what the voice does to one frame: gain of 5.3 into the kernel, blend at 1,
    // then the output gain. Rez is 0, so no noise has to be modelled.
    const Vudarar::Dsp::Float2 x { b.inL[32] * 5.3f, b.inR[32] * 5.3f };
    const float expected = reference.process(x, 1.0f)[0] * VorSh101Filter::kOutputGain;
    EXPECT_FLOAT_EQ(b.outL[32], expected);
}

TEST_F(Sh101Test, FullRezGivesTheTopResonanceAndNoiseAndEveryBlockDrawsOncePerSample)
{
    SharedRandomGuard guard;
    auto* voice = play();
    voice->setModulationValue(6, 1.0f);
    // The voice scales full Rez down to 0.828 before it reaches the kernel, whereas the impulse
    // response takes the raw value.
    EXPECT_NEAR(voice->rezSmoother.target, 0.828f, 1e-6);
    EXPECT_FLOAT_EQ(voice->noiseAmount, 0.001f);
    auto* second = play();
    VorSh101FilterBuffers b(300);
    b.fill(0);
    for (float rez : { 0.0f, 0.5f, 1.0f }) {
        voice->setModulationValue(6, rez);
        second->setModulationValue(6, rez);
        // The expected state is stepped forward on a local copy: two voices of 300 frames make 600
        // draws, one per frame and not one per channel. The count must not depend on Rez, so that
        // changing it does not shift the random sequence for other users of the generator.
        std::uint64_t expected = Vudarar::sharedRandomState.getState();
        for (int i = 0; i < 2 * 300; ++i)
            expected = Vudarar::SharedRandom::advance(expected);
        voice->render(b.in(), b.out(), 0, 300);
        second->render(b.in(), b.out(), 0, 300);
        EXPECT_EQ(Vudarar::sharedRandomState.getState(), expected) << "rez " << rez;
    }
}

TEST_F(Sh101Test, DryWetZeroPassesTheInputAndFlushesTinyValues)
{
    sh101->setParameter(3, 0.0f);
    auto* voice = play();
    VorSh101FilterBuffers b(256);
    b.fill(0);
    // Both values are ordinary floats, far above the denormal range, so the voice itself has to
    // flush them to zero. The other samples must come through bit for bit.
    b.inL[5] = 1e-30f;
    b.inR[6] = -1e-27f;
    voice->render(b.in(), b.out(), 0, 256);
    for (std::size_t i = 0; i < b.inL.size(); ++i) {
        if (i == 5 || i == 6)
            continue;
        ASSERT_EQ(b.outL[i], b.inL[i]) << i;
        ASSERT_EQ(b.outR[i], b.inR[i]) << i;
    }
    EXPECT_EQ(b.outL[5], 0.0f);
    EXPECT_EQ(b.outR[6], 0.0f);
}

TEST_F(Sh101Test, InPlaceRenderingMatchesSeparateBuffers)
{
    SharedRandomGuard guard;
    // The voices render in turn and so draw different random numbers. With Rez at 0 the noise adds
    // nothing, and exact equality can hold.
    sh101->setParameter(6, 0.0f);
    auto* a = play();
    auto* c = play();
    VorSh101FilterBuffers separate(512), inPlace(512);
    for (int block = 0; block < 4; ++block) {
        // Blocks 0 and 1 run with settled values; from block 2 the cutoff and the blend glide,
        // which covers the moving path as well.
        if (block == 2) {
            a->setModulationValue(5, 0.3f);
            c->setModulationValue(5, 0.3f);
            a->setModulationValue(7, 0.6f);
            c->setModulationValue(7, 0.6f);
        }
        separate.fill(block * 512);
        // The previous render overwrote these inputs with output, so they need filling again for
        // each block.
        inPlace.fill(block * 512);
        a->render(separate.in(), separate.out(), 0, 512);
        c->render(inPlace.in(), inPlace.in(), 0, 512);
        ASSERT_EQ(separate.outL, inPlace.inL) << block;
        ASSERT_EQ(separate.outR, inPlace.inR) << block;
    }
}

TEST_F(Sh101Test, GainAtProbeFrequenciesBlendsTheTwelveAndTwentyFourDbSlopes)
{
    struct Case {
        float twelve;
        std::array<double, 5> expected; // NaN: at most −60 dB
    };
    const double none = std::nan("");
    // A value of 0 gives the gentler slope, about -40 dB at ten times the cutoff, and 1 the
    // steeper one, below -60 dB. This matters when reading the parameter's name.
    const Case cases[] = {
        { 0.0f, { 0.22, 1.14, -6.37, -14.65, -40.53 } },
        { 0.5f, { 0.13, -0.73, -11.42, -21.64, -46.63 } },
        { 1.0f, { 0.13, -0.79, -12.39, -28.63, none } },
    };
    const double ratios[] = { 0.1, 0.5, 1.0, 2.0, 10.0 };
    FilterGainMeter meter;
    meter.rate = VorSh101FilterTestHelpers::kRate;
    sh101->setParameter(6, 0.0f);
    for (const auto& c : cases) {
        sh101->setParameter(7, c.twelve);
        for (int i = 0; i < 5; ++i) {
            // A new voice for each probe keeps filter state and unfinished glides of the last
            // frequency out of the measurement.
            auto* voice = play();
            ASSERT_NE(voice, nullptr);
            const double got = meter.gainDb(renderOf(*voice), VorSh101FilterTestHelpers::kFc * ratios[i]);
            sh101->stopAllVoices(true);
            const double want = c.expected[i];
            if (std::isnan(want))
                EXPECT_LE(got, -60.0) << c.twelve << " at " << ratios[i] << " fc";
            else
                EXPECT_NEAR(got, want, want < -40.0 ? 1.0 : 0.2) << c.twelve << " at " << ratios[i] << " fc";
        }
    }
}

TEST_F(Sh101Test, FullRezOscillatesOnWithTheFeedbackHeldWithinOne)
{
    SharedRandomGuard guard;
    sh101->setParameter(6, 1.0f);
    auto* voice = play();
    VorSh101FilterBuffers b(48000);
    std::vector<float> peaks;
    bool bounded = true;
    for (int s = 0; s < 10; ++s) {
        std::fill(b.inL.begin(), b.inL.end(), 0.0f);
        std::fill(b.inR.begin(), b.inR.end(), 0.0f);
        // One impulse in the first second starts the ringing. Later seconds get silent input, so
        // what is heard then comes from the filter and its own small noise.
        if (s == 0)
            b.inL[0] = b.inR[0] = 1.0f;
        for (int start = 0; start < 48000; start += 480) {
            voice->render(b.in(), b.out(), start, 480);
            // Sampled at the end of each 480-frame block, for both lanes, and gathered into one
            // flag so that a failure is reported once.
            for (int lane = 0; lane < 2; ++lane)
                bounded = bounded && voice->filter.p[lane] >= -1.0f && voice->filter.p[lane] <= 1.0f;
        }
        float peak = 0.0f;
        for (float v : b.outL)
            peak = std::max(peak, std::fabs(v));
        peaks.push_back(peak);
    }
    // Second 0 holds the impulse and the build-up, so the level is judged from second 1 onwards.
    EXPECT_GT(peaks[1], 1e-2f);
    EXPECT_NEAR(peaks[9], peaks[1], 0.01f * peaks[1]) << "the level at 10 s against that at 1 s";
    EXPECT_TRUE(bounded);
}

TEST_F(Sh101Test, TheResponseIsTwiceAnExactTwoStepVoiceAtTheTwoPoleOutput)
{
    SharedRandomGuard guard;
    sh101->setParameter(6, 0.0f);
    // Filled with 7 so that an entry the call leaves unwritten fails the comparison below.
    std::vector<float> response(VorFilter::kImpulseResponseLength, 7.0f);
    sh101->computeImpulseResponse(response.data());
    VorSh101Filter::Kernel<2, false> kernel;
    kernel.setCoefficients(sh101->cutoffFrequency(0.5f) / VorSh101FilterTestHelpers::kRate, 0.0f);
    // 2.65 is 0.5 * 5.3, the level a voice feeds its kernel for an impulse of 0.5, and 0.37735847
    // is 1 / 2.65, which scales the response back to a unit impulse.
    EXPECT_EQ(response[0], kernel.process(Vudarar::Dsp::Float2 { 2.65f, 2.65f }, 0.0f)[0] * 0.37735847f);

    // The response uses the exact cutoff, so the voice must be rebuilt without the approximation,
    // and fully wet, to agree within 1e-6.
    sh101->getSh101Settings().cutoffApproximation = false;
    rebuild();
    sh101->setParameter(3, 1.0f);
    auto* voice = startFilterVoice<VoiceOf<2, false>>(*sh101);
    ASSERT_NE(voice, nullptr);
    VorSh101FilterBuffers b(VorFilter::kImpulseResponseLength);
    b.inL[0] = b.inR[0] = 0.5f;
    voice->render(b.in(), b.out(), 0, static_cast<int>(VorFilter::kImpulseResponseLength));
    // The voice was fed an impulse of 0.5, so its output is doubled to match a unit impulse.
    for (std::size_t i = 0; i < response.size(); ++i)
        ASSERT_NEAR(response[i], 2.0f * b.outL[i], 1e-6) << i;

    sh101->setParameter(6, 1.0f);
    sh101->setParameter(7, 1.0f);
    std::vector<float> resonant(VorFilter::kImpulseResponseLength);
    sh101->computeImpulseResponse(resonant.data());
    VorSh101Filter::Kernel<2, false> raw;
    raw.setCoefficients(sh101->cutoffFrequency(0.5f) / VorSh101FilterTestHelpers::kRate, 1.0f);
    EXPECT_EQ(resonant[0], raw.process(Vudarar::Dsp::Float2 { 2.65f, 2.65f }, 0.0f)[0] * 0.37735847f)
        << "the raw Rez and the two-pole output, whatever 12dB says";
}

namespace {

// Noise through both cutoff ends, resonance ends and slopes of one voice class.
template <int N, bool Approx>
void checkClassUnderNoise(VorSh101Filter& m, const FilterNoiseRunner& runner, const std::string& name)
{
    using V = VoiceOf<N, Approx>;
    for (float twelve : { 0.0f, 1.0f })
        for (float cutoff : { 0.0f, 1.0f })
            for (float rez : { 0.0f, 1.0f }) {
                m.setParameter(5, cutoff);
                m.setParameter(6, rez);
                m.setParameter(7, twelve);
                V* voice = startFilterVoice<V>(m);
                ASSERT_NE(voice, nullptr) << name;
                const FilterNoiseRun run = runner.run(renderOf(*voice));
                // Stopped before the check, because a failed ASSERT returns from this helper at
                // once and would leave the voice playing. It leaves only the helper, so the caller
                // goes on to the next class.
                m.stopAllVoices(true);
                ASSERT_TRUE(run.allFinite) << name << " 12dB " << twelve << " cutoff " << cutoff << " rez " << rez
                                           << " first at " << run.firstNonFinite;
            }
}

// Has no rig of its own, since the test builds one for each sample rate.
class Sh101Stability : public SingletonFixture {};

} // namespace

TEST_F(Sh101Stability, EveryClassStaysFiniteUnderNoiseAtBothCutoffAndResonanceEnds)
{
    SharedRandomGuard guard;
    FilterNoiseRunner runner;
    runner.silenceSeconds = 1.0;
    for (float rate : { 44100.0f, 48000.0f }) {
        RatedInstrument rig(rate);
        ModuleHandle<VorSh101Filter> m = makeFilter<VorSh101Filter>(rig, "sh101");
        runner.rate = rate;
        for (float offset : { 12.0f, 36.0f }) {
            const std::string at = std::to_string(rate) + " offset " + std::to_string(offset);
            m->getSh101Settings().cutoffOffset = offset;
            // Must run before each check with the matching template arguments: the restart fills
            // the pool with the class that the helper then asks for. It also applies the cutoff
            // offset set above.
            auto use = [&](std::int64_t oversample, bool approximation) {
                m->getSh101Settings().oversample = oversample;
                m->getSh101Settings().cutoffApproximation = approximation;
                m->restartVoices(false, false);
            };
            use(0, true);
            checkClassUnderNoise<1, true>(*m, runner, at + " <1,true>");
            use(0, false);
            checkClassUnderNoise<1, false>(*m, runner, at + " <1,false>");
            use(1, true);
            checkClassUnderNoise<2, true>(*m, runner, at + " <2,true>");
            use(1, false);
            checkClassUnderNoise<2, false>(*m, runner, at + " <2,false>");
            use(2, true);
            checkClassUnderNoise<4, true>(*m, runner, at + " <4,true>");
            use(2, false);
            checkClassUnderNoise<4, false>(*m, runner, at + " <4,false>");
        }
    }
}
