/*
 * Renders impulses, noise and steady sines through an AlgorithmicReverb and compares its output,
 * gain targets, meters and parameter reports with fixed figures. The rig holds the stream record
 * and the module built on it. Tests usually set parameters, call prepare, then push samples
 * through run, which cuts them into blocks and moves the song position along. Module state carries
 * over from one run to the next on the same rig, so a test that needs a fresh start builds another
 * rig. The sideband helpers turn a rendered tail into one decibel figure for the modulation tests.
 */
#include "dsp/effects/reverbs/AlgorithmicReverb.h"

#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/modulation/DoubleVibrato.h"
#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"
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
using Felu::Test::firstAbove;
using Felu::Test::Conformance::SongPosition;

namespace {

// Serves both as the block size announced in the stream record and as the longest piece run hands
// to process, so run stays within the prepared size.
constexpr int kAlgorithmicBlock = 256;

// Parameter events the module reports.
class AlgorithmicObserver : public vqObserver {
public:
    // The vector is held by reference, so it must outlive any notification. In the initialiser the
    // outer name is the member and the inner one the parameter.
    explicit AlgorithmicObserver(std::vector<std::int64_t>& indices) : indices(indices) {}
    void notify(vqDSP*, int event, std::int64_t index, const void*, int, float) override
    {
        // Other event kinds are dropped, so a count over the vector counts parameter changes
        // alone.
        if (event == ObserverEvent::kParameterChanged)
            indices.push_back(index);
    }
    std::vector<std::int64_t>& indices;
};

// The module is given the address of info, so info is declared first: it is built before the
// module and destroyed after it.
struct AlgorithmicRig {
    explicit AlgorithmicRig(float rate = 48000.0f, double bpm = 120.0)
    {
        // Rate, block size and song position are filled in before the module is constructed,
        // because its constructor already receives the record.
        info.setSampleRate(rate);
        info.blockSize = kAlgorithmicBlock;
        SongPosition::start(info, bpm, 0.0);
        module = std::make_unique<AlgorithmicReverb>(nullptr, &info);
    }
    // Left gets `left`, right gets `right` (or left when empty); answers both outputs.
    std::pair<std::vector<float>, std::vector<float>> run(const std::vector<float>& left,
                                                          const std::vector<float>& right = {})
    {
        // A non-empty right must be at least as long as left, since left alone sets the length.
        // 4800 frames, for example, become 18 blocks of 256 and a last one of 192.
        std::pair<std::vector<float>, std::vector<float>> out;
        std::vector<float> l(kAlgorithmicBlock), r(kAlgorithmicBlock);
        for (std::size_t at = 0; at < left.size(); at += kAlgorithmicBlock) {
            const std::size_t n = std::min<std::size_t>(kAlgorithmicBlock, left.size() - at);
            for (std::size_t i = 0; i < n; ++i) {
                l[i] = left[at + i];
                r[i] = right.empty() ? left[at + i] : right[at + i];
            }
            // The same pointers go in as input and output, so process overwrites l and r and the
            // results are copied out from there.
            float* io[2] = { l.data(), r.data() };
            std::uint64_t flags = 0;
            module->process(io, io, static_cast<std::int64_t>(n), &flags, 0);
            // Only n frames are kept: in a short last block the rest of the buffer still holds the
            // previous block's output.
            out.first.insert(out.first.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(n));
            out.second.insert(out.second.end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
            // Advancing after process makes the next block, or the next run, start where this one
            // ended.
            SongPosition::advance(info, static_cast<std::int64_t>(n));
        }
        return out;
    }
    vqStreamInfo info;
    std::unique_ptr<AlgorithmicReverb> module;
};

std::vector<float> algorithmicImpulse(std::size_t frames)
{
    // Needs at least one frame, as the first is written unconditionally.
    std::vector<float> s(frames, 0.0f);
    s[0] = 1.0f;
    return s;
}

std::vector<float> algorithmicNoise(std::size_t frames, unsigned seed, float amplitude)
{
    std::vector<float> noise(frames);
    // The seed fixes the sequence, so a failing run can be repeated with the same samples.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    for (float& x : noise)
        x = dist(rng);
    return noise;
}

// Sums squares over from up to but not including to, cut at the end of the vector; a range wholly
// past the end gives 0. The sum is kept in double so small late samples are not lost beside large
// ones.
double algorithmicEnergy(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t i = from; i < to && i < v.size(); ++i)
        e += static_cast<double>(v[i]) * v[i];
    return e;
}

// A steady sine, settled 1.5 s, through the tail alone with a long decay.
constexpr double kAlgorithmicSineHz = 1500.0;
// At 48 kHz a window of 16384 resolves about 2.93 Hz, and 1500 Hz falls exactly on bin 512, which
// keeps the sine's own leakage into the sidebands low.
constexpr std::size_t kAlgorithmicModWindow = 16384;

std::vector<float> algorithmicTailOfSine(float modOn, float modDepth, float modRate)
{
    AlgorithmicRig rig;
    rig.module->setParameter(AlgorithmicReverb::kMix, 1.0f);
    rig.module->setParameter(AlgorithmicReverb::kTailMix, 1.0f);
    rig.module->setParameter(AlgorithmicReverb::kDecay, 0.7f);
    rig.module->setParameter(AlgorithmicReverb::kModOn, modOn);
    rig.module->setParameter(AlgorithmicReverb::kModDepth, modDepth);
    rig.module->setParameter(AlgorithmicReverb::kModRate, modRate);
    rig.module->prepare(&rig.info);
    // 72000 frames are 1.5 s only at the rig's default 48 kHz; the sine's formula and the
    // spectrum's bands assume the same rate.
    const std::size_t settle = 72000;
    std::vector<float> sine(settle + 2 * kAlgorithmicModWindow);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * kAlgorithmicSineHz * i / 48000.0));
    std::vector<float> left = rig.run(sine).first;
    // Drops the build-up, leaving two analysis windows (32768 frames) of the left output.
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(settle));
    return left;
}

