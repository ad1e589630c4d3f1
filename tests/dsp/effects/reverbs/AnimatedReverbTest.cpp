#include "dsp/effects/reverbs/AnimatedReverb.h"
#include "dsp/effects/pitch/PitchShifter.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::CountingAllocator;

namespace {

constexpr float kAnimatedRate = 44100.0f;
constexpr int kAnimatedBlock = 256;

// A reverb over its own record, prepared at 44.1 kHz in blocks of 256.
struct AnimatedReverbRig {
    explicit AnimatedReverbRig(double bpm = 120.0, double startBeat = 0.0)
    {
        info.setSampleRate(kAnimatedRate);
        info.setTempo(bpm);
        info.blockSize = kAnimatedBlock;
        info.songPosition = startBeat;
        info.playing = 1;
        reverb = std::make_unique<AnimatedReverb>(nullptr, &info);
        reverb->prepare(&info);
    }
    // Sets values, then prepares again so that they hold from the first sample.
    void setAtOnce(std::initializer_list<std::pair<int, float>> settings)
    {
        for (const auto& s : settings)
            reverb->setParameter(s.first, s.second);
        reverb->prepare(&info);
    }
    // In place, in rig-size blocks; the song position advances per block.
    void render(std::vector<float>& left, std::vector<float>& right, std::uint64_t flags = 0)
    {
        for (std::size_t at = 0; at < left.size(); at += kAnimatedBlock) {
            const auto n = static_cast<std::int64_t>(std::min<std::size_t>(kAnimatedBlock, left.size() - at));
            float* channels[2] = { left.data() + at, right.data() + at };
            std::uint64_t blockFlags = flags;
            reverb->process(channels, channels, n, &blockFlags, 0);
            lastFlags = blockFlags;
            info.advancePosition(static_cast<int>(n));
        }
    }
    vqStreamInfo info;
    std::unique_ptr<AnimatedReverb> reverb;
    std::uint64_t lastFlags = 0;
};

float animatedListValue(int step, int entries)
{
    return static_cast<float>(step) / static_cast<float>(entries - 1);
}

std::string animatedText(AnimatedReverb& r, int index, float v)
{
    char text[64] = {};
    r.getParameterInfo(index)->type->formatValue(text, sizeof text, v);
    return text;
}

std::vector<float> animatedNoise(std::size_t n, unsigned seed, float level = 0.3f)
{
    std::minstd_rand engine(seed);
    std::uniform_real_distribution<float> dist(-level, level);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(engine);
    return x;
}

} // namespace

TEST(AnimatedReverb, PrepareKeepsEveryDefaultAndTextReadsBackWithinADisplayStep)
{
    AnimatedReverbRig rig;
    AnimatedReverb& r = *rig.reverb;
    ASSERT_EQ(r.getNumParameters(0), AnimatedReverb::kNumParameters);
    for (int i = 0; i < AnimatedReverb::kNumParameters; ++i) {
        const vqParameterInfo* info = r.getParameterInfo(i);
        EXPECT_FLOAT_EQ(r.getParameter(i), info->defaultValue) << info->id;
        for (const float v : { 0.05f, 0.3f, 0.5f, 0.77f, 1.0f }) {
            const std::string text = animatedText(r, i, v);
            const float back = info->type->parseValue(text.c_str(), 0.5f);
            EXPECT_EQ(animatedText(r, i, back), text) << info->id << " " << v;
        }
    }
    // Typed values of the two compressor times land where their curve puts them.
    for (const auto& c : { std::pair<int, const char*> { AnimatedReverb::kCompAttack, "5" },
                           std::pair<int, const char*> { AnimatedReverb::kCompRelease, "1000" } }) {
        const vqParameterType* type = r.getParameterInfo(c.first)->type;
        const float v = type->parseValue(c.second, 0.5f);
        EXPECT_NEAR(type->toPlain(v), std::atof(c.second), std::atof(c.second) * 0.01) << c.second;
    }
    EXPECT_NEAR(AnimatedReverb::typeCompAttack()->toPlain(0.0f), 0.01f, 1e-4f);
    EXPECT_NEAR(AnimatedReverb::typeCompRelease()->toPlain(0.0f), 100.0f, 0.5f);
}

