/*
 * Runs parameter writes on one thread against descriptor reads on another, for four modules in
 * which one parameter decides the type of a second. The helper first toggles the controlling
 * parameter with no other thread running, to learn the two types the switched descriptor can have.
 * It then starts the reader, toggles alongside it, and joins it before looking at the count.
 */
#include "dsp/effects/modulation/Flanger.h"
#include "dsp/effects/modulation/Phaser.h"
#include "dsp/effects/modulation/VintagePhaser.h"
#include "dsp/effects/modulation/VintageTremolo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Ysk::Z5M;

namespace {

constexpr int kDescriptorRounds = 20000;

// The audio thread toggles `controlling` while another thread reads the switched descriptor's
// type; every type read is one of the two the module offers.
void descriptorTogglesAreClean(vqDSP& module, int controlling, int switched)
{
    vqStreamInfo info;
    module.prepare(&info);
    const vqParameterType* first = module.getParameterInfo(switched)->type;
    module.setParameter(controlling, 1.0f);
    const vqParameterType* second = module.getParameterInfo(switched)->type;
    module.setParameter(controlling, 0.0f);
    ASSERT_NE(first, second);
    std::atomic<bool> started{ false };
    // A plain int is enough: the reader alone changes it while it runs, and join() orders those
    // writes before the check below.
    int strange = 0;
    std::thread reader([&] {
        started.store(true, std::memory_order_release);
        for (int round = 0; round < kDescriptorRounds; ++round) {
            const vqParameterInfo* info = module.getParameterInfo(switched);
            // The type is taken once into a local, so the comparisons and the getKind() call judge
            // the same pointer even when a toggle falls between them.
            const vqParameterType* type = info->type;
            if ((type != first && type != second) || type->getKind() < 0)
                ++strange;
        }
    });
    for (int round = 0; round < kDescriptorRounds; ++round)
        module.setParameter(controlling, round % 2 == 0 ? 1.0f : 0.0f);
    reader.join();
    EXPECT_TRUE(started.load(std::memory_order_acquire));
    EXPECT_EQ(strange, 0);
}

} // namespace

TEST(ModulationDescriptorsConcurrency, ReadingTheRateTypeWhileSyncTogglesIsClean)
{
    Flanger flanger(nullptr, nullptr);
    descriptorTogglesAreClean(flanger, Flanger::kSync, Flanger::kRate);
    Phaser phaser(nullptr, nullptr);
    descriptorTogglesAreClean(phaser, Phaser::kSync, Phaser::kRate);
    VintageTremolo tremolo(nullptr, nullptr);
    descriptorTogglesAreClean(tremolo, VintageTremolo::kSync, VintageTremolo::kRate);
    VintagePhaser vintagePhaser(nullptr, nullptr);
    descriptorTogglesAreClean(vintagePhaser, VintagePhaser::kOffsetType, VintagePhaser::kOffset);
}
