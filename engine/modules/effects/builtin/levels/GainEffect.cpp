/*
 * Maps the normalized Gain value through a three-point curve to a linear gain, folds the dry/wet
 * mix into it and multiplies both channels by the smoothed result. The settings keep the curve's
 * points in dB with linear copies beside them, and gainFromNormalized reads one set or the other
 * depending on the linear switch. The voice turns parameter and settings changes into a new target
 * for its factor, so render only holds or steps that factor. The linear copies have to be
 * refreshed after each write to the dB points, or the linear mode would follow an old curve.
 */
#include "engine/modules/effects/builtin/levels/GainEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/modules/effects/EffectGain.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

#include <cmath>
#include <iterator>

namespace Vor {

namespace {
namespace GainEffectHelpers {
constexpr float kHalf = 0.5f;
float load(const std::atomic<float>& field) { return field.load(std::memory_order_relaxed); }
} // namespace GainEffectHelpers
constexpr float kDbCenterShare = 0.5f;

// Two straight segments: 0 → low, 0.5 → centre, 1 → high.
float twoSegments(float value, float low, float center, float high)
{
    // Both branches give center at 0.5, so the curve has no step there. With -1000, 0 and 6, a
    // value of 0.25 gives -500 and 0.75 gives 3. Values outside 0 to 1 are not clamped and extend
    // the nearer segment.
    if (value <= GainEffectHelpers::kHalf)
        return low + 2.0f * value * (center - low);
    return center + (2.0f * value - 1.0f) * (high - center);
}

} // namespace

GainEffect::GainEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), gainSettings(std::make_unique<GainEffectSettings>())
{
    // The base works through this plain pointer while gainSettings keeps the ownership.
    settings = gainSettings.get();
    resizeParameters(kNumParameters);
}

// Members are destroyed before the base class, so the pointer is cleared first and the base cannot
// see freed settings during its own teardown.
GainEffect::~GainEffect() { settings = nullptr; }

const VorParameterTable& GainEffect::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kRows[] = {
        row(kGainName).byDefault(kDefaultGain).shownBy(&Table::member<GainEffect, &GainEffect::gainText>),
    };
    static_assert(std::size(kRows) == kNumParameters - kGain, "a row per parameter after the base's");
    static constexpr Table kTable(kGain, kRows);
    return kTable;
}

std::string GainEffect::gainText(int, float value) { return formatGainDb(std::fabs(gainFromNormalized(value, false))); }

bool GainEffect::isParameterBipolar(int index)
{
    // Only ends that mirror each other around 0 dB count as bipolar, such as -12 and 12; the
    // default ends sum to -994 and do not.
    return index == kGain && GainEffectHelpers::load(gainSettings->minGain) + GainEffectHelpers::load(gainSettings->maxGain) == 0.0f;
}

std::unique_ptr<Vudarar::IVoiceManager> GainEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* GainEffect::getPluginInfo() { return builtInRecord<GainEffect>(); }

float GainEffect::getDryWetDezipperTime() { return GainEffectHelpers::load(gainSettings->dryWetDezipperTime); }

float GainEffect::gainFromNormalized(float value, bool withInvert) const
{
    const GainEffectSettings& s = *gainSettings;
    float gain = 0.0f;
    // The switch decides what is interpolated, amplitudes or decibels. With the default points,
    // 0.25 gives a gain of about 0.5 in linear mode, but -500 dB before conversion in the other.
    if (s.linear.load(std::memory_order_relaxed)) {
        gain = twoSegments(value, GainEffectHelpers::load(s.linMin), GainEffectHelpers::load(s.linCenter), GainEffectHelpers::load(s.linMax));
    } else {
        gain = dbToGain(twoSegments(value, GainEffectHelpers::load(s.minGain), GainEffectHelpers::load(s.centerGain), GainEffectHelpers::load(s.maxGain)));
    }
    // Applied after the curve, so inverting flips the sign and leaves the level as it was.
    if (withInvert && s.invert.load(std::memory_order_relaxed))
        gain = -gain;
    return gain;
}

// ---- Settings

namespace {

using GainTable = Vudarar::SettingsTable<GainEffect::GainEffectSettings>;

const GainTable& gainTable()
{
    using S = GainEffect::GainEffectSettings;
    using namespace Vudarar;
    // The quoted keys are the stored names; renaming one would stop existing states from supplying
    // that field.
    static const GainTable table = {
        GainTable::number("minGain", &S::minGain, S::kDefaultMinGain, NumberRule::Finite),
        GainTable::number("maxGain", &S::maxGain, S::kDefaultMaxGain, NumberRule::Finite),
        GainTable::number("centerGain", &S::centerGain, S::kDefaultCenterGain, NumberRule::Finite),
        GainTable::flag("linear", &S::linear, true),
        GainTable::flag("invert", &S::invert, false),
        GainTable::number("dryWetDezipperTime", &S::dryWetDezipperTime, S::kDefaultDezipperTime, NumberRule::Finite),
    };
    return table;
}

} // namespace

