/*
 * Splits a stereo signal into two, three or four frequency bands, runs each band through its own
 * effect group and blends the sum with the dry input. A constant layout per kind gives the band
 * names, state keys, frequency ranges and parameter rows, so one module class and one settings
 * class serve the three kinds. The audio path differs by the network type given to CrossoverVoice.
 * A parameter change only flags its crossover point; the next rendered piece recomputes that
 * point's filters, splits into the module's scratch pairs, runs the groups in place and sums them.
 */
#include "engine/modules/effects/routing/CrossoverEffects.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {

namespace {

// Bands are listed from low to high, and this order is shared: entry b belongs to scratch channels
// 2b and 2b + 1 written by the network, and to solo number b + 1. The state keys are stored in
// programs, so renaming one loses the groups saved under it.
const BandGroupsEffect::Band kTwoBands[] = {
    { "Low Processor", "_LOW", "low" },
    { "Hi Processor", "_HI", "hi" },
};
const BandGroupsEffect::Band kThreeBands[] = {
    { "Low Processor", "_LOW", "low" },
    { "Mid Processor", "_MID", "mid" },
    { "Hi Processor", "_HI", "hi" },
};
const BandGroupsEffect::Band kFourBands[] = {
    { "Low Processor", "_LOW", "low" },
    { "Mid1 Processor", "_MID1", "Mid1" },
    { "Mid2 Processor", "_MID2", "Mid2" },
    { "Hi Processor", "_HI", "hi" },
};

// Key and default for the lowest and then the highest frequency a point's parameter reaches. At
// 0.5 the two-band point lies at 100 + 0.5 * 6900 = 3550 Hz.
const CrossoverLayout::Point kTwoBandPoints[] = {
    { "minFreq", 100.0f, "maxFreq", 7000.0f },
};
const CrossoverLayout::Point kThreeBandPoints[] = {
    { "minLow", 100.0f, "maxLow", 2000.0f },
    { "minHigh", 2500.0f, "maxHigh", 5000.0f },
};
const CrossoverLayout::Point kFourBandPoints[] = {
    { "minLowFreq", 20.0f, "maxLowFreq", 500.0f },
    { "minMidFreq", 700.0f, "maxMidFreq", 3500.0f },
    { "minHiFreq", 4000.0f, "maxHiFreq", 8000.0f },
};

// One entry more than the layout has bands, since soloText() indexes these with 0 for no solo up
// to the band count.
const char* const kTwoBandSoloNames[] = { "OFF", "Low", "Hi" };
const char* const kThreeBandSoloNames[] = { "OFF", "Low", "Mid", "Hi" };
const char* const kFourBandSoloNames[] = { "OFF", "Low", "Mid1", "Mid2", "Hi" };

constexpr const char* kSoloName = "Soloed Band";
namespace CrossoverEffectsHelpers {
constexpr float kHalf = 0.5f;
} // namespace CrossoverEffectsHelpers

// The rows of each layout: a frequency per crossover point, then "Soloed Band".
using CrossoverTable = VorParameterTable;
// A template for the frequency rows; the layouts give it a name and, where needed, a default.
constexpr VorParameterRow kPointRow = row("").shownBy(&CrossoverTable::member<CrossoverEffect, &CrossoverEffect::frequencyText>);
constexpr VorParameterRow kSoloRow = row(kSoloName).shownBy(&CrossoverTable::member<CrossoverEffect, &CrossoverEffect::soloText>);
constexpr VorParameterRow kTwoBandRows[] = {
    kPointRow.named("Frequency").byDefault(CrossoverEffectsHelpers::kHalf),
    kSoloRow,
};
constexpr VorParameterRow kThreeBandRows[] = {
    kPointRow.named("Low"),
    kPointRow.named("Hi"),
    kSoloRow,
};
constexpr VorParameterRow kFourBandRows[] = {
    kPointRow.named("Low").byDefault(CrossoverEffectsHelpers::kHalf),
    kPointRow.named("Mid").byDefault(CrossoverEffectsHelpers::kHalf),
    kPointRow.named("Hi").byDefault(CrossoverEffectsHelpers::kHalf),
    kSoloRow,
};
// Parameter indices are turned into point indices by subtracting kFirstPointParameter, so the
// point rows have to come first and match the points in number and order.
static_assert(std::size(kTwoBandRows) == std::size(kTwoBandPoints) + 1, "a row per point, then the solo row");
static_assert(std::size(kThreeBandRows) == std::size(kThreeBandPoints) + 1, "a row per point, then the solo row");
static_assert(std::size(kFourBandRows) == std::size(kFourBandPoints) + 1, "a row per point, then the solo row");
constexpr CrossoverTable kTwoBandTable(CrossoverEffect::kFirstPointParameter, kTwoBandRows);
constexpr CrossoverTable kThreeBandTable(CrossoverEffect::kFirstPointParameter, kThreeBandRows);
constexpr CrossoverTable kFourBandTable(CrossoverEffect::kFirstPointParameter, kFourBandRows);

} // namespace

