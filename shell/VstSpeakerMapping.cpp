#include "shell/VstSpeakerMapping.h"

#include <algorithm>
#include <initializer_list>

namespace juce {

namespace {

// Speaker position codes 1..19 of the VST 2 interface name the same speakers
// as JUCE's channel types 1..19 (L, R, C, Lfe, Ls, Rs, Lc, Rc, S, Sl, Sr, Tm,
// Tfl, Tfc, Tfr, Trl, Trc, Trr, Lfe2); 0 is the mono speaker.
constexpr int kFirstSharedSpeakerCode = 1;
constexpr int kLastSharedSpeakerCode = 19;

using CT = AudioChannelSet::ChannelType;

struct ArrangementLayout {
    VstInt32 type;
    std::initializer_list<CT> channels;
};

const ArrangementLayout kLayouts[] = {
    {kSpeakerArrStereo, {CT::left, CT::right}},
    {kSpeakerArrStereoSurround, {CT::leftSurround, CT::rightSurround}},
    {kSpeakerArrStereoCenter, {CT::leftCentre, CT::rightCentre}},
    {kSpeakerArrStereoSide, {CT::leftSurroundSide, CT::rightSurroundSide}},
    {kSpeakerArrStereoCLfe, {CT::centre, CT::LFE}},
    {kSpeakerArr30Cine, {CT::left, CT::right, CT::centre}},
    {kSpeakerArr30Music, {CT::left, CT::right, CT::centreSurround}},
    {kSpeakerArr31Cine, {CT::left, CT::right, CT::centre, CT::LFE}},
    {kSpeakerArr31Music, {CT::left, CT::right, CT::LFE, CT::centreSurround}},
    {kSpeakerArr40Cine, {CT::left, CT::right, CT::centre, CT::centreSurround}},
    {kSpeakerArr40Music, {CT::left, CT::right, CT::leftSurround, CT::rightSurround}},
    {kSpeakerArr41Cine, {CT::left, CT::right, CT::centre, CT::LFE, CT::centreSurround}},
    {kSpeakerArr41Music, {CT::left, CT::right, CT::LFE, CT::leftSurround, CT::rightSurround}},
    {kSpeakerArr50, {CT::left, CT::right, CT::centre, CT::leftSurround, CT::rightSurround}},
    {kSpeakerArr51, {CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurround, CT::rightSurround}},
    {kSpeakerArr60Cine, {CT::left, CT::right, CT::centre, CT::leftSurround, CT::rightSurround, CT::centreSurround}},
    {kSpeakerArr60Music,
     {CT::left, CT::right, CT::leftSurround, CT::rightSurround, CT::leftSurroundSide, CT::rightSurroundSide}},
    {kSpeakerArr61Cine,
     {CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurround, CT::rightSurround, CT::centreSurround}},
    {kSpeakerArr61Music,
     {CT::left, CT::right, CT::LFE, CT::leftSurround, CT::rightSurround, CT::leftSurroundSide,
      CT::rightSurroundSide}},
    {kSpeakerArr70Cine,
     {CT::left, CT::right, CT::centre, CT::leftSurround, CT::rightSurround, CT::leftCentre, CT::rightCentre}},
    {kSpeakerArr70Music,
     {CT::left, CT::right, CT::centre, CT::leftSurround, CT::rightSurround, CT::leftSurroundSide,
      CT::rightSurroundSide}},
    {kSpeakerArr71Cine,
     {CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurround, CT::rightSurround, CT::leftCentre,
      CT::rightCentre}},
    {kSpeakerArr71Music,
     {CT::left, CT::right, CT::centre, CT::LFE, CT::leftSurround, CT::rightSurround, CT::leftSurroundSide,
      CT::rightSurroundSide}},
};

AudioChannelSet channelSetOf(const ArrangementLayout& layout)
{
    return AudioChannelSet::channelSetWithChannels(Array<CT>(layout.channels));
}

} // namespace

AudioChannelSet VstSpeakerMapping::channelSetForArrangementType(VstInt32 arrangementType)
{
    if (arrangementType == kSpeakerArrMono)
        return AudioChannelSet::mono();

    for (const auto& layout : kLayouts)
        if (layout.type == arrangementType)
            return channelSetOf(layout);

    return AudioChannelSet::disabled();
}

AudioChannelSet VstSpeakerMapping::channelSetForArrangement(const VstSpeakerArrangement& arrangement)
{
    if (arrangement.type == kSpeakerArrEmpty)
        return AudioChannelSet::disabled();

    const auto fixed = channelSetForArrangementType(arrangement.type);
    if (! fixed.isDisabled())
        return fixed;

    return AudioChannelSet::discreteChannels(jmax(0, (int) arrangement.numChannels));
}

VstInt32 VstSpeakerMapping::arrangementTypeForChannelSet(const AudioChannelSet& channels)
{
    if (channels.isDisabled())
        return kSpeakerArrEmpty;

    if (channels == AudioChannelSet::mono())
        return kSpeakerArrMono;

    for (const auto& layout : kLayouts)
        if (channelSetOf(layout) == channels)
            return layout.type;

    return kSpeakerArrUserDefined;
}

VstInt32 VstSpeakerMapping::speakerTypeForChannel(const AudioChannelSet& channels, int channelIndex)
{
    if (channels == AudioChannelSet::mono())
        return kSpeakerMono;

    const auto type = (int) channels.getTypeOfChannel(channelIndex);
    if (type >= kFirstSharedSpeakerCode && type <= kLastSharedSpeakerCode)
        return type;

    return kSpeakerUndefined;
}

std::size_t VstSpeakerArrangementBuffer::bytesFor(int numChannels) noexcept
{
    const auto needed = offsetof(VstSpeakerArrangement, speakers)
                        + (std::size_t) jmax(0, numChannels) * sizeof(VstSpeakerProperties);
    return std::max(sizeof(VstSpeakerArrangement), needed);
}

VstSpeakerArrangementBuffer::VstSpeakerArrangementBuffer(const AudioChannelSet& channels)
    : numBytes(bytesFor(channels.size()))
{
    storage.calloc(numBytes);

    auto* arrangement = get();
    arrangement->type = VstSpeakerMapping::arrangementTypeForChannelSet(channels);
    arrangement->numChannels = channels.size();

    // The storage holds numChannels speakers, possibly more than the declared array.
    VstSpeakerProperties* speakers = arrangement->speakers;
    for (int i = 0; i < channels.size(); ++i)
        speakers[i].type = VstSpeakerMapping::speakerTypeForChannel(channels, i);
}

} // namespace juce
