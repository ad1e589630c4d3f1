/*
 * Checks how a JSON parameter list becomes a table of names, automation permissions and kinds,
 * first from a text handed straight to the reader, then from content on disk. One list of elements
 * with their expected answers serves both halves: it is joined into a JSON array, read by one
 * route or another, and compared position by position. The content tests write their files before
 * they construct the table, because the constructor does the reading, and a recording sink shows
 * how many alerts it raised. A refused text leaves an empty table and a reason.
 */
#include "shell/product/EngineParameters.h"
#include "shell/product/ProductHolders.h"
#include "shell/product/ProductPaths.h"

#include "framework/state/ZlibCodec.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Felu::Test::ContentFile;
using Felu::Test::ScopedAlertSink;
using Felu::Test::TempDir;

// A parameter table read from a text instead of the content.
class ParametersFromText : public Vor::EngineParameters {
public:
    // The base is built empty before `result` is initialised, so readFromText fills a finished
    // table, and its answer, success and reason, is kept beside it.
    explicit ParametersFromText(const std::string& text) : result(readFromText(text)) {}
    std::pair<bool, std::string> result;
};

// Also asks for kind -1 and for kNumKinds itself, so a table that answers true out of range yields
// an extra member and fails the comparison with the expected set.
std::set<int> kindsOf(const Vor::EngineParameters& parameters, int index)
{
    std::set<int> kinds;
    for (int kind = -1; kind <= Vudarar::MervicParametersDescription::kNumKinds; ++kind)
        if (parameters.hasParameterKind(index, kind))
            kinds.insert(kind);
    return kinds;
}

struct Row {
    const char* element;
    const char* name;
    bool automatable;
    std::set<int> kinds;
};

// The bits of `fl` do not map straight to kind numbers: 2, 4, 8 and 16 give kinds 0 to 3, and 1
// gives kind 4. So 6 is 2 + 4 and reads as kinds 0 and 1, while 31 has all five. Without `cba` a
// parameter is automatable, and without `n` its name is empty.
const std::vector<Row>& readerRows()
{
    static const std::vector<Row> rows = {
        { R"({"n":"A","fl":31})", "A", true, { 0, 1, 2, 3, 4 } },
        { R"({"fl":6})", "", true, { 0, 1 } },
        { R"({"fl":0})", "", true, {} },
        { R"({})", "", true, {} },
        { R"({"cba":false,"n":"B"})", "B", false, {} },
        { R"({"fl":1})", "", true, { 4 } },
        { R"({"fl":8,"n":"C","cba":true})", "C", true, { 2 } },
        { R"({"fl":16})", "", true, { 3 } },
    };
    return rows;
}

// The list starts as the single character `[`, so a size above 1 means an element is already in it
// and a comma is due.
std::string rowsAsList()
{
    std::string list = "[";
    for (const Row& row : readerRows())
        list += std::string(list.size() > 1 ? "," : "") + row.element;
    return list + "]";
}

void expectRows(const Vor::EngineParameters& parameters)
{
    const auto& rows = readerRows();
    ASSERT_EQ(parameters.getNumParameters(), static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int index = static_cast<int>(i);
        EXPECT_EQ(parameters.getParameterName(index), rows[i].name) << rows[i].element;
        EXPECT_EQ(parameters.canBeAutomated(index), rows[i].automatable) << rows[i].element;
        EXPECT_EQ(parameters.isParameterAutomatable(index), rows[i].automatable) << rows[i].element;
        EXPECT_EQ(kindsOf(parameters, index), rows[i].kinds) << rows[i].element;
        for (int flag = 0; flag < Vudarar::MervicParametersDescription::kNumDisplayFlags; ++flag)
            EXPECT_EQ(parameters.getParameterFlag(index, flag), rows[i].kinds.count(flag) != 0) << rows[i].element;
        // Flag 4 stays false even for `fl` 31 and 1, whose sets hold kind 4: that kind is no
        // display flag.
        EXPECT_FALSE(parameters.getParameterFlag(index, 4)) << rows[i].element;
    }
}

TEST(EngineParameters, ReadsNamesPermissionsAndKindsOfEachElementByPosition)
{
    ParametersFromText parameters(rowsAsList());
    EXPECT_TRUE(parameters.result.first);
    EXPECT_EQ(parameters.result.second, "");
    expectRows(parameters);
}

