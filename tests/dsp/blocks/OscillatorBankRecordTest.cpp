/*
 * Fills two oscillator bank records with the same garbage, runs the initialiser on both and checks
 * the constants, the range of the start values and the offsets of the members.
 */
#include "dsp/blocks/OscillatorBankRecord.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using Ysk::Z5M::OscillatorBankRecord;

TEST(OscillatorBankRecord, InitialiserSetsTheConstantsAndFreshStartValues)
{
    OscillatorBankRecord a, b;
    // The 0x5a pattern exposes a member the initialiser skips; memory that happened to be zero
    // would hide it.
    std::memset(&a, 0x5a, sizeof a);
    std::memset(&b, 0x5a, sizeof b);
    Ysk::Z5M::initOscillatorBank(a);
    Ysk::Z5M::initOscillatorBank(b);
    for (const OscillatorBankRecord* r : {&a, &b}) {
        for (std::uint32_t v : r->cleared)
            EXPECT_EQ(v, 0u);
        EXPECT_EQ(r->lead, -3.0f);
        EXPECT_EQ(r->zero, 0.0f);
        EXPECT_EQ(r->unitA, 1.0f);
        EXPECT_EQ(r->count, 6);
        EXPECT_EQ(r->unitB, 1.0f);
        for (float v : r->startValues) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 1.0f);
        }
        for (float v : r->firstGroup)
            EXPECT_EQ(v, 0.707f);
        EXPECT_EQ(r->firstGroupEnd, 1.0f);
        for (float v : r->secondGroup)
            EXPECT_EQ(v, 0.707f);
        EXPECT_EQ(r->secondGroupEnd, 1.0f);
    }
    // Both records began as identical bytes, so a difference here shows that the start values are
    // drawn afresh on each call.
    EXPECT_NE(std::memcmp(a.startValues, b.startValues, sizeof a.startValues), 0);
    // The record's layout: 33 cleared words, then the members in order.
    EXPECT_EQ(offsetof(OscillatorBankRecord, lead), 33 * 4u);
    EXPECT_EQ(offsetof(OscillatorBankRecord, startValues), 38 * 4u);
    EXPECT_EQ(offsetof(OscillatorBankRecord, secondGroupEnd), 57 * 4u);
}
