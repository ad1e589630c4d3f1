// The front end's panel root: skin folders read from a content file system (only
// accepted property files, bitmaps their values name, fonts), content paths that
// leave the folder refused, panel scripts with errors that name their file, tags
// from numbers and parameter names, engine events, preset notifications (also
// from another thread) and drops from the operating system.

#include "engine/content/PhysicalFileSystem.h"
#include "engine/host/PluginEvents.h"
#include "tests/support/CountingFileSystem.h"
#include "tests/support/ui/BitmapFixtures.h"
#include "tests/support/ui/DataPackages.h"
#include "tests/support/ui/FrontEndRig.h"
#include "tests/support/ui/SkinFixtures.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/drawing/FontRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace VSTGUI;
using Vudarar::VorFrontEndPluginUI;

namespace Felu::Test {
namespace {

// Checks the front end's panel root from its input files to its reactions at run time. The first
// tests build a root by hand and load it through a counting file system, so that the number of
// opened files proves what was refused; the later ones open the whole editor and read the script
// log and the alerts. Engine events are fired straight from the engine's event object, and those
// from another thread wait in its runnable queue until a test flushes it. Drops are handed to the
// root as packages, at points chosen to hit or miss the scripted items.
std::string fontText()
{
    const std::vector<std::uint8_t> bytes = dejaVuSansBytes();
    return std::string(bytes.begin(), bytes.end());
}

class FrontEndRoot : public FrontEndRig {
protected:
    // The fixture "ui" folder of the skin cases.
    void writeSkinFolder()
    {
        // The accepted files stand beside near misses: another property file name, an upper-case
        // extension, a subfolder, and a font outside the fonts folder. main.upper even names
        // knob.PNG in an accepted file, yet it must not be opened.
        writeUi("main.properties", "main.key = main\nmain.bitmap = knob.png\nmain.upper = knob.PNG\n");
        writeUi("pc.properties", "pc.key = pc\n");
        writeUi("Skin.PROPERTIES", "skin.key = skin\n");
        writeUi("extra/more.properties", "more.key = more\n");
        writeUi("knob.png", pngBytes(4, 4, juce::Colours::red));
        writeUi("knob.PNG", pngBytes(4, 4, juce::Colours::blue));
        writeUi("fonts/Title.ttf", fontText());
        writeUi("fonts/Title.TTF", fontText());
        writeUi("Title.ttf", fontText());
    }

    // The skin is one object shared by the whole process, so a test reads here what the last load
    // left, without going through the root.
    Vudarar::GuiProperties& skin() { return *Vudarar::GuiProperties::get(); }

