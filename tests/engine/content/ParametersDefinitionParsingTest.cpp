/*
 * Feeds small JSON texts to a parameter definition and checks the records, answers and alerts that
 * come out. Most tests load a text through the helpers below, then read records by index, while a
 * scoped sink collects the alerts raised during loading. The cases fix the defaults for absent or
 * wrongly typed keys, the point where reading stops after a bad number, and how ids become links
 * and relations. The last groups cover queries by index and the script globals that give each id
 * its index.
 */
#include "engine/content/ParametersDefinition.h"

#include "framework/state/JsonParser.h"
#include "framework/state/ZlibCodec.h"
#include "framework/script/ScriptHeap.h"
#include "tests/support/RecordingAlertSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Definition = VorParametersDefinition;
using Felu::Test::ScopedAlertSink;

// Does not check that loading worked: a text that fails to parse still returns a definition, which
// is then empty, so the alert tests can use this helper too.
std::unique_ptr<Definition> load(const std::string& text)
{
    auto definition = std::make_unique<Definition>();
    definition->init(text);
    return definition;
}

// The one parameter of `object`, read from the array form.
std::unique_ptr<Definition> loadOne(const std::string& object) { return load("[" + object + "]"); }

// Reduces each request to title and message, in the order raised, so that a whole run of alerts
// can be compared with one literal list.
std::vector<std::pair<std::string, std::string>> alertsOf(Felu::Test::RecordingAlertSink& sink)
{
    std::vector<std::pair<std::string, std::string>> alerts;
    for (const auto& request : sink.requests())
        alerts.emplace_back(request.title, request.message);
    return alerts;
}

using Alert = std::pair<std::string, std::string>;
const std::string kLookupTitle = Definition::kLookupErrorTitle;

// The fields the loader builds, for comparing two definitions.
std::string summary(const Definition& definition)
{
    // One line per parameter. {"n":"Volume","id":"vol","m":{"t":"amp","p":2,"l":0.5}} gives
    // "Volume|vol|amp,2,0.500000;|-1|-1.000000", where the last two are the steps and default used
    // when the keys are absent. Fields left out here, such as groups or relations, need checks of
    // their own.
    std::string text;
    for (int i = 0; i < definition.getNumParameters(); ++i) {
        const auto* p = definition.getParameterRecord(i);
        text += definition.getParameterName(i) + "|" + definition.getParameterId(i) + "|";
        for (const auto& t : p->targets)
            text += t.uid + "," + std::to_string(t.parameter) + "," + std::to_string(t.low) + ";";
        for (const auto link : p->links)
            text += "L" + std::to_string(link);
        text += "|" + std::to_string(p->steps) + "|" + std::to_string(p->defaultValue) + "\n";
    }
    return text;
}

TEST(ParametersDefinitionParsing, ArrayAndObjectFormsGiveTheSameParameters)
{
    // The second parameter links to the first by id, so equal summaries also show that links are
    // resolved in both forms.
    const std::string list = R"([{"n":"Volume","id":"vol","m":{"t":"amp","p":2,"l":0.5}},
                                 {"n":"Follow","id":"fol","M":["vol"],"st":4}])";
    const auto array = load(list);
    const auto object = load(R"({"p":)" + list + R"(,"c":{"k":1},"pg":["Main"],"pr":[{"src":"vol","dst":"fol","mode":1}]})");

    ASSERT_EQ(array->getNumParameters(), 2);
    EXPECT_EQ(summary(*array), summary(*object));

    EXPECT_EQ(array->getNumParameterGroups(), 0);
    // The bare array has nowhere to put relations or extra data: relations then read as an empty
    // array, but the extra value as null.
    EXPECT_TRUE(array->getRelations().get<picojson::array>().empty());
    EXPECT_TRUE(array->getExtra().is<picojson::null>());
    EXPECT_TRUE(array->getParameterRecord(0)->relations.empty());

    EXPECT_EQ(object->getNumParameterGroups(), 1);
    EXPECT_EQ(object->getParameterGroupName(0), "Main");
    EXPECT_EQ(object->getExtra().serialize(), R"({"k":1})");
    ASSERT_EQ(object->getParameterRecord(0)->relations.size(), 1u);
}

TEST(ParametersDefinitionParsing, TopLevelWithoutAParameterArrayGivesAnEmptyDefinition)
{
    ScopedAlertSink sink;
    // All of these are valid JSON, so they load as an empty definition without an alert. Only text
    // that cannot be parsed is reported.
    for (const char* text : { R"({"c":1})", R"({"p":5})", R"({"p":{"n":"a"}})", R"("text")", "42", "null" }) {
        const auto definition = load(text);
        EXPECT_EQ(definition->getNumParameters(), 0) << text;
        EXPECT_EQ(definition->getParameterRecord(0), nullptr) << text;
    }
    EXPECT_EQ(sink->count(), 0u);
}

