#include "engine/modules/effects/builtin/time/NomadReverbEffect.h"
#include "engine/modules/effects/builtin/levels/ThreeBandsEqEffect.h"

#include "tests/support/EffectRenderThread.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Felu::Test;

namespace {

constexpr int kEdits = 120;

class TimeEffectsConcurrencyTest : public SingletonFixture {};

} // namespace

TEST_F(TimeEffectsConcurrencyTest, EqParametersSettingsAndCurvesChangeWhileItRenders)
{
    EffectRig rig(Vor::ThreeBandsEqEffect::kTag);
    rig.start();
    auto* eq = static_cast<Vor::ThreeBandsEqEffect*>(rig.effect.get());
    std::unique_ptr<Vudarar::SampleProvider> curve = eq->getWaveformProvider(0, 64, 0.0f);
    renderWhileEditing(rig, kEdits, [&](int i) {
        rig.effect->setParameter(5 + i % 5, static_cast<float>(i % 7) / 6.0f);
        if (i % 10 == 0)
            rig.setSettings(R"({"accuracy": )" + std::to_string(i % 2) + R"(, "maxHiFreq": )" +
                            std::to_string(10000 + 100 * i) + "}");
        curve->setDataVersion(static_cast<std::int32_t>(eq->getWaveformVersion()));
        EXPECT_FALSE(rig.effect->getParameterDisplay(5, 0.5f).empty());
    });
}

TEST_F(TimeEffectsConcurrencyTest, ReverbParametersAndTransportClearsChangeWhileItRenders)
{
    EffectRig rig(Vor::NomadReverbEffect::kTag);
    ASSERT_TRUE(rig.setSettings(R"({"clearOnTransportStart": true})"));
    rig.start();
    renderWhileEditing(rig, kEdits, [&](int i) {
        rig.effect->setParameter(3 + i % 9, static_cast<float>(i % 5) / 4.0f);
        if (i % 20 == 0)
            rig.setSettings(i % 40 == 0 ? R"({"clearOnTransportStart": true})" : "{}");
    });
}
