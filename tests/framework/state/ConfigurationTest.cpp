/*
 * Checks the Configuration object that stands for one folder's config.json and the registry that
 * hands it out. Asking the registry for a folder loads the file or creates it; members are then
 * changed in memory and saved, either directly or by destroyExecutionners, which ends the registry
 * and saves the configurations it holds. File contents are compared as exact text. The fixture's
 * alert sink records the messages meant for the user, which tells a quiet save from a failed one.
 * Pointers from the registry are not used after its teardown.
 */
#include "framework/state/Configuration.h"
#include "framework/threading/Executionner.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using Felu::Test::ScopedAlertSink;
using Felu::Test::TempDir;
using Vudarar::AlertKind;
using Vudarar::Configuration;
using Vudarar::ConfigurationRegistry;
using Vudarar::Executionner;

namespace {

class ConfigurationTest : public Felu::Test::SingletonFixture {
protected:
    ScopedAlertSink alerts;
    TempDir dir;

    std::string configPath() const { return (dir / "config.json").string(); }
    std::string saveFailure(const std::string& path) const { return "Unable to save configuration " + path + "!"; }
};

// Fails the first alert it is asked to show, then records like the sink.
class ThrowingOnceAlertService : public Felu::Test::RecordingAlertSink {
public:
    int show(const Vudarar::AlertRequest& request) override
    {
        // The flag is set before the throw, so the next call is recorded; that second alert is
        // what the destructor test inspects.
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("alert window unavailable");
        }
        return RecordingAlertSink::show(request);
    }

private:
    bool thrown = false;
};

} // namespace

TEST_F(ConfigurationTest, GivesOneObjectPerFileWithOrWithoutTheTrailingSeparator)
{
    // Four lookups in two spellings end in a single entry, because what counts is the file and not
    // the text passed in. An empty folder name gives null.
    Configuration* plain = ConfigurationRegistry::getConfiguration(dir.str());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getPath(), configPath());
    EXPECT_EQ(ConfigurationRegistry::getConfiguration(dir.str() + "/"), plain);
    EXPECT_EQ(ConfigurationRegistry::getConfiguration(dir.str()), plain);
    EXPECT_EQ(ConfigurationRegistry::getConfiguration(dir.str() + "/"), plain);
    EXPECT_EQ(Executionner<ConfigurationRegistry>::getInstance(true)->size(), 1u);
    EXPECT_EQ(ConfigurationRegistry::getConfiguration(""), nullptr);
}

TEST_F(ConfigurationTest, CreatesAMissingFileAsAnEmptyObject)
{
    Configuration* config = ConfigurationRegistry::getConfiguration(dir.str());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(dir.read("config.json"), "{}");
    EXPECT_TRUE(config->members().empty());
    // The freshly created file has no members, so a read answers the default passed in.
    EXPECT_EQ(config->getInt("samplerVoiceStreamingBufferBits", 18), 18);
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(ConfigurationTest, ReadsAnExistingFileWithoutRewritingIt)
{
    // The spaces after the colons and the missing line breaks differ from the saved form, so a
    // rewrite on load would change the text and be noticed.
    const std::string text = "{\"scaling\": \"1.5\", \"samplerVoiceStreamingBufferBits\": 16}";
    dir.write("config.json", text);
    Configuration* config = ConfigurationRegistry::getConfiguration(dir.str());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getString("scaling", "0.0"), "1.5");
    EXPECT_EQ(config->getInt("samplerVoiceStreamingBufferBits", 18), 16);
    EXPECT_EQ(dir.read("config.json"), text);
}

TEST_F(ConfigurationTest, SavesThroughTheSharedObject)
{
    Configuration* config = ConfigurationRegistry::getConfiguration(dir.str());
    ASSERT_NE(config, nullptr);
    config->setString("scalingFolder", "/skins");
    ASSERT_TRUE(ConfigurationRegistry::getConfiguration(dir.str() + "/")->save());
    // The saved form puts the member on its own line behind a tab, without a space after the
    // colon, and writes the slash with a backslash before it.
    EXPECT_EQ(dir.read("config.json"), "{\n\t\"scalingFolder\":\"\\/skins\"\n}");
}

