#pragma once
// Two-oscillator virtual-analog module of a layer: per voice two feedback-modulated
// oscillators, a ring modulator, noise, a state-variable and a ladder filter in a fixed mix.
// Set up on the UI thread, which also draws its waveform picture; voices run on the audio thread.

#include "dsp/filters/VADizizFilter.h"
#include "dsp/filters/VASVFilter.h"
#include "dsp/oscillators/Halfband19Decimator.h"
#include "dsp/oscillators/NoiseSource.h"
#include "dsp/oscillators/VSimd.h"
#include "engine/model/kinds/VorOsc.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vor::Osc {

class PerinthOsc : public VorOsc, public Vudarar::ISampleDataProviderInterface {
public:
    class PerinthSettings;
    class Voice;
    class WaveformProvider;
    class VoiceGroup;
    struct Smoother;
    template <typename T>
    struct OscillatorStateOf;
    using OscillatorState = OscillatorStateOf<float>;
    template <typename T>
    struct PartLevelsOf;
    using PartLevels = PartLevelsOf<float>;

    static constexpr const char* kTag = "@Perinth";

    // ---- Parameters after the oscillator base's.
    static constexpr int kSemitones1 = kNumOscParameters;
    static constexpr int kCents1 = 12;
    static constexpr int kFine1 = 13;
    static constexpr int kFixed1 = 14;
    static constexpr int kSquareLevel1 = 15;
    static constexpr int kSawLevel1 = 16;
    static constexpr int kTriangleLevel1 = 17;
    static constexpr int kSineLevel1 = 18;
    static constexpr int kSemitones2 = 19;
    static constexpr int kCents2 = 20;
    static constexpr int kFine2 = 21;
    static constexpr int kFixed2 = 22;
    static constexpr int kSquareLevel2 = 23;
    static constexpr int kSawLevel2 = 24;
    static constexpr int kTriangleLevel2 = 25;
    static constexpr int kSineLevel2 = 26;
    static constexpr int kPulseWidth1 = 27;
    static constexpr int kPulseWidth2 = 28;
    static constexpr int kNegSaw1 = 29;
    static constexpr int kNegSaw2 = 30;
    static constexpr int kFmDepth = 31;
    static constexpr int kPwmDepth = 32;
    static constexpr int kLinearFm = 33;
    static constexpr int kOsc1Out = 34;
    static constexpr int kOsc2Out = 35;
    static constexpr int kRingModOut = 36;
    static constexpr int kCutoff1 = 37;
    static constexpr int kRes1 = 38;
    static constexpr int kCutoff2 = 39;
    static constexpr int kRes2 = 40;
    static constexpr int kLowpass1Out = 41;
    static constexpr int kHipass1Out = 42;
    static constexpr int kBandpass1Out = 43;
    static constexpr int kBandpassInvert = 44;
    static constexpr int kLowpass2Out = 45;
    static constexpr int kPreFilterSine1 = 46;
    static constexpr int kPreFilterSine2 = 47;
    static constexpr int kPreFilterRingMod = 48;
    static constexpr int kFilter2PreMixIn = 49;
    static constexpr int kFilter2BandPassIn = 50;
    static constexpr int kFilter2NotchIn = 51;
    static constexpr int kPreFilterNoise = 52;
    static constexpr int kNoiseColour = 53;
    static constexpr int kNumParameters = 54;

    // ---- Value scales.
    static constexpr float kCentre = 0.5f;
    static constexpr float kSemitoneSpan = 120.0f;
    static constexpr float kCentsSpan = 2.0f;
    static constexpr float kFineSpan = 0.02f;
    static constexpr double kSemitoneDisplaySpan = 120.0;
    static constexpr int kSemitoneDisplayCentre = 60;
    static constexpr double kCentsDisplaySpan = 200.0;
    static constexpr int kCentsDisplayCentre = 100;
    static constexpr float kSwitchThreshold = 0.5f;
    static constexpr double kColourSteps = 2.0;
    static constexpr int kNumColourNames = 3;
    static constexpr float kCutoffNotes = 127.0f;
    static constexpr float kDefaultCutoff = 1.0f;
    static constexpr double kResonanceSpan = 9.0;
    static constexpr double kMinResonance = 1.0;
    static constexpr double kMinCutoffHz = 1.0;
    static constexpr double kMaxCutoffRatio = 0.49;
    static constexpr double kLadderCompensation = 0.5;
    static constexpr float kFilterInputGain = 0.5f;
    static constexpr float kTriangleLevelGain = 2.0f;

