/*
 * Compares the samples that PerinthOsc renders with those of PerinthReferenceOsc. renderTimeline
 * drives either module through one fixed table of note starts, note ends and a level change, and
 * returns all the samples; the first test runs it on both modules for each set of settings and
 * measures the largest difference. Both runs start from the same shared random state, so the order
 * of rendering and of random draws matters as much as the settings. The other two tests cover long
 * renders in reverse order and allocations while rendering.
 */
#include "engine/modules/oscillators/PerinthVoiceGroup.h"

#include "framework/voices/SharedRandom.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/engine/modules/oscillators/PerinthReferenceVoice.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using Vor::Osc::PerinthOsc;

namespace {

// 12000 frames are no multiple of 256: the last block starts at 11776 and holds only 224 frames.
constexpr int kGroupTestBlock = 256;
constexpr std::size_t kGroupTestFrames = 12000;
// -100 dB is a difference of 1e-5 in sample value, the same tolerance the second test uses
// directly.
constexpr double kGroupTestLimitDb = -100.0;
constexpr std::uint64_t kGroupTestSeed = 987654321;

struct Setting {
    int index;
    float value;
};

// One case: a shaper, an oversample amount, a rate, smoothing and the module values.
struct GroupCase {
    const char* name;
    bool highQuality;
    // The case names read amount 0 as 1x and amount 2 as 4x.
    std::int64_t amount;
    float rate;
    float frequencySmoothingMs;
    std::vector<Setting> values;
};

// What happens at a sample: a note starts, or the voice of a note ends (and the pool may give it
// to the next start at once, as a stolen voice).
struct Event {
    // Counted in samples from the start of the timeline, not from the start of a block.
    std::size_t at;
    std::uint8_t note;
    bool start;
};

// Keep these sorted by sample, because renderTimeline walks them once with a single index. Several
// share a sample, and 640 and 641 leave a span of one sample between them. Each note number occurs
// in one start at most, so an end finds exactly the voice meant.
const Event kGroupTestEvents[] = {
    { 0, 48, true },     { 0, 55, true },     { 100, 60, true },    { 640, 64, true },   { 640, 67, true },
    { 641, 72, true },   { 777, 43, true },   { 1000, 55, false },  { 1500, 60, false }, { 1500, 62, true },
    { 2222, 79, true },  { 3000, 48, false }, { 3001, 50, true },   { 4100, 64, false }, { 4100, 67, false },
    { 5000, 84, true },  { 6543, 72, false }, { 7000, 36, true },   { 9000, 79, false }, { 9999, 43, false },
};
// A level change the smoothers glide through, mid-note.
constexpr std::size_t kGroupTestLevelChangeAt = 2000;

// The whole timeline through one module: notes start and end inside blocks, voices render in
// the module's active order, the control tick runs every block. Left and right, interleaved.
std::vector<float> renderTimeline(PerinthOsc& module, const GroupCase& c)
{
    module.getPerinthSettings().highQuality = c.highQuality;
    module.getPerinthSettings().oversampleAmount = c.amount;
    module.getPerinthSettings().frequencySmoothingTimeMs = c.frequencySmoothingMs;
    for (const Setting& s : c.values)
        setModuleParameter(module, s.index, s.value);
    // Seeding comes after the settings and before the first note, so that both modules begin the
    // timeline at the same point of the random sequence.
    Vudarar::sharedRandomState.setState(kGroupTestSeed);

    std::vector<float> left(kGroupTestFrames, 0.0f), right(kGroupTestFrames, 0.0f);
    std::array<float*, 2> channels { left.data(), right.data() };
    std::vector<std::pair<std::uint8_t, PerinthOsc::Voice*>> playing;
    // Renders samples from `from` up to but not including `to`. An empty span does nothing, which
    // happens when two events share a sample or one falls on a block's first sample.
    const auto renderSpan = [&](std::size_t from, std::size_t to) {
        if (to <= from)
            return;
        module.forEachActiveVoice([&](VorPlugin::VorVoice* voice) {
            voice->render(nullptr, channels.data(), static_cast<int>(from), static_cast<int>(to - from));
        });
    };
    std::size_t next = 0;
    for (std::size_t block = 0; block < kGroupTestFrames; block += kGroupTestBlock) {
        const std::size_t end = std::min(kGroupTestFrames, block + kGroupTestBlock);
        module.processControlRate();
        std::size_t position = block;
        // An event at exactly `end` waits for the next block. For example, in the block 512 to 767
        // the events at 640 and 641 are due, and the one at 777 is left.
        const auto eventsDue = [&] {
            return next < std::size(kGroupTestEvents) && kGroupTestEvents[next].at < end;
        };
        while (eventsDue()) {
            const Event& e = kGroupTestEvents[next++];
            // The samples before the event are rendered first, so the event takes effect exactly
            // at its own sample. In the block starting at 512 the spans are 512 to 640, 640 to 641
            // and then 641 to 768.
            renderSpan(position, e.at);
            position = std::max(position, e.at);
            if (e.start) {
                playing.emplace_back(e.note, startNote<PerinthOsc::Voice>(module, e.note));
            } else {
                const auto found = std::find_if(playing.begin(), playing.end(),
                                                [&e](const auto& p) { return p.first == e.note; });
                if (found != playing.end()) {
                    // The voice is removed through a lease on the module, and its pointer leaves
                    // `playing` at once, since the voice may be handed to a later note.
                    Vudarar::VoiceManagerLease lease(&module);
                    lease->removeVoice(found->second);
                    playing.erase(found);
                }
            }
        }
        // True for one block only, the one from 1792 to 2047. The change is applied after that
        // block's events and sets the position outright, so no event may be placed between 2001
        // and 2047, or samples would be rendered twice.
        if (block <= kGroupTestLevelChangeAt && kGroupTestLevelChangeAt < end) {
            renderSpan(position, kGroupTestLevelChangeAt);
            position = kGroupTestLevelChangeAt;
            setModuleParameter(module, PerinthOsc::kSquareLevel1, 0.3f);
            setModuleParameter(module, PerinthOsc::kSawLevel2, 0.6f);
        }
        renderSpan(position, end);
    }
    // Notes 62, 50, 84 and 36 never get an end event, so their voices are stopped here, after the
    // last sample is in the buffers.
    module.stopAllVoices(true);
    // The result is the whole left channel followed by the whole right one: index 12000 is the
    // first right sample.
    std::vector<float> both(left);
    both.insert(both.end(), right.begin(), right.end());
    return both;
}

class PerinthVoiceGroupTest : public SingletonFixture {};

} // namespace

