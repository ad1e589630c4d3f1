/*
 * Reads two electric piano descriptors from a second thread while the main thread switches their
 * types, sends notes and renders blocks. Two atomics tie the threads together: one counts the
 * reader's passes, the other tells it to stop.
 */
#include "tests/dsp/instruments/epiano/ElectricPianoRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(ElectricPianoConcurrency, TheSwitchedRowsReadFromAnotherThreadWhileTheirTypesChange)
{
    PianoPatch p(128);
    Piano* piano = p.add();
    ASSERT_NE(piano, nullptr);
    p.driver.prepare();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            const vqParameterInfo* polyphony = piano->getParameterInfo(Piano::kPolyphony);
            const vqParameterInfo* rate = piano->getParameterInfo(Piano::kTremoloRate);
            if (polyphony != nullptr && polyphony->type != nullptr && rate != nullptr && rate->type != nullptr) {
                char text[32];
                polyphony->type->formatValue(text, sizeof text, 0.5f);
                rate->type->formatValue(text, sizeof text, 0.5f);
            }
            reads.fetch_add(1);
        }
    });
    for (int round = 0; round < 200; ++round) {
        piano->setParameter(Piano::kTremoloSync, static_cast<float>(round % 2));
        // Halfway through, the voice list call comes once, between blocks, with the reader still
        // running.
        if (round == 100)
            piano->setData(Piano::kVoiceListId, nullptr, 0);
        p.driver.midi(0x90, static_cast<std::uint8_t>(50 + round % 20), 100);
        p.driver.block(128);
    }
    // Waits until the reader has made ten passes, so the test cannot finish without any reading.
    while (reads.load() < 10)
        std::this_thread::yield();
    done.store(true);
    // The reader uses locals of this test, so it must end before they do.
    reader.join();
    EXPECT_EQ(piano->getPolyphony(), 20);
}
