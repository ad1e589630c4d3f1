/*
 * Tests how a patch hands out and takes in data blocks by numeric or four-character id, and what
 * its idle call reports. Each test builds its own patches through the fixture, fills them with
 * small test parts and compares returned pointers, sizes and bytes. Sizes come back through an out
 * parameter, which must read 0 when there is no data. State text and sample offset tables go in
 * through setData, where a refusal must leave the earlier contents in place. Observers on patch
 * and part write into one shared list, so the tests can check the order of notifications across
 * both.
 */
#include "dsp/host/Z5Patch.h"

#include "dsp/base/files/ByteOrder.h"
#include "dsp/host/Z5VoiceManager.h"

#include "tests/support/Z5PatchTestModules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::fourCharCode;
using Ysk::Z5M::vqDSP;
using Ysk::Z5M::vqObserver;
using Ysk::Z5M::vqStreamInfo;
using Ysk::Z5M::Z5Patch;
using Ysk::Z5M::Z5VoiceManager;
namespace SourceKind = Ysk::Z5M::SourceKind;

namespace {

struct Event {
    const vqDSP* source;
    int event;
    std::int64_t index;
};

// Several logs can append to the same vector, which keeps their events in call order. The vector
// is held by reference and has to outlive each log that writes to it.
class EventLog : public vqObserver {
public:
    explicit EventLog(std::vector<Event>& into) : log(into) {}
    void notify(vqDSP* source, int event, std::int64_t index, const void*, int, float) override
    {
        log.push_back({source, event, index});
    }
    std::vector<Event>& log;
};

// Builds a table in host byte order: a version, a part count, then 15 floats (60 bytes) for each
// part. Two parts give 8 + 120 = 128 bytes. extraBytes appends zeros without raising the count,
// which is how the tests make a table whose size and count disagree.
std::vector<std::uint8_t> offsetTable(std::uint32_t version, std::uint32_t parts, std::uint32_t extraBytes = 0)
{
    std::vector<std::uint8_t> bytes(8 + 60 * parts + extraBytes, 0);
    std::memcpy(bytes.data(), &version, 4);
    std::memcpy(bytes.data() + 4, &parts, 4);
    for (std::uint32_t i = 0; i < parts * 15; ++i) {
        // The values run 0.5, 1.5, 2.5 and so on, all different, so a swapped or shifted entry
        // shows up in a byte comparison.
        const float value = 0.5f + static_cast<float>(i);
        std::memcpy(bytes.data() + 8 + 4 * i, &value, 4);
    }
    return bytes;
}

// The patches take pointers to info and voices, which belong to the fixture; being locals of the
// test bodies, they are destroyed before it.
class Z5PatchDataTest : public ::testing::Test {
protected:
    Z5PatchDataTest() : voices(256, 16) { registerPatchTestModules(); }

    std::unique_ptr<Z5Patch> makePatch()
    {
        return std::make_unique<Z5Patch>(nullptr, &info, nullptr, &voices, nullptr);
    }

    // Appends a part and returns its module, or null if the insertion is refused or the module is
    // not a PatchTestModule.
    PatchTestModule* add(Z5Patch& patch, const char* type, const char* name = nullptr)
    {
        const std::string text = partText(type, name);
        const int index = patch.getNumParts();
        if (!patch.insertPart(index, text.c_str(), static_cast<int>(text.size()), true))
            return nullptr;
        return dynamic_cast<PatchTestModule*>(patch.getPartModule(index));
    }