    // ---- Generator.
    // 3 √3 / 2: the standard shaper peaks at 1.
    static constexpr float kShaperGain = 2.598076f;
    static constexpr float kMaxIncrement = 0.5f;
    static constexpr float kSineIncrementRatio = 0.5f;
    // P(t) of the voices and of the picture.
    static constexpr double kVoiceFeedback = 0.37427798;
    static constexpr double kPictureFeedback = 0.31408376;
    static constexpr double kReferenceRate = 44100.0;
    // Oversampling is 2 to the power 0 … kMaxOversampleAmount.
    static constexpr std::int64_t kMaxOversampleAmount = 2;
    static constexpr int kMaxOversampling = 4;

    // UI thread: the oscillator base, then the settings in its extension slot.
    PerinthOsc(IVorInstrument* instrument, const std::string& uid);
    ~PerinthOsc() override;

    // ---- Value arithmetic (pure; any thread).
    // The nearest integer to x, halves to the even one; held to ±1e6, NaN reads 0.
    static int nearestEven(double x);
    // Noise colour of v: nearest(2 v), unclamped (colours past 2 are silent).
    static std::int32_t noiseColourOf(float value);
    // Sample-rate compensation of a feedback coefficient given at 44100 Hz.
    static double feedbackFor(double t, double sampleRate);
    // exp(−2π / (t · 0.001 · sr)); 0 for t ≤ 0.
    static float smoothingCoefficient(float timeMs, float sampleRate);
    // Transposition in semitones of the three pitch values.
    static float transpositionSemitones(float semitones, float cents, float fine);
    static double cutoffHertz(float value);
    // The cutoff handed to a filter: cutoffHertz(v) held to [kMinCutoffHz, kMaxCutoffRatio × rate],
    // so modulation past 0 … 1 or a low rate keeps the filters stable.
    static double filterCutoff(float value, float sampleRate);
    // 1 + 9 v with v held to 0 … 1 (past 10 the ladder's feedback runs away).
    static double resonanceOf(float value);

    int getNumParameters() override { return kNumParameters; }
    const VorParameterTable& getParameterTable() override;
    bool isParameterBipolar(int index) override;
    // The module base's, then a new waveform version for the levels, widths and saw signs.
    void setParameter(int index, float value) override;
    // The voices always add into the buffers.
    void renderSubBlockReplacing(float** inputs, float** outputs, int start, int length) override;
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
    const VorPluginInfo* getPluginInfo() override;

    // ---- Waveform picture (UI thread).
    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;
    std::string getName(int index) override { return getInstanceName(); }
    // Oscillator `index` (0 or 1) over `out.size()` samples from the module's values.
    void drawWaveform(int index, float cycles, std::vector<float>& out);

    PerinthSettings& getPerinthSettings() { return *perinthSettings; }

private:
    // Semitones and cents (Cents and Fine) as whole numbers around the centre.
    static std::string semitonesText(float value);
    static std::string centsText(float value);

    std::unique_ptr<PerinthSettings> perinthSettings;
};