TEST(ParametersDefinitionParsing, ReloadingReplacesTheEarlierDefinition)
{
    Definition definition;
    definition.init(R"([{"id":"a"},{"id":"b"}])");
    // The second text has no "p" on purpose: the two earlier parameters must go even when nothing
    // takes their place.
    definition.init(R"({"c":1})");
    EXPECT_EQ(definition.getNumParameters(), 0);
    EXPECT_FALSE(definition.getParameterRecord(0));
}

TEST(ParametersDefinitionParsing, DuplicateIdsNameTheLaterParameter)
{
    const auto definition = load(R"([{"id":"a"},{"id":"a"},{"id":"b"}])");
    // Ids "a" at 0 and 1 resolve to 1, because the later entry wins. The script globals follow the
    // same rule.
    EXPECT_EQ(definition->getParameterIndex("a"), 1);
    EXPECT_EQ(definition->getParameterIndex("b"), 2);
}

TEST(ParametersDefinitionParsing, LinksAreReadOnlyWithoutTargets)
{
    const auto definition = load(R"([{"id":"a"},
        {"id":"b","m":{"t":"x"},"M":["a"]},
        {"id":"c","M":["a"]},
        {"id":"d","M":["a"],"canModifyOtherParams":false},
        {"id":"e","canModifyOtherParams":true}])");
    // "b" has a target, so its "M" is ignored and it cannot modify others. "c" gets that right
    // from having a link, "d" keeps its link but turns the right off, and "e" claims it without
    // any link.
    const struct {
        int index;
        std::size_t links;
        bool canModify;
    } cases[] = { { 1, 0, false }, { 2, 1, true }, { 3, 1, false }, { 4, 0, true } };
    for (const auto& c : cases) {
        const auto* p = definition->getParameterRecord(c.index);
        EXPECT_EQ(p->links.size(), c.links) << c.index;
        EXPECT_EQ(definition->isLinkedParameter(c.index), c.links > 0) << c.index;
        EXPECT_EQ(definition->canModifyOtherParameters(c.index), c.canModify) << c.index;
    }
    EXPECT_TRUE(definition->getParameterRecord(1)->linkIds.empty());
    EXPECT_EQ(definition->getParameterRecord(2)->links.front(), 0u);
}

TEST(ParametersDefinitionParsing, TargetFormsGiveTheirTargets)
{
    // A target counts only if "t" is a string or an array holding strings. Other entries are
    // skipped one by one, so ["a",7,"b"] still gives two targets, and a bare string in place of
    // the object gives none.
    const struct {
        const char* targets;
        std::vector<std::string> uids;
    } cases[] = {
        { R"({"t":"a"})", { "a" } },
        { R"({"t":["a","b"],"p":3,"l":0.25})", { "a", "b" } },
        { R"({"t":[]})", {} },
        { R"({"t":5})", {} },
        { R"({"p":1})", {} },
        { R"({"t":["a",7,"b"]})", { "a", "b" } },
        { R"([{"t":"a"},{"t":"b","p":3,"l":0.25},5])", { "a", "b" } },
        { R"("a")", {} },
    };
    for (const auto& c : cases) {
        const auto definition = loadOne(std::string(R"({"m":)") + c.targets + "}");
        const auto& targets = definition->getParameterRecord(0)->targets;
        std::vector<std::string> uids;
        for (const auto& t : targets)
            uids.push_back(t.uid);
        EXPECT_EQ(uids, c.uids) << c.targets;
    }
    // Names listed in one "t" array share the other keys of their object, so both targets get
    // parameter 3 and low 0.25.
    const auto shared = loadOne(R"({"m":{"t":["a","b"],"p":3,"l":0.25}})");
    for (const auto& t : shared->getParameterRecord(0)->targets) {
        EXPECT_EQ(t.parameter, 3);
        EXPECT_FLOAT_EQ(t.low, 0.25f);
    }
}