// Level of the sidebands 8..80 Hz either side of the sine, relative to the sine's own band.
double algorithmicSidebandsDb(const std::vector<float>& tail)
{
    // The 3 Hz either side of the sine take in bins 511 to 513. The side bands start 8 Hz away,
    // leaving a gap so that the sine itself is not measured as modulation.
    const std::vector<double> spectrum = Felu::Test::welchSpectrum(tail, kAlgorithmicModWindow);
    const double centre = Felu::Test::bandLevelDb(spectrum, 48000.0, kAlgorithmicSineHz - 3.0, kAlgorithmicSineHz + 3.0);
    const double below = Felu::Test::bandLevelDb(spectrum, 48000.0, kAlgorithmicSineHz - 80.0, kAlgorithmicSineHz - 8.0);
    const double above = Felu::Test::bandLevelDb(spectrum, 48000.0, kAlgorithmicSineHz + 8.0, kAlgorithmicSineHz + 80.0);
    // Taking the stronger side catches modulation that spreads unevenly. The result is negative
    // while the sidebands are weaker than the sine.
    return std::max(below, above) - centre;
}

} // namespace

// Argument 0 counts the visible parameters and 1 counts the hidden ones too, so indices 39 to 50
// are the hidden twelve. The strings are compared character by character, spacing included, so a
// tidied name fails here.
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
    // These three figures are the defaults, so they must be read before the table below changes
    // the mixes.
    EXPECT_NEAR(rig.module->getDryGainTarget(), 0.91f, 1e-6f);
    EXPECT_NEAR(rig.module->getWetGainTarget(), 0.51f, 1e-6f);
    EXPECT_NEAR(rig.module->getSizeFactor(), 1.2f, 1e-6f);
    struct AlgorithmicMixCase {
        int index;
        float value;
        float first;  // dry or early level
        float second; // wet or tail level
    };
    // The half-way tail mix gives both levels 0.70625, whose squares add up to about 0.998, so the
    // summed power hardly dips between the extremes.
    const AlgorithmicMixCase cases[] = {
        { AlgorithmicReverb::kMix, 1.0f, 0.0f, 1.0f },       { AlgorithmicReverb::kMix, 0.0f, 1.0f, 0.0f },
        { AlgorithmicReverb::kTailMix, 0.0f, 1.0f, 0.0f },   { AlgorithmicReverb::kTailMix, 1.0f, 0.0f, 1.0f },
        { AlgorithmicReverb::kTailMix, 0.5f, 0.70625f, 0.70625f },
    };
    for (const AlgorithmicMixCase& c : cases) {
        rig.module->setParameter(c.index, c.value);
        // Mix cases read the dry and wet gains, tail mix cases the early and tail levels. The
        // targets answer straight after the setter, with no block processed.
        const bool mix = c.index == AlgorithmicReverb::kMix;
        EXPECT_NEAR(mix ? rig.module->getDryGainTarget() : rig.module->getErLevelTarget(), c.first, 1e-6f);
        EXPECT_NEAR(mix ? rig.module->getWetGainTarget() : rig.module->getTailLevelTarget(), c.second, 1e-6f);
    }
    // Mix 0 leaves the input exactly as it was.
    rig.module->setParameter(AlgorithmicReverb::kMix, 0.0f);
    // The comparison is exact from the first sample, so Mix is set before prepare and no gain ramp
    // may show in the output.
    rig.module->prepare(&rig.info);
    const std::vector<float> noise = algorithmicNoise(4800, 3, 0.5f);
    EXPECT_EQ(rig.run(noise).first, noise);
}