TEST_F(ConfigurationTest, FailedSaveAlertsOnceAndKeepsTheDocument)
{
    // The folder does not exist: the empty file cannot be created and the save fails.
    const std::string folder = (dir / "later").string();
    // A folder that is missing still gives a usable object in memory, and failing to create the
    // file raises no alert; the failing save does.
    Configuration* config = ConfigurationRegistry::getConfiguration(folder);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(alerts->count(), 0u);
    config->setString("scaling", "2.0");

    EXPECT_FALSE(config->save());
    const auto requests = alerts->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Mervic Engine");
    EXPECT_EQ(requests[0].message, saveFailure(config->getPath()));
    EXPECT_EQ(requests[0].kind, AlertKind::Note);
    EXPECT_EQ(requests[0].buttons, std::vector<std::string> { "OK" });
    EXPECT_EQ(config->getString("scaling", ""), "2.0");

    // Once the folder exists, the same object saves the value it kept, so the failed save lost
    // nothing. The count stays at the 1 alert from before.
    std::filesystem::create_directory(folder);
    EXPECT_TRUE(config->save());
    EXPECT_EQ(dir.read("later/config.json"), "{\n\t\"scaling\":\"2.0\"\n}");
    EXPECT_EQ(alerts->count(), 1u);
}

TEST_F(ConfigurationTest, DestroyingTheRegistrySavesEveryConfiguration)
{
    TempDir other;
    Configuration* first = ConfigurationRegistry::getConfiguration(dir.str());
    Configuration* second = ConfigurationRegistry::getConfiguration(other.str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->setInt("samplerVoiceStreamingBufferBits", 17);
    second->setBool("flag", true);

    // Ends the registry, which writes both files; first and second must not be used afterwards.
    Vudarar::destroyExecutionners(nullptr);
    EXPECT_EQ(dir.read("config.json"), "{\n\t\"samplerVoiceStreamingBufferBits\":17\n}");
    EXPECT_EQ(other.read("config.json"), "{\n\t\"flag\":true\n}");
    EXPECT_EQ(alerts->count(), 0u);

    // A fresh registry reads what the old one saved.
    Configuration* again = ConfigurationRegistry::getConfiguration(dir.str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getInt("samplerVoiceStreamingBufferBits", 18), 17);
}

TEST_F(ConfigurationTest, KeepsAnUnreadableFileAsideBeforeTheFirstSave)
{
    // Text cut off in the middle, valid JSON that is not an object, and an object followed by more
    // text all count as unreadable.
    for (const char* unreadable : { "{\"scaling\": ", "[1, 2]", "{\"a\":1} trailing" }) {
        SCOPED_TRACE(unreadable);
        // Has to come before the new file is written: it ends the previous round's registry, whose
        // save would otherwise overwrite that file, and it makes the next lookup read from disk.
        // The alerts are cleared after it, so that only those of this round count.
        Vudarar::destroyExecutionners(nullptr);
        alerts->clear();
        std::filesystem::remove(dir / "config.json.bad");
        dir.write("config.json", unreadable);

        Configuration* config = ConfigurationRegistry::getConfiguration(dir.str());
        ASSERT_NE(config, nullptr);
        EXPECT_TRUE(config->hasUnreadableFile());
        EXPECT_TRUE(config->members().empty());
        EXPECT_EQ(dir.read("config.json"), unreadable);
        config->setString("scaling", "1.0");

        ASSERT_TRUE(config->save());
        EXPECT_EQ(dir.read("config.json.bad"), unreadable);
        EXPECT_EQ(dir.read("config.json"), "{\n\t\"scaling\":\"1.0\"\n}");
        const auto requests = alerts->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, "Mervic Engine");
        EXPECT_EQ(requests[0].kind, AlertKind::Note);
        EXPECT_NE(requests[0].message.find(configPath()), std::string::npos);
        EXPECT_NE(requests[0].message.find(configPath() + ".bad"), std::string::npos);

        // Later saves replace the new file and stay quiet.
        ASSERT_TRUE(config->save());
        EXPECT_EQ(alerts->count(), 1u);
        EXPECT_EQ(dir.read("config.json.bad"), unreadable);
    }
}

