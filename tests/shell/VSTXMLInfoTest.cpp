/*
 * Turns XML texts into parameter layouts and checks the parsed tree, the id arithmetic of
 * templates, and what a plug-in instance's parameters make of it. The first tests parse straight
 * into a VSTXMLInfo and share one rich layout, so a change to its order or ids shifts the indices
 * and sums they expect. The fixture's tests hang the parsed XML on a module, create an instance
 * around a fake effect, and read names, texts, steps and defaults back, including where the effect
 * and the layout both have a say.
 */
#include "shell/VSTXMLInfo.h"
#include "tests/shell/ShellFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

using juce::VSTXMLInfo;

namespace Felu::Test {
namespace {

// Null stands both for text that is not well-formed XML and for XML without a layout, so callers
// assert before they dereference. The parsed XML is gone on return; the tests read what the info
// itself holds.
std::unique_ptr<VSTXMLInfo> layoutOf(const char* text)
{
    const auto xml = juce::parseXML(juce::String(text));
    return xml != nullptr ? VSTXMLInfo::createFor(*xml) : nullptr;
}

// The order matters. Other and Template elements take no place in the tree, so Outer is at index
// 4, Early at 5 and Voices at 6. Early stands before the templates it names and Voices after them,
// and the mixed tag case of ValueType is deliberate input too.
const char* const kRichLayout = R"(<VSTPluginProperties>
  <VSTParametersStructure>
    <ValueType name="Mode">
      <Entry name="Soft"/>
      <Entry name="Medium"/>
      <Entry name="Hard"/>
    </ValueType>
    <valuetype name="Ranged">
      <Entry name="Low" value="[0, 0.25["/>
      <Entry name="High" value="[0.25, 1]"/>
    </valuetype>
    <Param id="0" name="Cutoff Frequency" shortName=" A, , Abc, Ab " label="Hz" defaultValue="0.25"/>
    <Param id="1" name="Power" type="switch"/>
    <Param id="2" name="Mode" type="Mode" numberOfStates="4"/>
    <Param id="3" name="Single" numberOfStates="1"/>
    <Other id="4" name="skipped"/>
    <Group name="Outer">
      <Group name="Inner">
        <Param id="5" name="Deep"/>
      </Group>
      <Param id="6" name="Shallow"/>
    </Group>
    <Group name="Early" template="Voice" values="base=100"/>
    <Template name="Voice">
      <Param id="base + step + 1" name="Level"/>
      <Param id="base - 3" name="Pan"/>
    </Template>
    <Template name="Voice">
      <Param id="database + base" name="Extra" label="dB"/>
    </Template>
    <Group name="Voices" template="Voice" values=" base=10; step=2 ; ignored"/>
  </VSTParametersStructure>
</VSTPluginProperties>)";

} // namespace

TEST(VSTXMLInfo, AcceptsTheLayoutAsRootOrChildInAnyLetterCase)
{
    EXPECT_NE(layoutOf("<vstparametersstructure/>"), nullptr);
    EXPECT_NE(layoutOf("<Props><VSTParametersStructure/></Props>"), nullptr);
    EXPECT_EQ(layoutOf("<Props><Other/></Props>"), nullptr);
}

// Three entries without values share 0 to 1 in thirds, so Medium runs from 1/3 to 2/3. In the
// range texts the direction of the bracket decides: "[0, 0.25[" leaves 0.25 out and "[0.25, 1]"
// takes it in.
TEST(VSTXMLInfo, SpreadsEntriesWithoutValuesEvenlyAndParsesRangeTexts)
{
    const auto info = layoutOf(kRichLayout);
    ASSERT_NE(info, nullptr);

    const auto* mode = info->getValueType("Mode");
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->entries.size(), 3);
    EXPECT_FLOAT_EQ(mode->entries[0]->range.low, 0.0f);
    EXPECT_FLOAT_EQ(mode->entries[0]->range.high, 1.0f / 3.0f);
    EXPECT_TRUE(mode->entries[0]->range.inclusiveLow);
    EXPECT_FALSE(mode->entries[0]->range.inclusiveHigh);
    EXPECT_FLOAT_EQ(mode->entries[2]->range.low, 2.0f / 3.0f);
    // The last entry takes in its upper end, otherwise a parameter at exactly 1.0 would have no
    // text.
    EXPECT_TRUE(mode->entries[2]->range.inclusiveHigh);

    const auto* ranged = info->getValueType("Ranged");
    ASSERT_NE(ranged, nullptr);
    EXPECT_TRUE(ranged->entries[0]->range.contains(0.0f));
    EXPECT_FALSE(ranged->entries[0]->range.contains(0.25f));
    EXPECT_TRUE(ranged->entries[1]->range.contains(1.0f));
    // Tags match in any letter case, but the names of value types do not.
    EXPECT_EQ(info->getValueType("mode"), nullptr);
}

