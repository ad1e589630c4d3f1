/*
 * Pins how Z5Patch handles its own parameters: the descriptor table, the clamping of values, the
 * controls record handed to parts, the display texts and the saved state. The fixture builds a
 * fresh patch with no parent, and the tests push values in through setParameter, setData or
 * readState. They read the outcome back from getParameter, getControls, the part modules or the
 * formatted text. Where the order of calls matters, as with prepare, buildSampleOffsetTable or the
 * removal of a part, the test follows that order deliberately.
 */
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5VoiceManager.h"

#include "tests/support/Z5PatchTestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

using namespace Felu::Test;
using Ysk::Z5M::vqParameterInfo;
using Ysk::Z5M::vqStreamInfo;
using Ysk::Z5M::Z5Assignment;
using Ysk::Z5M::Z5Patch;
using Ysk::Z5M::Z5PatchControls;
using Ysk::Z5M::Z5VoiceManager;
namespace SourceKind = Ysk::Z5M::SourceKind;
namespace Mode = Ysk::Z5M::AssignmentMode;

namespace {

// One expected descriptor. The position in the table is the parameter index, so inserting or
// moving a row shifts every later expectation.
struct DescriptorRow {
    const char* id;
    // Null where the descriptor itself must have no name, as for SoloActive or Mod1Name; the table
    // test checks for a null pointer there, not for an empty text.
    const char* name;
    // Normalised, not a step. It serves twice: as the descriptor's default and as the value a
    // newly built patch must report.
    float defaultValue;
    std::uint32_t flags;
};

// The patch's 129 parameters as the product defines them, in index order.
const DescriptorRow kDescriptorRows[] = {
    {"Mute", "Mute", 0.0f, 0},
    {"Solo", "Solo", 0.0f, 0},
    {"LevelTrim", "Level Trim", 0.5f, 0},
    {"Level", "Level", 0.7072f, 0},
    {"Pan", "Pan", 0.5f, 0},
    {"OutputBus", "Output", 0.03f, 3},
    {"Send1On", "Send 1", 1.0f, 0},
    {"Send1Pre", "Send 1 Pre", 0.0f, 0},
    {"Send1Level", "Send 1 Level", 0.0f, 0},
    {"Send2On", "Send 2", 1.0f, 0},
    {"Send2Pre", "Send 2 Pre", 0.0f, 0},
    {"Send2Level", "Send 2 Level", 0.0f, 0},
    {"Send3On", "Send 3", 1.0f, 0},
    {"Send3Pre", "Send 3 Pre", 0.0f, 0},
    {"Send3Level", "Send 3 Level", 0.0f, 0},
    {"Send4On", "Send 4", 1.0f, 0},
    {"Send4Pre", "Send 4 Pre", 0.0f, 0},
    {"Send4Level", "Send 4 Level", 0.0f, 0},
    {"PartSends", "Enable Part Sends", 1.0f, 0},
    {"PartOutputs", "Enable Part Outputs", 1.0f, 0},
    {"MidiChannel", "MIDI Channel", 0.0f, 3},
    {"MidiBus", "MIDI Bus", 0.0f, 3},
    {"Octave", "Octave", 0.5f, 0},
    {"Transpose", "Semitones", 0.5f, 0},
    {"LiveTranspose", "Semitones", 0.5f, 0},
    {"FineTune", "Fine Tune", 0.5f, 0},
    {"BendRangeUp", "Pitch Bend Up", 0.1f, 0},
    {"BendRangeDown", "Pitch Bend Down", 0.1f, 0},
    {"KeyLow", "Key Range Low", 0.0f, 3},
    {"KeyLowFade", "Key Fade Low", 0.0f, 3},
    {"KeyHigh", "Key Range High", 1.0f, 3},
    {"KeyHighFade", "Key Fade High", 0.0f, 3},
    {"VelLow", "Vel Range Low", 0.0f, 3},
    {"VelLowFade", "Vel Fade Low", 0.0f, 3},
    {"VelHigh", "Vel Range High", 1.0f, 3},
    {"VelHighFade", "Vel Fade High", 0.0f, 3},
    {"MonoMode", "Mono/Poly Mode", 0.0f, 0},
    {"GlideMode", "Glide Mode", 0.0f, 0},
    {"GlideTime", "Glide Time", 0.5f, 0},
    {"MaxPoly", "Max Polyphony", 1.0f, 0},
    {"Priority", "Priority", 0.5f, 0},
    {"Edit1", "Smart Knob 1", 0.5f, 0},
    {"Edit2", "Smart Knob 2", 0.5f, 0},
    {"Edit3", "Smart Knob 3", 0.5f, 0},
    {"Edit4", "Smart Knob 4", 0.5f, 0},
    {"Edit5", "Smart Knob 5", 0.5f, 0},
    {"Edit6", "Smart Knob 6", 0.5f, 0},
    {"Mod1On", "LFO1 On", 1.0f, 0},
    {"Mod1Mode", "LFO1 Mode", 0.0f, 0},
    {"Mod1Sync", "LFO1 Sync", 0.0f, 0},
    {"Mod1Rate", "LFO1 Rate", 0.8004f, 0},
    {"Mod1Trig", "LFO1 Key Trig", 0.0f, 0},
    {"Mod1Delay", "LFO1 Delay", 0.0f, 0},
    {"Mod1Fade", "LFO1 Fade", 0.0f, 0},
    {"Mod1RandomRate", "LFO1 Random Rate", 0.0f, 0},
    {"Mod1RandomDepth", "LFO1 Random Depth", 0.0f, 0},
    {"Mod1RandomStart", "LFO1 Random Start", 0.0f, 0},
    {"Mod1Source", "LFO1 Source Mix", 0.5f, 0},
    {"Mod1Dest", "LFO1 Dest", 0.2f, 0},
    {"Mod1Depth", "LFO1 Depth", 0.5f, 0},
    {"Mod2On", "LFO2 On", 1.0f, 0},
    {"Mod2Mode", "LFO2 Mode", 0.0f, 0},
    {"Mod2Sync", "LFO2 Sync", 0.0f, 0},
    {"Mod2Rate", "LFO2 Rate", 0.5f, 0},
    {"Mod2Trig", "LFO2 Key Trig", 0.0f, 0},
    {"Mod2Delay", "LFO2 Delay", 0.0f, 0},
    {"Mod2Fade", "LFO2 Fade", 0.0f, 0},
    {"Mod2RandomRate", "LFO2 Random Rate", 0.0f, 0},
    {"Mod2RandomDepth", "LFO2 Random Depth", 0.0f, 0},
    {"Mod2RandomStart", "LFO2 Random Start", 0.0f, 0},
    {"Mod2Source", "LFO2 Source Mix", 0.5f, 0},
    {"Mod2Dest", "LFO2 Dest", 0.4f, 0},
    {"Mod2Depth", "LFO2 Depth", 0.5f, 0},
    {"MasterVolume", "Global Volume", 0.5f, 0},
    {"MasterTranspose", "Global Transpose", 0.5f, 0},
    {"MasterFineTune", "Global Fine Tune", 0.5f, 0},
    {"AutomationChannel", "Automation Channel", 0.0f, 0},
    {"SendAllCCsToParts", "Also Send Assigned CCs to Parts", 0.0f, 0},
    {"KeyswitchStartNote", "Keyswitch Start Note", 0.1875f, 0},
    {"KeyswitchMidiEnable", "Keyswitch MIDI Enable", 1.0f, 0},
    {"CurrentKeyswitch", "Current Keyswitch", 0.0f, 0},
    {"SoloSafe", "Solo Safe", 0.0f, 0},
    {"AuxEffectPatch", "Patch Renders Aux FX", 0.0f, 0},
    {"AuxMasterSend", "Global Send Level", 0.7072f, 0},
    {"BypassAllFX", "Disable All Effects", 0.0f, 0},
    {"Disabled", "Disable Patch MIDI Input", 0.0f, 0},
    {"SoloActive", nullptr, 0.0f, 0},
    {"Edit1Display", "Smart Knob 1 Display", 0.5f, 0},
    {"Edit2Display", "Smart Knob 2 Display", 0.5f, 0},
    {"Edit3Display", "Smart Knob 3 Display", 0.5f, 0},
    {"Edit4Display", "Smart Knob 4 Display", 0.5f, 0},
    {"Edit5Display", "Smart Knob 5 Display", 0.5f, 0},
    {"Edit6Display", "Smart Knob 6 Display", 0.5f, 0},
    {"MuteGroup1Poly", "Mute Group 1 Polyphony", 0.0f, 0},
    {"MuteGroup2Poly", "Mute Group 2 Polyphony", 0.0f, 0},
    {"MuteGroup3Poly", "Mute Group 3 Polyphony", 0.0f, 0},
    {"MuteGroup4Poly", "Mute Group 4 Polyphony", 0.0f, 0},
    {"MuteGroup5Poly", "Mute Group 5 Polyphony", 0.0f, 0},
    {"MuteGroup6Poly", "Mute Group 6 Polyphony", 0.0f, 0},
    {"MuteGroup7Poly", "Mute Group 7 Polyphony", 0.0f, 0},
    {"MuteGroup8Poly", "Mute Group 8 Polyphony", 0.0f, 0},
    {"Mod1Name", nullptr, 0.0f, 0},
    {"Mod1Data", nullptr, 0.0f, 0},
    {"Mod2Name", nullptr, 0.0f, 0},
    {"Mod2Data", nullptr, 0.0f, 0},
    {"Comment", nullptr, 0.0f, 0},
    {"Keywords", nullptr, 0.0f, 0},
    {"Author", nullptr, 0.0f, 0},
    {"Name", nullptr, 0.0f, 0},
    {"MetaData", nullptr, 0.0f, 0},
    {"LogoBitmap", nullptr, 0.0f, 0},
    {"UiRef", nullptr, 0.0f, 0},
    {"UiGroup", "UI Group", 0.0f, 0},
    {"SFFiltMode", "Filter Mode", 1.0f, 0},
    {"SFCutoff", "Cutoff", 0.5f, 0},
    {"SFReso", "Resonance", 0.5f, 0},
    {"SFFiltEnvDepth", "Filter Env Depth", 0.5f, 0},
    {"SFFiltAttack", "Filter Attack", 0.5f, 0},
    {"SFFiltHold", "Filter Hold", 0.5f, 0},
    {"SFFiltDecay", "Filter Decay", 0.5f, 0},
    {"SFFiltSustain", "Filter Sustain", 0.5f, 0},
    {"SFFiltRelease", "Filter Release", 0.5f, 0},
    {"SFAmpAttack", "Attack", 0.5f, 0},
    {"SFAmpHold", "Hold", 0.5f, 0},
    {"SFAmpDecay", "Decay", 0.5f, 0},
    {"SFAmpSustain", "Sustain", 0.5f, 0},
    {"SFAmpRelease", "Release", 0.5f, 0},
    {"SFAmpVel", "Vel Sens", 0.5f, 0},
    {"SFPartParamTable", nullptr, 0.0f, 0},
};

// GoogleTest builds a new fixture for each test, so no parameter, part or assignment carries over
// from one test to the next.
class Z5PatchParametersTest : public ::testing::Test {
protected:
    // The patch is built in the body because it takes the addresses of info and voices, which are
    // complete by then.
    Z5PatchParametersTest() : voices(256, 16)
    {
        // Registered before any test can insert a part of these types. The call is repeated for
        // each test in the process, so it has to tolerate that.
        registerPatchTestModules();
        patch = std::make_unique<Z5Patch>(nullptr, &info, nullptr, &voices, nullptr);
    }