// Shaper, oversampling and smoothing times of the voices, saved with the oscillator
// settings under "pluginSettings". UI thread; voices read it at note start.
class PerinthOsc::PerinthSettings : public VorPlugin::Settings {
public:
    static constexpr const char* kHighQualityKey = "hiq";
    static constexpr const char* kOversampleAmountKey = "oversampleAmount";
    static constexpr const char* kFrequencySmoothingKey = "frequencySmoothingTimeMs";
    static constexpr const char* kLevelSmoothingKey = "levelSmoothingTimeMs";
    static constexpr bool kDefaultHighQuality = false;
    static constexpr std::int64_t kDefaultOversampleAmount = 0;
    static constexpr float kDefaultFrequencySmoothingMs = 0.0f;
    static constexpr float kDefaultLevelSmoothingMs = 20.0f;

    // An amount held to the kernels there are (0 … 2); NaN reads 0.
    static std::int64_t clampOversampleAmount(double amount);

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then every key of the right type; always true.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    bool highQuality = kDefaultHighQuality;
    std::int64_t oversampleAmount = kDefaultOversampleAmount;
    float frequencySmoothingTimeMs = kDefaultFrequencySmoothingMs;
    float levelSmoothingTimeMs = kDefaultLevelSmoothingMs;
};

// A one-pole glide of one value toward its target, stepped per generator step. Audio thread.
struct PerinthOsc::Smoother {
    static constexpr float kRelativeThreshold = 0.002f;
    static constexpr float kMinThreshold = 0.000001f;
    static constexpr float kDenormalFlush = 1e-24f;

    float coefficient = 0.0f;
    float value = 0.0f;
    float target = 0.0f;
    float threshold = kMinThreshold;
    bool settled = true;

    void retarget(float t)
    {
        target = t;
        threshold = std::max(kRelativeThreshold * std::fabs(t - value), kMinThreshold);
        settled = t == value;
    }
    void settle()
    {
        value = target;
        settled = true;
    }
    float step()
    {
        if (settled)
            return target;
        value = target + (value - target) * coefficient;
        return value;
    }
    // End of block: snaps within the threshold, otherwise flushes denormals.
    void settleIfClose()
    {
        if (settled)
            return;
        if (std::fabs(target - value) < threshold)
            settle();
        else
            value = (value + kDenormalFlush) - kDenormalFlush;
    }
};

namespace PerinthGenerator {

// min(g, limit) as std::min answers it (g when either is NaN), for a float or the lanes.
inline float lesserOf(float g, float limit) { return std::min(g, limit); }
inline Vudarar::Dsp::Float4 lesserOf(Vudarar::Dsp::Float4 g, float limit)
{
    return Vudarar::Dsp::minimum(Vudarar::Dsp::splat(limit), g);
}

} // namespace PerinthGenerator

// One oscillator's phases, increments and feedback values; phases lie in [−1, 1]. T is a float
// for one voice or a lane vector holding the same values of several voices side by side.
template <typename T>
struct PerinthOsc::OscillatorStateOf {
    static constexpr float kStartPhase = -1.0f;

    T sawIncrement {};
    T sawFeedback {};
    T sawPhase = T {} + kStartPhase;
    T squareIncrement {};
    T squareFeedback {};
    T squarePhase = T {} + kStartPhase;
    T sineIncrement {};
    T sinePhase = T {} + kStartPhase;

    // Phases to −1 and feedback to 0, increments kept.
    void restart()
    {
        sawFeedback = squareFeedback = T {};
        sawPhase = squarePhase = sinePhase = T {} + kStartPhase;
    }
    // Increments of a step of g: saw and square min(g, 0.5), sine min(g / 2, 0.5).
    void setIncrements(T g)
    {
        sawIncrement = squareIncrement = PerinthGenerator::lesserOf(g, kMaxIncrement);
        sineIncrement = PerinthGenerator::lesserOf(kSineIncrementRatio * g, kMaxIncrement);
    }
};

template <typename T>
struct PerinthOsc::PartLevelsOf {
    T square {};
    T saw {};
    T triangle {};
    T sine {};
};

