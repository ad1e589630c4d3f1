// File selectors through a scripted presenter: the request arrives as set,
// chosen paths come back in order, cancel and failure leave no files and no
// selector behind (AddressSanitizer), and JUCE's wildcard from the extensions.

#include "tests/support/ScopedUiThread.h"
#include "tests/support/ui/ScriptedFileSelectorPresenter.h"
#include "tests/support/ui/ScriptedMenuPresenter.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/frame/JuceFileChooserPresenter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Builds a selector with known settings and runs it against a scripted presenter, which records
// the request and plays back an answer, a cancel or an exception. The tests queue the outcome
// first, call runModal, then compare the recorded request and the files left in the selector. The
// presenter is static state shared by the selectors, so a test that changes it puts its own back.
// The caller owns the selector returned here and must call forget on it once. The last test needs
// no dialog, as it only turns the extension list into a wildcard string.
CNewFileSelector* makeSelector(CNewFileSelector::Style style)
{
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, style);
    selector->setTitle("Load sample");
    selector->setInitialDirectory("/tmp/samples");
    selector->setDefaultSaveName("Untitled.wav");
    selector->addFileExtension(CFileExtension("WAVE", "wav", "audio/wav"));
    selector->addFileExtension(CFileExtension("FLAC", "flac"));
    selector->setDefaultExtension(CFileExtension("FLAC", "flac"));
    selector->setAllowMultiFileSelection(true);
    return selector;
}

TEST(ToolkitFileSelector, TheRequestReachesThePresenterAsSetAndPathsComeBackInOrder)
{
    ScopedUiThread uiThread;
    ScriptedFileSelectorPresenter presenter;
    // The paths are deliberately not in alphabetical order, so a selector that sorted them would
    // fail the index checks below.
    presenter.answer({ "/tmp/samples/b.wav", "/tmp/samples/a.flac" });
    CNewFileSelector* selector = makeSelector(CNewFileSelector::kSelectFile);
    ASSERT_TRUE(selector->runModal());
    ASSERT_EQ(presenter.requests.size(), 1u);
    const auto& request = presenter.requests[0];
    EXPECT_EQ(request.style, CNewFileSelector::kSelectFile);
    EXPECT_EQ(request.title, "Load sample");
    EXPECT_EQ(request.initialDirectory, "/tmp/samples");
    EXPECT_EQ(request.defaultSaveName, "Untitled.wav");
    // The presenter records an extension as description and extension joined by a colon. The order
    // is that of the addFileExtension calls.
    EXPECT_EQ(request.extensions, (std::vector<std::string> { "WAVE:wav", "FLAC:flac" }));
    EXPECT_EQ(request.defaultExtension, "flac");
    EXPECT_TRUE(request.multiple);
    ASSERT_EQ(selector->getNumSelectedFiles(), 2u);
    EXPECT_STREQ(selector->getSelectedFile(0), "/tmp/samples/b.wav");
    EXPECT_STREQ(selector->getSelectedFile(1), "/tmp/samples/a.flac");
    // Two files were chosen, so index 2 is the first one out of range and answers null.
    EXPECT_EQ(selector->getSelectedFile(2), nullptr);
    EXPECT_STREQ(selector->getFileExtensions()[0].getFileType().dosType, "wav");
    EXPECT_STREQ(selector->getFileExtensions()[0].getFileType().mimeType1, "audio/wav");
    selector->forget();
}

