/*
 * Checks the surround panners at three depths: the static circle pan law, the gain table read
 * through getGain, and the audio and flags that process leaves behind. The panner helper builds a
 * module with its settings already applied, so gains can be compared without running a block. The
 * synced rotation test instead switches parameters on a prepared module, runs it block by block
 * and follows one gain over time. Tests that use a stream record declare it before the module, so
 * it outlives the module that was prepared with its address.
 */
#include "tests/dsp/effects/utility/UtilityRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kPanRate = 44100.0f;
// Output channel of each circle slot Ls, L, C, R, Rs.
constexpr int kPanSlotChannel[5] = { 2, 0, 4, 1, 3 };

// Settings go in before prepare, and callers read getGain straight afterwards, so the gains have
// to be in place once prepare returns, without a processed block.
template <typename Panner>
std::unique_ptr<Panner> panner(vqStreamInfo& info, const std::vector<std::pair<int, float>>& settings)
{
    auto module = std::make_unique<Panner>(nullptr, nullptr);
    for (const auto& [index, value] : settings)
        module->setParameter(index, value);
    module->prepare(&info);
    return module;
}

} // namespace

TEST(SurroundPanControl, TheCirclePanAndItsLaw)
{
    using C = SurroundPanControl;
    // The argument behaves as a squared distance from a speaker: 0 is on it, 1 is a whole slot
    // away, and halfway is 0.5² = 0.25. There the law gives about 0.7078, so two neighbours
    // together keep nearly constant power (2 × 0.7078² ≈ 1.002).
    EXPECT_FLOAT_EQ(C::panLaw(0.0f), 1.0f);
    EXPECT_NEAR(C::panLaw(0.25f), 0.7078f, 1e-4f);
    EXPECT_EQ(C::panLaw(1.0f), 0.0f);
    float w[5];
    // Five slots to a turn lie 0.2 apart, so 0.1 is midway between slots 0 and 1 and both get the
    // halfway weight.
    C::panCircle(0.1, 1.0f, w);
    EXPECT_NEAR(w[0], 0.7078f, 1e-4f);
    EXPECT_NEAR(w[1], 0.7078f, 1e-4f);
    // Slots out of reach hold a tiny floor, not zero. EXPECT_FLOAT_EQ compares in units of the
    // last place, so an exact 0 would fail here.
    for (int i = 2; i < 5; ++i)
        EXPECT_FLOAT_EQ(w[i], 1e-15f) << i;
    float wrapped[5];
    // Whole turns drop out: 1.3 has to give the same five weights as 0.3.
    C::panCircle(1.3, 1.0f, wrapped);
    C::panCircle(0.3, 1.0f, w);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(wrapped[i], w[i]) << i;
    // Positions that are not finite, or round onto the next turn, stay on the circle.
    for (const double p : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -1e-18, 0.9999999999999999, -7.2 }) {
        // Adding a turn to -1e-18 rounds to exactly 1.0 in double, and 0.9999999999999999 becomes
        // 1.0 once narrowed to float. Either could select a slot past the last one. -7.2 is an
        // ordinary wrap to 0.8.
        C::panCircle(p, 0.5f, w);
        float sum = 0.0f;
        for (const float v : w) {
            EXPECT_TRUE(std::isfinite(v)) << p;
            sum += v;
        }
        // Finite weights alone would not be enough, because five values near zero would mute the
        // source. The sum rules that out.
        EXPECT_GE(sum, 0.499f) << p;
    }
}

TEST(SurroundPan, GainTablesOfItsControls)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, kPanRate, 6);
    using S = SurroundPan;
    // Defaults: each input to its own output at unity.
    auto plain = panner<S>(info, {});
    for (int from = 0; from < 5; ++from)
        for (int to = 0; to < 5; ++to)
            EXPECT_NEAR(plain->getGain(from, to), from == to ? 1.0f : 0.0f, 1e-6f) << from << " " << to;
    // Rotate +20 %: Ls→L, L→C, C→R, R→Rs, Rs→Ls.
    auto rotated = panner<S>(info, { { S::kRotate, 0.6f } });
    // A fifth of a turn is exactly one slot. The modulo closes the circle: slot 4 (Rs, channel 3)
    // moves on to slot 0 (Ls, channel 2).
    for (int slot = 0; slot < 5; ++slot) {
        const int from = kPanSlotChannel[slot];
        const int to = kPanSlotChannel[(slot + 1) % 5];
        EXPECT_NEAR(rotated->getGain(from, to), 1.0f, 1e-4f) << from << " to " << to;
    }
    // Master Divergence 0: every path at 0.2.
    auto even = panner<S>(info, { { S::kMasterDivergence, 0.0f } });
    // Five inputs at 0.2 each still add up to a gain of 1 on an output.
    for (int from = 0; from < 5; ++from)
        for (int to = 0; to < 5; ++to)
            EXPECT_NEAR(even->getGain(from, to), 0.2f, 1e-6f);
    // Center Level 0: the centre spills to L and R at P(0.4992²), nothing to C.
    auto noCentre = panner<S>(info, { { S::kCentre, 0.0f } });
    // 0.4992² is about 0.2492, just under the halfway 0.25, so the expected gain is a shade above
    // 0.7078.
    EXPECT_NEAR(noCentre->getGain(4, 0), 0.709f, 1e-3f);
    EXPECT_NEAR(noCentre->getGain(4, 1), 0.709f, 1e-3f);
    EXPECT_NEAR(noCentre->getGain(4, 4), 0.0f, 1e-6f);
    // Rear order "RL" exchanges the rear outputs of every input.
    auto swapped = panner<S>(info, { { S::kRearOrder, 1.0f } });
    EXPECT_NEAR(swapped->getGain(2, 3), 1.0f, 1e-6f);
    EXPECT_NEAR(swapped->getGain(3, 2), 1.0f, 1e-6f);
}

