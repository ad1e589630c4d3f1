/*
 * Turns parameter values from 0 to 1 into corner frequencies and band gains by laws whose
 * coefficients sit in the settings object, and uses the same laws for texts, ranges, voices and
 * the drawn curve, so that they agree. A parameter change raises the curve version here and marks
 * the voice out of date; the voice then recomputes its section at the start of its next span.
 * Reading settings ends in a derive step that holds the bounds and refits the gain law, and it
 * must run before the laws are used. The settings fields are atomics shared between the UI thread
 * and the voices.
 */
#include "engine/modules/effects/builtin/levels/ThreeBandsEqEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/modules/effects/builtin/levels/BiquadVisualizerSampleProvider.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace Vor {

namespace {

using Eq = Vudarar::Dsp::C3BandEQ<float>;

// The curve is always drawn as at this rate, whatever the engine runs at.
constexpr float kCurveRate = 44100.0f;
// The half in the vertex formula −b / (2a) and in the quadratic formula; gainRange() also uses it
// as the midpoint of a straight law.
constexpr float kVertexHalf = 0.5f;

namespace ThreeBandsEqEffectHelpers {
// Relaxed order protects a single field, not a set: a voice reading two bounds while settings load
// may pair a new one with an old one.
float load(const std::atomic<float>& field) { return field.load(std::memory_order_relaxed); }
} // namespace ThreeBandsEqEffectHelpers

// The response curve of the module's parameters, drawn from its own section. UI thread.
class ResponseCurve : public BiquadVisualizerSampleProvider<Eq, float> {
public:
    // The base is constructed before the member `eq`, so it may keep the address it is given here
    // but must not use the section yet.
    ResponseCurve(ThreeBandsEqEffect& module, std::size_t numPoints)
        : BiquadVisualizerSampleProvider<Eq, float>(&eq, numPoints, static_cast<std::int32_t>(module.getAccuracy())),
          module(module)
    {
    }

    // Recomputes the section from the current parameters, then lets the base sample it; in the
    // other order the curve would lag one change behind.
    void refresh() override
    {
        const float low = module.lowFrequencyOf(module.getParameter(ThreeBandsEqEffect::kLowFrequency));
        const float high = module.highFrequencyOf(module.getParameter(ThreeBandsEqEffect::kHighFrequency));
        eq.setGains(module.gainOf(module.getParameter(ThreeBandsEqEffect::kLowGain)),
                    module.gainOf(module.getParameter(ThreeBandsEqEffect::kMidGain)),
                    module.gainOf(module.getParameter(ThreeBandsEqEffect::kHighGain)));
        eq.setCorners(low, high);
        // This getAccuracy() is the provider's own, handed to it at construction, not the
        // module's.
        eq.updateCoefficients(getAccuracy() != 0);
        BiquadVisualizerSampleProvider<Eq, float>::refresh();
    }

private:
    // A section apart from those of the voices, so drawing on the UI thread never touches a filter
    // that is rendering.
    Eq eq;
    // A plain reference: the module has to outlive the curve.
    ThreeBandsEqEffect& module;
};

} // namespace

ThreeBandsEqEffect::ThreeBandsEqEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), eqSettings(std::make_unique<ThreeBandEqSettings>())
{
    // `settings` is the base's plain pointer to the object that eqSettings owns.
    settings = eqSettings.get();
    resizeParameters(kNumParameters);
}

// Members are destroyed before the base destructor runs, so without this the base would hold a
// pointer to a freed settings object.
ThreeBandsEqEffect::~ThreeBandsEqEffect() { settings = nullptr; }

const VorParameterTable& ThreeBandsEqEffect::getParameterTable()
{
    using Table = VorParameterTable;
    using Module = ThreeBandsEqEffect;
    // Both corner rows share these callbacks, which tell low from high by the parameter index they
    // receive.
    static constexpr VorParameterRow kFrequency =
        row("")
            .byDefault(kDefaultFrequencyValue)
            .shownBy(&Table::member<Module, &Module::frequencyText>)
            .rangedBy(&Table::memberRange<Module, &Module::frequencyRange>)
            .normalizedBy(&Table::memberNormalize<Module, &Module::normalizedFrequency>);
    static constexpr VorParameterRow kGain = row("")
                                                 .byDefault(kDefaultGainValue)
                                                 .shownBy(&Table::member<Module, &Module::gainText>)
                                                 .rangedBy(&Table::memberRange<Module, &Module::gainRange>)
                                                 .normalizedBy(&Table::memberNormalize<Module, &Module::normalizedGain>);
    // Row order is index order: the table starts at kLowFrequency (5), so the third row is
    // kLowGain (7). The assertion below catches a wrong count, not two swapped rows.
    static constexpr VorParameterRow kRows[] = {
        kFrequency.named("Low Frequency"),
        kFrequency.named("Hi Frequency"),
        kGain.named("Low Gain"),
        kGain.named("Mid Gain"),
        kGain.named("Hi Gain"),
    };
    static_assert(std::size(kRows) == kNumParameters - kLowFrequency, "a row per parameter after the base's");
    static constexpr Table kTable(kLowFrequency, kRows);
    return kTable;
}

