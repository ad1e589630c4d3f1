/*
 * Checks the translation between VST 2 speaker arrangements and JUCE channel sets, and the
 * variable-length record that carries an arrangement. Fixed types map one to one in both
 * directions; what has no fixed type falls back to an empty set one way and to the user-defined
 * type the other. The buffer tests build on that mapping: they compare the size needed for a
 * number of channels, then the type, count and speaker positions filled in from a channel set.
 */
#include "shell/VstSpeakerMapping.h"

#include <gtest/gtest.h>

using juce::AudioChannelSet;
using juce::VstSpeakerArrangementBuffer;
using juce::VstSpeakerMapping;

namespace {

TEST(VstSpeakerMapping, MapsFixedArrangementsToChannelSetsAndBack)
{
    struct Case {
        VstInt32 type;
        AudioChannelSet channels;
    };
    const Case cases[] = {
        {kSpeakerArrMono, AudioChannelSet::mono()},
        {kSpeakerArrStereo, AudioChannelSet::stereo()},
        {kSpeakerArr30Cine, AudioChannelSet::createLCR()},
        {kSpeakerArr30Music, AudioChannelSet::createLRS()},
        {kSpeakerArr40Cine, AudioChannelSet::createLCRS()},
        {kSpeakerArr40Music, AudioChannelSet::quadraphonic()},
        {kSpeakerArr50, AudioChannelSet::create5point0()},
        {kSpeakerArr51, AudioChannelSet::create5point1()},
        {kSpeakerArr60Cine, AudioChannelSet::create6point0()},
        {kSpeakerArr61Cine, AudioChannelSet::create6point1()},
        {kSpeakerArr60Music, AudioChannelSet::create6point0Music()},
        {kSpeakerArr61Music, AudioChannelSet::create6point1Music()},
        {kSpeakerArr70Cine, AudioChannelSet::create7point0SDDS()},
        {kSpeakerArr71Cine, AudioChannelSet::create7point1SDDS()},
    };

    for (const auto& c : cases) {
        EXPECT_EQ(VstSpeakerMapping::channelSetForArrangementType(c.type), c.channels) << c.type;
        EXPECT_EQ(VstSpeakerMapping::arrangementTypeForChannelSet(c.channels), c.type) << c.type;
    }
}

TEST(VstSpeakerMapping, TypesWithoutAFixedLayoutGiveAnEmptySet)
{
    // A user-defined type by itself says nothing about the number of channels, so no set can be
    // made from it.
    for (const VstInt32 type : {VstInt32(kSpeakerArrEmpty), VstInt32(kSpeakerArrUserDefined), VstInt32(kSpeakerArr102), VstInt32(500)})
        EXPECT_TRUE(VstSpeakerMapping::channelSetForArrangementType(type).isDisabled()) << type;

    // The way back is not symmetrical: a set with channels but no fixed type is user-defined, and
    // just the disabled set is empty.
    EXPECT_EQ(VstSpeakerMapping::arrangementTypeForChannelSet(AudioChannelSet::disabled()), kSpeakerArrEmpty);
    EXPECT_EQ(VstSpeakerMapping::arrangementTypeForChannelSet(AudioChannelSet::discreteChannels(3)),
              kSpeakerArrUserDefined);
    EXPECT_EQ(VstSpeakerMapping::arrangementTypeForChannelSet(AudioChannelSet::create7point1()),
              kSpeakerArrUserDefined);
}

// Unlike a bare type, a record also carries a channel count, so a user-defined one can become that
// many discrete channels.
TEST(VstSpeakerMapping, RecordsOfUserDefinedTypeGiveDiscreteChannels)
{
    VstSpeakerArrangement arrangement{};
    arrangement.type = kSpeakerArrUserDefined;
    arrangement.numChannels = 3;
    EXPECT_EQ(VstSpeakerMapping::channelSetForArrangement(arrangement), AudioChannelSet::discreteChannels(3));

    // The count is still 3 here and below, so the results show that a fixed or empty type
    // overrules it.
    arrangement.type = kSpeakerArrStereo;
    EXPECT_EQ(VstSpeakerMapping::channelSetForArrangement(arrangement), AudioChannelSet::stereo());

    arrangement.type = kSpeakerArrEmpty;
    EXPECT_TRUE(VstSpeakerMapping::channelSetForArrangement(arrangement).isDisabled());
}

// The record already declares eight speakers, so up to eight channels need its plain size. From
// nine on, the size is the part before the speakers plus one entry for each channel.
TEST(VstSpeakerArrangementBuffer, HasRoomForEveryChannel)
{
    struct Case {
        int channels;
        std::size_t bytes;
    };
    const std::size_t head = offsetof(VstSpeakerArrangement, speakers);
    const Case cases[] = {
        {0, sizeof(VstSpeakerArrangement)},
        {2, sizeof(VstSpeakerArrangement)},
        {8, sizeof(VstSpeakerArrangement)},
        {9, head + 9 * sizeof(VstSpeakerProperties)},
        {24, head + 24 * sizeof(VstSpeakerProperties)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VstSpeakerArrangementBuffer::bytesFor(c.channels), c.bytes) << c.channels;
}

TEST(VstSpeakerArrangementBuffer, FillsTypeCountAndSpeakerPositions)
{
    VstSpeakerArrangementBuffer stereo(AudioChannelSet::stereo());
    EXPECT_EQ(stereo.get()->type, kSpeakerArrStereo);
    EXPECT_EQ(stereo.get()->numChannels, 2);
    EXPECT_EQ(stereo.get()->speakers[0].type, 1);
    EXPECT_EQ(stereo.get()->speakers[1].type, 2);

    VstSpeakerArrangementBuffer mono(AudioChannelSet::mono());
    EXPECT_EQ(mono.get()->type, kSpeakerArrMono);
    // A lone channel gets its own mono position, not the 1 that the left speaker of a stereo pair
    // has.
    EXPECT_EQ(mono.get()->speakers[0].type, VstSpeakerMapping::kSpeakerMono);

    VstSpeakerArrangementBuffer surround(AudioChannelSet::create5point1());
    std::vector<VstInt32> types;
    for (int i = 0; i < 6; ++i)
        types.push_back(surround.get()->speakers[i].type);
    EXPECT_EQ(types, (std::vector<VstInt32>{1, 2, 3, 4, 5, 6})); // L R C Lfe Ls Rs

    // Sixteen channels exceed the eight declared speakers, so reading the last one checks that the
    // record was really made larger.
    VstSpeakerArrangementBuffer wide(AudioChannelSet::discreteChannels(16));
    EXPECT_EQ(wide.get()->type, kSpeakerArrUserDefined);
    EXPECT_EQ(wide.get()->numChannels, 16);
    const VstSpeakerProperties* speakers = wide.get()->speakers;
    EXPECT_EQ(speakers[15].type, VstSpeakerMapping::kSpeakerUndefined); // inside the allocation

    // No channels still give a valid record to read, with the empty type and a count of 0.
    VstSpeakerArrangementBuffer none(AudioChannelSet::disabled());
    EXPECT_EQ(none.get()->type, kSpeakerArrEmpty);
    EXPECT_EQ(none.get()->numChannels, 0);
}

} // namespace
