/*
 * Checks a stereo filter module through its settings, its parameter texts and the audio its pooled
 * voices give. Most tests set parameters on the module, start a voice with play(), render blocks
 * and then read the output buffers or the voice's smoothers and kernel state. The oversample and
 * approximation settings pick the template class of the voices, so tests that change them rebuild
 * the pool before they look at a voice. The final test runs noise through six kernel classes at
 * two sample rates and watches that samples stay finite and band states stay bounded.
 */
#include "engine/modules/filters/VorOtaFilter.h"

#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/JsonText.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <typeinfo>
#include <vector>

using namespace Felu::Test;
using Vor::Filter::VorOtaFilter;
using Vudarar::Dsp::DualSvfWithFeedback;

namespace {
namespace VorOtaFilterTestHelpers {
constexpr float kRate = 48000.0f;
// Cutoff in hertz at the parameter's default of 0.5. It lies near the geometric mean, about 640.5,
// of the range ends 16.35 Hz and 25087.7 Hz.
constexpr double kFc = 640.75;
} // namespace VorOtaFilterTestHelpers
using DefaultVoice = VorOtaFilter::Voice<DualSvfWithFeedback<float, 2, true>>;

// Holds one module on its own instrument, at 48 kHz unless a subclass passes another rate. play()
// asks for DefaultVoice, so it fits only while oversample is 1 and the approximation is on; a test
// that changes either must name the matching class itself.
class OtaTest : public SingletonFixture {
protected:
    explicit OtaTest(float rate = VorOtaFilterTestHelpers::kRate) : rig(rate) {}

    DefaultVoice* play() { return startFilterVoice<DefaultVoice>(*ota); }

    // Rebuilds the pool after a settings change, as a restart does.
    void rebuild() { ota->restartVoices(false, false); }

    // Must stay above the module, which is built from it: members are built in this order and
    // destroyed in reverse.
    RatedInstrument rig;
    ModuleHandle<VorOtaFilter> ota = makeFilter<VorOtaFilter>(rig, "ota");
};

// The glide test compares a smoother coefficient, which depends on the sample rate, with a figure
// for 44100 Hz.
class OtaAt44k : public OtaTest {
protected:
    OtaAt44k() : OtaTest(44100.0f) {}
};

// Stereo buffers of n frames that start at zero. in() and out() return a pointer table stored in
// this object, so the result must not outlive it, and passing in() for both arguments of render
// gives in-place processing.
struct VorOtaFilterBuffers {
    explicit VorOtaFilterBuffers(std::size_t n) : inL(n), inR(n), outL(n), outR(n) {}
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
    // Left and right get different frequencies, so swapped or merged channels show up. The seed
    // shifts the phase by whole samples: with 512 frames, fill(0), fill(512) and so on form one
    // continuous signal across blocks. The outputs are left alone.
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

// The voice class a pooled voice of `module` belongs to.
const std::type_info& voiceClassOf(VorOtaFilter& module)
{
    // The lease is held while the first pooled voice is inspected. typeid on the dereferenced
    // pointer gives the dynamic class without starting a voice, and the returned type_info lives
    // until the program ends, so it may outlast the lease.
    Vudarar::VoiceManagerLease lease(&module);
    return typeid(*lease->getPooledVoice(0));
}

// True when both band states of both channels lie in [-1, 1]. The range test is negated on
// purpose: a NaN fails both comparisons, so it counts as out of range, while testing v < -1 || v >
// 1 would let it through.
template <typename K>
bool bandStatesWithinOne(const K& k)
{
    for (int c = 0; c < 2; ++c)
        for (float v : { k.stage1Band[c], k.stage2Band[c] })
            if (!(v >= -1.0f && v <= 1.0f))
                return false;
    return true;
}

} // namespace

TEST_F(OtaTest, HasCutoffRezTwelveDbAndModeAfterTheEffectParameters)
{
    // Five effect parameters come first, so the module's own four start at index 5 and the total
    // is 9.
    EXPECT_EQ(ota->getNumParameters(), 9);
    const char* names[] = { "Cutoff", "Rez", "12dB", "Mode" };
    const float defaults[] = { 0.5f, 0.5f, 0.0f, 0.0f };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ota->getParameterName(5 + i), names[i]);
        EXPECT_EQ(ota->getParameterDefault(5 + i), defaults[i]);
    }
    const auto range = ota->getParameterRange(5);
    EXPECT_NEAR(range.first, 16.35, 0.01);
    EXPECT_NEAR(range.second, 25087.7, 0.5);
    EXPECT_NEAR(ota->normalizeParameterValue(5, 640.75f), 0.5f, 1e-4);
}

