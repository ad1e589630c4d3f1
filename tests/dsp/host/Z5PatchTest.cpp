/*
 * Exercises a patch by playing both of its threads from one test thread: inserts, replacements and
 * removals publish a new part array, processing a block makes that array current and retires the
 * old one, and idle frees what was retired. Live-module counts, per-module call counters and a
 * shared notification log show what happened at each step. Further groups of tests cover
 * assignments and how they combine with parameter values, voice limits, allocation-free audio
 * processing and the editing-thread check. Lifetime tests depend on the exact order of edit, block
 * and idle, so a call moved among them changes the expected counts.
 */
#include "dsp/host/Z5Patch.h"

#include "dsp/host/Z5VoiceManager.h"
#include "dsp/host/Z5VoiceUser.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/Z5PatchTestModules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::AssignmentMode::kCurrent;
using Ysk::Z5M::AssignmentMode::kDirect;
using Ysk::Z5M::AssignmentMode::kRelative;
using Ysk::Z5M::AssignmentMode::kTrigger;
using Ysk::Z5M::vqDSP;
using Ysk::Z5M::vqObserver;
using Ysk::Z5M::vqStreamInfo;
using Ysk::Z5M::Z5Assignment;
using Ysk::Z5M::Z5Patch;
using Ysk::Z5M::Z5Voice;
using Ysk::Z5M::Z5VoiceManager;
using Ysk::Z5M::Z5VoiceUser;
namespace SourceKind = Ysk::Z5M::SourceKind;

namespace {
namespace Z5PatchTestHelpers {
constexpr std::uint64_t kVoiceBlock = 256;
// More than any test here starts (five at most), and the polyphony is set to the same number, so a
// voice that disappears was taken by a group or patch limit and not by an exhausted pool.
constexpr int kPoolVoices = 16;
} // namespace Z5PatchTestHelpers

struct Heard {
    const vqDSP* source;
    int event;
    std::int64_t index;
    // A one-byte payload widened to int, or -1 when the notification carried no data or another
    // size. A byte lies in 0..255, so -1 cannot be mistaken for one.
    int data;
    float value;
};

// Appends what it hears to a log shared by several observers, so their order shows.
class SharedLogObserver : public vqObserver {
public:
    explicit SharedLogObserver(std::vector<Heard>& into) : log(into) {}
    void notify(vqDSP* source, int event, std::int64_t index, const void* data, int dataSize, float value) override
    {
        // The null and size tests run before the dereference, so the pointer is read only when
        // exactly one byte is announced.
        const int byte = data != nullptr && dataSize == 1 ? *static_cast<const std::uint8_t*>(data) : -1;
        log.push_back({source, event, index, byte, value});
    }
    // A reference, so the vector has to outlive the observer. Tests empty the log with clear()
    // between steps, which keeps the same vector in place.
    std::vector<Heard>& log;
};

class Z5PatchTest : public ::testing::Test {
protected:
    Z5PatchTest() : voices(Z5PatchTestHelpers::kVoiceBlock, Z5PatchTestHelpers::kPoolVoices), patch(nullptr, &info, nullptr, &voices, nullptr)
    {
        // Has to happen before the first insert, because a part is created from the Type name in
        // its text and an unregistered name makes the insert fail.
        registerPatchTestModules();
        voices.setPolyphony(Z5PatchTestHelpers::kPoolVoices);
    }

    // Builds the part's text and hands it over with its length. The patch's own result is
    // returned, so callers can assert that a setup step worked before relying on its index.
    bool insert(int index, const char* type, const char* name = nullptr)
    {
        const std::string text = partText(type, name);
        return patch.insertPart(index, text.c_str(), static_cast<int>(text.size()), true);
    }

    // Looks in the list as last edited, so it finds a part before any block has run. The result is
    // null for an index out of range or a module that is not a test module, and an index names a
    // different module once parts in front of it are removed.
    PatchTestModule* module(int i) { return dynamic_cast<PatchTestModule*>(patch.getPartModule(i)); }

    // Counts cover all nested levels, not just direct children: an outer MIDI part holding an
    // inner one with two parts behind it gives {3, 2, 0, 0}.
    std::vector<int> descendants()
    {
        std::vector<int> counts;
        for (int i = 0; i < patch.getNumParts(); ++i)
            counts.push_back(patch.getPartDescendants(i));
        return counts;
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> list;
        // A part may have no name, and building a std::string from a null pointer is undefined, so
        // a missing name is listed as an empty string.
        for (int i = 0; i < patch.getNumParts(); ++i)
            list.emplace_back(patch.getPartName(i) != nullptr ? patch.getPartName(i) : "");
        return list;
    }

    // Stands in for the audio thread: one call is one block, in which a pending array is taken and
    // the parts are processed. Tests count blocks through processCalls, so an extra call here
    // shifts their numbers.
    void runBlock()
    {
        std::uint64_t flags = 0;
        patch.process(nullptr, nullptr, 64, &flags, 0);
    }