    // Appends a part of the given type, using the current part count as the insert position. The
    // result is returned so that tests can stop with ASSERT_TRUE before touching a part that isn't
    // there.
    bool add(Z5Patch& into, const char* type)
    {
        const std::string text = partText(type);
        return into.insertPart(into.getNumParts(), text.c_str(), static_cast<int>(text.size()), true);
    }

    // The normalised value of a stepped patch parameter's step.
    float stepValue(int index, int step) { return patch->getParameterInfo(index)->type->fromStep(step); }

    // The step a patch parameter stands on.
    static int stepOf(Z5Patch& of, int index) { return of.getParameterInfo(index)->type->toStep(of.getParameter(index)); }

    // Formats the value passed in, not the one the patch holds, through this patch's own
    // descriptor. The result can therefore change with other settings of the patch, such as a
    // knob's display mode.
    std::string text(int index, float value)
    {
        char out[64] = {};
        patch->getParameterInfo(index)->type->formatValueWithUnit(out, sizeof(out), value);
        return out;
    }

    // Declared before the patch, as is voices, because members are destroyed in reverse order: the
    // patch goes first, while the two objects it was given pointers to still exist.
    vqStreamInfo info;
    Z5VoiceManager voices;
    std::unique_ptr<Z5Patch> patch;
};

// The same fixture for the cases that must also pass under AddressSanitizer.
class Z5PatchParametersSanitizedTest : public Z5PatchParametersTest {};

} // namespace