// Pitch Algorithm "Default" puts both shifters in their reverb mode; every other entry takes them
// out of it and sets their material mode, in any order of changes.
TEST(AnimatedReverb, PitchAlgorithmHandsBothShiftersTheReverbModeOrTheirMaterial)
{
    struct AlgorithmHandOver {
        int step;
        bool reverbMode;
        int shifterMode;
    };
    const AlgorithmHandOver table[] = {
        { 1, false, PitchShifter::kVocal },  { 0, true, PitchShifter::kReverbMode }, { 2, false, PitchShifter::kBass },
        { 3, false, PitchShifter::kBeats },  { 0, true, PitchShifter::kReverbMode }, { 4, false, PitchShifter::kChords },
        { 5, false, PitchShifter::kTextures }, { 1, false, PitchShifter::kVocal },
    };
    AnimatedReverbRig rig;
    AnimatedReverb& r = *rig.reverb;
    ASSERT_TRUE(r.hasPitchShifters());
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(r.getShifter(k)->inReverbMode()) << "the default algorithm, shifter " << k;
        EXPECT_EQ(r.getShifter(k)->getMode(), PitchShifter::kReverbMode) << k;
    }
    for (const AlgorithmHandOver& row : table) {
        r.setParameter(AnimatedReverb::kPitchAlgorithm, animatedListValue(row.step, 6));
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(r.getShifter(k)->inReverbMode(), row.reverbMode) << row.step << ' ' << k;
            EXPECT_EQ(r.getShifter(k)->getMode(), row.shifterMode) << row.step << ' ' << k;
        }
    }
}

TEST(AnimatedReverb, DelayTimesFollowSyncAndFitTheLine)
{
    AnimatedReverbRig slow(30.0);
    slow.reverb->setParameter(AnimatedReverb::kDelaySync, 1.0f);
    slow.reverb->setParameter(AnimatedReverb::kDelayTime, 1.0f); // "8/4": 16 s at 30 BPM
    EXPECT_EQ(slow.reverb->getDelayTarget(), 176400);
    EXPECT_LT(slow.reverb->getDelayTarget(), slow.reverb->getDelayLength());
    AnimatedReverbRig free;
    // Two instances answer the switched indices each by its own settings.
    AnimatedReverbRig synced;
    synced.reverb->setParameter(AnimatedReverb::kDelaySync, 1.0f);
    synced.reverb->setParameter(AnimatedReverb::kAnimationSync, 1.0f);
    synced.reverb->setParameter(AnimatedReverb::kLfoNotes, 1.0f);
    for (const int index : { AnimatedReverb::kDelayTime, AnimatedReverb::kAnimationRate, AnimatedReverb::kLfoRate }) {
        EXPECT_NE(synced.reverb->getParameterInfo(index)->type, free.reverb->getParameterInfo(index)->type) << index;
        EXPECT_TRUE(free.reverb->isParameterInfoDynamic(index));
    }
    EXPECT_EQ(animatedText(*synced.reverb, AnimatedReverb::kDelayTime, 1.0f), "8/4");
    EXPECT_EQ(animatedText(*free.reverb, AnimatedReverb::kDelayTime, 1.0f), "4000.0");
}

TEST(AnimatedReverb, CompressorDepthLfoSignsAndPitchDepthMapAsSet)
{
    AnimatedReverbRig rig;
    AnimatedReverb& r = *rig.reverb;
    r.setParameter(AnimatedReverb::kCompDepth, 0.0f);
    EXPECT_FLOAT_EQ(r.getCompAttenuation(), 1.0f);
    EXPECT_FLOAT_EQ(r.getCompBoost(), 1.0f);
    EXPECT_FLOAT_EQ(r.getCompMakeup(), 1.0f);
    EXPECT_FLOAT_EQ(r.getLfoSign(0), -1.0f); // LFO Inv 1 is on by default
    EXPECT_FLOAT_EQ(r.getLfoSign(1), 1.0f);

    struct AnimatedPitchCase {
        float depth;
        float dry, gainA, gainB, cutoffA;
    };
    const AnimatedPitchCase cases[] = { { 0.25f, 0.5f, 0.5f, 0.0f, 2000.0f }, { 0.5f, 0.0f, 1.0f, 0.0f, 20000.0f } };
    for (const AnimatedPitchCase& c : cases) {
        r.setParameter(AnimatedReverb::kLfoOn, 0.0f);
        r.setParameter(AnimatedReverb::kPitchDepth, c.depth);
        r.prepare(&rig.info);
        EXPECT_FLOAT_EQ(r.getDryGainTarget(), c.dry) << c.depth;
        EXPECT_FLOAT_EQ(r.getPitchGainTarget(0), c.gainA) << c.depth;
        EXPECT_FLOAT_EQ(r.getPitchGainTarget(1), c.gainB) << c.depth;
        EXPECT_FLOAT_EQ(r.getPitchCutoffTarget(0), c.cutoffA) << c.depth;
    }
    // "Oct High": twelve and twenty-four semitones up as the shifters' Shift values.
    EXPECT_FLOAT_EQ(r.getShiftSent(0), 12.0f / 48.0f + 0.5f);
    EXPECT_FLOAT_EQ(r.getShiftSent(1), 24.0f / 48.0f + 0.5f);
}

