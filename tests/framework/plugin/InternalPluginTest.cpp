/*
 * Exercises the common base of the internal plug-ins through a recording subclass: parameters with
 * their dirty masks, display text, uid and stored state, views, destruction and host values. A
 * parameter set stores the value and marks it in two independent masks, one emptied by the flush
 * that applies values and one by the delayed refresh of an open view. State travels as JSON, and a
 * uid taken from it passes through a registry that may rename it. Most tests need neither owner
 * nor registry and pass null for both; those about time run on a manual clock.
 */
#include "framework/plugin/InternalPlugin.h"
#include "framework/events/LocalEvents.h"
#include "framework/events/Registry.h"
#include "framework/voices/RandomStream.h"
#include "tests/support/FakeHostQueues.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingInstrument.h"
#include "tests/support/VstPluginRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Vudarar;
using Felu::Test::RecordingInstrument;
using std::chrono::milliseconds;

namespace {

using UidRegistry = Registry<InternalPlugin*, std::string>;

// Settles a clash by appending an underscore to the taken name, so a second "osc" becomes "osc_"
// and the tests can predict the result.
std::unique_ptr<UidRegistry> renamingRegistry()
{
    return std::make_unique<UidRegistry>([](const std::string& taken, const auto&) { return taken + "_"; });
}

picojson::value parse(const std::string& text)
{
    picojson::value value;
    // picojson returns an error text that is empty on success. A bad literal in a test is reported
    // here, and the value is still handed back.
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error;
    return value;
}

picojson::object programState(InternalPlugin& plugin, bool fullState)
{
    picojson::value state;
    plugin.getProgramState(state, fullState);
    // get throws or asserts when the value is not an object, so this also checks the type of the
    // state.
    return state.get<picojson::object>();
}

class FakeView : public IPluginView {
public:
    // Logs the release flag of each call in order, which lets a test tell a move to another parent
    // from a final close.
    void removeFromParent(bool release) override { removals.push_back(release); }
    bool isAttached() const override { return attached; }
    std::vector<bool> removals;
    // Set by the tests by hand; attaching through the plug-in does not change it.
    bool attached = false;
};

class ViewedInstrument : public RecordingInstrument {
public:
    using RecordingInstrument::RecordingInstrument;
    // Hands out a member, so the view lives exactly as long as the instrument and must not be
    // deleted by whoever receives it.
    IPluginView* createView() override { return &fakeView; }
    FakeView fakeView;
};

} // namespace

// ---------------------------------------------------------------------------
// Parameters

TEST(InternalPluginParameters, SetsOneBitPerParameterInBothMasks)
{
    RecordingInstrument plugin(nullptr, nullptr, "masks", 80);
    plugin.setParameter(70, 0.25f);
    EXPECT_EQ(plugin.peekDirtyForApply(0), 0u);
    // Each mask word covers 64 parameters, so index 70 is bit 70 - 64 = 6 of word 1 and word 0
    // stays empty.
    EXPECT_EQ(plugin.peekDirtyForApply(1), std::uint64_t { 1 } << 6);
    EXPECT_EQ(plugin.peekDirtyForRefresh(1), std::uint64_t { 1 } << 6);
    EXPECT_FLOAT_EQ(plugin.getParameter(70), 0.25f);
}

TEST(InternalPluginParameters, AppliesSeveralSetsOnceWithTheLastValueInAscendingOrder)
{
    RecordingInstrument plugin(nullptr, nullptr, "flush", 80);
    plugin.setParameter(70, 0.1f);
    plugin.setParameter(70, 0.2f);
    plugin.setParameter(3, 0.9f);
    plugin.setParameter(70, 0.3f);
    // Three sets of 70 leave one bit and the last value, 0.3. Index 3 is applied first although it
    // was set in between, because the flush goes by index and not by the order of the sets.
    plugin.flushDirtyParameters();
    ASSERT_EQ(plugin.applied.size(), 2u);
    EXPECT_EQ(plugin.applied[0], std::make_pair(3, 0.9f));
    EXPECT_EQ(plugin.applied[1], std::make_pair(70, 0.3f));
    // The first flush took the apply bits, so a second one finds nothing to do.
    plugin.flushDirtyParameters();
    EXPECT_EQ(plugin.applied.size(), 2u);
    EXPECT_EQ(plugin.peekDirtyForRefresh(1), std::uint64_t { 1 } << 6); // the UI mask is the UI's to take
}

