/*
 * Creates and destroys adapters by hand and asks one for indices it does not have, so that a
 * memory checker sees every one of these lifetimes and lookups. The modules write into one shared
 * log, which the fixture resets before and after each test. The tests read from it how often a
 * module was built and destroyed, and what was still alive at its destruction.
 */
#include "engine/modules/effects/library/VorZ5Effect.h"

#include "tests/support/ManualClock.h"
#include "tests/support/RecordingZ5Modules.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <utility>

using namespace Felu::Test;

namespace {

// Run under AddressSanitizer and LeakSanitizer: lifetimes and table bounds.
class VorZ5EffectSanitizedTest : public SingletonFixture {
protected:
    VorZ5EffectSanitizedTest() { z5ModuleLog().reset(); }
    ~VorZ5EffectSanitizedTest() override { z5ModuleLog().reset(); }

    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
};

} // namespace

TEST_F(VorZ5EffectSanitizedTest, DeletingThroughAnyBaseDestroysSettingsBeforeTheModuleAndTheModuleOnce)
{
    using Deleter = void (*)(RecordingZ5Effect*);
    const std::pair<const char*, Deleter> cases[] = {
        { "created effect", [](RecordingZ5Effect* e) { delete static_cast<VorEffect*>(e); } },
        { "module base", [](RecordingZ5Effect* e) { delete static_cast<VorPlugin*>(e); } },
        { "framework base", [](RecordingZ5Effect* e) { delete static_cast<Vudarar::InternalPlugin*>(e); } },
        { "adapter", [](RecordingZ5Effect* e) { delete e; } },
    };
    for (const auto& [name, destroy] : cases) {
        // Reset for each case, so that the destroyed count below belongs to this one deletion.
        z5ModuleLog().reset();
        VorEffect* created = RecordingZ5Effect::create(&instrument, "z5");
        auto* effect = static_cast<RecordingZ5Effect*>(created);
        z5ModuleLog().watched = effect;
        destroy(effect);
        const Z5ModuleLog& log = z5ModuleLog();
        EXPECT_EQ(log.destroyed, 1) << name;
        // Null means the settings were already gone when the module died, while the rate could
        // still be read: the order is settings, module, record.
        EXPECT_EQ(log.settingsAtDestruction, nullptr) << name << ": settings go first";
        EXPECT_EQ(log.rateAtDestruction, 44100.0f) << name << ": the record outlives the module";
    }
}

TEST_F(VorZ5EffectSanitizedTest, AThrowingPrepareReachesTheCallerWithoutADoubleDestruction)
{
    z5ModuleLog().throwOnPrepare = true;
    // The exception leaves create before a pointer is returned, so no caller could delete the
    // adapter. Unwinding alone destroys the module, exactly once.
    EXPECT_THROW(ThrowingZ5Effect::create(&instrument, "z5"), std::runtime_error);
    EXPECT_EQ(z5ModuleLog().constructed, 1);
    EXPECT_EQ(z5ModuleLog().destroyed, 1);
}

TEST_F(VorZ5EffectSanitizedTest, IndicesOutsideTheListReadNoTable)
{
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kGlobalLevel, &instrument, "z5");
    const int count = effect->getNumParameters();
    // The first index past the end is count itself. INT_MIN would overflow if the base offset were
    // subtracted before the range check.
    for (const int index : { INT_MIN, -100000, -6, -1, count, count + 1, count + 100, 1 << 20, INT_MAX }) {
        EXPECT_EQ(effect->getParameterName(index), "???") << index;
        EXPECT_EQ(effect->getParameterDefault(index), 0.0f) << index;
        EXPECT_EQ(effect->getParameterNumSteps(index), 0) << index;
        EXPECT_EQ(effect->getParameterType(index), 0) << index;
        EXPECT_FALSE(effect->isParameterBipolar(index)) << index;
        EXPECT_EQ(effect->getParameterRange(index), std::make_pair(0.0f, 100.0f)) << index;
        // Without a descriptor the range is 0 to 100, so 0.5 shows as 50 % and the text 25 reads
        // back as 0.25.
        EXPECT_EQ(effect->getParameterDisplay(index, 0.5f), "50 %") << index;
        EXPECT_FLOAT_EQ(effect->getNormalizedValueFromText(index, "25"), 0.25f) << index;
        EXPECT_FLOAT_EQ(effect->normalizeParameterValue(index, 75.0f), 0.75f) << index;
    }
}
