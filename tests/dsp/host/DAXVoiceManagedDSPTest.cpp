/*
 * Drives a voice-managed instrument through its message queue, voice chain, event ring and
 * declick, with a recording subclass in place of a real synth. process() cuts a block at the due
 * messages, handing each stretch to renderVoices and each message to handleMidi, and the subclass
 * logs both so that a test can check their order. Voice starts and ends arrive separately, through
 * an observer that writes to the fixture's own list. Most tests queue input, process one block and
 * then read these logs.
 */
#include "dsp/host/DAXVoiceManagedDSP.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/RecordingVoiceRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using Felu::Test::RecordingVoiceRegistry;
using Ysk::Z5M::DAXVoiceManagedDSP;
using Ysk::Z5M::vqDSP;
using Ysk::Z5M::vqObserver;
using Ysk::Z5M::vqStreamInfo;
using Ysk::Z5M::DAXQueuedMidi;
using Ysk::Z5M::Z5Voice;
using Ysk::Z5M::DAXVoiceEvent;

namespace {

constexpr std::uint64_t kVoiceBlock = 256;
constexpr int kPoolVoices = 8;

// One observer call, with its payload already reduced to an integer so that tests can compare it
// directly.
struct Notification {
    int event;
    std::int64_t index;
    std::int32_t data;
};

class RecordingObserver : public vqObserver {
public:
    explicit RecordingObserver(std::vector<Notification>& into) : log(into) {}
    void notify(vqDSP*, int event, std::int64_t index, const void* data, int dataSize, float) override
    {
        // A missing payload, or one that is not four bytes long, is logged as 0, so a logged 0
        // does not prove that a zero was sent.
        std::int32_t word = 0;
        if (data != nullptr && dataSize == sizeof(word))
            std::memcpy(&word, data, sizeof(word));
        log.push_back({event, index, word});
    }
    // The list belongs to whoever made the observer and has to outlive it.
    std::vector<Notification>& log;
};

struct Span {
    std::int64_t frames;
    std::int64_t offset;
    double songPosition;
};

// One handled message. spansBefore is the number of spans rendered by then, which places the
// message in the block: 0 is before the first span, 1 is between the first and the second.
struct Handled {
    std::uint8_t code;
    std::uint8_t data;
    std::int32_t frameBytes;
    bool fromQueue;
    std::size_t spansBefore;
};

// A voice-managed instrument that records what the base asks of it.
class RecordingSynth : public DAXVoiceManagedDSP {
public:
    RecordingSynth(vqStreamInfo* info) : DAXVoiceManagedDSP(nullptr, info)
    {
        // Room is taken up front so that recording does not allocate inside the
        // allocation-counting test, which renders six spans and handles six messages and three
        // events. A larger scenario there needs larger reserves.
        spans.reserve(16);
        handled.reserve(16);
        handledEvents.reserve(DAXVoiceManagedDSP::kEventCapacity);
    }
    void renderVoices(float**, float**, std::int64_t frames, std::uint64_t*, std::int64_t offset) override
    {
        // The song position is read during the call, so it is the value the base had set for this
        // span and not the one left after the block.
        spans.push_back({frames, offset, streamInfo->songPosition});
        // Drains the event ring in every span, so a test needs only process() to get its queued
        // voice events handled.
        processQueuedEvents();
    }
    bool handleMidi(const std::uint8_t* message) override
    {
        std::int32_t frameBytes = 0;
        // Reads bytes 4 to 7 as one integer. midiEvent makes byte 4 nonzero, so an offset that was
        // not cleared shows up as nonzero in either byte order.
        std::memcpy(&frameBytes, message + 4, sizeof(frameBytes));
        handled.push_back({message[0], message[1], frameBytes, isHandlingQueuedMidi(), spans.size()});
        return true;
    }
    void handleQueuedEvent(DAXVoiceEvent* event) override { handledEvents.push_back(event->data[0]); }