std::string ThreeBandsEqEffect::frequencyText(int index, float value)
{
    return Vudarar::formatFrequency(index == kLowFrequency ? lowFrequencyOf(value) : highFrequencyOf(value));
}

std::string ThreeBandsEqEffect::gainText(int, float value) { return Vudarar::formatDecibels(gainOf(value)); }

std::pair<float, float> ThreeBandsEqEffect::frequencyRange(int index)
{
    const ThreeBandEqSettings& s = *eqSettings;
    if (index == kLowFrequency)
        return { ThreeBandsEqEffectHelpers::load(s.minLowFreq), ThreeBandsEqEffectHelpers::load(s.maxLowFreq) };
    return { ThreeBandsEqEffectHelpers::load(s.minHiFreq), ThreeBandsEqEffectHelpers::load(s.maxHiFreq) };
}

// The ends of the law are not enough when it bends inside the range. Gains 0, 6, 0 give a = −24
// and b = 24, so the vertex is at 0.5 and the range is 0 to 6 dB, though both ends are 0.
std::pair<float, float> ThreeBandsEqEffect::gainRange(int)
{
    const ThreeBandEqSettings& s = *eqSettings;
    const float a = ThreeBandsEqEffectHelpers::load(s.a), b = ThreeBandsEqEffectHelpers::load(s.b);
    float lowest = std::min(gainOf(0.0f), gainOf(1.0f));
    float highest = std::max(gainOf(0.0f), gainOf(1.0f));
    // With a = 0 the law is a straight line; the midpoint then avoids a division by zero and
    // cannot widen the range.
    const float vertex = a == 0.0f ? kVertexHalf : -kVertexHalf * b / a;
    if (vertex > 0.0f && vertex < 1.0f) {
        lowest = std::min(lowest, gainOf(vertex));
        highest = std::max(highest, gainOf(vertex));
    }
    return { lowest, highest };
}

// Inverts lowest · (highest / lowest)^v. With bounds 50 and 750, 193.65 Hz gives ln 3.873 / ln 15
// = 0.5. The result is not clamped, so a frequency outside the bounds gives a value outside 0 to
// 1.
float ThreeBandsEqEffect::normalizedFrequency(int index, float plain)
{
    const ThreeBandEqSettings& s = *eqSettings;
    const float lowest = ThreeBandsEqEffectHelpers::load(index == kLowFrequency ? s.minLowFreq : s.minHiFreq);
    const float highest = ThreeBandsEqEffectHelpers::load(index == kLowFrequency ? s.maxLowFreq : s.maxHiFreq);
    const float span = std::log(highest / lowest);
    // Equal bounds make the span 0 and every value the same frequency, so 0 is returned.
    const float normalised = span == 0.0f ? 0.0f : std::log(plain / lowest) / span;
    // A plain value of 0 gives an infinite logarithm and a negative one NaN; both end as 0.
    return std::isfinite(normalised) ? normalised : 0.0f;
}

float ThreeBandsEqEffect::normalizedGain(int, float plain)
{
    const ThreeBandEqSettings& s = *eqSettings;
    const float a = ThreeBandsEqEffectHelpers::load(s.a), b = ThreeBandsEqEffectHelpers::load(s.b), c = ThreeBandsEqEffectHelpers::load(s.c);
    // A straight law needs one division; a constant one has no inverse, so it answers 0.
    if (a == 0.0f)
        return b == 0.0f ? 0.0f : (plain - c) / b;
    const float d = b * b - 4.0f * a * (c - plain);
    // No real root: the gain lies beyond the vertex and no value of the parameter reaches it.
    if (d < 0.0f)
        return 0.0f;
    if (d == 0.0f)
        return -kVertexHalf * b / a;
    // The root of the rising branch; a law that falls over [0, 1] has its value on the other one.
    const float root = (std::sqrt(d) - b) * kVertexHalf / a;
    const float other = (-std::sqrt(d) - b) * kVertexHalf / a;
    // Gains 0, −1, −4 give a = −4 and b = 0; for −1 dB the first root is −0.5 and the other 0.5,
    // so the other is taken. If both lie inside, the rising one wins; if neither does, it is
    // returned unclamped.
    const bool inside = root >= 0.0f && root <= 1.0f;
    return !inside && other >= 0.0f && other <= 1.0f ? other : root;
}

