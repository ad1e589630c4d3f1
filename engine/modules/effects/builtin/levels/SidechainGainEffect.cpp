/*
 * Scales a stereo signal by the per-sample gains that a linked sidechain compressor has computed.
 * The link is a raw atomic pointer, stored by the UI thread and loaded by render. A restored uid
 * first waits in pendingUid, and refreshParameterValues later resolves it through the uid
 * registry. When the linked compressor is removed, the link is cleared so that render no longer
 * reads its gains.
 */
#include "engine/modules/effects/builtin/levels/SidechainGainEffect.h"

#include "engine/host/PluginEvents.h"
#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/model/IVorInstrument.h"
#include "engine/modules/effects/builtin/levels/SidechainCompressorEffect.h"
#include "engine/modules/effects/StereoPassThrough.h"
#include "framework/state/JsonHelpers.h"
#include "framework/voices/VoiceManager.h"

#include <picojson.h>

#include <algorithm>

namespace Vor {

SidechainGainEffect::SidechainGainEffect(IVorInstrument* instrument, const std::string& uid) : VorEffect(instrument, uid)
{
    resizeParameters(kNumParameters);
}

SidechainGainEffect::~SidechainGainEffect() = default;

std::unique_ptr<Vudarar::IVoiceManager> SidechainGainEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* SidechainGainEffect::getPluginInfo() { return builtInRecord<SidechainGainEffect>(); }

void SidechainGainEffect::start()
{
    VorEffect::start();
    // The guard keeps a repeated start from subscribing twice.
    if (events != nullptr && !removalSubscription.isActive())
        removalSubscription = events->pluginRemoved.addCallback([this](const std::string& uid) { onPluginRemoved(uid); });
}

void SidechainGainEffect::getState(picojson::value& object)
{
    VorEffect::getState(object);
    // The get<picojson::object>() below needs an object, so any other value left by the base is
    // replaced with an empty one.
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object {});
    SidechainCompressorEffect* linked = getSource();
    object.get<picojson::object>()[kSourceKey] = picojson::value(linked != nullptr ? linked->getUid() : pendingUid);
}

bool SidechainGainEffect::setState(const picojson::value& value)
{
    const bool restored = VorEffect::setState(value);
    source.store(nullptr, std::memory_order_release);
    const picojson::value* uid = Vudarar::jsonMember(value, kSourceKey);
    // A missing key or a non-string value leaves pendingUid empty, which refreshParameterValues
    // takes as nothing to link.
    pendingUid = uid != nullptr && uid->is<std::string>() ? uid->get<std::string>() : std::string();
    return restored;
}

void SidechainGainEffect::refreshParameterValues(bool keepVoices)
{
    VorEffect::refreshParameterValues(keepVoices);
    // pendingUid survives a failed lookup, so a later call with keepVoices true tries again.
    if (keepVoices && !pendingUid.empty() && getSource() == nullptr)
        setSource(pendingUid);
}

void SidechainGainEffect::setSource(const std::string& uid)
{
    UidRegistry* registry = getUidRegistry();
    if (registry == nullptr && ownerInstrument != nullptr)
        registry = ownerInstrument->getUidRegistry();
    if (registry == nullptr)
        return;
    const auto entry = registry->find(uid);
    if (!entry)
        return;
    auto* compressor = dynamic_cast<SidechainCompressorEffect*>(*entry);
    sourceUid = compressor != nullptr ? uid : std::string();
    source.store(compressor, std::memory_order_release);
}

void SidechainGainEffect::onPluginRemoved(const std::string& uid)
{
    // Removal runs while no block renders.
    // The removed module may already be destroyed: compare with the uid it was linked under.
    SidechainCompressorEffect* linked = getSource();
    if (linked != nullptr && sourceUid == uid) {
        sourceUid.clear();
        source.store(nullptr, std::memory_order_release);
        // Otherwise getState would go on saving the removed uid, and the next refresh would look
        // it up.
        pendingUid.clear();
    } else if (linked == nullptr && pendingUid == uid) {
        pendingUid.clear();
    }
}

bool SidechainGainEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    const SidechainCompressorEffect* linked = static_cast<SidechainGainEffect*>(module)->getSource();
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    int applied = 0;
    if (linked != nullptr && length > 0) {
        const float wet = getParameter(kDryWetParameter);
        const float* gains = linked->getGains();
        // Gains are read from index 0 while the audio begins at start. With length 128 and a gain
        // count of 96, 96 samples are scaled and the last 32 pass unscaled.
        applied = std::min(length, linked->getGainCount());
        for (int i = 0; i < applied; ++i) {
            // With wet 0.5 and a gain of 0.25, k is 1 + 0.5 * (0.25 - 1) = 0.625; wet 0 gives 1.
            const float k = 1.0f + wet * (gains[i] - 1.0f);
            outLeft[i] = inLeft[i] * k;
            outRight[i] = inRight[i] * k;
        }
    }
    copyStereoUnlessInPlace(inputs, outputs, start + applied, length - applied);
    return true;
}

} // namespace Vor
