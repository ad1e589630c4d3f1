/*
 * Checks how the product's data folder and content path are built, and how the two holders load
 * from them. The path tests are tables of inputs and expected strings, one of them run under a
 * controlled environment. The holder tests write a small content folder into a temporary
 * directory, construct a holder on it, then compare the loaded values and the recorded alerts.
 * Loading happens in the holder's constructor, so the content must be on disk before the holder is
 * created.
 */
#include "shell/product/ProductHolders.h"
#include "shell/product/ProductLifecycle.h"
#include "shell/product/ProductPaths.h"

#include "tests/support/ContentFixtures.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Felu::Test::ScopedAlertSink;
using Felu::Test::ScopedEnv;
using Felu::Test::TempDir;

// Inherits the base constructors and adds read access to base members, so a test can inspect what
// construction left behind. The accessors return references into the holder, which must outlive
// them.
class OpenDescriptionHolder : public Vor::EngineDescriptionHolder {
public:
    using EngineDescriptionHolder::EngineDescriptionHolder;
    const MervicPluginDescription& getDescription() const { return description; }
    const std::string& folder() const { return dataFolder; }
    const std::string& fileName() const { return dataFileName; }
};

class OpenParametersHolder : public Vor::ParametersHolder {
public:
    using ParametersHolder::ParametersHolder;
    const Vor::EngineParameters& getParameters() const { return parameters; }
};

TEST(ProductPaths, JoinsFolderAndFileWithOneSeparator)
{
    struct Case {
        const char* folder;
        const char* withSeparator;
        const char* content;
    };
    // The rows cover a separator to add, one already present that must not be doubled, and an
    // empty folder, which becomes "/" and so gives "/data.mvcz".
    const Case cases[] = {
        { "/data/FELU Viruz", "/data/FELU Viruz/", "/data/FELU Viruz/data.mvcz" },
        { "/data/FELU Viruz/", "/data/FELU Viruz/", "/data/FELU Viruz/data.mvcz" },
        { "", "/", "/data.mvcz" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vor::folderWithSeparator(c.folder), c.withSeparator) << c.folder;
        EXPECT_EQ(Vor::contentPathOf(c.folder, Vor::Product::kDataFileName), c.content) << c.folder;
    }
}

TEST(ProductPaths, FollowsTheOverrideThenXdgDataHomeThenTheHomeFolder)
{
    struct Case {
        std::optional<std::string> overrideFolder;
        std::optional<std::string> xdg;
        std::string expected;
    };
    // The first row sets both variables, so it proves precedence: the override wins and is used as
    // it stands, while the XDG and home rows get two more folder levels appended.
    const Case cases[] = {
        { std::string("/tmp/felu data"), std::string("/xdg"), "/tmp/felu data" },
        { std::nullopt, std::string("/xdg"), "/xdg/kelvarnaudio/FELU Viruz" },
        { std::nullopt, std::nullopt, "/home/tester/.local/share/kelvarnaudio/FELU Viruz" },
    };
    ScopedEnv home("HOME", std::string("/home/tester"));
    for (const Case& c : cases) {
        // Both variables are set again for each row, so that a value in the surrounding
        // environment cannot decide a std::nullopt row.
        ScopedEnv overridden("FELU_VIRUZ_DATA_DIR", c.overrideFolder);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(Vor::productDataFolder(), c.expected);
    }
}

class ProductHolders : public ::testing::Test {
protected:
    // Fixture members exist before the test body runs, so alerts raised while a holder is being
    // constructed are recorded too.
    ScopedAlertSink alerts;
    TempDir root;
};

TEST_F(ProductHolders, DescriptionHolderReadsTheDescriptionAndKeepsTheFolder)
{
    const auto folder = root / "FELU Viruz";
    Felu::Test::writeFolderTree(folder / "data.mvcz",
                                { { "pluginDescription.json", R"({"name":"Felu","numPrograms":3})" } });
    OpenDescriptionHolder holder(folder.string(), "data.mvcz");
    EXPECT_EQ(alerts->count(), 0u);
    EXPECT_EQ(holder.getDescription().getName(), "Felu");
    EXPECT_EQ(holder.getDescription().getNumPrograms(), 3);
    // The folder is kept as passed, with no separator added.
    EXPECT_EQ(holder.getDescription().dataFolder, folder.string());
    EXPECT_EQ(holder.folder(), folder.string());
    EXPECT_EQ(holder.fileName(), "data.mvcz");
}

TEST_F(ProductHolders, DescriptionWithoutMeterDecimatorAndLevelKeysAnswersTheDefaults)
{
    Felu::Test::writeFolderTree(root / "data.mvcz", { { "pluginDescription.json", R"({"name":"Felu"})" } });
    OpenDescriptionHolder holder(root.str(), "data.mvcz");
    const MervicPluginDescription& description = holder.getDescription();
    EXPECT_EQ(description.getVuMeterRefreshMs(), 50);
    EXPECT_EQ(description.getVuMeterPeakHoldMs(), 1000);
    EXPECT_FALSE(description.getVuMeterDbMode());
    EXPECT_EQ(description.getVuMeterDbMin(), -96.0f);
    EXPECT_EQ(description.getVuMeterDbMax(), 0.0f);
    EXPECT_TRUE(description.getVuMeters().empty());
    EXPECT_EQ(description.getNumDecimators(), 0);
    EXPECT_EQ(description.getInputLevelScaling(), 1.0f);
    EXPECT_EQ(description.getOutputLevelScaling(), 1.0f);
}

TEST_F(ProductHolders, ParametersHolderReadsTheParameterFileOfTheDataFile)
{
    Felu::Test::writeFolderTree(root / "data.mvcz",
                                { { "parameters.json", R"({"p":[{"n":"Volume"},{"n":"Pan","cba":false}]})" } });
    // The folder ends in a separator here, unlike in the other holder tests; both forms must reach
    // the same content.
    OpenParametersHolder holder(root.str() + "/", "data.mvcz");
    EXPECT_EQ(alerts->count(), 0u);
    // Asserted rather than expected, because the checks below read index 1, the second entry of
    // the list.
    ASSERT_EQ(holder.getParameters().getNumParameters(), 2);
    EXPECT_EQ(holder.getParameters().getParameterName(1), "Pan");
    EXPECT_FALSE(holder.getParameters().canBeAutomated(1));
}

TEST_F(ProductHolders, ParametersHolderAlertsOnceForAMissingDataFile)
{
    // Nothing was written to the temporary directory, so the content is missing; construction must
    // still complete.
    OpenParametersHolder holder(root.str(), "data.mvcz");
    const auto requests = alerts->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Mervic Engine");
    EXPECT_EQ(requests[0].message, "File " + root.str() + "/data.mvcz is missing");
    // After the failed load the holder still answers, with an empty parameter list.
    EXPECT_EQ(holder.getParameters().getNumParameters(), 0);
}

} // namespace
