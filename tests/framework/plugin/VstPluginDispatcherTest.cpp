/*
 * Drives one plug-in at a time, in places a second one beside it, through the host's dispatcher,
 * the event hub and direct calls, then compares what reached the host, the instrument, the editor
 * and the disk. A test first puts description overrides, host answers or stored files into its rig
 * and then calls create(), because construction acts on them. Nothing runs by itself afterwards:
 * timer work is stepped by moving the rig's clock 100 ms and ticking it, and audio work by calling
 * processReplacing. Most checks read the recordings kept by the test instrument, editor and host,
 * so the order of calls counts as much as the returned values.
 */
#include "framework/state/Configuration.h"
#include "framework/threading/Executionner.h"
#include "framework/plugin/VstInstancesTracker.h"
#include "framework/plugin/VstPlugin.h"
#include "tests/support/RecordingEditor.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/VstPluginRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <thread>
#include <string>
#include <vector>

using namespace Vudarar;
using Felu::Test::RecordingEditor;
using Felu::Test::VstPluginRig;
using std::chrono::milliseconds;

namespace {

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class VstPluginTest : public Felu::Test::SingletonFixture {
};

// Stops at the first zero byte, so filler left behind the terminator does not count in a
// comparison. The buffer must hold a terminator, as the read has no other bound.
std::string textOf(const std::vector<char>& buffer) { return std::string(buffer.data()); }

// Reads and parses the file again on each call, so it shows what has been written to disk at that
// moment and not a copy held in memory.
picojson::value readConfiguration(const VstPluginRig& rig)
{
    picojson::value value;
    picojson::parse(value, rig.dataFolder.read("config.json"));
    return value;
}

} // namespace

// ---------------------------------------------------------------------------
// Dispatcher answers

