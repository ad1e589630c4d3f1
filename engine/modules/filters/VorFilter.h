#pragma once
// Base of the filter modules: an effect that also feeds the panel's filter-response
// display with its impulse response and a version that moves when the response changes.
// Set up on the UI thread; computeImpulseResponse runs there too, never touching a voice.

#include "engine/model/kinds/VorEffect.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class VorFilter : public VorEffect, public Vudarar::ISampleDataProviderInterface {
public:
    static constexpr std::size_t kImpulseResponseLength = 2048;
    static constexpr int kNumChannels = 2;

    // UI thread: the effect base; the response version starts at 1 so a first curve is drawn.
    VorFilter(IVorInstrument* instrument, const std::string& uid);

    // Filters run stereo in and stereo out.
    int getNumInputs() override { return kNumChannels; }
    int getNumOutputs() override { return kNumChannels; }

    // The module base's, then a new response version for a parameter that shapes the response.
    void setParameter(int index, float value) override;

    // Writes exactly kImpulseResponseLength samples of the response to the module's own
    // (unmodulated) values, from a fresh kernel. UI thread.
    virtual void computeImpulseResponse(float* samples) = 0;
    // Whether parameter `index` changes the response.
    virtual bool changesResponse(int index) = 0;

    // ---- Filter-response display (UI thread, never per block).
    static constexpr std::size_t kResponsePoints = 256;
    static constexpr std::size_t kResponseFftSize = 4096;
    // The response's level in dB at each of `numPoints` points spread over notes 0 … 128 of
    // `frequencyOf` (a note's frequency in Hz): a half-Hann window over the first
    // kImpulseResponseLength samples of `impulse` (kResponseFftSize samples, changed in place
    // into the window's product), a forward transform, levels interpolated between bins.
    static void computeResponseCurve(float* impulse, float* points, std::size_t numPoints,
                                     const std::function<float(float)>& frequencyOf, float sampleRate);

    int getNumWaveforms() override { return 1; }
    // A curve of kResponsePoints levels in dB; the size and third arguments are not used.
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override;
};
