#pragma once
// Lo-fi multi-effect: pitch wobble, distortion, digital artefacts, record noise, level wobble and
// timbre, each an inner module behind a 20 ms fading slot, then a global gain, high-pass,
// low-pass and width; one Intensity scales every stage's depth. process, prepare and
// setParameter run on the owner's audio thread; idle and the meter reads may run elsewhere.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/blocks/FadingEffectSlot.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class DoubleVibrato;
class DigitalDistortion;
class ProfiledDistortion;
class ProfiledEQ;
class VinylNoise;
class VolumeMods;

class TrindleMKII : public Z5Effect {
public:
    enum Parameter {
        kVibratoOn = 0,
        kDistortionOn,
        kDigitalOn,
        kNoiseOn,
        kVolumeOn,
        kTimbreOn,
        kIntensity,
        kGain,
        kHighpass,
        kLowpass,
        kWidth,
        kFirstVibrato = 11,
        kFirstDistortion = 21,
        kDistortionModel = 23,
        kFirstDigital = 28,
        kFirstNoise = 39,
        kFirstVolume = 52,
        kFirstTimbre = 61,
    };
    // The stages in chain order.
    enum Stage { kVibratoStage = 0, kDistortionStage, kDigitalStage, kNoiseStage, kVolumeStage, kTimbreStage };
    static constexpr int kNumOwnParameters = 11;
    static constexpr int kNumParameters = 64;
    static constexpr int kNumStages = 6;
    static constexpr float kIntensityPower = 0.6f;
    static constexpr float kFilterQ = 0.7f;
    static constexpr float kHighpassCrossfadeSeconds = 0.01f;
    static constexpr float kLowpassControlSeconds = 0.0007f;
    static constexpr float kLowpassGlide = 0.02178f;
    static constexpr float kLowpassSnapHz = 0.01f;
    static constexpr std::int64_t kDefaultScratchFrames = 512;

    // "Off" below 0.01, else 20 .. 6000 Hz.
    class vqParameterTypeHP : public vqParameterTypeExp {
    public:
        vqParameterTypeHP() : vqParameterTypeExp("Hz", "%.0f", 20.0f, 6000.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
        float parseValue(const char* text, float current) const override;
    };
    // 200 .. 20000 Hz, "Off" above 0.99.
    class vqParameterTypeLP : public vqParameterTypeExp {
    public:
        vqParameterTypeLP() : vqParameterTypeExp("Hz", "%.0f", 200.0f, 20000.0f) {}
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
        float parseValue(const char* text, float current) const override;
    };

    TrindleMKII(vqDSP_Parent* parent, vqStreamInfo* info);
    ~TrindleMKII() override;

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::int64_t getNumParameters(int which) override;
    std::int64_t findParameter(const char* id, int hint) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    void resetToDefaults() override;
    void idle() override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    // The inner module of a stage and the index offset of its parameters; null past the map.
    vqDSP* stageModule(int stage) const;
    const FadingEffectSlot& getSlot(int stage) const { return slots[stage]; }
    FadingEffectSlot& slotForTesting(int stage) { return slots[stage]; }
    DoubleVibrato& vibrato() const { return *vibratoModule; }
    ProfiledDistortion& distortion() const { return *distortionModule; }
    DigitalDistortion& digital() const { return *digitalModule; }
    VinylNoise& noise() const { return *noiseModule; }
    VolumeMods& volume() const { return *volumeModule; }
    ProfiledEQ& timbre() const { return *timbreModule; }

private:
    struct Route {
        vqDSP* module;
        int inner;
    };
    Route route(int index) const;
    void applyOwn(int index, float v);
    static void raisePeak(std::atomic<float>& peak, float value);

    // Created in this order; deleted in the same order by the destructor.
    std::unique_ptr<ProfiledEQ> timbreModule;
    std::unique_ptr<DoubleVibrato> vibratoModule;
    std::unique_ptr<VinylNoise> noiseModule;
    std::unique_ptr<DigitalDistortion> digitalModule;
    std::unique_ptr<ProfiledDistortion> distortionModule;
    std::unique_ptr<VolumeMods> volumeModule;
    FadingEffectSlot slots[kNumStages];

    Biquad highpassA, highpassB;
    float highpassRamp = 0.0f;
    float highpassRampStep = 0.0f;
    float highpassHz = 20.0f;
    Biquad lowpass;
    float lowpassTarget = 20000.0f, lowpassHz = 20000.0f;
    int lowpassCountdown = 1;
    int lowpassPeriod = 1;

    float gainTarget = 1.0f, gain = 1.0f;
    float widthTarget = 1.0f, width = 1.0f;
    float lowpassOnTarget = 0.0f, lowpassOn = 0.0f;
    float highpassOnTarget = 0.0f, highpassOn = 0.0f;

    std::unique_ptr<float[]> scratchStorage;
    float* scratchChannels[2] = {};
    std::int64_t scratchFrames = 0;

    // Peaks held for the meter reads; a read halves what it read.
    std::atomic<float> outputPeak[2] { 0.0f, 0.0f };
    std::atomic<float> inputPeak[2] { 0.0f, 0.0f };
    float meterValue = 0.0f;
    float own[kNumOwnParameters] = {};
};

} // namespace Ysk::Z5M