// With only the pre-delayed input feeding the reflections and the tail, the wet onset moves by
// the pre-delay: a synced quarter is 24000 samples at 120 bpm; at 30 bpm, after the tempo
// change, it is capped one sample short of the 1.01 s ring (48479 samples at 48 kHz).
TEST(AlgorithmicReverb, SyncedPreDelayFollowsTheTempoAndIsCappedByItsRing)
{
    // The threshold sits far below the impulse's 1.0, so the onset is found even when the first
    // arrival is faint.
    constexpr float kHeard = 1e-7f;
    constexpr std::size_t kQuarterAt120 = 24000;
    constexpr std::size_t kRingCap = 48479;
    const auto preDelayedOnly = [](AlgorithmicRig& rig, float sync, float preDelay) {
        for (const auto& [index, value] : { std::pair { AlgorithmicReverb::kERInputDry, 0.0f },
                                            std::pair { AlgorithmicReverb::kInputDry, 0.0f },
                                            std::pair { AlgorithmicReverb::kInputER, 0.0f },
                                            std::pair { AlgorithmicReverb::kMix, 1.0f },
                                            std::pair { AlgorithmicReverb::kSync, sync },
                                            std::pair { AlgorithmicReverb::kPreDelay, preDelay } })
            rig.module->setParameter(index, value);
        rig.module->prepare(&rig.info);
    };
    // The onset without pre-delay measures the travel time of the network itself; subtracting it
    // from the later onsets leaves the pre-delay alone.
    AlgorithmicRig undelayed(48000.0f, 120.0);
    preDelayedOnly(undelayed, 0.0f, 0.0f);
    const std::size_t onset = firstAbove(undelayed.run(algorithmicImpulse(48000)).first, kHeard);
    // Stops the test here because the later checks subtract this onset. Below 4800 it also
    // guarantees that the delayed onsets fit their renders: 24000 + 4800 is within 48000, and
    // 48479 + 4800 within 72000.
    ASSERT_LT(onset, 4800u);

    AlgorithmicRig synced(48000.0f, 120.0);
    preDelayedOnly(synced, 1.0f, 1.0f); // "1/4"
    EXPECT_EQ(firstAbove(synced.run(algorithmicImpulse(48000)).first, kHeard) - onset, kQuarterAt120);

    AlgorithmicRig slowed(48000.0f, 120.0);
    preDelayedOnly(slowed, 1.0f, 1.0f);
    // The record gets the new tempo before tempoChanged is called, as the call itself carries no
    // bpm. A quarter at 30 bpm would be 96000 samples, about twice what the ring holds, so the cap
    // decides.
    SongPosition::start(slowed.info, 30.0);
    slowed.module->tempoChanged(TransportChange::kTempo, 0.0);
    slowed.run(std::vector<float>(4800, 0.0f)); // the read crossfades to the new delay
    EXPECT_EQ(firstAbove(slowed.run(algorithmicImpulse(72000)).first, kHeard) - onset, kRingCap);

    // Without a stream record there is no tempo to turn a note value into samples, and the synced
    // target must then be 0.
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
    // Both asking orders are tried, so an answer left over from the other instance would show up
    // whichever came first. The same value 1.0 reads as a note when synced and as a plain number
    // when free.
    for (int order = 0; order < 2; ++order) {
        AlgorithmicReverb& first = order == 0 ? *synced.module : *free.module;
        AlgorithmicReverb& second = order == 0 ? *free.module : *synced.module;
        for (AlgorithmicReverb* m : { &first, &second }) {
            m->getParameterInfo(AlgorithmicReverb::kPreDelay)->type->formatValue(text, sizeof text, 1.0f);
            EXPECT_STREQ(text, m == synced.module.get() ? "1/4" : "250");
        }
    }
}

