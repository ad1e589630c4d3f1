#pragma once
// Base of the modulators that turn one MIDI value of a note into a per-voice output through
// a window, a curve and a range. Settings on the UI thread; voices on the audio thread.

#include "engine/model/kinds/VorModulator.h"
#include "framework/ui/ISampleDataProviderInterface.h"
#include "framework/ui/SampleProvider.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Vudarar {
template <typename Owner>
class SettingsTable;
}

namespace Vor {

class VorMidiModulator : public VorModulator, public Vudarar::ISampleDataProviderInterface {
public:
    class MidiModulatorSettings;
    class Voice;
    class CurveProvider;

    static constexpr int kMinParameter = 7;
    static constexpr int kMaxParameter = 8;
    static constexpr int kShapeParameter = 9;
    static constexpr int kNumMidiModulatorParameters = 10;
    static constexpr float kDefaultMin = 0.0f;
    static constexpr float kDefaultMax = 1.0f;
    static constexpr float kDefaultShape = 0.5f;
    static constexpr float kMidiValueRange = 127.0f;

    VorMidiModulator(IVorInstrument* instrument, const std::string& uid);
    ~VorMidiModulator() override;

    int getNumParameters() override { return kNumMidiModulatorParameters; }
    // The modulator base's rows, then Min, Max and Shape.
    const VorParameterTable& getBaseParameterTable() override;
    // Min, Max and Shape also raise the curve-change counter.
    void setParameter(int index, float value) override;
    // The voices carry values only.
    void renderSubBlockReplacing(float**, float**, int, int) override {}
    void renderSubBlock(float**, float**, int, int) override {}

    // The output for a normalised MIDI value, with the module's stored Min, Max and Shape.
    float scaleValue(float x) const;
    // The window and the curve of bend `k` (−1 … 1): 0 … 1.
    float shapeValue(float x, float k) const;
    // The preview's version: raised by every change of Min, Max or Shape; starts at 1.
    std::uint32_t getCurveVersion() const { return getWaveformVersion(); }
    MidiModulatorSettings& getMidiSettings() { return *midiSettings; }

    // ---- Curve preview (UI thread): one curve named by the display name.
    int getNumWaveforms() override { return 1; }
    // `numSamples` points of the curve over inputs i × cycles / numSamples.
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override;

private:
    std::unique_ptr<MidiModulatorSettings> midiSettings;
};

// The curve of a MIDI-value modulator from its Min, Max and Shape, read again at each
// refresh. UI thread.
class VorMidiModulator::CurveProvider : public Vudarar::SampleProvider {
public:
    CurveProvider(VorMidiModulator& module, std::size_t numPoints, float range);

    std::size_t getNumSamples() const override { return numPoints; }
    float getSample(std::size_t index) const override;
    // One curve: displays draw no channel pair.
    std::int32_t getNumChannels() const override { return 0; }
    // Reads Min, Max and Shape again, then the change callback.
    void refresh() override;

private:
    void readCurve();

    VorMidiModulator& module;
    std::size_t numPoints;
    float step;
    float min = kDefaultMin;
    float max = kDefaultMax;
    float bend = 0.0f;
};

// The MIDI window: values at and below "min" map to 0, at and above "max" to 1.
class VorMidiModulator::MidiModulatorSettings : public VorPlugin::Settings {
public:
    static constexpr std::int64_t kDefaultMinValue = 0;
    static constexpr std::int64_t kDefaultMaxValue = 127;
    static constexpr const char* kMinKey = "min";
    static constexpr const char* kMaxKey = "max";

    MidiModulatorSettings() { updateWindow(); }

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    void setWindow(std::int64_t minMidi, std::int64_t maxMidi);
    std::int64_t getMinValue() const { return minValue; }
    std::int64_t getMaxValue() const { return maxValue; }
    float getWindowLow() const { return windowLow.load(std::memory_order_relaxed); }
    float getWindowHigh() const { return windowHigh.load(std::memory_order_relaxed); }
    float getWindowScale() const { return windowScale.load(std::memory_order_relaxed); }
    // Settings of a derived kind kept in the same object (not owned).
    void setExtension(VorPlugin::Settings* settings) { extension = settings; }

private:
    // The stored fields: "min" and "max", JSON integers only.
    static const Vudarar::SettingsTable<MidiModulatorSettings>& fields();
    void updateWindow();

    std::int64_t minValue = kDefaultMinValue;
    std::int64_t maxValue = kDefaultMaxValue;
    std::atomic<float> windowLow { 0.0f };
    std::atomic<float> windowHigh { 1.0f };
    std::atomic<float> windowScale { 1.0f };
    VorPlugin::Settings* extension = nullptr;
};

// A voice holding the last normalised MIDI value and its scaled output. Audio thread.
class VorMidiModulator::Voice : public VorModulator::ModulatorVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner) : ModulatorVoice(owner) {}

    void start() override;
    void setParameter(int index, float value) override;
    float getOutputValue(int output) override { return outputValue; }
    virtual void resetValue();

    float getInputValue() const { return inputValue; }

protected:
    VorMidiModulator* midiModulator() const { return static_cast<VorMidiModulator*>(module); }
    void takeValue(int midiValue);

    float outputValue = 0.0f;
    float inputValue = 0.0f;
};

} // namespace Vor
