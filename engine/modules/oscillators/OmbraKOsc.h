#pragma once
// Oscillator module of a layer with four band-limited oscillators per voice (six shapes,
// level, transpose, fine, width and start phase each), run as the lanes of one vector.
// Set up on the UI thread, which also draws its waveform pictures; voices run on the audio thread.

#include "dsp/oscillators/AnalogOscillatorBank.h"
#include "engine/model/voices/VoiceGroup.h"
#include "engine/model/kinds/VorOsc.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vor::Osc {

class OmbraKOsc : public VorOsc, public Vudarar::ISampleDataProviderInterface {
public:
    class Voice;
    class WaveformProvider;

    static constexpr const char* kTag = "@OmbraKOsc";
    static constexpr int kNumLanes = Ysk::Z5M::AnalogOscillatorBank::kNumLanes;

    // ---- Parameters after the oscillator base's, one per lane in each group.
    static constexpr int kFirstShape = kNumOscParameters;
    static constexpr int kFirstLevel = kFirstShape + kNumLanes;
    static constexpr int kFirstTranspose = kFirstLevel + kNumLanes;
    static constexpr int kFirstFine = kFirstTranspose + kNumLanes;
    static constexpr int kFirstPulseWidth = kFirstFine + kNumLanes;
    static constexpr int kFirstPhase = kFirstPulseWidth + kNumLanes;
    static constexpr int kNumParameters = kFirstPhase + kNumLanes;

    // ---- Value scales.
    static constexpr float kDefaultFirstLevel = 1.0f;
    static constexpr float kDefaultCentred = 0.5f;
    static constexpr int kNumShapes = Ysk::Z5M::AnalogOscillatorBank::kNumWaveforms;
    static constexpr float kShapeSteps = 5.0f;
    // Transpose: trunc(48 v) − 24 semitones; Fine: 2 v − 1 semitones, shown in cents.
    static constexpr float kTransposeSpan = 48.0f;
    static constexpr int kTransposeCentre = 24;
    static constexpr float kFineDisplaySpan = 200.0f;
    static constexpr int kFineDisplayCentre = 100;
    static constexpr float kFineSpan = 2.0f;
    static constexpr float kFineCentre = 1.0f;
    // Width in use: 0.05 + 0.9 v.
    static constexpr float kMinPulseWidth = 0.05f;
    static constexpr float kPulseWidthSpan = 0.9f;
    static constexpr int kNumWaveformPictures = kNumLanes;

    // UI thread.
    OmbraKOsc(IVorInstrument* instrument, const std::string& uid);

    // ---- Value arithmetic (pure; any thread).
    // The shape name index of v, held to the six names.
    static int shapeNameIndex(float value);
    // The waveform request of v: trunc(5 v + 0.5), or -1 (refused) far outside the range.
    static int shapeRequest(float value);
    static int transposeSemitones(float value);
    static float fineSemitones(float value);
    static float pulseWidthOf(float value);

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override;
    // The module base's, then a new waveform version for Shape, PW and Phase.
    void setParameter(int index, float value) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;
    // Voices share nothing; a group runs the banks of four voices lane by lane in one
    // vector per oscillator, bit for bit as each voice's own render.
    bool rendersVoicesApart() override { return true; }
    bool renderVoiceGroup(VoiceGroup& group, int start, int length) override;

    // ---- Waveform pictures (UI thread).
    int getNumWaveforms() override { return kNumWaveformPictures; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override { return getInstanceName(); }

    // Draws `out.size()` samples of `cycles` periods of lane `lane` from the unmodulated values.
    void drawWaveform(int lane, float cycles, std::vector<float>& out);

private:
    // Transpose in whole semitones, Fine in cents.
    static std::string transposeText(float value);
    static std::string fineText(float value);
};

// One note of the module: the four-lane bank with each lane's ratio, width target and
// phase step. Built with the pool on the UI thread; everything else on the audio thread.
class alignas(32) OmbraKOsc::Voice : public VorOsc::OscVoice {
public:
    explicit Voice(Vudarar::VoiceOwner* owner);

    void start() override;
    void setParameter(int index, float value) override;
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setPitch(std::uint8_t note, float keytrackedNote) override { updateFrequency(keytrackedNote); }
    // The phase steps for the key-tracked note plus glide and bend, through the tuning scale.
    void updateFrequency(float keytrackedNote);
    // What render does before the bank's block: widths and phase offsets into the bank; the
    // lanes' levels and the pan gains it renders with.
    void prepareBlock(Ysk::Z5M::Float4& levels, float& gainLeft, float& gainRight);

    Ysk::Z5M::AnalogOscillatorBank bank;
    Ysk::Z5M::Float4 laneRatio;
    Ysk::Z5M::Float4 pulseWidthTarget;
    Ysk::Z5M::Float4 phaseIncrement;
    Ysk::Z5M::Float4 lastPhaseParameter;

private:
    // The stored value of `index`, or `missing` past the voice's values.
    float storedOr(int index, float missing) const;
    void updateLaneRatio(int lane);
};

// A waveform picture of one lane: drawn at once and again at every new version. UI thread.
class OmbraKOsc::WaveformProvider : public Vudarar::SampleProvider {
public:
    WaveformProvider(OmbraKOsc& module, int lane, std::size_t numSamples, float cycles);

    std::size_t getNumSamples() const override { return samples.size(); }
    float getSample(std::size_t index) const override { return index < samples.size() ? samples[index] : 0.0f; }
    // Draws, then the change callback.
    void refresh() override;

    int getLane() const { return lane; }

private:
    OmbraKOsc& module;
    int lane;
    float cycles;
    std::vector<float> samples;
};

} // namespace Vor::Osc
