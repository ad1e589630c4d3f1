#include "dsp/effects/reverbs/AlgorithmicReverb.h"

#include "dsp/effects/dynamics/Compressor.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::CountingAllocator;
using Felu::Test::Conformance::SongPosition;

namespace {

constexpr int kAlgorithmicBlock = 256;

// Parameter events the module reports.
class AlgorithmicObserver : public vqObserver {
public:
    explicit AlgorithmicObserver(std::vector<std::int64_t>& indices) : indices(indices) {}
    void notify(vqDSP*, int event, std::int64_t index, const void*, int, float) override
    {
        if (event == ObserverEvent::kParameterChanged)
            indices.push_back(index);
    }
    std::vector<std::int64_t>& indices;
};

struct AlgorithmicRig {
    explicit AlgorithmicRig(float rate = 48000.0f, double bpm = 120.0)
    {
        info.setSampleRate(rate);
        info.blockSize = kAlgorithmicBlock;
        SongPosition::start(info, bpm, 0.0);
        module = std::make_unique<AlgorithmicReverb>(nullptr, &info);
    }
    // Left gets `left`, right gets `right` (or left when empty); answers both outputs.
    std::pair<std::vector<float>, std::vector<float>> run(const std::vector<float>& left,
                                                          const std::vector<float>& right = {})
    {
        std::pair<std::vector<float>, std::vector<float>> out;
        std::vector<float> l(kAlgorithmicBlock), r(kAlgorithmicBlock);
        for (std::size_t at = 0; at < left.size(); at += kAlgorithmicBlock) {
            const std::size_t n = std::min<std::size_t>(kAlgorithmicBlock, left.size() - at);
            for (std::size_t i = 0; i < n; ++i) {
                l[i] = left[at + i];
                r[i] = right.empty() ? left[at + i] : right[at + i];
            }
            float* io[2] = { l.data(), r.data() };
            std::uint64_t flags = 0;
            module->process(io, io, static_cast<std::int64_t>(n), &flags, 0);
            out.first.insert(out.first.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(n));
            out.second.insert(out.second.end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
            SongPosition::advance(info, static_cast<std::int64_t>(n));
        }
        return out;
    }
    vqStreamInfo info;
    std::unique_ptr<AlgorithmicReverb> module;
};

std::vector<float> algorithmicImpulse(std::size_t frames)
{
    std::vector<float> s(frames, 0.0f);
    s[0] = 1.0f;
    return s;
}

double algorithmicEnergy(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t i = from; i < to && i < v.size(); ++i)
        e += static_cast<double>(v[i]) * v[i];
    return e;
}

} // namespace

TEST(AlgorithmicReverb, DeclaresFiftyOneParametersThirtyNineVisible)
{
    AlgorithmicRig rig;
    EXPECT_EQ(rig.module->getNumParameters(0), 39);
    EXPECT_EQ(rig.module->getNumParameters(1), 51);
    EXPECT_STREQ(rig.module->getParameterInfo(35)->name, "EQ Hig hCut");
    EXPECT_STREQ(rig.module->getParameterInfo(50)->id, "AP_Level4");
    EXPECT_TRUE(rig.module->isParameterInfoDynamic(0));
    EXPECT_FALSE(rig.module->isParameterInfoDynamic(1));
}

TEST(AlgorithmicReverb, DefaultsAndMixesGiveTheirGains)
{
    AlgorithmicRig rig;
    rig.module->prepare(&rig.info);
    EXPECT_NEAR(rig.module->getDryGainTarget(), 0.91f, 1e-6f);
    EXPECT_NEAR(rig.module->getWetGainTarget(), 0.51f, 1e-6f);
    EXPECT_NEAR(rig.module->getSizeFactor(), 1.2f, 1e-6f);
    struct AlgorithmicMixCase {
        int index;
        float value;
        float first;  // dry or early level
        float second; // wet or tail level
    };
    const AlgorithmicMixCase cases[] = {
        { AlgorithmicReverb::kMix, 1.0f, 0.0f, 1.0f },       { AlgorithmicReverb::kMix, 0.0f, 1.0f, 0.0f },
        { AlgorithmicReverb::kTailMix, 0.0f, 1.0f, 0.0f },   { AlgorithmicReverb::kTailMix, 1.0f, 0.0f, 1.0f },
        { AlgorithmicReverb::kTailMix, 0.5f, 0.70625f, 0.70625f },
    };
    for (const AlgorithmicMixCase& c : cases) {
        rig.module->setParameter(c.index, c.value);
        const bool mix = c.index == AlgorithmicReverb::kMix;
        EXPECT_NEAR(mix ? rig.module->getDryGainTarget() : rig.module->getErLevelTarget(), c.first, 1e-6f);
        EXPECT_NEAR(mix ? rig.module->getWetGainTarget() : rig.module->getTailLevelTarget(), c.second, 1e-6f);
    }
    // Mix 0 leaves the input exactly as it was.
    rig.module->setParameter(AlgorithmicReverb::kMix, 0.0f);
    rig.module->prepare(&rig.info);
    std::vector<float> noise(4800);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (float& x : noise)
        x = dist(rng);
    EXPECT_EQ(rig.run(noise).first, noise);
}

