// Modules that own FX groups, deleted directly (as an engine teardown or a failed restore
// does): the groups and their children go with them. Run under the address sanitizer.

#include "engine/modules/effects/routing/CrossoverEffects.h"
#include "engine/modules/effects/builtin/levels/GainEffect.h"
#include "engine/modules/effects/routing/MidSideProcessorEffect.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Felu::Test;

namespace {

class BandGroupsSanitizedTest : public SingletonFixture {};

} // namespace

TEST_F(BandGroupsSanitizedTest, DeletingTheModuleDestroysItsGroupsAndTheirChildren)
{
    for (const char* tag : { Vor::MidSideProcessorEffect::kTag, Vor::Crossover2BandsEffect::kTag,
                             Vor::Crossover3BandsEffect::kTag, Vor::Crossover4BandsEffect::kTag }) {
        EffectRig rig(tag);
        auto* owner = dynamic_cast<Vor::BandGroupsEffect*>(rig.effect.get());
        ASSERT_NE(owner, nullptr) << tag;
        rig.start();
        for (int band = 0; band < owner->getNumBands(); ++band) {
            ASSERT_NE(owner->getBand(band)->addEffect(Vor::GainEffect::kTag, ""), nullptr) << tag;
            ASSERT_NE(owner->getBand(band)->addModulator("@ADSR", ""), nullptr) << tag;
        }
        rig.process(std::vector<float>(1024, 0.25f));
        owner->stop();
        delete rig.effect.release();
    }
}
