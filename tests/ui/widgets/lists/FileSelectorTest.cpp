// File selector: which returned paths are kept per style, the initial folder and
// save name, the retry alert and its bound, the press released before the dialog,
// and the file-type records cut to their fields.

#include "tests/support/RecordingAlertSink.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/RecordingFramePlatform.h"
#include "tests/support/ui/ScriptedFileSelectorPresenter.h"
#include "tests/support/ui/TestViews.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/lists/FileSelector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using namespace VSTGUI;
using Vudarar::FileSelector;
using Paths = std::vector<std::string>;

class FileSelection : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 200, 100), nullptr);
        frame->setPlatformFrame(&platform);
    }
    void TearDown() override { frame->forget(); }

    FileSelector waveSelector(std::int32_t style, bool multiple = false)
    {
        return FileSelector(frame, style, ".wav", "Wave", multiple);
    }

    ScopedUiThread uiThread;
    ScopedAlertSink alerts;
    ScriptedFileSelectorPresenter files;
    RecordingFramePlatform platform;
    CFrame* frame = nullptr;
};

TEST_F(FileSelection, KeepsPathsByStyleAndExtension)
{
    const struct {
        std::int32_t style;
        Paths returned;
        Paths kept;
    } cases[] = {
        { CNewFileSelector::kSelectSaveFile, { "x" }, { "x.wav" } },
        { CNewFileSelector::kSelectFile, { "x" }, {} },
        { CNewFileSelector::kSelectFile, { "X.WAV" }, { "X.WAV" } },
        { CNewFileSelector::kSelectSaveFile, { "X.WAV" }, { "X.WAV" } },
        { CNewFileSelector::kSelectSaveFile, { "x.aif" }, { "x.aif.wav" } },
        { CNewFileSelector::kSelectDirectory, { "dir", "x.aif", "y.wav" }, { "dir", "x.aif", "y.wav" } },
        { CNewFileSelector::kSelectFile, { "a.wav", "b.aif", "c.WaV", "d" }, { "a.wav", "c.WaV" } },
    };
    for (const auto& c : cases) {
        FileSelector selector(frame, c.style, ".wav", "Wave", true);
        files.answer(c.returned);
        EXPECT_TRUE(selector.run("Pick", "")) << "style " << c.style << " " << c.returned.front();
        EXPECT_EQ(selector.selectedFiles, c.kept) << "style " << c.style << " " << c.returned.front();
    }
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(FileSelection, ADialogReturningNothingOrNoSelectorAnswersFalse)
{
    FileSelector cancelled = waveSelector(CNewFileSelector::kSelectFile);
    files.cancelNext();
    EXPECT_FALSE(cancelled.run("Pick", "dir/"));
    EXPECT_TRUE(cancelled.selectedFiles.empty());

    FileSelector unknownStyle = waveSelector(7);
    EXPECT_FALSE(unknownStyle.run("Pick", "dir/"));
    EXPECT_EQ(files.requests.size(), 1u); // only the cancelled one
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(FileSelection, OffersTheTypesTitleFolderAndSaveName)
{
    const struct {
        const char* initialPath;
        const char* folder;
        const char* saveName;
    } cases[] = {
        { "dir/", "dir", "" },
        { "dir/name.wav", "dir", "name.wav" },
        { "/a/b/", "/a/b", "" },
    };
    for (const auto& c : cases) {
        FileSelector selector = waveSelector(CNewFileSelector::kSelectSaveFile, true);
        selector.addFileType(".aif", "Aiff");
        files.answer({ "x.wav" });
        EXPECT_TRUE(selector.run("Save as", std::string(c.initialPath)));
        const auto& request = files.requests.back();
        EXPECT_EQ(request.initialDirectory, c.folder) << c.initialPath;
        EXPECT_EQ(request.defaultSaveName, c.saveName) << c.initialPath;
        EXPECT_EQ(request.title, "Save as");
        EXPECT_EQ(request.style, CNewFileSelector::kSelectSaveFile);
        EXPECT_TRUE(request.multiple);
        EXPECT_EQ(request.defaultExtension, "wav");
        EXPECT_EQ(request.extensions, (Paths { "Wave:wav", "Aiff:aif" }));
    }
}

TEST_F(FileSelection, AFailingDialogOffersARetryThatCancelEnds)
{
    FileSelector selector = waveSelector(CNewFileSelector::kSelectFile);
    files.throwNext();
    alerts->scriptAnswers({ 1 }); // "Cancel"
    EXPECT_FALSE(selector.run("Pick", "dir/"));
    ASSERT_EQ(alerts->count(), 1u);
    const auto request = alerts->requests().front();
    EXPECT_EQ(request.title, "Error opening file selector");
    EXPECT_EQ(request.message, "An error occured while opening a file selector. Retry ?");
    EXPECT_EQ(request.kind, Vudarar::AlertKind::Caution);
    EXPECT_EQ(request.buttons, (Paths { "OK", "Cancel" }));
    EXPECT_EQ(files.requests.size(), 1u);
}

TEST_F(FileSelection, ARetryShowsTheDialogAgainWithItsTypes)
{
    FileSelector selector = waveSelector(CNewFileSelector::kSelectFile);
    files.throwNext();
    files.answer({ "a.wav" });
    EXPECT_TRUE(selector.run("Pick", "dir/"));
    EXPECT_EQ(selector.selectedFiles, Paths { "a.wav" });
    EXPECT_EQ(alerts->count(), 1u);
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_EQ(files.requests[1].defaultExtension, "wav");
    EXPECT_EQ(files.requests[1].initialDirectory, "dir");
}

TEST_F(FileSelection, ADialogThatAlwaysFailsGivesUpAfterABoundedNumberOfAttempts)
{
    FileSelector selector = waveSelector(CNewFileSelector::kSelectFile);
    for (int i = 0; i < FileSelector::kMaxAttempts + 2; ++i)
        files.throwNext();
    EXPECT_FALSE(selector.run("Pick", "dir/")); // the sink always answers the default button
    EXPECT_EQ(files.requests.size(), static_cast<std::size_t>(FileSelector::kMaxAttempts));
    EXPECT_EQ(alerts->count(), static_cast<std::size_t>(FileSelector::kMaxAttempts - 1));
}

TEST_F(FileSelection, ReleasesAPressStillHeldWhenItIsMade)
{
    std::vector<std::string> log;
    auto* view = new LoggingView(CRect(10, 10, 60, 60), "view", log);
    frame->addView(view);
    CPoint press(20, 20);
    frame->platformOnMouseDown(press, kLButton);
    log.clear();

    platform.mouseButtons = 0;
    platform.mousePosition = CPoint(12, 13);
    { FileSelector idle = waveSelector(CNewFileSelector::kSelectFile); }
    EXPECT_TRUE(log.empty());

    platform.mouseButtons = kLButton | kShift;
    { FileSelector held = waveSelector(CNewFileSelector::kSelectFile); }
    EXPECT_EQ(log, Paths { "view up (12,13) " + std::to_string(kLButton | kShift) });

    { FileSelector frameless(nullptr, CNewFileSelector::kSelectFile, ".wav", "Wave", false); }
}

TEST(FileSelectorRecordsSanitized, HoldTheDescriptionAndExtensionCutToTheirFields)
{
    const VstFileType wave = FileSelector::makeFileType(".wav", "Wave");
    EXPECT_STREQ(wave.name, "Wave");
    EXPECT_STREQ(wave.macType, ".wav");
    for (const char* field : { wave.dosType, wave.unixType, wave.mimeType1, wave.mimeType2 })
        EXPECT_STREQ(field, "wav");

    const std::string longDescription(300, 'd');
    const std::string longExtension = "." + std::string(20, 'e');
    const VstFileType cut = FileSelector::makeFileType(longExtension, longDescription);
    EXPECT_EQ(std::string(cut.name), std::string(127, 'd'));
    EXPECT_EQ(std::string(cut.macType), longExtension.substr(0, 7));
    EXPECT_EQ(std::string(cut.dosType), std::string(7, 'e'));
    EXPECT_EQ(std::string(cut.mimeType1), std::string(20, 'e'));

    for (const char* extension : { "", "." }) {
        const VstFileType bare = FileSelector::makeFileType(extension, "");
        EXPECT_STREQ(bare.macType, extension);
        for (const char* field : { bare.name, bare.dosType, bare.unixType, bare.mimeType1, bare.mimeType2 })
            EXPECT_STREQ(field, "") << "extension '" << extension << "'";
    }
}

TEST(FileSelectorRecordsSanitized, CallersRecordsAreReadWithinTheirFields)
{
    ScopedUiThread uiThread;
    VstFileType unterminated;
    std::memset(&unterminated, 'z', sizeof(unterminated)); // no terminator anywhere
    VstFileType wave = FileSelector::makeFileType(".wav", "Wave");
    FileSelector selector(nullptr, CNewFileSelector::kSelectFile, { &wave, &unterminated }, false);
    ASSERT_EQ(selector.fileTypes.size(), 2u);
    EXPECT_EQ(selector.fileTypes[0], &wave);
    EXPECT_TRUE(selector.ownFileTypes.empty());
    EXPECT_TRUE(selector.hasKnownExtension("a." + std::string(8, 'z')));
    EXPECT_FALSE(selector.hasKnownExtension("a." + std::string(9, 'z')));

    ScriptedFileSelectorPresenter files;
    files.answer({ "a.wav" });
    EXPECT_TRUE(selector.run("Pick", nullptr));
    const Paths offered { "Wave:wav", std::string(128, 'z') + ":" + std::string(8, 'z') };
    EXPECT_EQ(files.requests.back().extensions, offered);
}

TEST(FileSelectorRecords, KnownExtensionsFollowTheLastDotIgnoringCase)
{
    FileSelector selector(nullptr, CNewFileSelector::kSelectFile, ".wav", "Wave", false);
    selector.addFileType(".aif", "Aiff");
    const struct {
        const char* path;
        bool known;
    } cases[] = {
        { "a.wav", true }, { "a.WAV", true }, { "b.AiF", true }, { "a.wav.txt", false },
        { "a", false },    { "dir.wav/file", false }, { "a.", false }, { ".wav", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(selector.hasKnownExtension(c.path), c.known) << c.path;
}

} // namespace
} // namespace Felu::Test
