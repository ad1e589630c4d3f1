/*
 * Saves patches and single parts as XML text, loads them again and checks what survives, what is
 * refused and what is logged. The fixture owns one empty patch and can make more on the same info
 * and voices, because a full load is accepted only while a patch has no parts. Valid text is
 * tested by comparing writes before and after a load; cut, corrupted or out-of-range text by the
 * state it leaves behind. The last test goes further and renders audio through delays restored in
 * three different ways, expecting samples identical to those of the original.
 */
#include "dsp/host/Z5Patch.h"

#include "dsp/host/Z5Log.h"
#include "dsp/host/Z5VoiceManager.h"

#include "dsp/effects/delays/FinalDelay.h"
#include "tests/support/DspBlockRig.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/Z5PatchTestModules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::vqStreamInfo;
using Ysk::Z5M::Z5Assignment;
using Ysk::Z5M::Z5Patch;
using Ysk::Z5M::Z5VoiceManager;
namespace SourceKind = Ysk::Z5M::SourceKind;
namespace Mode = Ysk::Z5M::AssignmentMode;

namespace {

// The log output is a plain function pointer that can carry no state, so its lines go into this
// one list shared by the whole test program. It is created on first use and keeps its lines until
// the next ScopedPatchLog empties it.
std::vector<std::string>& capturedLog()
{
    static std::vector<std::string> lines;
    return lines;
}

// The line is copied into a string, so the logger may reuse its text buffer after the call.
void captureLine(const char* text)
{
    capturedLog().emplace_back(text);
}

// Sends the patch log into capturedLog at every level for the test's lifetime.
class ScopedPatchLog {
public:
    // The old mask is read in the initializer, before the body overwrites it. Declare the object
    // ahead of the action whose lines are wanted, since earlier lines are lost and the list is
    // emptied here.
    ScopedPatchLog() : previousMask(Ysk::Z5M::Z5GetLogMask())
    {
        capturedLog().clear();
        Ysk::Z5M::Z5SetLogOutput(captureLine);
        Ysk::Z5M::Z5SetLogMask(0xFFFF);
    }
    // The mask returns to its former value, but the output is set to null, not to whatever was
    // there before. The mask must be restored even if a test changed it through patch text.
    ~ScopedPatchLog()
    {
        Ysk::Z5M::Z5SetLogOutput(nullptr);
        Ysk::Z5M::Z5SetLogMask(previousMask);
    }
    // Matches any part of a line, so a test can leave out what surrounds the piece it looks for.
    // Leading spaces in a piece count and must be present in the log.
    bool contains(const std::string& piece) const
    {
        for (const std::string& line : capturedLog())
            if (line.find(piece) != std::string::npos)
                return true;
        return false;
    }

private:
    int previousMask;
};

// The patch is held by pointer so that it is built in the constructor body, after the test types
// are registered. It is declared last and therefore destroyed before the info and voices it points
// at. No stream manager is given, as these tests look at state and not at output.
class Z5PatchStateTest : public ::testing::Test {
protected:
    Z5PatchStateTest() : voices(256, 16)
    {
        registerPatchTestModules();
        patch = std::make_unique<Z5Patch>(nullptr, &info, nullptr, &voices, nullptr);
    }

    // Appends to the patch passed in. The name is optional, and null is returned if the insert
    // fails or the module is of another class.
    PatchTestModule* add(Z5Patch& into, const char* type, const char* name = nullptr)
    {
        const std::string text = partText(type, name);
        const int index = into.getNumParts();
        if (!into.insertPart(index, text.c_str(), static_cast<int>(text.size()), true))
            return nullptr;
        return dynamic_cast<PatchTestModule*>(into.getPartModule(index));
    }

    // Copies the text by its reported size. The pointer from writeState is not freed here, whereas
    // the text from getPartState must be released with delete[] by its caller. A failed write
    // gives an empty string, which does not match the full text a test expects.
    std::string write(Z5Patch& from)
    {
        int size = 0;
        const char* text = from.writeState(&size);
        return text != nullptr ? std::string(text, static_cast<std::size_t>(size)) : std::string();
    }

    // An empty patch to load into, needed because readState refuses one that already has parts.
    std::unique_ptr<Z5Patch> fresh() { return std::make_unique<Z5Patch>(nullptr, &info, nullptr, &voices, nullptr); }

