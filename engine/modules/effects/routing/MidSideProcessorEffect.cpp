/*
 * Gives mid and side signals an FX group each. For a piece of audio, the voice encodes the input
 * into the two band pairs, lets runBand process each pair in place, then decodes and mixes with
 * the dry input. The band order in the table has to match kMidBand and kSideBand, as these index
 * the pairs.
 */
#include "engine/modules/effects/routing/MidSideProcessorEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "framework/voices/VoiceManager.h"

namespace Vor {

namespace {
namespace MidSideProcessorEffectHelpers {
constexpr float kHalf = 0.5f;
} // namespace MidSideProcessorEffectHelpers

const BandGroupsEffect::Band kMidSideBands[] = {
    { "Mid Processor", "_MID", "mid" },
    { "Side Processor", "_SIDE", "side" },
};

} // namespace

MidSideProcessorEffect::MidSideProcessorEffect(IVorInstrument* instrument, const std::string& uid)
    : BandGroupsEffect(instrument, uid, kMidSideBands, 2)
{
    resizeParameters(kNumParameters);
}

const VorPluginInfo* MidSideProcessorEffect::getPluginInfo() { return builtInRecord<MidSideProcessorEffect>(); }

std::unique_ptr<Vudarar::IVoiceManager> MidSideProcessorEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

void MidSideProcessorEffect::Voice::renderPiece(float** inputs, float** outputs, int start, int length)
{
    BandGroupsEffect* effect = getOwnerEffect();
    const float w = dryWet();
    float** mid = effect->getBandPair(kMidBand);
    float** side = effect->getBandPair(kSideBand);
    const float* inLeft = inputs[0] + start;
    const float* inRight = inputs[1] + start;
    for (int i = 0; i < length; ++i) {
        const float m = (inLeft[i] + inRight[i]) * MidSideProcessorEffectHelpers::kHalf;
        const float s = (inLeft[i] - inRight[i]) * MidSideProcessorEffectHelpers::kHalf;
        // Both channels of a pair carry the same signal, so stereo effects in a group get a full
        // pair.
        mid[0][i] = m;
        mid[1][i] = m;
        side[0][i] = s;
        side[1][i] = s;
    }
    // Both groups run before the first output sample is written, because they are also handed the
    // module's input, which may share memory with the outputs.
    runBand(kMidBand, inputs, start, length);
    runBand(kSideBand, inputs, start, length);
    float* outLeft = outputs[0] + start;
    float* outRight = outputs[1] + start;
    for (int i = 0; i < length; ++i) {
        const float m = mid[0][i];
        const float s = side[0][i];
        // Both inputs are read before either output is written. With L = 1 and R = 0.5, m is 0.75
        // and s is 0.25, so untouched groups decode to 1 and 0.5 again.
        const float left = inLeft[i];
        const float right = inRight[i];
        outLeft[i] = left + ((m + s) - left) * w;
        outRight[i] = right + ((m - s) - right) * w;
    }
}

} // namespace Vor