TEST(ParametersDefinitionParsing, TargetKeysTakeTheirDefaultsAndGiveTheScale)
{
    // The scale is 1 / (x2 - x1): 0.2 to 0.8 gives 1 / 0.6. When x1 equals x2 it is 1, which
    // avoids a division by zero. Integer keys need a JSON integer, so "p":2.0 falls back to 0 and
    // "ml":1.5 to -1, while the float key "h" accepts the integer 3 and is not limited to 1.
    const struct {
        const char* target;
        std::int32_t parameter, link;
        float low, high, x1, x2, scale;
    } cases[] = {
        { R"({"t":"a"})", 0, -1, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f },
        { R"({"t":"a","p":4,"ml":2,"l":0.1,"h":0.9,"x1":0.2,"x2":0.8})", 4, 2, 0.1f, 0.9f, 0.2f, 0.8f, 1.0f / 0.6f },
        { R"({"t":"a","x1":0.5,"x2":0.5})", 0, -1, 0.0f, 1.0f, 0.5f, 0.5f, 1.0f },
        { R"({"t":"a","p":2.0,"ml":1.5,"h":3})", 0, -1, 0.0f, 3.0f, 0.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases) {
        const auto definition = loadOne(std::string(R"({"m":)") + c.target + "}");
        ASSERT_EQ(definition->getParameterRecord(0)->targets.size(), 1u) << c.target;
        const auto& t = definition->getParameterRecord(0)->targets.front();
        EXPECT_EQ(t.parameter, c.parameter) << c.target;
        EXPECT_EQ(t.link, c.link) << c.target;
        EXPECT_FLOAT_EQ(t.low, c.low) << c.target;
        EXPECT_FLOAT_EQ(t.high, c.high) << c.target;
        EXPECT_FLOAT_EQ(t.x1, c.x1) << c.target;
        EXPECT_FLOAT_EQ(t.x2, c.x2) << c.target;
        EXPECT_FLOAT_EQ(t.scale, c.scale) << c.target;
    }
}

TEST(ParametersDefinitionParsing, FlagsGiveSwitchesTriggersAndDisplayFlags)
{
    // Value 1 in "fl" makes a switch, and "tr" counts only together with it. Display flag 0 comes
    // from value 2 and flag 3 from value 16, so 63 sets flags 0 to 3 and leaves flag 4 false. A
    // switch has 2 steps unless "st" gives another number, and a fraction or string in "fl" counts
    // as no flags.
    const struct {
        const char* object;
        bool isSwitch, isTrigger;
        std::int32_t steps;
        std::vector<bool> flags; // flags 0..4
    } cases[] = {
        { R"({"fl":1})", true, false, 2, { false, false, false, false, false } },
        { R"({"fl":1,"tr":true})", true, true, 2, { false, false, false, false, false } },
        { R"({"fl":2,"tr":true})", false, false, -1, { true, false, false, false, false } },
        { R"({"fl":16})", false, false, -1, { false, false, false, true, false } },
        { R"({"fl":63})", true, false, 2, { true, true, true, true, false } },
        { R"({"fl":1.5,"tr":true})", false, false, -1, { false, false, false, false, false } },
        { R"({"fl":"1"})", false, false, -1, { false, false, false, false, false } },
        { R"({"fl":1,"st":5})", true, false, 5, { false, false, false, false, false } },
        { R"({"st":7})", false, false, 7, { false, false, false, false, false } },
    };
    for (const auto& c : cases) {
        const auto definition = loadOne(c.object);
        EXPECT_EQ(definition->isSwitch(0), c.isSwitch) << c.object;
        EXPECT_EQ(definition->isTrigger(0), c.isTrigger) << c.object;
        EXPECT_EQ(definition->getParameterRecord(0)->steps, c.steps) << c.object;
        for (int flag = 0; flag < 5; ++flag)
            EXPECT_EQ(definition->getParameterFlag(0, flag), c.flags[flag]) << c.object << " flag " << flag;
        // A negative flag number has to answer false for every object, even where all the bits are
        // set.
        EXPECT_FALSE(definition->getParameterFlag(0, -1)) << c.object;
    }
}

TEST(ParametersDefinitionParsing, GroupsAndDelimitersFollowTheirKeys)
{
    // Group indexes must be written as integers: 2.0 gives -1, just like a missing key. The list
    // keeps the non-string entry 3, so it counts as a group and later indexes would not shift, but
    // its name is empty.
    const auto definition = load(R"({"pg":["A","B",3],"p":[
        {"pg":2.0},{"pg":1},{},{"pg":2},
        {"submenuDelimiter":"/"},{"submenuDelimiter":""},{"submenuDelimiter":4}]})");
    EXPECT_EQ(definition->getParameterGroup(0), -1);
    EXPECT_EQ(definition->getParameterGroup(1), 1);
    EXPECT_EQ(definition->getParameterGroup(2), -1);
    EXPECT_EQ(definition->getParameterGroupName(1), "B");
    EXPECT_EQ(definition->getParameterGroupName(2), "");
    EXPECT_EQ(definition->getParameterGroupName(3), "");
    EXPECT_EQ(definition->getParameterGroupName(-1), "");
    EXPECT_EQ(definition->getNumParameterGroups(), 3);
    // Parameters 4 to 6 hold a delimiter, an empty string and a number; the last two both answer
    // 0, meaning no delimiter.
    EXPECT_EQ(definition->getSubmenuDelimiter(4), '/');
    EXPECT_EQ(definition->getSubmenuDelimiter(5), 0);
    EXPECT_EQ(definition->getSubmenuDelimiter(6), 0);
}

