/*
 * Checks how a JSON plugin description answers its getters and how MervicPluginDescription loads
 * that JSON from storage. The first tests build descriptions straight from text with describe()
 * and compare answers as strings made by show(), which lets one table hold getters of different
 * return types. The loading tests share a fixture that writes files into a temp folder and records
 * alerts, so both the answers and the messages to the user can be checked. A key that is missing
 * and a key of the wrong JSON type are expected to lead to the same fallback.
 */
#include "engine/content/MervicPluginDescription.h"
#include "framework/state/JsonHelpers.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/state/ZlibCodec.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using Felu::Test::ContentFile;
using Felu::Test::TempDir;
using Vudarar::JsonPluginDescription;

namespace {

// The show() overloads turn a getter's answer into comparable text, chosen by its return type.
// They must stand above getter(): for types such as bool or std::string, argument-dependent lookup
// would not find an overload declared later in this namespace. Without the bool overload a flag
// would be promoted to int and print as 1 or 0.
std::string show(bool value) { return value ? "true" : "false"; }
std::string show(int32_t value) { return std::to_string(value); }
std::string show(float value)
{
    // A stream drops trailing zeros, so 6.0 prints as "6" and -60.5 as "-60.5"; std::to_string
    // would give "6.000000" and miss the table's answers.
    std::ostringstream out;
    out << value;
    return out.str();
}
std::string show(const std::string& value) { return value; }
// Joins with commas in list order and keeps duplicates, so ["b","a","b"] becomes "b,a,b" and an
// empty list becomes "".
std::string show(const std::vector<std::string>& list)
{
    std::string text;
    for (const auto& item : list)
        text += (text.empty() ? "" : ",") + item;
    return text;
}
// Writes each meter as name/target/channel and ends it with a semicolon, so a dropped, reordered
// or defaulted meter shows up in the text.
std::string show(const std::vector<Vudarar::VuMeterDescription>& meters)
{
    std::string text;
    for (const auto& meter : meters)
        text += meter.name + "/" + meter.target + "/" + std::to_string(meter.channel) + ";";
    return text;
}

using Getter = std::function<std::string(const JsonPluginDescription&)>;
// Wraps a getter in a std::function of one common type. Result is deduced from the member pointer
// and selects the show() overload; only const getters without arguments fit.
template <typename Result>
Getter getter(Result (JsonPluginDescription::*method)() const)
{
    return [method](const JsonPluginDescription& d) { return show((d.*method)()); };
}

JsonPluginDescription describe(const std::string& json) { return JsonPluginDescription(json); }

// The default list as show() joins it, so both content and order are compared.
const char* const kDefaultCanDo = "receiveVstEvents,receiveVstMidiEvent,sendVstEvents,sendVstMidiEvent,"
                                  "receiveVstTimeInfo,conformsToWindowRules";

// Packs a description so that a loading test can store it compressed and expect the loader to
// inflate it.
std::string zlibOfPluginDescription(const std::string& text) { return *Vudarar::ZlibCodec::deflateFast(text); }

} // namespace

