/*
 * Computes a compressor's gain from its stereo input and publishes it, while the audio itself
 * passes through unscaled. The voice's render writes one linear gain per sample, makeup included,
 * into the module's gainBuffer, then stores the number of usable entries in gainCount for the
 * linked gains, and reports RMS and gain reduction as Zmod outputs. The module converts normalized
 * parameters to ms, dB and slopes through limits held in the settings, and the texts, the drawn
 * curve and the voice share these conversions. Slope and makeup glide towards targets, which clear
 * and settingsChanged apply at once.
 */
#include "engine/modules/effects/builtin/levels/SidechainCompressorEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/IVorInstrument.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "engine/modules/effects/builtin/levels/RuvazeLimiterEffect.h"
#include "engine/modules/effects/StereoPassThrough.h"
#include "framework/state/SettingsTable.h"
#include "framework/ui/SampleProvider.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace Vor {

namespace {

using Gain = Vudarar::Dsp::SidechainGainComputer;

namespace SidechainCompressorEffectHelpers {
constexpr float kMsToSeconds = 0.001f;
constexpr float kPercent = 100.0f;
// Does not clamp, and low may be the larger end, as it can be for the slopes.
float lerp(float low, float high, float value) { return low + value * (high - low); }
} // namespace SidechainCompressorEffectHelpers
// Start of the running minimum in render, set far above a usual gain in dB so that the first
// sample replaces it.
constexpr float kNoReductionYet = 100000.0f;
constexpr float kUnity = 1.0f;
constexpr int kKneeTextSize = 32;

// The curve a panel shows: each point computed when asked, from the module's stored values.
class CurveProvider : public Vudarar::SampleProvider {
public:
    CurveProvider(SidechainCompressorEffect& module, std::size_t numPoints) : module(module), numPoints(numPoints)
    {
        peakMode = kPeakEither;
        const std::uint32_t version = module.getWaveformVersion();
        // A version of 0 is not copied, so dataVersion then keeps its initial value.
        if (version != 0)
            dataVersion = static_cast<std::int32_t>(version);
    }

    std::size_t getNumSamples() const override { return numPoints; }
    float getSample(std::size_t index) const override { return module.curvePoint(index, numPoints); }
    std::int32_t getPeakPolarities() const override { return 0; }

private:
    // Not owned: the module has to outlive the provider, because reading a point calls back into
    // it.
    SidechainCompressorEffect& module;
    std::size_t numPoints;
};

} // namespace

// ---- Settings

using CompressorSettings = SidechainCompressorEffect::VorSidechainCompressorSettings;

namespace {

using CompressorTable = Vudarar::SettingsTable<CompressorSettings>;

const CompressorTable& compressorTable()
{
    using S = CompressorSettings;
    constexpr auto kFinite = Vudarar::NumberRule::Finite;
    // These defaults also apply to keys a stored state lacks, except legacyRatio, which setState
    // presets itself. The slopes are not listed because they are derived from the ratios and not
    // stored.
    static const CompressorTable table = {
        CompressorTable::flag("legacyRatio", &S::legacyRatio, false),
        CompressorTable::number("minAttack", &S::minAttack, 0.0f, kFinite),
        CompressorTable::number("maxAttack", &S::maxAttack, 150.0f, kFinite),
        CompressorTable::number("minRelease", &S::minRelease, 10.0f, kFinite),
        CompressorTable::number("maxRelease", &S::maxRelease, 300.0f, kFinite),
        CompressorTable::number("minWindow", &S::minWindow, 1.0f, kFinite),
        CompressorTable::number("maxWindow", &S::maxWindow, 10.0f, kFinite),
        CompressorTable::number("minThreshold", &S::minThreshold, -36.0f, kFinite),
        CompressorTable::number("gainScale", &S::gainScale, 0.0f, kFinite),
        CompressorTable::number("autogainDezipper", &S::autogainDezipper, 0.0f, kFinite),
        CompressorTable::number("ratioDezipper", &S::ratioDezipper, 0.0f, kFinite),
        CompressorTable::number("minRatio", &S::minRatio, 1.0f, kFinite),
        CompressorTable::number("maxRatio", &S::maxRatio, 4.0f, kFinite),
        CompressorTable::number("minMakeupGain", &S::minMakeupGain, 0.5f, kFinite),
        CompressorTable::number("maxMakeupGain", &S::maxMakeupGain, 1.0f, kFinite),
        CompressorTable::number("minRange", &S::minRange, -100.0f, kFinite),
        CompressorTable::number("maxRange", &S::maxRange, -30.0f, kFinite),
        CompressorTable::number("maxKneeDb", &S::maxKneeDb, 30.0f, kFinite),
        CompressorTable::number("rmsZmodScale", &S::rmsZmodScale, 1.0f, kFinite),
        CompressorTable::number("uiLowRange", &S::uiLowRange, -90.0f, kFinite),
        CompressorTable::number("uiHighRange", &S::uiHighRange, 1.0f, kFinite),
    };
    return table;
}

} // namespace