// Each layout has one crossover point fewer than it has bands. The flag chooses the coefficient
// setting: true for "precision", false for "approximateCutoff".
const CrossoverLayout Crossover2BandsEffect::kLayout = { kTag, kTwoBands, 2, kTwoBandPoints, 1, kTwoBandSoloNames,
                                                         true, kTwoBandTable };
const CrossoverLayout Crossover3BandsEffect::kLayout = { kTag, kThreeBands, 3, kThreeBandPoints, 2, kThreeBandSoloNames,
                                                         false, kThreeBandTable };
const CrossoverLayout Crossover4BandsEffect::kLayout = { kTag, kFourBands, 4, kFourBandPoints, 3, kFourBandSoloNames,
                                                         true, kFourBandTable };

// ---- Module

CrossoverEffect::CrossoverEffect(IVorInstrument* instrument, const std::string& uid, const CrossoverLayout& kind)
    : BandGroupsEffect(instrument, uid, kind.bands, kind.numBands)
    , layout(kind)
    , crossoverSettings(std::make_unique<CrossoverSettings>(kind))
{
    // The settings have to be in place before frequencies can be worked out, since the ranges live
    // there. Virtual calls made here reach the overrides of this class or its bases, not those of
    // the derived kinds, so what they need has to come from the layout.
    settings = crossoverSettings.get();
    resizeParameters(getNumParameters());
    for (int p = 0; p < layout.numPoints; ++p)
        setParameter(kFirstPointParameter + p, getParameterDefault(kFirstPointParameter + p));
}

// The owned settings go before the base destructor runs, so the base's pointer to them is cleared
// first.
CrossoverEffect::~CrossoverEffect() { settings = nullptr; }

// The layout's tag picks the record, so the kinds need no override of their own.
const VorPluginInfo* CrossoverEffect::getPluginInfo() { return findBuiltInPluginInfo(layout.tag); }

const VorParameterTable& CrossoverEffect::getParameterTable() { return layout.parameters; }

std::string CrossoverEffect::frequencyText(int index, float value)
{
    return Vudarar::formatFrequency(frequencyOf(index - kFirstPointParameter, value));
}

std::string CrossoverEffect::soloText(int, float value) { return layout.soloNames[soloedBandOf(value)]; }

int CrossoverEffect::soloedBandOf(float value) const
{
    // Rounds to the nearest of numBands + 1 steps. With three bands 0.5 gives 3 * 0.5 + 0.5 = 2,
    // the mid band, and 1.2 gives 4.1, which is limited to 3.
    const float scaled = static_cast<float>(layout.numBands) * value + CrossoverEffectsHelpers::kHalf;
    // Written as a negation so that NaN also ends up as 0, no solo, and isn't cast to int.
    if (!(scaled >= 0.0f))
        return 0;
    return std::min(static_cast<int>(scaled), layout.numBands);
}

float CrossoverEffect::frequencyOf(int point, float value) const
{
    const float low = crossoverSettings->minFrequency[point].load(std::memory_order_relaxed);
    const float high = crossoverSettings->maxFrequency[point].load(std::memory_order_relaxed);
    // Linear in Hz between the two settings: in the three-band default ranges, 0.2 on the second
    // point gives 2500 + 0.2 * 2500 = 3000 Hz.
    return low + value * (high - low);
}

// ---- Settings

