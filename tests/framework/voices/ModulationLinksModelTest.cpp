/*
 * Pins how ModulationLinksModel turns its list of links into a JSON array and back, what it uses
 * for absent or mistyped members, and how its index-based calls answer bad indexes. Most cases
 * feed JSON text through parse and readOne, or write it with stateText, and then check the
 * getters. The last case connects a test source to a test target, to follow how long a removed
 * link model lives while a runtime link still uses it.
 */
#include "framework/voices/ModulationLink.h"
#include "framework/voices/ModulationLinksModel.h"
#include "framework/state/StateJsonWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Vudarar;

namespace {

// picojson::parse returns an error text that is empty on success. The check is an EXPECT because
// an ASSERT cannot leave a function that returns a value, so a caller still gets a value after a
// reported failure.
picojson::value parse(const std::string& text)
{
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error << " in " << text;
    return value;
}

// Reads one link object through a list state of one element.
std::shared_ptr<ModulationLinkModel> readOne(const std::string& object)
{
    ModulationLinksModel links;
    EXPECT_TRUE(links.setState(parse("[" + object + "]")));
    // The shared pointer keeps the model usable after the local list is destroyed on return. It is
    // null when setState dropped the element, so callers assert on it before they read it.
    return links.getLinkModel(0);
}

std::string stateText(ModulationLinksModel& links)
{
    picojson::value state;
    links.getState(state);
    return StateJsonWriter::toText(state);
}

// Answers the same for whatever index it is asked, so the lifetime test depends on the link alone.
class ModulationLinksModelTestTarget : public ModulationTarget {
public:
    ModulationLinksModelTestTarget() : ModulationTarget(4) {}
    float getParameterValue(int) override { return 0.5f; }
    bool isParameterBipolar(int) override { return false; }
};

class ModulationLinksModelTestSource : public ModulationSource {
public:
    using ModulationSource::ModulationSource;
    float getOutputValue(int) override { return 1.0f; }
};

} // namespace

TEST(ModulationLinksModel, WritesTheTwelveKeysWithTheirTypes)
{
    ModulationLinksModel links;
    const int index = links.addLink();
    links.setLinkTarget(index, "osc-1");
    links.setLinkTargetParameter(index, 7);
    links.setLinkSource(index, 2);
    // The integers differ from one another so that crossed keys show: polarity 4 must come out as
    // "t", shaper 3 as "ls", parameter 7 as "p" and source output 2 as "s".
    links.setLinkPolarity(index, 4);
    links.setLinkShaper(index, 3);
    links.setLinkApplyOnce(index, true);
    picojson::value state;
    links.getState(state);
    ASSERT_TRUE(state.is<picojson::array>());
    ASSERT_EQ(state.get<picojson::array>().size(), 1u);
    const picojson::value& object = state.get<picojson::array>()[0];
    ASSERT_TRUE(object.is<picojson::object>());
    EXPECT_EQ(object.get<picojson::object>().size(), 12u);
    for (const char* key : { "t", "ls", "p", "s" })
        EXPECT_TRUE(object.get(key).is<std::int64_t>()) << key;
    // picojson accepts an integer as a double too, so the first check alone would pass for an
    // integer. The second one proves that the number is stored as floating point.
    for (const char* key : { "lsa", "M", "m", "k" }) {
        EXPECT_TRUE(object.get(key).is<double>()) << key;
        EXPECT_FALSE(object.get(key).is<std::int64_t>()) << key;
    }
    for (const char* key : { "x", "e", "o" })
        EXPECT_TRUE(object.get(key).is<bool>()) << key;
    EXPECT_TRUE(object.get("uid").is<std::string>());

    const std::string text = StateJsonWriter::toText(state);
    // Amount, maximum, minimum and "lsa" were not set above, so these texts also pin what addLink
    // starts with. The ".0" matters: without it the number would read back as an integer.
    for (const char* member : { "\"k\":1.0", "\"M\":1.0", "\"m\":0.0", "\"lsa\":1.0", "\"t\":4", "\"ls\":3", "\"p\":7",
                                "\"s\":2", "\"o\":true", "\"uid\":\"osc-1\"" })
        EXPECT_NE(text.find(member), std::string::npos) << member << " in " << text;
}

TEST(ModulationLinksModel, MissingKeysTakeTheirReadingDefaults)
{
    const auto model = readOne("{}");
    ASSERT_NE(model, nullptr);
    // The amount is the default to watch: a read object without "k" gets 0.0, whereas a link made
    // by addLink starts at 1.0, as the end of this test shows.
    EXPECT_EQ(model->getAmount(), 0.0f);
    EXPECT_TRUE(model->getXFlag());
    EXPECT_TRUE(model->isEnabled());
    EXPECT_FALSE(model->isApplyOnce());
    EXPECT_EQ(model->getShaperAmount(), 1.0f);
    EXPECT_EQ(model->getMax(), 1.0f);
    EXPECT_EQ(model->getMin(), 0.0f);
    EXPECT_EQ(model->getPolarity(), 0u);
    EXPECT_EQ(model->getShaper(), 0u);
    EXPECT_EQ(model->getTargetParameter(), 0);
    EXPECT_EQ(model->getSourceOutput(), 0);
    EXPECT_EQ(model->getTargetUid(), "");

    ModulationLinksModel links;
    EXPECT_EQ(links.getLinkAmount(links.addLink()), 1.0f);
}

