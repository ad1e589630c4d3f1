/*
 * Drives an arpeggiator through 16 rounds of changing settings, key presses, releases, hold
 * changes and resets while a scope counts heap allocations, and expects none. The arpeggiator and
 * its sink are built before the scope opens, so their own setup is not counted.
 */
#include "dsp/instruments/base/template/Arp.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;
using namespace Felu::Test;

namespace {
// Counts events instead of storing them, because a growing list would allocate inside the measured
// scope.
class ArpAllocationSink : public Midi::MidiProcessorHandler {
public:
    void noteOn(std::int32_t, std::int32_t, std::int32_t, float) override { ++events; }
    void noteOff(std::int32_t, std::int32_t) override { ++events; }
    vqStreamInfo* getStreamInfo() override { return &info; }
    vqStreamInfo info;
    int events = 0;
};
} // namespace

TEST(ArpAllocation, KeysStepsHoldAndResetsAllocateNothing)
{
    ArpAllocationSink sink;
    sink.info.playing = 1;
    sink.info.samplesPerBeat = 5000.0;
    Midi::Arp arp;
    arp.output = &sink;
    arp.enabled = true;
    arp.samplesPerStep = 100;
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 16; ++round) {
            arp.mode = round % Midi::Arp::kModes;
            arp.pattern = round % Midi::Arp::kPatterns;
            arp.octaves = 1 + round % 3;
            arp.stride = round % 3;
            arp.syncToTransport = round % 4 == 0;
            arp.setHold(round % 2 == 0);
            for (int k = 0; k < 80; ++k)
                arp.noteOn(20 + k, 100, k % 512);
            arp.process(512);
            // The odd k stay held, so the next round presses keys that are already in the list,
            // unless a reset came between.
            for (int k = 0; k < 80; k += 2)
                arp.noteOff(20 + k);
            arp.pruneLatched(10, round % 3 == 0);
            arp.process(512);
            arp.setHold(false);
            arp.process(512);
            if (round % 5 == 4) {
                arp.stopSounding(0);
                arp.reset();
            }
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    // Guards against an empty pass: an arpeggiator that played nothing would hardly allocate
    // either.
    EXPECT_GT(sink.events, 100);
}
