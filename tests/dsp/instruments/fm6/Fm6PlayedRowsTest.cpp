#include "dsp/instruments/fm6/FM6.h"

#include "tests/dsp/instruments/fm6/Fm6Patch.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Ysk::Z5M::FM6::Fm6Voice;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;
namespace Fm6Source = Ysk::Z5M::FM6::Fm6Source;

namespace {
namespace Fm6PlayedRowsTestHelpers {
constexpr int kBlock = Fm6Patch::kBlock;
constexpr int kDefaultVoiceLimit = 6;
constexpr float kLp4 = 1.0f / 23.0f; // "LP4" on the filter type rows
constexpr std::size_t kToneFrames = 24000;
constexpr std::size_t kTailFrames = 8192;
constexpr std::size_t kSettleFrames = 4096; // stolen voices' 10 ms fades are over
constexpr float kSilence = 1e-4f;
} // namespace Fm6PlayedRowsTestHelpers
} // namespace

// The polyphony row set on the editor's thread: the audio thread's limit and retrigger switch
// stay as they were until its next call, then the notes play by them.
TEST(Fm6PlayedRows, PolyphonySetFromTheEditorLimitsTheNotesAfterTheAudioThreadsNextCall)
{
    using Fm6PlayedRowsTestHelpers::kBlock;
    using Fm6PlayedRowsTestHelpers::kDefaultVoiceLimit;
    using Fm6PlayedRowsTestHelpers::kSettleFrames;
    const struct {
        const char* name;
        float value;
        int keys;
        int limit;
        bool retrigger;
        int voices;
        int starts; // legato keeps its one voice; retrigger starts each note afresh
    } cases[] = {
        {"legato", 0.0f, 3, 1, false, 1, 1},
        {"retrigger", 0.125f, 3, 1, true, 1, 3},
        {"two voices", 0.25f, 4, 2, false, 2, 4},
        {"poly", 1.0f, 8, 64, false, 8, 8},
    };
    for (const auto& c : cases) {
        Fm6Patch p;
        p.setFromEditor(Fm6Row::kPolyphony, c.value);
        EXPECT_EQ(p.fm6->getPlayedVoiceLimit(), kDefaultVoiceLimit) << c.name;
        EXPECT_FALSE(p.fm6->isPlayedRetrigger()) << c.name;
        p.driver.block(kBlock);
        EXPECT_EQ(p.fm6->getPlayedVoiceLimit(), c.limit) << c.name;
        EXPECT_EQ(p.fm6->isPlayedRetrigger(), c.retrigger) << c.name;
        EXPECT_EQ(p.fm6->getMaxVoices(), c.limit) << c.name;
        for (int k = 0; k < c.keys; ++k) {
            p.note(48 + 2 * k);
            p.driver.block(kBlock);
        }
        p.driver.render(kSettleFrames);
        EXPECT_EQ(p.fm6->getVoiceCount(), c.voices) << c.name;
        EXPECT_EQ(p.driver.log.started(), c.starts) << c.name;
    }
}

// Either filter type set on the editor's thread: a 10 kHz tone routed to that filter's bus alone
// comes out 40 dB down through "LP4" at 1 kHz once the audio thread has had its next call.
TEST(Fm6PlayedRows, FilterTypesSetFromTheEditorFilterTheNotesAfterTheAudioThreadsNextCall)
{
    using Fm6PlayedRowsTestHelpers::kBlock;
    using Fm6PlayedRowsTestHelpers::kLp4;
    using Fm6PlayedRowsTestHelpers::kTailFrames;
    using Fm6PlayedRowsTestHelpers::kToneFrames;
    const float cutoff = std::log(1000.0f / 55.0f) / std::log(20000.0f / 55.0f); // about 1 kHz
    const auto render = [&](int lane, float type) {
        Fm6Patch p;
        p.fixedFrequency(10000.0f);
        for (int bus = 0; bus < Fm6Voice::kFilteredBuses; ++bus)
            p.set(Fm6Row::kOperator + Fm6Row::kOpMix + bus, bus == lane ? 1.0f : 0.0f);
        p.set(lane == 0 ? Fm6Row::kFilter1Cutoff : Fm6Row::kFilter2Cutoff, cutoff);
        const int row = lane == 0 ? Fm6Row::kFilter1Type : Fm6Row::kFilter2Type;
        p.setFromEditor(row, type);
        EXPECT_EQ(p.fm6->getPlayedFilterType(lane), 0) << lane;
        p.driver.block(kBlock);
        EXPECT_EQ(p.fm6->getPlayedFilterType(lane), type > 0.0f ? 1 : 0) << lane;
        p.note(60);
        p.driver.block(kBlock);
        EXPECT_EQ(p.newest().filterOn[lane], type > 0.0f) << lane;
        EXPECT_FALSE(p.newest().filterOn[1 - lane]) << lane;
        p.driver.render(kToneFrames);
        return rmsLinear(p.tail(kTailFrames));
    };
    for (int lane = 0; lane < Fm6Voice::kFilteredBuses; ++lane) {
        const double open = render(lane, 0.0f);
        const double lp4 = render(lane, kLp4);
        ASSERT_GT(open, 1e-3) << lane;
        EXPECT_LT(20.0 * std::log10(lp4 / open), -40.0) << lane;
    }
}