TEST(ModulationLinksModel, ReadsTheLegacyTargetAndBipolarKeys)
{
    struct Case {
        const char* object;
        const char* uid;
        std::uint32_t polarity;
    };
    // A "uid" wins over "d" only if it is a string, so 5 falls back to "old". A boolean "b"
    // decides the polarity even beside "t": true gives 1 and false gives 0 although "t" is 3. A
    // "b" of another type is passed over and "t" counts again. A "t" of -1 wraps to the largest
    // unsigned 32-bit value.
    const Case cases[] = {
        { R"({"d":"old"})", "old", 0 },
        { R"({"uid":"new","d":"old"})", "new", 0 },
        { R"({"uid":5,"d":"old"})", "old", 0 },
        { R"({"b":true,"t":3})", "", 1 },
        { R"({"b":false,"t":3})", "", 0 },
        { R"({"b":"yes","t":3})", "", 3 },
        { R"({"t":5})", "", 5 },
        { R"({"t":-1})", "", 0xFFFFFFFFu },
    };
    for (const auto& c : cases) {
        const auto model = readOne(c.object);
        ASSERT_NE(model, nullptr) << c.object;
        EXPECT_EQ(model->getTargetUid(), c.uid) << c.object;
        EXPECT_EQ(model->getPolarity(), c.polarity) << c.object;
    }
}

TEST(ModulationLinksModelSanitized, MembersOfTheWrongTypeReadAsMissing)
{
    // Nothing is converted: "e":0 does not disable the link and "o":1 does not switch apply-once
    // on. The integer members refuse floating-point numbers as well, so "p":2.0 reads as 0 and not
    // as 2.
    const auto model = readOne(R"({"k":"abc","e":0,"x":"no","o":1,"lsa":[1],"M":{},"m":null,"p":2.0,"s":"3","ls":1.5})");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getAmount(), 0.0f);
    EXPECT_TRUE(model->isEnabled());
    EXPECT_TRUE(model->getXFlag());
    EXPECT_FALSE(model->isApplyOnce());
    EXPECT_EQ(model->getShaperAmount(), 1.0f);
    EXPECT_EQ(model->getMax(), 1.0f);
    EXPECT_EQ(model->getMin(), 0.0f);
    EXPECT_EQ(model->getTargetParameter(), 0);
    EXPECT_EQ(model->getSourceOutput(), 0);
    EXPECT_EQ(model->getShaper(), 0u);
    // Integers are numbers too.
    EXPECT_EQ(readOne(R"({"k":1})")->getAmount(), 1.0f);
}

TEST(ModulationLinksModel, DropsLinksToParametersOutsideTheMarkSet)
{
    ModulationLinksModel links;
    // Parameters 0 to 127 are kept, so -1 and 128 fall just outside on either side. Elements that
    // are not objects are dropped too, without failing the call. Of six elements "a" and "b"
    // remain, and they close up to indexes 0 and 1.
    ASSERT_TRUE(links.setState(parse(R"([{"p":-1},{"p":127,"uid":"a"},{"p":128},"text",7,{"p":0,"uid":"b"}])")));
    ASSERT_EQ(links.getNumLinks(), 2);
    EXPECT_EQ(links.getLinkTarget(0), "a");
    EXPECT_EQ(links.getLinkTargetParameter(0), 127);
    EXPECT_EQ(links.getLinkTarget(1), "b");
}

TEST(ModulationLinksModel, RefusesAStateThatIsNotAnArray)
{
    ModulationLinksModel links;
    links.addLink();
    links.setLinkTarget(0, "kept");
    // All four texts are valid JSON, so the refusal comes from the type of the root. Even an
    // object with the key "0" does not pass for an array.
    for (const char* text : { R"({"0":{"p":1}})", "3", "null", "\"[]\"" }) {
        EXPECT_FALSE(links.setState(parse(text))) << text;
        ASSERT_EQ(links.getNumLinks(), 1) << text;
        EXPECT_EQ(links.getLinkTarget(0), "kept") << text;
    }
    // A std::string goes to the overload that parses the text itself, and text that breaks off
    // must leave the list as it was too.
    EXPECT_FALSE(links.setState(std::string("[{\"p\":")));
    EXPECT_EQ(links.getNumLinks(), 1);
}