// Compares the shared descriptor table row by row with the expected one, and a new patch's values
// with the same defaults.
TEST_F(Z5PatchParametersTest, TheTablePinsIdsNamesDefaultsAndFlags)
{
    // Must be an ASSERT: the loop below indexes kDescriptorRows up to kParameterCount, so a
    // shorter table would be read past its end.
    ASSERT_EQ(std::size(kDescriptorRows), static_cast<std::size_t>(Z5Patch::kParameterCount));
    // Argument 0 gives only the leading block, indices 0 to 72, which ends with Mod2Depth;
    // MasterVolume at 73 is the first one left out. Argument 1 gives all 129.
    EXPECT_EQ(patch->getNumParameters(0), 73);
    EXPECT_EQ(patch->getNumParameters(1), 129);
    for (int i = 0; i < Z5Patch::kParameterCount; ++i) {
        // Hides the fixture's stream info inside this loop; the name here means the descriptor.
        const vqParameterInfo* info = Z5Patch::getDescriptor(i);
        ASSERT_NE(info, nullptr) << i;
        const DescriptorRow& row = kDescriptorRows[i];
        EXPECT_STREQ(info->id, row.id) << i;
        if (row.name == nullptr)
            EXPECT_EQ(info->name, nullptr) << i;
        else
            EXPECT_STREQ(info->name, row.name) << i;
        EXPECT_FLOAT_EQ(info->defaultValue, row.defaultValue) << i;
        EXPECT_EQ(info->flags, row.flags) << i;
        // The descriptor stores its own position, which has to agree with the index it is fetched
        // by.
        EXPECT_EQ(info->index, static_cast<std::uint32_t>(i));
        EXPECT_FLOAT_EQ(patch->getParameter(i), row.defaultValue) << i;
    }
    // Both neighbours of the valid range 0 to 128 must give null instead of reading outside the
    // table.
    EXPECT_EQ(Z5Patch::getDescriptor(-1), nullptr);
    EXPECT_EQ(Z5Patch::getDescriptor(129), nullptr);
    // These are the text entries Mod1Name, Mod2Name, Comment, Keywords, Author, Name, MetaData and
    // UiRef. The unnamed entries 102, 104 and 110 lie between them and are not checked for this
    // hint.
    for (int i : {101, 103, 105, 106, 107, 108, 109, 111})
        EXPECT_EQ(Z5Patch::getDescriptor(i)->hint, Ysk::Z5M::ParameterHint::kText) << i;
}

// Parts read this record through a pointer, so its byte layout is fixed here along with the way
// parts receive it.
TEST_F(Z5PatchParametersTest, ControlsRecordHasItsFixedLayoutAndReachesEveryPart)
{
    EXPECT_EQ(sizeof(Z5PatchControls), 116u);
    EXPECT_EQ(offsetof(Z5PatchControls, editValues), 0u);
    // The six edit values of four bytes each fill bytes 0 to 23, so the counter starts at 24; a
    // seventh knob value would move every field behind it.
    EXPECT_EQ(offsetof(Z5PatchControls, editCounter), 24u);
    EXPECT_EQ(offsetof(Z5PatchControls, requestFlag), 40u);
    EXPECT_EQ(offsetof(Z5PatchControls, outputGain), 44u);
    EXPECT_EQ(offsetof(Z5PatchControls, lfo1SourceA), 64u);
    EXPECT_EQ(offsetof(Z5PatchControls, lfo2Destination), 88u);
    // The last field: 112 plus its four bytes gives the total size of 116, so there is no padding
    // at the end.
    EXPECT_EQ(offsetof(Z5PatchControls, panOffset), 112u);
    ASSERT_TRUE(add(*patch, PatchTestType::kGain));
    auto* part = dynamic_cast<PatchTestModule*>(patch->getPartModule(0));
    ASSERT_NE(part, nullptr);
    // Compares addresses, not contents: the part must see the patch's own record, so that later
    // changes reach it without a copy.
    EXPECT_EQ(part->controls, &patch->getControls());
    // A new patch reports -1 in the record although the CurrentKeyswitch parameter stands at 0.0,
    // so the two are not interchangeable.
    EXPECT_EQ(part->controls->currentKeyswitch, -1);
}

// Counts how often the part is handed the controls: exactly once for each changed parameter, and
// with the same record each time.
TEST_F(Z5PatchParametersTest, PartsReceiveTheControlsAgainWhenAControlTheyReadChanges)
{
    ASSERT_TRUE(add(*patch, PatchTestType::kGain));
    auto* part = dynamic_cast<PatchTestModule*>(patch->getPartModule(0));
    ASSERT_NE(part, nullptr);
    // Each value differs from the parameter's default, for example 0.8 against 0.5 for the glide
    // time, so each entry is a real change. The last values stay set and feed the pan sum below.
    const struct {
        int index;
        float value;
    } changes[] = {
        {Z5Patch::kMonoMode, 1.0f},         {Z5Patch::kGlideMode, 1.0f},      {Z5Patch::kGlideTime, 0.8f},
        {Z5Patch::kLfo1Source, 0.9f},       {Z5Patch::kLfo1Destination, 0.0f}, {Z5Patch::kLfo1Depth, 0.2f},
        {Z5Patch::kLfo2Source, 0.9f},       {Z5Patch::kLfo2Destination, 0.0f}, {Z5Patch::kLfo2Depth, 0.2f},
    };
    for (const auto& c : changes) {
        const int before = part->controlsCalls;
        patch->setParameter(c.index, c.value);
        EXPECT_EQ(part->controlsCalls, before + 1) << "parameter " << c.index;
        EXPECT_EQ(part->controls, &patch->getControls());
    }
    // The record holds the step number, not the normalised parameter value, so the expectation is
    // converted with stepOf.
    EXPECT_EQ(patch->getControls().monoMode, static_cast<std::uint32_t>(stepOf(*patch, Z5Patch::kMonoMode)));
    EXPECT_NE(patch->getControls().glideTime, 0.0f);

    // An LFO on the pan gives a pan offset; one on the amplitude an amplitude mode.
    const int panStep = 5;
    const int ampStep = 4;
    patch->setParameter(Z5Patch::kLfo1Destination, stepValue(Z5Patch::kLfo1Destination, panStep));
    // Uses the depth 0.2 and source 0.9 left by the loop: (0.5 - 0.2) × 2 × (0.9 - 0.5) = 0.24.
    // Both parameters are centred on 0.5, and a depth below the centre turns the sign round.
    EXPECT_NEAR(patch->getControls().panOffset, (0.5f - 0.2f) * 2.0f * (0.9f - 0.5f), 1e-5f);
    patch->setParameter(Z5Patch::kLfo2Destination, stepValue(Z5Patch::kLfo2Destination, ampStep));
    EXPECT_NE(patch->getControls().lfo2AmpMode, 0u);
    // Read again here because the two destination changes above may have added calls of their own.
    const int before = part->controlsCalls;
    patch->setParameter(Z5Patch::kLfo1Depth, 0.5f);
    EXPECT_EQ(part->controlsCalls, before + 1);
    EXPECT_NEAR(patch->getControls().panOffset, 0.0f, 1e-6f) << "depth 0.5 moves the pan by nothing";
}

