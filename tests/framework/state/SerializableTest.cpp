/*
 * Tests Serializable through a small subclass that stores its state and counts how often a parsed
 * value reaches it. State goes out through getStateAsString or saveToFile, plain or
 * zlib-compressed, and comes back through setState or loadFromFile. The count tells a text that
 * was stopped earlier from one that was applied and then refused. The inflate cap is a static
 * setting shared by all Serializable objects, so the test that lowers it must put it back.
 */
#include "framework/state/Serializable.h"
#include "framework/state/ZlibCodec.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using Vudarar::Serializable;
using Vudarar::ZlibCodec;

namespace {

// Keeps whatever state it is given and records what reaches it.
class Recorder : public Serializable {
public:
    picojson::value state { picojson::object() };
    int applied = 0;
    std::vector<std::string> parseErrors;

    void getState(picojson::value& value) override { value = state; }
    // The count rises before the type is looked at, so applied == 0 proves that nothing reached
    // this method at all. Overriding one setState hides the base class's other overloads, and the
    // using line below makes the text ones callable again.
    bool setState(const picojson::value& value) override
    {
        ++applied;
        state = value;
        return value.is<picojson::object>();
    }
    using Serializable::setState;
    void jonParseError(const std::string& message) override { parseErrors.push_back(message); }
};

Recorder withState(const std::string& json)
{
    Recorder r;
    EXPECT_TRUE(r.setState(json));
    // Loading the JSON counts as one application, so the counter goes back to zero for the test.
    r.applied = 0;
    return r;
}

// Restores the cap when the scope ends, also when an assertion leaves the test early. It returns
// to kStateInflateCap and not to the cap found on entry, so an inner guard would undo an outer
// one.
class CapGuard {
public:
    explicit CapGuard(std::size_t cap) { Serializable::setInflateCap(cap); }
    ~CapGuard() { Serializable::setInflateCap(ZlibCodec::kStateInflateCap); }
};

} // namespace

TEST(Serializable, CompressedStateStartsWithXAndRestores)
{
    Recorder source = withState(R"({"a":1,"b":[1,2,3],"c":"text"})");
    const std::string packed = source.getStateAsString(true);
    ASSERT_FALSE(packed.empty());
    // 0x78 is the usual first byte of a zlib stream and also the letter x. The cast matches the
    // type that the comparison expects, whether or not char is signed.
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);

    Recorder target;
    EXPECT_TRUE(target.setState(packed));
    EXPECT_EQ(target.getStateAsString(false), source.getStateAsString(false));
}

TEST(Serializable, CorruptOrTruncatedCompressedStateAppliesNothing)
{
    Recorder source = withState(R"({"a":1,"b":"some text that compresses"})");
    const std::string packed = source.getStateAsString(true);

    // Three kinds of damage follow. A changed first byte means the text no longer starts like zlib
    // data, the cut removes the 4-byte zlib checksum and two bytes before it, and the XOR is sure
    // to change a byte in the middle.
    std::string changedFirst = packed;
    changedFirst[0] = 'y';
    std::string truncated = packed.substr(0, packed.size() - 6);
    std::string corruptBody = packed;
    corruptBody[packed.size() / 2] ^= 0x55;

    for (const auto& text : { changedFirst, truncated, corruptBody }) {
        Recorder target;
        EXPECT_FALSE(target.setState(text));
        EXPECT_EQ(target.applied, 0);
    }
}

TEST(Serializable, InflatesOnlyOnceAndWithinTheCap)
{
    Recorder source = withState(R"({"payload":")" + std::string(4096, 'a') + R"("})");
    const std::string once = source.getStateAsString(true);
    // Inflating this once gives the inner compressed bytes, which are not JSON. Accepting it would
    // take a second inflate.
    const std::string twice = *ZlibCodec::deflateFast(once);

    Recorder doubled;
    EXPECT_FALSE(doubled.setState(twice));
    EXPECT_EQ(doubled.applied, 0);

    {
        // The inflated text is over 4096 bytes and so exceeds 1024, while the compressed text is
        // far shorter. The cap must therefore apply to the output size.
        CapGuard lowered(1024);
        Recorder capped;
        EXPECT_FALSE(capped.setState(once));
        EXPECT_EQ(capped.applied, 0);
    }
    Recorder normal;
    // The same bytes load once the guard is gone, which shows that the cap was the reason for the
    // refusal.
    EXPECT_TRUE(normal.setState(once));
}

TEST(Serializable, ShortAndEmptyTextsAreParsedNotInflated)
{
    Recorder empty;
    EXPECT_FALSE(empty.setState(std::string()));
    // Empty text is refused quietly, without a parse error, unlike the short texts below.
    EXPECT_TRUE(empty.parseErrors.empty());

    // Both begin with the zlib letter, but the single parse error shows that they went to the JSON
    // parser.
    for (const char* text : { "x", "xy" }) {
        Recorder r;
        EXPECT_FALSE(r.setState(std::string(text)));
        EXPECT_EQ(r.parseErrors.size(), 1u) << text;
        EXPECT_EQ(r.applied, 0);
    }
}

