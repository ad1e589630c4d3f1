#pragma once
// The display side of a waveform widget's curve: finds the named source of
// samples, owns the provider it builds for the display, keeps the widget's
// channel count, view offset and samples per point, and derives the value range,
// the active area and the deformed values from the source. Editor main thread only.

#include "framework/ui/ICurveDisplayer.h"
#include "framework/ui/ISampleDataProviderInterface.h"
#include "framework/ui/SampleProvider.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Vudarar {

// Where named sources are found: the instrument and the engine's modules, each
// answered only when it is a sample data provider.
class SampleSourceLookup {
public:
    virtual ~SampleSourceLookup() = default;
    virtual ISampleDataProviderInterface* findInstrument() = 0;
    virtual ISampleDataProviderInterface* findModule(const std::string& uid) = 0;
};

// The lookup over an engine with getInstrument() and findPluginByUid(uid).
template <class Engine>
class EngineSampleSourceLookup : public SampleSourceLookup {
public:
    explicit EngineSampleSourceLookup(Engine& engine) : engine(engine) {}

    ISampleDataProviderInterface* findInstrument() override
    {
        return dynamic_cast<ISampleDataProviderInterface*>(engine.getInstrument());
    }
    ISampleDataProviderInterface* findModule(const std::string& uid) override
    {
        return dynamic_cast<ISampleDataProviderInterface*>(engine.findPluginByUid(uid));
    }

private:
    Engine& engine;
};

class SampleSourceHolder {
public:
    // The source name of the engine's instrument (never a module of that name).
    static constexpr const char* kInstrumentSource = "Instrument";

    // The widget's own waveforms, the source of the empty name: a count from the
    // skin, each a new ring of the display's width, with no name.
    class OwnWaveforms : public ISampleDataProviderInterface {
    public:
        int getNumWaveforms() override { return numWaveforms; }
        std::unique_ptr<SampleProvider> getWaveformProvider(int index, std::size_t numSamples, float cycles) override;

        int numWaveforms = 0;
    };

    struct ValueRange {
        float minY;
        float maxY;
    };
    struct ActiveArea {
        bool shown;
        float start;
        float end;
    };

    // `lookup` may be null: then only the empty name has a source.
    explicit SampleSourceHolder(SampleSourceLookup* lookup);

    // The source the current name denotes, or null.
    ISampleDataProviderInterface* findSource();

    // Deletes the provider; when attached, builds the current waveform's provider
    // for `numPoints` display points and takes over its channel count and
    // samples per point (the view offset returns to 0). Without a source or with
    // the index out of range there is no provider and the rest is kept.
    void rebuild(bool attached, std::int32_t numPoints);
    // Deletes the provider at once (before the modules are replaced).
    void drop();
    // Passes the source's version on to the provider; true when the provider refreshed.
    bool keepUp();

    // The item's range, with 0 for the side a one-polarity provider never reaches;
    // -1..1 without a provider.
    ValueRange valueRange(float itemMinY, float itemMaxY) const;
    // The area between two source sample positions in display-point fractions.
    ActiveArea activeArea(double startSample, double endSample, std::int32_t numPoints) const;
    // The value at x: the source's deformed value while it deforms, else plain(x).
    float value(float x, const ICurveDisplayer::Curve& plain);

    SampleProvider* getProvider() const { return provider.get(); }

    OwnWaveforms own;
    std::string sourceName;
    std::int32_t waveformIndex = 0;
    std::string waveformName;
    bool forceMonoDisplay = false;
    std::int32_t numChannels = 1;
    std::int32_t viewOffset = 0;
    double samplesPerPoint = 1.0;

private:
    SampleSourceLookup* lookup;
    std::unique_ptr<SampleProvider> provider;
};

} // namespace Vudarar
