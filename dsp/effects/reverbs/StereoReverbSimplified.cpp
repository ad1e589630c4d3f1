/*
 * Wraps a complete stereo reverb behind a reduced set of controls. Four indices are forwarded to
 * the inner reverb and also read back from it, while the mode and the setup live here and together
 * choose a stored row that is written into the remaining inner parameters. Audio, buffers and
 * smoothing are left entirely to the inner reverb, so it has to be prepared along with this
 * object.
 */
#include "dsp/effects/reverbs/StereoReverbSimplified.h"

#include "dsp/base/parameters/vqParameterRow.h"

namespace Ysk::Z5M {

namespace StereoReverbSimplifiedHelpers {

const vqParameterInfo* parameterInfoTable()
{
    // Of the first four rows only the position matters to callers, because getParameterInfo
    // answers those indices from the inner reverb. The last two must stay at kMode and kSetup,
    // which index this table directly.
    static const auto table = parameterTable<StereoReverbSimplified::kNumParameters>({
        param("LowCut").named("UNUSED").type(Z5Effect::typePercent()),
        param("Time").named("UNUSED").type(Z5Effect::typePercent()),
        param("HiCut").named("UNUSED").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Mix").named("UNUSED").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Mode").type(StereoReverbSimplified::typeModes()).byDefault(0.5f),
        param("Setup").type(StereoReverbSimplified::typeSetups()),
    });
    return table.data();
}

using Row = float[StereoReverbSimplified::kModeValues];

// PreDelay, RoomSize, ERType, ERSpread, InWidth, OutWidth, ReverbDelay, Ambience, Density,
// RTimeHigh, RTFreqHigh, RTimeLow, RTFreqLow, ERGain.
constexpr Row kDrumModes[StereoReverbSimplified::kNumModes] = {
    { 0.1f, 1.0f, 0.5433334f, 1.0f, 0.5f, 0.5f, 0.0f, 0.2f, 1.0f, 0.0f, 0.3f, 0.6f, 0.5f, 0.6f },
    { 0.1f, 1.0f, 0.5433334f, 1.0f, 0.5f, 0.5f, 0.2f, 0.78f, 0.8f, 0.25f, 0.45f, 0.5f, 0.5f, 0.28f },
    { 0.06f, 0.5f, 0.5433334f, 1.0f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.2f, 0.4f, 0.5f, 0.5f, 0.37f },
    { 0.0f, 0.35f, 0.5433334f, 1.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.77f, 0.3f, 0.33f, 0.5f, 0.66f, 0.18f },
};
// ERType is stored as a normalised value a little above its step: 0.7433333 is 11/15 plus 0.01,
// which selects index 11 of the sixteen room names, Concert Hall. Changing the number of names
// would shift these choices.
constexpr Row kModes[StereoReverbSimplified::kNumModes] = {
    { 0.05f, 0.84f, 0.7433333f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 0.4f, 0.6f, 0.6f, 0.3f, 0.85f },
    { 0.5f, 1.0f, 0.6766667f, 1.0f, 0.5f, 0.5f, 0.2f, 0.44f, 1.0f, 0.2f, 0.7f, 0.8f, 0.2f, 0.4f },
    { 0.1f, 0.42f, 0.5433334f, 0.79f, 0.5f, 0.5f, 0.25f, 0.87f, 0.9f, 0.5f, 0.75f, 0.5f, 0.0f, 0.25f },
    { 0.0f, 0.2f, 0.1433333f, 1.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0.5f, 0.5f, 0.75f, 0.5f, 0.0f, 0.25f },
};

} // namespace StereoReverbSimplifiedHelpers

const vqParameterTypeString* StereoReverbSimplified::typeModes()
{
    static const vqParameterTypeString type("Hall|Stadium|Room|Abstract", -1);
    return &type;
}

const vqParameterTypeString* StereoReverbSimplified::typeSetups()
{
    static const vqParameterTypeString type("Synth|Drums|3|4|5|6|7|8|9|10", -1);
    return &type;
}

const float (&StereoReverbSimplified::modeRow(int setup, int mode))[kModeValues]
{
    using namespace StereoReverbSimplifiedHelpers;
    // There is no range check, so mode must be 0 to 3. Any setup other than Drums, including the
    // initial -1, reads the general table.
    return setup == kDrumsSetup ? kDrumModes[mode] : kModes[mode];
}

StereoReverbSimplified::StereoReverbSimplified(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5Effect(parent, info), reverb(std::make_unique<StereoReverb>(parent, info))
{
    // Setup is declared but lies beyond the visible count. The defaults of the UNUSED rows are
    // replaced below: High Cut has 0.5 in this table but 0.75 in the inner reverb.
    declareParameters(StereoReverbSimplifiedHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
    // The pass-through values start from the inner reverb's defaults.
    for (int i = 0; i < 4; ++i)
        values[i] = reverb->getParameterInfo(kPassThrough[i])->defaultValue;
}

const vqParameterInfo* StereoReverbSimplified::getParameterInfo(int index)
{
    if (index >= 0 && index < 4)
        return reverb->getParameterInfo(kPassThrough[index]);
    if (index == kMode || index == kSetup)
        return StereoReverbSimplifiedHelpers::parameterInfoTable() + index;
    return nullptr;
}

float StereoReverbSimplified::getParameter(int index)
{
    // Read from the inner reverb, so a change made directly through inner() shows up here too.
    if (index >= 0 && index < 4)
        return reverb->getParameter(kPassThrough[index]);
    if (index == kMode || index == kSetup)
        return values[index];
    return 0.0f;
}

void StereoReverbSimplified::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    if (index >= 0 && index < 4) {
        reverb->setParameter(kPassThrough[index], value);
    } else if (index == kMode) {
        const int m = typeModes()->toStep(value);
        // Choosing the current mode again reloads nothing, so inner values adjusted since then
        // survive.
        if (m != mode)
            applyMode(m);
    } else if (index == kSetup) {
        const int s = typeSetups()->toStep(value);
        if (s != setup) {
            setup = s;
            // Before a first mode is chosen, the setup is only remembered, as there is no row to
            // load yet.
            if (mode >= 0)
                applyMode(mode);
        }
    }
}

void StereoReverbSimplified::applyMode(int m)
{
    mode = m;
    const float(&row)[kModeValues] = modeRow(setup, m);
    // The fourteen targets leave out the four pass-through parameters, so changing mode never
    // moves those knobs.
    for (int i = 0; i < kModeValues; ++i)
        reverb->setParameter(kModeTargets[i], row[i]);
}

bool StereoReverbSimplified::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // The inner reverb replays its own eighteen stored values, so the mode row need not be applied
    // again.
    reverb->prepare(info);
    return true;
}

void StereoReverbSimplified::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                                     std::int64_t offset)
{
    reverb->process(in, out, numFrames, flags, offset);
}

} // namespace Ysk::Z5M