    // The patch is built with the addresses of info and voices, so both are declared ahead of it.
    // Members are destroyed in reverse order, which lets the patch go while they still exist.
    vqStreamInfo info;
    Z5VoiceManager voices;
    // Outlives the patch, whose parts' observers report their release into it.
    std::vector<Heard> heard;
    Z5Patch patch;
};

// The index alone decides nesting. With midi at 1 and synth at 2, index 0 lies ahead of the MIDI
// part and leaves its count at 1, while index 2 falls inside its range and raises the count to 2.
TEST_F(Z5PatchTest, InsertAppendsAtTheEndAndNestsInsideAMidiPartsRange)
{
    ASSERT_TRUE(insert(0, PatchTestType::kMidi, "midi"));
    ASSERT_TRUE(insert(1, PatchTestType::kSynth, "synth"));
    EXPECT_EQ(names(), (std::vector<std::string>{"midi", "synth"}));
    EXPECT_EQ(descendants(), (std::vector<int>{1, 0})) << "a MIDI part owns what follows it";

    ASSERT_TRUE(insert(0, PatchTestType::kGain, "front"));
    EXPECT_EQ(names(), (std::vector<std::string>{"front", "midi", "synth"}));
    EXPECT_EQ(descendants(), (std::vector<int>{0, 1, 0})) << "in front of the MIDI part, not its descendant";

    ASSERT_TRUE(insert(2, PatchTestType::kGain, "inside"));
    EXPECT_EQ(names(), (std::vector<std::string>{"front", "midi", "inside", "synth"}));
    EXPECT_EQ(descendants(), (std::vector<int>{0, 2, 0, 0}));

    ASSERT_TRUE(insert(patch.getNumParts(), PatchTestType::kGain, "last"));
    EXPECT_EQ(patch.getNumParts(), 5);
    EXPECT_EQ(names().back(), "last");
    EXPECT_STREQ(patch.getPartTypeName(4), PatchTestType::kGain);
}

TEST_F(Z5PatchTest, ASecondPublishFreesTheUntakenArrayAndKeepsItsParts)
{
    const int aliveBefore = patchTestModulesAlive().load();
    ASSERT_TRUE(insert(0, PatchTestType::kGain, "a"));
    ASSERT_TRUE(insert(1, PatchTestType::kGain, "b"));
    EXPECT_TRUE(patch.hasPendingParts());
    // No block has run, so the second insert replaced an array nobody had taken. A count of
    // exactly two more means that a was carried over into the new array, neither freed with the
    // old one nor created again.
    EXPECT_EQ(patchTestModulesAlive().load(), aliveBefore + 2);

    runBlock();
    EXPECT_FALSE(patch.hasPendingParts());
    EXPECT_FALSE(patch.hasRetiredParts()) << "there was no current array to retire";
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(module(i), nullptr);
        EXPECT_EQ(module(i)->processCalls, 1);
        ASSERT_NE(module(i)->entry, nullptr) << "the audio thread hands each part its entry";
        // The entry leads back to the very module that holds it, which shows that each part got
        // its own entry and not its neighbour's.
        EXPECT_EQ(module(i)->entry->slot->module, module(i));
    }
}

TEST_F(Z5PatchTest, TheAudioThreadRetiresTheOldArrayAndIdleFreesIt)
{
    ASSERT_TRUE(insert(0, PatchTestType::kGain, "a"));
    runBlock();
    ASSERT_TRUE(patch.removePart(0));
    // Read after the removal, when the part has left the edited list but still sits in the array
    // the audio thread plays. The later drop by one is therefore the release of that part.
    const int aliveAfterRemove = patchTestModulesAlive().load();
    // The edited list shrinks at once, without waiting for a block.
    EXPECT_EQ(patch.getNumParts(), 0);
    runBlock();
    EXPECT_TRUE(patch.hasRetiredParts());
    EXPECT_EQ(patchTestModulesAlive().load(), aliveAfterRemove) << "the removed part lives while retired";
    patch.idle();
    EXPECT_FALSE(patch.hasRetiredParts());
    EXPECT_EQ(patchTestModulesAlive().load(), aliveAfterRemove - 1);
}

TEST_F(Z5PatchTest, PartsTheAudioThreadStillSeesLiveUntilItsArrayIsRetired)
{
    ASSERT_TRUE(insert(0, PatchTestType::kGain, "a"));
    ASSERT_TRUE(insert(1, PatchTestType::kGain, "b"));
    ASSERT_TRUE(insert(2, PatchTestType::kGain, "c"));
    runBlock();
    const int alive = patchTestModulesAlive().load();
    // Both edits happen before the audio thread takes the first: the second takes it back.
    ASSERT_TRUE(patch.removePart(0));
    const std::string text = partText(PatchTestType::kGain, "d");
    // Index 0 is b by now, since a was removed just before. The edits leave {d, c}, while the
    // audio thread's array is still {a, b, c}.
    ASSERT_TRUE(patch.replacePart(0, text.c_str(), static_cast<int>(text.size()), true));
    EXPECT_EQ(names(), (std::vector<std::string>{"d", "c"}));
    EXPECT_EQ(patchTestModulesAlive().load(), alive + 1) << "a and b are still in the current array";
    runBlock();
    // Swapping arrays in a block only retires the old one. Nothing is destroyed on the audio path,
    // so a, b, c and d are all still alive here.
    EXPECT_EQ(patchTestModulesAlive().load(), alive + 1);
    patch.idle();
    // The starting count covered a, b and c. Adding d and freeing a and b gives 3 + 1 - 2 = 2, one
    // less than at the start.
    EXPECT_EQ(patchTestModulesAlive().load(), alive - 1);
    runBlock();
    // Three blocks have run. Part d joined for the second, so it has 2 calls, while c was in every
    // array and has 3: an edit carries the same module over and does not rebuild it.
    EXPECT_EQ(module(0)->processCalls, 2);
    EXPECT_EQ(module(1)->processCalls, 3);
}