// Asks each getter three times: with its key absent, with a usable value, and with a value of
// another JSON type. The third answer must equal the first, so a wrong type falls back instead of
// being converted.
TEST(PluginDescription, AnswersEveryKeyWhenAbsentPresentOrOfAnotherType)
{
    using D = JsonPluginDescription;
    struct Case {
        const char* key;
        const char* present;
        // A JSON value that the getter must refuse, for example 4.0 for an integer or 1 for a
        // flag.
        const char* otherType;
        Getter get;
        // Expected both for "{}" and for the refused value.
        std::string absentAnswer;
        std::string presentAnswer;
    };
    // In every row the present answer differs from the absent one, otherwise a getter that ignored
    // its key would pass. Integer getters refuse 2.0, while the float getter for
    // outputLevelScaling takes the integer 2. The vuMeters row drops the item 7, which is no
    // object, and reads a missing channel as 0. Some keys appear twice because two getters depend
    // on them: modulatorsRate also answers getControlRate, and pitchBendRange answers both bend
    // directions.
    const Case cases[] = {
        { "canDo", R"(["b","a","b"])", R"("receiveVstEvents")", getter(&D::getCanDoList), kDefaultCanDo, "b,a,b" },
        { "vstid", R"("ABCD")", "5", getter(&D::getVstId), "", "ABCD" },
        { "isSynth", "false", "0", getter(&D::isSynth), "true", "false" },
        { "name", R"("Engine")", "true", getter(&D::getName), "", "Engine" },
        { "productName", R"("Product")", "[]", getter(&D::getProductName), "", "Product" },
        { "vendorName", R"("Vendor")", "{}", getter(&D::getVendorName), "", "Vendor" },
        { "vendorVersion", "7", "7.5", getter(&D::getVendorVersion), "1", "7" },
        { "patchFormatVersion", "3", R"("3")", getter(&D::getPatchFormatVersion), "1", "3" },
        { "numInputs", "2", "null", getter(&D::getNumInputs), "0", "2" },
        { "numOutputs", "4", "4.0", getter(&D::getNumOutputs), "2", "4" },
        { "numPrograms", "8", "true", getter(&D::getNumPrograms), "1", "8" },
        { "hasMidiOut", "false", R"("false")", getter(&D::hasMidiOut), "true", "false" },
        { "pluginCategory", "1", "[1]", getter(&D::getPluginCategory), "2", "1" },
        { "tailSize", "44100", "1.5", getter(&D::getTailSize), "0", "44100" },
        { "initialDelay", "64", "{}", getter(&D::getInitialDelay), "0", "64" },
        { "hasInputVu", "true", "1", getter(&D::hasInputVu), "false", "true" },
        { "hasOutputVu", "true", "1", getter(&D::hasOutputVu), "false", "true" },
        { "vuMeterRefreshMs", "30", "30.0", getter(&D::getVuMeterRefreshMs), "50", "30" },
        { "vuMeterPeakHoldMs", "500", "false", getter(&D::getVuMeterPeakHoldMs), "1000", "500" },
        { "vuMeterDbMode", "true", "1", getter(&D::getVuMeterDbMode), "false", "true" },
        { "vuMeterDbMin", "-60.5", R"("-60")", getter(&D::getVuMeterDbMin), "-96", "-60.5" },
        { "vuMeterDbMax", "6.0", "[]", getter(&D::getVuMeterDbMax), "0", "6" },
        { "vuMeters", R"([{"name":"L","target":"out","channel":1},{"target":"in","name":"R"},7])",
          R"({"name":"L","target":"out"})", getter(&D::getVuMeters), "", "L/out/1;R/in/0;" },
        { "numDecimators", "2", "2.0", getter(&D::getNumDecimators), "0", "2" },
        { "editorWidth", "800", "800.0", getter(&D::getEditorWidth), "100", "800" },
        { "editorHeight", "600", R"("600")", getter(&D::getEditorHeight), "100", "600" },
        { "editorMinWidth", "640", "640.5", getter(&D::getEditorMinWidth), "100", "640" },
        { "editorMinHeight", "480", "null", getter(&D::getEditorMinHeight), "100", "480" },
        { "initialPreset", R"("init.mvcp")", "1", getter(&D::getInitialPreset), "", "init.mvcp" },
        { "hasJavascriptSupport", "true", R"("yes")", getter(&D::hasJavascriptSupport), "false", "true" },
        { "useCompression", "true", "1", getter(&D::useCompression), "false", "true" },
        { "wantsPanelPresetNotifications", "true", "1", getter(&D::wantsPanelPresetNotifications), "false",
          "true" },
        { "modulatorsRate", "32", "32.0", getter(&D::getModulatorsRate), "128", "32" },
        { "modulatorsRate", "32", "32.0", getter(&D::getControlRate), "128", "32" },
        { "controlRate", "64", "64.0", getter(&D::getControlRate), "128", "64" },
        { "midiNoteDisplayOffset", "-2", "-2.0", getter(&D::getMidiNoteDisplayOffset), "0", "-2" },
        { "midiNoteDisplayOffset", "-2", R"("-2")", getter(&D::getMidiNoteDisplayOffset), "0", "-2" },
        { "pitchBendRangeUp", "7", "7.0", getter(&D::getPitchBendRangeUp), "12", "7" },
        { "pitchBendRangeDown", "5", "5.0", getter(&D::getPitchBendRangeDown), "12", "5" },
        { "pitchBendRange", "2", "2.0", getter(&D::getPitchBendRangeUp), "12", "2" },
        { "pitchBendRange", "2", "2.0", getter(&D::getPitchBendRangeDown), "12", "2" },
        { "maxCrossInstancesNotesCount", "256", "256.0", getter(&D::getMaxCrossInstancesNotesCount), "128", "256" },
        { "inputLevelScaling", "0.5", R"("0.5")", getter(&D::getInputLevelScaling), "1", "0.5" },
        { "outputLevelScaling", "2", "true", getter(&D::getOutputLevelScaling), "1", "2" },
    };
    for (const auto& c : cases) {
        // Holds the quoted key with its colon, so adding a value and braces gives a whole object
        // such as {"vstid": "ABCD"}.
        const std::string key = std::string("\"") + c.key + "\": ";
        EXPECT_EQ(c.get(describe("{}")), c.absentAnswer) << c.key << " absent";
        EXPECT_EQ(c.get(describe("{" + key + c.present + "}")), c.presentAnswer) << c.key << " present";
        EXPECT_EQ(c.get(describe("{" + key + c.otherType + "}")), c.absentAnswer) << c.key << " " << c.otherType;
    }
}