void GainEffect::GainEffectSettings::getState(picojson::value& value) { gainTable().write(*this, value); }

bool GainEffect::GainEffectSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    gainTable().read(*this, value);
    // A range without its centre gets the centre of that range; the default range keeps 0 dB.
    const Vudarar::SettingsReader reader(value);
    if (!reader.has("centerGain") && (reader.has("minGain") || reader.has("maxGain"))) {
        const float low = GainEffectHelpers::load(minGain);
        const float high = GainEffectHelpers::load(maxGain);
        if (linear.load(std::memory_order_relaxed)) {
            // The midpoint is taken between amplitudes here: ends of -1000 and 6 dB average to
            // nearly 1, a centre close to 0 dB, where averaging the dB values would give -497.
            const float mean = kDbCenterShare * (dbToGain(low) + dbToGain(high));
            // Ends low enough to convert to a gain of 0 leave a mean without a logarithm, so the
            // silence level is used.
            centerGain.store(mean > 0.0f ? gainToDb(mean) : EffectGain::kSilenceDb, std::memory_order_relaxed);
        } else {
            centerGain.store(kDbCenterShare * (low + high), std::memory_order_relaxed);
        }
    }
    // Comes last because both the read and the centre fallback above change only the dB fields.
    refreshDerivedValues();
    return true;
}

void GainEffect::GainEffectSettings::resetToDefaults()
{
    // The constructor relies on this call to fill the fields declared without an initializer.
    gainTable().reset(*this);
    refreshDerivedValues();
}

void GainEffect::GainEffectSettings::refreshDerivedValues()
{
    linMin.store(dbToGain(GainEffectHelpers::load(minGain)), std::memory_order_relaxed);
    linMax.store(dbToGain(GainEffectHelpers::load(maxGain)), std::memory_order_relaxed);
    linCenter.store(dbToGain(GainEffectHelpers::load(centerGain)), std::memory_order_relaxed);
}

// ---- Voice

GainEffect::Voice::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) { updateCoefficient(); }

void GainEffect::Voice::setParameter(int index, float value)
{
    if (index != kDryWetParameter && index != kGain)
        return;
    // The argument stands for the parameter being changed and the other one is read back, so a
    // change of either gives the complete factor.
    const float wet = index == kDryWetParameter ? value : getParameter(kDryWetParameter);
    const float gainValue = index == kGain ? value : getParameter(kGain);
    const float gain = static_cast<GainEffect*>(module)->gainFromNormalized(gainValue);
    // One multiplication then does the work of mixing dry and wet: wet 0.5 with gain 2 gives 1.5,
    // and wet 0 gives 1 at any finite gain. An inverted unity gain at wet 0.5 gives 0, as the two
    // halves cancel.
    factor.setTarget(1.0f + wet * (gain - 1.0f));
}

bool GainEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    float* inLeft = inputs[0] + start;
    float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    // A settled factor is constant over the span, so the loop can skip stepping it for each
    // sample.
    if (factor.settled) {
        const float k = factor.currentMix;
        for (int i = 0; i < length; ++i) {
            outLeft[i] = inLeft[i] * k;
            outRight[i] = inRight[i] * k;
        }
    } else {
        for (int i = 0; i < length; ++i) {
            const float k = factor.next();
            outLeft[i] = inLeft[i] * k;
            outRight[i] = inRight[i] * k;
        }
        factor.endSpan();
    }
    return true;
}

void GainEffect::Voice::settingsChanged()
{
    updateCoefficient();
    // New settings change the curve but not the parameter, so its value is set again to move the
    // target. The wet share is read inside, which makes one call enough.
    setParameter(kGain, getParameter(kGain));
}

void GainEffect::Voice::setSampleRate(float rate)
{
    updateCoefficient();
    VorPlugin::VorVoice::setSampleRate(rate);
}

void GainEffect::Voice::updateCoefficient()
{
    auto* effect = static_cast<GainEffect*>(module);
    factor.coefficient = DryWetDezipper::coefficientFor(effect->getDryWetDezipperTime(), effect->getSampleRate());
}

} // namespace Vor