    // A root of the engine (not shown), loaded from the content folder through a counting file system.
    std::unique_ptr<CountingFileSystem> countingContent() { return std::make_unique<CountingFileSystem>(content.path()); }
};

TEST_F(FrontEndRoot, ASkinFolderMergesOnlyAcceptedPropertyFilesWithTheirBitmapsAndFonts)
{
    writeSkinFolder();
    engine();
    // Empties the registry first, so that a registered Title font can only come from this load.
    VSTGUI::FontRegistry::clear();
    auto fileSystem = countingContent();
    // The root is created and loaded without an editor, which lets the counting file system take
    // the place of the content folder's own.
    auto* root = new VorFrontEndPluginUI(nullptr, &engine(), Vudarar::FrontEndEditor::kStartScript);
    root->loadFromFileSystem(fileSystem.get(), "ui");
    EXPECT_EQ(root->getPluginUI(), root);
    EXPECT_EQ(skin().getString("main.key"), "main");
    for (const char* key : { "pc.key", "skin.key", "more.key" })
        EXPECT_EQ(skin().getString(key, "unset"), "unset") << key;
    // Three opens cover one file of each kind. A wrongly accepted near miss would raise the count
    // even if its contents were dropped afterwards.
    EXPECT_EQ(fileSystem->counts->opens.load(), 3u) << "main.properties, knob.png and fonts/Title.ttf only";
    CBitmap* bitmap = skin().getBitmap("main.bitmap");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getWidth(), 4);
    // The font bytes can be empty, and then there is nothing to register. The count above holds
    // either way, since the file is still opened.
    if (!fontText().empty()) {
        EXPECT_TRUE(VSTGUI::FontRegistry::isRegistered("Title"));
    }
    root->forget();
}

TEST_F(FrontEndRoot, BitmapValuesThatLeaveTheFolderAreRefused)
{
    // This file really exists one level above ui, so ../x.png would load if the path were
    // followed. The refusal is therefore not just a missing file.
    content.write("x.png", pngBytes(4, 4));
    writeUi("main.properties", "a.bitmap = ../x.png\nb.bitmap = ../../x.png\nc.bitmap = /etc/x.png\n"
                               "d.bitmap = sub/../../x.png\n");
    engine();
    auto fileSystem = countingContent();
    auto* root = new VorFrontEndPluginUI(nullptr, &engine(), Vudarar::FrontEndEditor::kStartScript);
    // Standard error is captured only around the load, because the refusals are reported there
    // with the path that caused them.
    testing::internal::CaptureStderr();
    root->loadFromFileSystem(fileSystem.get(), "ui");
    const std::string logged = testing::internal::GetCapturedStderr();
    // None of the four values may lead to an open, whether it climbs at the start, climbs after a
    // subfolder or is absolute.
    EXPECT_EQ(fileSystem->counts->opens.load(), 1u) << "only main.properties";
    EXPECT_NE(logged.find("../../x.png"), std::string::npos) << logged;
    EXPECT_NE(logged.find("/etc/x.png"), std::string::npos) << logged;
    root->forget();
}

TEST(FrontEndContentPaths, AreNormalisedAndRefusedWhenTheyLeaveTheRoot)
{
    struct Case { const char* path; const char* expected; };
    // Backslashes count as separators, and empty or single-dot parts fall away, so ./a//b.png
    // becomes a/b.png. In a/../../x.png the first pair of dots cancels a and the second would
    // climb above the root, so the path is refused. Absolute paths and drive letters are refused
    // as well.
    const Case cases[] = {
        { "knob.png", "knob.png" },       { "./a//b.png", "a/b.png" },  { "a\\b.png", "a/b.png" },
        { "../x.png", "" },               { "a/../../x.png", "" },      { "/etc/x.png", "" },
        { "\\etc\\x.png", "" },           { "C:/x.png", "" },           { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VorFrontEndPluginUI::normalizeContentPath(c.path), c.expected) << c.path;
    // The explicit length of 7 keeps the zero character inside the string; built from the literal
    // alone, the string would end after the a.
    EXPECT_EQ(VorFrontEndPluginUI::normalizeContentPath(std::string("a\0b.png", 7)), "");
}

TEST_F(FrontEndRoot, TheMainContentsKeysWinButTheUserExpansionsBitmapStays)
{
    // Both folders name the same key and the same file name, so the bitmap's width tells which one
    // was kept: 3 for the user expansion, 5 for the main content. Strings and bitmaps follow
    // opposite rules here: the later string replaces the earlier one, while the bitmap already
    // loaded stays.
    writeUserUi("main.properties", "shared.key = user\nshared.bitmap = shared.png\n");
    writeUserUi("shared.png", pngBytes(3, 3));
    writeUi("main.properties", "shared.key = main\nshared.bitmap = shared.png\n");
    writeUi("shared.png", pngBytes(5, 5));
    ASSERT_TRUE(openEditor());
    EXPECT_EQ(skin().getString("shared.key"), "main");
    CBitmap* bitmap = skin().getBitmap("shared.bitmap");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getWidth(), 3);
}

TEST_F(FrontEndRoot, TagsComeFromIntegersAndParameterNames)
{
    engine();
    auto* root = new VorFrontEndPluginUI(nullptr, &engine(), Vudarar::FrontEndEditor::kStartScript);
    struct Case { const char* json; std::int32_t tag; bool alert; };
    // Only a JSON integer counts as a number, so 7.0 gives -1. A large integer is cut to 32 bits:
    // 4294967298 is 2^32 + 2 and becomes 2. An unknown name alerts, whereas a wrong type, a
    // missing key or a value that is not an object gives -1 silently.
    const Case cases[] = {
        { R"({"parameter":7})", 7, false },           { R"({"parameter":7.0})", -1, false },
        { R"({"parameter":"Cutoff"})", 7, false },    { R"({"parameter":"Nope"})", -1, true },
        { R"({"parameter":true})", -1, false },       { R"({})", -1, false },
        { R"({"parameter":4294967298})", 2, false },  { R"([7])", -1, false },
    };
    for (const auto& c : cases) {
        picojson::value params;
        ASSERT_TRUE(picojson::parse(params, c.json).empty()) << c.json;
        // Alerts pile up over the loop, so each case is measured against the count just before it.
        const std::size_t before = alerts->requests().size();
        EXPECT_EQ(root->getTagFromParams(params), c.tag) << c.json;
        const auto requests = alerts->requests();
        ASSERT_EQ(requests.size(), before + (c.alert ? 1 : 0)) << c.json;
        if (c.alert) {
            EXPECT_EQ(requests.back().title, "Error looking up parameter");
            EXPECT_EQ(requests.back().message, "Nope");
        }
    }
    EXPECT_EQ(root->getNumParameters(), kNumParameters);
    root->forget();
}

TEST_F(FrontEndRoot, ScriptsRunInListingOrderThenMainAndTheUserExpansionsDoNot)
{
    // Each script logs while it is loaded, except main.js, which only defines main. Its line must
    // come last wherever the file stands in the listing. The upper-case extension and the user
    // expansion's script must leave no line.
    writeUi("scripts/a.js", "log('a');");
    writeUi("scripts/sub/b.js", "log('b');");
    writeUi("scripts/readme.JS", "log('upper');");
    writeUi("scripts/main.js", "function main() { log('main'); }");
    writeUserUi("scripts/user.js", "log('user');");
    ASSERT_TRUE(openEditor());
    std::vector<std::string> expected;
    // The expected order is taken from a listing of the same folder instead of being written down,
    // so the test does not depend on how a.js and sub/b.js are sorted against each other.
    PhysicalFileSystem listing(content.path());
    listing.enumerate(
        [&](const std::string& entry) {
            if (entry == "a.js")
                expected.push_back("a");
            else if (entry == "sub/b.js")
                expected.push_back("b");
        },
        "ui/scripts/", -1);
    expected.push_back("main");
    EXPECT_EQ(logLines(), expected);
    EXPECT_TRUE(alerts->requests().empty());
}

TEST_F(FrontEndRoot, WithoutJavascriptSupportTheSkinIsLoadedAndNoScriptRuns)
{
    // Support has to be switched off before opening, since the scripts are loaded then.
    setJavascriptSupport(false);
    writeUi("main.properties", "main.key = main\n");
    writeUi("scripts/a.js", "log('a');");
    writeUi("scripts/main.js", "function main() { log('main'); }");
    ASSERT_TRUE(openEditor());
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(eval("typeof window"), "undefined");
    EXPECT_EQ(skin().getString("main.key"), "main");
    ASSERT_NE(root(), nullptr);
    EXPECT_FALSE(root()->strategy.enabled);
    // With no script to add children, the root has nothing to fit itself to and keeps an empty
    // size.
    EXPECT_EQ(root()->getViewSize().getWidth(), 0);
    EXPECT_EQ(root()->getViewSize().getHeight(), 0);
}

TEST_F(FrontEndRoot, AScriptWithASyntaxErrorAlertsOnceWithItsPathAndMainOnlyLogs)
{
    // The broken file also leaves main undefined, so starting the panel fails as well. That second
    // failure is only logged, because an alert about main would hide the real cause; hence exactly
    // one request.
    writeUi("scripts/zz-broken.js", "var ok = 1;\nfunction main( {\n");
    ASSERT_TRUE(openEditor());
    const auto requests = alerts->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Script Error");
    // The colon after the path is part of the check: the message goes on from the file name with
    // the position of the error.
    EXPECT_NE(requests[0].message.find("ui/scripts/zz-broken.js:"), std::string::npos) << requests[0].message;
    EXPECT_NE(requests[0].message.find("SyntaxError"), std::string::npos) << requests[0].message;
}

TEST_F(FrontEndRoot, AMissingMainAlertsWhenEveryScriptLoaded)
{
    // This script loads without an error, so the missing main is the only fault and has to be
    // reported itself.
    writeUi("scripts/a.js", "log('a');");
    ASSERT_TRUE(openEditor());
    const auto requests = alerts->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Script Error");
    EXPECT_NE(requests[0].message.find("main"), std::string::npos) << requests[0].message;
}

TEST_F(FrontEndRoot, TheRootIsFittedToItsVisibleChildrenWithItsMarginRepeated)
{
    // The controls are 20 by 20. The right edge of b is 120 and the left margin of a is 10, giving
    // 130; the lower edge of b is 60 and the top margin of a is 20, giving 80. The hidden c at 300
    // must not stretch the root.
    writeUi("scripts/main.js", "function main() {"
                               " var a = new TestControl('a', -1); window.addView(a); a.x = 10; a.y = 20;"
                               " var b = new TestControl('b', -1); window.addView(b); b.x = 100; b.y = 40;"
                               " var c = new TestControl('c', -1); window.addView(c); c.x = 300; c.y = 300;"
                               " c.visible = false; }");
    ASSERT_TRUE(openEditor());
    ASSERT_NE(root(), nullptr);
    EXPECT_TRUE(alerts->requests().empty());
    EXPECT_EQ(root()->getViewSize(), CRect(0, 0, 130, 80));
    EXPECT_EQ(frontEnd()->getViewSize().getWidth(), 130);
}

TEST_F(FrontEndRoot, EngineChangesReachTheBoundControlsWithoutWhenChanged)
{
    writeUi("scripts/main.js", "var k; function main() { k = new TestControl('k', 7); window.addView(k);"
                               " k.whenChanged = function() { log('changed'); }; }");
    ASSERT_TRUE(openEditor());
    clearLog();
    // A fired event reaches the control at once, so no time is advanced before the check.
    engine().getPluginEvents()->parameterChanged.fire(7, 0.3f);
    auto bound = root()->getBoundControls(7);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_FLOAT_EQ(bound[0]->getValue(), 0.3f);
    engine().setParameter(7, 0.6f);
    // A value set on the engine arrives with the next editor tick, so time has to pass first. On
    // neither path may whenChanged run, as it would report the engine's own change back as a user
    // edit.
    advance(50);
    EXPECT_FLOAT_EQ(bound[0]->getValue(), 0.6f) << "the editor tick";
    EXPECT_TRUE(logLines().empty());
}

TEST_F(FrontEndRoot, APresetNotifiesTheScriptThenRefreshesEveryBoundControl)
{
    writeUi("scripts/main.js",
            "function main() { var k = new TestControl('k', 3); window.addView(k);"
            " window.notifyEvent = function(what) { log(what, k.getValue()); }; }");
    ASSERT_TRUE(openEditor());
    clearLog();
    // The control shows something else than the engine until the refresh.
    CControl* control = root()->getBoundControls(3)[0];
    // Sets the control alone and leaves the engine's value as it was. The script then logs
    // 0.8999999761581421, which is the float 0.9 widened to a double, and so proves that it saw
    // the control before the refresh.
    control->setValue(0.9f);
    engine().getPluginEvents()->presetChanged.fire();
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_EQ(logLines()[0], "whenPresetChanged:0.8999999761581421") << "the script runs before the refresh";
    EXPECT_FLOAT_EQ(control->getValue(), engine().getParameter(3));
    EXPECT_TRUE(alerts->requests().empty());
}

TEST_F(FrontEndRoot, APresetWithoutANotifyFunctionRaisesNoAlert)
{
    writeUi("scripts/main.js", "function main() {}");
    ASSERT_TRUE(openEditor());
    // The script sets no notifyEvent, and its absence must not count as a script error.
    engine().getPluginEvents()->presetChanged.fire();
    EXPECT_TRUE(alerts->requests().empty());
}

TEST_F(FrontEndRoot, APresetFromAnotherThreadIsNotifiedOnTheUiThread)
{
    writeUi("scripts/main.js",
            "function main() { window.notifyEvent = function(what) { log(what); }; }");
    ASSERT_TRUE(openEditor());
    clearLog();
    std::thread worker([&] { engine().getPluginEvents()->presetChanged.fire(); });
    // Joining first makes sure the event has been fired, so an empty log means it was queued and
    // not merely late.
    worker.join();
    EXPECT_TRUE(logLines().empty()) << "nothing ran on the worker";
    engine().getRunnableQueue().flush();
    EXPECT_EQ(logLines(), std::vector<std::string>{ "whenPresetChanged" });
}

TEST_F(FrontEndRoot, APresetPostedForAClosedEditorIsDropped)
{
    writeUi("scripts/main.js", "function main() { window.notifyEvent = function(what) { log(what); }; }");
    ASSERT_TRUE(openEditor());
    std::thread worker([&] { engine().getPluginEvents()->presetChanged.fire(); });
    worker.join();
    // The notification is already queued when the editor closes. The flush then meets a root that
    // is gone, and the queued work has to notice that and do nothing.
    closeEditor();
    clearLog();
    engine().getRunnableQueue().flush();
    EXPECT_TRUE(logLines().empty());
}

class FrontEndDrops : public FrontEndRoot {
protected:
    void SetUp() override
    {
        // The layout gives each kind of drop a place to land: k covers 10 to 30, p covers 100 to
        // 150 across and 10 to 60 down. The edge control at 200 stretches the root to 230 by 230;
        // without it the root would be only 70 high and the free point at 60, 150 would lie
        // outside.
        writeUi("scripts/main.js",
                "var k, p;"
                "function main() {"
                " k = new TestControl('k', -1); window.addView(k); k.x = 10; k.y = 10;"
                " p = new Panel('p'); window.addView(p); p.x = 100; p.y = 10; p.width = 50; p.height = 50;"
                " var edge = new TestControl('edge', -1); window.addView(edge); edge.x = 200; edge.y = 200;"
                " var report = function(name, kind) { return function(path) { log(name, kind, path); }; };"
                " k.whenDropSampleFile = report('k', 'sample'); k.whenDropFile = report('k', 'file');"
                " k.whenDropFolder = report('k', 'folder');"
                " p.whenDropFile = report('p', 'file');"
                " window.whenDropFile = report('window', 'file'); }");
        ASSERT_TRUE(openEditor());
        ASSERT_NE(root(), nullptr);
        clearLog();
    }

