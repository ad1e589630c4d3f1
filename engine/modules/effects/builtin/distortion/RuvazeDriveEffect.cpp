/*
 * Drives stereo audio into saturation through voices whose oversampling factor is part of their
 * type. The effect picks that type from its settings when it creates the voice manager, and it
 * fills the panel's curve from the same RuvazeDriveCurve functions the voices use. A "Drive"
 * change raises the waveform version, by which a display can tell that its points are old.
 */
#include "engine/modules/effects/builtin/distortion/RuvazeDriveEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

#include <algorithm>
#include <iterator>

namespace Vor {

RuvazeDriveEffect::RuvazeDriveEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid), driveSettings(std::make_unique<RuvazeDriveSettings>())
{
    settings = driveSettings.get();
    resizeParameters(kNumParameters);
}

// The settings object dies before the base class destructor runs, so the base's pointer to it is
// cleared here.
RuvazeDriveEffect::~RuvazeDriveEffect() { settings = nullptr; }

const VorParameterTable& RuvazeDriveEffect::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = {
        row(kDriveName).byDefault(kDefaultDrive),
    };
    static_assert(std::size(kRows) == kNumParameters - kDrive, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kDrive, kRows);
    return kTable;
}

void RuvazeDriveEffect::setParameter(int index, float value)
{
    // The base goes first, so the value fillCurve reads back is handled before the version
    // changes. Dry/Wet is not drawn and needs no new version.
    VorEffect::setParameter(index, value);
    if (index == kDrive)
        bumpWaveformVersion();
}

std::unique_ptr<Vudarar::IVoiceManager> RuvazeDriveEffect::createVoiceManager()
{
    // The setting is read only here: voices already created keep their Stage, and another factor
    // takes a new voice manager.
    switch (getOversample()) {
    case 0:
        return makeVoiceManager<Voice<Stage1X>>();
    case 1:
        return makeVoiceManager<Voice<Stage2X>>();
    case 2:
        return makeVoiceManager<Voice<Stage4X>>();
    case 3:
        return makeVoiceManager<Voice<Stage8X>>();
    default:
        return makeVoiceManager<PassThroughVoice>();
    }
}

const VorPluginInfo* RuvazeDriveEffect::getPluginInfo() { return builtInRecord<RuvazeDriveEffect>(); }

std::int64_t RuvazeDriveEffect::getOversample() const
{
    return driveSettings->oversample.load(std::memory_order_relaxed);
}

void RuvazeDriveEffect::copyThrough(float** inputs, float** outputs, int start, int length)
{
    for (int c = 0; c < 2; ++c) {
        // In-place channels are skipped one by one, so a pair with just one shared buffer still
        // gets its other channel copied.
        if (inputs[c] != outputs[c])
            std::copy(inputs[c] + start, inputs[c] + start + length, outputs[c] + start);
    }
}

std::unique_ptr<Vudarar::SampleProvider> RuvazeDriveEffect::getWaveformProvider(int, std::size_t numSamples, float)
{
    // The effect is passed twice, as the source of the points and as the holder of the waveform
    // version.
    return std::make_unique<EffectCurveProvider>(*this, *this, numSamples);
}

void RuvazeDriveEffect::fillCurve(std::vector<float>& points)
{
    using Curve = Vudarar::Dsp::RuvazeDriveCurve;
    const float k = Curve::driveOf(getParameter(kDrive));
    // An inactive drive is drawn as the straight line y = x, matching Voice::render, which copies
    // the input in that case. With 4 points the inputs are -1, -0.5, 0 and 0.5, so +1 itself is
    // not drawn.
    if (!Curve::isActive(k)) {
        EffectCurveProvider::forEachInput(points, [](float x) { return x; });
        return;
    }
    const float m = Curve::scaleFor(k);
    EffectCurveProvider::forEachInput(points, [k, m](float x) { return Curve::tanhApprox(k * x) * m; });
}

// ---- Settings

namespace {

using RuvazeDriveTable = Vudarar::SettingsTable<RuvazeDriveEffect::RuvazeDriveSettings>;

const RuvazeDriveTable& ruvazeDriveTable()
{
    using S = RuvazeDriveEffect::RuvazeDriveSettings;
    using namespace Vudarar;
    static const RuvazeDriveTable table = {
        RuvazeDriveTable::integer("oversample", &S::oversample, S::kDefaultOversample, IntegerRule::Whole),
    };
    return table;
}

} // namespace

void RuvazeDriveEffect::RuvazeDriveSettings::getState(picojson::value& value) { ruvazeDriveTable().write(*this, value); }

bool RuvazeDriveEffect::RuvazeDriveSettings::setState(const picojson::value& value)
{
    // Without the reset, a state that lacks "oversample" could keep the factor of the state loaded
    // before it.
    resetToDefaults();
    ruvazeDriveTable().read(*this, value);
    return true;
}

// The settings constructor calls this too, which gives the atomic its first value; it has no
// initializer of its own.
void RuvazeDriveEffect::RuvazeDriveSettings::resetToDefaults() { ruvazeDriveTable().reset(*this); }

} // namespace Vor