// The generator of both oscillators (pure arithmetic; any thread), over one voice's floats or
// over lane vectors of several voices: the lanes see exactly the operations a float sees.
namespace PerinthGenerator {

// Held to [−1, 1] by whole cycles of 2; a non-finite phase restarts at 0.
inline float wrap(float u)
{
    constexpr float kFarOut = 7.0f;
    if (!(std::fabs(u) <= kFarOut)) {
        if (!std::isfinite(u))
            return 0.0f;
        u -= 2.0f * std::floor((u + 1.0f) * 0.5f);
    }
    while (u > 1.0f)
        u -= 2.0f;
    while (u < -1.0f)
        u += 2.0f;
    return u;
}

// Whether every lane of a mask is set.
inline bool allLanes(Vudarar::Dsp::Int4 mask)
{
#if defined(__SSE__)
    constexpr int kAllLanesBits = 0xF;
    return __builtin_ia32_movmskps(Vudarar::Dsp::floatsOf(mask)) == kAllLanesBits;
#else
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

// The lanes of u each held as the float form holds them. A lane within 3 needs at most one cycle
// of 2 taken off or added, an exact step as in the float form; when a lane lands outside [−1, 1]
// (or is not finite), every lane takes the float form.
inline Vudarar::Dsp::Float4 wrap(Vudarar::Dsp::Float4 u)
{
    using namespace Vudarar::Dsp;
    const Int4 above = u > splat(1.0f);
    const Int4 below = u < splat(-1.0f);
    const Float4 cycle = floatsOf((above & bitsOf(splat(2.0f))) | (below & bitsOf(splat(-2.0f))));
    const Float4 held = u - cycle;
    if (allLanes(absolute(held) <= splat(1.0f)))
        return held;
    Float4 far;
    for (int lane = 0; lane < 4; ++lane)
        far[lane] = wrap(u[lane]);
    return far;
}

template <bool HighQuality, typename T>
inline T shape(T u)
{
    const T u2 = u * u;
    if constexpr (HighQuality)
        return PerinthOsc::kShaperGain * u * (1.0f - 1.5f * u2 + 0.5f * u2 * u2);
    else
        return PerinthOsc::kShaperGain * u * (1.0f - u2);
}

// One step of `osc` with phase shift p, increment shift q and feedback k; the sine part
// goes to `sine` and the mix of the four levels is returned. `wrap` is found for T.
template <bool HighQuality, typename T>
inline T step(PerinthOsc::OscillatorStateOf<T>& osc, T& triangle, T p, T q, T k,
              const PerinthOsc::PartLevelsOf<T>& levels, T& sine)
{
    osc.sinePhase = wrap(osc.sinePhase + q + osc.sineIncrement);
    sine = shape<HighQuality>(wrap(p + osc.sinePhase));
    osc.squarePhase = wrap(osc.squarePhase + q + osc.squareIncrement);
    const T square = shape<HighQuality>(wrap(osc.squareFeedback + p + osc.squarePhase));
    osc.squareFeedback = (1.0f - k) * osc.squareFeedback - k * square * square;
    osc.sawPhase = wrap(osc.sawPhase + q + osc.sawIncrement);
    const T saw = shape<HighQuality>(wrap(p + osc.sawFeedback + osc.sawPhase));
    osc.sawFeedback = k * saw + (1.0f - k) * osc.sawFeedback;
    triangle = (1.0f - osc.squareIncrement) * triangle + osc.squareIncrement * square;
    return levels.sine * sine + levels.square * square + levels.saw * saw + levels.triangle * triangle;
}

} // namespace PerinthGenerator

// One note of the module. Built with the pool on the UI thread; everything else on the audio thread.
// The voices of a module render together: the first voice asked for a span renders it for every
// active voice of the module not yet holding one (lanes of up to four voices alike in shaper and
// oversampling), and each voice then adds its own rendered samples when it is asked.
class PerinthOsc::Voice : public VorOsc::OscVoice {
public:
    enum SmootherIndex {
        kFrequency1, kFrequency2, kSquare1, kSquare2, kSaw1, kSaw2, kTriangle1, kTriangle2, kSine1, kSine2,
        kNumSmoothers
    };
    // The longest span rendered ahead; a longer request is rendered in spans of this.
    static constexpr int kSpan = 512;