// The audio thread has taken an array but not yet made it current when the editing thread
// publishes, then takes that newer array back to drop a part of it: the dropped part is still in
// the array being installed, so it must outlive the older current array the install retires.
TEST_F(Z5PatchTest, APartDroppedWhileAnInstallIsUnderWayLivesUntilTheInstalledArrayIsRetired)
{
    const int aliveBefore = patchTestModulesAlive().load();
    ASSERT_TRUE(insert(0, PatchTestType::kGain, "p"));
    ASSERT_TRUE(insert(1, PatchTestType::kGain, "s"));
    runBlock();
    // Kept as a pointer because index 1 will name q after the edits. It may be read only while s
    // is alive, which ends with the second idle.
    const PatchTestModule* dropped = module(1);
    ASSERT_NE(dropped, nullptr);
    const std::string replacement = partText(PatchTestType::kGain, "p2");
    ASSERT_TRUE(patch.replacePart(0, replacement.c_str(), static_cast<int>(replacement.size()), true));

    // The seam takes a plain function and a context pointer, so its lambda cannot capture. This
    // struct carries the fixture and the run-once flag instead.
    struct EditsDuringInstall {
        decltype(this) test;
        bool done = false;
    } edits{this};
    patch.setInstallSeam(
        [](void* context) {
            auto* edit = static_cast<EditsDuringInstall*>(context);
            if (edit->done)
                return;
            // Set before the edits, so that they are made only once even if the seam is called
            // again.
            edit->done = true;
            // The array being installed is {p2, s}. This insert publishes {p2, s, q}, and the
            // removal then takes that back and leaves {p2, q} pending, so s remains only in the
            // array under installation. A failing ASSERT leaves just the lambda, though the test
            // is still marked as failed.
            ASSERT_TRUE(edit->test->insert(2, PatchTestType::kGain, "q"));
            ASSERT_TRUE(edit->test->patch.removePart(1));
        },
        &edits);
    runBlock();
    // The context points to a local of this test, while the patch belongs to the fixture and lives
    // longer, so the seam is cleared before that local goes away.
    patch.setInstallSeam(nullptr, nullptr);
    ASSERT_TRUE(edits.done);
    EXPECT_EQ(names(), (std::vector<std::string>{"p2", "q"}));
    EXPECT_TRUE(patch.hasPendingParts());
    EXPECT_TRUE(patch.hasRetiredParts());
    EXPECT_EQ(dropped->processCalls, 2) << "the install under way plays s";

    patch.idle();
    // Four modules were made: p, s, p2 and q. Only p is freed here, which leaves three. The next
    // block installs {p2, q} and retires the array with s, so the second idle brings the count
    // down to two.
    EXPECT_EQ(patchTestModulesAlive().load(), aliveBefore + 3)
        << "only p goes with the retired array: s is in the array the audio thread plays";
    runBlock();
    patch.idle();
    EXPECT_EQ(patchTestModulesAlive().load(), aliveBefore + 2) << "s goes once its array is retired";
    // p2 played in the install block and the one after it, q only in the last.
    EXPECT_EQ(module(0)->processCalls, 2);
    EXPECT_EQ(module(1)->processCalls, 1);
}

TEST_F(Z5PatchTest, ReplaceKeepsTheShapeAndDropsTheOldPartsAssignments)
{
    ASSERT_TRUE(insert(0, PatchTestType::kMidi, "midi"));
    ASSERT_TRUE(insert(1, PatchTestType::kSynth, "synth"));
    ASSERT_TRUE(insert(2, PatchTestType::kGain, "gain"));
    patch.addAssignment(SourceKind::kController, 7, 0, PatchTestParameter::kLevel, kDirect, nullptr, 0.0f, 1.0f);
    // Both assignments hang on controller 7, so the replacement has to take one out of a shared
    // chain without losing the other.
    patch.addAssignment(SourceKind::kController, 7, 2, PatchTestParameter::kLevel, kDirect, nullptr, 0.0f, 1.0f);

    const std::string text = partText(PatchTestType::kMidi, "new");
    ASSERT_TRUE(patch.replacePart(0, text.c_str(), static_cast<int>(text.size()), true));
    EXPECT_EQ(names(), (std::vector<std::string>{"new", "synth", "gain"}));
    EXPECT_EQ(descendants(), (std::vector<int>{2, 0, 0}));
    Z5Assignment* left = patch.getSourceAssignments(SourceKind::kController, 7);
    ASSERT_NE(left, nullptr);
    // Only the assignment to the untouched gain part is left. The destination is compared by slot,
    // not by index.
    EXPECT_EQ(left->getDestinationSlot(), patch.getPartSlot(2));
    EXPECT_EQ(patch.nextAssignment(left), nullptr);
}

