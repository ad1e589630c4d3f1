/*
 * Filters audio with first-order recurrences whose single coefficient comes from the cutoff. The
 * module holds parameters, settings and the displayed response, while each voice holds its own
 * filter states and cutoff smoother. A parameter change sets the smoother's target; rendering then
 * glides towards it sample by sample, or uses the stored coefficient once settled. Triggers,
 * global modulation and clearing skip the glide through settleStep, which is also where a voice
 * picks up the glide time. The impulse response repeats the voice's recurrences, so a change to
 * one belongs in the other.
 */
#include "engine/modules/filters/OneZeroLowpassEffect.h"

#include "framework/events/ParameterFormatters.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {
namespace {

namespace Controls = Vor::Filter::FilterControls;

namespace OneZeroLowpassEffectHelpers {
// Indexed by Mode, so the order must follow the enum.
const char* const kModeNames[OneZeroLowpassEffect::kNumModes] = { "LowPass", "HiPass", "Bandpass" };

bool isOwnIndex(int index)
{
    return index >= OneZeroLowpassEffect::kCutoffParameter && index < OneZeroLowpassEffect::kNumParameters;
}
} // namespace OneZeroLowpassEffectHelpers

} // namespace

// ---- Module

OneZeroLowpassEffect::OneZeroLowpassEffect(IVorInstrument* instrument, const std::string& uid)
    : VorFilter(instrument, uid), oneZeroSettings(std::make_unique<OneZeroLowpassSettings>())
{
    // The base gets a plain pointer to the object that oneZeroSettings owns.
    settings = oneZeroSettings.get();
    resizeParameters(kNumParameters);
}

// The owning member is destroyed before the base destructor runs, so the base's pointer is cleared
// first and cannot dangle there.
OneZeroLowpassEffect::~OneZeroLowpassEffect() { settings = nullptr; }

// Takes the cutoff in cycles per sample, which is Hz times the sample period. For x = 0.1 the
// steps give −0.33372, then 2.56328, then a coefficient of about 0.2563.
float OneZeroLowpassEffect::coefficientOf(float x) { return ((kCurve3 * x - kCurve2) * x + kCurve1) * x; }

// A value of 0.5 is note 63.5; its frequency is then multiplied by 1.75.
float OneZeroLowpassEffect::cutoffFrequency(float value)
{
    return Controls::noteFrequency(Controls::kCutoffNotes * value) * kCutoffFactor;
}

const VorParameterTable& OneZeroLowpassEffect::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = {
        row("Cutoff").byDefault(kDefaultCutoff).shownAs(&OneZeroLowpassEffect::cutoffText),
        row("").byDefault(kDefaultMode).choices(OneZeroLowpassEffectHelpers::kModeNames, &OneZeroLowpassEffect::modeOf),
    };
    static_assert(std::size(kRows) == kNumParameters - kCutoffParameter, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kCutoffParameter, kRows);
    return kTable;
}

std::string OneZeroLowpassEffect::cutoffText(float value) { return Vudarar::formatFrequency(cutoffFrequency(value)); }

// Clamped for display only: the voice and the impulse response use the unclamped index, so an
// out-of-range value shows the nearest name but selects no filter.
int OneZeroLowpassEffect::modeOf(float value) { return Controls::displayModeIndex(value, kNumModes); }

std::unique_ptr<Vudarar::IVoiceManager> OneZeroLowpassEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* OneZeroLowpassEffect::getPluginInfo() { return builtInRecord<OneZeroLowpassEffect>(); }

// The response depends on cutoff and mode alone, so changes to the base's parameters need no new
// one.
bool OneZeroLowpassEffect::changesResponse(int index) { return OneZeroLowpassEffectHelpers::isOwnIndex(index); }