TEST(ParametersDefinitionParsing, DisplayTextsComeFromCdOrBothSdKeys)
{
    // An array in "cd" decides alone, even when empty, and one entry that is not a string discards
    // all its texts. Only when "cd" is no array are "sd0" and "sd1" used, and then both must be
    // strings.
    const struct {
        const char* object;
        std::vector<std::string> texts;
    } cases[] = {
        { R"({"cd":["Off","On","Auto"]})", { "Off", "On", "Auto" } },
        { R"({"cd":["Off",1]})", {} },
        { R"({"sd0":"Off","sd1":"On"})", { "Off", "On" } },
        { R"({"sd0":"Off"})", {} },
        { R"({"cd":"x","sd0":"Off","sd1":"On"})", { "Off", "On" } },
        { R"({"cd":[],"sd0":"Off","sd1":"On"})", {} },
        { R"({"sd0":"Off","sd1":2})", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadOne(c.object)->getParameterRecord(0)->displayTexts, c.texts) << c.object;
}

TEST(ParametersDefinitionParsing, AlsoApplyKeepsOnlyIndexesInsideTheList)
{
    // With three parameters the valid indexes are 0 to 2. That drops 5 and -1, the string "0" and
    // the non-integer 1.0 are skipped as well, and 1 and 2 stay in their order.
    const auto definition = load(R"([{"pa":[1,5,-1,"0",1.0,2]},{},{}])");
    EXPECT_EQ(definition->getParameterRecord(0)->alsoApply, (std::vector<std::int32_t> { 1, 2 }));
}

TEST(ParametersDefinitionParsing, CompressedTextLoadsLikeThePlainText)
{
    const std::string text = R"({"pg":["G"],"p":[{"n":"A","id":"a","m":{"t":"x","l":0.5}},{"n":"B","M":["a"]}]})";
    const auto packed = Vudarar::ZlibCodec::deflateFast(text);
    ASSERT_TRUE(packed);
    // The first byte of this zlib stream is 0x78, the letter x. No JSON text can begin with it, so
    // it tells packed text from plain text.
    ASSERT_EQ(packed->front(), 'x');
    const auto plain = load(text);
    const auto compressed = load(*packed);
    EXPECT_EQ(compressed->getNumParameters(), 2);
    EXPECT_EQ(summary(*compressed), summary(*plain));
    EXPECT_EQ(compressed->getNumParameterGroups(), 1);
}

// ---- Alerts -------------------------------------------------------------------

TEST(ParametersDefinitionAlerts, MissingFileIsReportedAndLoadsNothing)
{
    ScopedAlertSink sink;
    Definition definition;
    // Empty text stands for a file that was not found, and so gets its own message instead of a
    // parser error.
    definition.loadFromText("");
    EXPECT_EQ(alertsOf(*sink), (std::vector<Alert> { { "Mervic Engine", "Parameters definition not found" } }));
    EXPECT_EQ(definition.getNumParameters(), 0);
}

TEST(ParametersDefinitionAlerts, InvalidJsonShowsTheParserMessage)
{
    ScopedAlertSink sink;
    // The text ends after a comma, inside the array. The expected message is taken from the parser
    // itself, so the test does not depend on its wording, only on its being passed on unchanged.
    const std::string text = R"([{"n":"a"},)";
    picojson::value ignored;
    std::string expected;
    ASSERT_FALSE(Vudarar::JsonParser::parse(text, ignored, expected));
    const auto definition = load(text);
    EXPECT_EQ(alertsOf(*sink), (std::vector<Alert> { { "Error loading parameters.json", expected } }));
    EXPECT_EQ(definition->getNumParameters(), 0);
}

TEST(ParametersDefinitionAlerts, UnreadableCompressedTextIsReported)
{
    ScopedAlertSink sink;
    // Starts with the two bytes of a zlib header, so the text is taken as compressed and fails
    // while being unpacked, before any JSON is parsed.
    const auto definition = load("x\x9c garbage that is not deflate data");
    ASSERT_EQ(sink->count(), 1u);
    EXPECT_EQ(sink->requests().front().title, Definition::kParseErrorTitle);
    EXPECT_EQ(definition->getNumParameters(), 0);
}

TEST(ParametersDefinitionAlerts, BadDefaultStopsReadingThatParameter)
{
    ScopedAlertSink sink;
    // The bad "d" ends the reading of this parameter only. What is read before it stays, from
    // "hidden" to "tr"; what is read after it keeps its initial value, from "du" to "sd1". The
    // order is the loader's own, since picojson stores object members sorted by key.
    const auto definition = load(R"([{"n":"Gain","hidden":true,"u":"dB","r":"rnd","pg":1,"fl":1,"tr":true,
        "d":"abc","du":"mod","dp":3,"st":9,"pa":[1],"cd":["a","b"],"sd0":"x","sd1":"y"},{"n":"Next","d":0.5}])");
    EXPECT_EQ(alertsOf(*sink), (std::vector<Alert> { { "Error", "Error parsing parameter:Gain" } }));
    const auto* p = definition->getParameterRecord(0);
    EXPECT_TRUE(p->hidden);
    EXPECT_EQ(p->unit, "dB");
    EXPECT_EQ(p->randomGroup, "rnd");
    EXPECT_EQ(p->group, 1);
    EXPECT_TRUE(p->isTrigger);
    // 0 is the initial value of the record. A parameter that merely lacks "d" ends with -1
    // instead, as the test of wrong types shows.
    EXPECT_EQ(p->defaultValue, 0.0f);
    EXPECT_EQ(p->directUid, "");
    EXPECT_EQ(p->directParameter, 0);
    // The switch default of 2 steps is missing as well, because steps are settled after the
    // default value.
    EXPECT_EQ(p->steps, -1);
    EXPECT_TRUE(p->alsoApply.empty());
    EXPECT_TRUE(p->displayTexts.empty());
    EXPECT_FLOAT_EQ(definition->getParameterRecord(1)->defaultValue, 0.5f);
}