namespace {

using CrossoverSettingsTable = Vudarar::SettingsTable<CrossoverEffect::CrossoverSettings>;

// The coefficient setting: two and four bands store "precision", three bands "approximateCutoff".
const CrossoverSettingsTable& precisionTable()
{
    using S = CrossoverEffect::CrossoverSettings;
    static const CrossoverSettingsTable table = {
        CrossoverSettingsTable::integer(CrossoverEffect::kPrecisionKey, &S::precision, 0, Vudarar::IntegerRule::Whole),
    };
    return table;
}

const CrossoverSettingsTable& approximateCutoffTable()
{
    using S = CrossoverEffect::CrossoverSettings;
    static const CrossoverSettingsTable table = {
        CrossoverSettingsTable::flag(CrossoverEffect::kApproximateCutoffKey, &S::approximateCutoff, false),
    };
    return table;
}

// Decides which single key is saved and loaded for a layout; the other field stays at its default.
const CrossoverSettingsTable& coefficientTable(const CrossoverLayout& layout)
{
    return layout.usesPrecision ? precisionTable() : approximateCutoffTable();
}

} // namespace

// `layout` has to be set before the reset, which reads the default frequencies from it.
CrossoverEffect::CrossoverSettings::CrossoverSettings(const CrossoverLayout& kind) : layout(kind) { resetToDefaults(); }

// The crossover points' keys are the layout's: they are read and written here, the
// coefficient setting by its table.
void CrossoverEffect::CrossoverSettings::getState(picojson::value& value)
{
    value = picojson::value(picojson::object {});
    coefficientTable(layout).write(*this, value);
    auto& members = value.get<picojson::object>();
    for (int p = 0; p < layout.numPoints; ++p) {
        members[layout.points[p].minKey] =
            picojson::value(static_cast<double>(minFrequency[p].load(std::memory_order_relaxed)));
        members[layout.points[p].maxKey] =
            picojson::value(static_cast<double>(maxFrequency[p].load(std::memory_order_relaxed)));
    }
}

bool CrossoverEffect::CrossoverSettings::setState(const picojson::value& value)
{
    // Checked before anything changes, so a value that isn't an object leaves the current settings
    // as they were.
    if (!value.is<picojson::object>())
        return false;
    // Clears earlier values first, so that a key missing from the state ends up at its default.
    resetToDefaults();
    const Vudarar::SettingsReader reader(value);
    for (int p = 0; p < layout.numPoints; ++p) {
        reader.readAtomic(layout.points[p].minKey, minFrequency[p], Vudarar::NumberRule::Finite);
        reader.readAtomic(layout.points[p].maxKey, maxFrequency[p], Vudarar::NumberRule::Finite);
    }
    coefficientTable(layout).read(*this, value);
    return true;
}

void CrossoverEffect::CrossoverSettings::resetToDefaults()
{
    for (int p = 0; p < CrossoverLayout::kMaxPoints; ++p) {
        // The layout's array holds numPoints entries, so slots beyond it get 0 instead of being
        // read from there.
        const bool used = p < layout.numPoints;
        minFrequency[p].store(used ? layout.points[p].minDefault : 0.0f, std::memory_order_relaxed);
        maxFrequency[p].store(used ? layout.points[p].maxDefault : 0.0f, std::memory_order_relaxed);
    }
    // Both coefficient fields are reset whatever the layout, so the one it doesn't store has a
    // defined value too.
    precisionTable().reset(*this);
    approximateCutoffTable().reset(*this);
}

// ---- Band-split networks

ThreeBandSplit::ThreeBandSplit()
{
    // Even sections are the high-passes. Sections 0 and 1 split at the first point; 2 and 3, and
    // again 4 and 5, split at the second.
    for (int s = 0; s < 6; s += 2)
        sections[s].highPass = true;
}

void ThreeBandSplit::setPoint(int point, float frequency, const CrossoverEffect& effect)
{
    // The cutoff as a fraction of the sample rate: 2400 Hz at 48000 Hz gives 0.05.
    float x = frequency * effect.getSamplePeriod();
    if (x > kMaxCutoffRatio)
        x = kMaxCutoffRatio;
    // Catches NaN as well as negative values, since NaN passes the upper limit check unchanged.
    if (!(x >= 0.0f))
        x = 0.0f;
    const bool exactSine =
        !effect.getCrossoverSettings().approximateCutoff.load(std::memory_order_relaxed);
    // The first point drives sections 0 and 1, the second point sections 2 to 5. The four must
    // share one cutoff, or the low band's phase would no longer follow the other two.
    const int first = point == 0 ? 0 : 2;
    const int last = point == 0 ? 2 : 6;
    for (int s = first; s < last; ++s) {
        sections[s].cutoff = x;
        sections[s].resonance = 0.0f;
        // Runs after cutoff and resonance are set, as the coefficients are derived from them.
        sections[s].updateCoefficients(exactSine);
    }
}