void CompressorSettings::getState(picojson::value& value) { compressorTable().write(*this, value); }

bool CompressorSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    // Stored states without the key come from before the knob's direction was turned round.
    legacyRatio.store(true, std::memory_order_relaxed);
    // Has to follow the store above, so that a legacyRatio key in the state overrides the preset.
    compressorTable().read(*this, value);
    // A ratio that gives no finite positive slope keeps its default.
    const auto slopeOf = [](float ratio, float fallback) {
        // A ratio of 4 gives 0.25. The test below rejects zero and negative ratios, and also
        // ratios so small that the reciprocal overflows to infinity.
        const float slope = 1.0f / ratio;
        return ratio > 0.0f && std::isfinite(slope) ? slope : fallback;
    };
    // Named after the ratio it comes from, so minSlope is normally the larger number: ratios 1 and
    // 4 give slopes 1 and 0.25.
    minSlope.store(slopeOf(get(minRatio), kDefaultMinSlope), std::memory_order_relaxed);
    maxSlope.store(slopeOf(get(maxRatio), kDefaultMaxSlope), std::memory_order_relaxed);
    return true;
}

void CompressorSettings::resetToDefaults()
{
    compressorTable().reset(*this);
    // The table does not cover the slopes, so they need their own reset.
    minSlope.store(kDefaultMinSlope, std::memory_order_relaxed);
    maxSlope.store(kDefaultMaxSlope, std::memory_order_relaxed);
}

// ---- Module

SidechainCompressorEffect::SidechainCompressorEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid),
      gainBuffer(static_cast<std::size_t>(
                     std::max(static_cast<int>(getControlPeriod()), ParallelEffectChain::kMinScratchFrames)),
                 kUnity)
{
    // render sets these outputs by index, so the order of the two calls has to agree with
    // kRmsOutput and kReductionOutput.
    addZmodOutput("RMS", 0.0f);
    addZmodOutput("Gain Reduction", 0.0f);
    compressorSettings = std::make_unique<VorSidechainCompressorSettings>();
    settings = compressorSettings.get();
    resizeParameters(kNumParameters);
}

// The settings are freed with this class's members, before the base is destroyed, so the base's
// pointer to them is cleared first.
SidechainCompressorEffect::~SidechainCompressorEffect() { settings = nullptr; }

namespace {

const char* const kSidechainCompressorDirections[] = { "Downwards", "Upwards" };
constexpr float kSidechainCompressorMiddle = 0.5f;
constexpr float kSidechainCompressorFull = 1.0f;

// The boundary value itself counts as downwards; the ratio text, the curve and the voice compare
// the same way.
int directionOf(float value) { return value <= SidechainCompressorEffect::kUpwardsAbove ? 0 : 1; }

std::string autogainText(float value)
{
    if (value == 0.0f)
        return "OFF";
    // Only an exact 0 reads "OFF"; 0.004 rounds to "0 %".
    return fmt::format("{} %", static_cast<long long>(std::nearbyint(value * SidechainCompressorEffectHelpers::kPercent)));
}

} // namespace