TEST(ParametersDefinitionAlerts, BadTargetNumberDropsTheTargetAndTheLaterKeys)
{
    ScopedAlertSink sink;
    const auto definition = load(R"([{"m":[{"t":"a"},{"t":"b","l":"x"},{"t":"c"}],"hidden":true,"d":0.5}])");
    // Nothing follows the colon because this parameter has no "n". The alert is raised once,
    // although the rest of the parameter is skipped with it.
    EXPECT_EQ(alertsOf(*sink), (std::vector<Alert> { { "Error", "Error parsing parameter:" } }));
    const auto* p = definition->getParameterRecord(0);
    // Target "a" was complete before the error, "b" fails on its "l" and "c" is not reached. The
    // keys read after "m" are lost too, so hidden stays false.
    ASSERT_EQ(p->targets.size(), 1u);
    EXPECT_EQ(p->targets.front().uid, "a");
    EXPECT_FALSE(p->hidden);
    EXPECT_EQ(p->defaultValue, 0.0f);
    // Again an initial value: a parameter that is read to its end without "pg" has group -1.
    EXPECT_EQ(p->group, 0);
}

TEST(ParametersDefinitionAlerts, UnknownIdsAreReportedAndSkipped)
{
    ScopedAlertSink sink;
    const auto definition = load(R"({"p":[{"id":"a","M":["nope","b"]},{"id":"b"}],
        "pr":[{"src":"ghost","dst":"phantom","mode":1},{"src":"a","dst":"b","mode":1}]})");
    // Link ids are reported before relation ids, and a relation with two unknown ends reports
    // both, source first. "b" resolves although it comes later in the list, so links are looked up
    // once all ids are known.
    EXPECT_EQ(alertsOf(*sink), (std::vector<Alert> { { kLookupTitle, "nope" }, { kLookupTitle, "ghost" },
                                                     { kLookupTitle, "phantom" } }));
    EXPECT_EQ(definition->getParameterRecord(0)->links, (std::vector<std::uint32_t> { 1 }));
    EXPECT_EQ(definition->getParameterRecord(0)->relations.size(), 1u);
    EXPECT_TRUE(definition->getParameterRecord(1)->relations.empty());

    // The sink is emptied so that only the direct lookup counts: an unknown id both returns -1 and
    // raises an alert.
    sink->clear();
    EXPECT_EQ(definition->getParameterIndex("missing"), -1);
    EXPECT_EQ(alertsOf(*sink), (std::vector<Alert> { { kLookupTitle, "missing" } }));
}