TEST(AnimatedReverb, WithTheLfoOffEveryTargetIsItsBaseAndEnvTriggerHoldsAtOne)
{
    AnimatedReverbRig off;
    off.setAtOnce({ { AnimatedReverb::kLfoOn, 0.0f }, { AnimatedReverb::kAnimationDepth, 0.4f } });
    std::vector<float> l(8192, 0.0f), r(8192, 0.0f);
    off.render(l, r);
    EXPECT_FLOAT_EQ(off.reverb->getAnimationDepthA(), 0.4f);
    EXPECT_FLOAT_EQ(off.reverb->getModDepthValue(), 0.0f);

    AnimatedReverbRig env; // "Env (Trig)" by default, LFO 1 on Ani. Rate inverted at depth 0.8
    std::vector<float> quiet(static_cast<std::size_t>(12 * kAnimatedRate), 0.0f), quietR = quiet;
    env.render(quiet, quietR);
    EXPECT_FLOAT_EQ(env.reverb->getLfoPhase(), 1.0f);
    EXPECT_FLOAT_EQ(env.reverb->getLfoValue(), 1.0f);
}

TEST(AnimatedReverb, AnimationShapesGateAndFallAsTheirModesSay)
{
    AnimatedReverbRig rig;
    AnimatedReverb& r = *rig.reverb;
    r.setParameter(AnimatedReverb::kAnimationMode, animatedListValue(16, 20)); // "Trance 1"
    EXPECT_EQ(r.getShapeA(), 8);
    EXPECT_EQ(r.getShapeB(), 16);
    // Eighth gates on the coloured path, the exponential fall on the plain one.
    EXPECT_FLOAT_EQ(AnimatedReverb::shapeValue(16, 0.05f), 1.0f);
    EXPECT_FLOAT_EQ(AnimatedReverb::shapeValue(16, 0.2f), 0.0f);
    EXPECT_FLOAT_EQ(AnimatedReverb::shapeValue(16, 0.3f), 1.0f);
    EXPECT_FLOAT_EQ(AnimatedReverb::shapeValue(16, 0.45f), 0.0f);
    EXPECT_NEAR(AnimatedReverb::shapeValue(8, 0.25f), 0.455f, 1e-5f);
    EXPECT_NEAR(AnimatedReverb::shapeValue(9, 0.25f), 0.545f, 1e-5f);
    EXPECT_FLOAT_EQ(AnimatedReverb::shapeValue(18, 0.3f), 1.0f);
    EXPECT_FLOAT_EQ(AnimatedReverb::lfoWave(0.0f), -1.0f);
    EXPECT_FLOAT_EQ(AnimatedReverb::lfoWave(0.5f), 1.0f);
    // Animation Depth 0: the plain path at 1 and the coloured one at 0, whatever the shape.
    r.setParameter(AnimatedReverb::kLfoOn, 0.0f);
    r.setParameter(AnimatedReverb::kAnimationDepth, 0.0f);
    r.prepare(&rig.info);
    std::vector<float> l = animatedNoise(4096, 3), rr = animatedNoise(4096, 4);
    rig.render(l, rr);
    EXPECT_FLOAT_EQ(r.getPlainGain(), 1.0f);
    EXPECT_FLOAT_EQ(r.getColourGain(), 0.0f);
}