// Half of the control's range must give 15 dB, and 10^(15/20) is 5.623 as a linear gain.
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
    // The value is copied out before the next read, because reading changes the meter. Halving a
    // level is a drop of 6.02 dB, so the expected difference of 0.0602 means the meter moves by
    // 0.01 per decibel.
    const float first = *static_cast<const float*>(rig.module->getData(AlgorithmicReverb::kOutputMeterLeftId, &size));
    EXPECT_EQ(size, 4);
    const float second = *static_cast<const float*>(rig.module->getData(AlgorithmicReverb::kOutputMeterLeftId, &size));
    EXPECT_NEAR(first - second, 0.0602f, 1e-3f);
    // An unknown id must also reset the size, which still holds 4 from the reads above.
    EXPECT_EQ(rig.module->getData(fourCharCode("none"), &size), nullptr);
    EXPECT_EQ(size, 0);

    EXPECT_TRUE(rig.module->hasData(AlgorithmicReverb::kEqCurveId));
    // Fetching the curve clears its pending mark, and the EQ change below raises it again. The
    // pointer is ignored since only the mark is tested.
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
    // These indices lie just past the 39 visible parameters. The count must be exactly two for
    // each, so both a lost and an extra notification fail.
    for (std::int64_t index : { 39, 40, 41 })
        EXPECT_EQ(std::count(indices.begin(), indices.end(), index), 2) << index;
    // Whatever the hidden units held, prepare gives them the Room Size's row again.
    rig.module->setParameter(AlgorithmicReverb::kFirstUnit, 1.0f);
    // The third unit is moved away from 1.0, the value its row must restore, so the last check
    // cannot pass on a leftover.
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
    // Some signal is rendered first, so the feedback is read after the network has worked on an
    // impulse rather than just after prepare.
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
    // Compares the first half second with the fourth second. The late energy must be at least 30
    // dB lower, and the floor on the early energy keeps a silent reverb from passing.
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
    // Both channels carry the same noise, and the copies are taken before rendering because
    // process overwrites its input.
    std::vector<float> l(4 * kAlgorithmicBlock), r(4 * kAlgorithmicBlock);
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = dist(rng);
    std::vector<float> l2 = l, r2 = r;
    float* io[2] = { l.data(), r.data() };
    std::uint64_t flags = 0;
    // One call of 1024 frames on a module prepared for 256. Neither rig advances its song
    // position, so both modules see an unchanged record, and the outputs must match bit for bit.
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
    // A null record must leave the earlier settings standing, and the module must still render
    // finite output afterwards.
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
    // Read before the damping changes, as the reference that the new normalisation must exceed.
    const float flat = rig.module->getTail().getLoopNormalisation();
    rig.module->setParameter(AlgorithmicReverb::kLowDamping, 1.0f); // 2000 Hz high-pass
    rig.module->setParameter(AlgorithmicReverb::kLateDamping, 0.1f);
    // The setters change the damping, idle works out the matching normalisation and leaves it
    // pending, and the next processed block hands it to the tail. The late damping of 0.1 enters
    // the expected value squared, as 500 + 29500 * 0.01 = 795 Hz.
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
    // The buffers are allocated before the counting scope opens, so only the calls in the loop can
    // add to the count.
    std::vector<float> l(kAlgorithmicBlock, 0.1f), r(kAlgorithmicBlock, -0.1f);
    float* io[2] = { l.data(), r.data() };
    CountingAllocator::Scope scope;
    for (int k = 0; k < 100; ++k) {
        rig.module->setParameter(k % AlgorithmicReverb::kNumParameters, 0.01f * static_cast<float>(k));
        // The switches flip at different intervals, 10, 7 and 5 rounds, so blocks are rendered
        // under many on and off combinations while the first setter walks through the parameter
        // indices.
        rig.module->setParameter(AlgorithmicReverb::kCompOn, (k / 10) % 2 == 0 ? 1.0f : 0.0f);
        rig.module->setParameter(AlgorithmicReverb::kEQOn, (k / 7) % 2 == 0 ? 1.0f : 0.0f);
        rig.module->setParameter(AlgorithmicReverb::kModOn, (k / 5) % 2 == 0 ? 1.0f : 0.0f);
        rig.module->setParameter(AlgorithmicReverb::kModDepth, 0.01f * static_cast<float>(k));
        rig.module->setParameter(AlgorithmicReverb::kModRate, 1.0f - 0.01f * static_cast<float>(k));
        rig.module->tempoChanged(TransportChange::kTempo, 0.0);
        std::uint64_t flags = 0;
        rig.module->process(io, io, kAlgorithmicBlock, &flags, 0);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

// The tail's vibratos spread a steady sine into sidebands only while Mod On holds a depth; with Mod
// Off, or a depth under the vibratos' bypass, the tail is linear and time-invariant.
TEST(AlgorithmicReverb, TailModulationSpreadsASteadySineOnlyWhenOnWithDepth)
{
    // The reference has full depth and rate with only the switch off, so it shows that Mod On
    // alone can stop the modulation.
    const double still = algorithmicSidebandsDb(algorithmicTailOfSine(0.0f, 1.0f, 1.0f));
    struct ModulationCase {
        float on, depth, rate;
        bool spreads;
    };
    const ModulationCase cases[] = {
        { 1.0f, 1.0f, 1.0f, true },
        { 1.0f, 1.0f, 0.5f, true },
        { 1.0f, 0.0f, 1.0f, false },
    };
    // The reference must itself be low, or the relative checks below would mean little. With a
    // reference of -40 dB, for instance, a spreading case has to rise above -20 dB.
    EXPECT_LT(still, -35.0);
    for (const ModulationCase& c : cases) {
        const double sidebands = algorithmicSidebandsDb(algorithmicTailOfSine(c.on, c.depth, c.rate));
        if (c.spreads)
            EXPECT_GT(sidebands, still + 20.0) << c.depth << " " << c.rate;
        else
            EXPECT_NEAR(sidebands, still, 1.0) << c.depth << " " << c.rate;
    }
}

TEST(AlgorithmicReverb, ModRateAndDepthReachBothVibratosAndModOnRamps)
{
    AlgorithmicRig rig;
    rig.module->setParameter(AlgorithmicReverb::kModDepth, 0.8f);
    rig.module->setParameter(AlgorithmicReverb::kModRate, 1.0f);
    rig.module->prepare(&rig.info);
    // Depth v gives both vibratos the depth v^1.5; rate v runs the second vibrato at 20 v² + 0.2 Hz
    // and the first at 0.9 v of that mapping.
    EXPECT_FLOAT_EQ(rig.module->getVibrato(1).getFastRateTarget(), 20.2f);
    // The factor 0.9 is applied before squaring, hence 0.81 and a target of 16.4 Hz.
    EXPECT_FLOAT_EQ(rig.module->getVibrato(0).getFastRateTarget(), 20.0f * 0.81f + 0.2f);
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(rig.module->getVibrato(k).getDepth(), std::pow(0.8f, 1.5f), 1e-5f) << k;
    EXPECT_EQ(rig.module->getModulationMix(), 0.0f);
    // Switched on after prepare so that the change has to ramp. One block of 256 frames, about 5.3
    // ms, must leave the mix part-way, and a further second must complete it.
    rig.module->setParameter(AlgorithmicReverb::kModOn, 1.0f);
    rig.run(std::vector<float>(kAlgorithmicBlock, 0.0f));
    const float first = rig.module->getModulationMix();
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 1.0f);
    rig.run(std::vector<float>(48000, 0.0f));
    EXPECT_FLOAT_EQ(rig.module->getModulationMix(), 1.0f);
}