TEST(ParametersDefinitionAlerts, LinksThatCloseACycleAreDroppedAndReported)
{
    // Links are added in list order, and one that would lead back to its own parameter is dropped,
    // with the id it points to reported. In the third case a to b and b to c stand, then c to a
    // and c to b are both refused. The last case reaches c by two paths, which is no cycle, so
    // everything stays.
    const struct {
        const char* list;
        std::vector<std::string> reported;
        std::vector<std::vector<std::uint32_t>> links;
    } cases[] = {
        { R"([{"id":"a","M":["a"]}])", { "a" }, { {} } },
        { R"([{"id":"a","M":["b"]},{"id":"b","M":["a"]}])", { "a" }, { { 1 }, {} } },
        { R"([{"id":"a","M":["b"]},{"id":"b","M":["c"]},{"id":"c","M":["a","b"]}])", { "a", "b" }, { { 1 }, { 2 }, {} } },
        { R"([{"id":"a","M":["b","c"]},{"id":"b","M":["c"]},{"id":"c"}])", {}, { { 1, 2 }, { 2 }, {} } },
    };
    for (const auto& c : cases) {
        // A new sink for each case keeps alerts of one list from being counted for the next.
        ScopedAlertSink sink;
        const auto definition = load(c.list);
        std::vector<std::string> reported;
        for (const auto& alert : alertsOf(*sink)) {
            EXPECT_EQ(alert.first, kLookupTitle) << c.list;
            reported.push_back(alert.second);
        }
        EXPECT_EQ(reported, c.reported) << c.list;
        for (std::size_t i = 0; i < c.links.size(); ++i)
            EXPECT_EQ(definition->getParameterRecord(static_cast<int>(i))->links, c.links[i]) << c.list << " " << i;
    }
}

// ---- Wrong JSON types -----------------------------------------------------------

TEST(ParametersDefinitionParsing, WrongTypesCountAsAbsentAndNeverThrow)
{
    ScopedAlertSink sink;
    std::unique_ptr<Definition> definition;
    ASSERT_NO_THROW(definition = load(R"({"p":[
        {"n":5,"id":6,"cba":"no","fl":1.5,"hidden":"yes","u":3,"r":false,"du":1,"dp":"2","st":"3","pa":"1"},
        {"id":"b","M":[1,"c",null]},
        {"id":"c","canModifyOtherParams":"x","tr":1},
        5],
        "pg":"groups",
        "pr":[3,"x",{"src":"b","dst":"c","mode":"x","delay":"y","endEdit":1},{"src":"b","dst":"c","mode":"x","full":"y"}]})"));
    EXPECT_EQ(sink->count(), 0u);
    // The bare 5 still takes a place as parameter 3 with default fields. Dropping it would shift
    // the index of any parameter behind it.
    ASSERT_EQ(definition->getNumParameters(), 4);
    EXPECT_EQ(definition->getParameterName(0), "");
    EXPECT_EQ(definition->getParameterId(0), "");
    // "cba":"no" is not a boolean, so it counts as absent, and an absent key means automatable.
    EXPECT_TRUE(definition->isParameterAutomatable(0));
    EXPECT_FALSE(definition->getParameterFlag(0, 0));
    const auto* p = definition->getParameterRecord(0);
    EXPECT_FALSE(p->hidden);
    EXPECT_FALSE(p->isSwitch);
    EXPECT_EQ(p->unit, "");
    EXPECT_EQ(p->directParameter, 0);
    EXPECT_EQ(p->steps, -1);
    EXPECT_FLOAT_EQ(p->defaultValue, -1.0f);
    EXPECT_EQ(definition->getParameterRecord(1)->links, (std::vector<std::uint32_t> { 2 }));
    EXPECT_FALSE(definition->canModifyOtherParameters(2));
    EXPECT_EQ(definition->getParameterRecord(3)->targets.size(), 0u);
    EXPECT_EQ(definition->getParameterGroup(3), -1);
    EXPECT_EQ(definition->getNumParameterGroups(), 0);

    const auto& relations = definition->getParameterRecord(1)->relations;
    // The entries 3 and "x" are skipped, but the two objects with valid ends are kept, with mode
    // and delay 0 in place of their wrongly typed values.
    ASSERT_EQ(relations.size(), 2u);
    for (const auto& relation : relations) {
        EXPECT_EQ(relation.destination, 2u);
        EXPECT_EQ(relation.mode, 0u);
        EXPECT_EQ(relation.delay, 0u);
        EXPECT_FALSE(relation.endEdit);
    }
}