// An end that is moved past the other one stops on it; the end that wasn't touched keeps its
// place.
TEST_F(Z5PatchParametersTest, KeyRangeEndsPullEachOther)
{
    patch->setParameter(Z5Patch::kKeyHigh, stepValue(Z5Patch::kKeyHigh, 60));
    // Asks for 72 while the high end is at 60, so the low end has to stop at 60.
    patch->setParameter(Z5Patch::kKeyLow, stepValue(Z5Patch::kKeyLow, 72));
    EXPECT_EQ(stepOf(*patch, Z5Patch::kKeyLow), 60);
    patch->setParameter(Z5Patch::kKeyLow, stepValue(Z5Patch::kKeyLow, 48));
    // The opposite case: the low end is at 48, so a high end of 40 is raised to 48 and the range
    // shrinks to a single key.
    patch->setParameter(Z5Patch::kKeyHigh, stepValue(Z5Patch::kKeyHigh, 40));
    EXPECT_EQ(stepOf(*patch, Z5Patch::kKeyHigh), 48);
    // The fades are still at their default of 0, so the edge is hard: key 47 gets no gain and key
    // 48 gets all of it.
    EXPECT_EQ(patch->getKeyRange().gainFor(47), 0.0f);
    EXPECT_EQ(patch->getKeyRange().gainFor(48), 1.0f);
}

// Finite values are clamped to 0 to 1, while infinities and NaN are dropped and leave the old
// value. The difference matters for infinity: it doesn't become 1.0.
TEST_F(Z5PatchParametersTest, OwnValuesAreHeldToTheRangeAndNonFiniteOnesIgnored)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int index;
        float value;
        // For the non-finite inputs this is the parameter's default, since the patch in each case
        // has not been changed before.
        float expected;
    } cases[] = {{Z5Patch::kMasterVolume, 1e30f, 1.0f},         {Z5Patch::kMasterVolume, -3.0f, 0.0f},
                 {Z5Patch::kMasterVolume, infinity, 0.5f},      {Z5Patch::kMasterVolume, notANumber, 0.5f},
                 {Z5Patch::kAuxMasterSend, -infinity, 0.7072f}, {Z5Patch::kLevel, notANumber, 0.7072f},
                 {Z5Patch::kGlideTime, notANumber, 0.5f}};
    for (const Case& c : cases) {
        // A new patch for each case, so that a value accepted earlier can't pass for an ignored
        // one.
        Z5Patch other(nullptr, &info, nullptr, &voices, nullptr);
        other.setParameter(c.index, c.value);
        EXPECT_FLOAT_EQ(other.getParameter(c.index), c.expected) << c.index << " " << c.value;
        const Z5PatchControls& controls = other.getControls();
        EXPECT_LE(controls.masterGain, 4.0f) << c.index << " " << c.value;
        // A NaN that slipped past the parameter check would show up here, in the gains and times
        // derived from it.
        EXPECT_TRUE(std::isfinite(controls.outputGain) && std::isfinite(controls.glideTime)) << c.index << " " << c.value;
    }
    // The same limit has to hold for values read from a document, which reach the parameter by
    // another way than a direct setParameter call.
    const std::string text = "<Z5Patch><MasterVolume>1e30</MasterVolume></Z5Patch>";
    Z5Patch loaded(nullptr, &info, nullptr, &voices, nullptr);
    ASSERT_TRUE(loaded.readState(text.c_str(), static_cast<int>(text.size()), false, false));
    EXPECT_FLOAT_EQ(loaded.getParameter(Z5Patch::kMasterVolume), 1.0f);
    EXPECT_FLOAT_EQ(loaded.getControls().masterGain, 4.0f);
}

// Covers the patch's own mute first, then the mute that comes from a solo elsewhere.
TEST_F(Z5PatchParametersTest, MutingTakesThePartSendsAndSoloRulesDecideTheMute)
{
    Z5PatchControls& controls = patch->getControls();
    patch->setParameter(Z5Patch::kMute, 1.0f);
    EXPECT_TRUE(patch->isEffectivelyMuted());
    EXPECT_EQ(controls.partSendsGain, 0.0f);
    EXPECT_EQ(controls.outputGain, 0.0f);
    patch->setParameter(Z5Patch::kMute, 0.0f);
    EXPECT_EQ(controls.partSendsGain, 1.0f);
    // The default level trim 0.5 and level 0.7072 multiply to 0.3536; squared and times 8 this is
    // about 1.0003, which is why the tolerance is 1e-3 and not tighter.
    EXPECT_NEAR(controls.outputGain, 1.0f, 1e-3f) << "8 × (0.5 × 0.7072)²";

    // With SoloActive on and the patch's own solo off, the patch is muted unless it is solo safe
    // or its aux setting stands on step 2. Either exemption is enough alone.
    struct Case {
        float soloSafe;
        int auxStep;
        bool muted;
    } cases[] = {{0.0f, 0, true}, {1.0f, 0, false}, {0.0f, 2, false}};
    for (const Case& c : cases) {
        Z5Patch other(nullptr, &info, nullptr, &voices, nullptr);
        other.setParameter(Z5Patch::kAuxEffectPatch, other.getParameterInfo(Z5Patch::kAuxEffectPatch)->type->fromStep(c.auxStep));
        other.setParameter(Z5Patch::kSoloSafe, c.soloSafe);
        other.setParameter(Z5Patch::kSolo, 0.0f);
        other.setParameter(Z5Patch::kSoloActive, 1.0f);
        EXPECT_EQ(other.isEffectivelyMuted(), c.muted) << c.soloSafe << " " << c.auxStep;
    }
}