TEST_F(VstPluginTest, AnswersIdentityAndVersionAndNothingForUnknownOpcodes)
{
    VstPluginRig rig;
    rig.create();
    EXPECT_EQ(rig.dispatch(effIdentify), 0x4E764566);
    EXPECT_EQ(rig.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(rig.dispatch(80), 0);
    EXPECT_EQ(rig.dispatch(effGetPlugCategory), 2);
    EXPECT_EQ(rig.dispatch(effGetVendorVersion), 7);
    EXPECT_EQ(rig.effect()->uniqueID, 0x41424344);
}

// The tail is described in samples at 44100 Hz and answered at the current rate as a whole number:
// 1000 * 48000 / 44100 is 1088.4 and gives 1088, 2 * 96000 / 44100 is 4.35 and gives 4. The flag
// for no sound in stop goes with sizes 0 and 1, while 2 already counts as a tail.
TEST_F(VstPluginTest, ScalesTheTailToTheSampleRate)
{
    struct Case {
        int tailSize;
        float rate;
        VstIntPtr expected;
        bool noSoundInStop;
    };
    const Case cases[] = {
        { 44100, 48000.0f, 48000, false }, { 1000, 48000.0f, 1088, false }, { 0, 44100.0f, 0, true },
        { 1, 44100.0f, 1, true },          { 2, 96000.0f, 4, false },
    };
    for (const auto& c : cases) {
        VstPluginRig rig;
        rig.descriptionOverrides = R"({"tailSize":)" + std::to_string(c.tailSize) + "}";
        rig.create();
        // The rate travels in the dispatcher's float argument and has to be set before the tail is
        // asked for, since the answer depends on it.
        rig.dispatch(effSetSampleRate, 0, 0, nullptr, c.rate);
        EXPECT_EQ(rig.dispatch(effGetTailSize), c.expected) << c.tailSize;
        EXPECT_EQ((rig.effect()->flags & effFlagsNoSoundInStop) != 0, c.noSoundInStop) << c.tailSize;
    }
}

TEST_F(VstPluginTest, AnswersCanDoFromTheDescriptionList)
{
    struct Case {
        const char* overrides;
        const char* query;
        VstIntPtr expected;
    };
    // A list in the overrides replaces the answers the rig gives without one and does not add to
    // them: naming only sendVstEvents turns receiveVstMidiEvent from 1 to 0, and it must be listed
    // again to come back.
    const Case cases[] = {
        { "{}", "receiveVstMidiEvent", 1 },
        { "{}", "conformsToWindowRules", 1 },
        { "{}", "bypass", 0 },
        { R"({"canDo":["sendVstEvents"]})", "receiveVstMidiEvent", 0 },
        { R"({"canDo":["sendVstEvents","receiveVstMidiEvent"]})", "receiveVstMidiEvent", 1 },
    };
    for (const auto& c : cases) {
        VstPluginRig rig;
        rig.descriptionOverrides = c.overrides;
        rig.create();
        // The dispatcher takes a mutable pointer, so the literal is copied into a string first.
        std::string query = c.query;
        EXPECT_EQ(rig.dispatch(effCanDo, 0, 0, query.data()), c.expected) << c.overrides << " " << c.query;
    }
}

TEST_F(VstPluginTest, ReadsTheUniqueIdAsAFourCharacterCode)
{
    struct Case {
        const char* vstid;
        VstInt32 expected;
    };
    // The first character lands in the highest byte, so A, B, C, D (0x41 to 0x44) become
    // 0x41424344. Fewer than four characters give 0, and a fifth is ignored.
    const Case cases[] = { { "ABCD", 0x41424344 }, { "AB", 0 }, { "ABCDE", 0x41424344 }, { "", 0 } };
    for (const auto& c : cases) {
        VstPluginRig rig;
        rig.descriptionOverrides = std::string(R"({"vstid":")") + c.vstid + "\"}";
        rig.create();
        EXPECT_EQ(rig.effect()->uniqueID, c.expected) << c.vstid;
    }
}

TEST_F(VstPluginTest, DescribesItsPins)
{
    // One record is reused for all queries. A refused query is judged by its return value alone,
    // because the record may still hold the previous pin.
    VstPinProperties pin {};
    {
        VstPluginRig rig;
        rig.create();
        EXPECT_EQ(rig.dispatch(effGetOutputProperties, 0, 0, &pin), 1);
        // Flags are bits: 3 is active plus stereo on the pin that starts the pair, and 1 on the
        // second pin is active alone. Labels count from one while indexes count from zero.
        EXPECT_EQ(pin.flags, 3);
        EXPECT_STREQ(pin.label, "Out1");
        EXPECT_EQ(rig.dispatch(effGetOutputProperties, 1, 0, &pin), 1);
        EXPECT_EQ(pin.flags, 1);
        EXPECT_STREQ(pin.label, "Out2");
        // With two outputs, 2 is the first index past the end. It is refused like a negative one,
        // and so is input 0 on a plug-in without inputs.
        EXPECT_EQ(rig.dispatch(effGetOutputProperties, 2, 0, &pin), 0);
        EXPECT_EQ(rig.dispatch(effGetOutputProperties, -1, 0, &pin), 0);
        EXPECT_EQ(rig.dispatch(effGetInputProperties, 0, 0, &pin), 0);
    }
    // The block above has ended the first rig by now, so the two plug-ins do not exist at the same
    // time.
    VstPluginRig effectRig;
    effectRig.descriptionOverrides = R"({"numInputs":2})";
    effectRig.create();
    EXPECT_EQ(effectRig.dispatch(effGetInputProperties, 1, 0, &pin), 1);
    EXPECT_EQ(pin.flags, 1);
    EXPECT_STREQ(pin.label, "In2");
    EXPECT_EQ(effectRig.effect()->numInputs, 2);
}

TEST_F(VstPluginTest, KeepsProgramsWithinTheirCountAndNamesOnlyTheFirst)
{
    VstPluginRig rig;
    rig.create();
    rig.instrument->setProgramName("A very long program name beyond limits");
    // There is a single program, so selecting program 1 has no effect and the current one stays 0.
    rig.dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(rig.dispatch(effGetProgram), 0);
    std::vector<char> name(64, 'x');
    EXPECT_EQ(rig.dispatch(effGetProgramNameIndexed, 0, 0, name.data()), 1);
    // 23 bytes and a terminator make up the 24 that a program name may take in the host's buffer.
    EXPECT_EQ(textOf(name), std::string("A very long program name beyond limits").substr(0, 23));
    EXPECT_EQ(rig.dispatch(effGetProgramNameIndexed, 1, 0, name.data()), 0);
    std::string renamed = "Lead";
    rig.dispatch(effSetProgramName, 0, 0, renamed.data());
    EXPECT_EQ(rig.instrument->getProgramName(), "Lead");
    rig.dispatch(effGetProgramName, 0, 0, name.data());
    EXPECT_EQ(textOf(name), "Lead");
}

// MIDI out changes two things together: the output channel count goes from 0 to 16, and the
// aggregator gets three sources where it otherwise has one. The 16 input channels do not depend on
// it.
TEST_F(VstPluginTest, AnswersMidiChannelCountsByMidiOut)
{
    for (bool midiOut : { true, false }) {
        VstPluginRig rig;
        rig.descriptionOverrides = std::string(R"({"hasMidiOut":)") + (midiOut ? "true" : "false") + "}";
        rig.create();
        EXPECT_EQ(rig.dispatch(effGetNumMidiInputChannels), 16);
        EXPECT_EQ(rig.dispatch(effGetNumMidiOutputChannels), midiOut ? 16 : 0);
        EXPECT_EQ(rig.plugin()->getMidiAggregator().getNumSources(), midiOut ? 3u : 1u);
    }
}

TEST_F(VstPluginTest, ForwardsEditorCallsToTheEditor)
{
    VstPluginRig rig;
    rig.create();
    // Without an editor, the wheel and rectangle requests are answered with 0 and must not need
    // one.
    EXPECT_EQ(rig.dispatch(effVendorSpecific, kVstWheelVendorIndex, kVstWheelVendorValue, nullptr, 1.5f), 0);
    ERect* rect = nullptr;
    EXPECT_EQ(rig.dispatch(effEditGetRect, 0, 0, &rect), 0);

    auto* editor = new RecordingEditor(rig.plugin());
    // The local pointer stays in use after the hand-over, to read the recorded calls and the
    // address of the rectangle.
    rig.plugin()->setEditor(editor);
    EXPECT_EQ(rig.dispatch(effVendorSpecific, kVstWheelVendorIndex, kVstWheelVendorValue, nullptr, 1.5f), 1);
    // The index alone does not make a wheel message; the value must match too. This call is
    // refused, and the list below accordingly holds one wheel entry.
    EXPECT_EQ(rig.dispatch(effVendorSpecific, kVstWheelVendorIndex, 7, nullptr, 1.5f), 0);
    EXPECT_EQ(rig.dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect, &editor->rect);
    EXPECT_EQ(rig.dispatch(effEditKeyDown, 'a', 3, nullptr, 2.0f), 1);
    EXPECT_EQ(rig.dispatch(effSetEditKnobMode, 0, 2), 1);
    EXPECT_EQ(rig.dispatch(effEditOpen, 0, 0, &rig), 1);
    rig.dispatch(effEditIdle);
    rig.dispatch(effEditClose);
    // The list also fixes the order around the window: afterOpen follows open, and beforeClose
    // comes ahead of close. The key appears as 97, the code of 'a', and the calls made before the
    // editor was set leave no trace.
    EXPECT_EQ(editor->calls, (std::vector<std::string> { "wheel 1.5", "getRect", "keyDown 97 3 2", "knobMode 2", "open",
                                                          "afterOpen", "idle", "beforeClose", "close" }));
}

TEST_F(VstPluginTest, CopiesNamesWithinTheirCapacities)
{
    VstPluginRig rig;
    const std::string longName(700, 'n');
    rig.descriptionOverrides = R"({"name":")" + longName + R"(","vendorName":"V","productName":"P"})";
    // Changed ahead of create(), like the description, so the plug-in is built with the long name
    // already in place.
    rig.parameters.entries[1].name = std::string(400, 'p');
    rig.create();

    std::vector<char> names(kVstNameTextCapacity, 'x');
    EXPECT_EQ(rig.dispatch(effGetEffectName, 0, 0, names.data()), 1);
    // The 700 characters are cut to 511, which leaves room for the terminator in a 512-byte text.
    EXPECT_EQ(textOf(names), longName.substr(0, 511));
    EXPECT_EQ(rig.dispatch(effGetVendorString, 0, 0, names.data()), 1);
    EXPECT_EQ(textOf(names), "V");
    EXPECT_EQ(rig.dispatch(effGetProductString, 0, 0, names.data()), 1);
    EXPECT_EQ(textOf(names), "P");

    std::vector<char> parameter(256, 'x');
    rig.dispatch(effGetParamName, 0, 0, parameter.data());
    EXPECT_EQ(textOf(parameter), "Level");
    rig.dispatch(effGetParamName, 1, 0, parameter.data());
    EXPECT_EQ(textOf(parameter), std::string(255, 'p'));
    for (VstInt32 outside : { -1, 4, 1000 }) {
        // Puts a non-zero byte back before each call, so the zero found afterwards must have been
        // written by that call. An index outside the table yields an empty text and does not leave
        // the buffer as it was.
        parameter[0] = 'x';
        rig.dispatch(effGetParamName, outside, 0, parameter.data());
        EXPECT_EQ(parameter[0], 0) << outside;
    }
    rig.dispatch(effGetParamLabel, 0, 0, parameter.data());
    EXPECT_EQ(parameter[0], 0);
}

TEST_F(VstPluginTest, CutsNamesForTheHostWithoutSplittingACharacter)
{
    // Byte 23, the last a program name holds, falls inside the two-byte "é".
    const std::string programName = std::string(22, 'a') + "\xC3\xA9" + "z";
    // Byte 255 falls inside one of the two-byte characters after "ab".
    std::string parameterName = "ab";
    while (parameterName.size() < 300)
        parameterName += "\xC3\xA9";
    VstPluginRig rig;
    rig.parameters.entries[1].name = parameterName;
    rig.create();

    rig.instrument->setProgramName(programName);
    std::vector<char> name(64, 'x');
    rig.dispatch(effGetProgramName, 0, 0, name.data());
    // The half character is dropped whole, which makes the text 22 bytes, one below the limit.
    EXPECT_EQ(textOf(name), std::string(22, 'a'));

    std::vector<char> parameter(kVstParameterTextCapacity, 'x');
    rig.dispatch(effGetParamName, 1, 0, parameter.data());
    // After "ab" the two-byte characters start at even offsets, so 255 bytes would end between
    // offsets 254 and 255, in the middle of one. The cut steps back to 254.
    EXPECT_EQ(textOf(parameter), parameterName.substr(0, 254));
}

TEST_F(VstPluginTest, ShowsTheBaseDisplayWithinEightBytes)
{
    VstPluginRig rig;
    rig.create();
    struct Case {
        float value;
        const char* expected;
    };
    // The value is shown times 100 with at least three digits, so 0.5 reads 050. For 1e6 that
    // would be 100000000, of which seven digits and the terminator fill the eight bytes.
    const Case cases[] = { { 0.5f, "050" }, { 0.0f, "000" }, { 1.0f, "100" }, { 1e6f, "1000000" } };
    for (const auto& c : cases) {
        rig.instrument->setParameter(0, c.value);
        std::vector<char> text(16, 'x');
        rig.dispatch(effGetParamDisplay, 0, 0, text.data());
        EXPECT_EQ(textOf(text), c.expected) << c.value;
        EXPECT_EQ(text[8], 'x') << "nothing past eight bytes";
    }
}

TEST_F(VstPluginTest, TellsWhichParametersTheHostMayAutomate)
{
    VstPluginRig rig;
    rig.create();
    struct Case {
        VstInt32 index;
        VstIntPtr expected;
    };
    // The table has four parameters. Index 2 exists but is not automatable and answers 0 just like
    // the indexes outside the table, so the answer alone does not tell the two apart.
    const Case cases[] = { { 0, 1 }, { 2, 0 }, { 3, 1 }, { -1, 0 }, { 4, 0 }, { 99, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(rig.dispatch(effCanBeAutomated, c.index), c.expected) << c.index;
}

TEST_F(VstPluginTest, ClosingThroughTheEffectRecordDeletesTheObject)
{
    VstPluginRig rig;
    rig.create();
    bool destroyed = false;
    // The object reports its own destruction through this pointer to a local, so the result can be
    // read without touching the deleted object.
    rig.plugin()->destroyed = &destroyed;
    EXPECT_EQ(rig.closeThroughEffect(), 1);
    EXPECT_TRUE(destroyed);
}

// ---------------------------------------------------------------------------
// Construction

TEST_F(VstPluginTest, AnEmptyNameKeepsTheSdkDefaults)
{
    // An empty name ends the set-up early. The overrides ask for two inputs and a synth, yet
    // neither shows in the effect record, and the plug-in is not counted as an instance, has no
    // configuration, writes no file and makes no call to the instrument.
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"name":"","numInputs":2,"isSynth":true})";
    rig.create();
    EXPECT_EQ(rig.effect()->uniqueID, 0);
    EXPECT_EQ(rig.effect()->flags, effFlagsCanReplacing);
    EXPECT_EQ(rig.effect()->numInputs, 0);
    EXPECT_EQ(rig.effect()->numOutputs, 2);
    EXPECT_EQ(rig.plugin()->getMidiAggregator().getNumSources(), 0u);
    EXPECT_EQ(VstInstancesTracker::numInstances(), 0u);
    EXPECT_EQ(rig.plugin()->getConfiguration(), nullptr);
    EXPECT_TRUE(rig.instrument->calls.empty());
    EXPECT_FALSE(rig.dataFolder.read("config.json").size() > 0);
}

TEST_F(VstPluginTest, TheLastObjectToGoDestroysTheSingletons)
{
    VstPluginRig rig;
    rig.create();
    // Built by hand because the rig holds only one plug-in. It borrows the rig's host callback,
    // description and parameters, so it must be deleted before the rig goes out of scope.
    auto* second = new Felu::Test::TestVstPlugin(rig.host.callback(), new LocalEvents(), &rig.description,
                                                 &rig.parameters, nullptr);
    EXPECT_EQ(VstInstancesTracker::numInstances(), 2u);
    rig.destroyPlugin();
    EXPECT_EQ(VstInstancesTracker::numInstances(), 1u);
    // With true, getInstance only looks: it returns null when there is no instance and does not
    // create one, as the checks after the last delete rely on.
    EXPECT_NE(Executionner<ConfigurationRegistry>::getInstance(true), nullptr);
    delete second;
    EXPECT_EQ(Executionner<VstInstancesTracker>::getInstance(true), nullptr);
    EXPECT_EQ(Executionner<ConfigurationRegistry>::getInstance(true), nullptr);
}

TEST_F(VstPluginTest, ChoosesTheLargestEditorScaleThatFitsTheDisplay)
{
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"uiScales":[1.0,1.5,2.0],"uiScalesFolders":["s1","s15","s2"],)"
                               R"("editorWidth":1000,"editorHeight":600})";
    rig.create();
    // At 1.5 the 1000 by 600 editor takes 1500 by 900 and still fits the rig's display; at 2.0 it
    // would take 2000 by 1200 and does not.
    EXPECT_FLOAT_EQ(rig.plugin()->getEditorScale(), 1.5f);
    EXPECT_EQ(rig.plugin()->getEditorScaleFolder(), "s15");
    const picojson::value saved = readConfiguration(rig);
    // Construction saves its choice, with the scale stored as text with six decimals, the same
    // form a stored scaling has in the cases below.
    EXPECT_EQ(saved.get("scaling").to_str(), "1.500000");
    EXPECT_EQ(saved.get("scalingFolder").to_str(), "s15");
}