TEST(AnimatedReverb, MixZeroPassesTheInputAndDelayMixOneLeavesNoDirectSignal)
{
    AnimatedReverbRig dry;
    dry.setAtOnce({ { AnimatedReverb::kMix, 0.0f }, { AnimatedReverb::kCompRouting, 1.0f }, { AnimatedReverb::kOutput, 0.4f } });
    std::vector<float> l = animatedNoise(8192, 5), r = animatedNoise(8192, 6);
    const std::vector<float> inL = l;
    dry.render(l, r);
    for (std::size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR(l[i], inL[i] * 4.0f * 0.4f * 0.4f, 1e-5f) << i;

    // Delay Input "Mix" with Delay Mix 1, the reverb's Mix 0: an impulse comes out only as echoes.
    AnimatedReverbRig echo;
    echo.setAtOnce({ { AnimatedReverb::kMix, 0.0f }, { AnimatedReverb::kCompOn, 0.0f },
                     { AnimatedReverb::kDelayInput, 1.0f }, { AnimatedReverb::kDelayMix, 1.0f } });
    std::vector<float> el(22050, 0.0f), er(22050, 0.0f);
    el[1000] = 1.0f;
    echo.render(el, er);
    EXPECT_LT(std::fabs(el[1000]), 1e-6f);
    float later = 0.0f;
    for (std::size_t i = 1001; i < el.size(); ++i)
        later = std::max(later, std::fabs(el[i]));
    EXPECT_GT(later, 0.1f);
}

// The wet EQ's shelves reach the gain their knobs show on their plateaus: a tone far below the
// low shelf or far above the high one changes by the shown dB against the flat setting.
TEST(AnimatedReverb, TheWetShelvesReachTheShownGainOnTheirPlateaus)
{
    auto wetRms = [](int band, float value, double hz) {
        AnimatedReverbRig rig;
        rig.setAtOnce({ { AnimatedReverb::kPitchOn, 0.0f }, { AnimatedReverb::kDelayOn, 0.0f },
                        { AnimatedReverb::kAnimationOn, 0.0f }, { AnimatedReverb::kLfoOn, 0.0f },
                        { AnimatedReverb::kCompOn, 0.0f }, { AnimatedReverb::kModOn, 0.0f },
                        { AnimatedReverb::kMix, 1.0f }, { band, value } });
        const std::size_t frames = 3 * static_cast<std::size_t>(kAnimatedRate);
        std::vector<float> l(frames), r(frames);
        for (std::size_t i = 0; i < frames; ++i)
            l[i] = r[i] = 0.01f * static_cast<float>(std::sin(6.283185307179586 * hz * static_cast<double>(i) / kAnimatedRate));
        rig.render(l, r);
        double sum = 0.0;
        for (std::size_t i = frames / 2; i < frames; ++i)
            sum += static_cast<double>(l[i]) * l[i];
        return std::sqrt(sum / static_cast<double>(frames - frames / 2));
    };
    struct Case {
        int band;
        float value;
        double hz;
    };
    const Case cases[] = { { AnimatedReverb::kEqLow, 1.0f, 40.0 }, { AnimatedReverb::kEqLow, 0.0f, 40.0 },
                           { AnimatedReverb::kEqHigh, 1.0f, 16000.0 }, { AnimatedReverb::kEqHigh, 0.0f, 16000.0 } };
    AnimatedReverb shown(nullptr, nullptr);
    for (const Case& c : cases) {
        const double db = 20.0 * std::log10(wetRms(c.band, c.value, c.hz) / wetRms(c.band, 0.5f, c.hz));
        const double expected = shown.getParameterInfo(c.band)->type->toPlain(c.value);
        ASSERT_GT(std::fabs(expected), 6.0);
        EXPECT_NEAR(db, expected, 0.5) << c.band << " at " << c.value;
    }
}

// The wet high-pass is redesigned every 10 ms and crossfaded from the old design; a redesign
// that starts from a cleared state puts a transient into the wet signal at that rate.
TEST(AnimatedReverb, TheWetHighPassRunsOnAcrossItsRedesigns)
{
    AnimatedReverbRig rig;
    rig.setAtOnce({ { AnimatedReverb::kPitchOn, 0.0f }, { AnimatedReverb::kDelayOn, 0.0f },
                    { AnimatedReverb::kAnimationOn, 0.0f }, { AnimatedReverb::kLfoOn, 0.0f },
                    { AnimatedReverb::kCompOn, 0.0f }, { AnimatedReverb::kModOn, 0.0f },
                    { AnimatedReverb::kMix, 1.0f }, { AnimatedReverb::kHighPass, 0.3f } });
    const std::size_t frames = 3 * static_cast<std::size_t>(kAnimatedRate);
    std::vector<float> l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i)
        l[i] = r[i] = 0.1f * static_cast<float>(std::sin(6.283185307179586 * 150.0 * static_cast<double>(i) / kAnimatedRate));
    rig.render(l, r);
    const std::vector<float> steady(l.begin() + static_cast<std::ptrdiff_t>(frames / 2), l.end());
    const std::vector<double> spectrum = Felu::Test::welchSpectrum(steady, 8192);
    const double tone = Felu::Test::bandLevelDb(spectrum, kAnimatedRate, 140.0, 160.0);
    const double rest = Felu::Test::bandLevelDb(spectrum, kAnimatedRate, 230.0, 5000.0);
    EXPECT_LT(rest - tone, -70.0);
}