const VorParameterTable& SidechainCompressorEffect::getParameterTable()
{
    using Table = VorParameterTable;
    using C = SidechainCompressorEffect;
    // The table is constexpr and shared by the instances, so ranges and normalization go through
    // member functions that read the settings of the instance at hand.
    static constexpr VorParameterRow kSet = row("")
                                                .rangedBy(&Table::memberRange<C, &C::settingsRange>)
                                                .normalizedBy(&Table::memberNormalize<C, &C::normalizedBySettings>);
    static constexpr VorParameterRow kTime = kSet.shownBy(&Table::member<C, &C::timeText>);
    static constexpr VorParameterRow kRows[] = {
        kTime.named("Attack"),
        kTime.named("Release").byDefault(kSidechainCompressorMiddle),
        kTime.named("Window").byDefault(kSidechainCompressorMiddle),
        kSet.named("Threshold").byDefault(kSidechainCompressorMiddle).shownBy(&Table::member<C, &C::thresholdText>),
        row("Ratio")
            .byDefault(kSidechainCompressorMiddle)
            .shownBy(&Table::member<C, &C::ratioText>)
            .normalizedBy(&Table::memberNormalize<C, &C::normalizedBySettings>),
        row("Autogain").byDefault(kSidechainCompressorFull).shownAs(&autogainText),
        kSet.named("Range").shownBy(&Table::member<C, &C::rangeText>),
        row("Upwards").choices(kSidechainCompressorDirections, &directionOf),
        kSet.named("Knee Width").shownBy(&Table::member<C, &C::kneeText>),
    };
    static_assert(std::size(kRows) == kNumParameters - kAttack, "a row per parameter after the base's");
    static constexpr Table kTable(kAttack, kRows);
    return kTable;
}

std::string SidechainCompressorEffect::timeText(int index, float value)
{
    // Window takes the last branch, as the only other row that uses this text.
    const float ms = index == kAttack ? attackMs(value) : index == kRelease ? releaseMs(value) : windowMs(value);
    return RuvazeLimiterEffect::formatTime(ms * SidechainCompressorEffectHelpers::kMsToSeconds);
}

std::string SidechainCompressorEffect::thresholdText(int, float value) { return fmt::format("{:.1f} dB", thresholdDb(value)); }

std::string SidechainCompressorEffect::ratioText(int, float value)
{
    const float s = slopeOf(value);
    // Downwards shows the reciprocal, so a slope of 0.25 reads "4.00:1"; upwards shows the slope
    // itself, "0.25:1". The text therefore depends on the Upwards parameter as well as on the
    // value.
    return fmt::format("{:.2f}:1", getParameter(kUpwards) <= kUpwardsAbove ? 1.0f / s : s);
}

std::string SidechainCompressorEffect::rangeText(int, float value) { return fmt::format("{:.1f} dB", rangeDb(value)); }

std::string SidechainCompressorEffect::kneeText(int, float value)
{
    float knee = kneeDb(value);
    // The negated comparison sends NaN to 0 as well as widths below the narrowest knee.
    if (!(knee >= Gain::kNarrowestKnee))
        knee = 0.0f;
    char text[kKneeTextSize];
    // The size limit cuts the text of an extremely large width instead of writing past the buffer.
    std::snprintf(text, sizeof(text), "%.1f dB", static_cast<double>(knee));
    return text;
}

std::pair<float, float> SidechainCompressorEffect::settingsRange(int index)
{
    const CompressorSettings& s = *compressorSettings;
    switch (index) {
    case kAttack:
        return { s.get(s.minAttack), s.get(s.maxAttack) };
    case kRelease:
        return { s.get(s.minRelease), s.get(s.maxRelease) };
    case kWindow:
        return { s.get(s.minWindow), s.get(s.maxWindow) };
    case kThreshold:
        // Listed from low to high, although the knob runs the other way: value 0 is 0 dB and value
        // 1 is minThreshold.
        return { s.get(s.minThreshold), 0.0f };
    case kRange:
        return { s.get(s.minRange), s.get(s.maxRange) };
    default:
        // Serves Knee Width, the remaining row that asks for a range.
        return { 0.0f, s.get(s.maxKneeDb) };
    }
}