// A description that has loaded nothing must answer like one parsed from "{}", so callers can use
// it even after a failed load.
TEST(PluginDescription, WithoutAFileEveryGetterAnswersItsDefault)
{
    const MervicPluginDescription empty;
    EXPECT_EQ(empty.getName(), "");
    EXPECT_EQ(empty.getVstId(), "");
    // An id shorter than four characters packs to 0, so a missing vstid gives 0 too.
    EXPECT_EQ(Vudarar::packFourCharacterId(empty.getVstId()), 0u);
    EXPECT_EQ(empty.getNumInputs(), 0);
    EXPECT_EQ(empty.getNumOutputs(), 2);
    // Indexes count from 0 but the names count from 1.
    EXPECT_EQ(empty.getOutputName(0), "Out1");
    EXPECT_EQ(empty.getOutputName(1), "Out2");
    EXPECT_TRUE(empty.isSynth());
    EXPECT_TRUE(empty.hasMidiOut());
    EXPECT_EQ(empty.getPluginCategory(), 2);
    EXPECT_EQ(empty.getNumPrograms(), 1);
    EXPECT_EQ(empty.getEditorWidth(), 100);
    EXPECT_EQ(empty.getEditorHeight(), 100);
    EXPECT_EQ(empty.getEditorMinWidth(), 100);
    EXPECT_EQ(empty.getEditorMinHeight(), 100);
    EXPECT_EQ(empty.getControlRate(), 128);
    EXPECT_EQ(empty.getPitchBendRangeUp(), 12);
    EXPECT_EQ(empty.getPitchBendRangeDown(), 12);
    EXPECT_FLOAT_EQ(empty.getVuMeterDbMin(), -96.0f);
    EXPECT_FLOAT_EQ(empty.getVuMeterDbMax(), 0.0f);
    EXPECT_EQ(show(empty.getCanDoList()), kDefaultCanDo);
    EXPECT_FALSE(empty.useCompression());
    EXPECT_EQ(empty.getInitialPreset(), "");
    EXPECT_TRUE(empty.dataFolder.empty());
}

