/*
 * Feeds one Harmonizer input outside its normal range and checks that it keeps working: parameter
 * indices out of bounds, events with NaN or infinite fields, a null event, and blocks 64 times
 * longer than announced to prepare. The values go in one after another on the same part, so the
 * final checks on bend, voices and output cover their combined effect.
 */
#include "dsp/effects/patch-parts/Harmonizer.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(HarmonizerSanitized, HostileIndicesBlocksAndFieldsAreSafe)
{
    PartPatch host(48000.0f, 128);
    auto* h = dynamic_cast<Harmonizer*>(host.insert("Harmonizer"));
    ASSERT_NE(h, nullptr);
    std::vector<float> l(8192, 0.1f), r(8192, -0.1f), ol(8192), orr(8192);
    float* ins[2] = { l.data(), r.data() };
    float* outs[2] = { ol.data(), orr.data() };
    std::uint64_t flags = 0;
    Harmonizer unprepared(nullptr, &host.info);
    unprepared.process(ins, outs, 8192, &flags, 0); // before prepare: nothing happens
    for (int i : { -1, -100, Harmonizer::kNumParameters, 1000 }) {
        h->setParameter(i, 0.5f);
        EXPECT_EQ(h->getParameterInfo(i), nullptr);
        // Still 0 after the write above, so a value set at an index out of range is dropped.
        EXPECT_EQ(h->getParameter(i), 0.0f);
    }
    host.info.blockSize = 128;
    h->prepare(&host.info);
    Z5MidiEvent on = SynthMidi::noteOn(60, 100);
    // The note still has to start a voice, as the count of 1 at the end shows.
    on.fineTranspose = std::numeric_limits<float>::quiet_NaN();
    h->handleMidi(reinterpret_cast<const std::uint8_t*>(&on));
    Z5MidiEvent bend = SynthMidi::pitchBend(0.5f);
    bend.word.value = std::numeric_limits<float>::quiet_NaN();
    h->handleMidi(reinterpret_cast<const std::uint8_t*>(&bend));
    bend.word.value = 0.5f;
    bend.fineTranspose = std::numeric_limits<float>::infinity();
    h->handleMidi(reinterpret_cast<const std::uint8_t*>(&bend));
    // Neither bad event may move the bend from 1.0, the neutral factor, even though the second one
    // carries a valid bend value.
    EXPECT_EQ(h->getBend(), 1.0f);
    // Each call covers 8192 frames although the part was prepared for 128.
    for (int round = 0; round < 4; ++round)
        h->process(ins, outs, 8192, &flags, 0);
    bool finite = true;
    for (float v : ol)
        finite = finite && std::isfinite(v);
    EXPECT_TRUE(finite);
    EXPECT_EQ(h->getVoiceCount(), 1);
    EXPECT_FALSE(h->handleMidi(nullptr));
}