float SidechainCompressorEffect::normalizedBySettings(int index, float value)
{
    const CompressorSettings& s = *compressorSettings;
    // Inverse of lerp: with an attack range of 0 to 150 ms, 75 ms gives 0.5.
    const auto between = [value](float low, float high) { return (value - low) / (high - low); };
    switch (index) {
    case kAttack:
        return between(s.get(s.minAttack), s.get(s.maxAttack));
    case kRelease:
        return between(s.get(s.minRelease), s.get(s.maxRelease));
    case kWindow:
        return between(s.get(s.minWindow), s.get(s.maxWindow));
    case kRange:
        return between(s.get(s.minRange), s.get(s.maxRange));
    case kThreshold:
        // Threshold and knee start at 0 dB, so a plain division undoes their scaling: -18 dB with
        // a minimum of -36 gives 0.5.
        return value / s.get(s.minThreshold);
    case kKneeWidth:
        return value / s.get(s.maxKneeDb);
    default: {
        const bool downward = getParameter(kUpwards) <= kUpwardsAbove;
        // Ratio lands here, and its value is a ratio as shown in the text. Downwards it becomes a
        // slope by taking the reciprocal, with 0 read as slope 1 to avoid dividing by zero.
        const float slope = downward ? (value == 0.0f ? 1.0f : 1.0f / value) : value;
        const float minSlope = s.get(s.minSlope);
        const float maxSlope = s.get(s.maxSlope);
        // Undoes slopeOf, so both have to change together. With slopes 1 and 0.25, a ratio of 1.6
        // is slope 0.625 and n is 0.5; a ratio of 4 gives n = 0, which becomes 1 unless
        // legacyRatio is set.
        const float n = (slope - maxSlope) / (minSlope - maxSlope);
        return s.legacyRatio.load(std::memory_order_relaxed) ? n : 1.0f - n;
    }
    }
}

void SidechainCompressorEffect::setParameter(int index, float value)
{
    // Goes first, so that a panel reacting to the new version computes its curve from the new
    // value. Only parameters that curvePoint reads raise the version; times and autogain do not
    // alter the curve.
    VorEffect::setParameter(index, value);
    switch (index) {
    case kThreshold:
    case kRatio:
    case kRange:
    case kUpwards:
    case kKneeWidth:
        bumpWaveformVersion();
        break;
    default:
        break;
    }
}

void SidechainCompressorEffect::start()
{
    VorEffect::start();
    // Linked gains may read the buffer on the audio thread: refill it while no block renders.
    ScopedProcessingSuspension suspension(ownerInstrument);
    std::fill(gainBuffer.begin(), gainBuffer.end(), kUnity);
    // No gains count as usable until a voice renders. The suspension lasts to the end of the
    // function, so it covers this store too.
    gainCount.store(0, std::memory_order_release);
}

std::unique_ptr<Vudarar::IVoiceManager> SidechainCompressorEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* SidechainCompressorEffect::getPluginInfo() { return builtInRecord<SidechainCompressorEffect>(); }

std::unique_ptr<Vudarar::SampleProvider> SidechainCompressorEffect::getWaveformProvider(int, std::size_t numSamples,
                                                                                        float)
{
    return std::make_unique<CurveProvider>(*this, numSamples);
}

float SidechainCompressorEffect::curvePoint(std::size_t index, std::size_t numPoints)
{
    const CompressorSettings& s = *compressorSettings;
    const float low = s.get(s.uiLowRange);
    const float high = s.get(s.uiHighRange);
    // Written as a negation so that a NaN limit is caught too; it also keeps the division by high
    // - low below from dividing by zero.
    if (numPoints == 0 || !(high > low))
        return 0.0f;
    // Divides by the number of points, not by one less, so the high end is never quite reached.
    // With limits -90 and 1, point 50 of 100 lies at -44.5 dB.
    const float x = static_cast<float>(index) / static_cast<float>(numPoints);
    const float input = SidechainCompressorEffectHelpers::lerp(low, high, x);
    // A separate computer for each point keeps the drawing away from the voices' detectors, and
    // the curve follows the module's parameters, not a voice's state.
    Vudarar::Dsp::SidechainGainComputer computer;
    computer.setThreshold(thresholdDb(getParameter(kThreshold)));
    computer.setSlope(slopeOf(getParameter(kRatio)));
    computer.setRange(rangeDb(getParameter(kRange)));
    computer.setDownward(getParameter(kUpwards) <= kUpwardsAbove);
    computer.setKnee(kneeDb(getParameter(kKneeWidth)));
    bool changes = false;
    const float gain = Gain::staticGain(computer.getLaw(), input, changes);
    // Input plus gain is the output level, placed on the same dB axis as the input. With limits
    // -90 and 1, an input of -20 dB with a gain of -10 dB gives 60 / 91, about 0.66.
    return std::clamp((gain + input - low) / (high - low), 0.0f, 1.0f);
}

