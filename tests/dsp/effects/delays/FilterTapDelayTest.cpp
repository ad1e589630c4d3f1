#include "dsp/effects/delays/FilterTapDelay.h"

#include "dsp/base/FourCharCode.h"
#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/support/DspBlockRig.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using FilterTapRig = DelayKitRig<FilterTapDelay>;

int filterTap(int tap, FilterTapDelay::TapField field) { return FilterTapDelay::tapIndex(tap, field); }

// Fully wet, free master delay of `seconds`, only tap `only` on (unfiltered, centred, Delay
// `share`), the loop fed back by `feedback`; rendered past the input fade-in.
void makeFilterTapSingle(FilterTapRig& rig, float seconds, int only, float share, float feedback)
{
    rig.module->setParameter(FilterTapDelay::kSync, 0.0f);
    rig.module->setParameter(FilterTapDelay::kMasterDelay,
                             FilterTapDelay::typeFreeDelay()->fromPlain(seconds));
    rig.module->setParameter(FilterTapDelay::kFeedback, feedback);
    rig.module->setParameter(FilterTapDelay::kLowCut, 0.0f);
    rig.module->setParameter(FilterTapDelay::kHighCut, 1.0f);
    rig.module->setParameter(FilterTapDelay::kMix, 1.0f);
    for (int tap = 0; tap < FilterTapDelay::kNumTaps; ++tap) {
        rig.module->setParameter(filterTap(tap, FilterTapDelay::kTapOn), tap == only ? 1.0f : 0.0f);
        rig.module->setParameter(filterTap(tap, FilterTapDelay::kTapFilter), 0.0f);
        rig.module->setParameter(filterTap(tap, FilterTapDelay::kTapPan), 0.5f);
    }
    rig.module->setParameter(filterTap(only, FilterTapDelay::kTapDelay), share);
    rig.module->prepare(&rig.info);
    std::vector<float> left(static_cast<std::size_t>(rig.info.sampleRate / 2), 0.0f), right(left.size(), 0.0f);
    rig.render(left, right); // the written signal fades in
}

// Upward zero crossings of x over [from, to).
int filterTapRisingCrossings(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        count += x[i - 1] < 0.0f && x[i] >= 0.0f ? 1 : 0;
    return count;
}

} // namespace

TEST(FilterTapDelay, FeedbackDelayShowsLinkedAndTheMasterDelayDefaultIsTwoBeats)
{
    const FilterTapDelay::vqParameterTypeFbkDel& fbkDel = *FilterTapDelay::typeFbkDel();
    EXPECT_EQ(delayKitText(fbkDel, 0.995f), "Linked");
    EXPECT_EQ(delayKitUnit(fbkDel, 0.995f), "");
    EXPECT_NE(delayKitText(fbkDel, 0.5f), "Linked");
    EXPECT_NE(delayKitUnit(fbkDel, 0.5f), "");

    FilterTapRig rig(48000.0f);
    const vqParameterType* master = rig.module->getParameterInfo(FilterTapDelay::kMasterDelay)->type;
    EXPECT_EQ(master, FilterTapDelay::typeDivisions());
    EXPECT_EQ(delayKitText(*master, 0.567f), "2");
    EXPECT_EQ(delayKitText(*rig.module->getParameterInfo(FilterTapDelay::kFeedbackDelay)->type, 1.0f), "Linked");

    // Sync off switches both times; ModMode Pitch shows the depth in semitones. Another instance
    // keeps its own types.
    FilterTapRig other(48000.0f);
    rig.module->setParameter(FilterTapDelay::kSync, 0.0f);
    rig.module->setParameter(FilterTapDelay::kModMode, 1.0f);
    EXPECT_EQ(rig.module->getParameterInfo(FilterTapDelay::kMasterDelay)->type, FilterTapDelay::typeFreeDelay());
    EXPECT_EQ(rig.module->getParameterInfo(FilterTapDelay::kFeedbackDelay)->type, FilterTapDelay::typeFbkDel());
    EXPECT_EQ(rig.module->getParameterInfo(FilterTapDelay::kModDepth)->type, FilterTapDelay::typeSemitones());
    EXPECT_EQ(delayKitText(*FilterTapDelay::typeSemitones(), 1.0f), "+12.00");
    EXPECT_EQ(other.module->getParameterInfo(FilterTapDelay::kMasterDelay)->type, FilterTapDelay::typeDivisions());
    EXPECT_EQ(other.module->getParameterInfo(FilterTapDelay::kModDepth)->type, Z5Effect::typeBiPercent());
    for (const int index : { FilterTapDelay::kMasterDelay, FilterTapDelay::kFeedbackDelay, FilterTapDelay::kModDepth })
        EXPECT_TRUE(rig.module->isParameterInfoDynamic(index)) << index;
    EXPECT_FALSE(rig.module->isParameterInfoDynamic(FilterTapDelay::kFeedback));
}