// One parameter chooses both the two sources and the share of the first; the source numbers differ
// between LFO 1 and LFO 2.
TEST_F(Z5PatchParametersTest, LfoSourceMixPicksSourcesAndShare)
{
    struct Case {
        float value;
        std::uint32_t a;
        std::uint32_t b;
        float mix;
    } cases[] = {{0.25f, 1, 10, 0.75f}, {0.75f, 10, 1, 0.75f}, {0.5f, 10, 1, 1.0f}};
    for (const Case& c : cases) {
        patch->setParameter(Z5Patch::kLfo1Source, c.value);
        EXPECT_EQ(patch->getControls().lfo1SourceA, c.a) << c.value;
        EXPECT_EQ(patch->getControls().lfo1SourceB, c.b) << c.value;
        EXPECT_FLOAT_EQ(patch->getControls().lfo1Mix, c.mix) << c.value;
    }
    // The same value as LFO 1's first case, but with the pair 2 and 8, so code for one LFO can't
    // simply reuse the other's source numbers.
    patch->setParameter(Z5Patch::kLfo2Source, 0.25f);
    EXPECT_EQ(patch->getControls().lfo2SourceA, 2u);
    EXPECT_EQ(patch->getControls().lfo2SourceB, 8u);
    // The text shows the same split as the record: a share of 0.75 for the first source and the
    // remaining 0.25 for the second.
    EXPECT_EQ(text(Z5Patch::kLfo1Source, 0.25f), "75:25");
}

// Separates storing a knob's value, which happens at once, from driving its assignments, which
// waits until prepare has made the parameters live.
TEST_F(Z5PatchParametersTest, SmartKnobsApplyTheirChainOnlyOnChangeAndOnceLive)
{
    ASSERT_TRUE(add(*patch, PatchTestType::kGain));
    patch->addAssignment(SourceKind::kSmartKnob, 0, 0, PatchTestParameter::kLevel, Mode::kDirect, nullptr, 0.0f, 1.0f);
    // Set apart from the knob values used below, so that any unwanted run of the assignment would
    // show as a change from 0.9.
    patch->setPartParameter(0, PatchTestParameter::kLevel, 0.9f);
    Z5PatchControls& controls = patch->getControls();
    patch->setParameter(Z5Patch::kFirstSmartKnob, 0.3f);
    EXPECT_FALSE(patch->areParametersLive());
    EXPECT_FLOAT_EQ(patch->getPartParameter(0, PatchTestParameter::kLevel), 0.9f) << "not live yet";
    // The record already carries the knob's value before the patch is live; only the assigned part
    // parameter is left alone.
    EXPECT_FLOAT_EQ(controls.editValues[0], 0.3f);
    patch->prepare(&info);
    EXPECT_TRUE(patch->areParametersLive());
    EXPECT_FLOAT_EQ(patch->getPartParameter(0, PatchTestParameter::kLevel), 0.9f) << "prepare applies before live";
    // Sampled after prepare, so that the two checks below measure only the knob moves that follow
    // it.
    const std::uint32_t counter = controls.editCounter;
    patch->setParameter(Z5Patch::kFirstSmartKnob, 0.3f);
    EXPECT_EQ(controls.editCounter, counter) << "same value";
    patch->setParameter(Z5Patch::kFirstSmartKnob, 0.6f);
    EXPECT_EQ(controls.editCounter, counter + 1);
    // A direct assignment over the full range 0.0 to 1.0 passes the knob value on unchanged, so
    // 0.6 arrives as 0.6 and replaces the 0.9.
    EXPECT_FLOAT_EQ(patch->getPartParameter(0, PatchTestParameter::kLevel), 0.6f);
}

// The parameters win: channel and group limit are set directly after their parameters, and prepare
// has to put the parameters' values back.
TEST_F(Z5PatchParametersTest, PrepareAppliesTheParametersOverDirectSettings)
{
    patch->setParameter(Z5Patch::kMidiChannelParameter, stepValue(Z5Patch::kMidiChannelParameter, 3));
    // The parameter offset counts from zero and the group number from one, so offset 2 is group 3,
    // the same group that the direct call below sets to 1.
    patch->setParameter(Z5Patch::kFirstGroupPolyphony + 2, stepValue(Z5Patch::kFirstGroupPolyphony + 2, 4));
    patch->setParameter(Z5Patch::kMaxPoly, stepValue(Z5Patch::kMaxPoly, 12));
    patch->setParameter(Z5Patch::kPriority, 1.0f);
    patch->setMidiChannel(5);
    patch->setGroupLimit(3, 1);
    patch->prepare(&info);
    // MIDI status bytes carry the channel in the low four bits counted from zero, so 0x92 is a
    // note-on for channel 3 and 0x90 one for channel 1.
    const std::uint8_t onChannel3[] = {0x92, 60, 100};
    const std::uint8_t onChannel1[] = {0x90, 60, 100};
    EXPECT_TRUE(patch->handleMidi(onChannel3));
    EXPECT_FALSE(patch->handleMidi(onChannel1));
    EXPECT_EQ(patch->getGroupLimit(3), 4) << "MuteGroup3Poly step 4";
    // Group 1 was never set; its default parameter value 0.0 means a limit of one voice, not zero.
    EXPECT_EQ(patch->getGroupLimit(1), 1);
    EXPECT_EQ(patch->getVoiceLimit(), 12);
    EXPECT_EQ(patch->getVoicePriority(), 2u);
}

// There are two separate sums: a fractional one from fine tuning and live transposition, and a
// whole-note one from octave, semitones and the master transposition.
TEST_F(Z5PatchParametersTest, TranspositionsCombineTheirSteps)
{
    EXPECT_EQ(patch->getFineTranspose(), 0.0f);
    patch->setParameter(Z5Patch::kFineTune, 0.5f);
    patch->setParameter(Z5Patch::kMasterFineTune, 0.5f);
    patch->setParameter(Z5Patch::kLiveTranspose, 0.5f);
    // Setting the three centre values explicitly must give the same zero as a patch whose
    // parameters were never set.
    EXPECT_FLOAT_EQ(patch->getFineTranspose(), 0.0f);
    patch->setParameter(Z5Patch::kFineTune, 0.75f);
    patch->setParameter(Z5Patch::kLiveTranspose, stepValue(Z5Patch::kLiveTranspose, 14));
    EXPECT_FLOAT_EQ(patch->getFineTranspose(), 2.5f);
    patch->setParameter(Z5Patch::kOctave, stepValue(Z5Patch::kOctave, 1));
    patch->setParameter(Z5Patch::kTranspose, stepValue(Z5Patch::kTranspose, -2));
    patch->setParameter(Z5Patch::kMasterTranspose, stepValue(Z5Patch::kMasterTranspose, 3));
    // One octave is 12, less 2, plus 3, which gives 13. The live transposition set above is not
    // part of this sum; it has already counted in the fine value.
    EXPECT_EQ(patch->getNoteTranspose(), 13);
}