    vqStreamInfo info;
    Z5VoiceManager voices;
    std::unique_ptr<Z5Patch> patch;
};

// Fixes the exact text, line ends and tabs included. What equals its default is left out: neither
// part shows Level or Program, and the assignment shows Min but neither Max, which is 1, nor Mode,
// which is direct. Internal parameters appear regardless of value. A source name is kept apart
// from the assignments, in an element at patch level with no Dest.
TEST_F(Z5PatchStateTest, WritesPartsAssignmentsAndSourceNames)
{
    add(*patch, PatchTestType::kGain, "first");
    add(*patch, PatchTestType::kSynth, "second");
    patch->setPartParameter(1, Z5Assignment::kSoloIndex, 1.0f);
    patch->addAssignment(SourceKind::kController, 7, 1, PatchTestParameter::kLevel, Mode::kDirect, nullptr, 0.25f, 1.0f);
    patch->setSourceName(SourceKind::kController, 7, "Volume");
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "<Z5Patch Version=\"1.0\">\r\n"
                                 "\t<Z5Part Type=\"TestPatchGain\" Name=\"first\">\r\n"
                                 "\t\t<Internal>0.5</Internal>\r\n"
                                 "\t</Z5Part>\r\n"
                                 "\t<Z5Part Type=\"TestPatchSynth\" Name=\"second\" Solo=\"On\">\r\n"
                                 "\t\t<Internal>0.5</Internal>\r\n"
                                 "\t\t<Z5Assign Source=\"CC7\" Dest=\"Level\" Min=\"0.25\"/>\r\n"
                                 "\t</Z5Part>\r\n"
                                 // The patch's own internal parameters always follow its parts.
                                 "\t<MasterVolume>0.5</MasterVolume>\r\n"
                                 "\t<MasterTranspose>0</MasterTranspose>\r\n"
                                 "\t<MasterFineTune>0.5</MasterFineTune>\r\n"
                                 "\t<AutomationChannel>-</AutomationChannel>\r\n"
                                 "\t<SendAllCCsToParts>0</SendAllCCsToParts>\r\n"
                                 "\t<KeyswitchStartNote>24</KeyswitchStartNote>\r\n"
                                 "\t<KeyswitchMidiEnable>1</KeyswitchMidiEnable>\r\n"
                                 "\t<CurrentKeyswitch>-1</CurrentKeyswitch>\r\n"
                                 "\t<SoloSafe>0</SoloSafe>\r\n"
                                 "\t<AuxEffectPatch>-</AuxEffectPatch>\r\n"
                                 "\t<AuxMasterSend>0.70719999</AuxMasterSend>\r\n"
                                 "\t<BypassAllFX>0</BypassAllFX>\r\n"
                                 "\t<Disabled>0</Disabled>\r\n"
                                 "\t<Edit1Display>Percent</Edit1Display>\r\n"
                                 "\t<Edit2Display>Percent</Edit2Display>\r\n"
                                 "\t<Edit3Display>Percent</Edit3Display>\r\n"
                                 "\t<Edit4Display>Percent</Edit4Display>\r\n"
                                 "\t<Edit5Display>Percent</Edit5Display>\r\n"
                                 "\t<Edit6Display>Percent</Edit6Display>\r\n"
                                 "\t<MuteGroup1Poly>1</MuteGroup1Poly>\r\n"
                                 "\t<MuteGroup2Poly>1</MuteGroup2Poly>\r\n"
                                 "\t<MuteGroup3Poly>1</MuteGroup3Poly>\r\n"
                                 "\t<MuteGroup4Poly>1</MuteGroup4Poly>\r\n"
                                 "\t<MuteGroup5Poly>1</MuteGroup5Poly>\r\n"
                                 "\t<MuteGroup6Poly>1</MuteGroup6Poly>\r\n"
                                 "\t<MuteGroup7Poly>1</MuteGroup7Poly>\r\n"
                                 "\t<MuteGroup8Poly>1</MuteGroup8Poly>\r\n"
                                 "\t<Mod1Data>010021040003000000000000000000000000803E0000803F0000403F000080BF0000803F00000000</Mod1Data>\r\n"
                                 "\t<Mod2Data>010021040003000000000000000000000000803E0000803F0000403F000080BF0000803F00000000</Mod2Data>\r\n"
                                 "\t<UiGroup>A</UiGroup>\r\n"
                                 "\t<SFFiltMode>Multiple</SFFiltMode>\r\n"
                                 "\t<SFCutoff>0.5</SFCutoff>\r\n"
                                 "\t<SFReso>0.5</SFReso>\r\n"
                                 "\t<SFFiltEnvDepth>0.5</SFFiltEnvDepth>\r\n"
                                 "\t<SFFiltAttack>0.5</SFFiltAttack>\r\n"
                                 "\t<SFFiltHold>0.5</SFFiltHold>\r\n"
                                 "\t<SFFiltDecay>0.5</SFFiltDecay>\r\n"
                                 "\t<SFFiltSustain>0.5</SFFiltSustain>\r\n"
                                 "\t<SFFiltRelease>0.5</SFFiltRelease>\r\n"
                                 "\t<SFAmpAttack>0.5</SFAmpAttack>\r\n"
                                 "\t<SFAmpHold>0.5</SFAmpHold>\r\n"
                                 "\t<SFAmpDecay>0.5</SFAmpDecay>\r\n"
                                 "\t<SFAmpSustain>0.5</SFAmpSustain>\r\n"
                                 "\t<SFAmpRelease>0.5</SFAmpRelease>\r\n"
                                 "\t<SFAmpVel>0.5</SFAmpVel>\r\n"
                                 "\t<Z5Assign Source=\"CC7\" Name=\"Volume\"/>\r\n"
                                 "</Z5Patch>\r\n";
    EXPECT_EQ(write(*patch), expected);
}

// Zeros are cut from the end until three characters are left, whatever those are. So 1 becomes
// "1.0", while 10 stops at "10." with the point as its third character. Stored states depend on
// this form, so changing it changes every saved text.
TEST_F(Z5PatchStateTest, NumberTextsCutTrailingZerosButKeepThreeCharacters)
{
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {{0.5f, "0.5"}, {1.0f, "1.0"}, {0.05f, "0.05"}, {10.0f, "10."}, {0.0f, "0.0"}, {0.25f, "0.25"}};
    for (const Case& c : cases) {
        char text[64];
        Z5Patch::formatNumber(text, sizeof(text), c.value);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST_F(Z5PatchStateTest, WritesOnlyParametersAwayFromTheirDefaultOrAssigned)
{
    add(*patch, PatchTestType::kGain, "g");
    // Program is a stepped parameter: 3/7 is the third step of seven, and the text holds the step
    // number, not the fraction.
    patch->setPartParameter(0, PatchTestParameter::kProgram, 3.0f / 7.0f);
    std::string text = write(*patch);
    EXPECT_NE(text.find("<Program>3</Program>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<Level>"), std::string::npos) << "Level is at its default";
    EXPECT_NE(text.find("<Internal>0.5</Internal>"), std::string::npos) << "internal parameters are always written";

    // The relative assignment makes Level appear although it is still at its default of 1. Under
    // the direct assignment of the exact-text test above, Level stays out.
    patch->addAssignment(SourceKind::kController, 1, 0, PatchTestParameter::kLevel, Mode::kRelative, nullptr, 0, 1);
    text = write(*patch);
    EXPECT_NE(text.find("<Level>1.0</Level>"), std::string::npos) << text;
    EXPECT_NE(text.find("Mode=\"Relative\" SourceValue=\"0.5\""), std::string::npos) << text;
}

// Equal texts alone would not reveal something that both writes leave out, so a few loaded values
// are checked directly as well. The assignments differ in source kind and mode so that each of
// these spellings has to survive, and the last keyswitch gets a name without an assignment to show
// that a name is saved by itself.
TEST_F(Z5PatchStateTest, WriteReadWriteGivesTheSameText)
{
    add(*patch, PatchTestType::kMidi, "seq");
    add(*patch, PatchTestType::kSynth, "lead");
    add(*patch, PatchTestType::kGain, "fx");
    patch->setPartParameter(1, PatchTestParameter::kLevel, 0.125f);
    patch->setPartParameter(2, Z5Assignment::kMuteIndex, 1.0f);
    patch->addAssignment(SourceKind::kSmartKnob, 0, 1, PatchTestParameter::kLevel, Mode::kRelative, nullptr, 0.2f, 0.8f);
    patch->addAssignment(SourceKind::kKeyswitch, 3, 2, Z5Assignment::kMuteIndex, Mode::kDirect, nullptr, 0, 1);
    patch->addAssignment(SourceKind::kDrumPad, 4, 1, 0, Mode::kDrumPad, nullptr, 0, 1);
    patch->addAssignment(SourceKind::kAutomationLane, 11, 2, PatchTestParameter::kProgram, Mode::kToggle, nullptr, 0.1f, 0.9f);
    patch->setSourceName(SourceKind::kKeyswitch, 31, "Last");
    const std::string first = write(*patch);

    auto loaded = fresh();
    ASSERT_TRUE(loaded->readState(first.c_str(), static_cast<int>(first.size()), false, false));
    ASSERT_EQ(loaded->getNumParts(), 3);
    // The midi part comes first and is expected to hold the two parts after it as its descendants,
    // so the tree is restored along with the list.
    EXPECT_EQ(loaded->getPartDescendants(0), 2);
    EXPECT_TRUE(loaded->getPartSlot(2)->mute);
    EXPECT_FLOAT_EQ(loaded->getPartSlot(1)->parameterEntries[PatchTestParameter::kLevel].value, 0.125f);
    EXPECT_EQ(write(*loaded), first);
}

// Attributes act in the order they stand. Type creates the part, so a Mute ahead of it has nothing
// to act on, while the Name after it counts. A part of unknown type is logged and dropped, and
// loading goes on with the next, which becomes part 1. Unknown attributes and elements are logged
// with their value.
TEST_F(Z5PatchStateTest, ReadingIgnoresWhatComesOutOfPlaceAndReadsSourceNames)
{
    ScopedPatchLog log;
    const std::string text = "<Z5Patch Version=\"1.0\">"
                             "<Z5Part Mute=\"On\" Type=\"TestPatchGain\" Name=\"a\" Color=\"red\"/>"
                             "<Z5Part Type=\"Unknown\" Name=\"lost\"/>"
                             "<Z5Part Type=\"TestPatchSynth\" Name=\"b\"><Level>0.5</Level><Nonsense>1</Nonsense></Z5Part>"
                             "<KnobName0>zero</KnobName0><KeyName33>past</KeyName33><CCName131>last</CCName131>"
                             "<KnobName6>six</KnobName6><KeyName1>first</KeyName1>"
                             "</Z5Patch>";
    ASSERT_TRUE(patch->readState(text.c_str(), static_cast<int>(text.size()), false, false));
    ASSERT_EQ(patch->getNumParts(), 2);
    EXPECT_STREQ(patch->getPartName(0), "a");
    EXPECT_FALSE(patch->getPartSlot(0)->mute) << "Mute before Type is ignored";
    EXPECT_STREQ(patch->getPartName(1), "b");
    EXPECT_FLOAT_EQ(patch->getPartModule(1)->getParameter(PatchTestParameter::kLevel), 0.5f);
    EXPECT_STREQ(patch->getSourceName(SourceKind::kController, 131), "last");
    // Knob and key names count from 1 in the text and from 0 in the code, so KnobName6 is index 5
    // and KeyName1 is index 0. Controller names keep their number, as 131 shows above.
    EXPECT_STREQ(patch->getSourceName(SourceKind::kSmartKnob, 5), "six");
    EXPECT_STREQ(patch->getSourceName(SourceKind::kSmartKnob, 0), "1") << "knob name 0 is ignored";
    EXPECT_STREQ(patch->getSourceName(SourceKind::kKeyswitch, 0), "first");
    EXPECT_TRUE(log.contains("  failed to create Unknown \"lost\""));
    EXPECT_TRUE(log.contains("  ignored attribute: Color = red"));
    EXPECT_TRUE(log.contains("  ignored: Nonsense = 1"));
}

// Comparing the whole written text before and after shows that the refusal comes before anything
// is touched: neither the new part nor any setting of the patch gets in.
TEST_F(Z5PatchStateTest, ASecondFullLoadFailsAndChangesNothing)
{
    ScopedPatchLog log;
    add(*patch, PatchTestType::kGain, "kept");
    const std::string before = write(*patch);
    const std::string text = "<Z5Patch><Z5Part Type=\"TestPatchSynth\" Name=\"new\"/></Z5Patch>";
    EXPECT_FALSE(patch->readState(text.c_str(), static_cast<int>(text.size()), false, false));
    EXPECT_TRUE(log.contains("Z5Patch::setState should not be called if parts already exist!"));
    EXPECT_EQ(write(*patch), before);
}

TEST_F(Z5PatchStateTest, UnusableTextIsRefusedWithoutChange)
{
    // No text at all, text without elements, a part without a patch around it, and a foreign root.
    // Each must return false and leave the patch empty, so that it can still take a proper load
    // afterwards.
    const char* texts[] = {"", "plain text", "<Z5Part Type=\"TestPatchGain\"/>", "<Other/>"};
    for (const char* text : texts) {
        EXPECT_FALSE(patch->readState(text, static_cast<int>(std::strlen(text)), false, false)) << text;
        EXPECT_EQ(patch->getNumParts(), 0) << text;
    }
    EXPECT_FALSE(patch->readState(nullptr, 0, false, false));
}

TEST_F(Z5PatchStateTest, DebugSettingSetsTheLogMask)
{
    // Here the guard matters for its destructor: the text below changes the mask for the whole
    // program, and without the restore later tests would log at level 5.
    ScopedPatchLog log;
    const std::string text = "<Z5Patch><Z5System><Debug>5</Debug></Z5System></Z5Patch>";
    ASSERT_TRUE(patch->readState(text.c_str(), static_cast<int>(text.size()), false, false));
    EXPECT_EQ(Ysk::Z5M::Z5GetLogMask(), 5);
}

// A full paste takes over name, values and assignments, and first puts the target back to its
// defaults. That reset is needed because the text leaves out values at their default.
// loadPartParameters does neither the reset nor the assignments. Both refuse a part of another
// type.
TEST_F(Z5PatchStateTest, PartStatesCopyAndPasteWithinTheirType)
{
    add(*patch, PatchTestType::kGain, "source");
    add(*patch, PatchTestType::kGain, "target");
    add(*patch, PatchTestType::kSynth, "synth");
    patch->setPartParameter(0, PatchTestParameter::kLevel, 0.25f);
    patch->addAssignment(SourceKind::kController, 9, 0, PatchTestParameter::kLevel, Mode::kDirect, nullptr, 0, 1);
    int size = 0;
    char* text = patch->getPartState(0, &size, false);
    ASSERT_NE(text, nullptr);
    const std::string state(text, static_cast<std::size_t>(size));
    // getPartState hands the buffer over to the caller, so it is copied and released before the
    // checks, and a failing one cannot leak it.
    delete[] text;
    EXPECT_EQ(state.rfind("<?xml", 0), 0u);
    EXPECT_NE(state.find("<Z5Part Version=\"1.0\" Type=\"TestPatchGain\" Name=\"source\">"), std::string::npos) << state;

    EXPECT_FALSE(patch->setPartState(2, state.c_str(), size, true, 0, true)) << "another type";
    EXPECT_STREQ(patch->getPartName(2), "synth");
    EXPECT_FLOAT_EQ(patch->getPartModule(2)->getParameter(PatchTestParameter::kLevel), 1.0f);

    patch->setPartParameter(1, PatchTestParameter::kProgram, 1.0f);
    ASSERT_TRUE(patch->setPartState(1, state.c_str(), size, true, 0, true));
    EXPECT_STREQ(patch->getPartName(1), "source");
    EXPECT_FLOAT_EQ(patch->getPartModule(1)->getParameter(PatchTestParameter::kLevel), 0.25f);
    // Program stood at 1 on the target and is missing from the text, so only the reset can bring
    // it to 0.
    EXPECT_FLOAT_EQ(patch->getPartModule(1)->getParameter(PatchTestParameter::kProgram), 0.0f) << "reset first";
    int assigned = 0;
    // Assignments of one source form a chain that ends in null. The two found are the original on
    // part 0 and its copy on part 1.
    for (Z5Assignment* a = patch->getSourceAssignments(SourceKind::kController, 9); a != nullptr; a = a->getNextFromSource())
        ++assigned;
    EXPECT_EQ(assigned, 2);

    // Parameters alone: no reset, no assignments.
    patch->setPartParameter(1, PatchTestParameter::kProgram, 1.0f);
    ASSERT_TRUE(patch->loadPartParameters(1, state.c_str(), size));
    EXPECT_FLOAT_EQ(patch->getPartModule(1)->getParameter(PatchTestParameter::kProgram), 1.0f);
    assigned = 0;
    for (Z5Assignment* a = patch->getSourceAssignments(SourceKind::kController, 9); a != nullptr; a = a->getNextFromSource())
        ++assigned;
    EXPECT_EQ(assigned, 2);
    EXPECT_FALSE(patch->loadPartParameters(2, state.c_str(), size));
    // There are three parts, so index 3 is one past the last and must be refused.
    EXPECT_FALSE(patch->loadPartParameters(3, state.c_str(), size));
}

// With the last argument false, the assignment is read in full, here with its Max of 0.5, but is
// not active. Edit2 is the second knob, index 1.
TEST_F(Z5PatchStateTest, InsertedPartsReadTheirElementsWithAssignmentsInactiveUnlessKept)
{
    const std::string text = "<Z5Part Type=\"TestPatchGain\" Name=\"x\"><Level>0.75</Level>"
                             "<Z5Assign Source=\"Edit2\" Dest=\"Level\" Max=\"0.5\"/></Z5Part>";
    ASSERT_TRUE(patch->insertPart(0, text.c_str(), static_cast<int>(text.size()), false));
    EXPECT_FLOAT_EQ(patch->getPartModule(0)->getParameter(PatchTestParameter::kLevel), 0.75f);
    Z5Assignment* a = patch->getSourceAssignments(SourceKind::kSmartKnob, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->isActive());
    EXPECT_FLOAT_EQ(a->getMax(), 0.5f);
}

// ---- Bad input ----

TEST_F(Z5PatchStateTest, DescendantCountsFromTheTextStayInsideThePartList)
{
    struct Case {
        const char* children;
        std::vector<int> expected;
    };
    // The first part has two parts after it, so 1000 is held to 2 and -5 to 0, while 1 is taken as
    // given. Parts without the attribute get 0. A count reaching beyond the list would send any
    // walk over descendants past its end.
    const Case cases[] = {{"1000", {2, 0, 0}}, {"-5", {0, 0, 0}}, {"1", {1, 0, 0}}};
    for (const Case& c : cases) {
        auto loaded = fresh();
        const std::string text = std::string("<Z5Patch><Z5Part Type=\"TestPatchGain\" Children=\"") + c.children +
                                 "\"/><Z5Part Type=\"TestPatchGain\"/><Z5Part Type=\"TestPatchGain\"/></Z5Patch>";
        ASSERT_TRUE(loaded->readState(text.c_str(), static_cast<int>(text.size()), false, false)) << c.children;
        std::vector<int> counts;
        for (int i = 0; i < loaded->getNumParts(); ++i)
            counts.push_back(loaded->getPartDescendants(i));
        EXPECT_EQ(counts, c.expected) << c.children;
        std::uint64_t flags = 0;
        // Processes a block with the counts in place and null buffers, so that a faulty count
        // would show up in use and not only in the getter.
        loaded->process(nullptr, nullptr, 16, &flags, 0);
    }
}

// Bad targets and bad sources end differently. A relative assignment to an internal parameter is
// kept but made direct, with a log line. An unknown destination is logged and dropped. Source
// numbers out of range and unknown source names leave nothing behind.
TEST_F(Z5PatchStateTest, AssignmentsAimedOutsideTheEntriesAreMadeSafe)
{
    ScopedPatchLog log;
    const std::string text = "<Z5Patch><Z5Part Type=\"TestPatchGain\">"
                             "<Z5Assign Source=\"CC1\" Dest=\"Internal\" Mode=\"Relative\"/>"
                             "<Z5Assign Source=\"CC2\" Dest=\"NoSuchParameter\"/>"
                             "<Z5Assign Source=\"CC999\" Dest=\"Level\"/>"
                             "<Z5Assign Source=\"Edit0\" Dest=\"Level\"/>"
                             "<Z5Assign Source=\"Bogus\" Dest=\"Level\"/>"
                             "</Z5Part>"
                             "<Z5Assign Source=\"CC3\" Dest=\"Mute\"/>"
                             "</Z5Patch>";
    ASSERT_TRUE(patch->readState(text.c_str(), static_cast<int>(text.size()), false, false));
    Z5Assignment* internal = patch->getSourceAssignments(SourceKind::kController, 1);
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->getMode(), Mode::kDirect);
    EXPECT_TRUE(log.contains("Relative assignment to internal parameter 3 made direct"));
    EXPECT_EQ(patch->getSourceAssignments(SourceKind::kController, 2), nullptr);
    // "Mute" on the patch names its own Mute parameter; the mute code itself has no entry there.
    Z5Assignment* ownMute = patch->getSourceAssignments(SourceKind::kController, 3);
    ASSERT_NE(ownMute, nullptr);
    EXPECT_EQ(ownMute->getDestinationIndex(), Z5Patch::kMute);
    // The index -1 stands for the patch itself. The part mute code is no index into the patch's
    // own parameters, so the assignment must be dropped, not stored with a destination outside the
    // entries.
    patch->addAssignment(SourceKind::kController, 4, -1, Z5Assignment::kMuteIndex, Mode::kDirect, nullptr, 0.0f, 1.0f);
    EXPECT_EQ(patch->getSourceAssignments(SourceKind::kController, 4), nullptr) << "mute code on the patch itself";
    // Knobs count from 1 in the text, so Edit0 would be index -1. It must not slip onto the first
    // knob.
    EXPECT_EQ(patch->getSourceAssignments(SourceKind::kSmartKnob, 0), nullptr);
    EXPECT_TRUE(log.contains("  Assign CC2 to NoSuchParameter - failed!"));
}

// Feeds damaged text to the loader and then processes and writes, since a half-loaded patch may
// only fail when it is used. The result of readState is ignored on purpose: both answers are
// acceptable, and the test passes if none of the three calls crashes or trips a sanitizer.
TEST(Z5PatchStateSanitizedTest, CutAndCorruptedStatesLoadWhatTheyCanAndNeverFault)
{
    registerPatchTestModules();
    vqStreamInfo info;
    Z5VoiceManager voices(256, 16);
    std::string full;
    {
        Z5Patch source(nullptr, &info, nullptr, &voices, nullptr);
        const char* types[] = {PatchTestType::kMidi, PatchTestType::kSynth, PatchTestType::kGain, PatchTestType::kSampled};
        for (int i = 0; i < 4; ++i) {
            const std::string text = partText(types[i], "p");
            source.insertPart(i, text.c_str(), static_cast<int>(text.size()), true);
        }
        source.setPartParameter(1, PatchTestParameter::kLevel, 0.3f);
        source.addAssignment(SourceKind::kController, 5, 1, PatchTestParameter::kLevel, Mode::kRelative, nullptr, 0.1f, 0.6f);
        source.addAssignment(SourceKind::kDrumPad, 2, 2, 0, Mode::kDirect, nullptr, 0, 1);
        int size = 0;
        full.assign(source.writeState(&size));
    }
    // A fixed seed, printed with the run, lets a failing round be repeated with the same bytes.
    const std::uint32_t seed = 37;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // Cuts the text after 0, 7, 14 and so on characters, which lands inside tags, attribute values
    // and numbers. Each cut gets a new patch, because a patch that has loaded parts refuses a
    // second load.
    for (std::size_t cut = 0; cut <= full.size(); cut += 7) {
        Z5Patch patch(nullptr, &info, nullptr, &voices, nullptr);
        // The vector holds exactly the given bytes with no terminator behind them, so a parser
        // that reads past the stated size leaves the allocation and a sanitizer can report it. A
        // std::string would hide that behind its closing zero.
        std::vector<char> exact(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        patch.readState(exact.data(), static_cast<int>(exact.size()), false, false);
        std::uint64_t flags = 0;
        patch.process(nullptr, nullptr, 16, &flags, 0);
        int size = 0;
        patch.writeState(&size);
    }
    for (int round = 0; round < 200; ++round) {
        std::string corrupted = full;
        // Up to four bytes are overwritten, fewer if a position is drawn twice. The new value may
        // be anything from 0 to 255, so zero bytes and invalid characters turn up inside the text
        // too.
        for (int n = 0; n < 4; ++n)
            corrupted[random() % corrupted.size()] = static_cast<char>(random() % 256);
        Z5Patch patch(nullptr, &info, nullptr, &voices, nullptr);
        std::vector<char> exact(corrupted.begin(), corrupted.end());
        patch.readState(exact.data(), static_cast<int>(exact.size()), false, false);
        std::uint64_t flags = 0;
        patch.process(nullptr, nullptr, 16, &flags, 0);
        int size = 0;
        patch.writeState(&size);
    }
}

} // namespace

// Values are held to the range 0 to 1, so "5" loads as 1 and "-5" as 0. A NaN cannot be put into a
// range by comparing, so the stored value is dropped and the default remains.
TEST_F(Z5PatchStateTest, StoredPartValuesOutsideTheRangeAreHeldToItAndANaNKeepsTheValue)
{
    struct Case {
        const char* level;
        const char* internal;
        float expectedLevel;
        float expectedInternal;
    };
    // Level's default is 1, Internal's 0.5.
    const Case cases[] = {
        {"nan", "5", 1.0f, 1.0f},
        {"-5", "nan", 0.0f, 0.5f},
        {"0.25", "-0.5", 0.25f, 0.0f},
    };
    for (const Case& c : cases) {
        Z5Patch loaded(nullptr, &info, nullptr, &voices, nullptr);
        const std::string text = std::string("<Z5Patch><Z5Part Type=\"TestPatchGain\" Name=\"p\"><Level>") + c.level
            + "</Level><Internal>" + c.internal + "</Internal></Z5Part></Z5Patch>";
        ASSERT_TRUE(loaded.readState(text.c_str(), static_cast<int>(text.size()), false, false)) << text;
        ASSERT_EQ(loaded.getNumParts(), 1);
        EXPECT_FLOAT_EQ(loaded.getPartModule(0)->getParameter(PatchTestParameter::kLevel), c.expectedLevel) << text;
        // Level is held twice, in the module and in the slot's parameter entry. Both are checked,
        // because a value limited in only one of them would leave the two apart.
        EXPECT_FLOAT_EQ(loaded.getPartSlot(0)->parameterEntries[PatchTestParameter::kLevel].value, c.expectedLevel)
            << text;
        EXPECT_FLOAT_EQ(loaded.getPartModule(0)->getParameter(PatchTestParameter::kInternal), c.expectedInternal)
            << text;
    }
}

// The type of the Time row depends on Sync, so its text can be understood only once Sync is known.
// A loader that took the rows strictly in order would read the free time with the default synced
// type and get another delay. Three ways of loading are compared with the original: a whole patch,
// a pasted part, and parameters alone.
TEST(Z5PatchStateSwitchedRowsTest, ADelayTimeStoredBeforeItsSyncRowLoadsAndSoundsTheSame)
{
    using Ysk::Z5M::FinalDelay;
    constexpr int kStateBlock = 512;
    // Sixteen blocks of 512 are 8192 samples, about 171 ms at 48000, which is the span in which
    // the echoes are compared.
    constexpr int kStateBlocks = 16;
    // The time is stored as its Sync row shows it (a division name, or a number of a free time)
    // and comes before that row; the delay is synced by default.
    const struct {
        const char* name;
        float sync;
        float time;
    } cases[] = {
        {"synced at a division", 1.0f, 7.0f / static_cast<float>(FinalDelay::kSyncEntries - 1)},
        {"free", 0.0f, 0.3125f},
    };
    const SynthStream::Settings settings{48000.0f, kStateBlock, 120.0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SynthPatchDriver original(settings);
        ASSERT_NE(original.insert("FinalDelay"), nullptr);
        original.prepare();
        // Sync is set ahead of Time, so that the value of Time is given to the kind of row it is
        // meant for.
        original.setParameter(0, FinalDelay::kSync, c.sync);
        original.setParameter(0, FinalDelay::kTime, c.time);
        original.setParameter(0, FinalDelay::kFeedback, 0.6f);
        int size = 0;
        const char* written = original.patch.writeState(&size);
        ASSERT_NE(written, nullptr);
        const std::string text(written, static_cast<std::size_t>(size));
        ASSERT_NE(text.find("<Time>"), std::string::npos) << text;

        // A whole patch, and the part's own state, pasted or its parameters alone, over a delay
        // of the other kind.
        SynthPatchDriver loaded(settings);
        ASSERT_TRUE(loaded.patch.readState(text.c_str(), static_cast<int>(text.size()), false, false));
        loaded.prepare();
        SynthPatchDriver pasted(settings);
        ASSERT_NE(pasted.insert("FinalDelay"), nullptr);
        pasted.prepare();
        // The target starts with the opposite setting, so a paste that left Sync alone would be
        // noticed. The parameters driver below is prepared in the same way.
        pasted.setParameter(0, FinalDelay::kSync, 1.0f - c.sync);
        SynthPatchDriver parameters(settings);
        ASSERT_NE(parameters.insert("FinalDelay"), nullptr);
        parameters.prepare();
        parameters.setParameter(0, FinalDelay::kSync, 1.0f - c.sync);
        char* partText = original.patch.getPartState(0, &size, false);
        ASSERT_NE(partText, nullptr);
        bool taken = pasted.patch.setPartState(0, partText, size, false, 0, false);
        // Released before the result is tested, since a failed ASSERT leaves the function at once
        // and would leak the text.
        delete[] partText;
        // Parameters alone reset nothing, so every row is written.
        partText = original.patch.getPartState(0, &size, true);
        ASSERT_NE(partText, nullptr);
        // The call stands left of the && so that it runs even if the paste before it failed.
        taken = parameters.patch.loadPartParameters(0, partText, size) && taken;
        delete[] partText;
        ASSERT_TRUE(taken);

        std::vector<std::vector<float>> outputs;
        // One rig with one rate and block size renders all four delays, so a difference in the
        // output can only come from the delays.
        Felu::Test::DspBlockRig blocks(settings.rate, kStateBlock);
        // The original comes first, which makes outputs[0] the reference for the three comparisons
        // at the end.
        for (SynthPatchDriver* p : {&original, &loaded, &pasted, &parameters}) {
            Ysk::Z5M::vqDSP* delay = p->part(0);
            ASSERT_NE(delay, nullptr);
            // Parameter values are compared exactly, not within a tolerance, so the text must
            // carry enough digits to restore each float.
            for (int i = 0; i < FinalDelay::kNumParameters; ++i)
                EXPECT_EQ(delay->getParameter(i), original.part(0)->getParameter(i)) << i;
            EXPECT_EQ(delay->getParameterInfo(FinalDelay::kTime)->type,
                      original.part(0)->getParameterInfo(FinalDelay::kTime)->type);
            // An impulse through the delay itself: its echoes fall at the stored time.
            Felu::Test::DspChannels impulse(2, std::vector<float>(kStateBlock * kStateBlocks, 0.0f));
            impulse[0][0] = impulse[1][0] = 1.0f;
            outputs.push_back(blocks.rendered(*delay, impulse)[0]);
        }
        // Four silent outputs would also be equal, so the reference must first show that it
        // carries a signal.
        double energy = 0.0;
        for (const float v : outputs[0])
            energy += static_cast<double>(v) * v;
        EXPECT_GT(energy, 0.01);
        EXPECT_EQ(outputs[1], outputs[0]) << "loaded";
        EXPECT_EQ(outputs[2], outputs[0]) << "pasted";
        EXPECT_EQ(outputs[3], outputs[0]) << "parameters only";
    }
}
