/*
 * Drives stereo audio into a clipping curve with separate upper and lower knees and mixes it with
 * the dry input. The same curve functions serve two uses: voices turn parameter values into a gain
 * and two thresholds for the audio, while fillCurve derives them from the module's own parameters
 * for display. Changing a curve parameter bumps the waveform version. The single setting chooses
 * between the direct and the oversampled path.
 */
#include "engine/modules/effects/builtin/distortion/DiodeClipperEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/modules/effects/EffectGain.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

#include <iterator>

namespace Vor {

using Vudarar::Dsp::DiodeClipperCurve;

namespace {


} // namespace

DiodeClipperEffect::DiodeClipperEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), clipperSettings(std::make_unique<DiodeClipperSettings>())
{
    settings = clipperSettings.get();
    resizeParameters(kNumParameters);
}

DiodeClipperEffect::~DiodeClipperEffect() { settings = nullptr; }

const VorParameterTable& DiodeClipperEffect::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = {
        row("Drive").byDefault(kDefaultValue).shownAs(&DiodeClipperEffect::driveText),
        row("Shape+").byDefault(kDefaultValue),
        row("Shape-").byDefault(kDefaultValue),
    };
    static_assert(std::size(kRows) == kNumParameters - kDrive, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kDrive, kRows);
    return kTable;
}

std::string DiodeClipperEffect::driveText(float value) { return formatGainDb(DiodeClipperCurve::driveGain(value)); }

void DiodeClipperEffect::setParameter(int index, float value)
{
    // The base gets the value before the version announces a change, since fillCurve reads it back
    // through getParameter. The range test leaves out the base's parameters: the dry/wet mix, for
    // one, is no part of the curve.
    VorEffect::setParameter(index, value);
    if (index >= kDrive && index <= kShapeNegative)
        bumpWaveformVersion();
}

std::unique_ptr<Vudarar::IVoiceManager> DiodeClipperEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* DiodeClipperEffect::getPluginInfo() { return builtInRecord<DiodeClipperEffect>(); }

bool DiodeClipperEffect::isOversampled() const { return clipperSettings->oversample.load(std::memory_order_relaxed); }

// The index and the last argument are ignored: there is one curve, and only the number of points
// varies.
std::unique_ptr<Vudarar::SampleProvider> DiodeClipperEffect::getWaveformProvider(int, std::size_t numSamples, float)
{
    return std::make_unique<EffectCurveProvider>(*this, *this, numSamples);
}

void DiodeClipperEffect::fillCurve(std::vector<float>& points)
{
    const float g = DiodeClipperCurve::driveGain(getParameter(kDrive));
    const float positive = DiodeClipperCurve::knee(getParameter(kShapePositive));
    // The same knee function serves both sides and the minus mirrors it, so equal Shape+ and
    // Shape- values give thresholds of equal size.
    const float negative = -DiodeClipperCurve::knee(getParameter(kShapeNegative));
    EffectCurveProvider::forEachInput(
        points, [g, positive, negative](float x) { return DiodeClipperCurve::clip(g * x, positive, negative); });
}

// ---- Settings

namespace {

using DiodeClipperTable = Vudarar::SettingsTable<DiodeClipperEffect::DiodeClipperSettings>;

const DiodeClipperTable& diodeClipperTable()
{
    using S = DiodeClipperEffect::DiodeClipperSettings;
    using namespace Vudarar;
    static const DiodeClipperTable table = {
        DiodeClipperTable::flag("oversample", &S::oversample, false),
    };
    return table;
}

} // namespace

void DiodeClipperEffect::DiodeClipperSettings::getState(picojson::value& value) { diodeClipperTable().write(*this, value); }

bool DiodeClipperEffect::DiodeClipperSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    diodeClipperTable().read(*this, value);
    return true;
}

void DiodeClipperEffect::DiodeClipperSettings::resetToDefaults() { diodeClipperTable().reset(*this); }

// ---- Voice

void DiodeClipperEffect::Voice::setParameter(int index, float value)
{
    // Mapped once per change rather than per sample. The three mappings must match those in
    // fillCurve, or the drawn curve would differ from the sound.
    if (index == kDrive)
        gain = DiodeClipperCurve::driveGain(value);
    else if (index == kShapePositive)
        positive = DiodeClipperCurve::knee(value);
    else if (index == kShapeNegative)
        negative = -DiodeClipperCurve::knee(value);
}

void DiodeClipperEffect::Voice::clear()
{
    // Only the cascades remember past samples; gain and thresholds stay, so a cleared voice needs
    // no new parameter calls.
    for (auto& stage : stages)
        stage.reset();
}

bool DiodeClipperEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    const float w = getModulationValue(kDryWetParameter);
    const float g = gain;
    const float p = positive;
    const float n = negative;
    // Read once before the channel loop, so a switch of the setting during the call cannot send
    // left and right down different paths.
    const bool oversampled = static_cast<DiodeClipperEffect*>(getModule())->isOversampled();
    const auto clip = [p, n](float y) { return DiodeClipperCurve::clip(y, p, n); };
    for (int c = 0; c < 2; ++c) {
        const float* in = inputs[c] + start;
        float* out = outputs[c] + start;
        if (oversampled) {
            auto& stage = stages[c];
            for (int i = 0; i < length; ++i) {
                const float x = in[i];
                // The clipped signal is not divided by the gain again, so Drive also shifts the
                // wet level. Reading x before writing out lets a channel's input and output share
                // a buffer.
                out[i] = (stage.process(g * x, clip) - x) * w + x;
            }
        } else {
            for (int i = 0; i < length; ++i) {
                const float x = in[i];
                out[i] = (clip(g * x) - x) * w + x;
            }
        }
    }
    return true;
}

} // namespace Vor