TEST(AnimatedReverb, SilentInputAfterTheTailLeavesTheOutputsAndReportsSilence)
{
    AnimatedReverbRig rig;
    rig.setAtOnce({ { AnimatedReverb::kSpaceTime, 0.0f }, { AnimatedReverb::kDelayOn, 0.0f } });
    std::vector<float> l(static_cast<std::size_t>(8 * kAnimatedRate), 0.0f), r = l;
    rig.render(l, r, ProcessFlags::kInputSilent);
    std::vector<float> marked(kAnimatedBlock, 0.123f), markedR = marked;
    rig.render(marked, markedR, ProcessFlags::kInputSilent);
    EXPECT_NE(rig.lastFlags & ProcessFlags::kOutputSilent, 0u);
    EXPECT_FLOAT_EQ(marked[17], 0.123f);
}

TEST(AnimatedReverb, MetersRelaxOnEachReadAndTheTriggerHoldsForFiveReads)
{
    AnimatedReverbRig rig;
    std::vector<float> l(8192, 0.0f), r(8192, 0.0f);
    for (std::size_t i = 4000; i < 4400; ++i)
        l[i] = r[i] = (i % 2 == 0) ? 0.9f : -0.9f;
    rig.render(l, r);
    std::int64_t size = 0;
    const float first = *static_cast<float*>(rig.reverb->getData(AnimatedReverb::kMeterLeft, &size));
    EXPECT_EQ(size, 4);
    const float second = *static_cast<float*>(rig.reverb->getData(AnimatedReverb::kMeterLeft, &size));
    EXPECT_NEAR(first - second, 0.0602f, 1e-3f);
    for (int read = 0; read < 5; ++read)
        EXPECT_FLOAT_EQ(*static_cast<float*>(rig.reverb->getData(AnimatedReverb::kMeterTrigger, &size)), 1.0f) << read;
    EXPECT_FLOAT_EQ(*static_cast<float*>(rig.reverb->getData(AnimatedReverb::kMeterTrigger, &size)), 0.0f);
    EXPECT_GT(*static_cast<float*>(rig.reverb->getData(AnimatedReverb::kMeterPluck, &size)), 0.0f);
    EXPECT_EQ(rig.reverb->getData(fourCharCode("none"), &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(AnimatedReverb, PrepareWithoutARecordKeepsTheTempo)
{
    AnimatedReverbRig rig(90.0);
    const double before = rig.reverb->getSamplesPerBeat();
    EXPECT_NEAR(before, 44100.0 * 60.0 / 90.0, 1e-6);
    EXPECT_TRUE(rig.reverb->prepare(nullptr));
    EXPECT_DOUBLE_EQ(rig.reverb->getSamplesPerBeat(), before);
    AnimatedReverb bare(nullptr, nullptr);
    EXPECT_TRUE(bare.prepare(nullptr));
    float l[64] = {}, r[64] = {};
    float* ch[2] = { l, r };
    bare.process(ch, ch, 64, nullptr, 0);
    EXPECT_TRUE(std::isfinite(l[0]));
}

TEST(AnimatedReverb, ProcessSettersMetersAndAnUnchangedPrepareAllocateNothing)
{
    AnimatedReverbRig rig;
    float l[kAnimatedBlock] = {}, r[kAnimatedBlock] = {};
    float* ch[2] = { l, r };
    CountingAllocator::Scope counting;
    rig.reverb->prepare(&rig.info);
    for (int i = 0; i < AnimatedReverb::kNumParameters; ++i) {
        rig.reverb->setParameter(i, 0.8f);
        std::fill(std::begin(l), std::end(l), 0.2f);
        rig.reverb->process(ch, ch, kAnimatedBlock, nullptr, 0);
    }
    rig.reverb->tempoChanged(TransportChange::kTempo, 0.0);
    std::int64_t size = 0;
    for (const std::uint32_t id : { AnimatedReverb::kMeterLeft, AnimatedReverb::kMeterRight, AnimatedReverb::kMeterPluck,
                                    AnimatedReverb::kMeterTrigger })
        rig.reverb->getData(id, &size);
    rig.reverb->idle();
    EXPECT_EQ(counting.allocations(), 0u);
}

namespace {

// The delay alone: the reverb's Mix 0, no compressor, the delay on the final mix, fully wet,
// without feedback, at a free time; answers the rig.
void animatedDelayOnly(AnimatedReverbRig& rig, float delayValue)
{
    rig.setAtOnce({ { AnimatedReverb::kMix, 0.0f }, { AnimatedReverb::kCompOn, 0.0f }, { AnimatedReverb::kDelayOn, 1.0f },
                    { AnimatedReverb::kDelayInput, 1.0f }, { AnimatedReverb::kDelayMix, 1.0f },
                    { AnimatedReverb::kDelayFeedback, 0.0f }, { AnimatedReverb::kDelaySync, 0.0f },
                    { AnimatedReverb::kDelayCross, 0.0f }, { AnimatedReverb::kDelayTime, delayValue } });
}

float animatedDelayValue(double ms) { return static_cast<float>(std::log(ms) / std::log(4000.0)); }

} // namespace

// A change of the delay length crossfades the read position from the old to the new delay over
// 80 ms, once the running 80 ms cycle has ended: a sine whose old and new echoes agree in phase
// passes with neither a step nor a change of pitch or level; one whose echoes are in opposite
// phase dips to nothing once, in a dip whose depth follows the linear fade (under 90 % of the
// level for 90 % of the 80 ms), and stands at its level again within two cycles of the change.
TEST(AnimatedReverb, ADelayLengthChangeCrossfadesOverEightyMillisecondsWithoutAStep)
{
    constexpr double kTone = 441.0; // a period of 100 frames
    constexpr std::size_t kPeriod = 100;
    constexpr double kCycleFrames = 0.08 * kAnimatedRate;
    const double omega = 2.0 * M_PI * kTone / kAnimatedRate;
    struct CrossfadeCase {
        std::int32_t shift; // frames the delay grows by
        bool inPhase;
    };
    const CrossfadeCase cases[] = { { 100, true }, { 50, false }, { 250, false } };
    for (const CrossfadeCase& c : cases) {
        AnimatedReverbRig rig;
        animatedDelayOnly(rig, animatedDelayValue(100.0));
        const std::int32_t before = rig.reverb->getDelayTarget();
        std::size_t t = 0;
        const auto sine = [&](std::size_t n) {
            std::vector<float> v(n);
            for (float& x : v)
                x = static_cast<float>(0.25 * std::sin(omega * static_cast<double>(t++)));
            return v;
        };
        std::vector<float> left = sine(22050), right = left;
        rig.render(left, right);
        const double level = Felu::Test::levelDbBetween(left, kAnimatedRate, 0.4, 0.5, -400.0);
        // The new length, to the frame: the time type maps milliseconds exponentially.
        float value = animatedDelayValue(100.0 * (before + c.shift) / before);
        rig.reverb->setParameter(AnimatedReverb::kDelayTime, value);
        for (int nudge = 0; nudge < 8 && rig.reverb->getDelayTarget() != before + c.shift; ++nudge) {
            value += (rig.reverb->getDelayTarget() < before + c.shift ? 1.0f : -1.0f) * 2e-6f;
            rig.reverb->setParameter(AnimatedReverb::kDelayTime, value);
        }
        ASSERT_EQ(rig.reverb->getDelayTarget(), before + c.shift);
        std::vector<float> after = sine(static_cast<std::size_t>(0.3 * kAnimatedRate)), afterRight = after;
        rig.render(after, afterRight);

        const float worst = Felu::Test::largestSampleStep(after, left.back());
        const double amplitude = std::sqrt(2.0) * std::pow(10.0, level / 20.0);
        EXPECT_LT(worst, 1.05 * amplitude * omega) << "no step, shift " << c.shift;
        // The envelope period by period.
        std::size_t dipped = 0, deepest = 0;
        double lowest = 1.0;
        for (std::size_t p = 0; p + kPeriod <= after.size(); p += kPeriod) {
            const double rms = Felu::Test::levelDbBetween(std::vector<float>(after.begin() + p, after.begin() + p + kPeriod),
                                                          kAnimatedRate, 0.0, 1.0, -400.0);
            const double relative = std::pow(10.0, (rms - level) / 20.0);
            dipped += relative < 0.9 ? kPeriod : 0;
            if (relative < lowest) {
                lowest = relative;
                deepest = p;
            }
        }
        const double tail = Felu::Test::levelDbBetween(after, kAnimatedRate, 0.2, 0.3, -400.0);
        EXPECT_NEAR(tail, level, 0.05) << "settled at the new delay, shift " << c.shift;
        if (c.inPhase) {
            EXPECT_GT(lowest, 0.99) << "echoes in phase keep their level";
            const double hz = Felu::Test::peakFrequency(after, kAnimatedRate, 8192);
            EXPECT_NEAR(hz, kTone, 1.0) << "and their pitch";
        } else {
            EXPECT_LT(lowest, 0.1) << "shift " << c.shift;
            EXPECT_NEAR(static_cast<double>(dipped), 0.9 * kCycleFrames, 3.0 * kPeriod) << "shift " << c.shift;
            EXPECT_LT(static_cast<double>(deepest), 1.5 * kCycleFrames + kPeriod) << "within two cycles, shift " << c.shift;
        }
    }
}

// Delay Cross sends each echo to the other side: the left input goes into the left line only,
// each line's echo feeds the other line through the feedback, so an impulse on the left comes
// back on the left after one delay, on the right after two, on the left after three, each
// echo lower by the feedback (0.999 x Delay Fdbk + 0.001) and silent on the other side.
TEST(AnimatedReverb, DelayCrossAlternatesTheEchoesBetweenTheSides)
{
    constexpr float kFeedbackValue = 0.5f;
    constexpr float kFeedback = 0.999f * kFeedbackValue + 0.001f;
    constexpr std::size_t kImpulseAt = 1000;
    AnimatedReverbRig rig;
    animatedDelayOnly(rig, animatedDelayValue(100.0));
    rig.setAtOnce({ { AnimatedReverb::kDelayCross, 1.0f }, { AnimatedReverb::kDelayFeedback, kFeedbackValue } });
    const auto delay = static_cast<std::size_t>(rig.reverb->getDelayTarget());
    std::vector<float> left(kImpulseAt + 5 * delay, 0.0f), right(left.size(), 0.0f);
    left[kImpulseAt] = 1.0f;
    right[kImpulseAt] = 1.0f; // the right input is not used in cross mode
    rig.render(left, right);
    std::size_t firstAt = 0;
    for (std::size_t i = kImpulseAt + 1; i < left.size() && firstAt == 0; ++i)
        firstAt = std::fabs(left[i]) > 1e-3f ? i : 0;
    ASSERT_GT(firstAt, 0u);
    EXPECT_NEAR(static_cast<double>(firstAt - kImpulseAt), static_cast<double>(delay), 1.0) << "one delay on";
    const float first = left[firstAt];
    float expected = first;
    for (int echo = 0; echo < 4; ++echo) {
        const std::size_t at = firstAt + static_cast<std::size_t>(echo) * delay;
        const bool onLeft = echo % 2 == 0;
        const std::vector<float>& heard = onLeft ? left : right;
        const std::vector<float>& other = onLeft ? right : left;
        EXPECT_NEAR(heard[at], expected, 1e-3f * std::fabs(first)) << "echo " << echo;
        EXPECT_LT(std::fabs(other[at]), 1e-4f * std::fabs(first)) << "echo " << echo << " on one side only";
        expected *= kFeedback;
    }
}
