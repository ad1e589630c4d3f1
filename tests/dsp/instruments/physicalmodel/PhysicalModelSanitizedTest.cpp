/*
 * Checks the plucked string at two edges: the read position of notes too low for their line, and
 * the release of an exciter replaced while a voice reads it. The second depends on order: the part
 * gives the reference up while rendering a block, and the cache drops it in the idle call that
 * follows.
 */
#include "tests/dsp/instruments/physicalmodel/PhysicalModelRig.h"

#include "dsp/content/Z5ContentItem.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(PhysicalModelSanitized, LowNotesKeepTheirReadIndexInsideTheLine)
{
    PluckPatch p(44100.0f, 256);
    ASSERT_NE(p.pluck, nullptr);
    p.addExciter("pluck");
    ASSERT_TRUE(p.choose("pluck"));
    p.pluck->idle();
    // Notes 0 to 15 lie below 20 Hz: note 0, at 8.18 Hz, has a period of about 5394 samples at
    // 44.1 kHz.
    for (int note = 0; note < 16; ++note) {
        SynthMidi::sendRaw(*p.pluck, 0x90, static_cast<std::uint8_t>(note), 100);
        p.pluck->idle();
        p.driver->render(512);
    }
    for (Z5Voice* v = p.pluck->getVoices(); v != nullptr; v = v->nextOfOwner) {
        const PhysicalModel::Voice& s = *PhysicalModel::VoiceState::of(v);
        if (s.line == nullptr)
            continue;
        EXPECT_GE(s.readIndex, 0);
        EXPECT_LT(s.readIndex, s.line->size);
    }
    for (float x : p.driver->out.left)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(PhysicalModelSanitized, AReplacedExciterIsHandedOnOnlyWhenNoVoiceReadsIt)
{
    PluckPatch p;
    ASSERT_NE(p.pluck, nullptr);
    // One second of exciter, far longer than the 2048 frames rendered before the note-off.
    p.addExciter("first", 16, 48000);
    p.addExciter("second");
    content* cache = p.driver->patch.getContent();
    Z5ContentItem* first = cache->load("first", true, false);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(p.choose("first"));
    SynthMidi::sendRaw(*p.pluck, 0x90, 60, 100);
    p.driver->render(1024);
    const std::int32_t inUse = first->refCount.load();
    ASSERT_TRUE(p.choose("second"));
    // The voice still reads the first exciter: it stays out of the queue.
    p.driver->render(1024);
    cache->idle();
    EXPECT_EQ(first->refCount.load(), inUse);
    // Once the voice has gone, the next block queues it and idle releases it.
    SynthMidi::sendRaw(*p.pluck, 0x80, 60, 128);
    p.driver->render(8192);
    EXPECT_EQ(p.pluck->getVoiceCount(), 0);
    p.driver->render(256);
    cache->idle();
    EXPECT_EQ(first->refCount.load(), inUse - 1);
    // Gives back the reference taken by load above, which also kept the item valid for reading its
    // count.
    first->release();
}
