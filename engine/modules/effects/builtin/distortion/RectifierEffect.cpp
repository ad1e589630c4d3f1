/*
 * Rectifies stereo audio with a blend c between the sample and its absolute value, then mixes the
 * result with the dry signal. Two smoothers drive each voice: the base's dezipper for the mix and
 * its own blend for "Type". Parameter changes only set targets, and render walks towards them
 * until both have settled and a loop with constants can take over. The smoothing times live in
 * atomics of the settings object, and a voice turns the "Type" time into a coefficient when it is
 * built, when settings change and when the sample rate is set.
 */
#include "engine/modules/effects/builtin/distortion/RectifierEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

#include <cmath>
#include <iterator>

namespace Vor {

RectifierEffect::RectifierEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), rectifierSettings(std::make_unique<RectifierSettings>())
{
    settings = rectifierSettings.get();
    resizeParameters(kNumParameters);
}

// rectifierSettings is destroyed before the base class destructor runs, so the base's pointer to
// it is cleared first and does not dangle.
RectifierEffect::~RectifierEffect() { settings = nullptr; }

const VorParameterTable& RectifierEffect::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = {
        row(kTypeName).byDefault(kDefaultType),
    };
    static_assert(std::size(kRows) == kNumParameters - kType, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kType, kRows);
    return kTable;
}

std::unique_ptr<Vudarar::IVoiceManager> RectifierEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* RectifierEffect::getPluginInfo() { return builtInRecord<RectifierEffect>(); }

float RectifierEffect::getDryWetDezipperTime()
{
    return rectifierSettings->dryWetDezipperTime.load(std::memory_order_relaxed);
}

float RectifierEffect::getTypeDezipperTime() const
{
    return rectifierSettings->typeDezipperTime.load(std::memory_order_relaxed);
}

// ---- Settings

namespace {

using RectifierTable = Vudarar::SettingsTable<RectifierEffect::RectifierSettings>;

// Built at the first call, once even if two threads arrive together; getState, setState and
// resetToDefaults share it, so a new field needs only one row here.
const RectifierTable& rectifierTable()
{
    using S = RectifierEffect::RectifierSettings;
    using namespace Vudarar;
    static const RectifierTable table = {
        RectifierTable::number("dryWetDezipperTime", &S::dryWetDezipperTime, S::kDefaultDezipperTime, NumberRule::Finite),
        RectifierTable::number("typeDezipperTime", &S::typeDezipperTime, S::kDefaultDezipperTime, NumberRule::Finite),
    };
    return table;
}

} // namespace

void RectifierEffect::RectifierSettings::getState(picojson::value& value) { rectifierTable().write(*this, value); }

bool RectifierEffect::RectifierSettings::setState(const picojson::value& value)
{
    // Defaults first, so a field the read does not set ends at its default and not at its previous
    // value.
    resetToDefaults();
    rectifierTable().read(*this, value);
    return true;
}

void RectifierEffect::RectifierSettings::resetToDefaults() { rectifierTable().reset(*this); }

// ---- Voice

RectifierEffect::Voice::Voice(Vudarar::VoiceOwner* owner) : Base(owner)
{
    // The default "Type" of 0 starts the blend at c = 0.5, with no glide from another value.
    blend.reset(blendOf(kDefaultType));
    updateBlendCoefficient();
}

void RectifierEffect::Voice::setParameter(int index, float value)
{
    Base::setParameter(index, value);
    if (index == kType)
        blend.setTarget(blendOf(value));
}

bool RectifierEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    // Both must have settled: if one still moves, the loop below steps the two together.
    if (dezipper.settled && blend.settled) {
        const float w = dezipper.targetMix;
        const float c = blend.targetMix;
        const float keep = 1.0f - c;
        for (int ch = 0; ch < 2; ++ch) {
            const float* in = inputs[ch] + start;
            float* out = outputs[ch] + start;
            for (int i = 0; i < length; ++i) {
                const float x = in[i];
                // A positive x gives wet = x for whatever c. For x = -0.8, c = 0.5 gives 0.4 - 0.4
                // = 0, c = 0.25 gives 0.6 - 0.2 = 0.4 and c = 0 gives 0.8.
                out[i] = (std::fabs(x) * keep + c * x - x) * w + x;
            }
        }
        return true;
    }
    // Both channels take the same smoothed values: step per sample, channels inside.
    float* inLeft = inputs[0] + start;
    float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    for (int i = 0; i < length; ++i) {
        // Taken once per frame, before either channel; a call per channel would double the speed
        // of the glide and set left and right apart.
        const float w = dezipper.next();
        const float c = blend.next();
        const float left = inLeft[i];
        const float right = inRight[i];
        outLeft[i] = (std::fabs(left) * (1.0f - c) + c * left - left) * w + left;
        outRight[i] = (std::fabs(right) * (1.0f - c) + c * right - right) * w + right;
    }
    dezipper.endSpan();
    blend.endSpan();
    return true;
}

void RectifierEffect::Voice::clear()
{
    Base::clear();
    blend.jumpToTarget();
}

void RectifierEffect::Voice::settingsChanged()
{
    // The new coefficient comes with a jump to the target, so a glide begun with the old time is
    // not continued.
    updateBlendCoefficient();
    blend.jumpToTarget();
    Base::settingsChanged();
    resetMix();
}

void RectifierEffect::Voice::setSampleRate(float rate)
{
    updateBlendCoefficient();
    Base::setSampleRate(rate);
}

void RectifierEffect::Voice::updateBlendCoefficient()
{
    // The rate is read from the effect at each call, so the coefficient has to be renewed whenever
    // that rate or the "Type" time changes.
    auto* effect = static_cast<RectifierEffect*>(getModule());
    blend.coefficient = DryWetDezipper::coefficientFor(effect->getTypeDezipperTime(), effect->getSampleRate());
}

} // namespace Vor
