/*
 * Builds and describes the multimode ladder filter module, and turns its stored settings into a
 * voice type whose filter variant is fixed at compile time. Saved state goes through one settings
 * table that resets, reads and writes the values; voice creation then reduces them to template
 * arguments, so the audio loop has no variant branches. The parameter table and the cutoff
 * conversions share one note scale with the voices. The response display runs its own small ladder
 * from the current parameter values and touches no voice.
 */
#include "engine/modules/filters/XPanderFilterEffect.h"

#include "dsp/base/math/DspMath.h"
#include "engine/modules/filters/FilterControls.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {
namespace {

using Vudarar::Dsp::Float2;
using Vudarar::Dsp::XPanderModes;
using Vudarar::Dsp::XPanderShapes;

namespace XPanderFilterEffectHelpers {
// The inherited parameters lie below the cutoff index and don't enter the displayed response; the
// five from cutoff to morph all do.
bool isOwnIndex(int index)
{
    return index >= XPanderFilterEffect::kCutoffParameter && index < XPanderFilterEffect::kNumParameters;
}

// Last step of the chain: the voice type is known here, and the module supplies the output count
// and pool size.
template <typename V>
std::unique_ptr<Vudarar::IVoiceManager> managerOf(XPanderFilterEffect* module)
{
    return std::make_unique<Vudarar::VoiceManager<V>>(module, module->getNumOutputs(), module->getVoicePoolSize());
}

// Turns the run-time saturator into a template argument. The default case serves 2, since
// variantOf has already folded other values into 0, 1 or 2.
template <int O, int A>
std::unique_ptr<Vudarar::IVoiceManager> managerOf(XPanderFilterEffect* module, int saturator)
{
    using Effect = XPanderFilterEffect;
    switch (saturator) {
    case 0:
        return managerOf<Effect::Voice<Effect::Kernel<O, A, 0>>>(module);
    case 1:
        return managerOf<Effect::Voice<Effect::Kernel<O, A, 1>>>(module);
    default:
        return managerOf<Effect::Voice<Effect::Kernel<O, A, 2>>>(module);
    }
}

// Fixes the warp, then hands on to the saturator overload. With two ladder rates, three warps and
// three saturators this instantiates 18 kernels.
template <int O>
std::unique_ptr<Vudarar::IVoiceManager> managerOf(XPanderFilterEffect* module, int warp, int saturator)
{
    switch (warp) {
    case 0:
        return managerOf<O, 0>(module, saturator);
    case 1:
        return managerOf<O, 1>(module, saturator);
    default:
        return managerOf<O, 2>(module, saturator);
    }
}
} // namespace XPanderFilterEffectHelpers

} // namespace

// ---- Module

XPanderFilterEffect::XPanderFilterEffect(IVorInstrument* instrument, const std::string& uid)
    : VorFilter(instrument, uid), xpanderSettings(std::make_unique<VorXPanderFilterSettings>())
{
    // The base works through this plain pointer, while the unique_ptr in this class keeps
    // ownership.
    settings = xpanderSettings.get();
    resizeParameters(kNumParameters);
}

// Members of this class are destroyed before the base destructor runs, so the base pointer is
// cleared first and can't dangle there.
XPanderFilterEffect::~XPanderFilterEffect() { settings = nullptr; }

float XPanderFilterEffect::cutoffFrequency(float value)
{
    // A value of 0.5 is note 67. Voices, text and display all come through here, so the ceiling
    // holds for each of them.
    return std::min(kMaxCutoffHz, Filter::FilterControls::noteFrequency(value * kCutoffNotes));
}

const VorParameterTable& XPanderFilterEffect::getParameterTable()
{
    // The second mode and the morph have no names of their own.
    static constexpr VorParameterRow kRows[] = {
        row("Cutoff")
            .byDefault(kDefaultCutoff)
            .shownAs(&cutoffText)
            .rangedBy(&cutoffRange)
            .normalizedBy(&normalizedCutoff),
        row("Rez").byDefault(kDefaultRez),
        row("Mode").byDefault(kDefaultMode).choices(XPanderModes::names, &XPanderModes::rowOf),
        row("").byDefault(kDefaultMode).choices(XPanderModes::names, &XPanderModes::rowOf),
        row("").byDefault(kDefaultMorph),
    };
    // Checks the number of rows only; their order must still follow the parameter index constants.
    static_assert(std::size(kRows) == kNumParameters - kCutoffParameter, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kCutoffParameter, kRows);
    return kTable;
}

std::string XPanderFilterEffect::cutoffText(float value) { return Vudarar::formatFrequency(cutoffFrequency(value)); }