TEST_F(Z5PatchTest, AFailedReplaceKeepsThePartAndItsAssignments)
{
    ASSERT_TRUE(insert(0, PatchTestType::kGain, "gain"));
    patch.addAssignment(SourceKind::kController, 1, 0, PatchTestParameter::kLevel, kRelative, nullptr, 0.2f, 0.8f);
    const char* unregistered = "<Z5Part Type=\"NoSuchType\"/>";
    EXPECT_FALSE(patch.replacePart(0, unregistered, 0, true));
    EXPECT_STREQ(patch.getPartName(0), "gain");
    Z5Assignment* kept = patch.getSourceAssignments(SourceKind::kController, 1);
    ASSERT_NE(kept, nullptr);
    // An assignment can be reached from its source's chain and from the parameter entry of its
    // destination. Both have to lead to the same object after the failed replace, or one side
    // would have been undone alone.
    EXPECT_EQ(patch.getPartSlot(0)->parameterEntries[PatchTestParameter::kLevel].firstAssignment, kept);
}

TEST_F(Z5PatchTest, RemovingAMidiPartLeavesItsDescendantsToTheEnclosingRange)
{
    ASSERT_TRUE(insert(0, PatchTestType::kMidi, "outer"));
    ASSERT_TRUE(insert(1, PatchTestType::kMidi, "inner"));
    ASSERT_TRUE(insert(2, PatchTestType::kSynth, "a"));
    ASSERT_TRUE(insert(3, PatchTestType::kGain, "b"));
    EXPECT_EQ(descendants(), (std::vector<int>{3, 2, 0, 0}));
    // Removing inner does not take a and b along. They move up one index and still count for
    // outer, whose total falls from 3 to 2 because only inner itself is gone.
    ASSERT_TRUE(patch.removePart(1));
    EXPECT_EQ(names(), (std::vector<std::string>{"outer", "a", "b"}));
    EXPECT_EQ(descendants(), (std::vector<int>{2, 0, 0}));
    ASSERT_TRUE(patch.removePart(0));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(descendants(), (std::vector<int>{0, 0}));
}

TEST_F(Z5PatchTest, PartOperationsRefuseBadInputAndChangeNothing)
{
    ASSERT_TRUE(insert(0, PatchTestType::kGain, "only"));
    struct Case {
        const char* label;
        std::string text;
        int index;
    };
    // Each case is wrong in one respect: the index cases use readable text of a registered type,
    // and the text cases use index 0, which is valid for both operations. A refusal can thus be
    // traced to its label.
    const Case cases[] = {
        {"index below 0", partText(PatchTestType::kGain), -1},
        {"index past the end", partText(PatchTestType::kGain), 5},
        {"unreadable", "this is not XML", 0},
        {"empty", "", 0},
        {"wrong root", "<Z5Patch Type=\"TestPatchGain\"/>", 0},
        {"no Type", "<Z5Part Name=\"x\"/>", 0},
        {"unregistered type", "<Z5Part Type=\"NoSuchType\"/>", 0},
    };
    for (const Case& c : cases) {
        const int size = static_cast<int>(c.text.size());
        EXPECT_FALSE(patch.insertPart(c.index, c.text.c_str(), size, true)) << c.label;
        EXPECT_FALSE(patch.replacePart(c.index, c.text.c_str(), size, true)) << c.label;
        EXPECT_EQ(names(), (std::vector<std::string>{"only"})) << c.label;
    }
    EXPECT_FALSE(patch.insertPart(0, nullptr, 0, true));
    // Index 1 equals the number of parts. An insert accepts that as the end of the list, but a
    // removal has no part there and must refuse.
    EXPECT_FALSE(patch.removePart(1));
    EXPECT_FALSE(patch.removePart(-1));
    EXPECT_EQ(patch.getNumParts(), 1);
    EXPECT_EQ(patch.getPartModule(1), nullptr);
}

// The test never gives the synth a patch or a voice manager. Both are reached through the parent
// the patch set on insertion, so a part without that link could not get at its voices.
TEST_F(Z5PatchTest, PartsFindThePatchThroughTheirParent)
{
    ASSERT_TRUE(insert(0, PatchTestType::kSynth, "synth"));
    auto* synth = module(0);
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(Z5Patch::fromParent(synth->getParentModule()), &patch);
    EXPECT_EQ(Z5Patch::fromParent(synth), nullptr) << "a part is not a patch";
    EXPECT_EQ(Z5Patch::fromParent(nullptr), nullptr);
    EXPECT_EQ(patch.findPart(synth), 0);
    EXPECT_EQ(patch.findPart(&patch), -1);
    EXPECT_EQ(patch.findPartByName("synth"), synth);
    EXPECT_EQ(patch.findPartByName("other"), nullptr);
    EXPECT_EQ(dynamic_cast<PatchTestSynth*>(synth)->getManager(), &voices);
}

