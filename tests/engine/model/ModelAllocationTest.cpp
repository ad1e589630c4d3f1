/*
 * Checks that control ticks, parameter changes, rendering, note handling and rack walks stay off
 * the heap. Each test builds its modules first, opens a counting scope around the calls under test
 * and reads the counters while the scope is still open.
 */
#include "engine/model/registry/VorPluginRacks.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

namespace {

constexpr int kVoices = 8;
constexpr int kFrames = 64;

class ModelAllocationTest : public SingletonFixture {
protected:
    // Declared before the instrument, so it is constructed first and destroyed last.
    ScopedUiThread ui;
    TestInstrument instrument;
};

} // namespace

TEST_F(ModelAllocationTest, TheControlTickApplyingAndRenderingAllocateNothing)
{
    auto module = makeRunningModule(VorPlugin::kPerVoiceLevel, &instrument, "m", &kTestEffectInfo, 140);
    for (int i = 0; i < kVoices; ++i)
        module->noteOn(0, 60 + i, 100);
    ASSERT_EQ(module->activeVoiceCount(), static_cast<std::uint32_t>(kVoices));
    float left[kFrames] = {};
    float right[kFrames] = {};
    float* outputs[] = { left, right };

    // Set before counting starts, so the first tick inside the scope has changes waiting.
    module->setParameter(1, 1.0f);
    module->setParameter(3, 0.4f);
    module->setParameter(70, 0.6f);
    module->setParameter(135, 0.8f);
    CountingAllocator::Scope scope;
    module->processControlRate();
    module->applyParameter(4, 0.3f);
    module->renderSubBlock(nullptr, outputs, 0, kFrames);
    module->renderSubBlockReplacing(nullptr, outputs, 0, kFrames);
    module->setParameter(5, 0.2f);
    module->processControlRate();
    module->setParameter(VorPlugin::kBypassParameter, 0.0f);
    // Starting and releasing a note are counted too, on top of the eight voices already playing.
    module->noteOn(0, 90, 100);
    module->allNotesOff(0);
    module->renderSubBlock(nullptr, outputs, 0, kFrames);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(scope.deallocations(), 0u);
}

TEST_F(ModelAllocationTest, RackWalksAllocateNothing)
{
    registerTestModule<VorEffect, &kTestEffectInfo>();
    BasicEffectsStack<TestModule> rack(&instrument, nullptr);
    // Building the uids and adding modules may allocate, so both stay outside the scope.
    for (int i = 0; i < kVoices; ++i)
        rack.addPlugin("@TestFx", "fx" + std::to_string(i));
    int visited = 0;
    {
        CountingAllocator::Scope scope;
        rack.forEachPlugin([&visited](TestModule* module) {
            module->processControlRate();
            ++visited;
        });
        {
            // The inner braces end the reader before the counter is read, so its release is
            // covered as well.
            BasicEffectsStack<TestModule>::Reader reader(rack);
            for (std::size_t i = 0; i < reader.size(); ++i)
                reader.at(i)->getProcessingLevel();
        }
        EXPECT_EQ(scope.allocations(), 0u);
    }
    // An empty walk would also allocate nothing; eight visits prove the rack was really walked.
    EXPECT_EQ(visited, kVoices);
    rack.setState(picojson::value(picojson::array {}));
}