TEST_F(VstPluginTest, EditorScaleCases)
{
    struct Case {
        const char* name;
        const char* configuration; // null: none on disk
        bool knownDisplay;
        const char* overrides;
        float scale;
        const char* folder;
    };
    const char* scales = R"({"uiScales":[1.0,1.5,2],"uiScalesFolders":["a","b","c"],"editorWidth":500,"editorHeight":300})";
    // A usable stored scaling is taken with its own folder, even one the lists do not name. An
    // unusable one, such as 1000 or -2, is dropped and the choice is made anew from the lists.
    // Scale 1.0 with an empty folder is the fallback when the display is unknown, the lists are
    // empty or differ in length, or the first scale is already too large: with 3.0 ahead of 1.0
    // the search ends at 3.0, so folder "y" is not reached.
    const Case cases[] = {
        { "a stored scaling wins", R"({"scaling":"2.000000","scalingFolder":"big"})", true, scales, 2.0f, "big" },
        { "a stored scaling beyond any screen", R"({"scaling":"1000","scalingFolder":"big"})", true, scales, 2.0f, "c" },
        { "a negative stored scaling", R"({"scaling":"-2","scalingFolder":"big"})", true, scales, 2.0f, "c" },
        { "a stored scaling of nothing", R"({"scaling":"0.01"})", false, scales, 1.0f, "" },
        { "an unknown display", nullptr, false, scales, 1.0f, "" },
        { "everything fits", nullptr, true, scales, 2.0f, "c" },
        { "lists of different lengths", nullptr, true, R"({"uiScales":[1.5],"uiScalesFolders":[]})", 1.0f, "" },
        { "the first scale does not fit", nullptr, true,
          R"({"uiScales":[3.0,1.0],"uiScalesFolders":["x","y"],"editorWidth":1000,"editorHeight":600})", 1.0f, "" },
        { "no scales", nullptr, true, "{}", 1.0f, "" },
    };
    for (const auto& c : cases) {
        VstPluginRig rig;
        // The file must be on disk before create(), because the stored scaling is read during
        // construction.
        if (c.configuration != nullptr)
            rig.dataFolder.write("config.json", c.configuration);
        // Emptying the optional size is how the rig plays a display that cannot be measured.
        if (!c.knownDisplay)
            rig.display->size.reset();
        rig.descriptionOverrides = c.overrides;
        rig.create();
        EXPECT_FLOAT_EQ(rig.plugin()->getEditorScale(), c.scale) << c.name;
        EXPECT_EQ(rig.plugin()->getEditorScaleFolder(), c.folder) << c.name;
        rig.destroyPlugin();
    }
}

