#pragma once
// Four power-of-two rings for effects that process fixed-size blocks: rings 0/1 take
// the stereo input of the current block, rings 2/3 hold the processed previous block.
// Sized on the UI thread (never while the audio thread renders); used on the audio thread.

#include <cstddef>
#include <cstdint>
#include <memory>

class LatencyRings {
public:
    static constexpr int kNumRings = 4;
    static constexpr int kNumChannels = 2;
    // The largest ring: 2^kMaxSizeBits samples.
    static constexpr int kMaxSizeBits = 31;

    // 2^floor(log2 n), by halving tests on 16, 8, 4, 2 and 1 bits; 0 for n < 1.
    static std::size_t floorPowerOfTwo(std::int64_t n);

    LatencyRings() = default;
    LatencyRings(const LatencyRings&) = delete;
    LatencyRings& operator=(const LatencyRings&) = delete;

    // Sizes every ring to floorPowerOfTwo(n) samples, zeroed, write position 0. Nothing
    // happens (and nothing is allocated) when the rings already have that size.
    // Answers whether the rings were reallocated.
    bool ensureSize(std::int64_t n);
    // Zeroes every ring and rewinds the write position.
    void clear();

    std::size_t size() const { return ringSize; }
    std::size_t mask() const { return ringSize != 0 ? ringSize - 1 : 0; }
    std::size_t getWritePosition() const { return writePosition; }
    std::size_t getAllocations() const { return allocations; }

    // Rings 0/1 (input) and 2/3 (output); null while unsized.
    float** inputRings() { return rings; }
    float** outputRings() { return rings + kNumChannels; }
    float* ring(int index) { return rings[index]; }

    // Samples that can be written before the block is full.
    std::size_t spaceInBlock() const { return ringSize - writePosition; }
    // Stores `length` input samples (at `start`) into rings 0/1 at the write position
    // and writes dry + (wet − dry) × mix into the outputs; wet is rings 2/3 at the same
    // position and dry the live input, or with `compensate` the input one ring size
    // earlier (read before it is overwritten). The piece must fit in the block.
    // Inputs and outputs may be the same channels.
    void storeAndMix(float** inputs, float** outputs, int start, std::size_t length, float mix, bool compensate);
    // Moves the write position on; answers true when the block became full (the
    // position is then back at 0).
    bool advance(std::size_t length);

    // Walks `length` samples from `start` in pieces that never cross the end of the
    // rings: mixPiece(start, pieceLength) for each piece, then fullBlock() whenever the
    // block is complete. Does nothing while the rings are unsized.
    template <typename MixPiece, typename FullBlock>
    void walk(int start, int length, MixPiece&& mixPiece, FullBlock&& fullBlock)
    {
        if (ringSize == 0)
            return;
        while (length > 0) {
            const std::size_t space = spaceInBlock();
            const std::size_t piece = static_cast<std::size_t>(length) < space ? static_cast<std::size_t>(length) : space;
            mixPiece(start, piece);
            start += static_cast<int>(piece);
            length -= static_cast<int>(piece);
            if (advance(piece))
                fullBlock();
        }
    }

private:
    std::unique_ptr<float[]> storage;
    float* rings[kNumRings] = { nullptr, nullptr, nullptr, nullptr };
    std::size_t ringSize = 0;
    std::size_t writePosition = 0;
    std::size_t allocations = 0;
};