float SidechainCompressorEffect::attackMs(float value) const
{
    const CompressorSettings& s = *compressorSettings;
    return SidechainCompressorEffectHelpers::lerp(s.get(s.minAttack), s.get(s.maxAttack), value);
}

float SidechainCompressorEffect::releaseMs(float value) const
{
    const CompressorSettings& s = *compressorSettings;
    return SidechainCompressorEffectHelpers::lerp(s.get(s.minRelease), s.get(s.maxRelease), value);
}

float SidechainCompressorEffect::windowMs(float value) const
{
    const CompressorSettings& s = *compressorSettings;
    return SidechainCompressorEffectHelpers::lerp(s.get(s.minWindow), s.get(s.maxWindow), value);
}

float SidechainCompressorEffect::thresholdDb(float value) const
{
    // Turning the value up lowers the threshold: 0.5 with the default minimum is -18 dB.
    return value * compressorSettings->get(compressorSettings->minThreshold);
}

float SidechainCompressorEffect::slopeOf(float value) const
{
    const CompressorSettings& s = *compressorSettings;
    // legacyRatio selects the knob's direction. With slopes 1 and 0.25, value 1 gives 0.25, but 1
    // when the flag is set. normalizedBySettings and makeupFactorOf have to turn round with it.
    const float v = s.legacyRatio.load(std::memory_order_relaxed) ? value : 1.0f - value;
    return SidechainCompressorEffectHelpers::lerp(s.get(s.maxSlope), s.get(s.minSlope), v);
}

float SidechainCompressorEffect::makeupFactorOf(float value) const
{
    const CompressorSettings& s = *compressorSettings;
    const float v = s.legacyRatio.load(std::memory_order_relaxed) ? value : 1.0f - value;
    // Follows the slope's direction: by default, value 1 gives 0.5 and value 0 gives 1, where
    // updateMakeup adds nothing for the threshold.
    return SidechainCompressorEffectHelpers::lerp(s.get(s.minMakeupGain), s.get(s.maxMakeupGain), v);
}

float SidechainCompressorEffect::rangeDb(float value) const
{
    const CompressorSettings& s = *compressorSettings;
    return SidechainCompressorEffectHelpers::lerp(s.get(s.minRange), s.get(s.maxRange), value);
}

float SidechainCompressorEffect::kneeDb(float value) const
{
    return value * compressorSettings->get(compressorSettings->maxKneeDb);
}

// ---- Voice

SidechainCompressorEffect::Voice::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner)
{
    // The smoothing coefficients have to be in place before render first steps makeup and slope.
    updateCoefficients();
}

void SidechainCompressorEffect::Voice::setParameter(int index, float value)
{
    SidechainCompressorEffect* c = compressor();
    const float rate = c->getSampleRate();
    switch (index) {
    case kAttack:
        computer.setAttack(c->attackMs(value), rate);
        break;
    case kRelease:
        computer.setRelease(c->releaseMs(value), rate);
        break;
    case kWindow:
        computer.setWindow(c->windowMs(value), rate);
        break;
    case kThreshold:
        // Kept here as well as in the computer, because updateMakeup derives the makeup gain from
        // it.
        threshold = c->thresholdDb(value);
        computer.setThreshold(threshold);
        updateMakeup();
        break;
    case kRatio:
        makeupFactor = c->makeupFactorOf(value);
        // Only the target is set; render passes the gliding slope to the computer sample by
        // sample.
        slope.setTarget(c->slopeOf(value));
        updateMakeup();
        break;
    case kAutogain:
        // updateMakeup reads the amount back through getParameter, so the argument is not used.
        updateMakeup();
        break;
    case kRange:
        computer.setRange(c->rangeDb(value));
        break;
    case kUpwards:
        computer.setDownward(value <= kUpwardsAbove);
        break;
    case kKneeWidth:
        computer.setKnee(c->kneeDb(value));
        break;
    default:
        break;
    }
}