TEST_F(VstPluginTest, AnUnwritableDataFolderAlertsAndConstructionGoesOn)
{
    VstPluginRig rig;
    rig.dataFolder.write("blocker", "a file where a folder should be");
    rig.create();
    rig.destroyPlugin();
    // "blocker" is a plain file, so no folder can be made below it and saving the configuration
    // there has to fail.
    const std::string folder = (rig.dataFolder / "blocker" / "data").string();
    rig.description.dataFolder = folder;
    // Drops whatever the first construction raised, so that request 0 below belongs to the second
    // one.
    rig.alerts->clear();
    // Re-create with the description pointing below a plain file.
    auto* plugin = new Felu::Test::TestVstPlugin(rig.host.callback(), new LocalEvents(), &rig.description,
                                                 &rig.parameters, nullptr);
    ASSERT_GE(rig.alerts->count(), 1u);
    EXPECT_EQ(rig.alerts->requests()[0].message,
              "Unable to save configuration " + ConfigurationRegistry::configurationPath(folder) + "!");
    EXPECT_EQ(VstInstancesTracker::numInstances(), 1u);
    // Being suspended shows that construction ran to its end, since suspending is its last step.
    EXPECT_TRUE(plugin->isSuspended());
    delete plugin;
}

TEST_F(VstPluginTest, ConstructionEndsSuspendedWithTheInstrumentSetUp)
{
    for (int decimators : { 0, 2 }) {
        VstPluginRig rig;
        rig.descriptionOverrides = R"({"numDecimators":)" + std::to_string(decimators) + "}";
        rig.create();
        EXPECT_TRUE(rig.plugin()->isSuspended());
        const std::vector<std::string>& calls = rig.instrument->calls;
        // Each decimator doubles the rate the instrument runs at: two of them turn 44100 into
        // 176400. The plug-in's own getSampleRate stays at the host's 44100.
        const std::string rate = "setSampleRate " + std::to_string(44100 << decimators);
        // Only the last six calls are compared, so set-up calls may be added ahead of them without
        // breaking the test. At least six must have been recorded for this range to be valid.
        std::vector<std::string> tail(calls.end() - 6, calls.end());
        EXPECT_EQ(tail, (std::vector<std::string> { "allNotesOff 0", rate, "volume 0 1", "pan 0 0.5", "pitchBend 0 0.5",
                                                    "suspend" }))
            << decimators;
        EXPECT_EQ(rig.plugin()->getNumDecimators(), decimators);
        EXPECT_FLOAT_EQ(rig.plugin()->getSampleRate(), 44100.0f);
    }
}

