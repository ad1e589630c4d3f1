/*
 * Checks that a control grid cuts a stream into pieces at fixed period boundaries, whatever sizes
 * the calls have. A helper feeds the grid call by call and records each piece with its stream
 * position, and the tests compare the recorded pieces or only their ticks. The grid carries its
 * place in the period from one call to the next, and pass moves that place without handing out
 * pieces.
 */
#include "dsp/blocks/ControlGrid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Ysk::Z5M::ControlGrid;

namespace {

// One piece as the grid hands it out, in frames of the stream.
struct Piece {
    std::int64_t from;
    std::int64_t frames;
    // A piece that covers a whole period has both flags set. When calls cut a period into three or
    // more pieces, the middle ones have neither.
    bool starts;
    bool ends;
    bool operator==(const Piece& other) const
    {
        return from == other.from && frames == other.frames && starts == other.starts && ends == other.ends;
    }
};

// The pieces of `total` frames given to a grid of `period` in calls of the sizes listed (the last
// repeated), at stream positions.
std::vector<Piece> piecesInCalls(std::int64_t period, std::int64_t total, const std::vector<std::int64_t>& calls)
{
    ControlGrid grid;
    grid.reset(period);
    std::vector<Piece> pieces;
    std::size_t k = 0;
    for (std::int64_t at = 0; at < total;) {
        // The last size repeats once the list runs out, and the final call is cut to the frames
        // left. The list must not be empty and its sizes must be above zero, or the loop would not
        // advance.
        const std::int64_t n = std::min(calls[std::min(k++, calls.size() - 1)], total - at);
        grid.forEachPiece(n, at, [&](std::int64_t frames, std::int64_t offset, bool starts, bool ends) {
            // Inside the callback the grid still counts only the frames before this piece. The
            // comparison uses grid.period() because the grid may have raised the period it was
            // given.
            EXPECT_EQ(grid.framesIntoPeriod() + frames == grid.period(), ends);
            pieces.push_back({ offset, frames, starts, ends });
        });
        at += n;
    }
    return pieces;
}

// The ticks, as the stream positions of the pieces that start a period.
std::vector<std::int64_t> ticksOf(const std::vector<Piece>& pieces)
{
    std::vector<std::int64_t> ticks;
    for (const Piece& piece : pieces)
        if (piece.starts)
            ticks.push_back(piece.from);
    return ticks;
}

} // namespace

TEST(ControlGrid, TicksFallOnTheSameFramesHoweverTheCallsCutTheStream)
{
    // 1000 is 7 * 128 + 104, so the eighth piece starts a period but does not end it.
    const std::vector<Piece> whole = piecesInCalls(128, 1000, { 1000 });
    const std::vector<Piece> expected = { { 0, 128, true, true },   { 128, 128, true, true }, { 256, 128, true, true },
                                          { 384, 128, true, true }, { 512, 128, true, true }, { 640, 128, true, true },
                                          { 768, 128, true, true }, { 896, 104, true, false } };
    EXPECT_EQ(whole, expected);
    // Smaller calls give more pieces than the single call, so only the ticks are compared with it.
    // The 4096 case shrinks to one call of 1000.
    const std::vector<std::vector<std::int64_t>> cuts = { { 1 }, { 7 }, { 100 }, { 127, 2, 300, 1 }, { 4096 } };
    for (const auto& calls : cuts) {
        const std::vector<Piece> pieces = piecesInCalls(128, 1000, calls);
        EXPECT_EQ(ticksOf(pieces), ticksOf(whole)) << "in calls of " << calls.front();
        std::int64_t covered = 0;
        for (const Piece& piece : pieces) {
            EXPECT_EQ(piece.from, covered) << "the pieces follow on";
            EXPECT_LE(piece.frames, 128) << "no piece spans a tick";
            covered += piece.frames;
        }
        EXPECT_EQ(covered, 1000);
    }
}

TEST(ControlGrid, PassedFramesKeepTheTicksWhereTheyWere)
{
    struct Case {
        std::int64_t passed;
        std::int64_t framesToTick;
    };
    // The distance is 32 minus the passed frames modulo 32: 100 leaves a remainder of 4 and so 28
    // to go. On a boundary the answer is a full period of 32, not 0.
    const Case cases[] = { { 0, 32 }, { 1, 31 }, { 31, 1 }, { 32, 32 }, { 33, 31 }, { 100, 28 } };
    for (const Case& c : cases) {
        ControlGrid grid;
        grid.reset(32);
        grid.pass(c.passed);
        EXPECT_EQ(grid.framesToTick(), c.framesToTick) << c.passed << " frames passed";
    }
    // Passed in the middle of a period, after a piece.
    ControlGrid grid;
    grid.reset(32);
    grid.forEachPiece(10, 0, [](std::int64_t, std::int64_t, bool, bool) {});
    // 10 + 30 = 40 frames is 8 into the second period, which leaves 24.
    grid.pass(30);
    EXPECT_EQ(grid.framesToTick(), 24);
}

TEST(ControlGrid, APeriodBelowOneFrameTicksEveryFrame)
{
    // Periods of 0 and -5 both act as 1, so each frame starts and ends its own period.
    for (const std::int64_t period : { std::int64_t { 0 }, std::int64_t { -5 } }) {
        const std::vector<Piece> pieces = piecesInCalls(period, 3, { 3 });
        const std::vector<Piece> expected = { { 0, 1, true, true }, { 1, 1, true, true }, { 2, 1, true, true } };
        EXPECT_EQ(pieces, expected) << period;
    }
}