TEST(FilterTapDelay, SyncedTimesFollowTheTempoOnlyOnTheTempoBitAndAreHalvedToFit)
{
    FilterTapRig rig(48000.0f, 60.0);
    FilterTapDelay& delay = *rig.module;
    delay.setParameter(FilterTapDelay::kMasterDelay, 1.0f); // "8/4": 8 s at 60 BPM
    EXPECT_FLOAT_EQ(delay.getMasterDelay(), 4.0f * 48000.0f);
    EXPECT_EQ(delay.getFeedbackDelayTarget(), 4 * 48000); // Linked
    EXPECT_EQ(delay.getTapDelay(3), 2 * 48000);           // tap 4 at half the master delay
    delay.setParameter(FilterTapDelay::kFeedbackDelay, 6.0f / 17.0f); // "4": one beat
    EXPECT_EQ(delay.getFeedbackDelayTarget(), 48000);

    rig.info.setTempo(120.0);
    delay.tempoChanged(0x1, 0.0);
    EXPECT_FLOAT_EQ(delay.getMasterDelay(), 4.0f * 48000.0f);
    delay.tempoChanged(TransportChange::kTempo, 0.0);
    EXPECT_FLOAT_EQ(delay.getMasterDelay(), 4.0f * 48000.0f); // 8 beats at 120 BPM fit exactly
    EXPECT_EQ(delay.getFeedbackDelayTarget(), 24000);

    // Free: the feedback delay is its own time below 0.99, the master delay above.
    delay.setParameter(FilterTapDelay::kSync, 0.0f);
    delay.setParameter(FilterTapDelay::kMasterDelay, FilterTapDelay::typeFreeDelay()->fromPlain(0.6f));
    EXPECT_NEAR(delay.getMasterDelay(), 0.6f * 48000.0f, 2.0f);
    delay.setParameter(FilterTapDelay::kFeedbackDelay, FilterTapDelay::typeFbkDel()->fromPlain(0.25f));
    EXPECT_NEAR(static_cast<double>(delay.getFeedbackDelayTarget()), 0.25 * 48000.0, 2.0);
    delay.setParameter(FilterTapDelay::kFeedbackDelay, 0.995f);
    EXPECT_EQ(delay.getFeedbackDelayTarget(), static_cast<std::int64_t>(delay.getMasterDelay()));
    EXPECT_EQ(delay.getTailLength(), 48000 + 4 * 48000 + kDelayKitBlock); // 5 s plus one block
}

