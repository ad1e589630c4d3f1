#include "dsp/instruments/fm6/FM6.h"

#include "tests/dsp/instruments/fm6/Fm6Patch.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;

namespace {

constexpr int kPlayedRounds = 400;
constexpr int kPlayedBlock = 64; // one control tick a block
constexpr float kPlayedPolyphonySteps = 8.0f;
constexpr float kPlayedRangeSteps = 14.0f; // ranges 2 .. 16
constexpr float kPlayedModeSteps = 2.0f;
constexpr float kPlayedFilterSteps = 23.0f;
constexpr float kPlayedStretchSteps = 4.0f;
constexpr int kPlayedLastLimit = 2; // the last round's polyphony step 2, not the default 6
const std::uint8_t kPlayedKeys[] = {48, 52, 55, 60};

// One round's rows: polyphony steps 64 voices, mono, retrigger, 6 and 2 voices in turn, and every
// note counter range and mode, stretch and filter type in turn.
struct Fm6PlayedRound {
    int polyphonyStep;
    int range[2];
    int mode[2];
    int filter[2];
    int stretchStep;
};

Fm6PlayedRound fm6PlayedRound(int round)
{
    const int polyphony[] = {8, 0, 1, 6, 2};
    return Fm6PlayedRound{polyphony[round % 5],
                          {round % 15, (round + 6) % 15},
                          {round % 3, (round + 1) % 3},
                          {round % 24, (round + 7) % 24},
                          round % 5};
}

void fm6SetPlayedRound(Fm6Engine& fm6, const Fm6PlayedRound& r)
{
    fm6.setParameter(Fm6Row::kPolyphony, static_cast<float>(r.polyphonyStep) / kPlayedPolyphonySteps);
    for (int c = 0; c < 2; ++c) {
        fm6.setParameter(Fm6Row::kNoteCounterRange + c, static_cast<float>(r.range[c]) / kPlayedRangeSteps);
        fm6.setParameter(Fm6Row::kNoteCounterMode + c, static_cast<float>(r.mode[c]) / kPlayedModeSteps);
    }
    fm6.setParameter(Fm6Row::kFilter1Type, static_cast<float>(r.filter[0]) / kPlayedFilterSteps);
    fm6.setParameter(Fm6Row::kFilter2Type, static_cast<float>(r.filter[1]) / kPlayedFilterSteps);
    fm6.setParameter(Fm6Row::kEnvelopeTimeStretch, static_cast<float>(r.stretchStep) / kPlayedStretchSteps);
}

} // namespace

// The editing thread moves every row the note starts read besides the matrix (polyphony and
// retrigger, both note counters' range and mode, the envelope stretch and both filter types)
// while the audio thread starts notes in every block; what the voices read is the audio thread's
// own, taken over from the rows between its calls and ticks, and the last settings reach it whole.
TEST(Fm6PlayedRowsConcurrency, RowsSetOffTheAudioThreadReachTheNoteStartsOnlyBetweenItsCalls)
{
    SynthPatchDriver driver(SynthStream::Settings{48000.0f, kPlayedBlock});
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    ASSERT_NE(fm6, nullptr);
    driver.prepare();
    driver.block(kPlayedBlock);

    // Every block ends the notes of the last one and starts them again, framed inside the block
    // and at its start, so that starts run in the MIDI call and inside the render; one block more
    // takes the last settings over.
    const bool finite = fm6PlayWhileEditing(
        driver, kPlayedBlock, kPlayedRounds, [fm6](int round) { fm6SetPlayedRound(*fm6, fm6PlayedRound(round)); },
        [&driver](int block) {
            for (const std::uint8_t key : kPlayedKeys) {
                driver.midi(0x80, key, 0);
                driver.midi(0x90, key, 100, (key + block) % kPlayedBlock);
            }
        });

    const Fm6PlayedRound last = fm6PlayedRound(kPlayedRounds - 1);
    EXPECT_EQ(fm6->getPlayedVoiceLimit(), kPlayedLastLimit);
    EXPECT_FALSE(fm6->isPlayedRetrigger());
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(fm6->getNoteCounter(c).steps, last.range[c] + 2) << c;
        EXPECT_EQ(fm6->getNoteCounter(c).mode, static_cast<std::uint32_t>(last.mode[c])) << c;
        EXPECT_EQ(fm6->getPlayedFilterType(c), last.filter[c]) << c;
    }
    EXPECT_FLOAT_EQ(fm6->getPlayedEnvelopeStretch(), 3.0f * static_cast<float>(last.stretchStep) / 4.0f + 1.0f);
    EXPECT_TRUE(finite);
}
