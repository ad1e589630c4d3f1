#pragma once
// Base of the library's spectral effects: windows a mono input into up to four staggered frames,
// hands each full frame's spectrum to processSpectrum and overlap-adds the result. setup runs in
// the owner's prepare (it plans and allocates); process runs on the audio thread and never allocates.

#include <array>
#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class OverlapFFT {
public:
    static constexpr int kMaxOverlap = 4;
    static constexpr double kWindowLevel = 0.7071;

    OverlapFFT() = default;
    virtual ~OverlapFFT() = default;
    OverlapFFT(const OverlapFFT&) = delete;
    OverlapFFT& operator=(const OverlapFFT&) = delete;

    // `size` complex points (a power of two up to FftPlanCache::kAllocationFreeSize, whose
    // transforms take no memory; anything else is refused and changes nothing) and `overlap`
    // frames in use (above kMaxOverlap acts as kMaxOverlap; below 1 mutes process).
    // Reallocates only when the size changes; always clears the frames and positions.
    bool setup(int size, int overlap);

    // Reads in[0] and writes out[0] and out[1], `frames` samples from `offset`.
    void process(float* const* in, float* const* out, std::int64_t frames, std::int64_t offset);

    // Called with each full frame's spectrum (fftSize interleaved complex values, in a buffer of
    // the base's own, not the frame) before the inverse transforms it back into the frame.
    virtual void processSpectrum(float* frame, int fftSize) = 0;

    int getFftSize() const { return fftSize; }
    int getOverlap() const { return overlap; }

    float phaseScale = 0.0f;
    int startBin = 0;
    const float* phaseIncrements = nullptr; // fftSize floats owned by the derived class, or null

protected:
    int fftSize = 0;
    int overlap = 0;
    std::vector<float> window;
    std::array<std::vector<float>, kMaxOverlap> frames;
    std::vector<float> spectrum; // the full frame's transform, 2 × fftSize floats
    std::array<int, kMaxOverlap> positions{};
};

} // namespace Ysk::Z5M
