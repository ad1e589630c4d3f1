/*
 * Pins down how a loaded impulse is stretched, normalised, trimmed, shaped and resampled, using an
 * in-memory source instead of files. The first tests call the static helpers and the envelope
 * directly with values worked out by hand; the later ones run prepare() from end to end and look
 * at length, gains and samples. The shaping settings go in by non-const reference because
 * prepare() also writes results back to them, namely the time limits found by autofit.
 */
#include "engine/modules/effects/convolver/ConvolverImpulse.h"

#include "tests/support/MemoryImpulseSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::ConvolverEnvelope;
using Vor::ConvolverImpulse;
using Vor::ImpulseShaping;

namespace {

constexpr const char* kPath = "impulses/Test.mvcs";

// Fills only the left channel; stereoImpulse() builds on this and adds the right one.
MemoryImpulse monoImpulse(std::vector<float> samples, float rate = 44100.0f)
{
    MemoryImpulse impulse;
    impulse.left = std::move(samples);
    impulse.sampleRate = rate;
    return impulse;
}

MemoryImpulse stereoImpulse(std::vector<float> left, std::vector<float> right, float rate = 44100.0f)
{
    MemoryImpulse impulse = monoImpulse(std::move(left), rate);
    impulse.right = std::move(right);
    return impulse;
}

// Keeps the source beside the impulse so that a test can prepare again from it or count its opens.
// Members are destroyed in reverse order, so the source outlives the impulse.
struct Prepared {
    MemoryImpulseSource source;
    ConvolverImpulse impulse;
    bool result = false;
};

// The data has to be in the source before prepare() looks up the path. `shaping` is passed through
// by reference so that the caller sees the limits written to it.
void prepare(Prepared& p, MemoryImpulse data, ImpulseShaping& shaping)
{
    p.source.add(kPath, std::move(data));
    p.result = p.impulse.prepare(kPath, &p.source, shaping);
}

float sumOfSquares(const std::vector<float>& x)
{
    float s = 0.0f;
    for (float v : x)
        s += v * v;
    return s;
}

} // namespace