std::pair<float, float> XPanderFilterEffect::cutoffRange(VorPlugin&, int) { return { cutoffFrequency(0.0f), kMaxCutoffHz }; }

float XPanderFilterEffect::normalizedCutoff(VorPlugin&, int, float value)
{
    // Capping first gives every frequency above the ceiling the same value as the ceiling itself.
    const float note = Filter::FilterControls::noteOfFrequency(std::min(value, kMaxCutoffHz));
    const float normalised = note / kCutoffNotes;
    // Written as a negated comparison so that NaN, as well as zero and negative notes, gives 0.
    if (!(normalised > 0.0f))
        return 0.0f;
    return std::min(normalised, 1.0f);
}

float XPanderFilterEffect::getDryWetDezipperTime()
{
    return VorXPanderFilterSettings::smoothingTime(xpanderSettings->dryWetSmoothingTimeMs.load());
}

std::unique_ptr<Vudarar::IVoiceManager> XPanderFilterEffect::createVoiceManager()
{
    const std::int64_t oversample = xpanderSettings->oversample.load();
    // The mode is cut to its low 32 bits before the choice; the distortion model is passed at full
    // width.
    const int warp = VorXPanderFilterSettings::variantOf(
        static_cast<std::int32_t>(xpanderSettings->cutoffApproximationMode.load()));
    const int saturator = VorXPanderFilterSettings::variantOf(xpanderSettings->distortionModel.load());
    // 0 and 1 share the two-step kernel, so switching between them changes nothing in the sound.
    if (oversample == 0 || oversample == 1)
        return XPanderFilterEffectHelpers::managerOf<2>(this, warp, saturator);
    if (oversample == 2)
        return XPanderFilterEffectHelpers::managerOf<4>(this, warp, saturator);
    // Loading state caps large values at 2 but keeps negative ones, which end up here.
    return XPanderFilterEffectHelpers::managerOf<PassThroughVoice>(this);
}

const VorPluginInfo* XPanderFilterEffect::getPluginInfo() { return builtInRecord<XPanderFilterEffect>(); }

bool XPanderFilterEffect::changesResponse(int index) { return XPanderFilterEffectHelpers::isOwnIndex(index); }

void XPanderFilterEffect::computeImpulseResponse(float* samples)
{
    // Reads 0 for a parameter that doesn't exist yet, so the display can be computed at any
    // parameter count.
    auto valueOf = [this](int index) {
        return index < static_cast<int>(getParameterCount()) ? getParameter(index) : 0.0f;
    };
    const float hz = cutoffFrequency(valueOf(kCutoffParameter));
    // The tangent below has its pole at 0.5, so the cutoff stays just under it. At 32 kHz, 18000
    // Hz would be 0.5625 and is held to 0.499.
    const float fc = std::min(kDisplayMaxCutoff, hz * getSamplePeriod());
    const float k = 1.0f + XPanderShapes::kRezScale * valueOf(kRezParameter);
    const float t = std::tan(Ysk::Z5M::DspMath::kPi * fc);
    const float g = t / (t + 1.0f);
    // Solves the feedback loop without a one-sample delay: the input passes four stages of gain g
    // before returning times k. For a cutoff of 0.25, t is 1 and g is 0.5; with k = 1, G is 16/17.
    const float G = 1.0f / (k * g * g * g * g + 1.0f);
    float w[XPanderModes::kNumWeights];
    XPanderModes::morph(XPanderModes::table[XPanderModes::rowOf(valueOf(kModeParameter))],
                        XPanderModes::table[XPanderModes::rowOf(valueOf(kSecondModeParameter))],
                        valueOf(kMorphParameter), w);
    float s[4] = {};
    for (std::size_t n = 0; n < kImpulseResponseLength; ++n) {
        // A single impulse at sample 0. The factor k + 1 makes up for the linear loop's gain of 1
        // / (1 + k) at DC, so resonance doesn't shrink the curve.
        const float x = n == 0 ? (k + 1.0f) * XPanderShapes::kInputDrive * w[XPanderModes::kInputGainWeight] : 0.0f;
        // The part of the fourth stage's output that comes from stored state alone, known before
        // this sample's input.
        const float S = (1.0f - g) * (g * g * g * s[0] + g * g * s[1] + g * s[2] + s[3]);
        const float u = G * XPanderShapes::saturate<0>(x - k * S);
        float e = u;
        float y[4];
        // Trapezoidal one-pole stages in series. The state update must use the old s[i], which
        // makes it 2y - s, and each output feeds the next stage.
        for (int i = 0; i < 4; ++i) {
            y[i] = s[i] + (e - s[i]) * g;
            s[i] = y[i] + (e - s[i]) * g;
            e = y[i];
        }
        // Weight 0 takes the ladder input after feedback, weights 1 to 4 the stage outputs.
        samples[n] = (w[0] * u + w[1] * y[0] + w[2] * y[1] + w[3] * y[2] + w[4] * y[3]) * XPanderShapes::kOutputGain;
    }
}