TEST(AlgorithmicReverb, SyncedPreDelayFollowsTheTempoAndIsCappedByItsRing)
{
    AlgorithmicRig rig(48000.0f, 120.0);
    rig.module->setParameter(AlgorithmicReverb::kSync, 1.0f);
    rig.module->setParameter(AlgorithmicReverb::kPreDelay, 1.0f); // "1/4"
    rig.module->prepare(&rig.info);
    EXPECT_EQ(rig.module->getPreDelayLength(), 48480);
    EXPECT_EQ(rig.module->getPreDelayTarget(), 24000);
    SongPosition::start(rig.info, 30.0);
    rig.module->tempoChanged(TransportChange::kTempo, 0.0);
    EXPECT_EQ(rig.module->getPreDelayTarget(), 48479);

    AlgorithmicReverb noRecord(nullptr, nullptr);
    noRecord.setParameter(AlgorithmicReverb::kSync, 1.0f);
    noRecord.setParameter(AlgorithmicReverb::kPreDelay, 1.0f);
    EXPECT_EQ(noRecord.getPreDelayTarget(), 0);
}

// Each instance answers the pre-delay's descriptor by its own Sync, whichever is asked first.
TEST(AlgorithmicReverb, TwoInstancesAnswerThePreDelayByTheirOwnSync)
{
    AlgorithmicRig synced;
    AlgorithmicRig free;
    synced.module->setParameter(AlgorithmicReverb::kSync, 1.0f);
    char text[64];
    for (int order = 0; order < 2; ++order) {
        AlgorithmicReverb& first = order == 0 ? *synced.module : *free.module;
        AlgorithmicReverb& second = order == 0 ? *free.module : *synced.module;
        for (AlgorithmicReverb* m : { &first, &second }) {
            m->getParameterInfo(AlgorithmicReverb::kPreDelay)->type->formatValue(text, sizeof text, 1.0f);
            EXPECT_STREQ(text, m == synced.module.get() ? "1/4" : "250");
        }
    }
}

TEST(AlgorithmicReverb, CompGainFixesTheCompressorsOutputGain)
{
    AlgorithmicRig rig;
    rig.module->setParameter(AlgorithmicReverb::kCompOutput, 0.5f);
    rig.module->prepare(&rig.info);
    EXPECT_NEAR(rig.module->getCompressor().getOutputGain(), 5.623f, 1e-3f);
}

TEST(AlgorithmicReverb, OutputMeterHalvesAtEachReadAndTheCurveIsReportedOnce)
{
    AlgorithmicRig rig;
    rig.module->prepare(&rig.info);
    rig.run(std::vector<float>(kAlgorithmicBlock, 0.5f));
    std::int64_t size = 0;
    const float first = *static_cast<const float*>(rig.module->getData(AlgorithmicReverb::kOutputMeterLeftId, &size));
    EXPECT_EQ(size, 4);
    const float second = *static_cast<const float*>(rig.module->getData(AlgorithmicReverb::kOutputMeterLeftId, &size));
    EXPECT_NEAR(first - second, 0.0602f, 1e-3f);
    EXPECT_EQ(rig.module->getData(fourCharCode("none"), &size), nullptr);
    EXPECT_EQ(size, 0);

    EXPECT_TRUE(rig.module->hasData(AlgorithmicReverb::kEqCurveId));
    rig.module->getData(AlgorithmicReverb::kEqCurveId, &size);
    EXPECT_FALSE(rig.module->hasData(AlgorithmicReverb::kEqCurveId));
    rig.module->setParameter(AlgorithmicReverb::kFirstEQ, 0.8f);
    EXPECT_TRUE(rig.module->hasData(AlgorithmicReverb::kEqCurveId));
    EXPECT_TRUE(rig.module->hasData(AlgorithmicReverb::kReductionMeterId));
}

TEST(AlgorithmicReverb, RoomSizeSetsTheHiddenUnitsAndTellsTheObserverTwice)
{
    AlgorithmicRig rig;
    std::vector<std::int64_t> indices;
    rig.module->setObserver(new AlgorithmicObserver(indices));
    rig.module->setParameter(AlgorithmicReverb::kSize, 0.0f); // "XXXS"
    EXPECT_NEAR(rig.module->getParameter(AlgorithmicReverb::kFirstUnit), 0.27487f, 1e-4f);
    for (std::int64_t index : { 39, 40, 41 })
        EXPECT_EQ(std::count(indices.begin(), indices.end(), index), 2) << index;
    // Whatever the hidden units held, prepare gives them the Room Size's row again.
    rig.module->setParameter(AlgorithmicReverb::kFirstUnit, 1.0f);
    rig.module->setParameter(AlgorithmicReverb::kFirstUnit + 2, 0.1f);
    rig.module->prepare(&rig.info);
    EXPECT_NEAR(rig.module->getParameter(AlgorithmicReverb::kFirstUnit), 0.27487f, 1e-4f);
    EXPECT_EQ(rig.module->getParameter(AlgorithmicReverb::kFirstUnit + 2), 1.0f);
}