void ThreeBandsEqEffect::setParameter(int index, float value)
{
    VorEffect::setParameter(index, value);
    // Lower indices belong to the base, and the curve reads none of them, so they leave its
    // version alone.
    if (index >= kLowFrequency)
        bumpWaveformVersion();
}

std::unique_ptr<Vudarar::IVoiceManager> ThreeBandsEqEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* ThreeBandsEqEffect::getPluginInfo() { return builtInRecord<ThreeBandsEqEffect>(); }

// Equal steps of the value multiply the frequency by equal factors: the default 0.5 gives 50 ·
// √15, about 194 Hz. The division relies on derive() holding the lower bound at 1 Hz or more.
float ThreeBandsEqEffect::lowFrequencyOf(float value) const
{
    const float lowest = ThreeBandsEqEffectHelpers::load(eqSettings->minLowFreq);
    return lowest * std::pow(ThreeBandsEqEffectHelpers::load(eqSettings->maxLowFreq) / lowest, value);
}

float ThreeBandsEqEffect::highFrequencyOf(float value) const
{
    const float lowest = ThreeBandsEqEffectHelpers::load(eqSettings->minHiFreq);
    return lowest * std::pow(ThreeBandsEqEffectHelpers::load(eqSettings->maxHiFreq) / lowest, value);
}

float ThreeBandsEqEffect::gainOf(float value) const
{
    return (ThreeBandsEqEffectHelpers::load(eqSettings->a) * value + ThreeBandsEqEffectHelpers::load(eqSettings->b)) * value + ThreeBandsEqEffectHelpers::load(eqSettings->c);
}

std::int64_t ThreeBandsEqEffect::getAccuracy() const { return eqSettings->accuracy.load(std::memory_order_relaxed); }

// Any non-zero accuracy selects the fast prewarp, not just 1.
bool ThreeBandsEqEffect::usesFastPrewarp() const { return getAccuracy() != 0; }

std::unique_ptr<Vudarar::SampleProvider> ThreeBandsEqEffect::getWaveformProvider(int, std::size_t numSamples, float)
{
    auto curve = std::make_unique<ResponseCurve>(*this, numSamples);
    // Stamps the curve with the version that setParameter() raises, narrowed to 32 bits.
    curve->setDataVersion(static_cast<std::int32_t>(getWaveformVersion()));
    return curve;
}

std::string ThreeBandsEqEffect::getName(int) { return getInstanceName(); }

// ---- Settings

namespace {

using ThreeBandEqTable = Vudarar::SettingsTable<ThreeBandsEqEffect::ThreeBandEqSettings>;

// One list drives saving, reading and resetting, so a new stored field is added here once. The
// coefficients a, b and c are absent because derive() computes them from the stored gains.
const ThreeBandEqTable& threeBandEqTable()
{
    using S = ThreeBandsEqEffect::ThreeBandEqSettings;
    using namespace Vudarar;
    static const ThreeBandEqTable table = {
        ThreeBandEqTable::integer("accuracy", &S::accuracy, 0, IntegerRule::Small),
        ThreeBandEqTable::number("minLowFreq", &S::minLowFreq, S::kDefaultMinLowFreq, NumberRule::Finite),
        ThreeBandEqTable::number("maxLowFreq", &S::maxLowFreq, S::kDefaultMaxLowFreq, NumberRule::Finite),
        ThreeBandEqTable::number("minHiFreq", &S::minHiFreq, S::kDefaultMinHiFreq, NumberRule::Finite),
        ThreeBandEqTable::number("maxHiFreq", &S::maxHiFreq, S::kDefaultMaxHiFreq, NumberRule::Finite),
        ThreeBandEqTable::number("minBandGain", &S::minBandGain, S::kDefaultMinBandGain, NumberRule::Finite),
        ThreeBandEqTable::number("centerBandGain", &S::centerBandGain, S::kDefaultCenterBandGain, NumberRule::Finite),
        ThreeBandEqTable::number("maxBandGain", &S::maxBandGain, S::kDefaultMaxBandGain, NumberRule::Finite),
    };
    return table;
}

} // namespace

void ThreeBandsEqEffect::ThreeBandEqSettings::getState(picojson::value& value) { threeBandEqTable().write(*this, value); }

bool ThreeBandsEqEffect::ThreeBandEqSettings::setState(const picojson::value& value)
{
    // Defaults come first, so a key absent from the state leaves its default and not the value
    // held before.
    resetToDefaults();
    threeBandEqTable().read(*this, value);
    const Vudarar::SettingsReader reader(value);
    // The current key wins; the older one is consulted when the current one is absent.
    if (!reader.has("maxHiFreq"))
        reader.readAtomic(kLegacyMaxHiFreqKey, maxHiFreq, Vudarar::NumberRule::Finite);
    // The reset above derived from the defaults, so the law must be fitted again to the values
    // just read.
    derive();
    return true;
}