    bool dropOnRoot(const std::vector<std::string>& paths, CPoint where)
    {
        PackageHolder package(makeFilePathPackage(paths));
        // Calls the root directly, so the point is in the root's coordinates and the frame's own
        // drop handling is left out.
        return root()->onDrop(package.get(), where);
    }
};

TEST_F(FrontEndDrops, EachFileGoesToTheItemUnderThePointByItsKind)
{
    // The folder has to exist on disk to be recognised as one, which is why the content folder
    // itself is dropped. The other paths are judged by their name alone: .wav and .FLAC are
    // samples, but the mixed case .Wav is an ordinary file, as is a name without an extension.
    const std::string folder = content.str();
    EXPECT_TRUE(dropOnRoot({ "/x/a.wav", "/x/b.FLAC" }, CPoint(15, 15)));
    EXPECT_TRUE(dropOnRoot({ "/x/c.Wav", "/x/d" }, CPoint(15, 15)));
    EXPECT_TRUE(dropOnRoot({ folder }, CPoint(15, 15)));
    const std::vector<std::string> expected { "k:sample:/x/a.wav", "k:sample:/x/b.FLAC", "k:file:/x/c.Wav",
                                              "k:file:/x/d", "k:folder:" + folder };
    EXPECT_EQ(logLines(), expected);
}

TEST_F(FrontEndDrops, EmptyTextOnlyAndFreeAreaDrops)
{
    PackageHolder empty(makeFilePathPackage({}));
    // A package without entries is the one drop that is turned down. Text is accepted but reaches
    // no script, even when it looks like a path.
    EXPECT_FALSE(root()->onDrop(empty.get(), CPoint(15, 15)));
    PackageHolder text(makeTextPackage("/x/a.wav"));
    EXPECT_TRUE(root()->onDrop(text.get(), CPoint(15, 15)));
    // The root takes the drop without calling window.whenDropFile, although the script defines it;
    // a panel's empty area does report to the panel.
    EXPECT_TRUE(dropOnRoot({ "/x/a.txt" }, CPoint(60, 150))) << "the root's free area";
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(dropOnRoot({ "/x/a.txt" }, CPoint(140, 50))) << "a panel's empty area";
    EXPECT_EQ(logLines(), std::vector<std::string>{ "p:file:/x/a.txt" });
}

TEST_F(FrontEndDrops, AnOperatingSystemDropOnTheFreeAreaReachesTheRootThroughTheFrame)
{
    PackageHolder package(makeFilePathPackage({ "/x/a.txt" }));
    // The same free point as in the direct test, but sent through the frame, which has to find the
    // root as the target.
    EXPECT_TRUE(drop(package.get(), CPoint(60, 150)));
    EXPECT_TRUE(logLines().empty());
}

} // namespace

// Built with the sanitizers: an item that destroys itself on the first entry of a drop.
TEST_F(FrontEndRoot, SanitizedADropTargetDestroyedByItsFirstEntryGetsNoMore)
{
    // The callback destroys its own item while the root is still working through the package. The
    // root must therefore check its target again before each entry, or the second path would go to
    // a deleted object.
    writeUi("scripts/main.js",
            "function main() { var k = new TestControl('k', -1); window.addView(k); k.x = 10; k.y = 10;"
            " k.whenDropSampleFile = function(path) { log(path); k.destroy(); }; }");
    ASSERT_TRUE(openEditor());
    clearLog();
    PackageHolder package(makeFilePathPackage({ "/x/a.wav", "/x/b.wav", "/x/c.wav" }));
    EXPECT_TRUE(root()->onDrop(package.get(), CPoint(15, 15)));
    EXPECT_EQ(logLines(), std::vector<std::string>{ "/x/a.wav" });
    // The remembered target is cleared along with the item, so no later drop can use it.
    EXPECT_EQ(root()->dropTarget, nullptr);
    EXPECT_TRUE(root()->getControls("k").empty());
}

} // namespace Felu::Test