// The offset is applied to the cutoff recorded when the table was built, not to the cutoff as it
// stands after the previous offset.
TEST_F(Z5PatchParametersTest, SampleCutoffOffsetsScaleFromTheRecordedValue)
{
    // Has to stay in scope for the whole test, as the sample offsets are switched on only for its
    // lifetime.
    const ScopedSampleOffsets enabled(true);
    Z5Patch sampled(nullptr, &info, nullptr, &voices, nullptr);
    const std::string text = partText(PatchTestType::kSampled);
    ASSERT_TRUE(sampled.insertPart(0, text.c_str(), static_cast<int>(text.size()), true));
    const std::string gain = partText(PatchTestType::kGain);
    ASSERT_TRUE(sampled.insertPart(1, gain.c_str(), static_cast<int>(gain.size()), true));
    sampled.setPartParameter(0, PatchTestSampledPart::kCutoffParameter, 0.4f);
    // Called after the cutoff was set to 0.4, since this is the moment at which the reference
    // value is recorded.
    sampled.buildSampleOffsetTable();
    struct Case {
        float value;
        float cutoff;
    } cases[] = {{0.5f, 0.4f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.25f, 0.2f}, {0.75f, 0.7f}};
    for (const Case& c : cases) {
        // The order of the cases matters: 0.0 drives the cutoff to zero just before 0.25, so
        // scaling the current cutoff instead of the recorded one would stay stuck at zero.
        sampled.setParameter(Z5Patch::kFirstSampleOffset + 1, c.value);
        EXPECT_NEAR(sampled.getPartParameter(0, PatchTestSampledPart::kCutoffParameter), c.cutoff, 1e-6f) << c.value;
    }
    EXPECT_FLOAT_EQ(sampled.getPartParameter(1, PatchTestParameter::kLevel), 1.0f) << "not sample-based";
}

// The text of one parameter depends on other settings: a knob's on its display mode and
// assignment, an LFO depth's unit on the LFO's destination.
TEST_F(Z5PatchParametersTest, SmartKnobAndLfoDepthDisplaysFollowTheirSettings)
{
    ASSERT_TRUE(add(*patch, PatchTestType::kGain));
    EXPECT_EQ(text(Z5Patch::kFirstSmartKnob, 0.5f), "50 %");
    patch->setParameter(Z5Patch::kFirstKnobDisplay, stepValue(Z5Patch::kFirstKnobDisplay, Z5Patch::kKnobBipolar));
    // Bipolar display measures from the centre and doubles the distance: (0.75 - 0.5) × 2 is +50
    // %.
    EXPECT_EQ(text(Z5Patch::kFirstSmartKnob, 0.75f), "+50 %");
    patch->setParameter(Z5Patch::kFirstKnobDisplay, stepValue(Z5Patch::kFirstKnobDisplay, Z5Patch::kKnobValue));
    EXPECT_EQ(text(Z5Patch::kFirstSmartKnob, 0.5f), "50 %") << "no assignment: percent";
    patch->addAssignment(SourceKind::kSmartKnob, 0, 0, PatchTestParameter::kProgram, Mode::kDirect, nullptr, 0.0f, 1.0f);
    patch->setPartParameter(0, PatchTestParameter::kProgram, PatchTestTypes::program()->fromStep(3));
    char expected[64] = {};
    PatchTestTypes::program()->formatValueWithUnit(expected, sizeof(expected), PatchTestTypes::program()->fromStep(3));
    // The knob value passed is 0.0, yet the text is that of program step 3: in value mode the
    // display asks the assigned part for its current setting and ignores the argument.
    EXPECT_EQ(text(Z5Patch::kFirstSmartKnob, 0.0f), expected);

    patch->setParameter(Z5Patch::kFirstKnobDisplay + 1, stepValue(Z5Patch::kFirstKnobDisplay, Z5Patch::kKnobValue));
    patch->addAssignment(SourceKind::kSmartKnob, 1, 0, Z5Assignment::kMuteIndex, Mode::kDirect, nullptr, 0.0f, 1.0f);
    // The mute index isn't an ordinary part parameter, so its texts, On and Mute, come from the
    // part's mute state.
    EXPECT_EQ(text(Z5Patch::kFirstSmartKnob + 1, 0.0f), "On");
    patch->setPartParameter(0, Z5Assignment::kMuteIndex, 1.0f);
    EXPECT_EQ(text(Z5Patch::kFirstSmartKnob + 1, 0.0f), "Mute");

    patch->setParameter(Z5Patch::kLfo1Destination, stepValue(Z5Patch::kLfo1Destination, 1));
    EXPECT_STREQ(patch->getParameterInfo(Z5Patch::kLfo1Depth)->type->getUnitText(), "semi");
    patch->setParameter(Z5Patch::kLfo1Destination, stepValue(Z5Patch::kLfo1Destination, 2));
    EXPECT_STREQ(patch->getParameterInfo(Z5Patch::kLfo1Depth)->type->getUnitText(), "%");
    // The record's destination number is not the parameter's step: step 2 is stored as 3, so any
    // code that reads the record must not compare it with steps.
    EXPECT_EQ(patch->getControls().lfo1Destination, 3u);
}

// A display mode changes the type a descriptor points to, so two patches must not share the
// descriptor that is changed.
TEST_F(Z5PatchParametersTest, EachPatchKeepsItsOwnDescriptorCopies)
{
    // Exists before the display mode changes, so the test would notice a change that reaches
    // patches already built.
    Z5Patch other(nullptr, &info, nullptr, &voices, nullptr);
    patch->setParameter(Z5Patch::kFirstKnobDisplay, stepValue(Z5Patch::kFirstKnobDisplay, Z5Patch::kKnobBipolar));
    const vqParameterInfo* mine = patch->getParameterInfo(Z5Patch::kFirstSmartKnob);
    const vqParameterInfo* theirs = other.getParameterInfo(Z5Patch::kFirstSmartKnob);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(text(Z5Patch::kFirstSmartKnob, 0.75f), "+50 %");
    char out[32] = {};
    theirs->type->formatValueWithUnit(out, sizeof(out), 0.75f);
    EXPECT_STREQ(out, "75 %") << "the other patch keeps Percent";
    // An unchanged patch still uses the type object of the shared table; only the patch with the
    // new display mode points elsewhere.
    EXPECT_EQ(Z5Patch::getDescriptor(Z5Patch::kFirstSmartKnob)->type, theirs->type) << "the shared table is unchanged";
}