TEST(FilterTapDelay, TapGainsFollowLevelPanPolarityAndMix)
{
    FilterTapRig rig(48000.0f);
    FilterTapDelay& delay = *rig.module;
    delay.setParameter(FilterTapDelay::kMix, 1.0f);
    EXPECT_FLOAT_EQ(delay.getTapGain(2), 1.0f);              // tap 3 centred at its default level
    EXPECT_NEAR(delay.getTapGain(0), 0.7071f, 1e-4f);        // tap 1 hard left
    EXPECT_NEAR(delay.getTapGain(4), 0.7071f, 1e-4f);        // tap 5 hard right
    delay.setParameter(filterTap(2, FilterTapDelay::kTapPhase), 1.0f);
    EXPECT_FLOAT_EQ(delay.getTapGain(2), -1.0f);
    delay.setParameter(filterTap(2, FilterTapDelay::kTapLevel), 1.0f);
    EXPECT_FLOAT_EQ(delay.getTapGain(2), -4.0f);              // +12 dB
    delay.setParameter(filterTap(2, FilterTapDelay::kTapOn), 0.0f);
    EXPECT_EQ(delay.getTapGain(2), 0.0f);
    delay.setParameter(FilterTapDelay::kMix, 0.0f);
    EXPECT_EQ(delay.getTapGain(3), 0.0f);
}

TEST(FilterTapDelay, TapsReadTheLineAtTheirShareOfTheMasterDelay)
{
    struct FilterTapEchoCase {
        float share;
        std::size_t expectedAt; // frames after the impulse
    };
    const FilterTapEchoCase cases[] = { { 0.0f, 0 }, { 0.5f, 2400 }, { 1.0f, 4800 } };
    for (const FilterTapEchoCase& c : cases) {
        FilterTapRig rig(48000.0f);
        makeFilterTapSingle(rig, 0.1f, 6, c.share, 0.0f);
        std::vector<float> left(8192, 0.0f), right(8192, 0.0f);
        left[100] = 1.0f;
        rig.render(left, right);
        const std::size_t echo = firstAbove(left, 0.1f);
        ASSERT_LT(echo, left.size()) << c.share;
        EXPECT_NEAR(static_cast<double>(echo), static_cast<double>(100 + c.expectedAt), 1.0) << c.share;
        // A centred unfiltered tap of gain 1: half of the summed input on each side.
        EXPECT_NEAR(left[echo], 0.5f, 0.01f) << c.share;
        EXPECT_NEAR(right[echo], 0.5f, 0.01f) << c.share;
    }
}

TEST(FilterTapDelay, FullFeedbackHoldsTheLoopGainAtOneUntilZ5zzCapsIt)
{
    FilterTapRig rig(48000.0f);
    makeFilterTapSingle(rig, 0.05f, 7, 1.0f, 1.0f);
    FilterTapDelay& delay = *rig.module;
    EXPECT_EQ(delay.getFeedbackTarget(), 1.0f);
    std::vector<float> left(8192, 0.0f), right(8192, 0.0f);
    left[10] = 1.0f;
    rig.render(left, right);
    const std::size_t period = 2400;
    const float first = peakAbs(left, 10 + period - 8, 10 + period + 8);
    const float third = peakAbs(left, 10 + 3 * period - 8, 10 + 3 * period + 8);
    EXPECT_NEAR(first, 0.5f, 0.01f);
    EXPECT_NEAR(third, first, 0.01f * first);

    EXPECT_TRUE(delay.setData(Ysk::Z5M::fourCharCode("Z5zz"), nullptr, 0));
    EXPECT_FLOAT_EQ(delay.getFeedbackTarget(), 0.9f);
    EXPECT_FALSE(delay.setData(Ysk::Z5M::fourCharCode("PTCC"), nullptr, 0));
    delay.setParameter(FilterTapDelay::kFeedback, 1.0f);
    EXPECT_EQ(delay.getFeedbackTarget(), 1.0f);
    delay.setParameter(FilterTapDelay::kFeedback, 0.5f);
    EXPECT_TRUE(delay.setData(Ysk::Z5M::fourCharCode("Z5zz"), nullptr, 0));
    EXPECT_EQ(delay.getFeedbackTarget(), 0.5f); // below the cap: untouched
}

