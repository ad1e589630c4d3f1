/*
 * Copies a chosen input channel, or silence, to each output and rewrites the flags word to match.
 * setParameter turns each normalised value into a selection, and process resolves the selections
 * against the stream's channel counts once per block before copying frames. The group bits are
 * read to learn which inputs are present, then replaced by bits describing the outputs, so the
 * presence test must finish before they are cleared.
 */
#include "dsp/effects/utility/ChannelRouter.h"

#include "dsp/base/parameters/vqParameterRow.h"

#include <algorithm>

namespace Ysk::Z5M {

namespace {

namespace Ch = SurroundChannels;

} // namespace

namespace ChannelRouterHelpers {

// The defaults rise in sixths across seven choices, so each output starts on the input of its own
// name. Built on the first call and shared by all instances.
const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<ChannelRouter::kNumParameters>({
        param("OutL").named("Left").type(ChannelRouter::typeSource()).byDefault(1.0f / 6.0f),
        param("OutR").named("Right").type(ChannelRouter::typeSource()).byDefault(2.0f / 6.0f),
        param("OutLs").named("Left Surround").type(ChannelRouter::typeSource()).byDefault(0.5f),
        param("OutRs").named("Right Surround").type(ChannelRouter::typeSource()).byDefault(4.0f / 6.0f),
        param("OutC").named("Center").type(ChannelRouter::typeSource()).byDefault(5.0f / 6.0f),
        param("OutLFE").named("LFE").type(ChannelRouter::typeSource()).byDefault(1.0f),
    });
    return table.data();
}

} // namespace ChannelRouterHelpers

// The order of the names is the numbering of selections: Off is 0, and choice n is input channel n
// − 1. Reordering them would change the routing.
const vqParameterTypeString* ChannelRouter::typeSource()
{
    static const vqParameterTypeString type("Off|Left|Right|Ls|Rs|Center|LFE", -1);
    return &type;
}

ChannelRouter::ChannelRouter(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(ChannelRouterHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void ChannelRouter::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    // The base class sees every index, but only valid ones may write the array. The clamp keeps a
    // selection within 0..6, which process relies on when it subtracts 1.
    if (index >= 0 && index < kNumParameters)
        selection[index] = std::clamp(typeSource()->toStep(value), kOff, Ch::kSix);
}

bool ChannelRouter::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Runs before prepared is set, so that the selections match the stored values when routing
    // starts.
    applyStoredValues(numVisible);
    prepared = true;
    return true;
}

// Left and right always count as present; the other input channels when the flags word marks
// their group.
bool ChannelRouter::inputPresent(int channel, std::uint64_t flags)
{
    switch (channel) {
    case Ch::kLeft:
    case Ch::kRight:
        return true;
    case Ch::kLeftSurround:
    case Ch::kRightSurround:
        return (flags & ProcessFlags::kLayout4) != 0;
    case Ch::kCentre:
        return (flags & ProcessFlags::kLayout5) != 0;
    case Ch::kLfe:
        return (flags & ProcessFlags::kLayout6) != 0;
    default:
        return false;
    }
}

void ChannelRouter::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                            std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset, Ch::passedChannelsOf(streamInfo)))
        return;
    std::uint64_t localFlags = 0;
    // Without a flags word a local zero stands in, so the code below needs no null checks; the
    // surround inputs then count as absent, but their audio is still routed.
    std::uint64_t& word = flags != nullptr ? *flags : localFlags;
    if ((word & ProcessFlags::kInputSilent) != 0) {
        // The output buffers are left untouched here, so a caller has to go by the flag and not by
        // their contents.
        word |= ProcessFlags::kOutputSilent;
        return;
    }
    word &= ~ProcessFlags::kOutputSilent;
    const int inputs = Ch::inputsOf(streamInfo);
    const int outputs = Ch::outputsOf(streamInfo);
    // The source channel of each output, −1 for silence (Off, or an input the stream lacks).
    int source[Ch::kSix];
    bool present[Ch::kSix];
    for (int k = 0; k < Ch::kSix; ++k) {
        const int channel = selection[k] - 1;
        // With two inputs, selection 6 means channel 5, which fails the bound and becomes −1,
        // while selection 2 gives channel 1.
        source[k] = channel >= 0 && channel < inputs ? channel : -1;
        // Presence depends on the source and not on the output: Left routed to Left Surround
        // counts as present even when the input had no surround group.
        present[k] = k < outputs && source[k] >= 0 && inputPresent(channel, word);
    }
    // Every source of a frame is read before any output of it is written, so in place is safe.
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        float frame[Ch::kSix];
        for (int k = 0; k < outputs; ++k)
            frame[k] = source[k] >= 0 ? in[source[k]][i] : 0.0f;
        for (int k = 0; k < outputs; ++k)
            out[k][i] = frame[k];
    }
    // The mask also holds kLayout8, which is not set again because the router fills six outputs at
    // most.
    word &= ~kGroupBits;
    if (present[Ch::kLeftSurround] || present[Ch::kRightSurround])
        word |= ProcessFlags::kLayout4;
    if (present[Ch::kCentre])
        word |= ProcessFlags::kLayout5;
    if (present[Ch::kLfe])
        word |= ProcessFlags::kLayout6;
}

} // namespace Ysk::Z5M