// ---------------------------------------------------------------------------
// Hub events

TEST_F(VstPluginTest, HubMidiEventsQueueMessagesForTheNextBlock)
{
    VstPluginRig rig;
    rig.descriptionOverrides = R"({"hasMidiOut":true})";
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 64);
    LocalEvents& hub = *rig.events;
    // Channel 255 goes out on channel 0, hence status 90. Bend is a 14-bit value sent low seven
    // bits first: 1.0 is 16383, or 7F 7F, and 0.5 is 8192, or 00 40. The last argument decides
    // whether the message is also sent to the host.
    hub.sendNoteOn.fire(60, 100, 255, false);
    hub.sendControlChange.fire(7, 90, 3, false);
    hub.sendPitchBend.fire(1.0f, 255, true);
    hub.sendPitchBend.fire(0.5f, 2, true);
    hub.sendNoteOn.fire(61, 0, 1, true);

    float left[64], right[64];
    float* outputs[] = { left, right };
    rig.plugin()->processReplacing(nullptr, outputs, 64);
    const auto received = rig.instrument->midiSteps();
    std::vector<std::string> seen;
    for (const auto& step : received)
        seen.push_back(fmt::format("{:02X} {:02X} {:02X}", step.bytes[0], step.bytes[1], step.bytes[2]));
    // Order is left out of this check by sorting. The host's list further down is compared
    // unsorted, in the order of firing, and holds just the three messages fired with true.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string> { "90 3C 64", "91 3D 00", "B3 07 5A", "E0 7F 7F", "E2 00 40" }));

    std::vector<std::string> sent;
    for (const auto& event : rig.host.sentEvents())
        sent.push_back(fmt::format("{:02X} {:02X} {:02X}", event.bytes[0], event.bytes[1], event.bytes[2]));
    EXPECT_EQ(sent, (std::vector<std::string> { "E0 7F 7F", "E2 00 40", "91 3D 00" }));
}