void ThreeBandsEqEffect::ThreeBandEqSettings::resetToDefaults()
{
    threeBandEqTable().reset(*this);
    derive();
}

void ThreeBandsEqEffect::ThreeBandEqSettings::derive()
{
    // Bounds that keep the logarithms and divisions of the laws finite.
    auto holdPair = [](std::atomic<float>& lowest, std::atomic<float>& highest) {
        // The lower bound is settled first and then limits the upper one: a reversed pair of 800
        // and 200 becomes 800 and 800, a constant law. Held values are stored back, so getState()
        // writes them and not the ones read.
        const float low = std::clamp(ThreeBandsEqEffectHelpers::load(lowest), kLowestBound, kHighestBound);
        lowest.store(low, std::memory_order_relaxed);
        highest.store(std::clamp(ThreeBandsEqEffectHelpers::load(highest), low, kHighestBound), std::memory_order_relaxed);
    };
    holdPair(minLowFreq, maxLowFreq);
    holdPair(minHiFreq, maxHiFreq);
    auto holdGain = [](std::atomic<float>& gain) {
        const float held = std::clamp(ThreeBandsEqEffectHelpers::load(gain), -kGainBound, kGainBound);
        gain.store(held, std::memory_order_relaxed);
        return held;
    };
    const float low = holdGain(minBandGain), centre = holdGain(centerBandGain), high = holdGain(maxBandGain);
    // Fits the parabola with G(0) = low, G(½) = centre and G(1) = high. The defaults −48, −21 and
    // 6 give b = −84 + 144 − 6 = 54 and a = 6 − 54 + 48 = 0, a straight line.
    const float linear = 4.0f * centre - 3.0f * low - high;
    c.store(low, std::memory_order_relaxed);
    b.store(linear, std::memory_order_relaxed);
    a.store(high - linear - low, std::memory_order_relaxed);
}

// ---- Voice

ThreeBandsEqEffect::Voice::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner)
{
    // Starts from the section's own corners, not from the parameters. The flag begins false, so
    // the parameters take effect once setParameter() or clear() has set it.
    filter.setRate(getModule()->getSampleRate());
    filter.setCorners(filter.f1, filter.f2);
    filter.updateCoefficients(false);
    filter.clear();
}

// The value is ignored because updateCoefficients() reads the modulation values itself; several
// changes before a span cost one recomputation.
void ThreeBandsEqEffect::Voice::setParameter(int index, float)
{
    if (index >= kLowFrequency)
        outOfDate.store(true, std::memory_order_relaxed);
}

void ThreeBandsEqEffect::Voice::clear()
{
    filter.clear();
    // settingsChanged() comes through here, and new settings alter the laws without any parameter
    // moving.
    outOfDate.store(true, std::memory_order_relaxed);
}

void ThreeBandsEqEffect::Voice::setSampleRate(float rate)
{
    filter.setRate(rate);
    filter.updateCoefficients(false);
    filter.clear();
    VorPlugin::VorVoice::setSampleRate(rate);
}

void ThreeBandsEqEffect::Voice::updateCoefficients()
{
    auto* effect = static_cast<ThreeBandsEqEffect*>(getModule());
    // The stored bounds allow corners up to 100000 Hz, far above what a usual sample rate can
    // carry, so both are held to a fixed fraction of the rate.
    const float highest = Eq::kMaxCornerRatio * effect->getSampleRate();
    const float low = std::clamp(effect->lowFrequencyOf(getModulationValue(kLowFrequency)), 0.0f, highest);
    const float high = std::clamp(effect->highFrequencyOf(getModulationValue(kHighFrequency)), 0.0f, highest);
    filter.setGains(effect->gainOf(getModulationValue(kLowGain)), effect->gainOf(getModulationValue(kMidGain)),
                    effect->gainOf(getModulationValue(kHighGain)));
    filter.setCorners(low, high);
    filter.updateCoefficients(effect->usesFastPrewarp());
}

bool ThreeBandsEqEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    // The flag is taken down before the work: a change that arrives during the computation raises
    // it again and is picked up in the next span. Clearing it afterwards could lose that change.
    if (outOfDate.exchange(false, std::memory_order_relaxed))
        updateCoefficients();
    // Read once, so the mix is constant within a span.
    const float w = getModulationValue(kDryWetParameter);
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    for (int i = 0; i < length; ++i) {
        const float left = inLeft[i];
        const float right = inRight[i];
        float eqLeft = left;
        float eqRight = right;
        // Works in place on the copies, which leaves the dry samples for the mix below. It runs
        // even at w = 0, so the filter state keeps following the input.
        filter.tick(eqLeft, eqRight);
        outLeft[i] = left + w * (eqLeft - left);
        outRight[i] = right + w * (eqRight - right);
    }
    return true;
}

} // namespace Vor
