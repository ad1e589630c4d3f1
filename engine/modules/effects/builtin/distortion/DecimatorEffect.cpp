/*
 * Lowers the effective sample rate by holding captured values, then mixes them with the dry input.
 * The effect maps Amount to a hold length through its settings; the voice stores it in the phase
 * object, whose advance tells at each step whether to capture and with which weight. Both channels
 * follow that one phase, so they capture together. Phase, held values and cascades carry over from
 * one render call to the next until clear.
 */
#include "engine/modules/effects/builtin/distortion/DecimatorEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <fmt/format.h>
#include <picojson.h>

#include <algorithm>
#include <iterator>

namespace Vor {

namespace {

constexpr const char* kAmountName = "Amount";
constexpr const char* kUnusedLabel = "Unused";

} // namespace

DecimatorEffect::DecimatorEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), decimatorSettings(std::make_unique<DecimatorSettings>())
{
    settings = decimatorSettings.get();
    resizeParameters(kNumParameters);
}

DecimatorEffect::~DecimatorEffect() { settings = nullptr; }

const VorParameterTable& DecimatorEffect::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kRows[] = {
        row(kAmountName).byDefault(kDefaultAmount).shownBy(&Table::member<DecimatorEffect, &DecimatorEffect::amountText>),
        row(kUnusedLabel).byDefault(kDefaultUnused),
    };
    static_assert(std::size(kRows) == kNumParameters - kAmount, "a row per parameter after the base's");
    static constexpr Table kTable(kAmount, kRows);
    return kTable;
}

std::string DecimatorEffect::amountText(int, float value) { return fmt::format("{:2f}", amountOf(value)); }

std::unique_ptr<Vudarar::IVoiceManager> DecimatorEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* DecimatorEffect::getPluginInfo() { return builtInRecord<DecimatorEffect>(); }

float DecimatorEffect::amountOf(float value) const
{
    // With the default maximum of 32, value 0 gives 1, 0.5 gives 16.5 and 1 gives 32; a maximum of
    // 1 makes every value give 1.
    return 1.0f + value * (decimatorSettings->maxDownsamplingAmount.load(std::memory_order_relaxed) - 1.0f);
}

bool DecimatorEffect::isOversampled() const
{
    return decimatorSettings->oversample.load(std::memory_order_relaxed);
}

// ---- Settings

namespace {

using DecimatorTable = Vudarar::SettingsTable<DecimatorEffect::DecimatorSettings>;

const DecimatorTable& decimatorTable()
{
    using S = DecimatorEffect::DecimatorSettings;
    using namespace Vudarar;
    static const DecimatorTable table = {
        DecimatorTable::number("maxDownsamplingAmount", &S::maxDownsamplingAmount, S::kDefaultMaxAmount, NumberRule::Finite),
        DecimatorTable::flag("oversample", &S::oversample, false),
    };
    return table;
}

} // namespace

void DecimatorEffect::DecimatorSettings::getState(picojson::value& value) { decimatorTable().write(*this, value); }

bool DecimatorEffect::DecimatorSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    decimatorTable().read(*this, value);
    // Finite numbers outside the range are pulled in after the read: 0.25 is raised to 1, so
    // parameter values from 0 to 1 cannot map to an amount below 1.
    maxDownsamplingAmount.store(std::clamp(maxDownsamplingAmount.load(), kMinMaxAmount, kMaxMaxAmount),
                                std::memory_order_relaxed);
    return true;
}

void DecimatorEffect::DecimatorSettings::resetToDefaults() { decimatorTable().reset(*this); }

// ---- Voice

void DecimatorEffect::Voice::setParameter(int index, float value)
{
    // Only the hold length changes; the phase runs on, so moving Amount does not restart a hold.
    // The mix is not cached here but read in render.
    if (index == kAmount)
        phase.amount = static_cast<DecimatorEffect*>(getModule())->amountOf(value);
}

void DecimatorEffect::Voice::clear()
{
    // The field is set alone because a fresh phase object would lose the amount, which this class
    // writes only in setParameter.
    phase.phase = 0.0f;
    for (auto& channel : channels)
        channel = Vudarar::Dsp::SampleHoldChannel {};
    for (auto& stage : stages)
        stage.reset();
}

bool DecimatorEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    // Read once per call, so a changed mix takes effect as a step at the start of a span.
    const float w = getModulationValue(kDryWetParameter);
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    if (!static_cast<DecimatorEffect*>(getModule())->isOversampled()) {
        for (int i = 0; i < length; ++i) {
            float weight = 0.0f;
            // Called once per frame, before both channels' steps: a call per channel would run the
            // hold at twice the speed.
            const bool capture = phase.advance(weight);
            const float left = inLeft[i];
            const float right = inRight[i];
            outLeft[i] = (channels[0].step(left, capture, weight) - left) * w + left;
            outRight[i] = (channels[1].step(right, capture, weight) - right) * w + right;
        }
        return true;
    }
    // The left cascade steps the shared phase and notes each sub-sample's capture; the right
    // one replays those notes, so both see the same captures.
    bool captures[kSubSamples];
    // Needs no initial values, as the left pass writes each entry before the right one reads it. A
    // cascade calling its function more than kSubSamples times per frame would run past both
    // arrays.
    float weights[kSubSamples];
    for (int i = 0; i < length; ++i) {
        int step = 0;
        const auto leftHold = [&](float s) {
            const int at = step++;
            captures[at] = phase.advance(weights[at]);
            return channels[0].step(s, captures[at], weights[at]);
        };
        const float left = inLeft[i];
        const float heldLeft = stages[0].process(left, leftHold);
        // The right pass starts again at the first note and leaves the phase alone, which has
        // already moved eight steps in this frame. An Amount of 32 thus lasts about 4 frames here,
        // against 32 on the direct path.
        step = 0;
        const auto rightHold = [&](float s) {
            const int at = step++;
            return channels[1].step(s, captures[at], weights[at]);
        };
        const float right = inRight[i];
        const float heldRight = stages[1].process(right, rightHold);
        outLeft[i] = (heldLeft - left) * w + left;
        outRight[i] = (heldRight - right) * w + right;
    }
    return true;
}

} // namespace Vor