TEST(ModulationLinksModel, WriteReadWriteGivesIdenticalText)
{
    ModulationLinksModel links;
    for (int i = 0; i < 3; ++i) {
        const int index = links.addLink();
        links.setLinkTarget(index, "module-" + std::to_string(i));
        links.setLinkTargetParameter(index, 10 + i);
        links.setLinkSource(index, i);
        // Values such as 0.1 and 1/3 have no exact binary form, so the text needs enough digits to
        // give the same float again.
        links.setLinkAmount(index, 0.1f * static_cast<float>(i + 1));
        links.setLinkMin(index, 0.123456789f);
        links.setLinkMax(index, 0.987654321f);
        links.setLinkPolarity(index, static_cast<std::uint32_t>(i + 2));
        links.setLinkShaper(index, static_cast<std::uint32_t>(i * 5));
        links.setLinkShaperAmount(index, 1.0f / 3.0f);
        // Each flag differs on another link: only link 1 is disabled, only link 2 has the X flag
        // and only link 0 applies once. A flag written to the wrong key or link changes the text.
        links.enableLink(index, i != 1);
        links.setLinkXFlag(index, i == 2);
        links.setLinkApplyOnce(index, i == 0);
    }
    const std::string first = stateText(links);
    ModulationLinksModel copy;
    ASSERT_TRUE(copy.setState(first));
    EXPECT_EQ(stateText(copy), first);
}

TEST(ModulationLinksModel, NeverWritesTheSourceUid)
{
    ModulationLinksModel links;
    links.addLink();
    links.getLinkModel(0)->setSourceUid("modulator-9");
    const std::string text = stateText(links);
    // The search is for the value, so it would be found under whatever key it was written.
    EXPECT_EQ(text.find("modulator-9"), std::string::npos);
    const auto model = readOne(R"({"p":1,"sourceUid":"x","su":"y"})");
    EXPECT_EQ(model->getSourceUid(), "");
}

TEST(ModulationLinksModel, RefusesIndexesOutsideTheList)
{
    ModulationLinksModel links;
    links.addLink();
    links.setLinkAmount(0, 0.5f);
    // One index below the list, one just past its end and one far outside.
    for (const int index : { -1, 1, 1000 }) {
        links.setLinkAmount(index, 0.25f);
        links.setLinkTarget(index, "x");
        links.enableLink(index, false);
        links.removeLink(index);
        // Getters answer fixed defaults for a bad index, and these are not the values of link 0,
        // whose amount is 0.5.
        EXPECT_EQ(links.getLinkAmount(index), 1.0f) << index;
        EXPECT_EQ(links.getLinkTarget(index), "") << index;
        EXPECT_TRUE(links.isLinkEnabled(index)) << index;
        EXPECT_EQ(links.getLinkStamp(index), 0u) << index;
        EXPECT_EQ(links.getLinkModel(index), nullptr) << index;
    }
    EXPECT_EQ(links.getNumLinks(), 1);
    EXPECT_EQ(links.getLinkAmount(0), 0.5f);
    EXPECT_TRUE(links.isLinkEnabled(0));
}

TEST(ModulationLinksModel, ListOperationsKeepCreationOrder)
{
    ModulationLinksModel links;
    const char* targets[] = { "a", "b", "a", "c" };
    for (const char* target : targets)
        links.setLinkTarget(links.addLink(), target);
    EXPECT_EQ(links.getNumItems(), 4);
    EXPECT_TRUE(links.hasLinkToTarget("a"));
    // Targets are compared as whole strings, so "ab" does not match "a".
    EXPECT_FALSE(links.hasLinkToTarget("ab"));
    // The links at positions 0 and 2 go, which leaves "b" and "c" at 0 and 1.
    EXPECT_EQ(links.removeLinksToTarget("a"), 2);
    ASSERT_EQ(links.getNumLinks(), 2);
    EXPECT_EQ(links.getLinkTarget(0), "b");
    links.removeLink(0);
    EXPECT_EQ(links.getLinkTarget(0), "c");
    // Zero is the stamp answered for a bad index, so a real link must have a larger one.
    EXPECT_GT(links.getLinkStamp(0), 0u);
    links.clearLinks();
    EXPECT_EQ(links.getNumLinks(), 0);
}

TEST(ModulationLinksModelSanitized, KeepsARemovedModelUntilNoRuntimeLinkHoldsIt)
{
    // The source takes a pointer to the pool, so the pool is declared first and destroyed after
    // it.
    ModulationLinkPool pool;
    pool.grow(4);
    ModulationLinksModel links;
    links.addLink();
    links.setLinkTargetParameter(0, 1);
    ModulationLinksModelTestSource source(&pool);
    ModulationLinksModelTestTarget target;
    ModulationLink* link = source.connectLink(&target, links, 0);
    ASSERT_NE(link, nullptr);
    // A weak pointer watches the model without owning it; a shared one would keep it alive and the
    // last check could not hold.
    const std::weak_ptr<ModulationLinkModel> model = links.getLinkModel(0);

    // Removal takes the model off the list but keeps it as retired, because the runtime link still
    // uses it.
    links.removeLink(0);
    EXPECT_EQ(links.getNumLinks(), 0);
    EXPECT_EQ(links.getNumRetiredModels(), 1u);
    EXPECT_FALSE(model.expired());

    // Disconnecting frees nothing by itself. The model goes when collectRetiredModels runs
    // afterwards.
    link->disconnect();
    EXPECT_FALSE(model.expired());
    links.collectRetiredModels();
    EXPECT_EQ(links.getNumRetiredModels(), 0u);
    EXPECT_TRUE(model.expired());
}