TEST(Serializable, RunsTheTransformBeforeApplying)
{
    Recorder r;
    ASSERT_TRUE(r.setState(R"({"a":1})", [](picojson::value& v) {
        // The added member is looked for in the stored state, so the test passes only if the
        // transform ran before the value was handed over.
        v.get<picojson::object>()["added"] = picojson::value(true);
    }));
    EXPECT_TRUE(r.state.get<picojson::object>().at("added").get<bool>());

    Recorder unparsed;
    bool called = false;
    // Text that does not parse gives the transform nothing to work on, so it must not be called.
    EXPECT_FALSE(unparsed.setState("{", [&](picojson::value&) { called = true; }));
    EXPECT_FALSE(called);
}

TEST(Serializable, UpdateValueForKeysReachesEveryDepthAndSkipsNonStrings)
{
    picojson::value root;
    picojson::parse(root, R"({"uid":"a","list":[{"uid":"b"},{"uid":"c","in":{"uid":"d"}}],)"
                          R"("other":{"uid":5,"deep":[[{"uid":"e"}]]},"name":"n"})");
    std::vector<std::string> seen;
    Serializable::updateValueForKeys(root, { "uid", "name" }, [&](std::string& s) {
        seen.push_back(s);
        s += "!";
    });
    // Sorting keeps the test independent of the order in which the tree is walked.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string> { "a", "b", "c", "d", "e", "n" }));
    // The callback gets the string by reference, so its change lands in the tree itself. The uid
    // of 5 never reaches it and keeps its integer type.
    EXPECT_EQ(root.get("list").get<picojson::array>()[1].get("in").get("uid").get<std::string>(), "d!");
    EXPECT_TRUE(root.get("other").get("uid").is<int64_t>());
}

TEST(Serializable, SavesFilesWhole)
{
    Felu::Test::TempDir dir;
    const std::string path = (dir / "state.json").string();
    Recorder source = withState(R"({"b":[1,2],"a":{"c":true}})");
    ASSERT_TRUE(source.saveToFile(path, false));
    EXPECT_EQ(dir.read("state.json"), "{\n\t\"a\":{\n\t\t\"c\":true\n\t},\n\t\"b\":[1,2]\n}");

    Recorder loaded;
    EXPECT_TRUE(loaded.loadFromFile(path));
    EXPECT_EQ(loaded.getStateAsString(false), source.getStateAsString(false));

    // A compressed file is the zlib bytes, which the plain reader refuses.
    ASSERT_TRUE(source.saveToFile(path, true));
    EXPECT_EQ(dir.read("state.json")[0], 'x');
    Recorder refused;
    EXPECT_FALSE(refused.loadFromFile(path));
    // A missing file gives false, just like an unreadable one.
    EXPECT_FALSE(refused.loadFromFile((dir / "missing.json").string()));
}

TEST(Serializable, FailedSaveLeavesTheTargetAndNoTemporaryFile)
{
    Felu::Test::TempDir dir;
    // A target that cannot be replaced, whoever runs the test: a non-empty folder.
    dir.write("state.json/keep", "old");
    Recorder source = withState(R"({"a":1})");
    EXPECT_FALSE(source.saveToFile((dir / "state.json").string(), false));
    EXPECT_EQ(dir.read("state.json/keep"), "old");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    // The one entry is the state.json folder; a leftover temporary file would add a second.
    EXPECT_EQ(entries, 1);
}

TEST(Serializable, SaveIntoMissingFolderFailsWithoutCreatingIt)
{
    Felu::Test::TempDir dir;
    Recorder source = withState(R"({"a":1})");
    EXPECT_FALSE(source.saveToFile((dir / "nope/state.json").string(), false));
    EXPECT_FALSE(std::filesystem::exists(dir / "nope"));
}

TEST(Serializable, RefusesNumbersBeyondDoubleAndTrailingText)
{
    // The first two are valid JSON grammar, but their size is beyond the largest double, about
    // 1.8e308. The third is a complete object with text after it.
    for (const char* text : { R"({"a":1e999})", R"({"a":-1e400})", R"({"a":1} x)" }) {
        Recorder r;
        EXPECT_FALSE(r.setState(std::string(text))) << text;
        EXPECT_EQ(r.parseErrors.size(), 1u) << text;
        EXPECT_EQ(r.applied, 0) << text;
    }
    Felu::Test::TempDir dir;
    // The file path must apply the same number limit as the text path.
    dir.write("huge.json", R"({"a":1e999})");
    Recorder fromFile;
    EXPECT_FALSE(fromFile.loadFromFile((dir / "huge.json").string()));
    EXPECT_EQ(fromFile.applied, 0);
}