// Every modulation extreme with the longest, densest, least damped tail stays finite and bounded.
TEST(AlgorithmicReverb, ModulationExtremesStayFinite)
{
    // A fresh rig per rate keeps the first pass's tail out of the second.
    for (float rate : { 0.0f, 1.0f }) {
        AlgorithmicRig rig;
        for (int index : { AlgorithmicReverb::kMix, AlgorithmicReverb::kDecay, AlgorithmicReverb::kTailDensity,
                           AlgorithmicReverb::kSize, AlgorithmicReverb::kModOn, AlgorithmicReverb::kModDepth,
                           AlgorithmicReverb::kLateDamping, AlgorithmicReverb::kEarlyDamping })
            rig.module->setParameter(index, 1.0f);
        rig.module->setParameter(AlgorithmicReverb::kModRate, rate);
        rig.module->prepare(&rig.info);
        const auto out = rig.run(algorithmicNoise(48000, 96, 1.0f));
        EXPECT_TRUE(Felu::Test::allFiniteAndNormal(out.first)) << rate;
        EXPECT_TRUE(Felu::Test::allFiniteAndNormal(out.second)) << rate;
        float peak = 0.0f;
        for (float x : out.first)
            peak = std::max(peak, std::fabs(x));
        // The bound is about 29.5 dB above full scale, so it catches runaway feedback rather than
        // judging loudness. The finiteness checks are needed as well, because std::max keeps the
        // old peak when it meets a NaN.
        EXPECT_LT(peak, 30.0f) << rate;
    }
}
