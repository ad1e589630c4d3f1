/*
 * Builds a whole parameter table on four threads at once and checks that they all end up with the
 * same shared type objects. Each thread has its own store and rows and writes only its own element
 * of the result arrays, which are read after the joins.
 */
#include "dsp/instruments/fm6/Fm6ParameterTable.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>

using namespace Ysk::Z5M;
using namespace Ysk::Z5M::FM6;

TEST(Fm6ParameterTableConcurrency, InstancesBuiltOnSeveralThreadsShareOneSetOfTypes)
{
    constexpr int kFm6BuilderThreads = 4;
    std::array<const Fm6ParameterTypes*, kFm6BuilderThreads> seen{};
    std::array<const vqParameterType*, kFm6BuilderThreads> targets{};
    std::array<std::thread, kFm6BuilderThreads> builders;
    for (int i = 0; i < kFm6BuilderThreads; ++i)
        builders[i] = std::thread([&, i] {
            // The index i is captured by value because the loop goes on changing its own.
            ParameterNameStore store;
            std::unique_ptr<vqParameterInfo[]> rows(new vqParameterInfo[Fm6Row::kCount]());
            buildFm6ParameterTable(store, rows.get(), nullptr);
            seen[i] = &fm6ParameterTypes();
            targets[i] = rows[Fm6Row::kMatrix + Fm6Row::kMatrixTarget].type;
            int count = 0;
            targets[i]->getValueNames(&count);
            EXPECT_EQ(count, Fm6Row::kMatrixTargetCount);
        });
    for (auto& builder : builders)
        builder.join();
    // Addresses alone are compared, since the rows are gone by now.
    for (int i = 1; i < kFm6BuilderThreads; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(targets[i], targets[0]);
    }
}
