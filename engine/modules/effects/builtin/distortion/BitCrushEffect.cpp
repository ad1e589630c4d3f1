/*
 * Quantises stereo audio after a pre-gain, undoes the gain and mixes the result with the dry
 * input. The effect maps parameter values to bits and gain through its atomic settings, and each
 * voice caches the mapped values with their inverses in setParameter for render to use. One table
 * writes, reads and resets the settings. The direct and oversampled paths differ in where the
 * quantiser runs, and a settings change clears the voice.
 */
#include "engine/modules/effects/builtin/distortion/BitCrushEffect.h"

#include "dsp/effects/kernels/LoFiSteps.h"
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/modules/effects/EffectGain.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {

using Vudarar::Dsp::quantise;

namespace {


} // namespace

BitCrushEffect::BitCrushEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), crushSettings(std::make_unique<BitCrushSettings>())
{
    settings = crushSettings.get();
    resizeParameters(kNumParameters);
}

// Members are destroyed before the base class, so the base's pointer is cleared here rather than
// left on destroyed settings.
BitCrushEffect::~BitCrushEffect() { settings = nullptr; }

const VorParameterTable& BitCrushEffect::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kRows[] = {
        row("Bits").byDefault(kDefaultBits).shownBy(&Table::member<BitCrushEffect, &BitCrushEffect::bitsText>),
        row("Gain").byDefault(kDefaultGain).shownBy(&Table::member<BitCrushEffect, &BitCrushEffect::gainText>),
    };
    static_assert(std::size(kRows) == kNumParameters - kBits, "a row per parameter after the base's");
    static constexpr Table kTable(kBits, kRows);
    return kTable;
}

std::string BitCrushEffect::bitsText(int, float value) { return fmt::format("{:.2f}", bitsOf(value)); }

std::string BitCrushEffect::gainText(int, float value) { return formatGainDb(gainOf(value)); }

std::unique_ptr<Vudarar::IVoiceManager> BitCrushEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* BitCrushEffect::getPluginInfo() { return builtInRecord<BitCrushEffect>(); }

float BitCrushEffect::getDryWetDezipperTime()
{
    return crushSettings->dryWetDezipperTime.load(std::memory_order_relaxed);
}

float BitCrushEffect::bitsOf(float value) const
{
    // Squaring gives low resolutions more of the range: at 0.5 the plain curve gives 2^2.29, about
    // 4.90 bits, the squared one 2^1.15, about 2.21. Both still run from 1 to 24.
    const float u = crushSettings->lowresScaling.load(std::memory_order_relaxed) ? value * value : value;
    return std::exp2(u * kLog2MaxBits);
}

float BitCrushEffect::gainOf(float value) const
{
    // Turns decibels into a factor: value 1 at the default 18 dB gives about 7.94, and value 0
    // gives 1 whatever the setting.
    return std::exp(value * crushSettings->maxGain.load(std::memory_order_relaxed) * EffectGain::kNeperPerDb);
}

bool BitCrushEffect::isOversampled() const { return crushSettings->oversample.load(std::memory_order_relaxed); }

// ---- Settings

namespace {

using BitCrushTable = Vudarar::SettingsTable<BitCrushEffect::BitCrushSettings>;

const BitCrushTable& bitCrushTable()
{
    using S = BitCrushEffect::BitCrushSettings;
    using namespace Vudarar;
    static const BitCrushTable table = {
        BitCrushTable::flag("lowresScaling", &S::lowresScaling, false),
        BitCrushTable::number("maxGain", &S::maxGain, S::kDefaultMaxGainDb, NumberRule::Finite),
        BitCrushTable::flag("oversample", &S::oversample, false),
        BitCrushTable::number("dryWetDezipperTime", &S::dryWetDezipperTime, S::kDefaultDezipperTime, NumberRule::Finite),
    };
    return table;
}

} // namespace

void BitCrushEffect::BitCrushSettings::getState(picojson::value& value) { bitCrushTable().write(*this, value); }