// Feeds a single 1 through the voice's recurrences for one channel, without dry/wet mix, glide or
// denormal offsets. With a = 0.25 the low-pass starts 0.25, 0.1875 and the high-pass 0.75,
// −0.1875.
void OneZeroLowpassEffect::computeImpulseResponse(float* samples)
{
    const float a = coefficientOf(cutoffFrequency(getParameter(kCutoffParameter)) * getSamplePeriod());
    const int which = Controls::modeIndex(getParameter(kModeParameter), kNumModes);
    if (which < LowPass || which > BandPass)
        return;
    float low = 0.0f, high = 0.0f, previous = 0.0f;
    float input = 1.0f;
    for (std::size_t i = 0; i < kImpulseResponseLength; ++i) {
        if (which == LowPass) {
            low = (input - low) * a + low;
            samples[i] = low;
        } else {
            high = (high + input - previous) * (1.0f - a);
            previous = input;
            if (which == HighPass) {
                samples[i] = high;
            } else {
                low = (high - low) * a + low;
                samples[i] = low;
            }
        }
        // Only the first sample carries the impulse.
        input = 0.0f;
    }
}

// ---- Settings

namespace {

using OneZeroLowpassTable = Vudarar::SettingsTable<OneZeroLowpassEffect::OneZeroLowpassSettings>;

// Built on first use. Writing, reading and resetting all go through this table, so a new setting
// needs a row here to be saved and to get a default.
const OneZeroLowpassTable& oneZeroLowpassTable()
{
    using S = OneZeroLowpassEffect::OneZeroLowpassSettings;
    using namespace Vudarar;
    static const OneZeroLowpassTable table = {
        OneZeroLowpassTable::flag(S::kMonoInputKey, &S::monoInput, false),
        OneZeroLowpassTable::number(S::kCutoffSmoothingTimeKey, &S::cutoffSmoothingTimeMs, 0.0f, NumberRule::FloatRange),
    };
    return table;
}

} // namespace

void OneZeroLowpassEffect::OneZeroLowpassSettings::getState(picojson::value& value) { oneZeroLowpassTable().write(*this, value); }

bool OneZeroLowpassEffect::OneZeroLowpassSettings::setState(const picojson::value& value)
{
    // Without the reset, a key missing from the value would keep its earlier setting.
    resetToDefaults();
    oneZeroLowpassTable().read(*this, value);
    return true;
}

// The constructor relies on this too, as the fields have no initialisers.
void OneZeroLowpassEffect::OneZeroLowpassSettings::resetToDefaults() { oneZeroLowpassTable().reset(*this); }

// ---- Voice

OneZeroLowpassEffect::Voice::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

void OneZeroLowpassEffect::Voice::setParameter(int index, float value)
{
    if (index == kCutoffParameter) {
        OneZeroLowpassEffect& owner = effect();
        // The smoother works on the normalised cutoff, so a glide is exponential in frequency
        // units, not in notes.
        cutoff.setTarget(cutoffFrequency(value) * owner.getSamplePeriod());
        // Without a glide time the coefficient is updated here at once.
        if (Controls::glideCoefficient(owner.getOneZeroSettings().cutoffSmoothingTimeMs, owner.getSampleRate()) == 0.0f)
            coefficient = coefficientOf(cutoff.target);
    } else if (index == kModeParameter) {
        // Left unclamped; render handles an index that names no filter.
        mode = Controls::modeIndex(value, kNumModes);
    }
}

// The glide factor is refreshed only here, so a changed smoothing time reaches a voice through
// settingsChanged, which calls clear and so this. The jump must precede the last line, which
// derives the coefficient from the current cutoff.
void OneZeroLowpassEffect::Voice::settleStep()
{
    OneZeroLowpassEffect& owner = effect();
    cutoff.coefficient =
        Controls::glideCoefficient(owner.getOneZeroSettings().cutoffSmoothingTimeMs, owner.getSampleRate());
    cutoff.jump();
    coefficient = coefficientOf(cutoff.current);
}

void OneZeroLowpassEffect::Voice::clear()
{
    for (int c = 0; c < 2; ++c) {
        previousInput[c] = 0.0f;
        lowState[c] = 0.0f;
        highState[c] = 0.0f;
    }
    settleStep();
}

void OneZeroLowpassEffect::Voice::applyGlobalModulations()
{
    // The base goes first, so a cutoff target set during its call is jumped to, not glided to.
    VorPlugin::VorVoice::applyGlobalModulations();
    settleStep();
}

