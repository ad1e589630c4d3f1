/*
 * Turns a filter module's impulse response into the level curve drawn on its panel, and moves a
 * version number when a parameter makes that curve stale. Each request for a waveform builds a
 * provider that asks the module for a fresh impulse response and passes it through a window, a
 * Fourier transform and an interpolation onto note-spaced points. A parameter change is announced
 * through the version, so a subclass must report its shaping parameters in changesResponse.
 */
#include "engine/modules/filters/VorFilter.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/blocks/spectral/FftPlanCache.h"
#include "framework/voices/TuningScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// cos²(k × π / 4096): the falling half of a Hann window over the impulse's 2048 samples.
constexpr float kHalfHannStep = 0.000766990415f;
// 10^-7.5, which is -150 dB. A silent bin takes the floor because log(0) is minus infinity, and
// interpolating between two such bins would give NaN.
constexpr float kFloorMagnitude = 3.1622776e-8f;
constexpr float kFloorDb = -150.0f;
constexpr float kDbPerNeper = Ysk::Z5M::DspMath::kDecibelsPerNeper;
// The curve's x of 0 … 1 spans notes 0 … 128.
constexpr float kNoteSpan = 128.0f;

// The response curve of a filter module, recomputed from a fresh impulse response. UI thread.
class ResponseCurve : public Vudarar::SampleProvider {
public:
    explicit ResponseCurve(VorFilter& module) : module(module), impulse(VorFilter::kResponseFftSize, 0.0f)
    {
        dataVersion = static_cast<std::int32_t>(module.getWaveformVersion());
        refresh();
    }

    std::size_t getNumSamples() const override { return points.size(); }
    float getSample(std::size_t index) const override { return points.at(index); }

    void refresh() override
    {
        std::fill(impulse.begin(), impulse.end(), 0.0f);
        module.computeImpulseResponse(impulse.data());
        const Vudarar::TuningScale& scale = Vudarar::TuningScale::getDefault();
        VorFilter::computeResponseCurve(
            impulse.data(), points.data(), points.size(), [&scale](float note) { return scale.getNoteFrequency(note); },
            module.getSampleRate());
        SampleProvider::refresh();
    }

private:
    // Not owned: the module must outlive the curve, since each refresh calls back into it.
    VorFilter& module;
    std::vector<float> impulse;
    std::array<float, VorFilter::kResponsePoints> points {};
};

} // namespace

VorFilter::VorFilter(IVorInstrument* instrument, const std::string& uid) : VorEffect(instrument, uid)
{
    // Filter cutoffs map through the default scale, built on first use: build it here on
    // the UI thread so a voice never allocates it on the audio thread.
    Vudarar::TuningScale::getDefault();
}

void VorFilter::setParameter(int index, float value)
{
    // The base goes first, so a curve rebuilt for the new version reads the new value.
    VorEffect::setParameter(index, value);
    if (changesResponse(index))
        bumpWaveformVersion();
}

void VorFilter::computeResponseCurve(float* impulse, float* points, std::size_t numPoints,
                                     const std::function<float(float)>& frequencyOf, float sampleRate)
{
    std::vector<float> spectrum(2 * kResponseFftSize, 0.0f);
    for (std::size_t k = 0; k < kResponseFftSize; ++k) {
        float sample = 0.0f;
        if (k < kImpulseResponseLength) {
            const float c = std::cos(static_cast<float>(k) * kHalfHannStep);
            sample = impulse[k] * c * c;
        }
        impulse[k] = sample;
        spectrum[2 * k] = sample;
    }
    Ysk::Z5M::FftPlanCache::executeInPlace(spectrum.data(), static_cast<unsigned>(kResponseFftSize), false);
    // A real input has a mirrored spectrum, so bins 0 to 2048, up to half the sample rate, hold
    // all of it.
    std::vector<float> levels(kResponseFftSize / 2 + 1);
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const float magnitude = std::hypot(spectrum[2 * k], spectrum[2 * k + 1]);
        levels[k] = magnitude < kFloorMagnitude ? kFloorDb : std::log(magnitude) * kDbPerNeper;
    }
    const float lastBin = static_cast<float>(levels.size() - 1);
    for (std::size_t i = 0; i < numPoints; ++i) {
        const float x = numPoints > 1 ? static_cast<float>(i) / static_cast<float>(numPoints - 1) : 0.0f;
        // A bin is sampleRate / 4096 wide: 1000 Hz at 48000 Hz is position 85.33, a third of the
        // way from bin 85 to bin 86.
        const float position = frequencyOf(kNoteSpan * x) * static_cast<float>(kResponseFftSize) / sampleRate;
        // Notes above half the sample rate take the last bin's level. A NaN position fails the
        // first comparison and lands there too, so the cast below stays in range.
        const float clamped = position < lastBin ? (position > 0.0f ? position : 0.0f) : lastBin;
        const std::size_t low = static_cast<std::size_t>(clamped);
        const std::size_t high = std::min(low + 1, levels.size() - 1);
        const float share = clamped - static_cast<float>(low);
        points[i] = levels[low] + (levels[high] - levels[low]) * share;
    }
}

std::unique_ptr<Vudarar::SampleProvider> VorFilter::getWaveformProvider(int, std::size_t, float)
{
    return std::make_unique<ResponseCurve>(*this);
}

std::string VorFilter::getName(int) { return getPluginInfo()->displayName; }