TEST(AlgorithmicReverb, DecayZeroFeedsNothingBack)
{
    AlgorithmicRig rig;
    rig.module->setParameter(AlgorithmicReverb::kDecay, 0.0f);
    rig.module->prepare(&rig.info);
    rig.run(algorithmicImpulse(9600));
    for (int k = 0; k < AlgorithmicTailNetwork::kUnits; ++k)
        EXPECT_EQ(rig.module->getTail().getFeedback(k), 0.0f) << k;
}

TEST(AlgorithmicReverb, ReflectionsAndTailAnswerAnImpulseAndDecay)
{
    AlgorithmicRig rig;
    rig.module->setParameter(AlgorithmicReverb::kMix, 1.0f);
    rig.module->setParameter(AlgorithmicReverb::kDecay, 0.6f);
    rig.module->prepare(&rig.info);
    const auto out = rig.run(algorithmicImpulse(48000 * 4));
    const double early = algorithmicEnergy(out.first, 0, 24000);
    const double late = algorithmicEnergy(out.first, 48000 * 3, 48000 * 4);
    EXPECT_GT(early, 1e-3);
    EXPECT_LT(late, early * 1e-3);
    for (float x : out.first)
        ASSERT_TRUE(std::isfinite(x));
}

// A longer block than prepared gives what the same samples give in prepared-size blocks.
TEST(AlgorithmicReverb, ALongBlockRendersAsItsPieces)
{
    AlgorithmicRig whole;
    AlgorithmicRig pieces;
    for (AlgorithmicRig* r : { &whole, &pieces }) {
        r->module->setParameter(AlgorithmicReverb::kMix, 0.8f);
        r->module->prepare(&r->info);
    }
    std::vector<float> l(4 * kAlgorithmicBlock), r(4 * kAlgorithmicBlock);
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = dist(rng);
    std::vector<float> l2 = l, r2 = r;
    float* io[2] = { l.data(), r.data() };
    std::uint64_t flags = 0;
    whole.module->process(io, io, 4 * kAlgorithmicBlock, &flags, 0);
    for (int k = 0; k < 4; ++k) {
        float* part[2] = { l2.data() + k * kAlgorithmicBlock, r2.data() + k * kAlgorithmicBlock };
        flags = 0;
        pieces.module->process(part, part, kAlgorithmicBlock, &flags, 0);
    }
    EXPECT_EQ(l, l2);
    EXPECT_EQ(r, r2);
}

TEST(AlgorithmicReverb, PrepareWithoutARecordKeepsTheRateAndBlock)
{
    AlgorithmicRig rig(48000.0f);
    rig.module->prepare(&rig.info);
    rig.module->prepare(nullptr);
    EXPECT_EQ(rig.module->getSampleRate(), 48000.0f);
    EXPECT_EQ(rig.module->getPreparedBlock(), kAlgorithmicBlock);
    const auto out = rig.run(algorithmicImpulse(4800));
    for (float x : out.first)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(AlgorithmicReverb, IdleHandsOverTheNormalisationOfANewDamping)
{
    AlgorithmicRig rig;
    rig.module->prepare(&rig.info);
    const float flat = rig.module->getTail().getLoopNormalisation();
    rig.module->setParameter(AlgorithmicReverb::kLowDamping, 1.0f); // 2000 Hz high-pass
    rig.module->setParameter(AlgorithmicReverb::kLateDamping, 0.1f);
    rig.module->idle();
    const float pending = rig.module->getPendingNormalisation();
    EXPECT_GT(pending, flat);
    EXPECT_FLOAT_EQ(pending, AlgorithmicTailNetwork::loopNormalisationFor(48000.0f, 2000.0f, 30000.0f,
                                                                          500.0f + 29500.0f * 0.01f));
    rig.run(std::vector<float>(kAlgorithmicBlock, 0.0f));
    EXPECT_EQ(rig.module->getTail().getLoopNormalisation(), pending);
}

TEST(AlgorithmicReverb, ProcessAndSettersAllocateNothing)
{
    AlgorithmicRig rig;
    rig.module->setParameter(AlgorithmicReverb::kEQOn, 1.0f);
    rig.module->prepare(&rig.info);
    std::vector<float> l(kAlgorithmicBlock, 0.1f), r(kAlgorithmicBlock, -0.1f);
    float* io[2] = { l.data(), r.data() };
    CountingAllocator::Scope scope;
    for (int k = 0; k < 100; ++k) {
        rig.module->setParameter(k % AlgorithmicReverb::kNumParameters, 0.01f * static_cast<float>(k));
        rig.module->setParameter(AlgorithmicReverb::kCompOn, (k / 10) % 2 == 0 ? 1.0f : 0.0f);
        rig.module->setParameter(AlgorithmicReverb::kEQOn, (k / 7) % 2 == 0 ? 1.0f : 0.0f);
        rig.module->tempoChanged(TransportChange::kTempo, 0.0);
        std::uint64_t flags = 0;
        rig.module->process(io, io, kAlgorithmicBlock, &flags, 0);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}