// Checks the order in which getters try their keys before they settle on the fixed default.
TEST(PluginDescription, FollowsItsFallbackChains)
{
    // The minimum size follows the editor size when its own key is missing; only without both does
    // it become 100.
    EXPECT_EQ(describe(R"({"editorWidth": 800})").getEditorMinWidth(), 800);
    EXPECT_EQ(describe(R"({"editorHeight": 700})").getEditorMinHeight(), 700);
    // Both rate getters try modulatorsRate first, then controlRate, then 128. With one key present
    // they agree on it, and with both present 32 wins over 64 for either getter.
    const auto control = describe(R"({"controlRate": 64})");
    EXPECT_EQ(control.getModulatorsRate(), 64);
    EXPECT_EQ(control.getControlRate(), 64);
    const auto both = describe(R"({"controlRate": 64, "modulatorsRate": 32})");
    EXPECT_EQ(both.getModulatorsRate(), 32);
    EXPECT_EQ(both.getControlRate(), 32);
    // The key for one direction beats the shared pitchBendRange, so up answers 7 while down, which
    // has no key of its own, answers 2.
    const auto bend = describe(R"({"pitchBendRange": 2, "pitchBendRangeUp": 7})");
    EXPECT_EQ(bend.getPitchBendRangeUp(), 7);
    EXPECT_EQ(bend.getPitchBendRangeDown(), 2);
    // A value of the wrong type counts as absent at its own step and the chain goes on: the real
    // 7.0 is refused, so up answers the shared 2, and 12 only when that is missing as well.
    EXPECT_EQ(describe(R"({"pitchBendRange": 2, "pitchBendRangeUp": 7.0})").getPitchBendRangeUp(), 2);
    EXPECT_EQ(describe(R"({"pitchBendRangeUp": 7.0})").getPitchBendRangeUp(), 12);
}

TEST(PluginDescription, AnswersListsNamesAndKeyedValues)
{
    // An empty array is a valid answer and does not bring back the default list.
    EXPECT_TRUE(describe(R"({"canDo": []})").getCanDoList().empty());
    EXPECT_TRUE(describe(R"({"vuMeters": {"name": "L"}})").getVuMeters().empty());
    const auto empty = describe("{}");
    // The name is built from the index alone: 9 gives "Out10" although this description has only
    // the default two outputs.
    EXPECT_EQ(empty.getOutputName(9), "Out10");
    EXPECT_EQ(empty.getInputName(0), "In1");

    const auto keyed = describe(R"({"big": 8589934592, "flag": true, "text": "t", "real": 0.25, "int": 3})");
    // 8589934592 is 2 to the power 33, so the keyed getter must carry 64 bits.
    EXPECT_EQ(keyed.getInt("big", 0), 8589934592LL);
    EXPECT_EQ(keyed.getInt("real", -1), -1);
    EXPECT_TRUE(keyed.getBool("flag", false));
    EXPECT_TRUE(keyed.getBool("absent", true));
    EXPECT_EQ(keyed.getString("text", "d"), "t");
    // Keyed getters do not convert either: the integer 3 is no string and yields the default. The
    // one widening allowed here is an integer read through getFloat.
    EXPECT_EQ(keyed.getString("int", "d"), "d");
    EXPECT_FLOAT_EQ(keyed.getFloat("real", 0.0f), 0.25f);
    EXPECT_FLOAT_EQ(keyed.getFloat("int", 0.0f), 3.0f);
    EXPECT_FLOAT_EQ(keyed.getFloat("text", 9.0f), 9.0f);
    // Reading an integer as a real leaves it an integer.
    picojson::value state;
    // The getFloat("int") call above has to come first for this check to mean something. In
    // picojson, get<double>() on an int64 value changes the stored value to a double in place; a
    // getter relying on that would alter the saved state and make a later getInt answer its
    // default.
    const_cast<JsonPluginDescription&>(keyed).getState(state);
    EXPECT_TRUE(Vudarar::jsonHasInt64(state, "int"));
    EXPECT_TRUE(keyed.getValue("int").is<int64_t>());

    // Absent keys all answer a reference to one shared null value, the same for other keys and
    // other descriptions, so the reference does not depend on the key or the instance asked.
    const picojson::value& absent = keyed.getValue("absent");
    EXPECT_TRUE(absent.is<picojson::null>());
    EXPECT_EQ(&keyed.getValue("other"), &absent);
    EXPECT_EQ(&empty.getValue("absent"), &absent);
}

