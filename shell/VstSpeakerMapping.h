#pragma once
// Translation between VST 2 speaker arrangements and JUCE channel sets, and
// arrangement records sized for their channel count. Message thread.

#include "framework/platform/Vst2Interface.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

namespace juce {

struct VstSpeakerMapping {
    // Speaker position codes of the VST 2 interface (VstSpeakerProperties::type).
    static constexpr VstInt32 kSpeakerMono = 0;
    static constexpr VstInt32 kSpeakerUndefined = 0x7fffffff;

    // The channel set of an arrangement type; an empty set for types without a
    // fixed layout (kSpeakerArrEmpty, user-defined, unknown).
    static AudioChannelSet channelSetForArrangementType(VstInt32 arrangementType);
    // The channel set of a whole record; a user-defined or unknown type gives
    // numChannels discrete channels.
    static AudioChannelSet channelSetForArrangement(const VstSpeakerArrangement& arrangement);
    // kSpeakerArrEmpty for a disabled set, kSpeakerArrUserDefined when no fixed type matches.
    static VstInt32 arrangementTypeForChannelSet(const AudioChannelSet& channels);
    // The speaker position code of one channel of `channels`.
    static VstInt32 speakerTypeForChannel(const AudioChannelSet& channels, int channelIndex);
};

// One VstSpeakerArrangement with room for every channel of its set, whatever
// the speaker array's declared size.
class VstSpeakerArrangementBuffer {
public:
    explicit VstSpeakerArrangementBuffer(const AudioChannelSet& channels);

    VstSpeakerArrangement* get() noexcept { return reinterpret_cast<VstSpeakerArrangement*>(storage.get()); }
    std::size_t sizeInBytes() const noexcept { return numBytes; }

    static std::size_t bytesFor(int numChannels) noexcept;

private:
    std::size_t numBytes = 0;
    HeapBlock<char> storage;
};

} // namespace juce
