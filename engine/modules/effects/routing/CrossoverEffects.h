#pragma once
// The crossovers: split the stereo input into two, three or four frequency bands, run each
// band through an FX group of its own, sum the bands and mix the sum with the input by
// "Dry/Wet". "Soloed Band" lets one band through alone. Built on the UI thread; voices
// render on the audio thread.

#include "dsp/filters/ButterFilter.h"
#include "dsp/filters/LinkwitzRileySplit.h"
#include "engine/modules/effects/routing/BandGroupsEffect.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vor {

// What tells one crossover kind from another: its bands, its crossover points with their
// settings keys, its coefficient setting and its parameters' rows.
struct CrossoverLayout {
    static constexpr int kMaxPoints = 3;

    struct Point {
        const char* minKey;
        float minDefault;
        const char* maxKey;
        float maxDefault;
    };

    const char* tag;
    const BandGroupsEffect::Band* bands;
    int numBands;
    const Point* points;
    int numPoints;
    // Display texts of "Soloed Band", numBands + 1 of them ("OFF" first).
    const char* const* soloNames;
    // "precision" (two and four bands) or "approximateCutoff" (three bands).
    bool usesPrecision;
    // A frequency row per point, then "Soloed Band".
    const VorParameterTable& parameters;
};

class CrossoverEffect : public BandGroupsEffect {
public:
    class CrossoverSettings;

    static constexpr const char* kPrecisionKey = "precision";
    static constexpr const char* kApproximateCutoffKey = "approximateCutoff";
    static constexpr int kFirstPointParameter = 5;

    CrossoverEffect(IVorInstrument* instrument, const std::string& uid, const CrossoverLayout& layout);
    ~CrossoverEffect() override;

    int getNumParameters() override { return getSoloParameter() + 1; }
    // The layout's rows.
    const VorParameterTable& getParameterTable() override;
    // Frequencies by the frequency rule; "Soloed Band" by band name.
    std::string frequencyText(int index, float value);
    std::string soloText(int index, float value);
    const VorPluginInfo* getPluginInfo() override;

    const CrossoverLayout& getLayout() const { return layout; }
    int getSoloParameter() const { return kFirstPointParameter + layout.numPoints; }
    // The soloed band (0: none) of a "Soloed Band" value.
    int soloedBandOf(float value) const;
    // Hz of point `point` at parameter value `value`, from the current settings.
    float frequencyOf(int point, float value) const;
    CrossoverSettings& getCrossoverSettings() { return *crossoverSettings; }
    const CrossoverSettings& getCrossoverSettings() const { return *crossoverSettings; }

private:
    const CrossoverLayout& layout;
    std::unique_ptr<CrossoverSettings> crossoverSettings;
};

// The frequency ranges of the points and the coefficient setting, under "pluginSettings".
// Relaxed atomics written on the UI thread and read by voices.
class CrossoverEffect::CrossoverSettings : public VorPlugin::Settings {
public:
    explicit CrossoverSettings(const CrossoverLayout& layout);

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override;
    // Defaults first, then each present key; a number that is not finite keeps its default.
    bool setState(const picojson::value& value) override;
    void resetToDefaults() override;

    std::atomic<float> minFrequency[CrossoverLayout::kMaxPoints];
    std::atomic<float> maxFrequency[CrossoverLayout::kMaxPoints];
    std::atomic<std::int64_t> precision { 0 };
    std::atomic<bool> approximateCutoff { false };

private:
    const CrossoverLayout& layout;
};

// The voice of every crossover: coefficient updates for changed points, the split into the
// band pairs, each band's group in place (unless soloed out), the band sum mixed with the
// input. `Network` is the kind's band-split filter. Audio thread.
template <typename Network>
class CrossoverVoice : public BandGroupsEffect::BandVoice {
public:
    explicit CrossoverVoice(Vudarar::VoiceOwner* owner);

    void setParameter(int index, float value) override;
    void setSampleRate(float rate) override;
    // Zeroes the filter states; the coefficients stay.
    void clear() override;
    void reset() override { clear(); }

    int getSoloedBand() const { return soloedBand; }
    const Network& getNetwork() const { return network; }

protected:
    void renderPiece(float** inputs, float** outputs, int start, int length) override;

private:
    CrossoverEffect* getCrossover() const { return static_cast<CrossoverEffect*>(module); }

    Network network;
    std::atomic<bool> pointChanged[CrossoverLayout::kMaxPoints];
    int soloedBand = 0;
};

// Three bands: two Butterworth 24 dB pairs, the low band through the allpass of the high point.
class ThreeBandSplit {
public:
    static constexpr int kBands = 3;
    static constexpr float kMaxCutoffRatio = 0.499f;
    using Section = Vudarar::Dsp::ButterFilter<float, float, 2>;

    ThreeBandSplit();
    // Point 0 is "Low", point 1 "Hi"; `frequency` in Hz.
    void setPoint(int point, float frequency, const CrossoverEffect& effect);
    // Left and right into the band pairs (low first) at `index`.
    void split(float left, float right, float** pairs, int index);
    void clear();

    Section sections[6];
};

// Two bands: one Linkwitz-Riley split.
class TwoBandSplit {
public:
    static constexpr int kBands = 2;

    void setPoint(int point, float frequency, const CrossoverEffect& effect);
    void split(float left, float right, float** pairs, int index);
    void clear() { splitter.clear(); }

    Vudarar::Dsp::LinkwitzRileySplit splitter;
};

// Four bands: a tree of three Linkwitz-Riley splits (middle point first), no phase compensation.
class FourBandSplit {
public:
    static constexpr int kBands = 4;
    // The split of each point ("Low", "Mid", "Hi").
    static constexpr int kSplitOfPoint[3] = { 1, 0, 2 };

    void setPoint(int point, float frequency, const CrossoverEffect& effect);
    void split(float left, float right, float** pairs, int index);
    void clear();

    Vudarar::Dsp::LinkwitzRileySplit splits[3];
};

class Crossover2BandsEffect : public CrossoverEffect {
public:
    using Voice = CrossoverVoice<TwoBandSplit>;
    static constexpr const char* kTag = "@Crossover2";
    static const CrossoverLayout kLayout;

    Crossover2BandsEffect(IVorInstrument* instrument, const std::string& uid);
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
};

class Crossover3BandsEffect : public CrossoverEffect {
public:
    using Voice = CrossoverVoice<ThreeBandSplit>;
    static constexpr const char* kTag = "@Crossover";
    static const CrossoverLayout kLayout;

    Crossover3BandsEffect(IVorInstrument* instrument, const std::string& uid);
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
};

class Crossover4BandsEffect : public CrossoverEffect {
public:
    using Voice = CrossoverVoice<FourBandSplit>;
    static constexpr const char* kTag = "@Crossover4";
    static const CrossoverLayout kLayout;

    Crossover4BandsEffect(IVorInstrument* instrument, const std::string& uid);
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override;
};

} // namespace Vor
