// The panel root: parameter binding in both directions, rebinding, refresh,
// the skin load, the file selector and the callbacks that change the bindings
// while the root walks them.

#include "engine/host/ScriptApiInstallers.h"
#include "tests/support/ui/PanelRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Lines = std::vector<std::string>;

// Fixture of the panel root tests. Scripts run through the rig create the controls, and control()
// finds the native side of one again by its class name.
class PanelRoot : public PanelRig {
public:
    TestPanelControl& control(const std::string& className, std::size_t index = 0)
    {
        // Both steps fail loudly: at() throws when the index is out of range, and the reference
        // cast throws when the control is of another type. A misspelt name therefore fails the
        // test instead of giving a null pointer.
        return dynamic_cast<TestPanelControl&>(*root().getControls(className).at(index));
    }
};

// Two controls share tag 5. The drag on one must produce a single engine edit, and the root must
// pass the value to the other control without setting it again on the one being dragged.
TEST_F(PanelRoot, AnEditReachesTheEngineOnceAndTheOtherControlsOfItsTag)
{
    // The controls lie apart, at (0, 0) and (100, 100), so the mouse positions below can only
    // concern "a".
    run("var a = new TestControl('a', 5); window.addView(a); a.x = 0; a.y = 0;"
        "var b = new TestControl('b', 5); window.addView(b); b.x = 100; b.y = 100;");
    root().bindControls("", picojson::value());
    TestPanelControl& dragged = control("a");
    TestPanelControl& other = control("b");
    // Taken after binding, so that values set while binding are not counted as part of the drag.
    const int draggedSets = dragged.valueSets;
    // The expected values fit the last x divided by 20: 10 / 20 = 0.5 here, and 15 / 20 = 0.75 in
    // the test of the late item.
    mouseDown({ 5, 5 });
    mouseMove({ 10, 5 });
    mouseUp({ 10, 5 });
    ASSERT_EQ(automated(5).size(), 1u);
    EXPECT_FLOAT_EQ(automated(5).front(), 0.5f);
    EXPECT_FLOAT_EQ(other.getValue(), 0.5f);
    EXPECT_EQ(dragged.valueSets, draggedSets + 1) << "set by the drag only, not again by the root";
}

TEST_F(PanelRoot, RebindingShowsTheNewParameterAtOnceAndKeepsTheOffset)
{
    // The engine holds 0.75 before the control exists, so the control can only show it if
    // rebinding reads the parameter at once rather than waiting for its next change.
    engine().setParameter(9, 0.75f);
    run("var k = new TestControl('k', 5); window.addView(k);");
    root().bindControls("", picojson::value());
    run("k.vstParameter = 9;");
    EXPECT_FLOAT_EQ(control("k").getValue(), 0.75f);
    // Both halves matter: a binding left on 5 would let changes of the old parameter keep moving
    // the control.
    EXPECT_TRUE(root().isBound(control("k").getControl(), 9));
    EXPECT_FALSE(root().isBound(control("k").getControl(), 5));

    // The script sees the parameter without its offset, while the tag is the sum of both: 3 + 2 =
    // 5 at first, then 4 + 2 = 6 after the assignment below.
    run("var o = new TestControl('o', 3); window.addView(o); o.vstParameterOffset = 2;");
    EXPECT_EQ(run("[o.vstParameter, o.vstParameterOffset].join()"), "3,2");
    run("o.vstParameter = 4;");
    // The panel item and the toolkit control are asked separately for the tag, and the two must
    // agree.
    EXPECT_EQ(control("o").CustomPanelItem::tag, 6);
    EXPECT_EQ(control("o").getTag(), 6);
    EXPECT_TRUE(root().isBound(control("o").getControl(), 6));
}

// The controls are made in the order 2, 0, 1 but must log 0, 1, 2, which shows that the walk
// follows the parameter index and not the order of creation.
TEST_F(PanelRoot, RefreshWalksEveryParameterInOrder)
{
    run("[2, 0, 1].forEach(function(tag) { var k = new TestControl('k' + tag, tag); window.addView(k);"
        "k.wantAutomationNotifications = true; k.whenAutomated = function(v) { log('automated', tag); }; });");
    root().bindControls("", picojson::value());
    // Whatever binding may have logged is dropped, so that the lines compared come from
    // refreshControls() alone.
    clearLog();
    run("window.refreshControls();");
    // The outer parentheses keep the commas of the braced list from being read as separators of
    // macro arguments.
    EXPECT_EQ(logLines(), (Lines { "automated:0", "automated:1", "automated:2" }));
    EXPECT_EQ(root().getNumParameters(), kNumParameters);
}