TEST_F(VstPluginTest, HubFileRequestsReachTheStateFiles)
{
    VstPluginRig rig;
    rig.create();
    rig.instrument->payload = "saved";
    const std::string path = (rig.dataFolder / "state.json").string();
    rig.events->saveStateRequested.fire(path);
    EXPECT_NE(rig.dataFolder.read("state.json").find("\"saved\""), std::string::npos);
    rig.events->loadStateRequested.fire(path);
    EXPECT_EQ(rig.instrument->setStateCalls, 1);
    // A file that cannot be found makes the plug-in load its initial state, and this is counted
    // apart from setStateCalls.
    rig.events->loadStateRequested.fire((rig.dataFolder / "missing.json").string());
    EXPECT_EQ(rig.plugin()->initialStateLoads, 1);
    std::string folder;
    // The hub answers through the argument: the callback writes the folder into the string passed
    // in.
    rig.events->dataFolderRequested.fire(folder);
    EXPECT_EQ(folder, rig.dataFolder.str());
}

// ---------------------------------------------------------------------------
// Editor tick

TEST_F(VstPluginTest, TheEditorTickRunsOnlyWhenWantedAndWhileOpen)
{
    for (bool wanted : { false, true }) {
        VstPluginRig rig;
        rig.create();
        // Set before the editor opens, so that the wish is known by the time a timer could be
        // started.
        rig.plugin()->editorTimerWanted = wanted;
        auto* editor = new RecordingEditor(rig.plugin());
        rig.plugin()->setEditor(editor);
        int ticks = 0;
        auto id = rig.events->editorTick.addCallback([&] { ++ticks; });
        rig.dispatch(effEditOpen, 0, 0, &rig);
        rig.time.advanceAndTick(milliseconds(100));
        rig.time.advanceAndTick(milliseconds(100));
        EXPECT_EQ(editor->countCalls("idle"), wanted ? 2 : 0);
        EXPECT_EQ(ticks, wanted ? 2 : 0);
        rig.dispatch(effEditClose);
        rig.time.advanceAndTick(milliseconds(100));
        // Closing stops the timer, so a third tick leaves the count at two.
        EXPECT_EQ(editor->countCalls("idle"), wanted ? 2 : 0);
    }
}