// The knob's text comes from the assigned part, so formatting after that part is gone must not
// reach for its module.
TEST_F(Z5PatchParametersSanitizedTest, AKnobDisplayForgetsARemovedPart)
{
    ASSERT_TRUE(add(*patch, PatchTestType::kGain));
    patch->setParameter(Z5Patch::kFirstKnobDisplay, 0.0f);
    patch->addAssignment(SourceKind::kSmartKnob, 0, 0, PatchTestParameter::kProgram, Mode::kDirect, nullptr, 0.0f, 1.0f);
    // Taken before the removal and used after it, like a host that keeps a descriptor pointer; it
    // has to stay usable.
    const vqParameterInfo* info0 = patch->getParameterInfo(Z5Patch::kFirstSmartKnob);
    ASSERT_TRUE(patch->removePart(0));
    std::uint64_t flags = 0;
    // Processing and idling follow the removal so that the patch can finish it before the text is
    // asked for; a read of a freed module would then be reported by AddressSanitizer.
    patch->process(nullptr, nullptr, 16, &flags, 0);
    patch->idle();
    char out[32] = {};
    info0->type->formatValueWithUnit(out, sizeof(out), 0.0f);
    EXPECT_STREQ(out, "On") << "no module left to ask";
}

// Checks the two events that can end a keyswitch, a name change and the removal of an assignment,
// and that neither affects a keyswitch that is still in use.
TEST_F(Z5PatchParametersTest, TheKeyswitchInForceFallsBackWhenItLosesNameAndAssignments)
{
    ASSERT_TRUE(add(*patch, PatchTestType::kGain));
    const float second = stepValue(Z5Patch::kCurrentKeyswitch, 2);
    patch->setParameter(Z5Patch::kCurrentKeyswitch, second);
    // No assignment hangs on keyswitch 2 yet, so this call sends the parameter back to 0.0; the
    // same call further down leaves it alone because an assignment exists.
    patch->setSourceName(SourceKind::kKeyswitch, 2, "");
    EXPECT_EQ(patch->getParameter(Z5Patch::kCurrentKeyswitch), 0.0f);

    patch->setParameter(Z5Patch::kCurrentKeyswitch, second);
    patch->addAssignment(SourceKind::kKeyswitch, 2, 0, PatchTestParameter::kLevel, Mode::kDirect, nullptr, 0.0f, 1.0f);
    patch->setSourceName(SourceKind::kKeyswitch, 2, "");
    EXPECT_EQ(patch->getParameter(Z5Patch::kCurrentKeyswitch), second) << "it still has an assignment";
    // Removing the last assignment triggers the same check as a name change does, so the fallback
    // must not depend on setSourceName alone.
    patch->removeAssignment(SourceKind::kKeyswitch, 2, patch->getSourceAssignments(SourceKind::kKeyswitch, 2));
    EXPECT_EQ(patch->getParameter(Z5Patch::kCurrentKeyswitch), 0.0f);

    patch->setParameter(Z5Patch::kCurrentKeyswitch, second);
    patch->setSourceName(SourceKind::kKeyswitch, 2, "Legato");
    // Concerns keyswitch 5 while 2 is in force, so the selection has to stay.
    patch->setSourceName(SourceKind::kKeyswitch, 5, "");
    EXPECT_EQ(patch->getParameter(Z5Patch::kCurrentKeyswitch), second) << "another keyswitch";
}

// The start note given by the owner counts only when the factory number in the document matches
// the one it was given for.
TEST_F(Z5PatchParametersTest, FactoryPatchesTakeTheOwnersKeyswitchStartNote)
{
    struct Case {
        const char* setting;
        int expected;
    } cases[] = {{"<FactoryPatch>2</FactoryPatch>", 36}, {"<FactoryPatch>1</FactoryPatch>", 24},
                 {"<FactoryPatch>3</FactoryPatch>", 24}, {"", 24}};
    for (const Case& c : cases) {
        Z5Patch loaded(nullptr, &info, nullptr, &voices, nullptr);
        // Registers note 36 for number 2 before the document is read. Documents with number 1 or 3
        // end at 24, as does a patch that keeps the default.
        loaded.setFactoryKeyswitchStartNote(2, 36);
        const std::string text = std::string("<Z5Patch><Z5System>") + c.setting + "</Z5System></Z5Patch>";
        ASSERT_TRUE(loaded.readState(text.c_str(), static_cast<int>(text.size()), false, false));
        EXPECT_EQ(stepOf(loaded, Z5Patch::kKeyswitchStartNote), c.expected) << c.setting;
    }
}

// Loads a document as parameters only: the level, pan and MIDI channel of the patch survive, while
// other values come from the document or go back to their defaults.
TEST_F(Z5PatchParametersTest, ParametersOnlyKeepsPlacementAndResetsTheRestBelowTheAuxSettings)
{
    patch->setParameter(Z5Patch::kLevel, 0.3f);
    patch->setParameter(Z5Patch::kPan, 0.2f);
    patch->setParameter(Z5Patch::kMidiChannelParameter, stepValue(Z5Patch::kMidiChannelParameter, 4));
    patch->setParameter(Z5Patch::kTranspose, stepValue(Z5Patch::kTranspose, 5));
    patch->setParameter(Z5Patch::kBypassAllFX, 1.0f);
    const std::string text = "<Z5Patch Version=\"1.0\"><Level>0.9</Level><Octave>2</Octave></Z5Patch>";
    // The document holds a level of 0.9 that must be passed over, an octave that must be taken,
    // and no transposition, so the step 5 set above must be reset.
    ASSERT_TRUE(patch->setData(Ysk::Z5M::fourCharCode("para"), text.c_str(), static_cast<std::int64_t>(text.size())));
    EXPECT_FLOAT_EQ(patch->getParameter(Z5Patch::kLevel), 0.3f);
    EXPECT_FLOAT_EQ(patch->getParameter(Z5Patch::kPan), 0.2f);
    EXPECT_FLOAT_EQ(patch->getParameter(Z5Patch::kMidiChannelParameter), stepValue(Z5Patch::kMidiChannelParameter, 4));
    EXPECT_FLOAT_EQ(patch->getParameter(Z5Patch::kTranspose), 0.5f) << "reset";
    EXPECT_FLOAT_EQ(patch->getParameter(Z5Patch::kOctave), stepValue(Z5Patch::kOctave, 2));
    EXPECT_FLOAT_EQ(patch->getParameter(Z5Patch::kBypassAllFX), 1.0f) << "the aux settings and above stay";
    // Two octaves give 24; a transposition left at step 5 would make it 29, so this also shows
    // that the reset reached the derived value.
    EXPECT_EQ(patch->getNoteTranspose(), 24);
}