    std::vector<Span> spans;
    std::vector<Handled> handled;
    std::vector<std::uint8_t> handledEvents;
};

// The event head an instrument queues: code, data byte, then a frame offset the queue clears.
std::vector<std::uint8_t> midiEvent(std::uint8_t code, std::uint8_t data)
{
    std::vector<std::uint8_t> bytes(16, 0);
    bytes[0] = code;
    bytes[1] = data;
    bytes[4] = 0x7F; // a frame offset that must not reach handleMidi
    return bytes;
}

class DAXVoiceManagedDSPTest : public ::testing::Test {
protected:
    DAXVoiceManagedDSPTest() : registry(kVoiceBlock, kPoolVoices), synth(&info)
    {
        // At 120 beats a minute and 48000 samples a second, one sample lasts 2/48000 of a beat, so
        // a 256-frame block moves the song on by about 0.0107 beats.
        info.setSampleRate(48000.0f);
        info.setTempo(120.0);
        info.songPosition = 8.0;
        registry.manager.setPolyphony(kPoolVoices);
        synth.attach(&registry);
        synth.setObserver(new RecordingObserver(notifications));
    }

    void queue(int time, std::uint8_t code, std::uint8_t data)
    {
        // This buffer ends with the helper, while the message is read back later, so the tests
        // need the queue to hold its own copy.
        const auto bytes = midiEvent(code, data);
        synth.queueMidi(time, bytes.data(), static_cast<int>(bytes.size()));
    }

