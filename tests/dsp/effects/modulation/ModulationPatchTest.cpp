#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/dsp/effects/modulation/ModulationRows.h"

#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

struct ModulationPatch {
    ModulationPatch()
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

TEST(ModulationPatch, ThePatchHostCreatesEveryModulationTypeByItsName)
{
    for (const Z5EffectConformanceRow& row : modulationRows()) {
        ModulationPatch host;
        ASSERT_TRUE(host.insert(row.patchTypeName)) << row.patchTypeName;
        EXPECT_STREQ(host.patch.getPartTypeName(0), row.patchTypeName);
    }
}

TEST(ModulationPatch, APatchsVintageFlangerSoundsLikeOneWithTheExtendedFeedback)
{
    ModulationPatch host;
    ASSERT_TRUE(host.insert("VintageFlanger"));
    vqDSP* part = host.patch.getPartModule(0);
    VintageFlanger reference(nullptr, nullptr, true);
    ModulationRig rig;
    for (vqDSP* module : { part, static_cast<vqDSP*>(&reference) }) {
        module->setParameter(VintageFlanger::kFeedback, 1.0f);
        module->setParameter(VintageFlanger::kMix, 1.0f);
        module->prepare(&rig.info);
    }
    const ModulationSignal noise = rig.noise(0.5f, 1.0);
    const ModulationSignal fromPatch = rig.render(*part, noise);
    const ModulationSignal fromReference = rig.render(reference, noise);
    EXPECT_EQ(fromPatch.left, fromReference.left);
    EXPECT_EQ(fromPatch.right, fromReference.right);
    VintageFlanger narrow(nullptr, nullptr, false);
    narrow.setParameter(VintageFlanger::kFeedback, 1.0f);
    narrow.setParameter(VintageFlanger::kMix, 1.0f);
    narrow.prepare(&rig.info);
    EXPECT_NE(rig.render(narrow, noise).left, fromPatch.left);
}