TEST(InternalPluginParameters, StoresIndexesBeyondTheMasksWithoutABitAndIgnoresOutsideIndexes)
{
    RecordingInstrument plugin(nullptr, nullptr, "wide", 200);
    // 150 is within the 200 parameters but past the tracked ones: the value is stored, yet a flush
    // cannot find it. -1 and 200 are outside the array, so they are neither stored nor marked and
    // read back as 0.
    plugin.setParameter(150, 0.3f);
    plugin.setParameter(-1, 0.7f);
    plugin.setParameter(200, 0.7f);
    EXPECT_FLOAT_EQ(plugin.getParameter(150), 0.3f);
    EXPECT_FLOAT_EQ(plugin.getParameter(-1), 0.0f);
    EXPECT_FLOAT_EQ(plugin.getParameter(200), 0.0f);
    for (int word = 0; word < InternalPlugin::kNumMaskWords; ++word) {
        EXPECT_EQ(plugin.peekDirtyForApply(word), 0u);
        EXPECT_EQ(plugin.peekDirtyForRefresh(word), 0u);
    }
    plugin.flushDirtyParameters();
    EXPECT_TRUE(plugin.applied.empty());
}

TEST(InternalPluginParameters, StoredArraySetsNumbersDefaultsAndSkipsTheRest)
{
    RecordingInstrument plugin(nullptr, nullptr, "stored", 4);
    plugin.bipolarParameters = { 1 };
    plugin.setParameter(1, 0.9f);
    plugin.setParameter(2, 0.7f);
    // The four entries take different paths: 0.25 is set, "-" restores the default (0.5 here
    // because parameter 1 is bipolar), null leaves 0.7 untouched, and the integer 1 counts as a
    // number.
    ASSERT_TRUE(plugin.setProgramState(R"({"parameters":[0.25,"-",null,1]})"));
    EXPECT_FLOAT_EQ(plugin.getParameter(0), 0.25f);
    EXPECT_FLOAT_EQ(plugin.getParameter(1), 0.5f);
    EXPECT_FLOAT_EQ(plugin.getParameter(2), 0.7f);
    EXPECT_FLOAT_EQ(plugin.getParameter(3), 1.0f);
}

TEST(InternalPluginParameters, StoredArrayGrowsAModuleOnlyUpToTheTrackedCount)
{
    struct Case {
        int declared;
        int entries;
        std::size_t expectedSize;
    };
    // A stored array can enlarge a module, but not past 128: 300 entries on 4 parameters stop
    // there and 10 entries give 10. A module that declares 200 keeps its 200, and a short array of
    // 2 does not shrink one of 4.
    const Case cases[] = { { 4, 300, 128 }, { 4, 10, 10 }, { 200, 300, 200 }, { 4, 2, 4 } };
    for (const auto& c : cases) {
        RecordingInstrument plugin(nullptr, nullptr, "grow", c.declared);
        picojson::array values(static_cast<std::size_t>(c.entries), picojson::value(0.5));
        picojson::object state;
        state["parameters"] = picojson::value(values);
        ASSERT_TRUE(plugin.setProgramStateFromJson(picojson::value(state), false));
        EXPECT_EQ(plugin.getParameterCount(), c.expectedSize) << c.declared << " / " << c.entries;
        // The last parameter shows whether the array reached it. With 4 declared and 2 entries,
        // index 3 got no entry and keeps the default 0.
        EXPECT_FLOAT_EQ(plugin.getParameter(static_cast<int>(c.expectedSize) - 1),
                        c.entries >= static_cast<int>(c.expectedSize) ? 0.5f : 0.0f);
    }
}

