#pragma once
// What a waveform display asks of a module or a wavetable for its pictures. The
// version moves on any thread when the drawn waveform changes; displays read it on the UI thread.

#include "framework/ui/SampleProvider.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vudarar {

class ISampleDataProviderInterface {
public:
    virtual ~ISampleDataProviderInterface() = default;

    virtual int getNumWaveforms() { return 0; }
    // A new provider of `numSamples` points showing `cycles` periods of waveform `index`.
    virtual std::unique_ptr<SampleProvider> getWaveformProvider(int index, std::size_t numSamples, float cycles)
    {
        return nullptr;
    }
    virtual std::string getName(int index) { return std::string(); }

    std::uint32_t getWaveformVersion() const { return waveformVersion.load(std::memory_order_relaxed); }
    void bumpWaveformVersion() { waveformVersion.fetch_add(1, std::memory_order_relaxed); }

    // Starts at 1; displays redraw when it differs from the version they drew.
    std::atomic<std::uint32_t> waveformVersion { 1 };
};

} // namespace Vudarar