TEST_F(ConfigurationTest, DoesNotSaveWhenTheUnreadableFileCannotBeKeptAside)
{
    dir.write("config.json", "{broken");
    dir.write("config.json.bad/keep", "k"); // a non-empty folder takes the aside name
    Configuration* config = ConfigurationRegistry::getConfiguration(dir.str());
    ASSERT_NE(config, nullptr);
    config->setString("scaling", "1.0");

    // Keeping the old text has priority over saving: with no place to put it aside, the file is
    // left as it was and the new value stays in memory only.
    EXPECT_FALSE(config->save());
    EXPECT_EQ(dir.read("config.json"), "{broken");
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->requests()[0].message, saveFailure(configPath()));

    // The registry's teardown tries again, and again refuses to overwrite.
    Vudarar::destroyExecutionners(nullptr);
    EXPECT_EQ(dir.read("config.json"), "{broken");
    EXPECT_EQ(alerts->count(), 2u);

    // With the obstacle gone, a new registry finds the file still unreadable and can put it aside
    // before saving.
    std::filesystem::remove_all(dir / "config.json.bad");
    Configuration* retry = ConfigurationRegistry::getConfiguration(dir.str());
    ASSERT_NE(retry, nullptr);
    retry->setString("scaling", "1.0");
    EXPECT_TRUE(retry->save());
    EXPECT_EQ(dir.read("config.json.bad"), "{broken");
}

TEST_F(ConfigurationTest, DestructorReportsAnEscapingErrorInsteadOfEndingTheProcess)
{
    auto service = std::make_shared<ThrowingOnceAlertService>();
    Vudarar::AlertService::install(service);
    // The folder does not exist, so the save on teardown fails even though no member was set.
    Configuration* config = ConfigurationRegistry::getConfiguration((dir / "missing").string());
    ASSERT_NE(config, nullptr);
    // Copied now, because the teardown below ends the configuration.
    const std::string path = config->getPath();

    // The save fails, its alert throws, and the destructor reports that instead.
    Vudarar::destroyExecutionners(nullptr);
    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Mervic Engine");
    // A backward search from position 0 can match only at the start, so this checks that the
    // message begins with the usual save failure; the escaped error's text may stand anywhere in
    // it.
    EXPECT_EQ(requests[0].message.rfind(saveFailure(path), 0), 0u);
    EXPECT_NE(requests[0].message.find("alert window unavailable"), std::string::npos);
}

TEST_F(ConfigurationTest, StateCallsReachTheWholeDocument)
{
    Configuration* config = ConfigurationRegistry::getConfiguration(dir.str());
    ASSERT_NE(config, nullptr);
    config->setInt("a", 1);
    EXPECT_EQ(config->getStateAsString(false), "{\n\t\"a\":1\n}");

    // Replaces the document instead of merging, so a is gone. The array passed next is refused and
    // leaves the document as it was.
    EXPECT_TRUE(config->setState(std::string("{\"b\":true}")));
    EXPECT_FALSE(config->has("a"));
    EXPECT_TRUE(config->getBool("b", false));
    EXPECT_FALSE(config->setState(std::string("[1]")));
    EXPECT_TRUE(config->getBool("b", false));

    // A compressed state file saved through the state interface reads back through it.
    const std::string packed = (dir / "packed").string();
    ASSERT_TRUE(config->saveToFile(packed, true));
    // Changed after saving, so that a later true can only come from the packed file.
    config->setBool("b", false);
    EXPECT_TRUE(config->setState(Felu::Test::readFileBytes(packed)));
    EXPECT_TRUE(config->getBool("b", false));

    // The plain file read refuses non-objects like every JSON file of the framework.
    dir.write("array.json", "[1]");
    EXPECT_FALSE(config->loadFromFile((dir / "array.json").string()));
    EXPECT_EQ(config->getLastError(), Vudarar::JsonObject::kFileNotObject);
}