TEST_F(PerinthVoiceGroupTest, GroupedVoicesRenderWhatTheVoicesRenderedOneByOne)
{
    using P = PerinthOsc;
    // Values not listed in a case keep what the new module starts with. The cases mix both shaper
    // settings, three oversample amounts and three sample rates, since each may lead to different
    // rendering code.
    const GroupCase cases[] = {
        { "defaults", false, 0, 48000.0f, 0.0f, {} },
        { "saw and triangle, linear FM, resonant", true, 1, 44100.0f, 0.0f,
          { { P::kSawLevel1, 0.7f }, { P::kTriangleLevel1, 0.5f }, { P::kFmDepth, 0.5f }, { P::kCutoff1, 0.6f },
            { P::kRes1, 0.5f }, { P::kOsc2Out, 0.4f } } },
        { "increment FM, ring, self-oscillating filters", false, 2, 96000.0f, 0.0f,
          { { P::kLinearFm, 0.0f }, { P::kFmDepth, 0.8f }, { P::kRingModOut, 0.7f }, { P::kCutoff1, 0.4f },
            { P::kRes1, 1.0f }, { P::kCutoff2, 0.5f }, { P::kRes2, 1.0f } } },
        { "pink noise, inverted band-pass, high-pass, notch", false, 0, 44100.0f, 0.0f,
          { { P::kPreFilterNoise, 0.6f }, { P::kNoiseColour, 0.5f }, { P::kBandpass1Out, 0.8f },
            { P::kBandpassInvert, 1.0f }, { P::kHipass1Out, 0.5f }, { P::kFilter2NotchIn, 0.7f },
            { P::kFilter2BandPassIn, 0.4f } } },
        { "red noise, sines, pre-filter routes, frequency glide", true, 1, 48000.0f, 5.0f,
          { { P::kPreFilterNoise, 1.0f }, { P::kNoiseColour, 1.0f }, { P::kSineLevel1, 1.0f },
            { P::kSineLevel2, 0.5f }, { P::kPreFilterSine1, 0.6f }, { P::kPreFilterSine2, 0.4f },
            { P::kPreFilterRingMod, 0.5f }, { P::kSemitones2, 0.6f }, { P::kNegSaw2, 1.0f } } },
        { "white noise, pulse widths, every route, low cutoffs", true, 2, 44100.0f, 2.0f,
          { { P::kPreFilterNoise, 0.3f }, { P::kSquareLevel2, 0.8f }, { P::kPulseWidth1, 0.4f },
            { P::kPwmDepth, 0.6f }, { P::kOsc2Out, 1.0f }, { P::kRingModOut, 1.0f }, { P::kCutoff1, 0.3f },
            { P::kRes1, 0.9f }, { P::kCutoff2, 0.35f }, { P::kRes2, 0.8f }, { P::kHipass1Out, 1.0f },
            { P::kBandpass1Out, 1.0f }, { P::kFilter2BandPassIn, 1.0f }, { P::kFilter2NotchIn, 1.0f } } },
        { "standard shaper at 4x and 44.1 kHz, detuned", false, 2, 44100.0f, 0.0f,
          { { P::kCents1, 0.7f }, { P::kFine2, 0.2f }, { P::kSawLevel2, 1.0f }, { P::kOsc2Out, 0.5f } } },
        { "high-quality shaper at 1x and 96 kHz", true, 0, 96000.0f, 0.0f,
          { { P::kTriangleLevel2, 1.0f }, { P::kFmDepth, 1.0f }, { P::kCutoff2, 0.7f }, { P::kRes2, 0.6f } } },
    };
    // Each timeline overwrites this shared state, so it is kept here and put back after the last
    // case.
    const std::uint64_t saved = Vudarar::sharedRandomState.getState();
    for (const GroupCase& c : cases) {
        // A new rig and new modules for each case keep settings and voices from leaking into the
        // next one.
        RatedInstrument rig(c.rate);
        auto reference = makeOscillator<PerinthReferenceOsc>(rig, "reference");
        auto grouped = makeOscillator<PerinthOsc>(rig, "grouped");
        const std::vector<float> expected = renderTimeline(*reference, c);
        const std::vector<float> actual = renderTimeline(*grouped, c);
        ASSERT_EQ(expected.size(), actual.size());
        double largest = 0.0;
        double peak = 0.0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // This has to come before the comparison: std::max keeps its first argument when the
            // second is NaN, so a NaN difference would go unnoticed.
            ASSERT_TRUE(std::isfinite(actual[i])) << c.name << " at " << i;
            largest = std::max(largest, std::fabs(static_cast<double>(actual[i]) - expected[i]));
            peak = std::max(peak, std::fabs(static_cast<double>(expected[i])));
        }
        // Two silent outputs would match perfectly, so the reference must be heard for the
        // comparison to mean anything.
        EXPECT_GT(peak, 1e-3) << c.name;
        // The logarithm of zero is minus infinity, so an exact match is given a finite -400. A
        // largest difference of 1e-6 gives -120 dB and passes; 1e-4 gives -80 dB and fails.
        const double differenceDb = largest > 0.0 ? 20.0 * std::log10(largest) : -400.0;
        EXPECT_LT(differenceDb, kGroupTestLimitDb) << c.name << ": largest difference " << largest;
    }
    Vudarar::sharedRandomState.setState(saved);
}