// Sections keep filter state per channel, so this has to run once per sample, in order. The part
// above the first point is split again into high (pairs 4 and 5) and mid (pairs 2 and 3).
void ThreeBandSplit::split(float left, float right, float** pairs, int index)
{
    const float aLeft = sections[0].process(0, left);
    const float aRight = sections[0].process(1, right);
    const float bLeft = sections[1].process(0, left);
    const float bRight = sections[1].process(1, right);
    pairs[4][index] = sections[2].process(0, aLeft);
    pairs[5][index] = sections[2].process(1, aRight);
    pairs[2][index] = sections[3].process(0, aLeft);
    pairs[3][index] = sections[3].process(1, aRight);
    // The low band passes both filters of the second crossover and is summed again, so it takes on
    // that crossover's phase shift like the mid and high bands and adds up with them.
    pairs[0][index] = sections[4].process(0, bLeft) + sections[5].process(0, bLeft);
    pairs[1][index] = sections[4].process(1, bRight) + sections[5].process(1, bRight);
}

void ThreeBandSplit::clear()
{
    for (Section& section : sections)
        section.clear();
}

namespace {

long precisionOf(const CrossoverEffect& effect)
{
    return static_cast<long>(effect.getCrossoverSettings().precision.load(std::memory_order_relaxed));
}

} // namespace

// The point index is ignored because this network has a single crossover.
void TwoBandSplit::setPoint(int, float frequency, const CrossoverEffect& effect)
{
    splitter.setCutoff(frequency, effect.getSampleRate(), precisionOf(effect));
}

void TwoBandSplit::split(float left, float right, float** pairs, int index)
{
    const Vudarar::Dsp::LinkwitzRileySplit::Output out = splitter.process(left, right);
    pairs[0][index] = out.lowLeft;
    pairs[1][index] = out.lowRight;
    pairs[2][index] = out.highLeft;
    pairs[3][index] = out.highRight;
}

void FourBandSplit::setPoint(int point, float frequency, const CrossoverEffect& effect)
{
    // Points are numbered by rising frequency, splits by their place in the tree, where split 0
    // divides the whole signal. The table translates between the two.
    splits[kSplitOfPoint[point]].setCutoff(frequency, effect.getSampleRate(), precisionOf(effect));
}

void FourBandSplit::split(float left, float right, float** pairs, int index)
{
    // The first split halves the spectrum, then splits 1 and 2 divide the lower and upper half.
    // The outputs land in band order, low to high.
    const Vudarar::Dsp::LinkwitzRileySplit::Output halves = splits[0].process(left, right);
    const Vudarar::Dsp::LinkwitzRileySplit::Output lower = splits[1].process(halves.lowLeft, halves.lowRight);
    const Vudarar::Dsp::LinkwitzRileySplit::Output upper = splits[2].process(halves.highLeft, halves.highRight);
    pairs[0][index] = lower.lowLeft;
    pairs[1][index] = lower.lowRight;
    pairs[2][index] = lower.highLeft;
    pairs[3][index] = lower.highRight;
    pairs[4][index] = upper.lowLeft;
    pairs[5][index] = upper.lowRight;
    pairs[6][index] = upper.highLeft;
    pairs[7][index] = upper.highRight;
}

void FourBandSplit::clear()
{
    for (Vudarar::Dsp::LinkwitzRileySplit& split : splits)
        split.clear();
}

// ---- Voice

template <typename Network>
CrossoverVoice<Network>::CrossoverVoice(Vudarar::VoiceOwner* owner) : BandGroupsEffect::BandVoice(owner)
{
    // Flags every point so that the first piece computes the filters before it uses them.
    for (std::atomic<bool>& changed : pointChanged)
        changed.store(true, std::memory_order_relaxed);
}

template <typename Network>
void CrossoverVoice<Network>::setParameter(int index, float value)
{
    BandGroupsEffect::BandVoice::setParameter(index, value);
    const CrossoverEffect* crossover = getCrossover();
    const int point = index - CrossoverEffect::kFirstPointParameter;
    // The point is flagged and `value` isn't used for it: renderPiece() fetches the modulated
    // value itself, so several changes before one piece cost one recomputation.
    if (point >= 0 && point < crossover->getLayout().numPoints)
        pointChanged[point].store(true, std::memory_order_relaxed);
    else if (index == crossover->getSoloParameter())
        soloedBand = crossover->soloedBandOf(value);
}

