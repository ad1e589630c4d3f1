/*
 * Checks the metronome part by the samples it renders: the spacing, loudness and pitch of its
 * clicks, its silence when off, its play reports and its routing to another output. The first four
 * tests drive a bare module through PartRig, which moves the song position between blocks. The
 * last two take the module from a PartPatch, because they look at what reaches the patch's owner
 * and the patch's streams.
 */
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Frames where a click starts: a sample above the threshold after at least `gap` quiet ones.
std::vector<std::size_t> clickStarts(const std::vector<float>& s, std::size_t gap = 2000)
{
    std::vector<std::size_t> starts;
    // Starting at `gap` lets a click on frame 0 count as a start, though no silence comes before
    // it.
    std::size_t quiet = gap;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::fabs(s[i]) > 1e-3f) {
            if (quiet >= gap)
                starts.push_back(i);
            // A loud sample restarts the count, so the short quiet runs where a click's wave
            // crosses zero don't open a second start.
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return starts;
}

// An owner that counts 'play' reports.
struct PlayOwner : vqDSP_Parent {
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override
    {
        // Other ids and sizes are accepted but not stored, so the tests can compare the whole
        // list.
        if (id == Metronome::kPlayId && size == 1)
            reports.push_back(*static_cast<const std::uint8_t*>(data));
        return true;
    }
    std::vector<int> reports;
};

} // namespace

TEST(Metronome, ClicksEveryBeatWithTheAccentOnTheBarStart)
{
    PartRig rig;
    Metronome click(nullptr, &rig.info);
    click.setParameter(Metronome::kOn, 1.0f);
    click.prepare(&rig.info);
    // At 120 BPM and 44100 Hz a beat is 60 / 120 * 44100 = 22050 frames, so four seconds hold
    // eight beats.
    const PartSignal out = rig.run(click, PartRig::silence(44100 * 4));
    const std::vector<std::size_t> starts = clickStarts(out.left);
    // This must stop the test on failure, because starts[0] and starts[1] are indexed below.
    ASSERT_GE(starts.size(), 7u);
    for (std::size_t k = 1; k < starts.size(); ++k)
        EXPECT_NEAR(static_cast<double>(starts[k] - starts[k - 1]), 22050.0, 1.0) << k;
    // The bar's first click is louder (1 + accent against 1 − accent).
    const float accented = std::fabs(out.left[starts[0] + 1]);
    // Both clicks are read one sample after their start, so the shared shape cancels in the ratio,
    // about 1.33.
    const float plain = std::fabs(out.left[starts[1] + 1]);
    EXPECT_NEAR(accented / plain, 1.14f / 0.86f, 0.02f);
    EXPECT_EQ(click.getClickCount(), starts.size());
}

TEST(Metronome, ABarOfThreeAndAHalfBeatsClicksEveryHalfBeat)
{
    PartRig rig;
    Conformance::SongPosition::start(rig.info, 120.0, 0.0, 3.5);
    Metronome click(nullptr, &rig.info);
    click.setParameter(Metronome::kOn, 1.0f);
    click.setParameter(Metronome::kDecay, 0.0f);
    click.prepare(&rig.info);
    const PartSignal out = rig.run(click, PartRig::silence(44100 * 2));
    // Half a beat is 11025 frames. The gap has to be shorter than the silence between two such
    // clicks, or later clicks would be missed.
    const std::vector<std::size_t> starts = clickStarts(out.left, 1000);
    ASSERT_GE(starts.size(), 6u);
    for (std::size_t k = 1; k < starts.size(); ++k)
        EXPECT_NEAR(static_cast<double>(starts[k] - starts[k - 1]), 11025.0, 1.0) << k;
}

