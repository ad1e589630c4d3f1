/*
 * Calls idle on one TranceGate in a tight loop from a second thread while the test thread sends
 * 400 blocks of a sine through it. The parent changes its groove on every request, so there is new
 * data to hand across. Only the first left and the last right sample of a block are checked, for
 * being finite.
 */
#include "dsp/effects/dynamics/TranceGate.h"

#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace TranceGateConcurrencyTestHelpers {
constexpr int kRounds = 400;
} // namespace TranceGateConcurrencyTestHelpers

// Answers the groove id with offsets that differ from the ones before every time it is asked.
struct TranceGateGrooveOwner : vqDSP_Parent {
    void* getData(std::uint32_t id, std::int64_t* size) override
    {
        if (id != TranceGate::kGrooveId) {
            *size = 0;
            return nullptr;
        }
        offsets[1] = offsets[1] > 0.0f ? 0.0f : 0.02f;
        *size = sizeof offsets;
        return offsets;
    }
    float offsets[16] = {};
};

} // namespace

TEST(TranceGateConcurrency, IdleHandsTheGrooveOverWhileTheGateProcesses)
{
    TranceGateGrooveOwner owner;
    PartRig rig(44100.0f, 128);
    TranceGate gate(&owner, &rig.info);
    gate.prepare(&rig.info);
    const PartSignal in = rig.sine(300.0, 0.5f, 128);
    std::atomic<bool> done { false };
    std::thread editing([&] {
        while (!done.load(std::memory_order_acquire))
            gate.idle();
    });
    // Collected in a flag instead of asserted inside the loop: a fatal assertion would return
    // while the thread is still joinable, and destroying it then ends the program.
    bool finite = true;
    for (int round = 0; round < TranceGateConcurrencyTestHelpers::kRounds; ++round) {
        const PartSignal out = rig.run(gate, in);
        finite = finite && std::isfinite(out.left[0]) && std::isfinite(out.right[127]);
    }
    done.store(true, std::memory_order_release);
    editing.join();
    EXPECT_TRUE(finite);
}
