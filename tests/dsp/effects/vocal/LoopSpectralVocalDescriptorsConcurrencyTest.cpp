/*
 * Races a thread that reads a parameter descriptor against one that keeps changing the setting
 * which selects that descriptor's type. The types on offer are first collected on a single thread,
 * and the reader then accepts only those pointers.
 */
#include "dsp/effects/filters/Spectral.h"
#include "dsp/effects/modulation/Stutter.h"
#include "dsp/effects/vocal/VocalHarmonizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr int kLoopDescriptorRounds = 20000;

// The audio thread cycles `controlling` through `values` while another thread reads the switched
// descriptor's type; every type read is one the module offers.
void switchedReadsAreClean(vqDSP& module, int controlling, const std::vector<float>& values, int switched)
{
    vqStreamInfo info;
    module.prepare(&info);
    std::set<const vqParameterType*> offered;
    for (const float v : values) {
        module.setParameter(controlling, v);
        // The set is complete before the reader starts and is not written again, so both threads
        // may share it without a lock.
        offered.insert(module.getParameterInfo(switched)->type);
    }
    // Each value has to select a type of its own, or the race would switch nothing.
    ASSERT_EQ(offered.size(), values.size());
    std::atomic<bool> started{ false };
    // A plain int is enough: only the reader writes it, and join orders those writes before the
    // check.
    int strange = 0;
    std::thread reader([&] {
        started.store(true, std::memory_order_release);
        for (int round = 0; round < kLoopDescriptorRounds; ++round) {
            const vqParameterType* type = module.getParameterInfo(switched)->type;
            // Membership is tested first, so getKind is never called through a pointer that was
            // not offered.
            if (offered.count(type) == 0 || type->getKind() < 0)
                ++strange;
        }
    });
    for (int round = 0; round < kLoopDescriptorRounds; ++round)
        module.setParameter(controlling, values[static_cast<std::size_t>(round) % values.size()]);
    reader.join();
    EXPECT_TRUE(started.load(std::memory_order_acquire));
    EXPECT_EQ(strange, 0);
}

} // namespace

TEST(LoopSpectralVocalDescriptorsConcurrency, ReadingSwitchedTypesWhileTheirSettingsChangeIsClean)
{
    Stutter stutter(nullptr, nullptr);
    switchedReadsAreClean(stutter, Stutter::kSync, { 1.0f, 0.0f }, Stutter::kIntervalLength);
    Spectral spectral(nullptr, nullptr);
    switchedReadsAreClean(spectral, Spectral::kSync, { 0.0f, 1.0f }, Spectral::kRate);
    VocalHarmonizer notes(nullptr, nullptr);
    // This mode has three settings, each with its own note type, so the writer cycles through
    // three values.
    switchedReadsAreClean(notes, VocalHarmonizer::kMode1, { 0.0f, 0.5f, 1.0f }, VocalHarmonizer::kNote1);
    VocalHarmonizer delays(nullptr, nullptr);
    switchedReadsAreClean(delays, VocalHarmonizer::kSync, { 1.0f, 0.0f }, VocalHarmonizer::kDelay1);
}