TEST(InternalPluginParameters, StartSizesTheParametersToTheDeclaredCount)
{
    RecordingInstrument plugin(nullptr, nullptr, "start", 4);
    // Changed after construction, when the array already has 4 entries, so the size of 9 below can
    // come only from start.
    plugin.numParameters = 9;
    plugin.bipolarParameters = { 8 };
    plugin.start();
    EXPECT_EQ(plugin.getParameterCount(), 9u);
    EXPECT_FLOAT_EQ(plugin.getParameter(8), 0.5f);
    EXPECT_FALSE(plugin.isStarted()); // a period of 0 never counts as started
}

// ---------------------------------------------------------------------------
// Display and text

TEST(InternalPluginDisplay, ShowsTruncatedPercentages)
{
    struct Case {
        float value;
        bool bipolar;
        const char* expected;
    };
    // The value times 100 is cut towards zero, so 0.999 shows 99 and not 100. A bipolar value is
    // first spread over -1 to 1: 0.25 becomes 0.25 * 2 - 1 = -0.5, shown as -50.
    const Case cases[] = {
        { 0.999f, false, "99 %" }, { -0.5f, false, "-50 %" }, { 0.25f, true, "-50 %" },
        { 0.5f, false, "50 %" },   { 0.5f, true, "0 %" },     { 1.0f, true, "100 %" },
    };
    for (const auto& c : cases) {
        RecordingInstrument plugin(nullptr, nullptr, "display", 1);
        if (c.bipolar)
            plugin.bipolarParameters = { 0 };
        EXPECT_EQ(plugin.getParameterDisplay(0, c.value), c.expected) << c.value;
    }
}

TEST(InternalPluginDisplay, ReadsValuesFromTextOverTheParameterRange)
{
    struct Case {
        const char* text;
        std::pair<float, float> range;
        float expected;
    };
    // The number is placed within the range: -6 in -12 to 12 gives (-6 + 12) / 24 = 0.25. Text
    // after the number is ignored, and text without a number gives 0. A range of zero width gives
    // 0 instead of a division by zero, and 200 on a scale to 100 comes back as 2, since the result
    // is not clamped.
    const Case cases[] = {
        { "abc", { 0.0f, 100.0f }, 0.0f },  { "", { 0.0f, 100.0f }, 0.0f },
        { "50", { 0.0f, 100.0f }, 0.5f },   { "25.5 %", { 0.0f, 100.0f }, 0.255f },
        { "-6", { -12.0f, 12.0f }, 0.25f }, { "3", { 3.0f, 3.0f }, 0.0f },
        { "200", { 0.0f, 100.0f }, 2.0f },
    };
    for (const auto& c : cases) {
        RecordingInstrument plugin(nullptr, nullptr, "text", 1);
        plugin.range = c.range;
        EXPECT_FLOAT_EQ(plugin.getNormalizedValueFromText(0, c.text), c.expected) << c.text;
    }
}