TEST_F(PerinthVoiceGroupTest, AVoiceAskedForMoreThanASpanOrOutOfTurnStillRendersItsOwnSamples)
{
    // Three voices rendered one long block each, in reverse order, against the reference.
    RatedInstrument rig(48000.0f);
    auto reference = makeOscillator<PerinthReferenceOsc>(rig, "reference");
    auto grouped = makeOscillator<PerinthOsc>(rig, "grouped");
    // Longer than three spans, and 17 samples more, so that one render call can't be served by a
    // single span.
    constexpr int kLong = 3 * PerinthOsc::Voice::kSpan + 17;
    const auto renderReversed = [](PerinthOsc& module) {
        std::vector<PerinthOsc::Voice*> voices;
        // All three notes start before the first render, so each voice has the other two active
        // beside it while it is asked for its samples.
        for (std::uint8_t note : { 45, 57, 69 })
            voices.push_back(startNote<PerinthOsc::Voice>(module, note));
        std::vector<std::vector<float>> outs;
        // The outputs are stored in render order, so "voice 0" in a failure message is note 69 and
        // "voice 2" is note 45. Each voice gets its own cleared buffers, which keeps its samples
        // apart from the others.
        for (auto it = voices.rbegin(); it != voices.rend(); ++it) {
            std::vector<float> left(kLong, 0.0f), right(kLong, 0.0f);
            float* channels[2] = { left.data(), right.data() };
            (*it)->render(nullptr, channels, 0, kLong);
            outs.push_back(left);
        }
        return outs;
    };
    const auto expected = renderReversed(*reference);
    const auto actual = renderReversed(*grouped);
    for (std::size_t v = 0; v < expected.size(); ++v)
        for (int i = 0; i < kLong; ++i)
            ASSERT_NEAR(actual[v][static_cast<std::size_t>(i)], expected[v][static_cast<std::size_t>(i)], 1e-5f)
                << "voice " << v << " sample " << i;
}

TEST_F(PerinthVoiceGroupTest, GroupsOfMixedKernelsRenderWithoutAllocating)
{
    RatedInstrument rig(48000.0f);
    auto osc = makeOscillator<PerinthOsc>(rig, "grouped");
    std::vector<float> left(kGroupTestBlock), right(kGroupTestBlock);
    std::array<float*, 2> channels { left.data(), right.data() };
    std::vector<PerinthOsc::Voice*> voices;
    // i % 2 and i % 3 together give all six pairs of shaper and oversample amount for i from 0 to
    // 5; the last three voices repeat the first three pairs. The settings are changed before each
    // note starts.
    for (int i = 0; i < 9; ++i) {
        osc->getPerinthSettings().highQuality = i % 2 == 0;
        osc->getPerinthSettings().oversampleAmount = i % 3;
        voices.push_back(startNote<PerinthOsc::Voice>(*osc, static_cast<std::uint8_t>(40 + i)));
    }
    // Counting starts only now, after the buffers, the voice list and the notes have been set up,
    // so just the 50 control ticks and their renders count.
    Felu::Test::CountingAllocator::Scope scope;
    for (int block = 0; block < 50; ++block) {
        osc->processControlRate();
        for (PerinthOsc::Voice* voice : voices)
            voice->render(nullptr, channels.data(), 0, kGroupTestBlock);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
}