TEST_F(Z5PatchParametersTest, OwnParametersTravelThroughTheState)
{
    patch->setParameter(Z5Patch::kOctave, stepValue(Z5Patch::kOctave, -1));
    patch->setParameter(Z5Patch::kFirstKnobDisplay + 2, stepValue(Z5Patch::kFirstKnobDisplay, Z5Patch::kKnobBipolar));
    const char author[] = "Someone";
    // 107 is the index of Author in the descriptor table. The size includes the closing zero,
    // since sizeof counts it.
    ASSERT_TRUE(patch->setData(107, author, sizeof(author)));
    int size = 0;
    const std::string written(patch->writeState(&size));
    // The document holds the step, -1, and not the normalised value, so the written form doesn't
    // depend on how steps are spread over 0 to 1.
    EXPECT_NE(written.find("<Octave>-1</Octave>"), std::string::npos);
    EXPECT_NE(written.find("<Author>Someone</Author>"), std::string::npos);
    Z5Patch loaded(nullptr, &info, nullptr, &voices, nullptr);
    ASSERT_TRUE(loaded.readState(written.c_str(), static_cast<int>(written.size()), false, false));
    EXPECT_FLOAT_EQ(loaded.getParameter(Z5Patch::kOctave), stepValue(Z5Patch::kOctave, -1));
    EXPECT_EQ(loaded.getKnobDisplayMode(2), Z5Patch::kKnobBipolar);
    std::int64_t bytes = 0;
    EXPECT_STREQ(static_cast<const char*>(loaded.getData(107, &bytes)), "Someone");
    int again = 0;
    // Writing the loaded patch again must give the same text to the byte, so nothing may be lost,
    // added or reordered by a load.
    EXPECT_EQ(std::string(loaded.writeState(&again)), written);
}

TEST_F(Z5PatchParametersTest, ASoloChangeTellsTheParent)
{
    // Stands in for the owner and counts only the solo message. Other messages are accepted as
    // well, so they neither fail nor disturb the count.
    struct RecordingParent : Ysk::Z5M::vqDSP_Parent {
        bool setData(std::uint32_t id, const void*, std::int64_t) override
        {
            if (id == Ysk::Z5M::fourCharCode("Z5so"))
                ++soloChanges;
            return true;
        }
        int soloChanges = 0;
    } owner;
    // Declared after the parent and so destroyed before it, which keeps the parent pointer valid
    // for the child's whole life.
    Z5Patch child(&owner, &info, nullptr, &voices, nullptr);
    child.setParameter(Z5Patch::kSolo, 1.0f);
    EXPECT_EQ(owner.soloChanges, 1);
    // The patch's own solo must not mute the patch itself.
    EXPECT_FALSE(child.isEffectivelyMuted());
}

// A request is delivered once: reading it takes it away, and the next read finds nothing until the
// flag is raised again.
TEST_F(Z5PatchParametersTest, RequestsAndMidiDisableReachTheParts)
{
    ASSERT_TRUE(add(*patch, PatchTestType::kGain));
    std::int64_t size = 0;
    EXPECT_EQ(patch->getData(Z5Patch::kRequestId, &size), nullptr);
    patch->getControls().requestFlag = 1;
    EXPECT_NE(patch->getData(Z5Patch::kRequestId, &size), nullptr);
    // The size is set together with the pointer; the first read, which returned null, shows that
    // callers have to check the pointer first.
    EXPECT_EQ(size, 8);
    EXPECT_EQ(patch->getData(Z5Patch::kRequestId, &size), nullptr);
    patch->setParameter(Z5Patch::kDisabled, 1.0f);
    EXPECT_TRUE(patch->isMidiDisabled());
    // Disabling MIDI has to reach the part exactly once; a second call would mean the change was
    // passed on twice.
    EXPECT_EQ(dynamic_cast<PatchTestModule*>(patch->getPartModule(0))->midiOffCalls, 1);
}

// The module and the value kept in the patch's part slot are checked together, since a clamped or
// ignored value has to look the same in both.
TEST_F(Z5PatchParametersTest, PartValuesAreHeldToTheRangeAndANaNChangesNothing)
{
    ASSERT_TRUE(add(*patch, PatchTestType::kGain));
    Ysk::Z5M::vqDSP* module = patch->getPartModule(0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int index;
        float sent;
        float received; // NaN: the module keeps its value
    };
    const Case cases[] = {
        {PatchTestParameter::kLevel, 0.25f, 0.25f},    {PatchTestParameter::kLevel, 1.5f, 1.0f},
        {PatchTestParameter::kLevel, -2.0f, 0.0f},     {PatchTestParameter::kLevel, nan, nan},
        {PatchTestParameter::kInternal, 0.25f, 0.25f}, {PatchTestParameter::kInternal, 1.5f, 1.0f},
        {PatchTestParameter::kInternal, nan, nan},
    };
    for (const Case& c : cases) {
        // The value comes from the previous case: before the NaN sent to kLevel it is 0.0, left by
        // the clamped -2.0, and it has to remain so.
        const float before = module->getParameter(c.index);
        const float entryBefore = patch->getPartSlot(0)->parameterEntries[PatchTestParameter::kLevel].value;
        patch->setPartParameter(0, c.index, c.sent);
        // NaN never compares equal, even to itself, so the marker is recognised with isnan and
        // replaced by the value from before the call.
        const float expected = std::isnan(c.received) ? before : c.received;
        EXPECT_FLOAT_EQ(module->getParameter(c.index), expected) << c.index << " " << c.sent;
        // For kLevel the stored entry must follow the module. For kInternal the test checks only
        // that the entry of kLevel has not been changed by mistake.
        if (c.index == PatchTestParameter::kLevel)
            EXPECT_FLOAT_EQ(patch->getPartSlot(0)->parameterEntries[c.index].value, expected) << c.sent;
        else
            EXPECT_FLOAT_EQ(patch->getPartSlot(0)->parameterEntries[PatchTestParameter::kLevel].value, entryBefore);
    }
}

// Covers the index just past the list as well as far larger ones, where an unchecked write could
// land outside the allocation and be reported by AddressSanitizer.
TEST_F(Z5PatchParametersSanitizedTest, AnIndexBeyondAPartsListWritesNothing)
{
    ASSERT_TRUE(add(*patch, PatchTestType::kGain));
    Ysk::Z5M::vqDSP* module = patch->getPartModule(0);
    // A copy of every value, so that a stray write to any other parameter of the part shows up
    // too.
    std::vector<float> before;
    for (int i = 0; i < PatchTestParameter::kTotal; ++i)
        before.push_back(module->getParameter(i));
    for (int index : {PatchTestParameter::kTotal, PatchTestParameter::kTotal + 1, 4096, 1 << 20})
        patch->setPartParameter(0, index, 0.5f);
    for (int i = 0; i < PatchTestParameter::kTotal; ++i)
        EXPECT_EQ(module->getParameter(i), before[static_cast<std::size_t>(i)]) << i;
    // The mute index has its own meaning for a part, so a bounds check against the module's
    // parameter count must not swallow it.
    patch->setPartParameter(0, Z5Assignment::kMuteIndex, 1.0f);
    EXPECT_TRUE(patch->getPartSlot(0)->mute) << "mute and solo keep their indices";
}