// The envelope stretch set on the editor's thread at its top (times four): the notes started after
// the audio thread's next call have every stage four times as long, and ring four times as long.
TEST(Fm6PlayedRows, TheEnvelopeStretchSetFromTheEditorLengthensTheNotesAfterTheAudioThreadsNextCall)
{
    using Fm6PlayedRowsTestHelpers::kBlock;
    using Fm6PlayedRowsTestHelpers::kSilence;
    using Fm6PlayedRowsTestHelpers::kToneFrames;
    constexpr float kStretchTop = 4.0f;
    struct Played {
        std::int64_t attack;
        std::int64_t release;
        std::size_t ring; // frames from the note's end until it stays below kSilence
    };
    const auto play = [](bool stretched) {
        Fm6Patch p;
        p.set(Fm6Row::kEnvelope + Fm6Row::kEnvAttack, 0.2f);
        if (stretched) {
            p.setFromEditor(Fm6Row::kEnvelopeTimeStretch, 1.0f);
            EXPECT_EQ(p.fm6->getPlayedEnvelopeStretch(), 1.0f);
        }
        p.driver.block(kBlock);
        p.note(60);
        p.driver.render(kToneFrames);
        const Played played{p.newest().envelopes[0].attackSamples, p.newest().envelopes[0].releaseSamples, 0};
        const std::size_t end = p.driver.out.left.size();
        p.off(60);
        p.driver.render(8 * kToneFrames);
        return Played{played.attack, played.release, synthSilentFrom(p.driver.out.left, end, kSilence) - end};
    };
    const Played plain = play(false);
    const Played stretched = play(true);
    ASSERT_GT(plain.attack, 0);
    ASSERT_GT(plain.release, 0);
    EXPECT_NEAR(static_cast<double>(stretched.attack) / static_cast<double>(plain.attack), kStretchTop, 1e-3);
    EXPECT_NEAR(static_cast<double>(stretched.release) / static_cast<double>(plain.release), kStretchTop, 1e-3);
    EXPECT_GT(stretched.ring, 3 * plain.ring);
}

// Both note counters' range and mode set on the editor's thread: the notes started after the audio
// thread's next call read their counts from the new settings, from a counter started again.
TEST(Fm6PlayedRows, NoteCountersSetFromTheEditorCountTheNotesAfterTheAudioThreadsNextCall)
{
    using Fm6PlayedRowsTestHelpers::kBlock;
    // Counter 1: three steps back and forth; counter 2: four steps round (the defaults are two
    // steps round and five back and forth).
    const int ranges[] = {3, 4};
    const std::uint32_t modes[] = {2, 0};
    const float expected[2][5] = {{0.0f, 0.5f, 1.0f, 0.5f, 0.0f}, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 0.0f}};
    Fm6Patch p;
    for (int c = 0; c < 2; ++c) {
        p.setFromEditor(Fm6Row::kNoteCounterRange + c, static_cast<float>(ranges[c] - 2) / 14.0f);
        p.setFromEditor(Fm6Row::kNoteCounterMode + c, static_cast<float>(modes[c]) / 2.0f);
    }
    const int defaultSteps[] = {2, 5};
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(p.fm6->getNoteCounter(c).steps, defaultSteps[c]) << c;
    p.driver.block(kBlock);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(p.fm6->getNoteCounter(c).steps, ranges[c]) << c;
        EXPECT_EQ(p.fm6->getNoteCounter(c).mode, modes[c]) << c;
    }
    for (int n = 0; n < 5; ++n) {
        p.note(60 + n);
        p.driver.block(kBlock);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(p.newest().mod.source[Fm6Source::kNoteCount + c], expected[c][n], 1e-6f)
                << "counter " << c << ", note " << n;
        p.off(60 + n);
    }
}