TEST(PluginDescription, PacksFourCharacterIds)
{
    struct Case {
        const char* text;
        uint32_t id;
    };
    // The first character lands in the highest byte: "ABCD" is 0x41, 0x42, 0x43, 0x44. Characters
    // after the fourth are ignored and fewer than four give 0. The last row shows that bytes
    // outside printable ASCII pass through unchanged; its \x01 escape ends there because z is no
    // hex digit.
    const Case cases[] = { { "ABCDEFG", 0x41424344u }, { "ABCD", 0x41424344u }, { "AB", 0u }, { "", 0u },
                           { "abc", 0u }, { "\xff\x01zz", 0xFF017A7Au } };
    for (const auto& c : cases)
        EXPECT_EQ(Vudarar::packFourCharacterId(c.text), c.id) << c.text;
}

TEST(PluginDescription, StateIsReplacedOnlyByAnObjectAndMergedKeyByKey)
{
    JsonPluginDescription description(R"({"editorWidth": 800, "canDo": ["a", "b"], "name": "kept"})");
    // An array is refused and the earlier state must survive the refusal, which the width check
    // below confirms.
    EXPECT_FALSE(description.setState(picojson::value(picojson::array())));
    EXPECT_EQ(description.getEditorWidth(), 800);
    JsonPluginDescription overlay(R"({"editorWidth": 900, "canDo": ["c"]})");
    // Merging works on top-level keys: a key in the overlay replaces the whole old value, arrays
    // included, so canDo becomes "c" and not "a,b,c". Keys the overlay lacks, here name, stay as
    // they were.
    description.mergeFrom(overlay);
    EXPECT_EQ(description.getEditorWidth(), 900);
    EXPECT_EQ(show(description.getCanDoList()), "c");
    EXPECT_EQ(description.getName(), "kept");
}

// Gives each loading test its own temp folder and alert sink, as gtest builds a new fixture object
// per test.
class MervicPluginDescriptionLoading : public ::testing::Test {
protected:
    Felu::Test::ScopedAlertSink alerts;
    TempDir dir;

    // Requires exactly one alert, so a load that reports the same failure twice does not pass
    // either.
    void expectOneAlert(const std::string& message)
    {
        const auto requests = alerts->requests();
        // Must be an ASSERT, since the lines below index the first request. It leaves only this
        // helper; the calling test goes on.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, "Mervic Engine");
        EXPECT_EQ(requests[0].message, message);
        EXPECT_EQ(requests[0].kind, Vudarar::AlertKind::Note);
        EXPECT_EQ(requests[0].buttons, std::vector<std::string>({ "OK" }));
    }
};

TEST_F(MervicPluginDescriptionLoading, ReportsAMissingDataPath)
{
    // The path is not created, so the alert must be about the folder itself and carry its full
    // path.
    const std::string missing = (dir / "missing").string();
    MervicPluginDescription description;
    EXPECT_FALSE(description.load(missing));
    expectOneAlert("Folder " + missing + " is missing");
}

