#pragma once
// The control ticks of a stream: one every `period` frames, counted from the last reset and
// carried across calls, so that work a module does once per period (targets, glide starts,
// snaps) lands on the same frames however the host cuts the stream. Held by value by a module;
// its audio thread.

#include <algorithm>
#include <cstdint>

namespace Ysk::Z5M {

class ControlGrid {
public:
    // Starts a period of `period` frames (at least 1) at the next frame.
    void reset(std::int64_t period)
    {
        length = std::max<std::int64_t>(period, 1);
        left = length;
    }

    // Calls piece(frames, offset, startsPeriod, endsPeriod) for consecutive pieces covering
    // numFrames frames from offset, cut where a period ends: no piece spans a tick.
    template <typename Piece>
    void forEachPiece(std::int64_t numFrames, std::int64_t offset, Piece piece)
    {
        for (std::int64_t done = 0; done < numFrames;) {
            const std::int64_t n = std::min(left, numFrames - done);
            piece(n, offset + done, left == length, n == left);
            left -= n;
            if (left == 0)
                left = length;
            done += n;
        }
    }

    // Frames that pass without work (a skipped silent call): the ticks stay where they were.
    void pass(std::int64_t numFrames)
    {
        if (numFrames <= 0)
            return;
        const std::int64_t into = (length - left + numFrames) % length;
        left = length - into;
    }

    std::int64_t period() const { return length; }
    // Frames left before the next tick (a full period right after one); inside a piece, counted
    // from the piece's first frame.
    std::int64_t framesToTick() const { return left; }
    // Frames of the current period before the next frame (inside a piece: before the piece).
    std::int64_t framesIntoPeriod() const { return length - left; }

private:
    std::int64_t length = 1;
    std::int64_t left = 1;
};

} // namespace Ysk::Z5M