TEST(FilterTapDelay, PitchModeAtRateZeroShiftsEachPassByTheDepthInSemitones)
{
    struct FilterTapPitchCase {
        float depth;
        double ratio;
    };
    const FilterTapPitchCase cases[] = { { 1.0f, 2.0 }, { 0.0f, 0.5 }, { 0.5f, 1.0 } };
    constexpr float kPitchRate = 48000.0f;
    constexpr double kPitchTone = 400.0;
    for (const FilterTapPitchCase& c : cases) {
        FilterTapRig rig(kPitchRate);
        rig.module->setParameter(FilterTapDelay::kModMode, 1.0f); // Pitch
        rig.module->setParameter(FilterTapDelay::kModRate, 0.0f);
        rig.module->setParameter(FilterTapDelay::kModDepth, c.depth);
        makeFilterTapSingle(rig, 0.1f, 0, 0.0f, 0.0f);
        std::vector<float> left(24000), right(24000, 0.0f);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * kPitchTone * static_cast<double>(i) / kPitchRate));
        rig.render(left, right);
        const std::size_t from = 4800, to = 24000; // 0.4 s
        const double measured = filterTapRisingCrossings(left, from, to) / ((to - from) / kPitchRate);
        EXPECT_NEAR(measured / kPitchTone, c.ratio, 0.04 * c.ratio) << c.depth;
    }
}

TEST(FilterTapDelay, EveryModulationModeAndFilterTypeRendersFiniteAndAudible)
{
    for (const float mode : { 0.2f, 0.4f, 0.6f, 0.8f }) {
        for (const float filter : { 0.0f, 0.34f, 0.67f, 1.0f }) {
            FilterTapRig rig(44100.0f);
            rig.module->setParameter(FilterTapDelay::kModMode, mode);
            rig.module->setParameter(FilterTapDelay::kModDepth, 0.8f);
            rig.module->setParameter(FilterTapDelay::kModRate, 0.7f);
            rig.module->setParameter(FilterTapDelay::kCutoffDepth, 1.0f);
            rig.module->setParameter(FilterTapDelay::kMasterReso, 1.0f);
            for (int tap = 0; tap < FilterTapDelay::kNumTaps; ++tap)
                rig.module->setParameter(filterTap(tap, FilterTapDelay::kTapFilter), filter);
            makeFilterTapSingle(rig, 0.05f, 0, 0.5f, 0.8f);
            rig.module->setParameter(filterTap(0, FilterTapDelay::kTapFilter), filter);
            std::vector<float> left(22050), right(22050);
            for (std::size_t i = 0; i < left.size(); ++i)
                left[i] = right[i] = i % 200 < 100 ? 0.25f : -0.25f;
            rig.render(left, right);
            EXPECT_TRUE(allFiniteSamples(left) && allFiniteSamples(right)) << mode << ' ' << filter;
            EXPECT_GT(peakAbs(left, 11025), 1e-3f) << mode << ' ' << filter;
            EXPECT_LT(peakAbs(left, 11025), 20.0f) << mode << ' ' << filter;
        }
    }
}

// The ramps, the tap cut-off LFO and the taps' filter settings move on a fixed control grid: a
// modulated, fed-back delay renders the same in blocks of 1, 7 and 512 frames, across a change of
// a tap delay and the mix.
TEST(FilterTapDelay, RendersTheSameAtAnyBlockSize)
{
    DspBlockRig rig(48000.0f, 512);
    const DspChannels in = decayingChord(rig.rate(), 1.5, 0.3);
    for (int mode : { FilterTapDelay::kModOff, FilterTapDelay::kModSine, FilterTapDelay::kModPitch }) {
        const auto make = [mode] {
            auto m = std::make_unique<FilterTapDelay>(nullptr, nullptr);
            m->setParameter(FilterTapDelay::kSync, 0.0f);
            m->setParameter(FilterTapDelay::kMasterDelay, FilterTapDelay::typeFreeDelay()->fromPlain(0.25f));
            m->setParameter(FilterTapDelay::kFeedback, 0.5f);
            m->setParameter(FilterTapDelay::kModMode, static_cast<float>(mode) / FilterTapDelay::kModPitch);
            m->setParameter(FilterTapDelay::kModRate, 0.5f);
            m->setParameter(FilterTapDelay::kModDepth, 0.5f);
            m->setParameter(FilterTapDelay::kCutoffRate, 0.6f);
            m->setParameter(FilterTapDelay::kCutoffDepth, 0.7f);
            m->setParameter(FilterTapDelay::kMix, 0.5f);
            return m;
        };
        const auto change = [](vqDSP& m) {
            m.setParameter(filterTap(1, FilterTapDelay::kTapDelay), 0.6f);
            m.setParameter(FilterTapDelay::kMix, 0.7f);
        };
        for (int block : { 1, 7 })
            EXPECT_LE(rig.largestBlockSizeDifference(make, in, block, 3584, change), 1e-5f)
                << "mode " << mode << ", blocks of " << block;
    }
}