TEST_F(MervicPluginDescriptionLoading, ReportsAPathThatIsNoContent)
{
    const std::string fifo = (dir / "fifo").string();
    // A FIFO exists but is neither a regular file nor a folder. Opening one for reading normally
    // blocks until a writer appears, so the load has to turn it down without such an open. The
    // ASSERT matters because without the FIFO the path would simply be missing, which gives
    // another message.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    MervicPluginDescription description;
    EXPECT_FALSE(description.load(fifo));
    expectOneAlert(fifo + ": empty or missing");
}

TEST_F(MervicPluginDescriptionLoading, WithoutTheFileIgnoresTheOverlay)
{
    dir.write("data/pluginDescription.json.mac", R"({"editorWidth": 900})");
    // The constructor taking a path loads at once and returns no result, so the alert is what
    // tells of the failure. The overlay alone must not count: the width stays at its default 100,
    // not 900.
    const MervicPluginDescription description((dir / "data").string());
    expectOneAlert("pluginDescription.json: empty or missing");
    EXPECT_EQ(description.getEditorWidth(), 100);
}

TEST_F(MervicPluginDescriptionLoading, AnUnreadableFileStillTakesTheOverlay)
{
    // Malformed JSON, an array and a string: none gives an object, yet the file exists and has
    // content. The load therefore succeeds without an alert and applies the overlay to an empty
    // state.
    for (const char* text : { "{oops", "[]", "\"text\"" }) {
        const auto folder = dir / "data";
        // Clears what the previous text left behind, so each round sees only its own two files.
        std::filesystem::remove_all(folder);
        dir.write("data/pluginDescription.json", text);
        dir.write("data/pluginDescription.json.mac", R"({"editorWidth": 900})");
        MervicPluginDescription description;
        EXPECT_TRUE(description.load(folder.string())) << text;
        EXPECT_EQ(description.getEditorWidth(), 900) << text;
        EXPECT_EQ(description.getName(), "") << text;
    }
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(MervicPluginDescriptionLoading, LaysTheOverlayOverTheFile)
{
    // The overlay changes width and canDo but has no name, so one load shows replacement and
    // preservation together.
    dir.write("data/pluginDescription.json", R"({"editorWidth": 800, "canDo": ["a", "b"], "name": "Vor"})");
    dir.write("data/pluginDescription.json.mac", R"({"editorWidth": 900, "canDo": ["mac"]})");
    const MervicPluginDescription description((dir / "data").string());
    EXPECT_EQ(alerts->count(), 0u);
    EXPECT_EQ(description.getEditorWidth(), 900);
    EXPECT_EQ(show(description.getCanDoList()), "mac");
    EXPECT_EQ(description.getName(), "Vor");
}

TEST_F(MervicPluginDescriptionLoading, ReadsFromAFolderAZipAndAContainer)
{
    const std::string plain = R"({"name": "Vor", "vstid": "VorI", "editorWidth": 1024})";
    // The same compressed description goes into all three kinds of storage, so the loader must
    // find the entry and inflate it whichever kind it opens.
    const std::vector<ContentFile> files = { { "pluginDescription.json", zlibOfPluginDescription(plain), 2 } };
    std::filesystem::create_directories(dir / "folder");
    Felu::Test::writeFolderTree(dir / "folder", files);
    ASSERT_TRUE(Felu::Test::writeZipArchive((dir / "content.zip").string(), files));
    ASSERT_TRUE(Felu::Test::writeContainer((dir / "data.mvcz").string(), files));

    for (const char* name : { "folder", "content.zip", "data.mvcz" }) {
        const MervicPluginDescription description((dir / name).string());
        EXPECT_EQ(description.getName(), "Vor") << name;
        // "VorI" is 0x56, 0x6F, 0x72, 0x49, packed from the highest byte down.
        EXPECT_EQ(Vudarar::packFourCharacterId(description.getVstId()), 0x566F7249u) << name;
        // No minimum width is stored, so the answer comes from editorWidth.
        EXPECT_EQ(description.getEditorMinWidth(), 1024) << name;
    }
    EXPECT_EQ(alerts->count(), 0u);
}