TEST(ConvolverImpulse, StretchLawCoversPowerLinearAndOddMaximums)
{
    struct Case {
        float value;
        std::int64_t maxStretch;
        bool linear;
        float expected;
    };
    // With base = maxStretch / 100, the power cases fit base^(2 * value - 1): for 400 that is 4^-1
    // = 0.25, 4^0 = 1 and 4^1 = 4, and for 200 it is 0.5 and 2. The linear cases run from 1 at
    // value 0 to the base at value 1.
    const Case cases[] = {
        { 0.0f, 400, false, 0.25f }, { 0.5f, 400, false, 1.0f }, { 1.0f, 400, false, 4.0f },
        { 0.0f, 400, true, 1.0f },   { 1.0f, 400, true, 4.0f },  { 0.0f, 200, false, 0.5f },
        { 1.0f, 200, false, 2.0f },  // a maximum below 1 reads as the default 400
        { 1.0f, 0, false, 4.0f },    { 0.0f, -5, false, 0.25f },
        // linear law with a base below 1 would reach 0 or below: counts as 1
        { 1.0f, 0, true, 4.0f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ConvolverImpulse::stretchFactor(c.value, c.maxStretch, c.linear), c.expected, 1e-5f)
            << c.value << " " << c.maxStretch << " " << c.linear;
}

TEST(ConvolverImpulse, NormalisationFollowsRmsAndPeakRules)
{
    // Σx² of n equal samples a is n a².
    const auto flat = [](std::size_t n, float total) { return std::vector<float>(n, std::sqrt(total / float(n))); };
    struct Case {
        float sum;
        float expected;
    };
    // The non-zero results are 6 / sum: 6 / 3 = 2 and 6 / 0.03 = 200. Sums of 0.01 and 0.02 count
    // as silence and give 0 instead of a huge gain.
    const Case cases[] = { { 6.0f, 1.0f }, { 3.0f, 2.0f }, { 0.01f, 0.0f }, { 0.02f, 0.0f }, { 0.03f, 200.0f } };
    for (const Case& c : cases) {
        const std::vector<float> x = flat(100, c.sum);
        // The tolerance scales with the expected gain, so where 0 is expected the result must be
        // exactly 0.
        EXPECT_NEAR(ConvolverImpulse::normalizationGain(x.data(), x.size(), true), c.expected, c.expected * 1e-3f)
            << c.sum;
    }
    const std::vector<float> silent(64, 0.0f);
    // Silence gives a gain of 0 in both modes, where a plain division would give infinity.
    EXPECT_EQ(ConvolverImpulse::normalizationGain(silent.data(), silent.size(), true), 0.0f);
    EXPECT_EQ(ConvolverImpulse::normalizationGain(silent.data(), silent.size(), false), 0.0f);
    const std::vector<float> peaky = { 0.1f, -0.5f, 0.25f };
    // Peak mode takes the reciprocal of the largest magnitude, sign ignored: 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(ConvolverImpulse::normalizationGain(peaky.data(), peaky.size(), false), 2.0f);
}

TEST(ConvolverImpulse, LongOrLoudImpulsesKeepANonZeroGain)
{
    // A dense 10 s impulse, as played at 44.1 kHz and lengthened twice by oversampling or stretch.
    const unsigned seed = 59;
    std::mt19937 random(seed);
    std::bernoulli_distribution sign(0.5);
    for (const std::size_t n : { std::size_t { 441000 }, std::size_t { 882000 } }) {
        std::vector<float> x(n);
        for (float& v : x)
            v = sign(random) ? 1.0f : -1.0f;
        // Samples of +1 and -1 each add exactly 1, so the sum equals n, and a float still holds
        // these whole numbers exactly.
        const float sum = sumOfSquares(x);
        // Makes sure the input is in the range under test. The gains expected here, about 1.36e-5
        // and 6.8e-6, are below 6 / 189736.66, about 3.16e-5, and must not drop to 0.
        ASSERT_GT(sum, 189736.66f) << "seed " << seed;
        const float gain = ConvolverImpulse::normalizationGain(x.data(), n, true);
        EXPECT_GT(gain, 0.0f) << "seed " << seed << " n " << n;
        EXPECT_NEAR(gain, 6.0f / sum, 6.0f / sum * 1e-3f) << "seed " << seed;
    }
}

TEST(ConvolverImpulse, ResamplingCopiesInterpolatesAndLeavesEmptyTargetsAlone)
{
    const std::vector<float> x = { 0.0f, 1.0f, -0.5f, 0.25f, 0.75f, -1.0f, 0.5f, 0.125f };
    // The filler 9 occurs nowhere in the source, so a slot that was not written stands out.
    std::vector<float> y(x.size(), 9.0f);
    ConvolverImpulse::resampleImpulse(x.data(), y.data(), x.size(), x.size());
    EXPECT_EQ(y, x);

    std::vector<float> untouched(4, 9.0f);
    ConvolverImpulse::resampleImpulse(x.data(), untouched.data(), x.size(), 0);
    EXPECT_EQ(untouched, std::vector<float>(4, 9.0f));

    // Doubling: even targets sit at t = 0 and give the source sample.
    std::vector<float> doubled(2 * x.size());
    // Twice as many targets means a step of half a source sample: target 6 reads at position 3.0
    // and gives x[3] = 0.25.
    ConvolverImpulse::resampleImpulse(x.data(), doubled.data(), x.size(), doubled.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_FLOAT_EQ(doubled[2 * i], x[i]) << i;

    // A sample in the middle of a straight line lies on it; the polynomial is exact for lines
    // away from the ends, where the missing neighbours count as 0.
    std::vector<float> line(16);
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = float(i);
    std::vector<float> dense(2 * line.size());
    ConvolverImpulse::resampleImpulse(line.data(), dense.data(), line.size(), dense.size());
    // Target 15 reads at 15 / 2 = 7.5, halfway between line[7] and line[8] and far from both ends.
    EXPECT_NEAR(dense[15], 7.5f, 1e-4f);
}

TEST(ConvolverImpulse, ShaperIsLinearAtZeroAndTwiceEasedAtOne)
{
    // The value fits 1 - (1 - x)^3 applied twice: 0.5 gives 0.875, and 0.875 gives 1 - 0.125^3 = 1
    // - 1/512 = 0.998046875.
    EXPECT_FLOAT_EQ(ConvolverImpulse::variableShaper(0.5f, 1.0f), 0.998046875f);
    for (float x : { 0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f })
        EXPECT_FLOAT_EQ(ConvolverImpulse::variableShaper(x, 0.0f), x) << x;
    EXPECT_FLOAT_EQ(ConvolverImpulse::variableShaper(1.0f, 1.0f), 1.0f);
}

TEST(ConvolverEnvelope, RunsAttackHoldDecaySustainAndRelease)
{
    ConvolverEnvelope env;
    env.attackLength = 4;
    env.holdLength = 2;
    env.decayLength = 2;
    env.sustainLevel = 0.5f;
    env.releaseLength = 2;
    env.trigger();
    std::vector<float> out;
    // Ten samples cover 4 of attack, 2 of hold, 2 of decay and 2 of sustain. Each call advances
    // before it returns, so the first value is 0.25 and not 0.
    for (int i = 0; i < 10; ++i)
        out.push_back(env.next());
    // Released from the sustain level of 0.5 over 2 samples, the envelope falls by 0.25 a sample.
    // The third sample shows that it stays at 0 afterwards.
    env.release();
    for (int i = 0; i < 3; ++i)
        out.push_back(env.next());
    const std::vector<float> expected = { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 0.75f, 0.5f, 0.5f, 0.5f,
                                          0.25f, 0.0f, 0.0f };
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
    EXPECT_EQ(env.getStage(), ConvolverEnvelope::kOff);
}

TEST(ConvolverEnvelope, EmptySegmentsAreSkippedAndAnEmptyReleaseSilencesAtOnce)
{
    ConvolverEnvelope env;
    env.sustainLevel = 0.25f;
    env.trigger();
    // Attack, hold and decay keep their default lengths, so the very first sample is already at
    // the sustain level.
    EXPECT_FLOAT_EQ(env.next(), 0.25f);
    EXPECT_FLOAT_EQ(env.next(), 0.25f);
    env.release();
    EXPECT_EQ(env.next(), 0.0f);
}

TEST(ConvolverImpulse, LengthFollowsRatesAndStretch)
{
    struct Case {
        float stretch;
        std::uint64_t expected;
    };
    // The source lasts one second at 48 kHz. Stretch value 0.5 is factor 1 and gives 48000 * 44100
    // / 48000 = 44100 frames; value 1 is factor 4 and gives 176400.
    for (const Case& c : { Case { 0.5f, 44100 }, Case { 1.0f, 176400 } }) {
        ImpulseShaping shaping;
        shaping.stretchValue = c.stretch;
        Prepared p;
        prepare(p, monoImpulse(std::vector<float>(48000, 0.01f), 48000.0f), shaping);
        EXPECT_TRUE(p.result);
        EXPECT_EQ(p.impulse.getLength(), c.expected) << c.stretch;
    }
}

TEST(ConvolverImpulse, TrimCutsAtTheLastLoudFrameExcludingIt)
{
    std::vector<float> x(100, 0.0f);
    x[0] = 1.0f;
    // The trim threshold of -60 dB is an amplitude of 0.001, so 0.0011 counts as loud and 0.0009
    // at frame 70 does not.
    x[40] = 0.0011f;
    x[70] = 0.0009f;
    ImpulseShaping keep;
    Prepared kept;
    prepare(kept, monoImpulse(x), keep);
    // Without a trim value the silent tail stays, so all 100 frames are kept.
    EXPECT_EQ(kept.impulse.getLength(), 100u);

    ImpulseShaping trim;
    trim.trimValueDB = -60.0f;
    Prepared cut;
    prepare(cut, monoImpulse(x), trim);
    // Frame 40 is the last loud one and is itself dropped, leaving frames 0 to 39.
    EXPECT_EQ(cut.impulse.getLength(), 40u);

    // Stereo: either channel keeps a frame.
    std::vector<float> right(100, 0.0f);
    // The left channel alone would be cut at 40; this later frame in the right channel moves the
    // cut for both to 60.
    right[60] = 0.5f;
    Prepared both;
    prepare(both, stereoImpulse(x, right), trim);
    EXPECT_EQ(both.impulse.getLength(), 60u);

    // No sample reaches the threshold: nothing is left.
    Prepared quiet;
    prepare(quiet, monoImpulse(std::vector<float>(50, 1e-5f)), trim);
    EXPECT_EQ(quiet.impulse.getLength(), 0u);
}

TEST(ConvolverImpulse, MonoPeakModeGivesBothGainsOnOneArray)
{
    ImpulseShaping shaping;
    shaping.rmsNormalization = false;
    Prepared p;
    prepare(p, monoImpulse({ 0.1f, -0.5f, 0.25f, 0.0f }), shaping);
    EXPECT_FLOAT_EQ(p.impulse.getLeftGain(), 2.0f);
    EXPECT_FLOAT_EQ(p.impulse.getRightGain(), 2.0f);
    // A mono impulse shares one array between the channels, so both pointers are equal and must
    // not be taken for separate buffers.
    EXPECT_EQ(p.impulse.getRight(), p.impulse.getLeft());
    EXPECT_FALSE(p.impulse.isStereo());
    // The sample is still -0.5 although the gain is 2: the gain is reported beside the samples and
    // not multiplied into them.
    EXPECT_FLOAT_EQ(p.impulse.getLeft()[1], -0.5f);
}

TEST(ConvolverImpulse, StereoChannelsEachGetTheirOwnGain)
{
    ImpulseShaping shaping;
    shaping.rmsNormalization = false;
    Prepared p;
    prepare(p, stereoImpulse({ 0.5f, 0.0f }, { 0.0f, 0.25f }), shaping);
    EXPECT_TRUE(p.impulse.isStereo());
    EXPECT_NE(p.impulse.getRight(), p.impulse.getLeft());
    // Each gain comes from its own channel's peak, 1 / 0.5 = 2 and 1 / 0.25 = 4, so the level
    // difference between the channels is not kept once the gains are applied.
    EXPECT_FLOAT_EQ(p.impulse.getLeftGain(), 2.0f);
    EXPECT_FLOAT_EQ(p.impulse.getRightGain(), 4.0f);
}

TEST(ConvolverImpulse, EnvelopeModesDecideWhenGainsAreMeasured)
{
    const std::vector<float> x(1000, 0.5f);
    ImpulseShaping none;
    none.useEnvelope = true;
    // Mode 0 measures nothing and leaves both gains at 1.
    none.normalizeMode = 0;
    Prepared p;
    prepare(p, monoImpulse(x), none);
    EXPECT_FLOAT_EQ(p.impulse.getLeftGain(), 1.0f);
    EXPECT_FLOAT_EQ(p.impulse.getRightGain(), 1.0f);

    // All five times 0: the release starts at sample 0 with no length, so the impulse is silent.
    ImpulseShaping zero;
    zero.useEnvelope = true;
    // Autofit has to be off, or prepare() would fit sustain and release to the impulse instead of
    // using the zero times set below.
    zero.autofitEnvelope = false;
    zero.sustainTime = 0.0f;
    zero.releaseTime = 0.0f;
    Prepared silent;
    prepare(silent, monoImpulse(x), zero);
    // Silence from the envelope does not shorten the impulse; only the samples become 0.
    ASSERT_EQ(silent.impulse.getLength(), 1000u);
    for (std::uint64_t i = 0; i < silent.impulse.getLength(); ++i)
        ASSERT_EQ(silent.impulse.getLeft()[i], 0.0f) << i;
    // Mode 1 measured the raw impulse before the envelope silenced it.
    EXPECT_GT(silent.impulse.getLeftGain(), 0.0f);
}

TEST(ConvolverImpulse, AutofitMakesSustainAndReleaseEachTakeHalf)
{
    ImpulseShaping shaping;
    shaping.useEnvelope = true;
    shaping.rmsNormalization = false;
    Prepared p;
    // A source of ones makes the prepared samples equal to the envelope itself, which the checks
    // below read off.
    prepare(p, monoImpulse(std::vector<float>(44100, 1.0f)), shaping);
    const float half = 44100.0f / 2.0f / 44100.0f;
    // The limits are written into `shaping` by prepare(), in seconds: half of 44100 frames at 44.1
    // kHz is 0.5.
    EXPECT_NEAR(shaping.sustainMaxTime, half, 1e-6f);
    EXPECT_NEAR(shaping.releaseMaxTime, half, 1e-6f);
    EXPECT_NEAR(shaping.holdMaxTime, half, 1e-6f);
    const float* y = p.impulse.getLeft();
    EXPECT_FLOAT_EQ(y[100], 1.0f);
    // Sustain fills the first 22050 frames, so 22049 is the last index still at full level.
    EXPECT_FLOAT_EQ(y[22049], 1.0f);
    // Index 33075 is 22050 + 11025, the middle of the release. The wide bounds check that it is
    // under way without fixing its exact curve.
    EXPECT_LT(y[33075], 0.75f);
    EXPECT_GT(y[33075], 0.25f);
    EXPECT_LT(y[44099], 1e-3f);
}

TEST(ConvolverImpulse, PitchPreservationShiftsTheSourceBeforeResampling)
{
    const unsigned seed = 7;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(8192);
    for (float& v : x)
        v = noise(random);
    ImpulseShaping shaping;
    shaping.pitchPreservingStretch = true;
    Prepared p;
    prepare(p, monoImpulse(x), shaping);
    // Preserving the pitch leaves the length alone; at stretch factor 1 it stays equal to the
    // source.
    ASSERT_EQ(p.impulse.getLength(), x.size());
    // The shifter lags by at least one hop: the first 32 samples are silent.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(p.impulse.getLeft()[i], 0.0f) << "seed " << seed << " i " << i;
}

TEST(ConvolverImpulse, SamePathIsNotPreparedTwiceAndAnEmptyPathEmpties)
{
    ImpulseShaping shaping;
    Prepared p;
    prepare(p, monoImpulse({ 1.0f, 0.5f }), shaping);
    // False means that the path is already prepared. The open count below shows that the source
    // was not touched again.
    EXPECT_FALSE(p.impulse.prepare(kPath, &p.source, shaping));
    EXPECT_EQ(p.source.opens, 1);
    // An empty path counts as a change, so the result is true, and the old samples and gains are
    // dropped.
    EXPECT_TRUE(p.impulse.prepare("", &p.source, shaping));
    EXPECT_EQ(p.impulse.getLength(), 0u);
    EXPECT_EQ(p.impulse.getLeft(), nullptr);
    EXPECT_EQ(p.impulse.getLeftGain(), 0.0f);
}

TEST(ConvolverImpulse, RefusedFilesLeaveAnEmptyImpulse)
{
    struct Case {
        const char* what;
        MemoryImpulse data;
    };
    MemoryImpulse zeroRate = monoImpulse({ 1.0f }, 0.0f);
    MemoryImpulse hugeRate = monoImpulse({ 1.0f }, 1e9f);
    MemoryImpulse nanRate = monoImpulse({ 1.0f }, std::nanf(""));
    // A rate of NaN fails every ordered comparison, so it needs its own case beside the too small
    // and too large ones.
    const Case cases[] = { { "rate 0", zeroRate }, { "rate 1e9", hugeRate }, { "rate NaN", nanRate } };
    for (const Case& c : cases) {
        ImpulseShaping shaping;
        Prepared p;
        prepare(p, c.data, shaping);
        EXPECT_TRUE(p.result) << c.what;
        EXPECT_EQ(p.impulse.getLength(), 0u) << c.what;
        EXPECT_EQ(p.impulse.getLeft(), nullptr) << c.what;
        // The refused path is still remembered, although no samples came from it.
        EXPECT_EQ(p.impulse.getPath(), kPath) << c.what;
    }
    // A missing file and no source at all.
    ImpulseShaping shaping;
    Prepared missing;
    // Goes past the prepare() helper so that the source stays empty and the path can't be found.
    EXPECT_TRUE(missing.impulse.prepare("impulses/None.mvcs", &missing.source, shaping));
    EXPECT_EQ(missing.impulse.getLength(), 0u);
    ConvolverImpulse sourceless;
    // A null source is accepted and treated like a missing file.
    EXPECT_TRUE(sourceless.prepare(kPath, nullptr, shaping));
    EXPECT_EQ(sourceless.getLength(), 0u);
}

TEST(ConvolverImpulse, MoreThanTwoChannelsTakeTheFirstAndHugeFilesAreCapped)
{
    MemoryImpulse wide = monoImpulse({ 0.5f, 0.25f });
    // Claims six channels while only the left one holds data; the result is mono, with the gain 1
    // / 0.5 = 2 taken from that channel.
    wide.channels = 6;
    ImpulseShaping shaping;
    shaping.rmsNormalization = false;
    Prepared p;
    prepare(p, wide, shaping);
    EXPECT_EQ(p.impulse.getLength(), 2u);
    EXPECT_FALSE(p.impulse.isStereo());
    EXPECT_FLOAT_EQ(p.impulse.getLeftGain(), 2.0f);

    // A file claiming more frames than the cap is read up to the cap, the reads bounded by it.
    MemoryImpulse claimed = monoImpulse(std::vector<float>(1000, 0.5f));
    // Claims 2^40 frames where 1000 exist. The length must follow what was really read, not the
    // claim.
    claimed.claimedFrames = std::uint64_t { 1 } << 40;
    Prepared big;
    prepare(big, claimed, shaping);
    EXPECT_EQ(big.impulse.getLength(), 1000u);

    // A stretch beyond the cap: the prepared length stops at the cap.
    ImpulseShaping stretched;
    // Uncapped, the 100 frames would grow by 768000 / 1000 = 768 for the rate and by 100000 / 100
    // = 1000 for the stretch, to 76,800,000 frames.
    stretched.sampleRate = 768000.0f;
    stretched.stretchValue = 1.0f;
    stretched.maxStretch = 100000;
    MemoryImpulse slow = monoImpulse(std::vector<float>(100, 0.5f), 1000.0f);
    Prepared capped;
    prepare(capped, slow, stretched);
    EXPECT_EQ(capped.impulse.getLength(), ConvolverImpulse::kMaxFrames);
}
