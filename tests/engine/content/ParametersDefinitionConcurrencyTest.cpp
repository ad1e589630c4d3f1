/*
 * Runs one parameter definition under several threads and checks that nothing handed from one to
 * another is lost. In the first test an applier sets random values, a second thread walks queued
 * relations and collects triggers, and a third drains changed and reset parameters. Once all three
 * have ended, the main thread repeats the walk and the drain itself and compares the recorded
 * flags. In the second test one thread asks which parameters are automatable while the main thread
 * toggles them.
 */
#include "engine/content/ParametersDefinition.h"

#include "tests/support/FakeParameterTargets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kNumParameters = 200;
constexpr int kApplyRounds = 20000;
constexpr int kTriggerEvery = 3;
constexpr int kRelationEvery = 5;
constexpr int kToggleRounds = 2000;
constexpr unsigned kToggleSeed = 11;

// Every third parameter is a trigger; every fifth queues a relation to the next,
// with a delay of 0..2 control steps.
std::string concurrencyDefinition()
{
    // For i = 15 this gives p15 on module "a" with the trigger keys, and a relation from p15 to
    // p16 with mode 1 + 15 % 4 = 4 and delay 15 % 3 = 0.
    std::string parameters;
    std::string relations;
    for (int i = 0; i < kNumParameters; ++i) {
        if (i > 0)
            parameters += ",";
        parameters += R"({"id":"p)" + std::to_string(i) + R"(","m":{"t":"a","p":)"
            + std::to_string(i % Felu::Test::FakeModule::kNumParameters) + "}"
            + (i % kTriggerEvery == 0 ? R"(,"fl":1,"tr":true)" : "") + "}";
        if (i % kRelationEvery == 0 && i + 1 < kNumParameters) {
            if (!relations.empty())
                relations += ",";
            relations += R"({"src":"p)" + std::to_string(i) + R"(","dst":"p)" + std::to_string(i + 1)
                + R"(","mode":)" + std::to_string(1 + i % 4) + R"(,"delay":)" + std::to_string(i % 3) + "}";
        }
    }
    return R"({"p":[)" + parameters + R"(],"pr":[)" + relations + "]}";
}

TEST(ParametersDefinitionConcurrency, SetsHandOverBetweenTheApplyingWalkingAndDrainingThreads)
{
    Felu::Test::FakeModule module;
    Felu::Test::FakeTargetRegistry registry;
    registry.modules["a"] = &module;
    VorParametersDefinition definition;
    definition.init(concurrencyDefinition());
    ASSERT_EQ(definition.getNumParameters(), kNumParameters);
    ParameterValueArray values(kNumParameters);
    definition.resolveTargets(registry);

    // One byte per parameter, because std::vector<bool> packs neighbours into shared words. Only
    // the applier writes applied and triggered, and only the draining side writes changedSeen and
    // resetSeen. The checks read them after the joins, so plain chars need no lock.
    std::vector<char> applied(kNumParameters);
    std::vector<char> triggered(kNumParameters);
    std::vector<char> changedSeen(kNumParameters);
    std::vector<char> resetSeen(kNumParameters);
    std::atomic<bool> done { false };
    std::atomic<int> relationsActed { 0 };

    const auto walk = [&] {
        definition.walkPendingRelations([&](int, std::uint32_t) { relationsActed.fetch_add(1); });
        definition.collectTriggers();
    };
    // Not atomic: the engine thread adds to it while running, and the main thread touches it again
    // only after joining that thread.
    float valueSum = 0.0f;
    const auto drain = [&] {
        definition.drainChangedParameters([&](int i) {
            changedSeen[static_cast<std::size_t>(i)] = 1;
            valueSum += values.get(i);
        });
        definition.drainResetParameters([&](int i) { resetSeen[static_cast<std::size_t>(i)] = 1; });
    };

    std::thread applier([&] {
        // The fixed seed repeats the same indexes and values in each run, so only the interleaving
        // of the threads differs.
        std::minstd_rand random(7);
        for (int round = 0; round < kApplyRounds; ++round) {
            const int i = static_cast<int>(random() % kNumParameters);
            const float value = static_cast<float>(random() % 101) / 100.0f;
            definition.applyParameterValue(registry, values, i, value);
            applied[static_cast<std::size_t>(i)] = 1;
            if (definition.isTrigger(i) && value >= VorParametersDefinition::kTriggerThreshold)
                triggered[static_cast<std::size_t>(i)] = 1;
        }
    });
    std::thread controlStep([&] {
        while (!done.load())
            walk();
    });
    std::thread engineStep([&] {
        while (!done.load()) {
            drain();
            std::this_thread::yield();
        }
    });

    // The applier must end before done is set, otherwise the other two loops could stop while
    // values are still being applied.
    applier.join();
    done.store(true);
    controlStep.join();
    engineStep.join();
    // Relations queued by the last applies can still be waiting. Delays reach 2 control steps, so
    // four more walks outlast them, and the drain has to follow to see what these walks changed.
    for (int step = 0; step < 4; ++step)
        walk();
    drain();

    int triggersApplied = 0;
    for (int i = 0; i < kNumParameters; ++i) {
        if (applied[static_cast<std::size_t>(i)] != 0) {
            // Checked in one direction only, since a relation may also change a parameter that the
            // applier did not pick.
            EXPECT_NE(changedSeen[static_cast<std::size_t>(i)], 0) << i;
        }
        if (triggered[static_cast<std::size_t>(i)] != 0) {
            ++triggersApplied;
            EXPECT_NE(resetSeen[static_cast<std::size_t>(i)], 0) << i;
        }
    }
    EXPECT_GT(triggersApplied, 0);
    EXPECT_GT(relationsActed.load(), 0);
    EXPECT_FALSE(definition.hasPendingRelations());
    EXPECT_GE(valueSum, 0.0f);
}

// The host asks which parameters can be automated while a script switches them on and off.
TEST(ParametersDefinitionConcurrency, AutomatableAnswersChangeUnderTheHostsQueries)
{
    Felu::Test::FakeModule module;
    Felu::Test::FakeTargetRegistry registry;
    registry.modules["a"] = &module;
    VorParametersDefinition definition;
    definition.init(concurrencyDefinition());
    definition.resolveTargets(registry);

    std::atomic<bool> done { false };
    std::atomic<long> queries { 0 };
    std::thread host([&] {
        while (!done.load()) {
            for (int i = 0; i < kNumParameters; ++i)
                queries.fetch_add(definition.isParameterAutomatable(i) ? 1 : 0, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });

    // The generated parameters carry no "cba" key, so each one starts out automatable.
    std::vector<char> expected(kNumParameters, 1);
    std::minstd_rand random(kToggleSeed);
    SCOPED_TRACE("seed " + std::to_string(kToggleSeed));
    for (int round = 0; round < kToggleRounds; ++round) {
        const int i = static_cast<int>(random() % kNumParameters);
        const bool automatable = random() % 2 == 0;
        definition.setParameterAutomatable(i, automatable);
        expected[static_cast<std::size_t>(i)] = automatable ? 1 : 0;
    }
    done.store(true);
    host.join();

    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ(definition.isParameterAutomatable(i), expected[static_cast<std::size_t>(i)] != 0) << i;
}

} // namespace