TEST(SurroundPan, DefaultsPassTheBedAndTheTopLfeLevelSendsTwiceTheFrontPair)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, kPanRate, 6);
    // Six different constants make an exchanged or leaking channel show up in the output value.
    const float probes[6] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f };
    ExactChannels in(6, 256);
    for (int c = 0; c < 6; ++c)
        std::fill(in[c], in[c] + 256, probes[c]);
    for (const float lfe : { 0.0f, 1.0f }) {
        auto pan = panner<SurroundPan>(info, { { SurroundPan::kLfeLevel, lfe } });
        ExactChannels out(6, 256);
        // The flags start empty, so the layout bits found afterwards were set by process itself
        // and not carried over from the caller.
        std::uint64_t flags = 0;
        pan->process(in.data(), out.data(), 256, &flags, 0);
        EXPECT_EQ(flags & (ProcessFlags::kLayout4 | ProcessFlags::kLayout5 | ProcessFlags::kLayout6),
                  ProcessFlags::kLayout4 | ProcessFlags::kLayout5 | ProcessFlags::kLayout6);
        for (int c = 0; c < 5; ++c)
            EXPECT_NEAR(out[c][255], probes[c], 1e-5f) << c;
        // At full level the LFE output is 0.6 + 2 × (0.1 + 0.2) = 1.2; at level 0 it is its own
        // input, 0.6.
        EXPECT_NEAR(out[5][255], probes[5] + 2.0f * lfe * (probes[0] + probes[1]), 1e-5f) << lfe;
    }
}

TEST(StereoSurroundPan, FrontRearPlacesThePairOnTheFrontOrTheRearSpeakers)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, kPanRate, 6);
    using S = StereoSurroundPan;
    auto front = panner<S>(info, { { S::kInputWidth, 1.0f }, { S::kFrontRear, 1.0f } });
    auto rear = panner<S>(info, { { S::kInputWidth, 1.0f }, { S::kFrontRear, 0.0f } });
    for (int to = 0; to < 5; ++to) {
        EXPECT_NEAR(front->getGain(0, to), to == 0 ? 1.0f : 0.0f, 1e-5f) << to;
        EXPECT_NEAR(front->getGain(1, to), to == 1 ? 1.0f : 0.0f, 1e-5f) << to;
        EXPECT_NEAR(rear->getGain(0, to), to == 2 ? 1.0f : 0.0f, 1e-5f) << to;
        EXPECT_NEAR(rear->getGain(1, to), to == 3 ? 1.0f : 0.0f, 1e-5f) << to;
    }
    // Divergence 0 spreads every path to one half; the other channels pass through.
    auto spread = panner<S>(info, { { S::kDivergence, 0.0f } });
    // With two inputs instead of five, one half per path again adds up to 1 on an output.
    for (int to = 0; to < 5; ++to)
        EXPECT_NEAR(spread->getGain(0, to), 0.5f, 1e-6f);
    ExactChannels in(6, 128);
    for (int c = 2; c < 6; ++c)
        std::fill(in[c], in[c] + 128, 0.25f);
    ExactChannels out(6, 128);
    // The front setting sends the pair to outputs 0 and 1 alone, so outputs 2 to 5 show just the
    // channels that pass through.
    runUtility(*front, in, out, 128);
    for (int c = 2; c < 6; ++c)
        EXPECT_NEAR(out[c][127], 0.25f, 1e-6f) << c;
}