bool SidechainCompressorEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    SidechainCompressorEffect* c = compressor();
    float* gains = c->gainBuffer.data();
    const int capacity = c->getGainCapacity();
    const float* left = inputs[0] + start;
    const float* right = inputs[1] + start;
    float lowest = kNoReductionYet;
    for (int i = 0; i < length; ++i) {
        // Has to precede computeGain, so that each sample is judged with its own step of the
        // glide.
        computer.setSlope(slope.next());
        const float g = computer.computeGain(left[i], right[i]);
        const float k = std::exp(g * kNeperPerDb);
        const float m = makeup.next();
        // Entries count from the first sample of this span, not from start. Samples beyond the
        // capacity store no gain but still run through the detector and the smoothers, which keeps
        // their state in step with the audio.
        if (i < capacity)
            gains[i] = k * m;
        // Takes the gain in dB before makeup, so the reported reduction is not masked by autogain.
        lowest = std::min(lowest, g);
    }
    if (!slope.settled)
        slope.endSpan();
    if (!makeup.settled)
        makeup.endSpan();
    // The release store comes after the gains are written, so a reader that loads the count with
    // acquire order also sees those entries. The clamp keeps the count within the buffer.
    c->gainCount.store(std::clamp(length, 0, capacity), std::memory_order_release);
    copyStereoUnlessInPlace(inputs, outputs, start, length);
    const CompressorSettings& s = c->getCompressorSettings();
    c->setZmodValue(kRmsOutput, std::clamp(computer.getRms() * s.get(s.rmsZmodScale), 0.0f, 1.0f));
    const float minRange = s.get(s.minRange);
    const float span = s.get(s.maxRange) - minRange;
    // Places the lowest gain within the Range limits: with -100 and -30, -65 dB gives 0.5, and -30
    // dB or anything above gives 1. The output therefore falls as the reduction grows. Equal
    // limits give 1 instead of a division by zero.
    const float reduction = span != 0.0f ? (lowest - minRange) / span : 1.0f;
    // NaN is tested separately because clamp would pass it through.
    c->setZmodValue(kReductionOutput, std::isnan(reduction) ? 1.0f : std::clamp(reduction, 0.0f, 1.0f));
    return true;
}

void SidechainCompressorEffect::Voice::clear()
{
    computer.reset();
    updateCoefficients();
    // Starts the voice at its targets, so it does not glide in from values left by an earlier use.
    makeup.jumpToTarget();
    slope.jumpToTarget();
}

void SidechainCompressorEffect::Voice::settingsChanged()
{
    // gainScale may have changed, so the target is computed again before the jump below takes it
    // over.
    updateMakeup();
    updateCoefficients();
    makeup.jumpToTarget();
    slope.jumpToTarget();
}

void SidechainCompressorEffect::Voice::setSampleRate(float rate)
{
    updateCoefficients();
    VorPlugin::VorVoice::setSampleRate(rate);
}

void SidechainCompressorEffect::Voice::updateMakeup()
{
    const CompressorSettings& s = compressor()->getCompressorSettings();
    const float amount = getParameter(kAutogain);
    // The makeup returns part of the threshold's depth: -20 dB with factor 0.5, scale 0 and full
    // amount gives 10 dB. An amount of 0 gives 0 dB, a gain of 1.
    const float db = (makeupFactor * threshold - threshold + s.get(s.gainScale)) * amount;
    makeup.setTarget(std::exp(db * kNeperPerDb));
}

void SidechainCompressorEffect::Voice::updateCoefficients()
{
    SidechainCompressorEffect* c = compressor();
    const CompressorSettings& s = c->getCompressorSettings();
    // Makeup and slope each glide at a speed of their own from the settings; their targets are not
    // touched here.
    makeup.coefficient = DryWetDezipper::coefficientFor(s.get(s.autogainDezipper), c->getSampleRate());
    slope.coefficient = DryWetDezipper::coefficientFor(s.get(s.ratioDezipper), c->getSampleRate());
}

} // namespace Vor
