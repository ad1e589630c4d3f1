/*
 * Feeds the instrument out-of-range parameter indices, non-finite bend fields, extreme notes, a
 * null event and blocks of 8192 frames, far above the 128 its patch was built with. The checks
 * expect refused input to give neutral answers and the rendered left channel to stay finite.
 */
#include "dsp/effects/patch-parts/VocalCords.h"
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(VocalCordsSanitized, HostileIndicesBlocksAndFieldsAreSafe)
{
    PartPatch host(48000.0f, 128);
    auto* v = dynamic_cast<VocalCords*>(host.insert("VocalCords"));
    ASSERT_NE(v, nullptr);
    std::vector<float> l(8192), r(8192);
    float* outs[2] = { l.data(), r.data() };
    std::uint64_t flags = 0;
    // Processing before any prepare must simply return; there is no result to check but survival.
    VocalCords unprepared(nullptr, &host.info);
    unprepared.process(nullptr, outs, 8192, &flags, 0);
    for (int i : { -1, -100, VocalCords::kNumParameters, 1000 }) {
        v->setParameter(i, 0.5f);
        EXPECT_EQ(v->getParameterInfo(i), nullptr);
        EXPECT_EQ(v->getParameter(i), 0.0f);
    }
    v->prepare(&host.info);
    Z5MidiEvent bend = SynthMidi::pitchBend(0.5f);
    bend.word.value = std::numeric_limits<float>::quiet_NaN();
    v->handleMidi(reinterpret_cast<const std::uint8_t*>(&bend));
    bend.word.value = 0.5f;
    bend.fineTranspose = -std::numeric_limits<float>::infinity();
    v->handleMidi(reinterpret_cast<const std::uint8_t*>(&bend));
    // Neither the NaN bend value nor the infinite fine transpose may move the ratio from exactly
    // 1, meaning no bend.
    EXPECT_EQ(v->getBend(), 1.0f);
    for (int note : { 0, 127, 60 }) {
        const Z5MidiEvent on = SynthMidi::noteOn(note, 127);
        v->handleMidi(reinterpret_cast<const std::uint8_t*>(&on));
    }
    v->setParameter(VocalCords::kOctave, 1.0f);
    for (int round = 0; round < 4; ++round)
        v->process(nullptr, outs, 8192, &flags, 0);
    bool finite = true;
    for (float x : l)
        finite = finite && std::isfinite(x);
    EXPECT_TRUE(finite);
    EXPECT_FALSE(v->handleMidi(nullptr));
}