bool BitCrushEffect::BitCrushSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    bitCrushTable().read(*this, value);
    // The table's rule does not know this range, so it is imposed after the read: 200 becomes 96
    // dB, a factor near 63000, and -200 becomes -96.
    maxGain.store(std::clamp(maxGain.load(), -kMaxGainLimitDb, kMaxGainLimitDb), std::memory_order_relaxed);
    return true;
}

// The settings constructor relies on this too, as the atomics are declared without initial values.
void BitCrushEffect::BitCrushSettings::resetToDefaults() { bitCrushTable().reset(*this); }

// ---- Voice

void BitCrushEffect::Voice::setParameter(int index, float value)
{
    Base::setParameter(index, value);
    auto* effect = static_cast<BitCrushEffect*>(getModule());
    if (index == kBits) {
        // Bits become a level count, which need not be whole: 4.90 bits give about 29.8 levels.
        levels = std::exp2(effect->bitsOf(value));
        inverseLevels = 1.0f / levels;
    } else if (index == kGain) {
        gain = effect->gainOf(value);
        inverseGain = 1.0f / gain;
    }
}

void BitCrushEffect::Voice::clear()
{
    Base::clear();
    for (auto& stage : stages)
        stage.reset();
}

void BitCrushEffect::Voice::settingsChanged()
{
    // The cascades stand still while the direct path runs, so turning oversampling on would resume
    // them with old samples; clearing prevents that.
    Base::settingsChanged();
    clear();
}

bool BitCrushEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    if (static_cast<BitCrushEffect*>(getModule())->isOversampled())
        renderOversampled(inputs, outputs, start, length);
    else
        renderDirect(inputs, outputs, start, length);
    return true;
}

void BitCrushEffect::Voice::renderDirect(float** inputs, float** outputs, int start, int length)
{
    const float g = gain;
    const float inverseG = inverseGain;
    const float l = levels;
    const float inverseL = inverseLevels;
    if (dezipper.settled) {
        const float w = dezipper.targetMix;
        for (int c = 0; c < 2; ++c) {
            const float* in = inputs[c] + start;
            float* out = outputs[c] + start;
            for (int i = 0; i < length; ++i) {
                const float x = in[i];
                // Written as a difference, so a mix of 0 gives x back. With x 0.5, wet 0.8 and w
                // 0.25 the output is 0.3 × 0.25 + 0.5 = 0.575.
                out[i] = (quantise(x * g, l, inverseL) * inverseG - x) * w + x;
            }
        }
        return;
    }
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    for (int i = 0; i < length; ++i) {
        // The glide moves one step per frame for both channels, hence the joint loop: a loop per
        // channel would advance it twice.
        const float w = dezipper.next();
        const float left = inLeft[i];
        const float right = inRight[i];
        outLeft[i] = (quantise(left * g, l, inverseL) * inverseG - left) * w + left;
        outRight[i] = (quantise(right * g, l, inverseL) * inverseG - right) * w + right;
    }
    dezipper.endSpan();
}

void BitCrushEffect::Voice::renderOversampled(float** inputs, float** outputs, int start, int length)
{
    const float g = gain;
    const float inverseG = inverseGain;
    const float l = levels;
    const float inverseL = inverseLevels;
    const auto shaper = [l, inverseL](float s) { return quantise(s, l, inverseL); };
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    // Taken once, so the whole span and the closing endSpan follow the same choice.
    const bool gliding = !dezipper.settled;
    for (int i = 0; i < length; ++i) {
        const float w = gliding ? dezipper.next() : dezipper.targetMix;
        const float left = inLeft[i];
        const float right = inRight[i];
        // Only the quantiser runs inside the cascade; the gain is undone and the mix applied at
        // the base rate. Each channel needs its own stage because a stage carries memory.
        outLeft[i] = (stages[0].process(left * g, shaper) * inverseG - left) * w + left;
        outRight[i] = (stages[1].process(right * g, shaper) * inverseG - right) * w + right;
    }
    if (gliding)
        dezipper.endSpan();
}

} // namespace Vor