TEST_F(VstPluginTest, TheEditorTickReportsMidiActivityOnlyOnAChange)
{
    VstPluginRig rig;
    rig.create();
    rig.plugin()->editorTimerWanted = true;
    rig.plugin()->setEditor(new RecordingEditor(rig.plugin()));
    std::vector<bool> reports;
    auto id = rig.events->midiInputActivity.addCallback([&](bool active) { reports.push_back(active); });
    rig.dispatch(effEditOpen, 0, 0, &rig);

    VstMidiEvent note {};
    note.type = kVstMidiType;
    VstEvents list {};
    list.numEvents = 1;
    // The SDK's list holds generic event pointers; a MIDI event is passed through one and
    // recognised by its type field.
    list.events[0] = reinterpret_cast<VstEvent*>(&note);
    rig.dispatch(effProcessEvents, 0, 0, &list);
    rig.time.advanceAndTick(milliseconds(100));
    rig.dispatch(effProcessEvents, 0, 0, &list);
    rig.time.advanceAndTick(milliseconds(100));
    rig.time.advanceAndTick(milliseconds(100));
    rig.time.advanceAndTick(milliseconds(100));
    // Four ticks give two reports. The first tick sees a note and reports true, the second sees
    // another and stays silent, the third sees none and reports false, and the fourth is silent
    // again.
    EXPECT_EQ(reports, (std::vector<bool> { true, false }));

    void* data = nullptr;
    rig.plugin()->setEditor(nullptr);
    // With the editor taken away, the timer callback returns false instead of calling into it.
    EXPECT_FALSE(rig.plugin()->onEditorTimer(data));
}

TEST_F(VstPluginTest, SuspendAndResumeReachTheInstrumentTheEditorAndTheUiQueue)
{
    VstPluginRig rig;
    rig.create();
    auto* editor = new RecordingEditor(rig.plugin());
    rig.plugin()->setEditor(editor);
    // Static because the callback is passed as a plain function pointer and so cannot capture a
    // local. It is set to 0 separately, as the initialiser runs only once even if the test is
    // repeated.
    static int ran = 0;
    ran = 0;
    auto count = [](void*, void*) { ++ran; };

    // Posted from another thread that is joined at once, so the call is surely made before the
    // tick that must not run it.
    std::thread([&] { runOnUiThread(rig.plugin(), count, nullptr, nullptr); }).join();
    rig.time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(ran, 0) << "not drained while suspended";

    rig.dispatch(effMainsChanged, 0, 1);
    EXPECT_FALSE(rig.plugin()->isSuspended());
    rig.time.advanceAndTick(milliseconds(100));
    // The call was kept during suspension and runs at the first tick after resuming.
    EXPECT_EQ(ran, 1);
    EXPECT_GE(rig.host.count(audioMasterWantMidi), 1);

    rig.dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(editor->calls, (std::vector<std::string> { "resumed", "suspended" }));
    EXPECT_EQ(rig.instrument->calls.back(), "suspend");
    EXPECT_EQ(rig.instrument->countCalls("resume"), 1);
}

// ---------------------------------------------------------------------------
// Parameters

TEST_F(VstPluginTest, TheHostParameterEntryTakesAutomatableIndexesOnly)
{
    VstPluginRig rig;
    rig.create();
    AEffect* effect = rig.effect();
    effect->setParameter(effect, 0, 0.25f);
    // The host's entry drops index 2, which exists but is not automatable, as well as indexes
    // outside the table.
    effect->setParameter(effect, 2, 0.75f);
    effect->setParameter(effect, 99, 0.75f);
    effect->setParameter(effect, -3, 0.75f);
    EXPECT_FLOAT_EQ(rig.instrument->getParameter(0), 0.25f);
    EXPECT_FLOAT_EQ(rig.instrument->getParameter(2), 0.0f);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.25f);

    rig.plugin()->setParameterAutomated(3, 0.5f);
    // Inside the plug-in the same index may be set: the value changes, but the host is not told,
    // so the automate count stays at the one call made for index 3.
    rig.plugin()->setParameterAutomated(2, 0.5f);
    EXPECT_FLOAT_EQ(rig.instrument->getParameter(2), 0.5f);
    EXPECT_EQ(rig.host.count(audioMasterAutomate), 1);
    // With true, the notice is held back for a parameter that is not automatable; with false it
    // goes out regardless.
    rig.plugin()->notifyHostAutomate(2, 0.1f, true);
    EXPECT_EQ(rig.host.count(audioMasterAutomate), 1);
    rig.plugin()->notifyHostAutomate(2, 0.1f, false);
    EXPECT_EQ(rig.host.count(audioMasterAutomate), 2);
}

TEST_F(VstPluginTest, BeginEditTellsTheHostOnlyForAutomatableIndexes)
{
    VstPluginRig rig;
    rig.create();
    rig.host.editAnswer = 0;
    struct Case {
        VstInt32 index;
        bool answer;
        int hostCalls;
    };
    // For an automatable index the host's answer, here 0, is passed on. Index 2 is not
    // automatable, so the host is not asked and the edit is allowed. Indexes outside the table are
    // refused without asking.
    const Case cases[] = { { 0, false, 1 }, { 2, true, 0 }, { 4, false, 0 }, { -1, false, 0 } };
    for (const auto& c : cases) {
        rig.host.clear();
        EXPECT_EQ(rig.plugin()->beginEdit(c.index), c.answer) << c.index;
        EXPECT_EQ(rig.plugin()->endEdit(c.index), c.answer) << c.index;
        EXPECT_EQ(rig.host.count(audioMasterBeginEdit), c.hostCalls) << c.index;
        EXPECT_EQ(rig.host.count(audioMasterEndEdit), c.hostCalls) << c.index;
    }
    // The instrument hears of two edits although the host heard of one: an edit reaches it even
    // when the parameter is not automatable.
    EXPECT_EQ(rig.instrument->countCalls("beginEdit"), 2);
}

