#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/dsp/effects/pitch/PitchRows.h"

#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

struct PitchPatch {
    PitchPatch()
    {
        info.setSampleRate(44100.0f);
        info.blockSize = 128;
        streams.prepare(128, 2);
    }
    bool insert(const char* type)
    {
        const std::string text = std::string("<Z5Part Type=\"") + type + "\"/>";
        return patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true) && patch.getPartModule(0) != nullptr;
    }

    vqStreamInfo info;
    Z5VoiceManager voices { 256, 16 };
    Z5StreamManager streams;
    Z5Patch patch { nullptr, &info, nullptr, &voices, &streams };
};

} // namespace

TEST(PitchPatch, ThePatchHostCreatesEveryPitchTypeByItsName)
{
    for (const Z5EffectConformanceRow& row : pitchRows()) {
        PitchPatch host;
        ASSERT_TRUE(host.insert(row.patchTypeName)) << row.patchTypeName;
        EXPECT_STREQ(host.patch.getPartTypeName(0), row.patchTypeName);
    }
}

TEST(PitchPatch, APatchsPitchShifterSoundsAgainWithin50MillisecondsOfAModeChangeWithoutIdle)
{
    PitchPatch host;
    ASSERT_TRUE(host.insert("PitchShifter"));
    vqDSP* part = host.patch.getPartModule(0);
    ModulationRig rig(44100.0f, 128);
    part->setParameter(PitchShifter::kShift, PitchShifter::typeShift()->fromPlain(-4.0f));
    part->prepare(&rig.info);
    rig.render(*part, rig.sine(300.0, 0.5f, 0.2));
    part->setParameter(PitchShifter::kMode, PitchShifter::typeModes()->fromStep(PitchShifter::kBeats));
    // Nobody calls the patch's idle: the silence still ends and the 50 ms after the change
    // end with sound.
    const ModulationSignal out = rig.render(*part, rig.sine(300.0, 0.5f, 0.1));
    const auto fiftyMs = rig.frames(0.05);
    EXPECT_GT(ModulationRig::rms(out.left, fiftyMs - rig.frames(0.005), fiftyMs), 0.01);
    EXPECT_EQ(ModulationRig::rms(out.left, rig.frames(0.015), rig.frames(0.035)), 0.0);
}