TEST_F(Z5PatchTest, MuteAndSoloHaveTheirOwnDescriptors)
{
    ASSERT_TRUE(insert(0, PatchTestType::kGain));
    struct Case {
        int index;
        const char* text;
    };
    const Case cases[] = {{Z5Assignment::kMuteIndex, "Mute/Bypass"}, {Z5Assignment::kSoloIndex, "Solo"}};
    for (const Case& c : cases) {
        const auto* info = patch.getPartParameterInfo(0, c.index);
        ASSERT_NE(info, nullptr) << c.text;
        EXPECT_STREQ(info->id, c.text);
        EXPECT_STREQ(info->name, c.text);
        EXPECT_EQ(info->type->getKind(), Ysk::Z5M::ParameterKind::kOnOff);
        // Mute and solo report their reserved index, not a position in the module's own list. The
        // cast only matches the signed constant to the unsigned field.
        EXPECT_EQ(info->index, static_cast<std::uint32_t>(c.index));
        EXPECT_EQ(info->hint, 0u);
        EXPECT_EQ(info->defaultValue, 0.0f);
        EXPECT_EQ(info->flags, 2u);
    }
    // An ordinary index still gets the descriptor of its own parameter.
    EXPECT_STREQ(patch.getPartParameterInfo(0, PatchTestParameter::kLevel)->id, "Level");
}

TEST_F(Z5PatchTest, MuteAndSoloStoreTheirStateAndTellThePartsObserver)
{
    ASSERT_TRUE(insert(0, PatchTestType::kGain));
    module(0)->setObserver(new SharedLogObserver(heard));
    patch.setPartParameter(0, Z5Assignment::kMuteIndex, 1.0f);
    EXPECT_TRUE(patch.getPartSlot(0)->mute);
    EXPECT_EQ(module(0)->resets, 1);
    // Muting resets the module once, with true as the argument.
    EXPECT_TRUE(module(0)->lastReset);
    EXPECT_EQ(patch.getPartParameter(0, Z5Assignment::kMuteIndex), 1.0f);
    // Any value has two readings here: the flag turns on at 0.7, while the stored value comes back
    // as 0.7 and is not rounded to 1.
    patch.setPartParameter(0, Z5Assignment::kSoloIndex, 0.7f);
    EXPECT_TRUE(patch.getPartSlot(0)->solo);
    EXPECT_FLOAT_EQ(patch.getPartParameter(0, Z5Assignment::kSoloIndex), 0.7f);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].index, Z5Assignment::kMuteIndex);
    EXPECT_EQ(heard[1].index, Z5Assignment::kSoloIndex);
    EXPECT_FLOAT_EQ(heard[1].value, 0.7f);

    // A change made through the patch has to reach both the module and the base value in the
    // slot's entry, since relative assignments are later added to that base.
    patch.setChildParameter(module(0), PatchTestParameter::kLevel, 0.25f);
    EXPECT_FLOAT_EQ(module(0)->getParameter(PatchTestParameter::kLevel), 0.25f);
    EXPECT_FLOAT_EQ(patch.getPartSlot(0)->parameterEntries[PatchTestParameter::kLevel].value, 0.25f);
}

// The offset of a relative assignment is its state times the width of its range, here 0.8 - 0.2 =
// 0.6 at full state. At state 0 it adds nothing, not even the minimum of 0.2.
TEST_F(Z5PatchTest, RelativeAssignmentsAddToTheBaseAndTheSumIsClamped)
{
    ASSERT_TRUE(insert(0, PatchTestType::kGain));
    patch.addAssignment(SourceKind::kController, 1, 0, PatchTestParameter::kLevel, kRelative, nullptr, 0.2f, 0.8f);
    patch.addAssignment(SourceKind::kController, 2, 0, PatchTestParameter::kLevel, kRelative, nullptr, 0.2f, 0.8f);
    Z5Assignment* first = patch.getSourceAssignments(SourceKind::kController, 1);
    Z5Assignment* second = patch.getSourceAssignments(SourceKind::kController, 2);
    patch.setPartParameter(0, PatchTestParameter::kLevel, 0.5f);
    EXPECT_FLOAT_EQ(module(0)->getParameter(PatchTestParameter::kLevel), 0.5f) << "both at rest add nothing";

    first->setState(1.0f);
    second->setState(1.0f);
    patch.setPartParameter(0, PatchTestParameter::kLevel, 0.5f);
    // The sum is 0.5 + 0.6 + 0.6 = 1.7 and is clamped to 1. Only the module gets the clamped
    // result. The entry keeps 0.5, because otherwise the original value could not return once the
    // assignments are gone.
    EXPECT_FLOAT_EQ(module(0)->getParameter(PatchTestParameter::kLevel), 1.0f);
    EXPECT_FLOAT_EQ(patch.getPartSlot(0)->parameterEntries[PatchTestParameter::kLevel].value, 0.5f);

    patch.removeAssignment(SourceKind::kController, 2, second);
    EXPECT_FLOAT_EQ(module(0)->getParameter(PatchTestParameter::kLevel), 1.0f) << "0.5 + 0.6, clamped";
    patch.removeAssignment(SourceKind::kController, 1, first);
    EXPECT_FLOAT_EQ(module(0)->getParameter(PatchTestParameter::kLevel), 0.5f) << "removal re-applies the base";
}