    vqStreamInfo info;
    Z5VoiceManager voices;
    std::vector<Event> events;
};

TEST_F(Z5PatchDataTest, AnswersItsCountersWithTheirSizes)
{
    auto patch = makePatch();
    add(*patch, PatchTestType::kSynth);
    const std::uint8_t note[] = {0x90, 60, 100};
    patch->handleMidi(note);
    patch->handleController(5, 0.25f);
    struct Case {
        std::uint32_t id;
        std::int64_t size;
    };
    const Case cases[] = {{130, 4}, {133, 144}, {134, 8}, {135, 12}, {136, 1}, {fourCharCode("Z5pp"), 8}};
    for (const Case& c : cases) {
        // Starts at -1 so that a call which never writes the size is noticed.
        std::int64_t size = -1;
        EXPECT_NE(patch->getData(c.id, &size), nullptr) << c.id;
        EXPECT_EQ(size, c.size) << c.id;
    }
    std::int64_t size = 0;
    // One MIDI message was sent and one controller was set directly; the counter reads 1, so the
    // direct controller call does not count as MIDI.
    EXPECT_EQ(*static_cast<std::uint32_t*>(patch->getData(130, &size)), 1u);
    const auto* controller = static_cast<const std::uint8_t*>(patch->getData(135, &size));
    std::int32_t number = 0;
    float value = 0.0f;
    // The block begins with a 32-bit controller number followed by a float value. Copying them out
    // avoids assumptions about alignment.
    std::memcpy(&number, controller, 4);
    std::memcpy(&value, controller + 4, 4);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(value, 0.25f);
    // Set to a nonzero value first, to prove that an unknown id clears it.
    size = 7;
    EXPECT_EQ(patch->getData(999, &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(Z5PatchDataTest, ListsJoinWithTheLastPartsRecordFirst)
{
    auto patch = makePatch();
    PatchTestModule* first = add(*patch, PatchTestType::kGain);
    PatchTestModule* second = add(*patch, PatchTestType::kGain);
    PatchTestModule* third = add(*patch, PatchTestType::kGain);
    std::int64_t size = 0;
    auto** record = static_cast<void**>(patch->getData(fourCharCode("Z5ls"), &size));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(size, 8);
    std::vector<void*> order;
    // Each record is an array of pointers: element 0 is the part's module, element 2 the next
    // record, null at the end. Parts added as first, second, third are therefore met as third,
    // second, first.
    for (; record != nullptr; record = static_cast<void**>(record[2]))
        order.push_back(record[0]);
    EXPECT_EQ(order, (std::vector<void*>{third, second, first}));

    auto empty = makePatch();
    EXPECT_EQ(empty->getData(fourCharCode("Z5ls"), &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(Z5PatchDataTest, StateTravelsThroughTheStateIds)
{
    auto patch = makePatch();
    add(*patch, PatchTestType::kGain, "one");
    std::int64_t size = 0;
    const char* text = static_cast<const char*>(patch->getData(fourCharCode("chnk"), &size));
    ASSERT_NE(text, nullptr);
    // Copied by the returned size, so the text no longer depends on the patch's own buffer or on a
    // terminator.
    const std::string saved(text, static_cast<std::size_t>(size));

    auto loaded = makePatch();
    EXPECT_TRUE(loaded->setData(fourCharCode("chnk"), saved.c_str(), static_cast<std::int64_t>(saved.size())));
    EXPECT_EQ(loaded->getNumParts(), 1);
    // The same text under this id must not build a second part, so the count stays at 1.
    EXPECT_TRUE(loaded->setData(fourCharCode("para"), saved.c_str(), static_cast<std::int64_t>(saved.size())));
    EXPECT_EQ(loaded->getNumParts(), 1) << "parameters only";
    EXPECT_FALSE(loaded->setData(fourCharCode("chna"), saved.c_str(), static_cast<std::int64_t>(saved.size())));
    EXPECT_FALSE(loaded->setData(fourCharCode("xxxx"), nullptr, 0));
}

TEST_F(Z5PatchDataTest, SampleOffsetTablesAreKeptInHostOrder)
{
    ScopedSampleOffsets enabled(true);
    auto patch = makePatch();
    std::vector<std::uint8_t> table = offsetTable(1, 2);
    const std::vector<std::uint8_t> host = table;
    // Swaps the whole table as 32-bit words, header included: 128 bytes make 32 words. The patch
    // has to recognise the foreign order and store the swapped-back form.
    Ysk::Z5M::swapBytes32(reinterpret_cast<std::uint32_t*>(table.data()), static_cast<std::int64_t>(table.size() / 4));
    ASSERT_TRUE(patch->setData(128, table.data(), static_cast<std::int64_t>(table.size())));
    std::int64_t size = 0;
    const auto* stored = static_cast<const std::uint8_t*>(patch->getData(128, &size));
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(size, static_cast<std::int64_t>(host.size()));
    EXPECT_EQ(std::memcmp(stored, host.data(), host.size()), 0);
}

TEST_F(Z5PatchDataTest, SampleOffsetTablesOfTheWrongShapeAreRefusedKeepingTheOld)
{
    ScopedSampleOffsets enabled(true);
    auto patch = makePatch();
    const std::vector<std::uint8_t> good = offsetTable(1, 1);
    ASSERT_TRUE(patch->setData(128, good.data(), static_cast<std::int64_t>(good.size())));
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> lying = offsetTable(1, 1);
    const std::uint32_t hugeCount = 1000000;
    // The count now claims 1000000 parts, which would need 60000008 bytes, while the table still
    // has 68.
    std::memcpy(lying.data() + 4, &hugeCount, 4);
    // A valid one-part table has 68 bytes. The rows keep that size but change the version, go to
    // 69 bytes, go to 128 bytes with a count of 1, lie about the count, or stop inside the 8-byte
    // header.
    const Case cases[] = {
        {"version 2", offsetTable(2, 1)},
        {"a byte too many", offsetTable(1, 1, 1)},
        {"a part too many", offsetTable(1, 1, 60)},
        {"count beyond the data", lying},
        {"header only cut", std::vector<std::uint8_t>(6, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(patch->setData(128, c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()))) << c.label;
        std::int64_t size = 0;
        const auto* stored = static_cast<const std::uint8_t*>(patch->getData(128, &size));
        // ASSERT stops here if the old table is gone, before memcmp could read through a null
        // pointer.
        ASSERT_EQ(size, static_cast<std::int64_t>(good.size())) << c.label;
        EXPECT_EQ(std::memcmp(stored, good.data(), good.size()), 0) << c.label;
    }
    // The size is the valid one for a single part, so the null pointer is the only reason to
    // refuse.
    EXPECT_FALSE(patch->setData(128, nullptr, 68));

    // Hides the enabling object above until the end of the test; as the later local, it is
    // destroyed first.
    ScopedSampleOffsets disabled(false);
    auto off = makePatch();
    EXPECT_FALSE(off->setData(128, good.data(), static_cast<std::int64_t>(good.size())));
    std::int64_t size = 0;
    EXPECT_EQ(off->getData(128, &size), nullptr);
}

TEST_F(Z5PatchDataTest, IdleIdlesPartsAndReportsACompletedLearn)
{
    auto patch = makePatch();
    PatchTestModule* gain = add(*patch, PatchTestType::kGain);
    patch->setObserver(new EventLog(events));
    gain->setObserver(new EventLog(events));
    patch->startLearn(0, 0, true, false, 0.0f, 1.0f);
    patch->handleController(12, 1.0f);
    // Drops whatever the learn and the controller call reported, so that only notifications sent
    // by idle are counted.
    events.clear();
    patch->idle();
    EXPECT_EQ(gain->idleCalls, 1);
    // Exactly three are expected, in this order: 133 and 129 with the learned controller number
    // 12, then the part's own 133. ASSERT protects the indexing below.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].source, patch.get());
    EXPECT_EQ(events[0].event, 133);
    EXPECT_EQ(events[0].index, 12);
    EXPECT_EQ(events[1].event, 129);
    EXPECT_EQ(events[1].index, 12);
    EXPECT_EQ(events[2].source, gain);
    EXPECT_EQ(events[2].event, 133);
    EXPECT_STREQ(patch->getSourceName(SourceKind::kController, 12), "Level");
    events.clear();
    patch->idle();
    EXPECT_TRUE(events.empty()) << "reported once";
}

TEST_F(Z5PatchDataTest, SoundDataGoesToEveryPart)
{
    auto patch = makePatch();
    // With a part present, the false result cannot come from an empty list.
    add(*patch, PatchTestType::kGain);
    EXPECT_FALSE(patch->setData(fourCharCode("Z5sd"), nullptr, 0)) << "no part answers it";
}

} // namespace