TEST(Metronome, TheSquareWavesFundamentalIsHalfThePitch)
{
    PartRig rig;
    Metronome click(nullptr, &rig.info);
    click.setParameter(Metronome::kOn, 1.0f);
    click.setParameter(Metronome::kDecay, 1.0f);
    click.setParameter(Metronome::kAccentPitch, 0.0f);
    click.prepare(&rig.info);
    // A half period of 44.1 samples makes a full period of 88.2, and 44100 / 88.2 = 500 Hz, the
    // peak expected below.
    EXPECT_NEAR(click.getClickHalfPeriod(), 44.1f, 0.01f);
    const PartSignal out = rig.run(click, PartRig::silence(22050));
    EXPECT_NEAR(peakFrequency(out.left, 44100.0, 8192), 500.0, 6.0);
}

TEST(Metronome, OffOrAtTheBottomLevelAddsNothing)
{
    // The first pass is switched off with the level up, the second switched on with the level at
    // 0.
    for (const bool levelOff : { false, true }) {
        PartRig rig;
        Metronome click(nullptr, &rig.info);
        click.setParameter(Metronome::kOn, levelOff ? 1.0f : 0.0f);
        click.setParameter(Metronome::kLevel, levelOff ? 0.0f : 0.5f);
        click.prepare(&rig.info);
        const PartSignal out = rig.run(click, PartRig::silence(44100));
        // The comparison is exact: even a tiny residue added to the zeroed outputs fails it.
        EXPECT_EQ(out.left, std::vector<float>(44100, 0.0f));
        EXPECT_EQ(click.getClickValue(), 0.0f);
    }
}

TEST(Metronome, ThePlayStateReachesThePatchOwnerOncePerChange)
{
    PlayOwner owner;
    // The owner is given to the patch, not to the module, so a report has to travel through the
    // patch to be counted.
    PartPatch host(44100.0f, 128, 2, &owner);
    auto* click = dynamic_cast<Metronome*>(host.insert("Metronome"));
    ASSERT_NE(click, nullptr);
    PartRig rig;
    click->prepare(&rig.info);
    // 512 frames are four blocks, so a state reported per block instead of per change would add
    // four entries.
    rig.run(*click, PartRig::silence(512));
    EXPECT_TRUE(owner.reports.empty());
    click->setParameter(Metronome::kOn, 1.0f);
    rig.run(*click, PartRig::silence(512));
    click->setParameter(Metronome::kOn, 0.0f);
    rig.run(*click, PartRig::silence(512));
    EXPECT_EQ(owner.reports, (std::vector<int> { 1, 0 }));
}

TEST(Metronome, OutputBusTwoWritesTheSecondStreamOutputNotThePartsOutputs)
{
    PartPatch host;
    auto* click = dynamic_cast<Metronome*>(host.insert("Metronome"));
    ASSERT_NE(click, nullptr);
    // Host channels 2 and 3 are the second stereo pair, which the bus chosen below writes to.
    host.streams.setHostChannelActive(2, true);
    host.streams.setHostChannelActive(3, true);
    click->setParameter(Metronome::kOn, 1.0f);
    click->setParameter(Metronome::kOutputBus, Metronome::typeOutputBus()->fromStep(2));
    click->prepare(&host.info);
    Conformance::SongPosition::start(host.info, 120.0, 0.0, 4.0);
    std::vector<std::vector<float>> hostOut(4, std::vector<float>(128, 0.0f));
    float* outs[4] = { hostOut[0].data(), hostOut[1].data(), hostOut[2].data(), hostOut[3].data() };
    std::vector<float> partL(128, 0.0f);
    std::vector<float> partR(128, 0.0f);
    float* part[2] = { partL.data(), partR.data() };
    // The streams must have the host buffers before process runs. The song stands at beat 0, so
    // this single block already contains a click.
    host.streams.beginBlock(nullptr, outs, 128, 0);
    std::uint64_t flags = 0;
    click->process(part, part, 128, &flags, 0);
    EXPECT_EQ(partL, std::vector<float>(128, 0.0f));
    float second = 0.0f;
    for (const float v : hostOut[2])
        second = std::max(second, std::fabs(v));
    EXPECT_GT(second, 0.1f);
}