TEST_F(Z5PatchTest, AssignmentsOutsideTheEntriesAreMadeSafe)
{
    ASSERT_TRUE(insert(0, PatchTestType::kGain));
    // A relative assignment to an internal parameter has no entry to add to: it becomes direct.
    patch.addAssignment(SourceKind::kController, 3, 0, PatchTestParameter::kInternal, kRelative, nullptr, 0, 1);
    Z5Assignment* internal = patch.getSourceAssignments(SourceKind::kController, 3);
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->getMode(), kDirect);

    struct Case {
        const char* label;
        int part;
        int index;
    };
    // Part -1 addresses the patch itself, which has no mute or solo. All cases share controller 4,
    // whose chain must stay empty throughout, so one accepted assignment would also fail the cases
    // after it.
    const Case dropped[] = {
        {"past the module's parameters", 0, PatchTestParameter::kTotal},
        {"negative index", 0, -1},
        {"mute on the patch", -1, Z5Assignment::kMuteIndex},
        {"solo on the patch", -1, Z5Assignment::kSoloIndex},
        {"part past the end", 1, 0},
        {"part below -1", -2, 0},
    };
    for (const Case& c : dropped) {
        patch.addAssignment(SourceKind::kController, 4, c.part, c.index, kRelative, nullptr, 0, 1);
        EXPECT_EQ(patch.getSourceAssignments(SourceKind::kController, 4), nullptr) << c.label;
    }
    // The destination of these two is valid, so it is the source that gets refused: once for the
    // controller number, once for the kind.
    patch.addAssignment(SourceKind::kController, 132, 0, 0, kDirect, nullptr, 0, 1);
    patch.addAssignment(5, 0, 0, 0, kDirect, nullptr, 0, 1);
    EXPECT_EQ(patch.getSourceAssignments(SourceKind::kController, 132), nullptr);
    EXPECT_EQ(patch.getSourceAssignments(5, 0), nullptr);
}

TEST_F(Z5PatchTest, AddAssignmentFitsKeyswitchesToTheDestinationAndReportsTheChange)
{
    ASSERT_TRUE(insert(0, PatchTestType::kGain));
    module(0)->setObserver(new SharedLogObserver(heard));
    patch.setObserver(new SharedLogObserver(heard));
    // Gives the program parameter a known value. A keyswitch on a parameter with many steps takes
    // the current value as both ends of its range, so the first case expects 3/7 twice.
    patch.setPartParameter(0, PatchTestParameter::kProgram, 3.0f / 7.0f);

    struct Case {
        const char* label;
        int index;
        float min;
        float max;
        std::uint32_t mode;
    };
    // Every case asks for a direct assignment from 0.3 to 0.6, and none keeps it: the expected
    // values come from the kind of destination. On/off destinations, mute and solo among them, get
    // the full range from 0 to 1.
    const Case cases[] = {
        {"many steps", PatchTestParameter::kProgram, 3.0f / 7.0f, 3.0f / 7.0f, kTrigger},
        {"on/off", PatchTestParameter::kBypass, 0.0f, 1.0f, kCurrent},
        {"mute", Z5Assignment::kMuteIndex, 0.0f, 1.0f, kCurrent},
        {"solo", Z5Assignment::kSoloIndex, 0.0f, 1.0f, kCurrent},
    };
    int source = 0;
    for (const Case& c : cases) {
        // Drops the notifications of the setup and of earlier cases, so the expected two belong to
        // this one add.
        heard.clear();
        patch.addAssignment(SourceKind::kKeyswitch, source, 0, c.index, kDirect, nullptr, 0.3f, 0.6f);
        Z5Assignment* a = patch.getSourceAssignments(SourceKind::kKeyswitch, source);
        ASSERT_NE(a, nullptr) << c.label;
        EXPECT_FLOAT_EQ(a->getMin(), c.min) << c.label;
        EXPECT_FLOAT_EQ(a->getMax(), c.max) << c.label;
        EXPECT_EQ(a->getMode(), c.mode) << c.label;
        ASSERT_EQ(heard.size(), 2u) << c.label;
        EXPECT_EQ(heard[0].source, module(0)) << "the part's observer hears it first";
        EXPECT_EQ(heard[1].source, &patch);
        for (const Heard& h : heard) {
            EXPECT_EQ(h.event, Z5Patch::kAssignmentEventBase + SourceKind::kKeyswitch);
            EXPECT_EQ(h.index, c.index);
            // The payload tells the direction of the change: 1 for an assignment added, 0 for one
            // removed.
            EXPECT_EQ(h.data, 1);
        }
        ++source;
    }

    heard.clear();
    patch.removeAssignment(SourceKind::kKeyswitch, 0, patch.getSourceAssignments(SourceKind::kKeyswitch, 0));
    EXPECT_EQ(patch.getSourceAssignments(SourceKind::kKeyswitch, 0), nullptr);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].data, 0);

    // A replaced assignment hands over its range and leaves the chain.
    Z5Assignment* replaced = patch.getSourceAssignments(SourceKind::kKeyswitch, 1);
    // The old assignment had been fitted to an on/off destination, so its range is 0 to 1. The new
    // one takes that over in place of the 0.3 and 0.6 passed here. The old pointer is not used
    // after this call.
    patch.addAssignment(SourceKind::kKeyswitch, 1, 0, PatchTestParameter::kLevel, kDirect, replaced, 0.3f, 0.6f);
    Z5Assignment* now = patch.getSourceAssignments(SourceKind::kKeyswitch, 1);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->getDestinationIndex(), PatchTestParameter::kLevel);
    EXPECT_EQ(patch.nextAssignment(now), nullptr);
    EXPECT_FLOAT_EQ(now->getMin(), 0.0f);
    EXPECT_FLOAT_EQ(now->getMax(), 1.0f);
}