namespace {

constexpr float kTapMeasureRate = 48000.0f;

// Steps of the module's lists as normalised values.
float filterTapModMode(int mode) { return static_cast<float>(mode) / FilterTapDelay::kModPitch; }
float filterTapFilter(int type) { return static_cast<float>(type) / FilterTapDelay::kHighpass; }

} // namespace

// The four delay modulations move the loop's read position by shape x depth; the pitch of what
// passes follows the rate of change of that delay. A steady sine through a modulated loop keeps
// its power within the deviation the shape's steepest slope gives (3 for the smoothed triangle,
// 2 for the triangle, 1 for the gliding random steps, 4 for the parabola, times depth x rate),
// and the modulation spreads a share of it away from the tone; unmodulated it stays whole. The
// triangle gives two pitches, one each way, in place of the tone.
TEST(FilterTapDelay, EachModulationModeSpreadsASineWithinItsDeviation)
{
    constexpr double kTone = 1000.0;
    constexpr double kRateHz = 3.125; // ModRate 0.5
    constexpr std::size_t kWindow = 65536;
    struct ModulationCase {
        int mode;
        double steepest;  // the shape's largest slope per LFO cycle
        float depthValue; // (1 - 2v)^4 of a second
        double minSpread; // the share of the power at least moved off the tone (beyond 2 Hz)
    };
    const ModulationCase cases[] = {
        { FilterTapDelay::kModOff, 0.0, 0.6f, 0.0 },
        { FilterTapDelay::kModSine, 3.0, 0.6f, 0.5 },
        { FilterTapDelay::kModSquare, 2.0, 0.6f, 0.8 },
        { FilterTapDelay::kModSampleHold, 1.0, 0.65f, 0.3 },
        { FilterTapDelay::kModSaw, 4.0, 0.6f, 0.5 },
    };
    for (const ModulationCase& c : cases) {
        FilterTapRig rig(kTapMeasureRate);
        rig.module->setParameter(FilterTapDelay::kModMode, filterTapModMode(c.mode));
        rig.module->setParameter(FilterTapDelay::kModRate, 0.5f);
        rig.module->setParameter(FilterTapDelay::kModDepth, c.depthValue);
        makeFilterTapSingle(rig, 0.1f, 0, 1.0f, 0.0f);
        std::vector<float> left(static_cast<std::size_t>(kTapMeasureRate) + kWindow), right(left.size(), 0.0f);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = static_cast<float>(0.5 * std::sin(2.0 * kTestPi * kTone * static_cast<double>(i) / kTapMeasureRate));
        rig.render(left, right);
        const std::vector<double> spectrum = powerSpectrum(left, left.size() - kWindow, kWindow);
        const double depthSamples = std::pow(1.0 - 2.0 * c.depthValue, 4.0) * kTapMeasureRate;
        const double deviation = c.steepest * depthSamples * kRateHz / kTapMeasureRate * kTone;
        const double margin = 4.0 * kTapMeasureRate / kWindow + 2.0 * kRateHz; // window and sideband spacing
        EXPECT_GT(powerShareBetween(spectrum, kTapMeasureRate, kTone - deviation - margin, kTone + deviation + margin), 0.97)
            << "mode " << c.mode << ": no pitch beyond the deviation";
        const double spread = 1.0 - powerShareBetween(spectrum, kTapMeasureRate, kTone - 2.0, kTone + 2.0);
        if (c.mode == FilterTapDelay::kModOff) {
            EXPECT_LT(spread, 0.01) << "unmodulated, the tone stays whole";
        } else {
            EXPECT_GT(spread, c.minSpread) << "mode " << c.mode;
        }
        if (c.mode == FilterTapDelay::kModSquare) {
            for (const double side : { -1.0, 1.0 })
                EXPECT_GT(powerShareBetween(spectrum, kTapMeasureRate, kTone + side * deviation - 2.0, kTone + side * deviation + 2.0), 0.2)
                    << "the triangle's pitch " << side * deviation << " Hz away";
        }
    }
}