bool XPanderFilterEffect::PassThroughVoice::render(float** inputs, float** outputs, int start, int length)
{
    for (int c = 0; c < 2; ++c) {
        // When input and output are the same buffer the signal is already in place, and std::copy
        // must not be given a destination inside its source range.
        if (inputs[c] != outputs[c] && length > 0)
            std::copy(inputs[c] + start, inputs[c] + start + length, outputs[c] + start);
    }
    return true;
}

// ---- Settings

int XPanderFilterEffect::VorXPanderFilterSettings::variantOf(std::int64_t value)
{
    // Both -1 and 7 give 2, so the result is always a valid kernel argument.
    return value == 0 || value == 1 ? static_cast<int>(value) : 2;
}

float XPanderFilterEffect::VorXPanderFilterSettings::smoothingTime(float ms)
{
    // NaN and infinity fail isfinite and become 0, like negative times.
    return std::isfinite(ms) && ms > 0.0f ? ms : 0.0f;
}

namespace {

using XPanderFilterTable = Vudarar::SettingsTable<XPanderFilterEffect::VorXPanderFilterSettings>;

// Integers are JSON integers only; a time beyond the float range reads as 0 (no glide), so that
// the state can be written again.
const XPanderFilterTable& xPanderFilterTable()
{
    using S = XPanderFilterEffect::VorXPanderFilterSettings;
    using namespace Vudarar;
    // Built on first use, because the settings constructor already needs it to set the defaults.
    static const XPanderFilterTable table = {
        XPanderFilterTable::integer(S::kCutoffApproximationModeKey, &S::cutoffApproximationMode,
                                    S::kDefaultCutoffApproximationMode, IntegerRule::Exact),
        XPanderFilterTable::number(S::kCutoffSmoothingTimeKey, &S::cutoffSmoothingTimeMs, S::kDefaultCutoffSmoothingMs,
                                   NumberRule::FloatOrZero),
        XPanderFilterTable::number(S::kRezSmoothingTimeKey, &S::rezSmoothingTimeMs, S::kDefaultRezSmoothingMs,
                                   NumberRule::FloatOrZero),
        XPanderFilterTable::number(S::kMorphSmoothingTimeKey, &S::morphSmoothingTimeMs, S::kDefaultMorphSmoothingMs,
                                   NumberRule::FloatOrZero),
        XPanderFilterTable::number(S::kDryWetSmoothingTimeKey, &S::dryWetSmoothingTimeMs, S::kDefaultDryWetSmoothingMs,
                                   NumberRule::FloatOrZero),
        XPanderFilterTable::integer(S::kDistortionModelKey, &S::distortionModel, S::kDefaultDistortionModel,
                                    IntegerRule::Exact),
        XPanderFilterTable::integer(S::kOversampleKey, &S::oversample, S::kDefaultOversample, IntegerRule::Exact),
    };
    return table;
}

} // namespace

void XPanderFilterEffect::VorXPanderFilterSettings::getState(picojson::value& value) { xPanderFilterTable().write(*this, value); }

bool XPanderFilterEffect::VorXPanderFilterSettings::setState(const picojson::value& value)
{
    // Without this, keys absent from the new state would keep their previous values.
    resetToDefaults();
    xPanderFilterTable().read(*this, value);
    // The legacy flag, where present, chooses the warp in place of the mode.
    bool legacy = false;
    // Runs after the table read so that the flag wins when both keys are present.
    if (Vudarar::SettingsReader(value).readFlag(kLegacyCutoffApproximationKey, legacy))
        cutoffApproximationMode.store(legacy ? kLegacyApproximateMode : kLegacyExactMode, std::memory_order_relaxed);
    // Only the upper side is capped: 7 becomes 2, while -1 stays and selects the pass-through
    // voice.
    if (oversample.load(std::memory_order_relaxed) > kMaxOversample)
        oversample.store(kMaxOversample, std::memory_order_relaxed);
    return true;
}

// Also called by the constructor, where it gives the atomics their first values.
void XPanderFilterEffect::VorXPanderFilterSettings::resetToDefaults() { xPanderFilterTable().reset(*this); }

} // namespace Vor