TEST_F(Z5PatchTest, RemovingAnAssignmentNotInTheChainChangesNothing)
{
    ASSERT_TRUE(insert(0, PatchTestType::kGain));
    patch.addAssignment(SourceKind::kController, 1, 0, 0, kDirect, nullptr, 0, 1);
    patch.addAssignment(SourceKind::kController, 1, 0, 1, kDirect, nullptr, 0, 1);
    patch.addAssignment(SourceKind::kController, 1, 0, 2, kDirect, nullptr, 0, 1);
    Z5Assignment* head = patch.getSourceAssignments(SourceKind::kController, 1);
    Z5Assignment* middle = patch.nextAssignment(head);
    // The assignment exists but hangs on controller 1, so asking for it under controller 2 must
    // leave both chains alone.
    patch.removeAssignment(SourceKind::kController, 2, middle);
    EXPECT_EQ(patch.nextAssignment(head), middle);
    patch.removeAssignment(SourceKind::kController, 1, middle);
    ASSERT_NE(patch.nextAssignment(head), nullptr);
    // A chain keeps the order of adding, 0, 1, 2. With the middle one unlinked, the head leads
    // straight to parameter 2.
    EXPECT_EQ(patch.nextAssignment(head)->getDestinationIndex(), 2);
}

// ---- Voices ----

// A voice user bound straight to the patch.
class PlainVoiceUser : public Z5VoiceUser {};

class Z5PatchVoiceTest : public Z5PatchTest {
protected:
    Z5PatchVoiceTest() { user.attach(&patch); }

    // Blocks are reused, so voices are told apart by the tag each start gives them.
    struct Started {
        Z5Voice* voice;
        int tag;
    };

    // The limits act inside allocateVoice, on voices already playing. The level is set afterwards
    // and so matters only when a later start looks for a voice to take. A refused start gives a
    // null voice, which held() reports as not held.
    Started start(int group, float levelAfterStart)
    {
        Z5Voice* voice = user.allocateVoice(group, nullptr);
        if (voice != nullptr) {
            voice->level = levelAfterStart;
            voice->tag = ++lastTag;
        }
        return {voice, lastTag};
    }

    bool held(const Started& started) const
    {
        // Both pointer and tag have to match: after a choke, a newer voice may occupy the same
        // block, and the pointer alone would make the old one look alive.
        for (Z5Voice* v = user.getVoices(); v != nullptr; v = v->nextOfOwner)
            if (v == started.voice && v->tag == started.tag)
                return true;
        return false;
    }

    int lastTag = 0;

    // As a member of the derived fixture it is destroyed before the patch it is attached to and
    // before the voice manager.
    PlainVoiceUser user;
};

// A limit of 2 includes the voice being started, so the third start in group 3 leaves room for one
// older voice. The voice in group 1 is not counted against it, which makes three in total, and the
// newest heads the chain.
TEST_F(Z5PatchVoiceTest, AGroupLimitKeepsTheNewestOlderVoices)
{
    patch.setGroupLimit(3, 2);
    const Started oldest = start(3, 0.5f);
    const Started older = start(3, 0.5f);
    const Started other = start(1, 0.5f);
    const Started newest = start(3, 0.5f);
    ASSERT_NE(newest.voice, nullptr);
    EXPECT_FALSE(held(oldest));
    EXPECT_TRUE(held(older)) << "the newest older voice of the group survives";
    EXPECT_TRUE(held(other));
    EXPECT_TRUE(held(newest));
    EXPECT_EQ(patch.getVoiceCount(), 3);
    EXPECT_EQ(newest.voice->group, 3);
    EXPECT_EQ(patch.getVoiceChain(), newest.voice);
}

TEST_F(Z5PatchVoiceTest, TheDefaultLimitChokesEveryOlderVoiceButNotJustStartedOnes)
{
    const Started playing = start(2, 0.5f);
    // This start chokes the first voice, which is at 0.5, under the limit of 1 that group 2 has
    // without being set. The voice itself stays at the marker level, so the next start spares it
    // and two voices remain in the group.
    const Started justStarted = start(2, Z5Voice::kNewVoiceLevel);
    const Started newest = start(2, 0.5f);
    EXPECT_FALSE(held(playing));
    EXPECT_TRUE(held(justStarted)) << "a voice at the marker level is never choked";
    EXPECT_TRUE(held(newest));
    EXPECT_EQ(patch.getGroupLimit(2), 1);
    EXPECT_EQ(patch.getGroupLimit(9), 0);
}

