#pragma once
// Shared limits and helpers of the convolution engines: trimming an impulse's silent tail and
// the partition size for a requested block size. Called from init only, never on the audio thread.

#include <cstddef>

namespace fftconvolver {

// Trailing impulse samples below this magnitude are dropped.
constexpr float kSilenceThreshold = 1e-6f;
// Largest partition an engine accepts; larger block sizes are refused (2N is still an FFT size the
// plan cache can make).
constexpr std::size_t kMaxPartitionSize = std::size_t{1} << 19;

// Length of ir once trailing samples below the threshold are dropped; a NaN stops the trim.
std::size_t trimmedLength(const float* ir, std::size_t irLen);
// Smallest power of two not below blockSize, or 0 when blockSize is 0 or above kMaxPartitionSize.
std::size_t partitionSizeFor(std::size_t blockSize);
// Partitions of n samples needed for len samples.
std::size_t partitionCount(std::size_t len, std::size_t n);
// False when count × width values would overflow a size.
bool storageFits(std::size_t count, std::size_t width);

} // namespace fftconvolver