TEST(EngineParameters, ReadsTheSameTableFromARootListAndFromMemberP)
{
    ParametersFromText fromObject(R"({"c":{"x":1},"p":)" + rowsAsList() + "}");
    EXPECT_TRUE(fromObject.result.first);
    expectRows(fromObject);
}

TEST(EngineParameters, AnswersEmptyAndFalseOutsideTheTable)
{
    ParametersFromText parameters(rowsAsList());
    const int count = parameters.getNumParameters();
    // `count` is the first index past the table, so it catches a bound that is off by one, which
    // -1000 would not.
    for (int index : { count, count + 1, -1, -1000 }) {
        EXPECT_EQ(parameters.getParameterName(index), "") << index;
        EXPECT_FALSE(parameters.canBeAutomated(index)) << index;
        for (int kind = -1; kind <= 5; ++kind)
            EXPECT_FALSE(parameters.hasParameterKind(index, kind)) << index << " " << kind;
    }
    EXPECT_EQ(parameters.getNumParameters(), count) << "queries never add records";
    for (int index = 0; index < count; ++index)
        EXPECT_FALSE(parameters.hasParameterKind(index, 5));
}

TEST(EngineParameters, KeepsIndexAndDefaultsOfElementsWithMembersOfTheWrongType)
{
    // Elements 0 to 4 keep their places, even 7 and null, so F stays at index 5. 2.0 does not pass
    // for the integer 2, which would give kind 0, nor true for 1, which would give kind 4, and
    // neither "no" nor 0 switches automation off.
    ParametersFromText parameters(
        R"([{"n":5,"fl":"x","cba":"no"},{"n":"B","fl":2.0},7,null,{"n":["A"],"cba":0,"fl":true},{"n":"F","fl":4}])");
    EXPECT_TRUE(parameters.result.first);
    ASSERT_EQ(parameters.getNumParameters(), 6);
    for (int index = 0; index < 5; ++index) {
        EXPECT_TRUE(parameters.canBeAutomated(index)) << index;
        EXPECT_TRUE(kindsOf(parameters, index).empty()) << index;
    }
    EXPECT_EQ(parameters.getParameterName(0), "");
    EXPECT_EQ(parameters.getParameterName(1), "B");
    EXPECT_EQ(parameters.getParameterName(4), "");
    EXPECT_EQ(parameters.getParameterName(5), "F");
    EXPECT_EQ(kindsOf(parameters, 5), std::set<int>({ 1 }));
}

TEST(EngineParameters, RefusesTextsWithoutAParameterListAndKeepsTheTableEmpty)
{
    // Syntax errors come first, then valid JSON whose root is neither a list nor an object with a
    // list in `p`. The second text holds a complete list before the stray `x` and is still refused
    // as a whole.
    const char* texts[] = {
        "[{\"n\":\"A\"},",          // cut short
        "{\"p\":[{\"n\":\"A\"}]} x", // trailing text
        "",                         // nothing
        "5",
        "\"p\"",
        "null",
        "true",
        "{}",
        "{\"p\":{\"n\":\"A\"}}",
        "{\"p\":null}",
        "{\"p\":\"[]\"}",
        "{\"q\":[{\"n\":\"A\"}]}",
    };
    for (const char* text : texts) {
        ParametersFromText parameters(text);
        EXPECT_FALSE(parameters.result.first) << text;
        EXPECT_FALSE(parameters.result.second.empty()) << text;
        EXPECT_EQ(parameters.getNumParameters(), 0) << text;
        EXPECT_EQ(parameters.getParameterName(0), "") << text;
    }
}

TEST(EngineParameters, ReadsAnEmptyListAsNoParameters)
{
    for (const char* text : { "[]", "{\"p\":[]}" }) {
        ParametersFromText parameters(text);
        EXPECT_TRUE(parameters.result.first) << text;
        EXPECT_EQ(parameters.getNumParameters(), 0) << text;
    }
}

// ---------------------------------------------------------------------------
// Reading from the content

class EngineParametersContent : public ::testing::Test {
protected:
    std::string dataPath() const { return Vor::contentPathOf(folder.str(), Vor::Product::kDataFileName); }
    void writeContent(const std::vector<ContentFile>& files) const
    {
        Felu::Test::writeFolderTree(folder / Vor::Product::kDataFileName, files);
    }
    // The sink counts from its last clear(), so a caller that may have raised alerts earlier
    // clears it first. The count is asserted before the first request is indexed.
    void expectOneAlert(const std::string& message)
    {
        const auto requests = alerts->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, "Mervic Engine");
        EXPECT_EQ(requests[0].message, message);
        EXPECT_EQ(requests[0].kind, Vudarar::AlertKind::Note);
        EXPECT_EQ(requests[0].buttons.size(), 1u);
    }

    ScopedAlertSink alerts;
    TempDir folder;
};