    // Members are built in this order and destroyed in reverse. synth stays last because it is
    // given pointers to info and registry, and its observer writes to notifications.
    vqStreamInfo info;
    RecordingVoiceRegistry registry;
    std::vector<Notification> notifications;
    RecordingSynth synth;
};

TEST_F(DAXVoiceManagedDSPTest, RendersAroundDueMessagesEachSpanAtItsOwnSongPosition)
{
    queue(0, 0x10, 60);
    queue(0, 0x10, 64);
    queue(100, 0x20, 60);
    std::uint64_t flags = 0;
    // Null buffers work here because the recording renderVoices never touches them.
    synth.process(nullptr, nullptr, 256, &flags, 0);

    ASSERT_EQ(synth.handled.size(), 3u);
    EXPECT_EQ(synth.handled[0].data, 60);
    EXPECT_EQ(synth.handled[1].data, 64);
    // Both messages due at 0 come before any audio. With only two spans in total, no empty span
    // was rendered ahead of them or between them.
    EXPECT_EQ(synth.handled[0].spansBefore, 0u);
    EXPECT_EQ(synth.handled[1].spansBefore, 0u);
    EXPECT_EQ(synth.handled[2].spansBefore, 1u);
    for (const Handled& h : synth.handled) {
        EXPECT_TRUE(h.fromQueue);
        EXPECT_EQ(h.frameBytes, 0) << "the frame offset is cleared before handling";
    }
    EXPECT_FALSE(synth.isHandlingQueuedMidi());

    ASSERT_EQ(synth.spans.size(), 2u);
    EXPECT_EQ(synth.spans[0].frames, 100);
    EXPECT_EQ(synth.spans[0].offset, 0);
    EXPECT_DOUBLE_EQ(synth.spans[0].songPosition, 8.0);
    // The rest of the block after the cut: 256 - 100 = 156 frames, starting at offset 100.
    EXPECT_EQ(synth.spans[1].frames, 156);
    EXPECT_EQ(synth.spans[1].offset, 100);
    EXPECT_DOUBLE_EQ(synth.spans[1].songPosition, 8.0 + 100 * info.beatsPerSample);
    // The two spans together move the song exactly as far as one undivided block would.
    EXPECT_DOUBLE_EQ(info.songPosition, 8.0 + 256 * info.beatsPerSample);
    EXPECT_EQ(synth.getMidiCount(), 0);
}

TEST_F(DAXVoiceManagedDSPTest, RendersAtTheBlockOffsetWithoutMessages)
{
    std::uint64_t flags = 0;
    // The block starts 32 frames into the buffers, and the single span has to carry that offset on
    // instead of starting at 0.
    synth.process(nullptr, nullptr, 64, &flags, 32);
    ASSERT_EQ(synth.spans.size(), 1u);
    EXPECT_EQ(synth.spans[0].frames, 64);
    EXPECT_EQ(synth.spans[0].offset, 32);
}

TEST_F(DAXVoiceManagedDSPTest, KeepsALaterMessageQueuedWithItsTimeShifted)
{
    queue(300, 0x10, 60);
    std::uint64_t flags = 0;
    synth.process(nullptr, nullptr, 256, &flags, 0);
    EXPECT_TRUE(synth.handled.empty());
    ASSERT_EQ(synth.getMidiCount(), 1);
    // Times count from the start of the next block: 300 - 256 = 44. The second block is therefore
    // cut into 44 and 212 frames.
    EXPECT_EQ(synth.nextMidiTime(), 44);

    synth.spans.clear();
    synth.process(nullptr, nullptr, 256, &flags, 0);
    ASSERT_EQ(synth.handled.size(), 1u);
    ASSERT_EQ(synth.spans.size(), 2u);
    EXPECT_EQ(synth.spans[0].frames, 44);
    EXPECT_EQ(synth.spans[1].frames, 212);
}

TEST_F(DAXVoiceManagedDSPTest, HandlesAMessageWhoseTimeHasPassedAtOnce)
{
    // A late message must not produce a span of negative length: it is handled first, and the
    // whole 128 frames follow as one span.
    queue(-20, 0x10, 60);
    std::uint64_t flags = 0;
    synth.process(nullptr, nullptr, 128, &flags, 0);
    ASSERT_EQ(synth.handled.size(), 1u);
    EXPECT_EQ(synth.handled[0].spansBefore, 0u);
    ASSERT_EQ(synth.spans.size(), 1u);
    EXPECT_EQ(synth.spans[0].frames, 128);
}

TEST_F(DAXVoiceManagedDSPTest, DropsTheHundredAndFirstMessage)
{
    for (int n = 0; n < DAXVoiceManagedDSP::kMidiCapacity; ++n)
        queue(n, 0x10, static_cast<std::uint8_t>(n));
    // Both ways into a full queue drop the newcomer, even with time 0, which is ahead of nearly
    // everything queued. The loop at the end shows that no earlier message was displaced or
    // reordered.
    queue(0, 0x10, 127);
    EXPECT_EQ(synth.getMidiCount(), DAXVoiceManagedDSP::kMidiCapacity);
    const auto bytes = midiEvent(0x10, 126);
    synth.insertMidiSorted(0, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(synth.getMidiCount(), DAXVoiceManagedDSP::kMidiCapacity);
    for (int n = 0; n < DAXVoiceManagedDSP::kMidiCapacity; ++n)
        EXPECT_EQ(synth.queuedMidi(n).event[1], n);
}

TEST_F(DAXVoiceManagedDSPTest, InsertsAfterMessagesDueAtTheSameTime)
{
    queue(10, 0x10, 1);
    queue(20, 0x10, 2);
    queue(30, 0x10, 3);
    const auto bytes = midiEvent(0x10, 9);
    // The 20 already queued keeps its place and the new message goes behind it, giving 2, 9. The
    // inserts at 5 and 40 cover the front and the back of the queue.
    synth.insertMidiSorted(20, bytes.data(), static_cast<int>(bytes.size()));
    const auto first = midiEvent(0x10, 0);
    synth.insertMidiSorted(5, first.data(), static_cast<int>(first.size()));
    const auto last = midiEvent(0x10, 4);
    synth.insertMidiSorted(40, last.data(), static_cast<int>(last.size()));

    const std::uint8_t expected[] = {0, 1, 2, 9, 3, 4};
    ASSERT_EQ(synth.getMidiCount(), 6);
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(synth.queuedMidi(n).event[1], expected[n]) << n;
}

TEST_F(DAXVoiceManagedDSPTest, InsertsAcrossTheRingsWrap)
{
    // Move the read position near the end of the ring, then insert in the middle.
    for (int n = 0; n < DAXVoiceManagedDSP::kMidiCapacity - 2; ++n)
        queue(0, 0x10, 0);
    std::uint64_t flags = 0;
    // Everything queued so far is due at 0, so one frame is enough to empty the queue and leave
    // the read position advanced. The four messages that follow then straddle the ring's end.
    synth.process(nullptr, nullptr, 1, &flags, 0);
    queue(10, 0x10, 1);
    queue(30, 0x10, 3);
    queue(40, 0x10, 4);
    const auto bytes = midiEvent(0x10, 2);
    synth.insertMidiSorted(20, bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(synth.getMidiCount(), 4);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(synth.queuedMidi(n).event[1], n + 1);
}

TEST_F(DAXVoiceManagedDSPTest, FindsQueuedNoteOffsDueInTime)
{
    queue(50, 0x10, 60);
    queue(80, 0x20, 60);
    // The message at 50 has the same note and is due by 79, yet does not count because its code is
    // 0x10. The time limit is inclusive, so the 0x20 message is found at 80.
    EXPECT_FALSE(synth.findQueuedNoteEvent(79, 60));
    EXPECT_TRUE(synth.findQueuedNoteEvent(80, 60));
    EXPECT_FALSE(synth.findQueuedNoteEvent(200, 61));
    // Searching takes nothing out of the queue.
    EXPECT_EQ(synth.nextMidiTime(), 50);
}

TEST_F(DAXVoiceManagedDSPTest, AnEmptyQueueReportsNoTime)
{
    EXPECT_EQ(synth.nextMidiTime(), DAXVoiceManagedDSP::kNoMidiTime);
    synth.handleNextMidi();
    EXPECT_TRUE(synth.handled.empty());
}

TEST_F(DAXVoiceManagedDSPTest, StartsVoicesWithWrappingIdsAndReportsTheirTags)
{
    Z5Voice* voice = synth.startVoice(7);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->id, 0);
    EXPECT_FLOAT_EQ(voice->stealLevel, 1.0f);
    EXPECT_EQ(voice->tag, 7);
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].event, Ysk::Z5M::ObserverEvent::kVoiceAllocated);
    EXPECT_EQ(notifications[0].index, 0);
    EXPECT_EQ(notifications[0].data, 7);

