/*
 * Builds modulation modules through a patch host by type name and checks what comes out. One test
 * inserts the type of each shared row and reads the name back; the other compares a patch-built
 * VintageFlanger, sample for sample, with flangers constructed directly.
 */
#include "tests/dsp/effects/modulation/ModulationPatchRig.h"
#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/dsp/effects/modulation/ModulationRows.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(ModulationPatch, ThePatchHostCreatesEveryModulationTypeByItsName)
{
    for (const Z5EffectConformanceRow& row : modulationRows()) {
        ModulationPatchRig host;
        ASSERT_TRUE(host.insert(row.patchTypeName)) << row.patchTypeName;
        EXPECT_STREQ(host.patch.getPartTypeName(0), row.patchTypeName);
    }
}

TEST(ModulationPatch, APatchsVintageFlangerSoundsLikeOneWithTheExtendedFeedback)
{
    ModulationPatchRig host;
    ASSERT_TRUE(host.insert("VintageFlanger"));
    vqDSP* part = host.patch.getPartModule(0);
    VintageFlanger reference(nullptr, nullptr, true);
    ModulationRig rig;
    // Both modules get the same settings and are prepared with the rig's stream info, not the
    // host's, so their renders can be compared for exact equality.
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
    // Without this counter-check the equality above would also hold if the third constructor
    // argument made no audible difference.
    VintageFlanger narrow(nullptr, nullptr, false);
    narrow.setParameter(VintageFlanger::kFeedback, 1.0f);
    narrow.setParameter(VintageFlanger::kMix, 1.0f);
    narrow.prepare(&rig.info);
    EXPECT_NE(rig.render(narrow, noise).left, fromPatch.left);
}
