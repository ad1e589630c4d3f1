#pragma once
// Modules an editor test registers under a uid in the engine's instrument, for
// widgets that look modules up by uid: one with meter levels the test sets, one
// with waveforms the test sets. Owned by the rig (EditorRig::addFakeModule); UI thread.

#include "framework/events/VuMeter.h"
#include "framework/events/VuMeterProviderInterface.h"
#include "framework/ui/ISampleDataProviderInterface.h"
#include "tests/support/RecordingInstrument.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Felu::Test {

class FakeLevelModule : public RecordingInstrument, public Vudarar::VuMeterProvider {
public:
    FakeLevelModule(Vudarar::LocalEvents* owner, UidRegistry* registry, const std::string& uid,
                    std::uint32_t channels = 2)
        : RecordingInstrument(owner, registry, uid), VuMeterProvider(channels)
    {
        setDecay(false);
    }

    // Linear levels per channel, as the meter would hold after a block with those peaks.
    void setLevels(const std::vector<float>& levels)
    {
        setEnabled(true);
        reset(true);
        std::vector<const float*> channels(getNumChannels(), nullptr);
        for (std::uint32_t c = 0; c < getNumChannels() && c < levels.size(); ++c)
            channels[c] = &levels[c];
        VuMeterProcessor::process(channels.data(), 0, 1);
    }
};

// A module offering its meter through the provider interface, shared as a layer
// shares its own; levels set by the test.
class FakeMeterModule : public RecordingInstrument, public Vudarar::VuMeterProviderInterface {
public:
    FakeMeterModule(Vudarar::LocalEvents* owner, UidRegistry* registry, const std::string& uid,
                    std::uint32_t channels = 2)
        : RecordingInstrument(owner, registry, uid), meter(std::make_shared<Vudarar::VuMeterProvider>(channels))
    {
        meter->setDecay(false);
    }

    std::shared_ptr<Vudarar::VuMeterProvider> getVuMeterProvider() override { return meter; }

    // One measured block with these peaks (while a reader keeps the meter on).
    void setLevels(const std::vector<float>& levels)
    {
        std::vector<const float*> channels(meter->getNumChannels(), nullptr);
        for (std::uint32_t c = 0; c < meter->getNumChannels() && c < levels.size(); ++c)
            channels[c] = &levels[c];
        meter->process(channels.data(), 0, 1);
    }

    const std::shared_ptr<Vudarar::VuMeterProvider> meter;
};

// A provider of fixed points, one channel.
class FixedSampleProvider : public Vudarar::SampleProvider {
public:
    explicit FixedSampleProvider(std::vector<float> points) : points(std::move(points)) {}
    std::size_t getNumSamples() const override { return points.size(); }
    float getSample(std::size_t index) const override { return index < points.size() ? points[index] : 0.0f; }

    std::vector<float> points;
};

class FakeCurveModule : public RecordingInstrument, public Vudarar::ISampleDataProviderInterface {
public:
    struct Waveform {
        std::string name;
        std::vector<float> samples; // one period
    };

    // One getWaveformProvider call.
    struct Request {
        int index = 0;
        std::size_t numSamples = 0;
        float cycles = 0.0f;
    };

    FakeCurveModule(Vudarar::LocalEvents* owner, UidRegistry* registry, const std::string& uid,
                    std::vector<Waveform> waveforms = {})
        : RecordingInstrument(owner, registry, uid), waveforms(std::move(waveforms))
    {
    }

    // Replaces the waveforms and moves the version on, as a module does when its drawn waveform changes.
    void setWaveforms(std::vector<Waveform> newWaveforms)
    {
        waveforms = std::move(newWaveforms);
        bumpWaveformVersion();
    }
    void setWaveformVersion(std::uint32_t version) { waveformVersion.store(version, std::memory_order_relaxed); }

    int getNumWaveforms() override { return static_cast<int>(waveforms.size()); }
    std::string getName(int index) override { return valid(index) ? waveforms[std::size_t(index)].name : ""; }

    // `numSamples` points over `cycles` periods of waveform `index`, read linearly between its
    // samples (wrapping); null for an index outside the waveforms or an empty waveform. Recorded.
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override
    {
        requests.push_back({ index, numSamples, cycles });
        if (!valid(index) || waveforms[std::size_t(index)].samples.empty())
            return nullptr;
        const std::vector<float>& period = waveforms[std::size_t(index)].samples;
        const double length = static_cast<double>(period.size());
        std::vector<float> points(numSamples, 0.0f);
        for (std::size_t i = 0; i < numSamples; ++i) {
            double position = std::fmod(static_cast<double>(i) * cycles * length / double(numSamples), length);
            if (position < 0.0)
                position += length;
            if (!(position >= 0.0 && position < length))
                position = 0.0;
            const auto first = static_cast<std::size_t>(position);
            const double fraction = position - static_cast<double>(first);
            const float a = period[first % period.size()];
            const float b = period[(first + 1) % period.size()];
            points[i] = static_cast<float>(a + (b - a) * fraction);
        }
        return std::make_unique<FixedSampleProvider>(std::move(points));
    }

    std::vector<Waveform> waveforms;
    std::vector<Request> requests;

private:
    bool valid(int index) const { return index >= 0 && std::size_t(index) < waveforms.size(); }
};

} // namespace Felu::Test