TEST_F(OtaTest, ShowsCutoffSlopeAndModeNamesHeldToTheThreeModes)
{
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // The switch is on only above 0.5. The mode cases fit value × 2, rounded and held to 0…2: 0.24
    // gives 0.48 and LP, 0.25 gives 0.5 and HP, 0.75 gives 1.5 and BP, while 1.25 and -1 are held
    // to the ends.
    const Case cases[] = { { 5, 0.0f, "16 Hz" }, { 5, 0.5f, "641 Hz" }, { 5, 1.0f, "25.09 kHz" },
                           { 6, 0.5f, "50 %" },  { 7, 0.5f, "OFF" },    { 7, 0.51f, "ON" },
                           { 8, 0.24f, "LP" },   { 8, 0.25f, "HP" },    { 8, 0.74f, "HP" },
                           { 8, 0.75f, "BP" },   { 8, 1.25f, "BP" },    { 8, -1.0f, "LP" } };
    for (const auto& c : cases)
        EXPECT_EQ(ota->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
}

TEST_F(OtaTest, SettingsKeepTheirTypesAndHoldOversampleToTheThreeFactors)
{
    auto& s = ota->getOtaSettings();
    picojson::value first;
    s.getState(first);
    EXPECT_TRUE(first.get("oversample").is<std::int64_t>());
    EXPECT_TRUE(first.get("monoInput").is<bool>());
    EXPECT_TRUE(first.get("cutoffApproximation").is<bool>());
    EXPECT_TRUE(first.get("cutoffOffset").is<double>());
    // Reading the state back after writing it must give the same text, so an integer may not
    // return as a double or a bool as a number.
    ASSERT_TRUE(s.setState(first));
    picojson::value second;
    s.getState(second);
    EXPECT_EQ(first.serialize(), second.serialize());

    struct Case {
        const char* json;
        std::int64_t oversample;
    };
    // Out-of-range factors go to the nearest end: 3 becomes 2 and -4 becomes 0. The string "2" has
    // the wrong type and gives the default 1, not the 0 left by the case before it, so setState
    // does not keep old values.
    const Case cases[] = { { R"({"oversample": 3})", 2 },
                           { R"({"oversample": -4})", 0 },
                           { R"({"oversample": 0})", 0 },
                           { R"({"oversample": "2"})", 1 },
                           { R"({"cutoffOffset": 36})", 1 } };
    for (const auto& c : cases) {
        ASSERT_TRUE(s.setState(parseJson(c.json)));
        EXPECT_EQ(s.oversample, c.oversample) << c.json;
    }
    EXPECT_EQ(s.cutoffOffset, 36.0f);
    EXPECT_EQ(s.cutoffSmoothingTimeMs, 50.0f) << "a missing key keeps its default";
    EXPECT_EQ(s.rezSmoothingTimeMs, 20.0f);
    // 1e300 is a finite double but far above the largest float, about 3.4e38, so it cannot be
    // narrowed into these settings. The offset returns to 12 rather than staying at the 36 set
    // just before.
    ASSERT_TRUE(s.setState(parseJson(R"({"cutoffOffset": 1e300, "cutoffSmoothingTimeMs": -1e300,
                                         "rezSmoothingTimeMs": 1e300})")));
    EXPECT_EQ(s.cutoffOffset, 12.0f) << "numbers beyond a float keep the defaults";
    EXPECT_EQ(s.cutoffSmoothingTimeMs, 50.0f);
    EXPECT_EQ(s.rezSmoothingTimeMs, 20.0f);

    // Both values are moved off their defaults first, so that loading a program without a
    // pluginSettings entry can be seen to reset them.
    s.oversample = 0;
    s.monoInput = true;
    picojson::value program;
    ota->getProgramState(program, false);
    program.get<picojson::object>().erase("pluginSettings");
    ASSERT_TRUE(ota->setProgramStateFromJson(program, false));
    EXPECT_EQ(s.oversample, 1);
    EXPECT_FALSE(s.monoInput);
    EXPECT_EQ(s.cutoffOffset, 12.0f);
}

TEST_F(OtaTest, PicksTheVoiceClassFromOversampleAndApproximation)
{
    struct Case {
        std::int64_t oversample;
        bool approximation;
        const std::type_info& type;
    };
    const Case cases[] = {
        { 0, true, typeid(VorOtaFilter::Voice<DualSvfWithFeedback<float, 1, true>>) },
        { 0, false, typeid(VorOtaFilter::Voice<DualSvfWithFeedback<float, 1, false>>) },
        { 1, true, typeid(VorOtaFilter::Voice<DualSvfWithFeedback<float, 2, true>>) },
        { 1, false, typeid(VorOtaFilter::Voice<DualSvfWithFeedback<float, 2, false>>) },
        { 2, true, typeid(VorOtaFilter::Voice<DualSvfWithFeedback<float, 4, true>>) },
        { 2, false, typeid(VorOtaFilter::Voice<DualSvfWithFeedback<float, 4, false>>) },
    };
    EXPECT_EQ(voiceClassOf(*ota), typeid(DefaultVoice)) << "the defaults";
    for (const auto& c : cases) {
        ota->getOtaSettings().oversample = c.oversample;
        ota->getOtaSettings().cutoffApproximation = c.approximation;
        // An object's class is fixed when it is built, so new settings show in the pool only once
        // its voices have been made again.
        rebuild();
        EXPECT_EQ(voiceClassOf(*ota), c.type) << c.oversample << " " << c.approximation;
    }
    // setState turns the 3 into 2, and 2 selects the four-step kernel.
    ASSERT_TRUE(ota->getOtaSettings().setState(parseJson(R"({"oversample": 3, "cutoffApproximation": false})")));
    rebuild();
    EXPECT_EQ(voiceClassOf(*ota), typeid(VorOtaFilter::Voice<DualSvfWithFeedback<float, 4, false>>))
        << "a stored 3 still gives voices";
}

TEST_F(OtaTest, GainAtProbeFrequenciesFollowsModeSlopeAndResonance)
{
    struct Case {
        const char* name;
        float mode;
        float twelve;
        float rez;
        std::array<double, 5> expected; // NaN: at most −60 dB
    };
    const double none = std::nan("");
    const Case cases[] = {
        { "LP", 0.0f, 0.0f, 0.0f, { 0.13, -0.79, -12.39, -28.63, none } },
        { "BP", 1.0f, 0.0f, 0.0f, { -40.25, -15.60, -9.55, -15.76, -40.70 } },
        { "LP 12 dB", 0.0f, 1.0f, 0.0f, { 0.22, 1.14, -6.37, -14.65, -40.53 } },
        { "LP rez 0.5", 0.0f, 0.0f, 0.5f, { 0.21, 6.15, -6.02, -24.99, none } },
    };
    // Multiples of the cutoff, so the probes run from about 64 Hz to about 6408 Hz.
    const double ratios[] = { 0.1, 0.5, 1.0, 2.0, 10.0 };
    FilterGainMeter meter;
    meter.rate = VorOtaFilterTestHelpers::kRate;
    for (const auto& c : cases) {
        ota->setParameter(6, c.rez);
        ota->setParameter(7, c.twelve);
        ota->setParameter(8, c.mode);
        for (int i = 0; i < 5; ++i) {
            // Each probe gets its own started voice, stopped right after the measurement, so one
            // frequency's ringing is not carried into the next.
            auto* voice = play();
            ASSERT_NE(voice, nullptr);
            const double got = meter.gainDb(renderOf(*voice), VorOtaFilterTestHelpers::kFc * ratios[i]);
            ota->stopAllVoices(true);
            const double want = c.expected[i];
            // NaN equals nothing, itself included, so the marker has to be found with isnan. For
            // the other entries the tolerance widens from 0.2 to 1 dB below -40 dB, where the
            // level is under 0.01 and a tiny absolute error is a large one in decibels.
            if (std::isnan(want))
                EXPECT_LE(got, -60.0) << c.name << " at " << ratios[i] << " fc";
            else
                EXPECT_NEAR(got, want, want < -40.0 ? 1.0 : 0.2) << c.name << " at " << ratios[i] << " fc";
        }
    }
}

TEST_F(OtaAt44k, TheCutoffGlideHasItsPoleAndSnapsWithinItsThreshold)
{
    auto* voice = play();
    // The figure agrees with exp(-2π / (0.05 × 44100)) ≈ 0.997155, that is, the default smoothing
    // time of 50 ms at this rate.
    EXPECT_NEAR(voice->cutoffSmoother.coefficient, 0.99715f, 1e-5);
    const float from = voice->cutoffSmoother.current;
    voice->setModulationValue(5, 0.7f);
    const float to = voice->cutoffSmoother.target;
    EXPECT_FALSE(voice->cutoffSmoother.settled);
    // The threshold is 0.2 % of the distance to travel, so small and large jumps take about the
    // same time to settle.
    EXPECT_FLOAT_EQ(voice->cutoffSmoother.settleThreshold, 0.002f * std::fabs(to - from));
    VorOtaFilterBuffers b(512);
    int calls = 0;
    // The cap keeps a glide that never settles from hanging the test; the check after the loop
    // then fails.
    while (!voice->cutoffSmoother.settled && calls < 1000) {
        // Distance left before the block. Had it been under the threshold already, the smoother
        // should have snapped one call earlier.
        const float before = std::fabs(voice->cutoffSmoother.current - to);
        voice->render(b.in(), b.out(), 0, 512);
        ++calls;
        if (voice->cutoffSmoother.settled) {
            EXPECT_GE(before, 0.002f * std::fabs(to - from)) << "snapped at the first call that came close";
        }
    }
    EXPECT_TRUE(voice->cutoffSmoother.settled);
    EXPECT_EQ(voice->cutoffSmoother.current, to);
    // 0.99715 to the power n falls to 0.002 at n near 2180, a little over four blocks of 512.
    EXPECT_GE(calls, 4) << "a 50 ms glide takes several blocks";

    // A target equal to the present one must not start a new glide, whether it arrives by
    // modulation or as a parameter.
    voice->setModulationValue(5, 0.7f);
    EXPECT_TRUE(voice->cutoffSmoother.settled) << "its own value again";
    voice->setParameter(5, 0.7f);
    EXPECT_TRUE(voice->cutoffSmoother.settled);
}

TEST_F(OtaTest, TheSlopeSwitchJumpsTheResonanceBetweenItsScales)
{
    ota->setParameter(6, 1.0f);
    auto* voice = play();
    EXPECT_FLOAT_EQ(voice->rezSmoother.target, 0.7f);
    EXPECT_TRUE(voice->rezSmoother.settled);
    // Full resonance stands for 0.7 with the slope switch off and for 1.0 with it on. The change
    // of scale lands in `current` at once, with no block rendered in between, so it is a jump and
    // not a glide.
    voice->setModulationValue(7, 1.0f);
    EXPECT_FLOAT_EQ(voice->rezSmoother.current, 1.0f);
    EXPECT_TRUE(voice->rezSmoother.settled);
    voice->setModulationValue(7, 0.5f);
    EXPECT_FLOAT_EQ(voice->rezSmoother.current, 0.7f) << "exactly 0.5 is off";
    EXPECT_TRUE(voice->rezSmoother.settled);
}

TEST_F(OtaTest, ModeAndSlopeChangesKeepTheKernelState)
{
    auto* voice = play();
    VorOtaFilterBuffers b(256);
    b.fill(0);
    voice->render(b.in(), b.out(), 0, 256);
    // A copy by value. Nothing is rendered before the comparisons below, so exact equality shows
    // that the two switches themselves leave the filter memory alone.
    const auto before = voice->filter;
    voice->setModulationValue(8, 1.0f);
    voice->setModulationValue(7, 1.0f);
    EXPECT_EQ(voice->filter.stage1Band[0], before.stage1Band[0]);
    EXPECT_EQ(voice->filter.stage2Low[1], before.stage2Low[1]);
    EXPECT_EQ(voice->filter.feedback[0], before.feedback[0]);
    EXPECT_TRUE(voice->render(b.in(), b.out(), 0, 256));
}

TEST_F(OtaTest, InPlaceRenderingMatchesSeparateBuffers)
{
    for (bool mono : { false, true }) {
        ota->getOtaSettings().monoInput = mono;
        auto* a = play();
        // Two voices run side by side with the same input and the same modulation at the same
        // block, so their outputs can be compared bit for bit.
        auto* c = play();
        ASSERT_NE(a, c);
        VorOtaFilterBuffers separate(512), inPlace(512);
        separate.fill(3);
        inPlace.fill(3);
        for (int block = 0; block < 4; ++block) {
            // The change comes halfway, so blocks 0 and 1 cover a resting cutoff and the later
            // ones a moving cutoff.
            if (block == 2) {
                a->setModulationValue(5, 0.3f);
                c->setModulationValue(5, 0.3f);
            }
            separate.fill(block * 512);
            // The in-place render has replaced this input with its output, so it must be filled
            // again before each block.
            inPlace.fill(block * 512);
            a->render(separate.in(), separate.out(), 0, 512);
            c->render(inPlace.in(), inPlace.in(), 0, 512);
            ASSERT_EQ(separate.outL, inPlace.inL) << mono << " " << block;
            ASSERT_EQ(separate.outR, inPlace.inR) << mono << " " << block;
        }
        ota->stopAllVoices(true);
    }
}

TEST_F(OtaTest, AModeOutsideTheThreeEndsTheVoiceWithoutWriting)
{
    auto* voice = play();
    // 1.25 × 2 is 2.5, which rounds to 3, past the last mode 2. The parameter text holds such a
    // value to BP, but a voice refuses it: render returns false and the 5.0 markers stay in the
    // output.
    voice->setModulationValue(8, 1.25f);
    VorOtaFilterBuffers b(64);
    std::fill(b.outL.begin(), b.outL.end(), 5.0f);
    EXPECT_FALSE(voice->render(b.in(), b.out(), 0, 64));
    for (float v : b.outL)
        ASSERT_EQ(v, 5.0f);
}

TEST_F(OtaTest, DryWetZeroPassesTheInputAndMonoWritesInputZeroToBoth)
{
    ota->setParameter(3, 0.0f);
    auto* voice = play();
    VorOtaFilterBuffers b(256);
    b.fill(0);
    voice->render(b.in(), b.out(), 0, 256);
    EXPECT_EQ(b.outL, b.inL);
    EXPECT_EQ(b.outR, b.inR);
    ota->stopAllVoices(true);
    ota->getOtaSettings().monoInput = true;
    voice = play();
    voice->render(b.in(), b.out(), 0, 256);
    EXPECT_EQ(b.outL, b.inL);
    // With mono input even the dry signal comes from input 0, so the right input does not reach
    // either output.
    EXPECT_EQ(b.outR, b.inL);
}

TEST_F(OtaTest, ASampleRateChangeKeepsTheCutoffInHertz)
{
    auto* voice = play();
    // The smoother holds the cutoff divided by the sample rate. When the rate doubles, the stored
    // number must halve, from about 0.01335 to 0.00667 for 640.75 Hz, and it must do so at once,
    // because a glide between the two would be heard as a sweep.
    const float hz = voice->cutoffSmoother.target * 48000.0f;
    rig.plugin->setSampleRate(96000.0f);
    ota->setSampleRate(96000.0f);
    EXPECT_NEAR(voice->cutoffSmoother.target * 96000.0f, hz, hz * 1e-5);
    EXPECT_TRUE(voice->cutoffSmoother.settled);
}

TEST_F(OtaTest, AResponseOfTheFourStepKernelUsesTheUnscaledResonanceAndZerosForAnUnknownMode)
{
    ota->setParameter(6, 1.0f);
    // The filler 3 shows any entry that is left unwritten.
    std::vector<float> r(VorFilter::kImpulseResponseLength, 3.0f);
    ota->computeImpulseResponse(r.data());
    DualSvfWithFeedback<float, 4, true> k;
    // The expected samples come from a bare four-step kernel fed with one impulse, although the
    // default voices use two steps. The resonance goes in as the full 1.0, not as the 0.7 a voice
    // uses while the slope switch is off.
    k.setCoefficients(ota->cutoffFrequency(0.5f) / VorOtaFilterTestHelpers::kRate, 1.0f);
    EXPECT_EQ(k.k, 0.0f);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(r[i], (k.step<0, false>(0, i == 0 ? 1.0f : 0.0f))) << i;

    ota->setParameter(8, 1.25f);
    ota->computeImpulseResponse(r.data());
    for (float v : r)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(OtaTest, AnLpAtFullResonanceRingsOnAfterAnImpulse)
{
    ota->setParameter(6, 1.0f);
    auto* voice = play();
    const int seconds = 10;
    VorOtaFilterBuffers b(48000);
    std::vector<float> peaks;
    for (int s = 0; s < seconds; ++s) {
        // Clearing the input each second also removes the impulse of second 0, so later seconds
        // hear only the filter's own ringing.
        std::fill(b.inL.begin(), b.inL.end(), 0.0f);
        std::fill(b.inR.begin(), b.inR.end(), 0.0f);
        if (s == 0)
            b.inL[0] = b.inR[0] = 1.0f;
        float peak = 0.0f;
        for (int start = 0; start < 48000; start += 480) {
            voice->render(b.in(), b.out(), start, 480);
        }
        for (float v : b.outL)
            peak = std::max(peak, std::fabs(v));
        peaks.push_back(peak);
    }
    EXPECT_GT(peaks[1], 1e-3f);
    // Second 0 holds the onset and is left out. Seconds 1 and 9 are then compared, and over those
    // eight seconds the peak may change by at most 1 %.
    EXPECT_NEAR(peaks[9], peaks[1], 0.01f * peaks[1]);
}

namespace {

// Noise through every mode, slope, cutoff and resonance of one voice class.
template <typename K>
void checkClassUnderNoise(VorOtaFilter& m, const FilterNoiseRunner& runner, const std::string& name)
{
    using V = VorOtaFilter::Voice<K>;
    for (float mode : { 0.0f, 0.5f, 1.0f })
        for (float twelve : { 0.0f, 1.0f })
            for (float cutoff : { 0.0f, 0.5f, 1.0f })
                for (float rez : { 0.0f, 0.95f, 1.0f }) {
                    // At the middle cutoff only zero resonance is run. That drops 12 of the 54
                    // combinations, leaves 42 runs per call, and means the decay check below sees
                    // no resonant case.
                    if (cutoff == 0.5f && rez != 0.0f)
                        continue;
                    m.setParameter(5, cutoff);
                    m.setParameter(6, rez);
                    m.setParameter(7, twelve);
                    m.setParameter(8, mode);
                    V* voice = startFilterVoice<V>(m);
                    ASSERT_NE(voice, nullptr) << name;
                    bool bounded = true;
                    // Wraps render so that the band states are checked after each block the runner
                    // asks for. One bad block keeps `bounded` false for the rest of the run, and
                    // it is reported once at the end.
                    auto render = [&](float** in, float** out, int start, int length) {
                        const bool alive = voice->render(in, out, start, length);
                        bounded = bounded && bandStatesWithinOne(voice->filter);
                        return alive;
                    };
                    const FilterNoiseRun run = runner.run(render);
                    m.stopAllVoices(true);
                    const std::string what = name + " mode " + std::to_string(mode) + " 12dB "
                                             + std::to_string(twelve) + " cutoff " + std::to_string(cutoff) + " rez "
                                             + std::to_string(rez);
                    // A failed ASSERT returns from this helper alone, so the calling test still
                    // goes on to the next voice class.
                    ASSERT_TRUE(run.allFinite) << what << " first at " << run.firstNonFinite;
                    EXPECT_TRUE(bounded) << what;
                    if (cutoff == 0.5f) {
                        // A peak of 1e-6 is -120 dB. at(1) throws if the run recorded fewer than
                        // two silence peaks.
                        EXPECT_LT(run.silencePeaks.at(1), 1e-6f) << what;
                    }
                }
}

// Holds no rig, because the test builds one for each sample rate.
class OtaStability : public SingletonFixture {};

} // namespace

TEST_F(OtaStability, EveryClassStaysFiniteWithBandStatesWithinOneUnderNoise)
{
    FilterNoiseRunner runner;
    runner.silenceSeconds = 2.0;
    for (float rate : { 44100.0f, 48000.0f }) {
        RatedInstrument rig(rate);
        ModuleHandle<VorOtaFilter> m = makeFilter<VorOtaFilter>(rig, "ota");
        runner.rate = rate;
        for (float offset : { 12.0f, 36.0f }) {
            const std::string at = std::to_string(rate) + " offset " + std::to_string(offset);
            m->getOtaSettings().cutoffOffset = offset;
            // Must match the template argument of the check that follows, which asks for voices of
            // exactly that class: oversample 0, 1 and 2 go with 1, 2 and 4 steps. Two rates, two
            // offsets, six classes and 42 settings make 1008 runs.
            auto use = [&](std::int64_t oversample, bool approximation) {
                m->getOtaSettings().oversample = oversample;
                m->getOtaSettings().cutoffApproximation = approximation;
                m->restartVoices(false, false);
            };
            use(0, true);
            checkClassUnderNoise<DualSvfWithFeedback<float, 1, true>>(*m, runner, at + " <1,true>");
            use(0, false);
            checkClassUnderNoise<DualSvfWithFeedback<float, 1, false>>(*m, runner, at + " <1,false>");
            use(1, true);
            checkClassUnderNoise<DualSvfWithFeedback<float, 2, true>>(*m, runner, at + " <2,true>");
            use(1, false);
            checkClassUnderNoise<DualSvfWithFeedback<float, 2, false>>(*m, runner, at + " <2,false>");
            use(2, true);
            checkClassUnderNoise<DualSvfWithFeedback<float, 4, true>>(*m, runner, at + " <4,true>");
            use(2, false);
            checkClassUnderNoise<DualSvfWithFeedback<float, 4, false>>(*m, runner, at + " <4,false>");
        }
    }
}