// Each tap filter shapes what the tap plays: white noise through one tap, the levels of a low,
// a middle and a high band against the same tap unfiltered. Lowpass keeps the lows and cuts the
// highs, Highpass the reverse, Bandpass keeps the band at the cutoff over both sides; resonance
// lifts the band at the cutoff.
TEST(FilterTapDelay, EachTapFilterTypeShapesTheTapsSpectrum)
{
    constexpr std::size_t kFrames = 96000;
    const float cutoff = std::log(1000.0f / 40.0f) / std::log(400.0f); // 1 kHz
    const auto bands = [&](int type, float reso) {
        FilterTapRig rig(kTapMeasureRate);
        makeFilterTapSingle(rig, 0.1f, 0, 0.5f, 0.0f);
        rig.module->setParameter(filterTap(0, FilterTapDelay::kTapFilter), filterTapFilter(type));
        rig.module->setParameter(filterTap(0, FilterTapDelay::kTapCutoff), cutoff);
        rig.module->setParameter(filterTap(0, FilterTapDelay::kTapReso), reso);
        std::vector<float> left(kFrames), right(kFrames, 0.0f);
        std::uint32_t seed = 17;
        for (float& v : left) {
            seed = seed * 1664525u + 1013904223u;
            v = 0.25f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        rig.render(left, right);
        const std::vector<float> settled(left.begin() + 24000, left.end());
        const std::vector<double> spectrum = welchSpectrum(settled, 4096);
        return std::array<double, 3> { bandLevelDb(spectrum, kTapMeasureRate, 100.0, 200.0),
                                        bandLevelDb(spectrum, kTapMeasureRate, 850.0, 1150.0),
                                        bandLevelDb(spectrum, kTapMeasureRate, 7000.0, 10000.0) };
    };
    const std::array<double, 3> off = bands(FilterTapDelay::kFilterOff, 0.0f);
    const auto relative = [&](const std::array<double, 3>& b) {
        return std::array<double, 3> { b[0] - off[0], b[1] - off[1], b[2] - off[2] };
    };
    const std::array<double, 3> low = relative(bands(FilterTapDelay::kLowpass, 0.0f));
    const std::array<double, 3> band = relative(bands(FilterTapDelay::kBandpass, 0.0f));
    const std::array<double, 3> high = relative(bands(FilterTapDelay::kHighpass, 0.0f));
    const std::array<double, 3> resonant = relative(bands(FilterTapDelay::kLowpass, 1.0f));
    EXPECT_GT(low[0] - low[2], 30.0) << "Lowpass";
    EXPECT_GT(high[2] - high[0], 30.0) << "Highpass";
    EXPECT_GT(band[1] - band[0], 10.0) << "Bandpass over the lows";
    EXPECT_GT(band[1] - band[2], 10.0) << "Bandpass over the highs";
    EXPECT_GT((resonant[1] - resonant[0]) - (low[1] - low[0]), 10.0) << "resonance at the cutoff";
}