// An edit travels by the control's own tag and needs no binding, but updates from the engine reach
// bound controls only. Assigning vstParameter does bind a late item, as the rebinding test shows.
TEST_F(PanelRoot, AnItemMadeAfterBindingEditsButDoesNotFollow)
{
    root().bindControls("", picojson::value());
    run("var late = new TestControl('late', 5); window.addView(late); late.x = 0; late.y = 0;");
    mouseDown({ 5, 5 });
    mouseMove({ 15, 5 });
    mouseUp({ 15, 5 });
    EXPECT_EQ(automated(5).size(), 1u);
    // 0.1 is sent to parameter 5, yet the control keeps the 0.75 of its own drag.
    root().updateControlsForParameter(5, 0.1f);
    EXPECT_FLOAT_EQ(control("late").getValue(), 0.75f);
}

// The order is that of addView() and registerView(), not of construction: x2 comes before x1
// although it was made later. x3 is found although it was only registered and never added as a
// view.
TEST_F(PanelRoot, GetControlsAnswersRegistrationOrderOrNothing)
{
    run("var x1 = new TestControl('same', -1), x2 = new TestControl('same', -1), x3 = new TestControl('same', -1);"
        "window.addView(x2); window.addView(x1); window.registerView(x3);");
    EXPECT_EQ(run("var c = window.getControls('same'); [c.length, c[0] === x2, c[1] === x1, c[2] === x3].join()"),
              "3,true,true,true");
    // An unknown name gives an empty array, not null, so scripts can read its length without a
    // check.
    EXPECT_EQ(run("window.getControls('nobody').length"), "0");
}

// Both files are in the folder, but only the first may take effect. A property that was not loaded
// reads as an empty string, which is how the skipped file shows.
TEST_F(PanelRoot, LoadingASkinFolderSkipsThePcProperties)
{
    TempDir folder;
    folder.write("main.properties", "LoadedMain.text=main\n");
    folder.write("pc.properties", "LoadedPc.text=pc\n");
    ASSERT_TRUE(root().load(folder.str()));
    EXPECT_EQ(Vudarar::Named("LoadedMain").getStringProperty("text"), "main");
    EXPECT_EQ(Vudarar::Named("LoadedPc").getStringProperty("text"), "");
    EXPECT_EQ(root().getPluginUI(), &root());
}

TEST_F(PanelRoot, TheFileSelectorOffersRecordsMadeFromTheFilterPairs)
{
    // The reply is set up before the script runs, because showFileSelector() returns the chosen
    // paths directly.
    files.answer({ "/tmp/a.wav", "/tmp/b.wav" });
    // The filters are read in pairs of name and extension. 'odd' has no partner and is dropped,
    // which leaves the single record "Wave:wav".
    EXPECT_EQ(run("window.showFileSelector('Pick', '/tmp', 0, ['Wave', '.wav', 'odd'], true).join('|')"),
              "/tmp/a.wav|/tmp/b.wav");
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, "Pick");
    EXPECT_EQ(files.requests[0].extensions, Lines { "Wave:wav" });

    const auto types = Vudarar::CustomPluginUI::makeFileTypes({ "Wave", ".wav" });
    ASSERT_EQ(types.size(), 1u);
    EXPECT_STREQ(types[0].name, "Wave");
    // This field keeps the leading dot of the extension, while the four fields checked next hold
    // it without the dot.
    EXPECT_STREQ(types[0].macType, ".wav");
    for (const char* field : { types[0].dosType, types[0].unixType, types[0].mimeType1, types[0].mimeType2 })
        EXPECT_STREQ(field, "wav");
    EXPECT_TRUE(Vudarar::CustomPluginUI::makeFileTypes({ "only" }).empty());
}

// The fields have a fixed size, so long input is cut and still ends in a terminator: 200
// characters become 127 for the name, and the extension becomes 7 for macType and dosType. The
// MIME field is longer and takes all 22 characters.
TEST_F(PanelRoot, FileTypeRecordsAreBoundedAndTerminated)
{
    const std::string longName(200, 'n');
    const auto types = Vudarar::CustomPluginUI::makeFileTypes({ longName, ".averyverylongextension" });
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(std::strlen(types[0].name), 127u);
    EXPECT_EQ(std::strlen(types[0].macType), 7u);
    EXPECT_EQ(std::strlen(types[0].dosType), 7u);
    EXPECT_EQ(std::strlen(types[0].mimeType1), std::string("averyverylongextension").size());
}

