/*
 * Edits the parameters and settings of an equalizer and a reverb while they render, then checks
 * that no parameter write was lost. Each test starts a rig, hands renderWhileEditing() a callback
 * that turns the edit number into a parameter index and a value, and afterwards recomputes the
 * same pair for the last edits to know what each parameter must hold.
 */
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
// The EQ's edits go to its five parameters after the base's five, the reverb's to nine from
// its third.
constexpr int kEqFirstEdited = 5;
constexpr int kEqEditedParameters = 5;
constexpr int kReverbFirstEdited = 3;
constexpr int kReverbEditedParameters = 9;

// Seven values from 0 to 1 over five parameters: as 7 and 5 share no factor, a parameter gets a
// different value on each turn. Parameter 5 gets 0, then 5/6, then 3/6.
float eqEditedValue(int edit) { return static_cast<float>(edit % 7) / 6.0f; }
// The same holds for five values over nine parameters; a cycle as long as the parameter count
// would write one value again and again.
float reverbEditedValue(int edit) { return static_cast<float>(edit % 5) / 4.0f; }

class TimeEffectsConcurrencyTest : public SingletonFixture {};

} // namespace

TEST_F(TimeEffectsConcurrencyTest, EqParametersSettingsAndCurvesChangeWhileItRenders)
{
    EffectRig rig(Vor::ThreeBandsEqEffect::kTag);
    rig.start();
    auto* eq = static_cast<Vor::ThreeBandsEqEffect*>(rig.effect.get());
    std::unique_ptr<Vudarar::SampleProvider> curve = eq->getWaveformProvider(0, 64, 0.0f);
    renderWhileEditing(rig, kEdits, [&](int i) {
        rig.effect->setParameter(kEqFirstEdited + i % kEqEditedParameters, eqEditedValue(i));
        if (i % 10 == 0)
            rig.setSettings(R"({"accuracy": )" + std::to_string(i % 2) + R"(, "maxHiFreq": )" +
                            std::to_string(10000 + 100 * i) + "}");
        // Passes the effect's current waveform version to the provider after each edit, so the
        // curve is touched during rendering as well.
        curve->setDataVersion(static_cast<std::int32_t>(eq->getWaveformVersion()));
        EXPECT_FALSE(rig.effect->getParameterDisplay(5, 0.5f).empty());
    });
    // Each parameter holds the last value written to it.
    for (int i = kEdits - kEqEditedParameters; i < kEdits; ++i) {
        // The last five edits reach each of the five parameters once. Edit 115 went to parameter 5
        // with 115 % 7 = 3, so 0.5 is expected there.
        const int index = kEqFirstEdited + i % kEqEditedParameters;
        EXPECT_FLOAT_EQ(rig.effect->getParameter(index), eqEditedValue(i)) << "parameter " << index;
    }
}

TEST_F(TimeEffectsConcurrencyTest, ReverbParametersAndTransportClearsChangeWhileItRenders)
{
    EffectRig rig(Vor::NomadReverbEffect::kTag);
    ASSERT_TRUE(rig.setSettings(R"({"clearOnTransportStart": true})"));
    rig.start();
    renderWhileEditing(rig, kEdits, [&](int i) {
        rig.effect->setParameter(kReverbFirstEdited + i % kReverbEditedParameters, reverbEditedValue(i));
        // Edits 0, 40 and 80 send the flag, edits 20, 60 and 100 an empty object.
        if (i % 20 == 0)
            rig.setSettings(i % 40 == 0 ? R"({"clearOnTransportStart": true})" : "{}");
    });
    for (int i = kEdits - kReverbEditedParameters; i < kEdits; ++i) {
        // Edits 111 to 119 cover the nine parameters once: edit 111 went to parameter 6 with the
        // value 0.25.
        const int index = kReverbFirstEdited + i % kReverbEditedParameters;
        EXPECT_FLOAT_EQ(rig.effect->getParameter(index), reverbEditedValue(i)) << "parameter " << index;
    }
}