void OneZeroLowpassEffect::Voice::trigger()
{
    // Same order as above: the voice starts at its cutoff. The filter states are not zeroed here.
    VorPlugin::VorVoice::trigger();
    settleStep();
}

// Mode, channel count and settled state are template arguments, so the sample loop carries no
// branches for them. Mono reads the left input only and writes the result to both outputs.
template <int M, bool Mono, bool Settled>
void OneZeroLowpassEffect::Voice::renderSpan(float** inputs, float** outputs, int start, int length, float mix)
{
    constexpr int kChannels = Mono ? 1 : 2;
    const float* in[2] = { inputs[0] + start, inputs[1] + start };
    float* out[2] = { outputs[0] + start, outputs[1] + start };
    const float offsets[2] = { kDenormalOffset, -kDenormalOffset };
    float a = coefficient;
    for (int j = 0; j < length; ++j) {
        if constexpr (!Settled) {
            cutoff.glide();
            a = coefficientOf(cutoff.current);
        }
        // Both channels are read before either output is written, so an output buffer may be the
        // same memory as an input buffer.
        float x[2];
        for (int c = 0; c < kChannels; ++c)
            x[c] = in[c][j];
        for (int c = 0; c < kChannels; ++c) {
            const float xp = x[c] + offsets[c];
            float y;
            if constexpr (M == LowPass) {
                lowState[c] = (xp - lowState[c]) * a + lowState[c];
                y = lowState[c];
            } else {
                // The previous input is stored with its offset, so a constant input cancels
                // exactly in the difference and the state decays towards zero.
                highState[c] = (highState[c] + xp - previousInput[c]) * (1.0f - a);
                previousInput[c] = xp;
                if constexpr (M == HighPass) {
                    y = highState[c];
                } else {
                    // The low-pass takes the channel's offset too, so its decay rounds to
                    // the offset instead of running through subnormal numbers.
                    lowState[c] = (highState[c] + offsets[c] - lowState[c]) * a + lowState[c];
                    y = lowState[c];
                }
            }
            const float dry = Mono ? xp : x[c];
            // A mix of 0 gives dry and 1 gives y; with y = 0.2, dry = 0.6 and mix = 0.25 the
            // result is 0.5.
            const float mixed = (y - dry) * mix + dry;
            out[c][j] = mixed;
            if constexpr (Mono)
                out[1][j] = mixed;
        }
    }
    // Kept for later settled spans, which read the stored coefficient and do not derive it from
    // the cutoff.
    coefficient = a;
}

template <int M>
void OneZeroLowpassEffect::Voice::renderMode(float** inputs, float** outputs, int start, int length, float mix,
                                             bool mono)
{
    // Tested once per call, so a glide that comes within its threshold in mid-span still runs to
    // the end of the span; settle then decides whether the next call can take the settled path.
    if (cutoff.settled) {
        if (mono)
            renderSpan<M, true, true>(inputs, outputs, start, length, mix);
        else
            renderSpan<M, false, true>(inputs, outputs, start, length, mix);
        return;
    }
    if (mono)
        renderSpan<M, true, false>(inputs, outputs, start, length, mix);
    else
        renderSpan<M, false, false>(inputs, outputs, start, length, mix);
    cutoff.settle();
}

bool OneZeroLowpassEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    if (length <= 0)
        return true;
    // The mix is read once and holds for the whole call, unlike the cutoff, which can move with
    // each sample.
    const float mix = getModulationValue(kDryWetParameter);
    const bool mono = effect().getOneZeroSettings().monoInput;
    switch (mode) {
    case LowPass:
        renderMode<LowPass>(inputs, outputs, start, length, mix, mono);
        break;
    case HighPass:
        renderMode<HighPass>(inputs, outputs, start, length, mix, mono);
        break;
    case BandPass:
        renderMode<BandPass>(inputs, outputs, start, length, mix, mono);
        break;
    // An index outside the three modes writes no output and leaves the filter states and the glide
    // where they were.
    default:
        break;
    }
    return true;
}

} // namespace Vor