    // Removing a voice whose tag is not zero sends a second notification carrying that tag.
    synth.removeVoice(voice, &synth.declick);
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications[1].event, Ysk::Z5M::ObserverEvent::kSynthEvent);
    EXPECT_EQ(notifications[1].data, 7);

    // startVoice above took id 0 from the same counter, so counting resumes at 1.
    for (int n = 1; n < DAXVoiceManagedDSP::kVoiceIdCount; ++n)
        EXPECT_EQ(synth.nextVoiceId(), n);
    EXPECT_EQ(synth.nextVoiceId(), 0) << "the id wraps from 63 to 0";
}

TEST_F(DAXVoiceManagedDSPTest, AVoiceWithTagZeroEndsWithoutNotification)
{
    Z5Voice* voice = synth.startVoice(0);
    ASSERT_NE(voice, nullptr);
    // The start is reported even with tag 0; only the end is silent.
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].event, Ysk::Z5M::ObserverEvent::kVoiceAllocated);
    synth.removeVoice(voice, nullptr);
    EXPECT_EQ(notifications.size(), 1u);
    EXPECT_EQ(synth.getVoiceCount(), 0);
}

TEST_F(DAXVoiceManagedDSPTest, StartVoiceAnswersNullWithoutPolyphony)
{
    registry.manager.setPolyphony(0);
    EXPECT_EQ(synth.startVoice(1), nullptr);
    EXPECT_TRUE(notifications.empty());
}

