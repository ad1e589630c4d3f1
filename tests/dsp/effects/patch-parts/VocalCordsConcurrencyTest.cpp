/*
 * Renders the same three-note chord on two threads at once and expects identical audio, which
 * would fail if the threads drew from one shared random generator. Each render builds its own
 * patch, so the two threads have nothing but the seed value in common.
 */
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/effects/patch-parts/VocalCords.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// One instrument in its own patch, seeded on the calling thread, rendering a chord.
std::vector<float> renderSeeded(std::uint32_t seed)
{
    PartPatch host(48000.0f, 128);
    auto* v = dynamic_cast<VocalCords*>(host.insert("VocalCords"));
    v->prepare(&host.info);
    // Seeded after insert and prepare, so random draws made while setting up cannot shift the
    // sequence the notes start from.
    RandomTesting::seedThisThread(seed);
    for (int note : { 57, 60, 64 }) {
        const Z5MidiEvent on = SynthMidi::noteOn(note, 100);
        v->handleMidi(reinterpret_cast<const std::uint8_t*>(&on));
    }
    std::vector<float> out;
    std::vector<float> l(128), r(128);
    for (int b = 0; b < 200; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        float* outs[2] = { l.data(), r.data() };
        std::uint64_t flags = 0;
        v->process(nullptr, outs, 128, &flags, 0);
        out.insert(out.end(), l.begin(), l.end());
    }
    return out;
}

} // namespace

TEST(VocalCordsConcurrency, TwoInstancesOnTwoThreadsDrawTheirOwnRandomNumbers)
{
    std::vector<float> a;
    std::vector<float> b;
    std::thread first([&] { a = renderSeeded(17); });
    std::thread second([&] { b = renderSeeded(17); });
    first.join();
    second.join();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b); // the same seed on each thread renders the same
    // Guards against a pass in which the seed has no effect on the audio at all.
    EXPECT_NE(renderSeeded(18), a);
}
