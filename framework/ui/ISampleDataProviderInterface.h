#pragma once
// What a waveform display asks of a module or a wavetable for its pictures. The
// version moves on any thread when the drawn waveform changes; displays read it on the UI thread.

#include "framework/ui/ICurveDisplayer.h"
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
    // Displays delete it before the source goes, but may delete it after: its
    // destructor must not touch the source.
    virtual std::unique_ptr<SampleProvider> getWaveformProvider(int index, std::size_t numSamples, float cycles)
    {
        return nullptr;
    }
    virtual std::string getName(int index) { return std::string(); }

    // Interactive deformers of the drawn waveform (editor main thread). A
    // provider without deformers answers no deformer, and each gesture call
    // answers false: nothing was deformed.
    virtual int getNumDeformers() { return 0; }
    virtual std::string getDeformerName(int index) { return std::string(); }
    // Answers the number of deformer kinds the provider has after the change.
    virtual int setCurrentDeformer(int index) { return 0; }
    virtual int getCurrentDeformer() { return 0; }
    virtual bool createDeformer() { return false; }
    virtual void deleteDeformer() {}
    virtual void applyDeformer() {}
    virtual bool deformStart(float x, float y) { return false; }
    virtual bool deformMove(float x, float y) { return false; }
    virtual bool deformEnd() { return false; }
    virtual bool isDeforming() { return false; }
    // The deformed curve at x, read through f; 0 without a deformer.
    virtual float getDeformedValue(const ICurveDisplayer::Curve& f, float x) { return 0.0f; }

    std::uint32_t getWaveformVersion() const { return waveformVersion.load(std::memory_order_relaxed); }
    void bumpWaveformVersion() { waveformVersion.fetch_add(1, std::memory_order_relaxed); }

    // Starts at 1; displays redraw when it differs from the version they drew.
    std::atomic<std::uint32_t> waveformVersion { 1 };
};

} // namespace Vudarar
