// Settings and parameters of the multimode filter change on this thread while a second thread
// renders it block after block under the processing mutex, as the host's audio thread does.

#include "engine/modules/filters/XPanderFilterEffect.h"
#include "tests/support/EffectRenderThread.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

class XPanderFilterConcurrency : public SingletonFixture {};

constexpr int kEdits = 120;
constexpr int kXPanderFirstEdited = 5; // the filter's own parameters follow the base's five
constexpr int kXPanderEditedParameters = 5;

float xPanderEditedValue(int edit) { return static_cast<float>(edit % 7) / 6.0f; }

} // namespace

TEST_F(XPanderFilterConcurrency, SettingsAndParametersChangeWhileItRenders)
{
    for (int level : { VorPlugin::kGlobalLevel, VorPlugin::kPerVoiceLevel }) {
        SCOPED_TRACE(level);
        EffectRig rig(Vor::XPanderFilterEffect::kTag);
        rig.start(level);
        renderWhileEditing(rig, kEdits, [&rig](int i) {
            rig.effect->setParameter(kXPanderFirstEdited + i % kXPanderEditedParameters, xPanderEditedValue(i));
            rig.setSettings("{\"cutoffSmoothingTimeMs\": " + std::to_string(i % 60) +
                            ", \"dryWetSmoothingTimeMs\": " + std::to_string(i % 30) +
                            ", \"rezSmoothingTimeMs\": " + std::to_string(5 + i % 9) + "}");
            std::vector<float> response(VorFilter::kImpulseResponseLength);
            static_cast<VorFilter*>(rig.effect.get())->computeImpulseResponse(response.data());
        });
        // Each parameter holds the last value written to it.
        for (int i = kEdits - kXPanderEditedParameters; i < kEdits; ++i) {
            const int index = kXPanderFirstEdited + i % kXPanderEditedParameters;
            EXPECT_FLOAT_EQ(rig.effect->getParameter(index), xPanderEditedValue(i)) << "parameter " << index;
        }
    }
}
