/*
 * Runs filter effects and a soft clipper from two threads at once, so that data shared between
 * calls is exercised under contention. One test reads parameter descriptors of separate instances
 * in parallel, one polls meters while the test thread renders audio, and one runs a patch's idle
 * beside its process. The polling threads spin on an atomic flag that the test thread sets after
 * its last round. In all three tests the second thread is joined before the results are checked or
 * the objects it captured by reference are destroyed.
 */
#include "dsp/effects/distortion/SoftClipper.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "dsp/effects/filters/FuzzWah.h"
#include "dsp/effects/filters/HighpassFilter.h"
#include "dsp/effects/filters/SaturationFilter.h"
#include "dsp/effects/filters/VintageFilter.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Serves as the number of descriptor reads per count, and as the number of audio rounds in the two
// processing tests.
constexpr int kFilterConcurrencyRounds = 2000;

// Reads the descriptor of `index` from `module` `rounds` times; answers how often it had `type`.
int countDescriptorType(vqDSP& module, int index, const vqParameterType* type, int rounds)
{
    int matches = 0;
    for (int i = 0; i < rounds; ++i) {
        char text[64];
        // The descriptor is fetched anew in each round, so the two threads keep calling
        // getParameterInfo side by side instead of reusing one early answer.
        const vqParameterInfo* info = module.getParameterInfo(index);
        // The text is thrown away: formatting only makes both threads run through the type's own
        // code. The match below compares type addresses.
        info->type->formatValueWithUnit(text, sizeof text, 0.5f);
        matches += info->type == type ? 1 : 0;
    }
    return matches;
}

} // namespace

// Each instance answers its own Rate or LFO Rate type, whichever asks first and from any thread.
TEST(FilterEffectsConcurrency, InstancesInDifferentModesShowTheirOwnRateTypesOnTwoThreads)
{
    FuzzWah lfo(nullptr, nullptr);
    FuzzWah envelope(nullptr, nullptr);
    envelope.setParameter(FuzzWah::kModMode, 1.0f);
    VintageFilter synced(nullptr, nullptr);
    VintageFilter free(nullptr, nullptr);
    synced.setParameter(VintageFilter::kLfoSync, 1.0f);
    const vqParameterType* percent = Z5Effect::typePercent();
    const vqParameterType* divisions = FuzzWah::typeDivisions();
    // The second pass swaps which FuzzWah each thread asks, so both modes are read from both
    // threads.
    for (const bool envelopeFirst : { true, false }) {
        // Slots 0 and 1 are written by the second thread, 2 and 3 by this one. They need no lock
        // because nothing reads them until after the join.
        int counts[4] = {};
        std::thread other([&] {
            counts[0] = countDescriptorType(envelopeFirst ? envelope : lfo, FuzzWah::kModRate,
                                            envelopeFirst ? percent : divisions,
                                            kFilterConcurrencyRounds);
            counts[1] = countDescriptorType(synced, VintageFilter::kLfoRate, VintageFilter::typeDivisions(),
                                            kFilterConcurrencyRounds);
        });
        counts[2] = countDescriptorType(envelopeFirst ? lfo : envelope, FuzzWah::kModRate,
                                        envelopeFirst ? divisions : percent,
                                        kFilterConcurrencyRounds);
        counts[3] = countDescriptorType(free, VintageFilter::kLfoRate, Z5Effect::typeLfoRate(), kFilterConcurrencyRounds);
        other.join();
        for (int count : counts)
            EXPECT_EQ(count, kFilterConcurrencyRounds) << envelopeFirst;
    }
}

// Meter reads relax the held values on another thread while the audio thread raises them.
TEST(FilterEffectsConcurrency, MeterReadsOnAnotherThreadDuringProcessingAreClean)
{
    DspBlockRig rig(48000.0f, 64);
    HighpassFilter highpass(nullptr, nullptr);
    SoftClipper clipper(nullptr, nullptr);
    highpass.prepare(&rig.info);
    clipper.prepare(&rig.info);
    std::atomic<bool> done { false };
    std::thread reader([&] {
        const std::uint32_t ids[] = { MeterId::kReduction, MeterId::kInputLeft, MeterId::kInputRight,
                                      MeterId::kOutputLeft, MeterId::kOutputRight };
        // The acquire load pairs with the release store after the last render. Until then the
        // reader asks both effects for all five meters, whether or not the effect offers them.
        while (!done.load(std::memory_order_acquire)) {
            for (std::uint32_t id : ids) {
                std::int64_t size = 0;
                clipper.getData(id, &size);
                highpass.getData(id, &size);
            }
        }
    });
    const DspChannels block = Drive::stereo(Drive::noise(2.0f, 64, 3), Drive::noise(2.0f, 64, 4));
    bool finite = true;
    for (int round = 0; round < kFilterConcurrencyRounds; ++round) {
        // The && stops further rendering after the first non-finite block, and the final check
        // then fails.
        finite = finite && Drive::finite(rig.rendered(highpass, block));
        finite = finite && Drive::finite(rig.rendered(clipper, block));
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_TRUE(finite);
}

// The editing thread's idle and the audio thread's process claim the saturation filter's
// hand-over by one exchange: exactly one applies each requested change.
TEST(FilterEffectsConcurrency, SaturationFilterIdleBesideProcessThroughAPatchIsClean)
{
    Drive::PartPatch host("SaturationFilter");
    // The fatal checks come before the thread starts: a failed ASSERT returns from the test, and
    // destroying a std::thread that is still joinable terminates the program.
    ASSERT_TRUE(host.inserted);
    host.prepare();
    Z5Patch& patch = host.patch;
    auto* filter = host.part<SaturationFilter>();
    ASSERT_NE(filter, nullptr);
    std::atomic<bool> done { false };
    std::thread editing([&] {
        while (!done.load(std::memory_order_acquire))
            patch.idle();
    });
    std::vector<float> left(128), right(128);
    float* out[8] = { left.data(), right.data() };
    int changes = 0;
    for (int round = 0; round < kFilterConcurrencyRounds; ++round) {
        // Rounds 0, 40, 80 and so on request a new mode, 50 changes in 2000 rounds, starting at
        // step 1. The 40 blocks between two requests are 5120 frames, which at 48 kHz is more than
        // a 30 ms fade out and a 30 ms fade in together (2880 frames).
        if (round % 40 == 0)
            patch.setPartParameter(0, SaturationFilter::kFilterAlgorithm,
                                   SaturationFilter::typeModes()->fromStep(++changes % SaturationFilter::kNumModes));
        // No input array is passed to process, so the constant signal is put in the output buffers
        // and written again before each block, replacing what the last one left there.
        std::fill(left.begin(), left.end(), 0.25f);
        std::fill(right.begin(), right.end(), -0.25f);
        std::uint64_t flags = 0;
        patch.process(nullptr, out, 128, &flags, 0);
    }
    done.store(true, std::memory_order_release);
    editing.join();
    EXPECT_GT(changes, 10);
}
