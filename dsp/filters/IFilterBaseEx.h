#pragma once
// The interface of the double-precision virtual-analog filter kernels, with the parameter
// record a user fills and the output record every kernel returns. One owning thread per kernel.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Ruvaze {

// Index of each response in `KernelOutputs`; the unnamed slots are never written.
enum KernelOutput : std::size_t {
    lowPass1 = 0,
    lowPass2 = 1,
    lowPass3 = 2,
    lowPass4 = 3,
    highPass1 = 4,
    highPass2 = 5,
    bandPass2 = 8,
    bandStop2 = 10,
    allPass1 = 12,
    matchedLowPass1 = 14,
    matchedLowPass2 = 15,
    matchedLowPass3 = 16,
    matchedLowPass4 = 17,
};

// The responses of one sample. A kernel writes only the entries it produces; the others
// keep their last value (zero after `reset`).
struct KernelOutputs {
    static constexpr std::size_t kCount = 18;

    std::array<double, kCount> values {};

    double& operator[](KernelOutput index) { return values[index]; }
    double operator[](KernelOutput index) const { return values[index]; }
    void clear() { values.fill(0.0); }
};

// What a user asks of a kernel. Each kernel reads the fields it uses and maps the
// resonance (useful range 1 to 10) to its own Q or feedback gain.
struct KernelParams {
    std::uint32_t mode = 0;          // composite kernel only: which member and output
    double cutoff = 0.0;             // Hz, strictly between 0 and half the sample rate
    double resonance = 1.0;
    double drive = 1.0;              // composite kernel only: input saturation
    bool saturate = false;           // state-variable kernel: saturating integrators
    double passbandCompensation = 0.0; // ladder kernels: input × (1 + compensation · k)
    bool matchedOutputs = true;      // ladder kernels compute their matched low-passes
    bool levelTracking = true;       // composite kernel only: output level control
};

// A one-channel filter kernel. `reset` on a rate change (it clears the state and keeps the
// coefficients), `setFilterParams` when a parameter may have changed, `process` per sample.
class IFilterBaseEx {
public:
    virtual bool reset(double sampleRate) = 0;
    virtual bool update() = 0;
    virtual KernelOutputs& process(double x) = 0;
    virtual void setFilterParams(const KernelParams& params) = 0;
    virtual ~IFilterBaseEx() = default;
};

namespace Detail {

constexpr double kDefaultSampleRate = 44100.0;
// The half sample period before the first `reset`.
constexpr double kUnsetHalfSamplePeriod = 1.0;

// Coefficients are computed for a cutoff at least this high: a cutoff of 0 (or NaN) would
// give a zero gain and infinite matched-output factors.
constexpr double kMinimumCutoffHz = 1.0e-3;

// The cutoff coefficients are computed for: `cutoff` held at kMinimumCutoffHz or above.
inline double heldCutoff(double cutoff) { return cutoff >= kMinimumCutoffHz ? cutoff : kMinimumCutoffHz; }

// The pre-warped integrator gain g = tan(2π · cutoff · T/2), for the held cutoff.
double prewarpedGain(double cutoff, double halfSamplePeriod);

} // namespace Detail

} // namespace Ruvaze