// With Sync on and "4", the automatic rotation makes one full turn per beat: the gain from L to
// L comes back to its value a beat later and differs half a beat later.
TEST(SurroundPannersSync, TheSyncedRotationTurnsOncePerBeatAndSurvivesANonFinitePosition)
{
    constexpr int kBlock = 64;
    for (const bool stereo : { false, true }) {
        vqStreamInfo info;
        setUpUtilityRecord(info, kPanRate, 6, kBlock);
        Conformance::ModulePtr module(stereo ? static_cast<vqDSP*>(new StereoSurroundPan(nullptr, nullptr))
                                             : static_cast<vqDSP*>(new SurroundPan(nullptr, nullptr)));
        const int sync = stereo ? static_cast<int>(StereoSurroundPan::kSync) : static_cast<int>(SurroundPan::kSync);
        const int rate = stereo ? static_cast<int>(StereoSurroundPan::kRate) : static_cast<int>(SurroundPan::kRate);
        const int automatic =
            stereo ? static_cast<int>(StereoSurroundPan::kAuto) : static_cast<int>(SurroundPan::kAuto);
        module->prepare(&info);
        module->setParameter(sync, 1.0f);
        module->setParameter(rate, 9.0f / 15.0f); // "4"
        module->setParameter(automatic, 1.0f);    // "Right"
        // The base class pointer has to be cast back to the type chosen by `stereo` above; the two
        // must stay in step.
        const auto gainLL = [&] {
            return stereo ? static_cast<StereoSurroundPan*>(module.get())->getGain(0, 0)
                          : static_cast<SurroundPan*>(module.get())->getGain(0, 0);
        };
        ExactChannels in(6, kBlock);
        std::fill(in[0], in[0] + kBlock, 0.5f);
        ExactChannels out(6, kBlock);
        const auto samplesPerBeat = static_cast<int>(info.samplesPerBeat);
        std::vector<float> trace;
        for (int block = 0; block < 3 * samplesPerBeat / kBlock; ++block) {
            runUtility(*module, in, out, kBlock, &info);
            trace.push_back(gainLL());
        }
        // The division drops a partial block, so the beat compared can be short by up to 63
        // samples. With 22050 samples to a beat it would be 344 blocks, or 22016 samples.
        const int beatBlocks = samplesPerBeat / kBlock;
        float sameBeat = 0.0f;
        float halfBeat = 0.0f;
        // Bounding b by the full beat keeps the half-beat index inside the trace as well.
        for (int b = 0; b + beatBlocks < static_cast<int>(trace.size()); ++b) {
            sameBeat = std::max(sameBeat, std::fabs(trace[b + beatBlocks] - trace[b]));
            halfBeat = std::max(halfBeat, std::fabs(trace[b + beatBlocks / 2] - trace[b]));
        }
        // The first limit leaves room for the rounding to whole blocks. The second is needed
        // because a rotation that stood still would pass the first.
        EXPECT_LT(sameBeat, 0.05f) << stereo;
        EXPECT_GT(halfBeat, 0.3f) << stereo;

        // A song position an owner wrote as NaN or infinity keeps the previous phase.
        for (const double position : { std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity() }) {
            // The test writes the position itself and does not hand the record to runUtility here,
            // unlike in the loop above.
            info.songPosition = position;
            runUtility(*module, in, out, kBlock);
            for (int c = 0; c < 6; ++c)
                for (int i = 0; i < kBlock; ++i)
                    ASSERT_TRUE(std::isfinite(out[c][i])) << stereo << " " << position;
            const auto& control = stereo ? static_cast<StereoSurroundPan*>(module.get())->getControl()
                                         : static_cast<SurroundPan*>(module.get())->getControl();
            EXPECT_TRUE(std::isfinite(control.getPhase())) << stereo;
        }
    }
}

TEST(SurroundPannersSync, SyncSwitchesTheRateDescriptorOfThisInstanceAndTellsTheObserver)
{
    // Keeps the parameter index of each descriptor change and ignores other events, so the test
    // can compare the exact list.
    struct Observer : vqObserver {
        void notify(vqDSP*, int event, std::int64_t index, const void*, int, float) override
        {
            if (event == ObserverEvent::kDescriptorChanged)
                changed.push_back(index);
        }
        std::vector<std::int64_t> changed;
    };
    vqStreamInfo info;
    setUpUtilityRecord(info, kPanRate, 6);
    auto synced = panner<SurroundPan>(info, {});
    auto free = panner<SurroundPan>(info, {});
    auto* observer = new Observer;
    // The observer is attached after the panner is prepared, so the list holds only what the Sync
    // change sends: a single entry, for Rate.
    synced->setObserver(observer);
    synced->setParameter(SurroundPan::kSync, 1.0f);
    EXPECT_EQ(observer->changed, std::vector<std::int64_t> { SurroundPan::kRate });
    EXPECT_EQ(synced->getParameterInfo(SurroundPan::kRate)->type, SurroundPanControl::typeDivisions());
    // The second panner never had Sync switched on and must keep the free-running type, which
    // shows that the descriptor is not shared between instances.
    EXPECT_EQ(free->getParameterInfo(SurroundPan::kRate)->type, Z5Effect::typeLfoRate());
    EXPECT_TRUE(synced->isParameterInfoDynamic(SurroundPan::kRate));
    EXPECT_FALSE(synced->isParameterInfoDynamic(SurroundPan::kSync));
}

TEST(SurroundPannersSync, ATempoTheRecordRefusesChangesNothing)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, kPanRate, 6);
    auto pan = panner<SurroundPan>(info, { { SurroundPan::kSync, 1.0f }, { SurroundPan::kAuto, 1.0f } });
    const double before = pan->getControl().getIncrement();
    EXPECT_GT(before, 0.0);
    for (const double bpm : { 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        EXPECT_FALSE(info.setTempo(bpm));
        // The module is told of a tempo change although the record refused the value. Recomputing
        // from the record must then give the identical increment, hence the exact comparison.
        pan->tempoChanged(TransportChange::kTempo, 0.0);
        EXPECT_EQ(pan->getControl().getIncrement(), before) << bpm;
    }
}