    explicit Voice(Vudarar::VoiceOwner* owner);

    // Takes the settings, clears the decimators and what was rendered ahead, then the base start
    // (every value applied).
    void start() override;
    // The base's note-on; then the generators start over, the kernel is chosen and the smoothers settle.
    void noteOn(int channel, int note, int velocity) override;
    void setParameter(int index, float value) override;
    void setSampleRate(float rate) override;
    // Adds the samples rendered ahead for this voice, rendering the next span of the module's
    // voices first when none are left.
    bool render(float** inputs, float** outputs, int start, int length) override;
    void setPitch(std::uint8_t note, float keytrackedNote) override { updateFrequency(keytrackedNote); }
    // The step of the key-tracked note plus glide and bend, through the tuning scale.
    void updateFrequency(float keytrackedNote);

    // Before a span: the pending transpositions, then the filter parameters.
    void prepareSpan();
    // After a span: every smoother snaps within its threshold.
    void finishSpan();
    // Renders `count` ≤ kSpan samples of the voice before its pan into `rendered`, whose first
    // `count` samples hold its noise on entry, for `lanes` (1 … VoiceGroup::kLanes) voices alike.
    using Kernel = void (*)(Voice* const* voices, int lanes, int count);
    Kernel kernel;
    // Oscillator 1 second and first stage, oscillator 2 second and first stage.
    Vudarar::Dsp::Halfband19Decimator<float> decimator1Second;
    Vudarar::Dsp::Halfband19Decimator<float> decimator1First;
    Vudarar::Dsp::Halfband19Decimator<float> decimator2Second;
    Vudarar::Dsp::Halfband19Decimator<float> decimator2First;
    Smoother smoothers[kNumSmoothers];
    Vudarar::Dsp::NoiseSource noise;
    std::int32_t noiseColour = Vudarar::Dsp::NoiseSource::kWhite;
    float triangle1 = 0.0f;
    float triangle2 = 0.0f;
    float sawSign1 = -1.0f;
    float sawSign2 = -1.0f;
    bool linearFm = true;
    OscillatorState oscillator1;
    OscillatorState oscillator2;
    Ruvaze::KernelParams filter1Parameters;
    Ruvaze::KernelParams filter2Parameters;
    Ruvaze::VASVFilter filter1;
    Ruvaze::VADizizFilter filter2;
    float baseFrequency1 = 1.0f;
    float baseFrequency2 = 1.0f;
    bool pitchChanged1 = false;
    bool pitchChanged2 = false;
    float ratio1 = 1.0f;
    float ratio2 = 1.0f;
    bool highQuality = false;
    int oversampling = 1;
    float oversamplingReciprocal = 1.0f;
    float feedback = 0.0f;
    float output1[kMaxOversampling] = {};
    float output2[kMaxOversampling] = {};
    // Samples rendered ahead; those from `renderedStart` to `renderedEnd` are still to be added.
    float rendered[kSpan] = {};
    int renderedStart = 0;
    int renderedEnd = 0;

    // The kernel of a shaper and an oversampling factor (1, 2 or 4; others give 1).
    static Kernel kernelFor(bool highQuality, int oversampling);
    // The value of parameter `index`, or `missing` when the module holds no value for it.
    float valueOr(int index, float missing) const;

protected:
    void updateTransposition(int first, float& ratio, float baseFrequency, Smoother& smoother);
};

// The picture of one oscillator: drawn at once and again at every new version. UI thread.
class PerinthOsc::WaveformProvider : public Vudarar::SampleProvider {
public:
    WaveformProvider(PerinthOsc& module, int index, std::size_t numSamples, float cycles);

    std::size_t getNumSamples() const override { return samples.size(); }
    float getSample(std::size_t index) const override { return index < samples.size() ? samples[index] : 0.0f; }
    void refresh() override;

private:
    PerinthOsc& module;
    int index;
    float cycles;
    std::vector<float> samples;
};

} // namespace Vor::Osc