template <typename Network>
void CrossoverVoice<Network>::setSampleRate(float rate)
{
    // Cutoffs depend on the sample rate, so the points are flagged for recomputing at the next
    // piece, after the base has taken the new rate. The filter memory belongs to the old rate and
    // is dropped.
    for (std::atomic<bool>& changed : pointChanged)
        changed.store(true, std::memory_order_relaxed);
    network.clear();
    BandGroupsEffect::BandVoice::setSampleRate(rate);
}

template <typename Network>
void CrossoverVoice<Network>::clear()
{
    BandGroupsEffect::BandVoice::clear();
    // No point is flagged here, so the network's clear() has to keep the coefficients and drop
    // just the signal memory.
    network.clear();
}

template <typename Network>
void CrossoverVoice<Network>::renderPiece(float** inputs, float** outputs, int start, int length)
{
    CrossoverEffect* crossover = getCrossover();
    // The point count comes from the layout but the band count from Network::kBands, so a kind has
    // to pair a layout with the network of the same size.
    const int points = crossover->getLayout().numPoints;
    for (int p = 0; p < points; ++p) {
        // Reads and clears the flag in one step: a change that arrives after the exchange sets it
        // again and is picked up by the next piece.
        if (pointChanged[p].exchange(false, std::memory_order_relaxed))
            network.setPoint(
                p, crossover->frequencyOf(p, getModulationValue(CrossoverEffect::kFirstPointParameter + p)), *crossover);
    }
    const float w = dryWet();
    // The band pairs lie one after another, so band b is at pairs[2 * b] and pairs[2 * b + 1].
    // They are filled from index 0, while inputs and outputs are offset by `start`.
    float** pairs = crossover->getBandPair(0);
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    // The split runs for every band even under solo, so the filters stay continuous when the solo
    // ends.
    for (int i = 0; i < length; ++i)
        network.split(inLeft[i], inRight[i], pairs, i);

    for (int band = 0; band < Network::kBands; ++band) {
        // With soloedBand 2, band 1 is run and the others are zeroed. Their voices aren't run for
        // this piece.
        if (soloedBand != 0 && soloedBand != band + 1) {
            float** pair = crossover->getBandPair(band);
            std::fill_n(pair[0], length, 0.0f);
            std::fill_n(pair[1], length, 0.0f);
            continue;
        }
        // The pair is also the bypass input, so a bypassed group is given its own band and not the
        // full signal.
        runBand(band, crossover->getBandPair(band), 0, length);
    }

    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    for (int i = 0; i < length; ++i) {
        float sumLeft = pairs[0][i];
        float sumRight = pairs[1][i];
        for (int band = 1; band < Network::kBands; ++band) {
            sumLeft += pairs[2 * band][i];
            sumRight += pairs[2 * band + 1][i];
        }
        // Both inputs are read before either output is written, so the mix also works when outputs
        // and inputs share buffers.
        const float left = inLeft[i];
        const float right = inRight[i];
        // A `w` of 0 returns the input and 1 the sum of the bands. With input 0.5, sum 0.9 and `w`
        // 0.25 the result is 0.6.
        outLeft[i] = left + (sumLeft - left) * w;
        outRight[i] = right + (sumRight - right) * w;
    }
}

// The member templates are defined in this source file, so a network used by code elsewhere needs
// its instantiation here to link.
template class CrossoverVoice<TwoBandSplit>;
template class CrossoverVoice<ThreeBandSplit>;
template class CrossoverVoice<FourBandSplit>;

// ---- Kinds

Crossover2BandsEffect::Crossover2BandsEffect(IVorInstrument* instrument, const std::string& uid)
    : CrossoverEffect(instrument, uid, kLayout)
{
}

std::unique_ptr<Vudarar::IVoiceManager> Crossover2BandsEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

Crossover3BandsEffect::Crossover3BandsEffect(IVorInstrument* instrument, const std::string& uid)
    : CrossoverEffect(instrument, uid, kLayout)
{
}

std::unique_ptr<Vudarar::IVoiceManager> Crossover3BandsEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

Crossover4BandsEffect::Crossover4BandsEffect(IVorInstrument* instrument, const std::string& uid)
    : CrossoverEffect(instrument, uid, kLayout)
{
}

std::unique_ptr<Vudarar::IVoiceManager> Crossover4BandsEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

} // namespace Vor