// The first callback changes the very set of controls being walked. It moves the second control to
// parameter 8 and destroys the third, and neither may still be called for parameter 5 in that
// walk.
TEST_F(PanelRoot, CallbacksThatRebindOrDestroyDuringAWalkAreSkipped)
{
    run("var first = new TestControl('first', 5), second = new TestControl('second', 5), third = new TestControl('third', 5);"
        "[first, second, third].forEach(function(k) { window.addView(k); k.wantAutomationNotifications = true; });"
        "first.whenAutomated = function(v) { log('first'); second.vstParameter = 8; third.destroy(); };"
        "second.whenAutomated = function(v) { log('second'); };"
        "third.whenAutomated = function(v) { log('third'); };");
    root().bindControls("", picojson::value());
    clearLog();
    root().updateControlsForParameter(5, 0.3f);
    EXPECT_EQ(logLines(), Lines { "first" });
    // The second walk finds only "first" still bound to 5, so one more line is added.
    root().updateControlsForParameter(5, 0.4f);
    EXPECT_EQ(logLines(), (Lines { "first", "first" }));
    EXPECT_EQ(root().getControls("third").size(), 0u) << "destroyed at the end of the walk";
}

// destroy() on the window must leave the root working: a control added right after it is still
// registered and found.
TEST_F(PanelRoot, TheRootCannotBeDestroyedByItsScript)
{
    run("window.destroy(); var k = new TestControl('k', -1); window.addView(k);");
    EXPECT_EQ(root().getControls("k").size(), 1u);
    // The initial size reads zero until bindControls() has run, and 400 by 300 after it.
    EXPECT_EQ(run("window.initialWidth + 'x' + window.initialHeight"), "0x0");
    root().bindControls("", picojson::value());
    EXPECT_EQ(run("window.initialWidth + 'x' + window.initialHeight"), "400x300");
    // The window's default is taken up by an item made after it was changed.
    EXPECT_EQ(run("window.defaultWantChangesNotifications = false; var n = new TestControl('n', -1);"
                  "window.addView(n); n.wantChangesNotifications"),
              "false");
}

// Covers two separate paths: edit gestures forwarded in order to the listener set on the root, and
// the package that startDrag() fills.
TEST_F(PanelRoot, EditGesturesGoToTheOuterListenerAndTheDragDataIsTheDraggedItem)
{
    struct GestureListener : VSTGUI::CControlListener {
        void valueChanged(VSTGUI::CControl*) override { lines.push_back("value"); }
        void controlBeginEdit(VSTGUI::CControl* c) override { lines.push_back("begin " + std::to_string(c->getTag())); }
        void controlEndEdit(VSTGUI::CControl* c) override { lines.push_back("end " + std::to_string(c->getTag())); }
        Lines lines;
    } gestures;
    root().listener = &gestures;
    run("var k = new TestControl('k', 4); window.addView(k);");
    TestPanelControl& knob = control("k");
    knob.beginEdit();
    knob.valueChanged();
    knob.endEdit();
    EXPECT_EQ(gestures.lines, (Lines { "begin 4", "value", "end 4" }));
    // The local listener dies with this test, so the rig's own one is put back before anything
    // later can call through the root.
    root().listener = listener.get();

    run("k.startDrag();");
    const void* data = nullptr;
    // Starts as kError, so kBinary below must have been written by getData().
    VSTGUI::IDataPackage::Type type = VSTGUI::IDataPackage::kError;
    EXPECT_EQ(root().dragData.getCount(), 1u);
    EXPECT_EQ(root().dragData.getData(0, data, type), sizeof(void*));
    EXPECT_EQ(type, VSTGUI::IDataPackage::kBinary);
    // The package carries the item's address itself, hence the size of one pointer. The inner cast
    // matters: with several base classes the CustomPanelItem part may lie at another address than
    // the whole control, and a receiver can only cast back from the type that was stored.
    EXPECT_EQ(data, static_cast<const void*>(static_cast<Vudarar::CustomPanelItem*>(&knob)));
    // Index 1 is past the single entry, so nothing is returned.
    EXPECT_EQ(root().dragData.getData(1, data, type), 0u);
    EXPECT_TRUE(root().dragData.isTypeOf("IDataPackage"));
    EXPECT_TRUE(root().dragData.isTypeOf("CBaseObject"));
}

TEST_F(PanelRoot, ThePanelClassesJoinEveryEngineContextBeforeTheInstrumentWidgets)
{
    // The installer must be listed by name, and it must also have run: the script is asked for the
    // classes it should have defined.
    const Lines names = ScriptApiInstallers::names();
    EXPECT_NE(std::find(names.begin(), names.end(), "panel"), names.end());
    EXPECT_EQ(run("[typeof Panel, typeof TabbedPanel, typeof window.getControls].join()"), "function,function,function");
}

} // namespace
} // namespace Felu::Test