TEST(ToolkitFileSelector, CancelSingleSelectionAndAStyleOutsideTheThreeAreAnsweredSoundly)
{
    ScopedUiThread uiThread;
    ScriptedFileSelectorPresenter presenter;
    CNewFileSelector* selector = makeSelector(CNewFileSelector::kSelectSaveFile);
    presenter.answer({ "/tmp/one.wav" });
    // This successful run leaves one file behind, so the zero count after the cancelled run proves
    // that old results are cleared.
    ASSERT_TRUE(selector->runModal());
    presenter.cancelNext();
    EXPECT_FALSE(selector->runModal());
    EXPECT_EQ(selector->getNumSelectedFiles(), 0u);

    // One path only when several are not allowed; empty answers choose nothing.
    selector->setAllowMultiFileSelection(false);
    presenter.answer({ "/tmp/a.wav", "/tmp/b.wav" });
    ASSERT_TRUE(selector->runModal());
    EXPECT_EQ(selector->getNumSelectedFiles(), 1u);
    // An empty path is not counted as a file, so the run answers false just as a cancel does.
    presenter.answer({ "" });
    EXPECT_FALSE(selector->runModal());
    selector->forget();

    // A style value outside the enumeration yields no object at all, so there is nothing to forget
    // here.
    EXPECT_EQ(CNewFileSelector::create(nullptr, static_cast<CNewFileSelector::Style>(7)), nullptr);
    CNewFileSelector::setPresenter(nullptr);
    CNewFileSelector* unpresented = makeSelector(CNewFileSelector::kSelectDirectory);
    EXPECT_FALSE(unpresented->runModal());
    unpresented->forget();
    CNewFileSelector::setPresenter(&presenter);
}

TEST(ToolkitFileSelectorSanitized, AThrowingPresenterPropagatesWithoutLeakingTheSelector)
{
    ScopedUiThread uiThread;
    ScriptedFileSelectorPresenter presenter;
    presenter.throwNext();
    CNewFileSelector* selector = makeSelector(CNewFileSelector::kSelectFile);
    // The exception passes through runModal, which must still undo its own state on the way out:
    // no files, a reference count back at 1 and no dialog marked as running. Otherwise later
    // dialogs would be refused or the selector would leak.
    EXPECT_THROW(selector->runModal(), std::runtime_error);
    EXPECT_EQ(selector->getNumSelectedFiles(), 0u);
    EXPECT_EQ(selector->getNbReference(), 1);
    EXPECT_FALSE(CNewFileSelector::isRunning());
    selector->forget();
}

TEST(ToolkitFileSelectorSanitized, NoSecondDialogWhileOneIsShowingAndTheSelectorOutlivesItsRelease)
{
    ScopedUiThread uiThread;
    ScriptedFileSelectorPresenter presenter;
    ScriptedMenuPresenter menus;
    CNewFileSelector* selector = makeSelector(CNewFileSelector::kSelectFile);
    auto* menu = new COptionMenu();
    menu->addEntry("x");
    // Both start as true, so the false checks below also prove that the callback ran and that both
    // nested calls were refused.
    bool nestedSelector = true, nestedMenu = true;
    presenter.duringNext([&] {
        CNewFileSelector* inner = makeSelector(CNewFileSelector::kSelectFile);
        nestedSelector = inner->runModal();
        inner->forget();
        // Queues a valid choice, so that a false result from popup can only come from the file
        // dialog being open, not from a dismissed menu.
        menus.choose({}, 0);
        nestedMenu = menu->popup(nullptr, CPoint(0, 0));
        // This drops the test's only reference while runModal is still on the stack. runModal
        // therefore has to keep the selector alive until it returns, and the test must neither use
        // nor forget it afterwards.
        selector->forget(); // the caller lets go during the dialog
    });
    presenter.answer({ "/tmp/x.wav" });
    EXPECT_TRUE(selector->runModal());
    EXPECT_FALSE(nestedSelector);
    EXPECT_FALSE(nestedMenu);
    // Only the outer request was recorded, so the inner selector was turned away before it reached
    // the presenter.
    EXPECT_EQ(presenter.requests.size(), 1u);
    menu->forget();
}

TEST(ToolkitJuceFileChooser, TheWildcardListsEachExtensionOnce)
{
    CNewFileSelector* selector = makeSelector(CNewFileSelector::kSelectFile);
    // "flac" is both in the list and the default extension, yet it appears once. A selector with
    // no extensions gives the match-all "*" below.
    EXPECT_EQ(JuceFileChooserPresenter::wildcardFor(*selector), "*.wav;*.flac");
    selector->forget();
    CNewFileSelector* plain = CNewFileSelector::create();
    EXPECT_EQ(JuceFileChooserPresenter::wildcardFor(*plain), "*");
    plain->forget();
}

} // namespace
} // namespace Felu::Test
