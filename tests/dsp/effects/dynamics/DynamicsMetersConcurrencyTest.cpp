/*
 * Reads the modules' meters from a second thread while the test thread processes audio, and
 * requires that each read gives a finite float. One template does the work for a module type and a
 * list of meter ids. Failures are counted in an atomic and checked after the reader has joined.
 * The count shows null or non-finite values; a data race as such would need a tool like
 * ThreadSanitizer to be seen.
 */
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/DeEsser.h"
#include "dsp/effects/dynamics/DeEsserPro.h"
#include "dsp/effects/dynamics/Dyn3Compressor.h"
#include "dsp/effects/dynamics/Expander.h"
#include "dsp/effects/dynamics/Maximizer.h"
#include "dsp/effects/dynamics/NoiseGate.h"
#include "dsp/effects/dynamics/Transient.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Each id must refer to a float, because the result of getData is cast to one without looking at
// the returned size.
template <typename T>
void readMetersWhileProcessing(std::initializer_list<std::uint32_t> ids)
{
    // 400 renders of 1024 frames, about 8.5 s of audio at 48 kHz, give the reader many chances to
    // overlap with processing.
    constexpr int kBlocks = 400;
    DspBlockRig rig;
    T module(nullptr, nullptr);
    module.prepare(&rig.info);
    const DspChannels in = DynamicsSignals::steppedSine(0.01f, 0.9f, 0.01, 0.2);
    std::atomic<bool> done{ false };
    std::atomic<int> unreadable{ 0 };
    // The thread uses the module, the ids and both atomics by reference, so it has to be joined
    // before this function returns.
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire))
            for (const std::uint32_t id : ids) {
                std::int64_t size = 0;
                const auto* value = static_cast<const float*>(module.getData(id, &size));
                // The value is read after getData has returned, so the storage behind the pointer
                // must stay readable while process runs.
                if (value == nullptr || !std::isfinite(*value))
                    unreadable.fetch_add(1);
            }
    });
    for (int block = 0; block < kBlocks; ++block)
        rig.rendered(module, DspChannels{ std::vector<float>(in[0].begin(), in[0].begin() + 1024),
                                          std::vector<float>(in[1].begin(), in[1].begin() + 1024) });
    // Set after the last block, so that the reader keeps polling for as long as audio is
    // processed.
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(unreadable.load(), 0);
}

} // namespace

TEST(DynamicsMetersConcurrency, MeterReadsOnAnotherThreadDuringProcessingAreClean)
{
    readMetersWhileProcessing<Compressor>({ fourCharCode("rmet") });
    readMetersWhileProcessing<DeEsser>({ DeEsser::kReductionId });
    readMetersWhileProcessing<DeEsserPro>({ fourCharCode("rmet"), fourCharCode("omtl"), fourCharCode("omtr"), DeEsserPro::kSibilanceId });
    readMetersWhileProcessing<Transient>({ fourCharCode("rmet"), Transient::kLimitingId, fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"), fourCharCode("omtr") });
    readMetersWhileProcessing<Dyn3Compressor>({ fourCharCode("rmet"), fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"), fourCharCode("omtr"), fourCharCode("iRMt"), fourCharCode("RMmt") });
    readMetersWhileProcessing<Expander>({ fourCharCode("rmet"), fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"), fourCharCode("omtr") });
    readMetersWhileProcessing<NoiseGate>({ fourCharCode("gmet"), fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"), fourCharCode("omtr") });
    readMetersWhileProcessing<Maximizer>({ fourCharCode("rmet"), fourCharCode("imtl"), fourCharCode("imtr"), fourCharCode("omtl"), fourCharCode("omtr"), fourCharCode("iRMt"), fourCharCode("RMmt") });
}