TEST_F(Z5PatchVoiceTest, AGroupLimitOfFourLetsFourVoicesSound)
{
    patch.setGroupLimit(3, 4);
    std::vector<Started> started;
    for (int n = 0; n < 5; ++n)
        started.push_back(start(3, 0.5f));
    EXPECT_FALSE(held(started[0]));
    for (int n = 1; n < 5; ++n)
        EXPECT_TRUE(held(started[static_cast<std::size_t>(n)])) << n;
    EXPECT_EQ(patch.getVoiceCount(), 4);
}

TEST_F(Z5PatchVoiceTest, ThePatchVoiceLimitTakesTheQuietestVoice)
{
    patch.setVoiceLimit(2);
    patch.setVoicePriority(5);
    // Group 0 lets these voices sound together, so only the patch limit of 2 can take one. The
    // third start removes the voice at 0.1, although the one at 0.9 is older.
    const Started loud = start(0, 0.9f);
    const Started quiet = start(0, 0.1f);
    const Started third = start(0, 0.5f);
    EXPECT_TRUE(held(loud));
    EXPECT_FALSE(held(quiet));
    EXPECT_TRUE(held(third));
    EXPECT_EQ(patch.getVoiceCount(), 2);
    EXPECT_FLOAT_EQ(third.voice->priority, 5.0f + Z5VoiceUser::kDefaultPriorityOffset);
    user.removeVoice(loud.voice, nullptr);
    user.removeVoice(third.voice, nullptr);
    // Reaching 0 after two removals shows that the voice taken by the limit had already been
    // counted out.
    EXPECT_EQ(patch.getVoiceCount(), 0);
    EXPECT_EQ(patch.getVoiceChain(), nullptr);
}

// ---- Audio thread ----

TEST_F(Z5PatchTest, TheAudioPathAllocatesNothingOnceTheArrayIsTaken)
{
    ASSERT_TRUE(insert(0, PatchTestType::kMidi));
    ASSERT_TRUE(insert(1, PatchTestType::kSynth));
    ASSERT_TRUE(insert(2, PatchTestType::kGain));
    // Controller 7 gets a relative and a direct destination on different parts, so the single
    // handleController call below runs through both modes.
    patch.addAssignment(SourceKind::kController, 7, 2, PatchTestParameter::kLevel, kRelative, nullptr, 0.2f, 0.8f);
    patch.addAssignment(SourceKind::kController, 7, 1, PatchTestParameter::kLevel, kDirect, nullptr, 0.0f, 1.0f);
    patch.setPartParameter(1, Z5Assignment::kSoloIndex, 1.0f);
    patch.addAssignment(SourceKind::kSmartKnob, 0, 2, PatchTestParameter::kLevel, kDirect, nullptr, 0.0f, 1.0f);
    // Takes the pending array before counting starts, so the measured blocks run on an array that
    // is already current.
    runBlock();
    const std::uint8_t note[] = {0x90, 60, 100};
    const std::uint8_t bend[] = {0xE0, 0, 127};
    const std::uint8_t noteOff[] = {0x80, 60, 0};
    std::uint64_t flags = 0;
    // Opened after the message arrays and flags exist, so the count covers just the calls that
    // follow.
    CountingAllocator::Scope scope;
    patch.process(nullptr, nullptr, 64, &flags, 0);
    patch.handleMidi(note);
    patch.handleMidi(bend);
    patch.handleMidi(noteOff);
    patch.tempoChanged(Ysk::Z5M::TransportChange::kTempo, 0.0);
    EXPECT_TRUE(patch.handleController(7, 0.75f));
    // The patch's own parameters, a Smart Knob chain among them, change on the audio thread too.
    for (int i = 0; i < Z5Patch::kParameterCount; ++i)
        patch.setParameter(i, 0.3f);
    patch.process(nullptr, nullptr, 64, &flags, 0);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(module(0)->tempoCalls, 1);
    EXPECT_EQ(module(2)->tempoCalls, 1);
}

#ifndef NDEBUG
TEST(Z5PatchDeathTest, AnAssignmentEditOffTheEditingThreadFailsTheCheck)
{
    registerPatchTestModules();
    vqStreamInfo info;
    Z5VoiceManager voices(Z5PatchTestHelpers::kVoiceBlock, Z5PatchTestHelpers::kPoolVoices);
    Z5Patch patch(nullptr, &info, nullptr, &voices, nullptr);
    // A default-constructed id stands for no thread, so whichever thread calls next cannot match
    // it and the check has to fail.
    patch.setEditingThread(std::thread::id());
    // The statement runs in a child process that is expected to die, with the quoted text in its
    // error output. The test is compiled only without NDEBUG.
    EXPECT_DEATH(patch.addAssignment(SourceKind::kController, 1, -1, 0, kDirect, nullptr, 0, 1),
                 "editing thread");
}
#endif

} // namespace
