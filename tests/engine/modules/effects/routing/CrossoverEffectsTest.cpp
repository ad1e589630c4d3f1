/*
 * Drives the two-, three- and four-band crossovers through an effect rig and checks their
 * displays, filter curves, limits, soloing, bypass, state and block handling. Filter curves come
 * from feeding a unit impulse and transforming the output at single frequencies, so a rig's first
 * block must be the impulse if older filter memory is not to mix in. Tests that look inside a band
 * or a voice start the rig first, because voices are fetched from the running effect. Exact
 * comparisons are used where the result must be bit-identical, and tolerances where filters or
 * fades have to settle.
 */
#include "engine/modules/effects/routing/CrossoverEffects.h"

#include "engine/modules/effects/builtin/levels/GainEffect.h"
#include "framework/state/JsonHelpers.h"
#include "framework/voices/VoiceManager.h"
#include "tests/support/EffectRig.h"
#include "tests/support/InstrumentTestKinds.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/TestEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using Felu::Test::EffectRig;
using Vor::CrossoverEffect;

namespace {

// The transform and the expected cutoff limits are worked out from this rate, so it has to equal
// the rate at which the rig runs.
constexpr double kRate = 44100.0;
// About 0.37 s at 44100 Hz, giving the impulse response time to die away; a tail cut short would
// distort the measured gains.
constexpr int kImpulseFrames = 16384;
constexpr unsigned kNoiseSeed = 5611;

CrossoverEffect* crossoverOf(EffectRig& rig) { return dynamic_cast<CrossoverEffect*>(rig.effect.get()); }

// The cast is unchecked, so the caller has to name the voice type that belongs to the rig's
// effect. The lease ends on return while the pointer lives on, so it may be used just as long as
// the voice stays active. Null comes back when no lease is obtained.
template <typename Voice>
Voice* voiceOf(EffectRig& rig)
{
    Vudarar::VoiceManagerLease lease(rig.effect.get());
    return lease ? static_cast<Voice*>(lease->getActiveVoice(0)) : nullptr;
}

// For the response to a unit impulse, the size of the transform at a frequency is the filter's
// gain there: 1 is unchanged, 0.5 is half.
double magnitudeAt(const std::vector<float>& h, double frequency)
{
    return std::abs(Felu::Test::transformAt(h, kRate, frequency));
}

// An amplitude of 0.5 gives -6.02 and 1 gives 0; zero gives minus infinity, which fails a
// tolerance check.
double decibels(double amplitude) { return 20.0 * std::log10(amplitude); }

std::vector<float> impulse()
{
    std::vector<float> input(kImpulseFrames, 0.0f);
    input[0] = 1.0f;
    return input;
}

// The generator is reseeded on every call, so two calls with the same length return the same
// samples. The seed is printed so that a failing log shows which input was used.
std::vector<float> noise(std::size_t frames)
{
    std::printf("crossover noise seed %u\n", kNoiseSeed);
    std::mt19937 generator(kNoiseSeed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> samples(frames);
    for (float& x : samples)
        x = uniform(generator);
    return samples;
}

// A three-band crossover at 300 Hz and 3 kHz.
void pinThreeBandPoints(EffectRig& rig)
{
    // With minimum and maximum equal the range has no width, so the crossing points stay at these
    // values wherever their parameters stand. A failed assertion leaves this helper but does not
    // stop the calling test.
    ASSERT_TRUE(rig.setSettings(R"({"minLow": 300, "maxLow": 300, "minHigh": 3000, "maxHigh": 3000})"));
}

// The value starts as an empty object so that the effect has members to write into.
picojson::value programStateOf(VorPlugin* module)
{
    picojson::value state(picojson::object {});
    module->getProgramState(state, false);
    return state;
}

} // namespace

// Parameters 5 and up are the crossing points, one fewer than the bands, and then the solo choice.
// That puts solo at index 6, 7 or 8 for two, three or four bands.
TEST(CrossoverEffects, ShowPointsByTheFrequencyRuleAndTheSoloedBandByName)
{
    struct Case {
        const char* tag;
        const char* settings;
        int index;
        float value;
        const char* text;
    };
    // The unit is chosen before rounding: 999.6 is still below 1000 and reads "1000 Hz", while
    // 1000 itself reads "1.00 kHz". Solo values are scaled by the band count and rounded, with 0
    // as off: 0.33 * 3 = 0.99 gives 1, "Low", and 0.6 * 4 = 2.4 gives 2, "Mid1".
    const Case cases[] = {
        { Vor::Crossover3BandsEffect::kTag, "{}", 5, -1.0f, "100 Hz" },
        { Vor::Crossover3BandsEffect::kTag, "{}", 6, -1.0f, "2.50 kHz" },
        { Vor::Crossover2BandsEffect::kTag, "{}", 5, -1.0f, "3.55 kHz" },
        { Vor::Crossover4BandsEffect::kTag, "{}", 5, -1.0f, "260 Hz" },
        { Vor::Crossover4BandsEffect::kTag, "{}", 6, -1.0f, "2.10 kHz" },
        { Vor::Crossover4BandsEffect::kTag, "{}", 7, -1.0f, "6.00 kHz" },
        { Vor::Crossover3BandsEffect::kTag, R"({"minLow": 999.6})", 5, 0.0f, "1000 Hz" },
        { Vor::Crossover3BandsEffect::kTag, R"({"minLow": 1000})", 5, 0.0f, "1.00 kHz" },
        { Vor::Crossover3BandsEffect::kTag, "{}", 7, 0.0f, "OFF" },
        { Vor::Crossover3BandsEffect::kTag, "{}", 7, 0.33f, "Low" },
        { Vor::Crossover3BandsEffect::kTag, "{}", 7, 1.0f, "Hi" },
        { Vor::Crossover2BandsEffect::kTag, "{}", 6, 1.0f, "Hi" },
        { Vor::Crossover4BandsEffect::kTag, "{}", 8, 0.6f, "Mid1" },
    };
    for (const Case& c : cases) {
        EffectRig rig(c.tag);
        ASSERT_NE(crossoverOf(rig), nullptr) << c.tag;
        ASSERT_TRUE(rig.setSettings(c.settings));
        // A negative value in the table stands for the parameter's current setting, which on this
        // fresh rig is its default; other values are formatted without being set.
        const float value = c.value < 0.0f ? rig.effect->getParameter(c.index) : c.value;
        EXPECT_EQ(rig.effect->getParameterDisplay(c.index, value), c.text) << c.tag << " " << c.index;
    }
    EXPECT_EQ(EffectRig(Vor::Crossover2BandsEffect::kTag).effect->getNumParameters(), 7);
    EXPECT_EQ(EffectRig(Vor::Crossover3BandsEffect::kTag).effect->getNumParameters(), 8);
    EXPECT_EQ(EffectRig(Vor::Crossover4BandsEffect::kTag).effect->getNumParameters(), 9);
    EXPECT_EQ(EffectRig(Vor::Crossover4BandsEffect::kTag).effect->getParameterName(8), "Soloed Band");
}

// At a crossing point the two neighbouring bands each have half amplitude, -6.02 dB, and have to
// be in phase to add up to 1. The flat sum therefore checks phase as well as gain.
TEST(CrossoverEffects, ThreeBandsSumFlatAndEachBandIsDownSixDecibelsAtItsPoints)
{
    EffectRig rig(Vor::Crossover3BandsEffect::kTag);
    pinThreeBandPoints(rig);
    rig.start();
    const std::vector<float> sum = rig.process(impulse());
    for (double f : { 50.0, 300.0, 1000.0, 3000.0, 8000.0 })
        EXPECT_NEAR(decibels(magnitudeAt(sum, f)), 0.0, 0.01) << f;

    struct Band {
        float solo;
        double point;
    };
    // Solo values are n / 3: 1/3 picks low, 2/3 mid and 1 high. Mid appears twice because it has a
    // crossing point at either end.
    const Band bands[] = { { 1.0f / 3.0f, 300.0 }, { 2.0f / 3.0f, 300.0 }, { 2.0f / 3.0f, 3000.0 }, { 1.0f, 3000.0 } };
    for (const Band& b : bands) {
        // A new rig for each row keeps the filter memory of the previous impulse out of the
        // measurement.
        EffectRig solo(Vor::Crossover3BandsEffect::kTag);
        pinThreeBandPoints(solo);
        solo.start();
        solo.set(7, b.solo);
        const std::vector<float> band = solo.process(impulse());
        EXPECT_NEAR(decibels(magnitudeAt(band, b.point)), -6.02, 0.1) << b.solo << " at " << b.point;
    }
}

// Unlike the three-band effect, these sums are not flat: the level dips to half at the crossing
// point and returns to 1 far away from it.
TEST(CrossoverEffects, TwoAndFourBandsNotchTheirSumAtEachPoint)
{
    EffectRig two(Vor::Crossover2BandsEffect::kTag);
    ASSERT_TRUE(two.setSettings(R"({"minFreq": 1000, "maxFreq": 1000, "precision": 2})"));
    two.start();
    const std::vector<float> sum = two.process(impulse());
    // Half amplitude is -6.02 dB, which is why the four-band check below can ask for less than -5
    // dB at its middle point.
    EXPECT_NEAR(magnitudeAt(sum, 1000.0), 0.5, 0.01);
    EXPECT_NEAR(magnitudeAt(sum, 30.0), 1.0, 0.01);

    EffectRig four(Vor::Crossover4BandsEffect::kTag);
    ASSERT_TRUE(four.setSettings(
        R"({"minLowFreq": 200, "maxLowFreq": 200, "minMidFreq": 1500, "maxMidFreq": 1500, "minHiFreq": 6000, "maxHiFreq": 6000, "precision": 2})"));
    four.start();
    const std::vector<float> fourSum = four.process(impulse());
    EXPECT_LT(decibels(magnitudeAt(fourSum, 1500.0)), -5.0);
    EXPECT_NEAR(magnitudeAt(fourSum, 20.0), 1.0, 0.05);
}

// The two networks have different ceilings. Three bands stop at 0.49 of the rate, 0.49 * 44100 =
// 21609 Hz, and two bands at 0.499, 0.499 * 44100 = 22005.9 Hz.
TEST(CrossoverEffects, APointAboveTheLimitActsJustBelowHalfTheRate)
{
    EffectRig three(Vor::Crossover3BandsEffect::kTag);
    ASSERT_TRUE(three.setSettings(R"({"minLow": 30000, "maxLow": 30000, "minHigh": 30000, "maxHigh": 30000})"));
    three.start();
    // A block has to run before the voice's coefficients are read. Silence is enough, as the
    // coefficients depend on the cutoff and not on the signal.
    three.process(std::vector<float>(64, 0.0f));
    auto* threeVoice = voiceOf<Vor::Crossover3BandsEffect::Voice>(three);
    ASSERT_NE(threeVoice, nullptr);
    // The expected coefficients come from the same section type, set up by hand as a high-pass
    // with its cutoff given as a fraction of the rate, here 0.49. The network's first section must
    // match it, which also fixes that section as the high-pass one.
    Vor::ThreeBandSplit::Section reference;
    reference.highPass = true;
    reference.cutoff = 21609.0f / static_cast<float>(kRate);
    reference.updateCoefficients(true);
    EXPECT_FLOAT_EQ(threeVoice->getNetwork().sections[0].sections[0].b0, reference.sections[0].b0);
    EXPECT_FLOAT_EQ(threeVoice->getNetwork().sections[0].sections[0].a1, reference.sections[0].a1);

    EffectRig two(Vor::Crossover2BandsEffect::kTag);
    ASSERT_TRUE(two.setSettings(R"({"minFreq": 30000, "maxFreq": 30000})"));
    two.start();
    two.process(std::vector<float>(64, 0.0f));
    auto* twoVoice = voiceOf<Vor::Crossover2BandsEffect::Voice>(two);
    ASSERT_NE(twoVoice, nullptr);
    // This cutoff is held in Hz, not as a fraction of the rate.
    EXPECT_NEAR(twoVoice->getNetwork().splitter.getCutoff(), 22005.9f, 0.01f);
}

TEST(CrossoverEffects, FrequenciesThatAreNotFiniteKeepTheirDefaults)
{
    // Beyond the float range: infinite once narrowed.
    EffectRig rig(Vor::Crossover3BandsEffect::kTag);
    // The load still succeeds: the two unusable values are passed over one by one, and the valid
    // 2600 in the same object is taken.
    ASSERT_TRUE(rig.setSettings(R"({"minLow": 1e300, "maxLow": -1e300, "minHigh": 2600})"));
    CrossoverEffect::CrossoverSettings& settings = crossoverOf(rig)->getCrossoverSettings();
    EXPECT_EQ(settings.minFrequency[0].load(), 100.0f);
    EXPECT_EQ(settings.maxFrequency[0].load(), 2000.0f);
    EXPECT_EQ(settings.minFrequency[1].load(), 2600.0f);
    rig.start();
    // One coefficient that is not finite would spread through the recursive filters into all later
    // samples, so a run of noise exposes it.
    const std::vector<float> out = rig.process(noise(2048));
    for (float x : out)
        ASSERT_TRUE(std::isfinite(x));
}

// Equality is exact and covers the first sample, so neither rounding from a split and re-sum nor a
// fade from the earlier mix is tolerated.
TEST(CrossoverEffects, DryWetZeroGivesTheExactInput)
{
    for (const char* tag : { Vor::Crossover2BandsEffect::kTag, Vor::Crossover3BandsEffect::kTag,
                             Vor::Crossover4BandsEffect::kTag }) {
        EffectRig rig(tag);
        rig.start();
        rig.set(VorEffect::kDryWetParameter, 0.0f);
        const std::vector<float> input = noise(4096);
        EXPECT_EQ(rig.process(input), input) << tag;
    }
}

TEST(CrossoverEffects, ASoloedBandSoundsAloneAndTheOthersAreNotCalled)
{
    EffectRig rig(Vor::Crossover3BandsEffect::kTag);
    CrossoverEffect* crossover = crossoverOf(rig);
    Felu::Test::GainEffect* children[3] = {};
    for (int band = 0; band < 3; ++band) {
        // Each child counts its own renders. They are handed over before the start so that they
        // get voices with the rest, and the test does not delete them afterwards.
        children[band] = new Felu::Test::GainEffect(&rig.instrument, "count" + std::to_string(band));
        crossover->getBand(band)->adoptEffect(children[band]);
    }
    rig.start();
    rig.set(7, 0.33f);
    auto* voice = voiceOf<Vor::Crossover3BandsEffect::Voice>(rig);
    ASSERT_NE(voice, nullptr);
    // The voice counts bands from 1, as 0 means no solo, while getBand counts from 0. The choice
    // has reached the voice before any block is rendered.
    EXPECT_EQ(voice->getSoloedBand(), 1);
    rig.process(std::vector<float>(512, 0.25f));
    ASSERT_NE(children[0]->activeVoice(), nullptr);
    EXPECT_GT(children[0]->activeVoice()->renders.load(), 0);
    // The other children do have active voices, so a count of zero means they were skipped, not
    // that they were never started.
    for (int band = 1; band < 3; ++band) {
        ASSERT_NE(children[band]->activeVoice(), nullptr);
        EXPECT_EQ(children[band]->activeVoice()->renders.load(), 0) << band;
    }
    // A constant signal lies wholly in the low band and comes through with gain 1. The filters
    // need time to settle, hence the long block and the check on its last sample.
    const std::vector<float> low = rig.process(std::vector<float>(16384, 0.25f));
    EXPECT_NEAR(low.back(), 0.25f, 1e-3f);
}

TEST(CrossoverEffects, ABypassedBandPassesItsSplitSignalWhileItsVoiceProcessesBypassed)
{
    EffectRig rig(Vor::Crossover3BandsEffect::kTag);
    CrossoverEffect* crossover = crossoverOf(rig);
    // The last argument makes this child output silence when it renders. A constant input lives in
    // the low band, so a real render would pull the output to 0, while a bypass leaves 0.25.
    auto* silencer = new Felu::Test::GainEffect(&rig.instrument, "silencer", &Felu::Test::kInstrumentTestBypassedFxInfo, 0.0f);
    crossover->getBand(0)->adoptEffect(silencer);
    rig.start();
    // The group fades its bypass in over its own renders.
    crossover->getBand(0)->setParameter(VorEffect::kBypassParameter, 0.0f);
    // The parameter is set on the group itself rather than through the rig, so its control-rate
    // step is run by hand before the next block.
    crossover->getBand(0)->processControlRate();
    rig.process(std::vector<float>(16384, 0.25f));
    ASSERT_TRUE(crossover->getBand(0)->isBypassed());
    ASSERT_NE(silencer->activeVoice(), nullptr);
    // The counters are read after the fade has finished, since the child may still render during
    // it. From here on renders must stand still while the bypassed count grows by the exact number
    // of frames.
    const int rendersBefore = silencer->activeVoice()->renders.load();
    const int bypassedBefore = silencer->activeVoice()->bypassedSamples.load();
    const std::vector<float> out = rig.process(std::vector<float>(16384, 0.25f));
    EXPECT_NEAR(out.back(), 0.25f, 1e-3f);
    EXPECT_EQ(silencer->activeVoice()->renders.load(), rendersBefore);
    EXPECT_EQ(silencer->activeVoice()->bypassedSamples.load(), bypassedBefore + 16384);
}

// Band 2 gets an effect and band 3 a chain setting, so a state loaded into the wrong band shows
// up. The keys differ in case, "low" and "hi" against "Mid1" and "Mid2", and are looked up exactly
// so.
TEST(CrossoverEffects, SaveAndLoadRestoreEachBandFromItsOwnKey)
{
    EffectRig source(Vor::Crossover4BandsEffect::kTag);
    source.start();
    CrossoverEffect* from = crossoverOf(source);
    VorEffect* gain = from->getBand(2)->addEffect(Vor::GainEffect::kTag, "");
    ASSERT_NE(gain, nullptr);
    gain->setParameter(Vor::GainEffect::kGain, 0.3f);
    from->getBand(3)->getChainSettings().silentMutesOutput = true;
    const picojson::value state = programStateOf(from);
    for (const char* key : { "low", "Mid1", "Mid2", "hi" })
        EXPECT_NE(Vudarar::jsonMember(state, key), nullptr) << key;

    // Loading as is keeps the stored uid of the effect; otherwise the restored effect gets a new
    // one. Names, settings and gain come back the same either way.
    for (bool asIs : { true, false }) {
        EffectRig target(Vor::Crossover4BandsEffect::kTag);
        target.start();
        CrossoverEffect* into = crossoverOf(target);
        EXPECT_TRUE(into->setProgramStateFromJson(state, asIs));
        const char* names[] = { "Low Processor", "Mid1 Processor", "Mid2 Processor", "Hi Processor" };
        for (int band = 0; band < 4; ++band) {
            EXPECT_EQ(into->getBand(band)->getInstanceName(), names[band]);
            EXPECT_EQ(into->getBand(band)->getEffects().getNumPlugins(), band == 2 ? 1u : 0u) << band;
        }
        EXPECT_TRUE(into->getBand(3)->getChainSettings().silentMutesOutput);
        VorEffect* restored = nullptr;
        into->getBand(2)->getEffects().forEachPlugin([&restored](VorEffect* effect) { restored = effect; });
        ASSERT_NE(restored, nullptr);
        EXPECT_FLOAT_EQ(restored->getParameter(Vor::GainEffect::kGain), 0.3f);
        if (asIs)
            EXPECT_EQ(restored->getUid(), gain->getUid());
        else
            EXPECT_NE(restored->getUid(), gain->getUid());
    }

    // The state is copied before a key is removed, so the full one stays intact. A missing band
    // key makes the load report failure.
    picojson::value missing = state;
    missing.get<picojson::object>().erase("Mid2");
    EffectRig target(Vor::Crossover4BandsEffect::kTag);
    target.start();
    EXPECT_FALSE(crossoverOf(target)->setProgramStateFromJson(missing, true));
    EXPECT_EQ(crossoverOf(target)->getBand(3)->getEffects().getNumPlugins(), 0u);
}

// Noise first fills the filter memory. After the rate change silence must give exact zeros,
// because any remembered sample would ring on into the output.
TEST(CrossoverEffects, FiltersStartFromSilenceAfterASampleRateChange)
{
    for (const char* tag : { Vor::Crossover2BandsEffect::kTag, Vor::Crossover3BandsEffect::kTag,
                             Vor::Crossover4BandsEffect::kTag }) {
        EffectRig rig(tag);
        rig.start();
        rig.process(noise(1024));
        rig.effect->setSampleRate(48000.0f);
        const std::vector<float> out = rig.process(std::vector<float>(256, 0.0f));
        for (float x : out)
            ASSERT_EQ(x, 0.0f) << tag;
    }
}

TEST(CrossoverEffects, ASpanLongerThanTheScratchIsProcessedInPieces)
{
    for (const char* tag : { Vor::Crossover2BandsEffect::kTag, Vor::Crossover3BandsEffect::kTag,
                             Vor::Crossover4BandsEffect::kTag }) {
        EffectRig whole(tag);
        EffectRig pieces(tag);
        whole.start();
        pieces.start();
        const int scratch = crossoverOf(whole)->getScratchFrames();
        ASSERT_GT(scratch, 0);
        // Both rigs get the same 4 * scratch frames, one in two blocks of twice the scratch, the
        // other in eight blocks of half of it. Exact equality requires filter state to carry over
        // unbroken wherever a long block is split.
        const std::vector<float> input = noise(static_cast<std::size_t>(4 * scratch));
        EXPECT_EQ(whole.process(input, 2 * scratch), pieces.process(input, scratch / 2)) << tag;
    }
}