TEST_F(DAXVoiceManagedDSPTest, StealsOnlyVoicesQuietEnoughForTheUrgency)
{
    struct Case {
        float level;
        int urgency;
        bool removed;
    };
    // The pairs bracket the limit for each urgency: 0.02 is too loud at 0 but quiet enough at 1,
    // and at 2 the limit lies between 0.5 and 0.6. Urgency -1 takes even a level of 50, far above
    // the 1.0 a voice starts with.
    const Case cases[] = {
        {0.02f, 0, false}, {0.01f, 0, true}, {0.02f, 1, true}, {0.2f, 1, false},
        {0.5f, 2, true},   {0.6f, 2, false}, {0.9f, 3, true},  {50.0f, -1, true},
    };
    for (const Case& c : cases) {
        Z5Voice* voice = synth.startVoice(0);
        ASSERT_NE(voice, nullptr);
        voice->stealLevel = c.level;
        synth.stealVoice(c.urgency, false);
        EXPECT_EQ(synth.getVoiceCount() == 0, c.removed) << c.level << " at urgency " << c.urgency;
        // A voice that survived is removed by hand, or the next case would start with two voices
        // and its count would mean nothing.
        if (synth.getVoiceCount() != 0)
            synth.removeVoice(voice, nullptr);
    }
}

TEST_F(DAXVoiceManagedDSPTest, StealsTheQuietestVoiceFirstOfEqualsAndAddsItsDeclick)
{
    Z5Voice* older = synth.startVoice(0);
    Z5Voice* newer = synth.startVoice(0);
    Z5Voice* loud = synth.startVoice(0);
    // The two equal levels make a tie. The search meets newer before older, and an equal level
    // does not replace the one already found.
    older->stealLevel = 0.3f;
    newer->stealLevel = 0.3f;
    loud->stealLevel = 0.9f;
    newer->lastLeft = 0.25f;
    newer->lastRight = -0.5f;
    float level = 0.0f;
    EXPECT_EQ(synth.findQuietestVoice(&level), newer) << "the chain is newest first";
    EXPECT_FLOAT_EQ(level, 0.3f);
    synth.stealVoice(3, false);
    EXPECT_EQ(synth.findVoiceById(newer->id), nullptr);
    EXPECT_EQ(synth.findVoiceById(older->id), older);
    // The stolen voice's last output moves into the declick, which can then fade it out instead of
    // letting the sound jump to zero.
    EXPECT_FLOAT_EQ(synth.declick.left, 0.25f);
    EXPECT_FLOAT_EQ(synth.declick.right, -0.5f);

    synth.removeVoice(older, nullptr);
    synth.removeVoice(loud, nullptr);
    float none = 0.0f;
    EXPECT_EQ(synth.findQuietestVoice(&none), nullptr);
    EXPECT_FLOAT_EQ(none, DAXVoiceManagedDSP::kNoVoiceLevel);
    synth.stealVoice(3, true); // nothing held: nothing happens
}