TEST(ParametersDefinitionParsing, RelationModesAndDelaysAreReadWhole)
{
    const auto definition = load(R"({"p":[{"id":"s"},{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"},{"id":"e"}],"pr":[
        {"src":"s","dst":"a","mode":257},
        {"src":"s","dst":"b","full":true},
        {"src":"s","dst":"c","full":false,"delay":3},
        {"src":"s","dst":"d"},
        {"src":"s","dst":"e","mode":4,"full":true,"delay":-2,"endEdit":true}]})");
    const auto& relations = definition->getParameterRecord(0)->relations;
    ASSERT_EQ(relations.size(), 5u);
    // 257 stays 0x101 and is not cut to its low byte. Without "mode", "full" gives 1 for true and
    // 2 for false; with both present, "mode" wins. The negative delay -2 becomes 0.
    const struct {
        std::uint32_t destination, mode, delay;
        bool endEdit;
    } expected[] = { { 1, 0x101, 0, false }, { 2, 1, 0, false }, { 3, 2, 3, false }, { 4, 0, 0, false }, { 5, 4, 0, true } };
    for (std::size_t i = 0; i < relations.size(); ++i) {
        EXPECT_EQ(relations[i].destination, expected[i].destination) << i;
        EXPECT_EQ(relations[i].mode, expected[i].mode) << i;
        EXPECT_EQ(relations[i].delay, expected[i].delay) << i;
        EXPECT_EQ(relations[i].endEdit, expected[i].endEdit) << i;
    }
}

// ---- Description queries --------------------------------------------------------

TEST(ParametersDefinitionDescription, IndexesOutsideTheListGiveNeutralAnswers)
{
    const auto definition = load(R"([{"n":"A","id":"a","fl":31,"hidden":true,"r":"g","pg":0}])");
    // One below the range, one just past the single parameter, and one far outside. The parameter
    // sets nearly everything to true, so an answer leaking from index 0 would show.
    for (const int i : { -1, 1, 1000 }) {
        EXPECT_EQ(definition->getParameterName(i), "") << i;
        EXPECT_EQ(definition->getParameterId(i), "") << i;
        EXPECT_FALSE(definition->isParameterAutomatable(i)) << i;
        EXPECT_FALSE(definition->getParameterFlag(i, 0)) << i;
        EXPECT_EQ(definition->getSubmenuDelimiter(i), 0) << i;
        EXPECT_FALSE(definition->isParameterHidden(i)) << i;
        EXPECT_FALSE(definition->canModifyOtherParameters(i)) << i;
        EXPECT_FALSE(definition->isSwitch(i)) << i;
        EXPECT_FALSE(definition->isTrigger(i)) << i;
        EXPECT_EQ(definition->getParameterGroup(i), -1) << i;
        EXPECT_FALSE(definition->isInRandomGroup(i, "*")) << i;
        EXPECT_FALSE(definition->isLinkedParameter(i)) << i;
        EXPECT_EQ(definition->getParameterRecord(i), nullptr) << i;
        // The setter must ignore such an index too, neither writing outside the list nor adding an
        // entry.
        definition->setParameterAutomatable(i, false);
    }
    EXPECT_EQ(definition->getNumParameters(), 1);
}

TEST(ParametersDefinitionDescription, AutomatableAnswersFollowEveryEditWhetherOrNotTheCacheIsFilled)
{
    const auto definition = load(R"([{"cba":false},{},{"cba":true}])");
    // Finds no module for any name. Resolving still runs with it, and the automatable answers must
    // not depend on whether a target was found.
    struct NoModules : ParameterTargetRegistry {
        ParameterTargetModule* findModule(const std::string&) const override { return nullptr; }
    } registry;
    struct Step {
        const char* when;
        void (*cache)(Definition& definition, const ParameterTargetRegistry& registry);
        int index;
        bool automatable;
    };
    // These lambdas capture nothing, so they convert to the plain function pointer held in Step.
    const auto keep = [](Definition&, const ParameterTargetRegistry&) {};
    const auto fill = [](Definition& d, const ParameterTargetRegistry& r) { d.resolveTargets(r); };
    const auto drop = [](Definition& d, const ParameterTargetRegistry&) { d.invalidateTargets(); };
    const Step steps[] = {
        { "before any fill", keep, 0, true },
        { "once filled", fill, 1, false },
        { "filled again", fill, 0, false },
        { "still filled", keep, 2, false },
        { "after invalidation", drop, 2, true },
        { "refilled", fill, 1, true },
    };
    // Follows the three "cba" keys, with the missing one read as true. The steps then take the
    // answers through true true true, true false true, false false true, false false false, false
    // false true and false true true.
    bool expected[] = { false, true, true };
    for (const auto& step : steps) {
        step.cache(*definition, registry);
        definition->setParameterAutomatable(step.index, step.automatable);
        expected[step.index] = step.automatable;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(definition->isParameterAutomatable(i), expected[i]) << step.when << ", parameter " << i;
        // The edit must also reach the kept JSON description, including parameter 1, which had no
        // "cba" key to begin with.
        EXPECT_EQ(definition->getDescription().get<picojson::array>()[static_cast<std::size_t>(step.index)].get("cba")
                      .serialize(),
                  step.automatable ? "true" : "false")
            << step.when;
    }
}