// Makes a locale that writes a decimal comma the process's global locale (C and C++), and
// restores the previous one. Takes an installed one, else compiles a small one of its own (the
// POSIX locale with a decimal comma) into a temporary folder named by LOCPATH; inactive when
// neither is possible.
class InternalPluginCommaLocale {
public:
    InternalPluginCommaLocale()
    {
        const char* installed[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE" };
        // The first name that works ends the search, and folder stays empty, which tells the
        // destructor that there is nothing to remove.
        for (const char* name : installed) {
            if (tryGlobal(name))
                return;
        }
        if (std::system("command -v localedef >/dev/null 2>&1") != 0)
            return;
        // The object's address makes the name differ between guards that are alive together in one
        // process.
        folder = std::filesystem::temp_directory_path()
            / ("felu-comma-locale-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        {
            // The inner block closes the stream, so the whole source is on disk before localedef
            // reads it.
            std::ofstream source(folder / "comma.src");
            // These categories are copied from the POSIX locale; the numeric one is written out
            // below because its decimal point differs.
            for (const char* category : { "LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_TIME", "LC_MESSAGES" })
                source << category << "\ncopy \"POSIX\"\nEND " << category << "\n";
            source << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
        }
        const std::string command = "localedef -c -i '" + (folder / "comma.src").string() + "' -f ANSI_X3.4-1968 '"
            + (folder / kLocaleName).string() + "' >/dev/null 2>&1";
        // The exit status is dropped on purpose: with -c, localedef can write its output in spite
        // of warnings. Whether the numeric file exists decides instead.
        static_cast<void>(std::system(command.c_str()));
        if (!std::filesystem::exists(folder / kLocaleName / "LC_NUMERIC"))
            return;
        const char* previousPath = std::getenv("LOCPATH");
        hadLocalePath = previousPath != nullptr;
        // Copied into a string because the pointer from getenv may become invalid once setenv
        // changes the variable.
        if (hadLocalePath)
            previousLocalePath = previousPath;
        // Must come before tryGlobal, since the C library looks up the compiled locale by name in
        // this folder.
        setenv("LOCPATH", folder.c_str(), 1);
        tryGlobal(kLocaleName);
    }
    ~InternalPluginCommaLocale()
    {
        if (active)
            std::locale::global(previous);
        // Sets the C library's locale explicitly, because std::locale::global changes it only for
        // a locale that has a name.
        std::setlocale(LC_ALL, "C");
        if (!folder.empty()) {
            if (hadLocalePath)
                setenv("LOCPATH", previousLocalePath.c_str(), 1);
            else
                unsetenv("LOCPATH");
            // The overload with an error code keeps a failed removal from throwing out of the
            // destructor.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    // A copy would restore the locale and delete the folder a second time.
    InternalPluginCommaLocale(const InternalPluginCommaLocale&) = delete;
    InternalPluginCommaLocale& operator=(const InternalPluginCommaLocale&) = delete;

    bool isActive() const { return active; }

private:
    bool tryGlobal(const char* name)
    {
        try {
            // The locale is constructed before the global one is exchanged. An unknown name throws
            // here and leaves both the global locale and previous as they were.
            previous = std::locale::global(std::locale(name));
        } catch (const std::runtime_error&) {
            return false;
        }
        active = true;
        // The locale really writes a comma (the C library follows the global C++ locale).
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        active = std::string(text) == "1,5";
        // The name existed but does not print a comma, so the exchange is undone before the next
        // candidate is tried.
        if (!active)
            std::locale::global(previous);
        return active;
    }

    static constexpr const char* kLocaleName = "felu_comma";

    std::locale previous;
    bool active = false;
    std::filesystem::path folder;
    bool hadLocalePath = false;
    std::string previousLocalePath;
};

TEST(InternalPluginDisplay, ReadsTypedValuesWithADecimalPointWhateverTheProcessLocale)
{
    // Has to stay alive until the end of the test, as its destructor brings the old locale back.
    InternalPluginCommaLocale comma;
    if (!comma.isActive())
        std::cout << "[ note ] no decimal-comma locale could be made; only the C locale's reading is checked\n";
    struct Case {
        const char* text;
        float expected;
    };
    // A reader that follows the locale would stop at the point under a decimal comma and turn
    // "25.5 %" into 0.25 instead of 0.255. Leading space, a sign and an exponent are covered too:
    // "1e1" is 10, or 0.1 of the range.
    const Case cases[] = { { "25.5 %", 0.255f }, { " 12.5", 0.125f }, { "-0.5", -0.005f }, { "1e1", 0.1f } };
    for (const Case& c : cases) {
        RecordingInstrument plugin(nullptr, nullptr, "typed", 1);
        plugin.range = { 0.0f, 100.0f };
        EXPECT_FLOAT_EQ(plugin.getNormalizedValueFromText(0, c.text), c.expected) << c.text;
    }
}

// ---------------------------------------------------------------------------
// Uid and state

TEST(InternalPluginState, RegistersItsUidAndRenamesATakenOne)
{
    auto registry = renamingRegistry();
    {
        RecordingInstrument first(nullptr, registry.get(), "osc", 1);
        RecordingInstrument second(nullptr, registry.get(), "osc", 1);
        EXPECT_EQ(first.getUid(), "osc");
        EXPECT_EQ(second.getUid(), "osc_");
        EXPECT_EQ(second.getInstanceName(), "osc_");
        // The registry must hold the plug-in under the name it was given in the end, not the one
        // it asked for.
        EXPECT_EQ(*registry->find("osc_"), &second);
        EXPECT_GT(second.getInstanceNumber(), first.getInstanceNumber());
    }
    // Both plug-ins left scope above and took their entries with them; the registry is declared
    // outside so that it outlives them.
    EXPECT_EQ(registry->size(), 0u);
}

TEST(InternalPluginState, AnEmptyUidBecomesATimeStamp)
{
    RecordingInstrument plugin(nullptr, nullptr, "", 1);
    ASSERT_FALSE(plugin.getUid().empty());
    // Digits are all that can be checked, as the value depends on the time of the run.
    for (char c : plugin.getUid())
        EXPECT_TRUE(c >= '0' && c <= '9') << plugin.getUid();
}

TEST(InternalPluginState, ProgramStateCarriesSelfOnlyInTheShortForm)
{
    RecordingInstrument plugin(nullptr, nullptr, "lfo", 2);
    plugin.setParameter(1, 0.75f);
    const picojson::object shortForm = programState(plugin, false);
    const picojson::object fullForm = programState(plugin, true);
    for (const char* key : { "pluginName", "path", "instanceName", "programName", "parameters" }) {
        EXPECT_EQ(shortForm.count(key), 1u) << key;
        EXPECT_EQ(fullForm.count(key), 1u) << key;
    }
    // The short form names the plug-in under "self", which the full form leaves out; the other
    // keys are common to both.
    EXPECT_EQ(shortForm.at("self").get<std::string>(), "lfo");
    EXPECT_EQ(fullForm.count("self"), 0u);
    EXPECT_EQ(fullForm.at("path").get<std::string>(), RecordingInstrument::kPath);
    EXPECT_EQ(fullForm.at("programName").get<std::string>(), "Default");
    const auto& values = fullForm.at("parameters").get<picojson::array>();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_DOUBLE_EQ(values[1].get<double>(), 0.75);

    picojson::value state;
    plugin.getState(state);
    // The uid is read from getState, which wraps more than the program state checked above.
    EXPECT_EQ(state.get("uid").get<std::string>(), "lfo");
}

TEST(InternalPluginState, RefusesAStateWithoutAStringUid)
{
    auto registry = renamingRegistry();
    RecordingInstrument plugin(nullptr, registry.get(), "env", 2);
    plugin.setProgramName("Kept");
    // Covers a missing uid, a uid that is a number, and two values that are not objects. The new
    // program name must not get through either, so the uid has to be checked before anything is
    // changed.
    for (const char* text : { R"({"programName":"New"})", R"({"uid":5,"programName":"New"})", "[1,2]", "3" }) {
        EXPECT_FALSE(plugin.setState(parse(text))) << text;
        EXPECT_EQ(plugin.getProgramName(), "Kept") << text;
        EXPECT_EQ(plugin.getUid(), "env") << text;
    }
}

TEST(InternalPluginState, AnotherUidReRegistersAndATakenOneIsRenamed)
{
    auto registry = renamingRegistry();
    RecordingInstrument other(nullptr, registry.get(), "taken", 1);
    RecordingInstrument plugin(nullptr, registry.get(), "mine", 1);

    ASSERT_TRUE(plugin.setState(parse(R"({"uid":"fresh"})")));
    EXPECT_EQ(plugin.getUid(), "fresh");
    // Taking a new uid gives up the old entry, so "mine" is free again.
    EXPECT_FALSE(registry->contains("mine"));
    EXPECT_EQ(*registry->find("fresh"), &plugin);

    // The name belongs to the other plug-in, which keeps it; this one is renamed, and its instance
    // name follows the uid.
    ASSERT_TRUE(plugin.setState(parse(R"({"uid":"taken"})")));
    EXPECT_EQ(plugin.getUid(), "taken_");
    EXPECT_EQ(*registry->find("taken"), &other);
    EXPECT_EQ(*registry->find("taken_"), &plugin);
    EXPECT_EQ(plugin.getInstanceName(), "taken_");

    const std::size_t entries = registry->size();
    // Loading its own current uid must not count as a clash with itself: there is no second
    // underscore and no extra entry. An instance name in the state wins over the one derived from
    // the uid.
    ASSERT_TRUE(plugin.setState(parse(R"({"uid":"taken_","instanceName":"Named"})")));
    EXPECT_EQ(plugin.getUid(), "taken_");
    EXPECT_EQ(registry->size(), entries);
    EXPECT_EQ(plugin.getInstanceName(), "Named");
}

// What the audio thread reads of the name: the identity of every uid the module takes, the
// registry's renames included, with or without a registry.
TEST(InternalPluginState, TheUidIdentityFollowsEveryUidTheModuleTakes)
{
    auto registry = renamingRegistry();
    RecordingInstrument taken(nullptr, registry.get(), "osc", 1);
    RecordingInstrument plugin(nullptr, registry.get(), "osc", 1);
    RecordingInstrument unregistered(nullptr, nullptr, "lfo", 1);
    EXPECT_EQ(taken.getUidIdentity(), RandomStream::identityOf("osc"));
    EXPECT_EQ(plugin.getUidIdentity(), RandomStream::identityOf("osc_"));
    EXPECT_EQ(unregistered.getUidIdentity(), RandomStream::identityOf("lfo"));
    // The last entry is held by the other module, so the plug-in ends as "osc_". For that reason
    // the identity is compared with getUid and not with the uid in the state.
    const char* const stored[] = { "a.uid.past.the.small.string.buffer", "short", "osc" };
    for (const char* uid : stored) {
        ASSERT_TRUE(plugin.setState(parse(std::string(R"({"uid":")") + uid + R"("})"))) << uid;
        EXPECT_EQ(plugin.getUidIdentity(), RandomStream::identityOf(plugin.getUid())) << uid;
    }
    EXPECT_EQ(plugin.getUid(), "osc_");
}

TEST(InternalPluginState, AStateWithoutProgramNameResetsItAndTellsTheOwner)
{
    LocalEvents hub;
    std::vector<std::string> changes;
    auto id = hub.programNameChanged.addCallback(
        [&](const std::string& uid, const std::string& name) { changes.push_back(uid + "=" + name); });
    RecordingInstrument plugin(&hub, nullptr, "amp", 1);
    ASSERT_TRUE(plugin.setProgramState(R"({"programName":"Bright"})"));
    EXPECT_EQ(plugin.getProgramName(), "Bright");
    // The state has an instance name but no program name, so "Bright" gives way to "Default" and
    // the owner hears of that change as well.
    ASSERT_TRUE(plugin.setProgramState(R"({"instanceName":"x"})"));
    EXPECT_EQ(plugin.getProgramName(), "Default");
    EXPECT_EQ(changes, (std::vector<std::string> { "amp=Bright", "amp=Default" }));
}

TEST(InternalPluginState, ReportsUnparsableProgramText)
{
    RecordingInstrument plugin(nullptr, nullptr, "bad", 1);
    // Empty text is refused without a parse error, whereas the cut-off object below leaves one.
    EXPECT_FALSE(plugin.setProgramState(""));
    EXPECT_TRUE(plugin.lastParseError.empty());
    EXPECT_FALSE(plugin.setProgramState("{\"programName\":"));
    EXPECT_FALSE(plugin.lastParseError.empty());
    // This is valid JSON but an array, and a program state has to be an object.
    EXPECT_FALSE(plugin.setProgramState("[]"));
}

TEST(InternalPluginState, RoundTripsThroughText)
{
    RecordingInstrument source(nullptr, nullptr, "a", 3);
    // 0.125 is exact in binary, so the trip through decimal text cannot blur it.
    source.setParameter(2, 0.125f);
    source.setProgramName("Pad");
    RecordingInstrument target(nullptr, nullptr, "b", 3);
    // The loaded state includes the uid, so the target gives up "b" for "a"; without a registry
    // nothing objects to two modules of that name.
    ASSERT_TRUE(target.setState(source.getStateAsString(false)));
    EXPECT_EQ(target.getUid(), "a");
    EXPECT_EQ(target.getProgramName(), "Pad");
    EXPECT_FLOAT_EQ(target.getParameter(2), 0.125f);
    ASSERT_TRUE(target.setState(source.getStateAsString(true)));
    EXPECT_EQ(target.getUid(), "a");
}

// ---------------------------------------------------------------------------
// Views, refresh and lifetime

TEST(InternalPluginRefresh, TwoSetsWithinTheIntervalGiveOneRefreshWithBothBits)
{
    Felu::Test::ScopedManualTime time;
    Felu::Test::FakeHostQueues host;
    LocalEvents hub(&host);
    ViewedInstrument plugin(&hub, nullptr, "ui", 80);
    // Set before there is a view: no refresh comes, but the bit stays in the refresh mask and
    // shows up in the first refresh further down.
    plugin.setParameter(1, 0.5f);
    EXPECT_TRUE(plugin.refreshWords.empty()) << "no refresh without a view";
    time.advanceAndTick(milliseconds(200));
    EXPECT_TRUE(plugin.refreshWords.empty());

    plugin.attachView(nullptr);
    ASSERT_EQ(plugin.getView(), &plugin.fakeView);
    plugin.setParameter(2, 0.5f);
    time.advanceAndTick(milliseconds(50));
    // Falls inside the wait begun by parameter 2 and joins it. Nothing has arrived after 100 ms,
    // and a single refresh has by 150 ms.
    plugin.setParameter(65, 0.5f);
    time.advanceAndTick(milliseconds(50));
    EXPECT_TRUE(plugin.refreshWords.empty());
    time.advanceAndTick(milliseconds(50));
    ASSERT_EQ(plugin.refreshWords.size(), 2u);
    // Word 0 holds parameter 2 and also parameter 1 from before the view was attached, giving 2 +
    // 4 = 6. Parameter 65 is bit 1 of the second word, hence 2.
    EXPECT_EQ(plugin.refreshWords[0], (1u << 1) | (1u << 2));
    EXPECT_EQ(plugin.refreshWords[1], 2u);
    time.advanceAndTick(milliseconds(500));
    EXPECT_EQ(plugin.refreshWords.size(), 2u) << "one refresh per request";
}

TEST(InternalPluginRefresh, ClosingTheViewReleasesIt)
{
    ViewedInstrument plugin(nullptr, nullptr, "view", 1);
    plugin.attachView(nullptr);
    // Pretends the view sits in a window, so attaching again has to take it out first. That passes
    // false, because the view is still needed, while closing passes true.
    plugin.fakeView.attached = true;
    plugin.attachView(nullptr);
    EXPECT_EQ(plugin.fakeView.removals, (std::vector<bool> { false }));
    plugin.closeView();
    EXPECT_EQ(plugin.fakeView.removals, (std::vector<bool> { false, true }));
    EXPECT_EQ(plugin.getView(), nullptr);
}

namespace {

// Kept outside the plug-in so that the flags can still be read after it has been deleted.
struct Lifetime {
    bool unregistered = false;
    bool destroyed = false;
    bool removedByContainer = false;
};

class MortalPlugin : public ViewedInstrument {
public:
    // The control period of 32 matters: with 0 a start would not count, and destroy would not meet
    // a running plug-in.
    MortalPlugin(Lifetime& record, InternalPluginContainer* holder)
        : ViewedInstrument(nullptr, nullptr, "mortal", 1, 32), lifetime(record), container(holder)
    {
    }
    ~MortalPlugin() override { lifetime.destroyed = true; }
    void unregisterFromOwner() override { lifetime.unregistered = true; }
    InternalPluginContainer* getContainer() override { return container; }

    Lifetime& lifetime;
    InternalPluginContainer* container;
};

class RecordingContainer : public InternalPluginContainer {
public:
    void removePlugin(InternalPlugin* plugin) override
    {
        removed = plugin;
        // The container owns what it removes and deletes it, so the pointer kept in removed is
        // good for comparing addresses and must not be followed.
        delete plugin;
    }
    InternalPlugin* removed = nullptr;
};

} // namespace

TEST(InternalPluginLifetime, DestroyGoesThroughTheContainerOrDeletesItself)
{
    Lifetime alone;
    // Created with new because destroy ends in a delete; a plug-in on the stack would be destroyed
    // twice.
    auto* plugin = new MortalPlugin(alone, nullptr);
    plugin->start();
    plugin->attachView(nullptr);
    plugin->destroy();
    EXPECT_TRUE(alone.unregistered);
    EXPECT_TRUE(alone.destroyed);

    Lifetime held;
    RecordingContainer container;
    auto* child = new MortalPlugin(held, &container);
    child->destroy();
    EXPECT_EQ(container.removed, child);
    EXPECT_TRUE(held.destroyed);
    // With a container the removal is left to it, and the plug-in does not also unregister from
    // its owner.
    EXPECT_FALSE(held.unregistered);
}

// ---------------------------------------------------------------------------
// Host accessors

TEST(InternalPluginHost, AnswersDefaultsWithoutAHost)
{
    Felu::Test::ScopedManualTime time;
    Felu::Test::FakeHostQueues queues; // a host that is not a plug-in object
    // The owner does have a host here, but getHost must still give null because that host is no
    // plug-in; the defaults then match those of a plug-in without an owner.
    LocalEvents hub(&queues);
    RecordingInstrument withQueues(&hub, nullptr, "q", 1);
    RecordingInstrument withoutOwner(nullptr, nullptr, "n", 1);
    for (const InternalPlugin* plugin : { static_cast<InternalPlugin*>(&withQueues), static_cast<InternalPlugin*>(&withoutOwner) }) {
        EXPECT_EQ(plugin->getHost(), nullptr);
        EXPECT_FLOAT_EQ(plugin->getSampleRate(), 44100.0f);
        EXPECT_FLOAT_EQ(plugin->getSamplePeriod(), 1.0f / 44100.0f);
        EXPECT_FLOAT_EQ(plugin->getTempo(), 120.0f);
        EXPECT_FLOAT_EQ(plugin->getInverseTempo(), 1.0f / 120.0f);
        EXPECT_FALSE(plugin->hasTempoChanged());
    }
}

TEST(InternalPluginHost, ReadsTheOversampledRateOfItsHost)
{
    Felu::Test::VstPluginRig rig;
    // One decimator means the engine runs at twice the host's rate, so 48000 becomes 96000 for the
    // instrument.
    rig.descriptionOverrides = R"({"numDecimators":1})";
    rig.create();
    rig.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    ASSERT_EQ(rig.instrument->getHost(), rig.plugin());
    EXPECT_FLOAT_EQ(rig.instrument->getSampleRate(), 96000.0f);
    EXPECT_FLOAT_EQ(rig.instrument->getSamplePeriod(), 1.0f / 96000.0f);
    // The flag stays set until the plug-in clears it, and the instrument reads it through its host
    // rather than keeping a copy.
    EXPECT_TRUE(rig.instrument->hasTempoChanged());
    rig.plugin()->clearTempoChanged();
    EXPECT_FALSE(rig.instrument->hasTempoChanged());
}