TEST_F(DAXVoiceManagedDSPTest, QueuesVoiceEventsWithTheVoicesEventId)
{
    Z5Voice* voice = synth.startVoice(1);
    DAXVoiceEvent event;
    event.voice = voice;
    event.data[0] = 1;
    ASSERT_TRUE(synth.queueEvent(&event, false));
    EXPECT_EQ(voice->eventId, 1);
    EXPECT_TRUE(voice->hasEvents);
    // The same object is reused for all three events. They still come out as 1, 2, 3, so each
    // queued entry keeps the data it had when it was queued.
    event.data[0] = 2;
    ASSERT_TRUE(synth.queueEvent(&event, true));
    EXPECT_EQ(voice->eventId, 1) << "the same event keeps the id";
    event.data[0] = 3;
    ASSERT_TRUE(synth.queueEvent(&event, false));
    EXPECT_EQ(voice->eventId, 2);
    EXPECT_TRUE(synth.areEventsPending());

    std::uint64_t flags = 0;
    synth.process(nullptr, nullptr, 16, &flags, 0);
    EXPECT_EQ(synth.handledEvents, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(synth.areEventsPending());
    EXPECT_EQ(synth.getEventCount(), 0);
}

TEST_F(DAXVoiceManagedDSPTest, AFullEventRingRefusesAndKeepsEveryQueuedEvent)
{
    DAXVoiceEvent event;
    for (int n = 0; n < DAXVoiceManagedDSP::kEventCapacity; ++n) {
        // The check against n below holds only while the capacity is at most 256, since the number
        // is stored in one byte.
        event.data[0] = static_cast<std::uint8_t>(n);
        ASSERT_TRUE(synth.queueEvent(&event, false)) << n;
    }
    EXPECT_FALSE(synth.hasEventSpace());
    event.data[0] = 200;
    EXPECT_FALSE(synth.queueEvent(&event, false));
    EXPECT_EQ(synth.getEventCount(), DAXVoiceManagedDSP::kEventCapacity);

    // Called directly, without rendering, this empties the whole ring in one go. The refused 200
    // must not appear, and there is room again afterwards.
    synth.processQueuedEvents();
    ASSERT_EQ(synth.handledEvents.size(), static_cast<std::size_t>(DAXVoiceManagedDSP::kEventCapacity));
    for (int n = 0; n < DAXVoiceManagedDSP::kEventCapacity; ++n)
        EXPECT_EQ(synth.handledEvents[static_cast<std::size_t>(n)], n);
    EXPECT_TRUE(synth.queueEvent(&event, false));
}

TEST_F(DAXVoiceManagedDSPTest, DeclickFadesToExactlyZero)
{
    std::vector<float> left(200, 0.0f);
    std::vector<float> right(200, 0.0f);
    synth.declick = {1.0f, -1.0f};
    // Multiplying by 0.9 for 200 samples still leaves about 7e-10, so an exact zero is reached
    // only because small values are cut off at a floor.
    synth.applyDeclick(left.data(), right.data(), 200, 0.9f);
    EXPECT_EQ(synth.declick.left, 0.0f);
    EXPECT_EQ(synth.declick.right, 0.0f);
    EXPECT_FLOAT_EQ(left[0], 1.0f);
    EXPECT_FLOAT_EQ(left[1], 0.9f);
    EXPECT_FLOAT_EQ(right[2], -0.81f);

    synth.declick = {1.0f, 0.0f};
    synth.applyDeclick(left.data(), right.data(), 10, 0.9f);
    // Ten steps leave 0.9 to the tenth power, about 0.349.
    EXPECT_GT(synth.declick.left, 0.3f) << "a value still above the floor is kept";
}

TEST_F(DAXVoiceManagedDSPTest, ProcessingAllocatesNothing)
{
    DAXVoiceEvent event;
    std::uint64_t flags = 0;
    const auto bytes = midiEvent(0x10, 60);
    // Counting starts here, after midiEvent has allocated its vector.
    Felu::Test::CountingAllocator::Scope scope;
    for (int n = 0; n < 3; ++n) {
        synth.queueMidi(n * 10, bytes.data(), static_cast<int>(bytes.size()));
        // Alternating the two calls gives due times 0, 5, 10, 15, 20 and 25, so the block below
        // also covers splitting and handling.
        synth.insertMidiSorted(n * 10 + 5, bytes.data(), static_cast<int>(bytes.size()));
        synth.queueEvent(&event, false);
    }
    synth.process(nullptr, nullptr, 64, &flags, 0);
    EXPECT_EQ(scope.allocations(), 0u);
}

} // namespace