// ---------------------------------------------------------------------------
// Tempo

TEST_F(VstPluginTest, StartsAtAUsableHostTempoOr120)
{
    struct Case {
        bool sendsTimeInfo;
        double hostTempo;
        float expected;
    };
    // The host's 90 counts only if it says it sends time info. A tempo that is out of range, such
    // as 1500 or 0, gives way to 120 as well.
    const Case cases[] = { { false, 90.0, 120.0f }, { true, 90.0, 90.0f }, { true, 1500.0, 120.0f },
                           { true, 0.0, 120.0f } };
    for (const auto& c : cases) {
        VstPluginRig rig;
        rig.host.canDoAnswers["sendVstTimeInfo"] = c.sendsTimeInfo ? 1 : 0;
        rig.host.setTempo(c.hostTempo);
        rig.create();
        EXPECT_EQ(rig.plugin()->doesHostSendTimeInfo(), c.sendsTimeInfo);
        EXPECT_FLOAT_EQ(rig.plugin()->getTempo(), c.expected) << c.hostTempo;
        EXPECT_FLOAT_EQ(rig.plugin()->getInverseTempo(), 1.0f / c.expected);
        EXPECT_TRUE(rig.plugin()->hasTempoChanged());
    }
}

TEST_F(VstPluginTest, FiresTheTempoEventOncePerChangeAtTheNextTick)
{
    VstPluginRig rig;
    rig.host.canDoAnswers["sendVstTimeInfo"] = 1;
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 32);
    std::vector<float> fired;
    auto id = rig.events->tempoChanged.addCallback([&](float bpm) { fired.push_back(bpm); });
    float left[32], right[32];
    float* outputs[] = { left, right };
    auto block = [&](double bpm) {
        rig.host.setTempo(bpm);
        rig.plugin()->processReplacing(nullptr, outputs, 32);
    };

    block(120.0);
    EXPECT_TRUE(fired.empty()) << "fired from the main timer, not the audio thread";
    rig.time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(fired, (std::vector<float> { 120.0f })) << "the first block reports its tempo";
    block(120.0);
    rig.time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(fired.size(), 1u);

    // The flag is raised from construction on, so it is lowered here to make sure that the block
    // at 121 is what raises it again.
    rig.plugin()->clearTempoChanged();
    block(121.0);
    EXPECT_TRUE(rig.plugin()->hasTempoChanged());
    rig.time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(fired, (std::vector<float> { 120.0f, 121.0f }));

    // 19.9 and 1000 are both refused, so the usable range starts above the one and ends below the
    // other. A refused tempo fires nothing and leaves 121 and its inverse in force.
    for (double unusable : { 0.0, -5.0, 19.9, 1000.0, 1e9 })
        block(unusable);
    rig.time.advanceAndTick(milliseconds(100));
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_FLOAT_EQ(rig.plugin()->getTempo(), 121.0f);
    EXPECT_FLOAT_EQ(rig.plugin()->getInverseTempo(), 1.0f / 121.0f);

    // Set directly, the tempo fires its event during the call, without waiting for a tick as a
    // change found in a block does.
    rig.plugin()->setTempo(100.0f);
    EXPECT_EQ(fired.back(), 100.0f);
    EXPECT_FLOAT_EQ(rig.plugin()->getTempo(), 100.0f);
}

TEST_F(VstPluginTest, TransportChangesReachTheInstrument)
{
    VstPluginRig rig;
    rig.host.canDoAnswers["sendVstTimeInfo"] = 1;
    rig.create();
    rig.dispatch(effSetBlockSize, 0, 32);
    float left[32], right[32];
    float* outputs[] = { left, right };
    struct Step {
        VstInt32 flags;
        int starts;
        int stops;
    };
    // Starts and stops are running totals over all four blocks. Only the changed bit makes a block
    // count: with the playing bit it is a start, without it a stop, and playing alone, as in the
    // second step, adds nothing.
    const Step steps[] = { { kVstTransportChanged | kVstTransportPlaying, 1, 0 },
                           { kVstTransportPlaying, 1, 0 },
                           { kVstTransportChanged, 1, 1 },
                           { 0, 1, 1 } };
    for (const auto& step : steps) {
        rig.host.setTempo(120.0, step.flags);
        rig.plugin()->processReplacing(nullptr, outputs, 32);
        EXPECT_EQ(rig.instrument->playbackStarts.load(), step.starts) << step.flags;
        EXPECT_EQ(rig.instrument->playbackStops.load(), step.stops) << step.flags;
    }
}