TEST_F(EngineParametersContent, ReadsAFolderNamedLikeTheDataFile)
{
    writeContent({ { "parameters.json", rowsAsList() } });
    Vor::EngineParameters parameters(dataPath());
    EXPECT_EQ(alerts->count(), 0u);
    expectRows(parameters);
}

TEST_F(EngineParametersContent, ReadsACompressedFileLikeThePlainOne)
{
    const auto packed = Vudarar::ZlibCodec::deflateFast(rowsAsList());
    ASSERT_TRUE(packed.has_value());
    // `x` is the usual first byte of a zlib stream, while the plain list starts with `[`; without
    // this check the test could pass on uncompressed text.
    ASSERT_EQ(packed->front(), 'x');
    writeContent({ { "parameters.json", *packed } });
    Vor::EngineParameters parameters(dataPath());
    EXPECT_EQ(alerts->count(), 0u);
    expectRows(parameters);
}

TEST_F(EngineParametersContent, ReadsAPackedContainer)
{
    // The same path is now one packed file instead of a folder, so the constructor has to tell the
    // two apart by what it finds there.
    ASSERT_TRUE(Felu::Test::writeContainer(dataPath(), { { "parameters.json", rowsAsList() } }));
    Vor::EngineParameters parameters(dataPath());
    EXPECT_EQ(alerts->count(), 0u);
    expectRows(parameters);
}

TEST_F(EngineParametersContent, ReadsAPathWithSpacesAndATrailingSeparator)
{
    const auto spaced = folder / "FELU Viruz" / "data.mvcz";
    Felu::Test::writeFolderTree(spaced, { { "parameters.json", rowsAsList() } });
    Vor::EngineParameters parameters(spaced.string() + "/");
    EXPECT_EQ(alerts->count(), 0u);
    expectRows(parameters);
}

TEST_F(EngineParametersContent, AlertsOnceAndStaysEmptyForEachFailure)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> prepare;
        std::function<std::string(const std::string& path)> message;
    };
    // A FIFO exists but is neither a folder nor a regular file, so it gets another message than a
    // missing path. An absent parameters.json and a zero-length one share one message, and so does
    // a folder with nothing in it.
    const Case cases[] = {
        { "nothing at the path", [](const std::string&) {},
          [](const std::string& path) { return "File " + path + " is missing"; } },
        { "no file system opens", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
          [](const std::string& path) { return path + ": empty or missing"; } },
        { "no parameters.json",
          [](const std::string& path) { Felu::Test::writeFolderTree(path, { { "other.json", "[]" } }); },
          [](const std::string& path) { return "parameters.json in " + path + ": empty or missing"; } },
        { "empty parameters.json",
          [](const std::string& path) { Felu::Test::writeFolderTree(path, { { "parameters.json", "" } }); },
          [](const std::string& path) { return "parameters.json in " + path + ": empty or missing"; } },
        { "empty folder", [](const std::string& path) { std::filesystem::create_directories(path); },
          [](const std::string& path) { return "parameters.json in " + path + ": empty or missing"; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const std::string path = Vor::contentPathOf(root.str(), Vor::Product::kDataFileName);
        c.prepare(path);
        alerts->clear();
        Vor::EngineParameters parameters(path);
        expectOneAlert(c.message(path));
        EXPECT_EQ(parameters.getNumParameters(), 0);
    }
}

TEST_F(EngineParametersContent, AlertsOnceWithTheFileAndTheReasonForAFileWithoutAList)
{
    const char* texts[] = { "[{\"n\":\"A\"}", "42", "{\"p\":{}}", "{\"n\":\"A\"}", "null" };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TempDir root;
        const std::string path = Vor::contentPathOf(root.str(), Vor::Product::kDataFileName);
        Felu::Test::writeFolderTree(path, { { "parameters.json", text } });
        // Reads the same text without the content, which yields the reason the alert must carry
        // after the file and path; the parser's wording is thus not fixed here.
        ParametersFromText expected(text);
        alerts->clear();
        Vor::EngineParameters parameters(path);
        expectOneAlert("parameters.json in " + path + ": " + expected.result.second);
        EXPECT_EQ(parameters.getNumParameters(), 0);
    }
}

} // namespace