TEST(ParametersDefinitionDescription, RandomGroupsMatchByBytesOrStar)
{
    const auto definition = load(R"([{"r":"Osc"},{},{"r":""}])");
    // Names compare exactly, so case and a trailing blank matter. "*" matches any parameter with a
    // non-empty group, and the empty name does not match even a parameter that has no group.
    const struct {
        int index;
        const char* group;
        bool expected;
    } cases[] = { { 0, "Osc", true }, { 0, "osc", false }, { 0, "*", true }, { 0, "", false }, { 0, "Osc ", false },
                  { 1, "*", false }, { 1, "", false }, { 2, "*", false } };
    for (const auto& c : cases)
        EXPECT_EQ(definition->isInRandomGroup(c.index, c.group), c.expected) << c.index << " " << c.group;
}

// ---- Script globals -------------------------------------------------------------

int globalInt(duk_context* ctx, const std::string& name)
{
    // Duktape pushes undefined when the global does not exist, so there is one value to pop in
    // either case. -100 marks a missing or non-numeric global and cannot be confused with an
    // index.
    duk_get_global_lstring(ctx, name.data(), name.size());
    const int value = duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : -100;
    duk_pop(ctx);
    return value;
}

TEST(ParametersDefinitionGlobals, EachIdEvaluatesToItsIndex)
{
    const auto heap = Vudarar::Script::Heap::create();
    ASSERT_TRUE(heap);
    duk_context* ctx = heap->context();
    const auto definition = load(R"([{"id":"cutoff"},{"id":"dup"},{"n":"no id"},{"id":"dup"},{"id":"res"}])");
    ASSERT_TRUE(definition->defineScriptGlobals(ctx));

    EXPECT_EQ(globalInt(ctx, "cutoff"), 0);
    // "dup" is set for index 1 and again for 3, and the later one stays. The parameter without an
    // id becomes the global with the empty name, hence 2 below.
    EXPECT_EQ(globalInt(ctx, "dup"), 3);
    EXPECT_EQ(globalInt(ctx, "res"), 4);
    EXPECT_EQ(globalInt(ctx, ""), 2);
    // The script sees plain numbers: 0 + 4 * 10 = 40. A protected evaluation returns 0 on success
    // and leaves its result on the stack, which is popped afterwards.
    ASSERT_EQ(duk_peval_string(ctx, "cutoff + res * 10"), 0);
    EXPECT_EQ(duk_get_int(ctx, -1), 40);
    duk_pop(ctx);
}

TEST(ParametersDefinitionGlobals, NoContextOrNoParametersSetsNothing)
{
    const auto definition = load(R"([{"id":"a"}])");
    EXPECT_FALSE(definition->defineScriptGlobals(nullptr));

    // A plain Duktape heap, not the wrapper used elsewhere, so it has to be destroyed by hand at
    // the end.
    duk_context* ctx = duk_create_heap_default();
    ASSERT_NE(ctx, nullptr);
    ScopedAlertSink sink;
    Definition empty;
    empty.loadFromText("");
    // Having nothing to define is a success; only the missing context above is a failure.
    EXPECT_TRUE(empty.defineScriptGlobals(ctx));
    EXPECT_EQ(globalInt(ctx, "a"), -100);
    // The value stack must be left as it was found, since the caller goes on using the same
    // context.
    EXPECT_EQ(duk_get_top(ctx), 0);
    duk_destroy_heap(ctx);
}

TEST(ParametersDefinitionGlobals, AFullHeapFailsWithoutUnwinding)
{
    const auto heap = Vudarar::Script::Heap::create();
    ASSERT_TRUE(heap);
    std::string list = "[";
    for (int i = 0; i < 2000; ++i)
        list += std::string(i ? "," : "") + R"({"id":"parameter_with_a_long_name_)" + std::to_string(i) + R"("})";
    const auto definition = load(list + "]");
    // Setting the limit to what is already in use makes further growth fail, and 2000 long names
    // cannot be stored without it. The call must return false here and not let the script error
    // pass into C++ code.
    heap->setMaxBytes(heap->bytesInUse());
    EXPECT_FALSE(definition->defineScriptGlobals(heap->context()));
    heap->setMaxBytes(Vudarar::Script::Heap::kDefaultMaxBytes);
    // The same context works again once there is memory, so a failed attempt does not spoil the
    // heap and a repeat defines the globals up to the last one.
    EXPECT_TRUE(definition->defineScriptGlobals(heap->context()));
    EXPECT_EQ(globalInt(heap->context(), "parameter_with_a_long_name_1999"), 1999);
}

} // namespace
