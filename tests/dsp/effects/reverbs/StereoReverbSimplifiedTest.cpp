/*
 * Checks that the simplified reverb works as a front for a StereoReverb it holds inside. Some
 * outer parameters pass straight through to the inner reverb, while Setup and Mode together choose
 * a set of inner values to load. The tests set outer parameters and read the outcome through
 * inner(), mostly as the room name its ER Type shows. Order matters: a Setup set before any Mode
 * is only stored, and the first Mode triggers the load.
 */
#include "dsp/effects/reverbs/StereoReverbSimplified.h"

#include "tests/support/DspBlockRig.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using Simplified = StereoReverbSimplified;

std::string simplifiedText(const vqParameterType* type, float v)
{
    char text[64] = {};
    type->formatValue(text, sizeof text, v);
    return text;
}

// The room type name the inner reverb's ER Type shows.
std::string innerRoom(Simplified& reverb)
{
    StereoReverb& inner = reverb.inner();
    return simplifiedText(inner.getParameterInfo(StereoReverb::kERType)->type, inner.getParameter(StereoReverb::kERType));
}

// Left and right are drawn in turn from one generator, so the channels differ, yet the same seed
// and length repeat the same samples. An exact comparison of two renders depends on that.
DspChannels simplifiedNoise(std::size_t frames, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    DspChannels s(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (auto& c : s)
            c[i] = sample(random);
    return s;
}

} // namespace

TEST(StereoReverbSimplified, PassThroughIndicesShowTheInnerDescriptors)
{
    DspBlockRig rig;
    Simplified reverb(nullptr, &rig.info);
    // The argument changes the count, 5 for 0 and 6 for 1, so the last index with a descriptor is
    // 5 and index 6 must give null.
    EXPECT_EQ(reverb.getNumParameters(0), 5);
    EXPECT_EQ(reverb.getNumParameters(1), 6);
    const char* ids[] = { "LowCut", "RTimeMain", "HighCut", "Mix" };
    const float defaults[] = { 0.0f, 0.5f, 0.75f, 0.5f };
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(reverb.getParameterInfo(i)->id, ids[i]) << i;
        EXPECT_FLOAT_EQ(reverb.getParameter(i), defaults[i]) << i;
    }
    EXPECT_STREQ(reverb.getParameterInfo(Simplified::kMode)->name, "Mode");
    EXPECT_EQ(reverb.getParameterInfo(6), nullptr);
    EXPECT_EQ(simplifiedText(Simplified::typeModes(), 0.5f), "Room");
    reverb.setParameter(Simplified::kTime, 0.8f);
    EXPECT_FLOAT_EQ(reverb.inner().getParameter(StereoReverb::kTimeMain), 0.8f);
    EXPECT_FLOAT_EQ(reverb.getParameter(Simplified::kTime), 0.8f);
}

TEST(StereoReverbSimplified, ModesLoadTheRoomTypeOfTheirSetup)
{
    DspBlockRig rig;
    struct ModeCase {
        float setup;
        float mode;
        const char* room;
    };
    const float drums = Simplified::typeSetups()->fromStep(1);
    const float synth = 0.0f;
    const float other = Simplified::typeSetups()->fromStep(6);
    // Setup step 1 leads to Large Studio whatever the mode, while setup 0 gives a different room
    // for each of its four modes. Step 6 is sampled at both mode ends and agrees with setup 0
    // there.
    const ModeCase cases[] = {
        { drums, 0.0f, "Large Studio" },      { drums, 1.0f / 3.0f, "Large Studio" },
        { drums, 2.0f / 3.0f, "Large Studio" }, { drums, 1.0f, "Large Studio" },
        { synth, 0.0f, "Concert Hall" },      { synth, 1.0f / 3.0f, "Philharmonic" },
        { synth, 2.0f / 3.0f, "Large Studio" }, { synth, 1.0f, "Club" },
        { other, 0.0f, "Concert Hall" },      { other, 1.0f, "Club" },
    };
    for (const ModeCase& c : cases) {
        // A fresh reverb for each case keeps the previous room from leaking in: with no mode set
        // yet, the setup is only stored and the Mode line does the one load.
        Simplified reverb(nullptr, &rig.info);
        reverb.prepare(&rig.info);
        reverb.setParameter(Simplified::kSetup, c.setup);
        reverb.setParameter(Simplified::kMode, c.mode);
        EXPECT_EQ(innerRoom(reverb), c.room) << c.setup << ' ' << c.mode;
    }
}

TEST(StereoReverbSimplified, NoModeUntilOneIsSetAndASetupFirstOnlyStores)
{
    DspBlockRig rig;
    Simplified reverb(nullptr, &rig.info);
    reverb.prepare(&rig.info);
    EXPECT_EQ(reverb.getMode(), -1);
    EXPECT_EQ(innerRoom(reverb), "Off");
    reverb.setParameter(Simplified::kSetup, Simplified::typeSetups()->fromStep(1));
    EXPECT_EQ(reverb.getSetup(), 1);
    EXPECT_EQ(reverb.getMode(), -1);
    EXPECT_EQ(innerRoom(reverb), "Off");
    reverb.setParameter(Simplified::kMode, 0.0f);
    EXPECT_EQ(innerRoom(reverb), "Large Studio");
    // A setup change reloads the current mode from the other table; the pass-through values stay.
    reverb.setParameter(Simplified::kMix, 0.3f);
    reverb.setParameter(Simplified::kSetup, 0.0f);
    EXPECT_EQ(innerRoom(reverb), "Concert Hall");
    // Reading the room size too shows that a reload writes more of the inner reverb than its ER
    // Type.
    EXPECT_FLOAT_EQ(reverb.inner().getParameter(StereoReverb::kRoomSize), 0.84f);
    EXPECT_FLOAT_EQ(reverb.getParameter(Simplified::kMix), 0.3f);
}

TEST(StereoReverbSimplified, AResetToDefaultsChangesNothingAudible)
{
    DspBlockRig rig;
    // Both runs set Time to 0.3, away from its default of 0.5, and render the same seeded noise.
    // If the reset touched the inner reverb, the time check or the exact comparison of outputs
    // would fail.
    const auto render = [&](bool reset) {
        Simplified reverb(nullptr, &rig.info);
        reverb.setParameter(Simplified::kMode, 0.0f);
        reverb.setParameter(Simplified::kTime, 0.3f);
        reverb.prepare(&rig.info);
        if (reset)
            reverb.resetToDefaults();
        EXPECT_FLOAT_EQ(reverb.getParameter(Simplified::kTime), 0.3f);
        return rig.rendered(reverb, simplifiedNoise(9600, 5));
    };
    EXPECT_EQ(render(true), render(false));
}