TEST(VSTXMLInfo, ReadsParamsAndSearchesGroupsDepthFirst)
{
    const auto info = layoutOf(kRichLayout);
    ASSERT_NE(info, nullptr);

    const auto* cutoff = info->getParamForID(0);
    ASSERT_NE(cutoff, nullptr);
    // Pieces are trimmed and the blank one is dropped, while the order of the text is kept;
    // choosing by length happens later, in the parameter's getName.
    EXPECT_EQ(cutoff->shortNames, (juce::StringArray{"A", "Abc", "Ab"}));
    EXPECT_EQ(cutoff->label, "Hz");
    EXPECT_FLOAT_EQ(cutoff->defaultValue, 0.25f);

    // Id 4 sits on an Other element, which does not become a parameter.
    EXPECT_EQ(info->getParamForID(4), nullptr);
    const auto* deep = info->getParamForID(5);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->name, "Deep");
    // The parent is the group directly around the parameter, so the chain climbs from Inner to
    // Outer.
    ASSERT_NE(deep->parent, nullptr);
    EXPECT_EQ(deep->parent->name, "Inner");
    EXPECT_EQ(deep->parent->parent->name, "Outer");
}

TEST(VSTXMLInfo, ExpandsEveryTemplateOfTheNameWithWholeWordVariables)
{
    const auto info = layoutOf(kRichLayout);
    ASSERT_NE(info, nullptr);

    const auto* early = dynamic_cast<const VSTXMLInfo::Group*>(info->paramTree[5]);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->name, "Early");
    EXPECT_EQ(early->paramTree.size(), 0); // its template comes later in the document

    const auto* voices = dynamic_cast<const VSTXMLInfo::Group*>(info->paramTree[6]);
    ASSERT_NE(voices, nullptr);
    // Two parameters come from the first Voice template and one from the second: templates that
    // share a name add up instead of replacing each other.
    ASSERT_EQ(voices->paramTree.size(), 3);

    // With base=10 and step=2 the id is 10 + 2 + 1 = 13, and Pan's is 10 - 3 = 7. Passing the
    // group starts the search there instead of at the root.
    const auto* level = info->getParamForID(13, voices);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->name, "Level");
    ASSERT_NE(info->getParamForID(7, voices), nullptr);
    EXPECT_EQ(info->getParamForID(7, voices)->name, "Pan");
    ASSERT_NE(info->getParamForID(10, voices), nullptr); // "database" is left alone
    EXPECT_EQ(info->getParamForID(10, voices)->label, "dB");
}

// A word that is no variable counts as 0, as does an empty text. Subtraction runs from left to
// right: 10 - 2 - 1 is 7, not 10 - (2 - 1) = 9. Variables are replaced as text, so "base base"
// joins into the number 1010.
TEST(VSTXMLInfo, EvaluatesIdExpressions)
{
    struct Case {
        const char* expression;
        int expected;
    };
    // The last item has no equals sign and must not disturb the lookup of the others.
    const juce::StringArray variables{"base=10", "step=2", "novalue"};
    const Case cases[] = {{"base + step + 1", 13}, {"base - 3", 7}, {"database", 0},
                          {"base-step-1", 7},      {"", 0},         {"base base", 1010}};

    for (const auto& c : cases)
        EXPECT_EQ(VSTXMLInfo::evaluate(c.expression, variables), c.expected) << c.expression;
}

// The layout as the instance's parameters present it.
class VSTXMLInfoParameters : public ShellTest {
protected:
    // Can return null, so callers assert first. The fake stays the entry point's effect until the
    // return, which covers both the creation and initialise.
    std::unique_ptr<juce::MVCVSTPluginInstance> createWithLayout(const char* text)
    {
        const FakeVstEffect::ScopedEntryPoint entry(fake);
        juce::ModuleHandle::Ptr module = new juce::ModuleHandle(juce::File(), &FakeVstEffect::entryPoint);
        // The layout is attached before the instance is created from the module, so it is there
        // whenever the instance looks for it.
        module->vstXml = juce::parseXML(juce::String(text));
        std::unique_ptr<juce::MVCVSTPluginInstance> instance(
            juce::MVCVSTPluginFormat::createInstance(module, 512, {}, "RUVO1", 44100.0));
        if (instance != nullptr) {
            instance->getEffect()->resvd2 = reinterpret_cast<VstIntPtr>(instance.get());
            instance->initialise(44100.0, 512);
        }
        return instance;
    }
};

TEST_F(VSTXMLInfoParameters, NamesTextsAndStepsComeFromTheLayout)
{
    // One more than the layout covers from 0 to 3: no top-level or grouped Param has id 4, so the
    // last parameter falls back to the effect's own name.
    fake.setNumParams(5);
    fake.setParameterName(4, "From the effect");
    const auto instance = createWithLayout(kRichLayout);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->getXmlInfo(), nullptr);
    const auto& parameters = instance->getParameters();

    auto* cutoff = parameters[0];
    EXPECT_EQ(cutoff->getName(40), "Cutoff Frequency");
    EXPECT_EQ(cutoff->getName(2), "A"); // the first that fits, shortest first
    EXPECT_EQ(cutoff->getName(0), "Abc"); // none fits: the longest
    EXPECT_EQ(cutoff->getLabel(), "Hz");
    EXPECT_FLOAT_EQ(cutoff->getDefaultValue(), 0.25f);
    EXPECT_FALSE(cutoff->isDiscrete());

    auto* power = parameters[1];
    // The type "switch" alone gives two steps and the texts On and Off, without a value type or a
    // number of states; the change lies at 0.5.
    EXPECT_TRUE(power->isBoolean());
    EXPECT_EQ(power->getNumSteps(), 2);
    EXPECT_EQ(power->getText(0.5f, 10), "On");
    EXPECT_EQ(power->getText(0.49f, 10), "Off");

    auto* mode = parameters[2];
    // numberOfStates decides the steps even though the value type has three entries.
    EXPECT_EQ(mode->getNumSteps(), 4);
    EXPECT_TRUE(mode->isDiscrete());
    EXPECT_EQ(mode->getAllValueStrings(), (juce::StringArray{"Soft", "Medium", "Hard"}));
    EXPECT_EQ(mode->getText(0.5f, 10), "Medium");
    // A text turns into the middle of its entry's range: Hard spans 2/3 to 1, so (2/3 + 1) / 2 =
    // 5/6.
    EXPECT_FLOAT_EQ(mode->getValueForText("Hard"), 5.0f / 6.0f);
    fake.setParameterValue(2, 0.1f);
    EXPECT_EQ(mode->getCurrentValueAsText(), "Soft");

    auto* single = parameters[3];
    // A single state leaves nothing to step through, so the parameter is treated as continuous.
    EXPECT_FALSE(single->isDiscrete());
    EXPECT_EQ(single->getNumSteps(), juce::MVCVSTPluginInstance::VSTParameter::kContinuousSteps);

    EXPECT_EQ(parameters[4]->getName(100), "From the effect");
}

// The longer short name comes first in the layout, so the results show that length decides and not
// position. Cut fits into 4 characters; nothing fits into 2, and the longest short name is
// returned although it exceeds the limit.
TEST_F(VSTXMLInfoParameters, ShortNamesOfTheFullNameAreChosenByLength)
{
    fake.setNumParams(1);
    const auto instance = createWithLayout(R"(<VSTParametersStructure>
      <Param id="0" name="Cutoff Frequency" shortName="Cutoff, Cut"/></VSTParametersStructure>)");
    ASSERT_NE(instance, nullptr);

    auto* cutoff = instance->getParameters()[0];
    EXPECT_EQ(cutoff->getName(4), "Cut");
    EXPECT_EQ(cutoff->getName(2), "Cutoff");
    EXPECT_EQ(cutoff->getName(40), "Cutoff Frequency");
}

TEST_F(VSTXMLInfoParameters, TheEffectsOwnDefaultWinsOverTheLayoutsWhenItAnswersWithANumber)
{
    struct Case {
        float answer; // what the effect writes
        bool answers; // whether it returns the answer code
        float expected;
    };
    constexpr float kLayoutDefault = 0.25f;
    const Case cases[] = {
        {0.8f, true, 0.8f},
        {1.5f, true, 1.0f}, // held to the host's range
        {-0.5f, true, 0.0f},
        {std::nanf(""), true, kLayoutDefault},
        {0.9f, false, kLayoutDefault}, // written but not answered
    };
    const auto count = (VstInt32) std::size(cases);
    // One parameter beyond the cases, whose index the handler below turns down.
    fake.setNumParams(count + 1);
    // The handler holds cases and count by reference, so both must outlive the instance's
    // questions. The parameter's index arrives in call.value, not in call.index.
    fake.handle(effVendorSpecific, [&](const FakeVstEffect::Call& call) -> VstIntPtr {
        if (call.index != kVstParameterDefaultVendorIndex || call.value < 0 || call.value >= count)
            return 0;
        const auto& c = cases[call.value];
        *static_cast<float*>(call.ptr) = c.answer;
        // The number is written in either case, so the fifth case shows that the return code
        // decides and not a changed buffer.
        return c.answers ? kVstParameterDefaultAnswer : 0;
    });
    juce::String layout = "<VSTParametersStructure>";
    for (VstInt32 i = 0; i <= count; ++i)
        layout << "<Param id=\"" << i << "\" name=\"P" << i << "\" defaultValue=\"" << kLayoutDefault << "\"/>";
    layout << "</VSTParametersStructure>";

    const auto instance = createWithLayout(layout.toRawUTF8());
    ASSERT_NE(instance, nullptr);
    const auto& parameters = instance->getParameters();
    ASSERT_EQ(parameters.size(), count + 1);
    for (VstInt32 i = 0; i < count; ++i)
        EXPECT_FLOAT_EQ(parameters[i]->getDefaultValue(), cases[i].expected) << i;
    EXPECT_FLOAT_EQ(parameters[count]->getDefaultValue(), kLayoutDefault) << "not asked for by the effect";
}

} // namespace Felu::Test
