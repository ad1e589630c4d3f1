// Script mouse observers: enter and leave of their one item through the frame's
// platform entries, null items, missing methods, "forget", argument checks, and
// observers outliving the editor they watched.

#include "tests/support/ui/SkinnedPanelRig.h"
#include "ui/panel/text/CustomMouseObserver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Felu::Test {
namespace {

using Vudarar::CustomMouseObserver;

// Items A at (10, 10) and B at (100, 100), each 40 x 20.
class MouseObserverScript : public SkinnedPanelRig {
protected:
    // Item a covers x 10 to 50 and y 10 to 30, so (20, 15) is inside it, and (110, 105) is inside
    // b. The tests use (300, 250) as a point outside both.
    void makeItems()
    {
        useSkin("Item.size = 40x20\n");
        run("var a = new TextBox('Item', -1); var b = new TextBox('Item', -1);"
            "window.addView(a); window.addView(b); a.x = 10; a.y = 10; b.x = 100; b.y = 100;");
    }
    void moveTo(VSTGUI::CPoint where) { mouseMove(where, VSTGUI::CButtonState()); }
};

TEST_F(MouseObserverScript, TellsEnterAndLeaveOfItsOwnItemOnly)
{
    makeItems();
    run("var o = new MouseObserver(window, a);"
        "o.whenEnter = function() { log('enter a'); }; o.whenLeave = function() { log('leave a'); };");
    // The pointer goes to a, to b, to empty space and back to a. Leaving a is told on the move to
    // b, and leaving b adds no line, as nobody observes it.
    moveTo({ 20, 15 });
    moveTo({ 110, 105 });
    moveTo({ 300, 250 });
    moveTo({ 20, 15 });
    EXPECT_EQ(logLines(), (std::vector<std::string> { "enter a", "leave a", "enter a" }));
}

TEST_F(MouseObserverScript, NullItemsAndMissingMethodsStaySilent)
{
    makeItems();
    // The first observer has methods but no item, the second an item but no methods. The empty
    // alert list below shows that calling a missing method raises no script error.
    run("var none = new MouseObserver(window, null);"
        "none.whenEnter = function() { log('never'); }; none.whenLeave = function() { log('never'); };"
        "var bare = new MouseObserver(window, a);");
    moveTo({ 20, 15 });
    moveTo({ 110, 105 });
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(alerts->requests().empty());
}

TEST_F(MouseObserverScript, ForgetStopsNotificationsAndMayBeCalledAgain)
{
    makeItems();
    run("var o = new MouseObserver(window, a); o.whenEnter = function() { log('enter'); };");
    moveTo({ 20, 15 });
    // The pointer must leave a before the observer is forgotten. Otherwise the last move would be
    // no new enter, and the silence would prove nothing.
    moveTo({ 300, 250 });
    run("o.forget(); o.forget();");
    moveTo({ 20, 15 });
    EXPECT_EQ(logLines(), (std::vector<std::string> { "enter" }));
    EXPECT_TRUE(alerts->requests().empty());
}

TEST_F(MouseObserverScript, ForgettingFromItsOwnCallbackIsSafe)
{
    makeItems();
    // The observer is removed while the enter notice that called it is still being delivered, and
    // the later leave must no longer reach it.
    run("var o = new MouseObserver(window, a);"
        "o.whenEnter = function() { log('enter'); o.forget(); }; o.whenLeave = function() { log('leave'); };");
    moveTo({ 20, 15 });
    moveTo({ 300, 250 });
    EXPECT_EQ(logLines(), (std::vector<std::string> { "enter" }));
}

TEST_F(MouseObserverScript, RefusesWrongRootsAndRootsWithoutAFrame)
{
    makeItems();
    // The first argument has to be the window; a text box there is refused by its type.
    EXPECT_EQ(run("try { new MouseObserver(a, a); 'made' } catch (e) { e.message }"),
              "Argument 0: wrong type of native object");
    EXPECT_EQ(run("try { MouseObserver(window, a); 'made' } catch (e) { e.message }"),
              "Constructor must be called with new T().");
    const std::size_t before = CustomMouseObserver::getNumLive();
    // The extra reference keeps the root alive while it is outside the frame. It is given back at
    // the end, once the frame holds the root again.
    root().remember();
    panelFrame->removeView(&root(), false);
    EXPECT_EQ(run("try { new MouseObserver(window, a); 'made' } catch (e) { e.message }"),
              CustomMouseObserver::kNoFrameMessage);
    // A constructor that throws must leave no half-made observer behind in the count.
    EXPECT_EQ(CustomMouseObserver::getNumLive(), before);
    panelFrame->addView(&root());
    root().forget();
}

// Run under the address sanitizer.
class MouseObserverScriptSanitized : public MouseObserverScript {};

TEST_F(MouseObserverScriptSanitized, ObserversOutliveTheEditorHarmlesslyAndGoWithTheirContext)
{
    makeItems();
    run("var o = new MouseObserver(window, a); o.whenEnter = function() { log('enter'); };"
        "var kept = new MouseObserver(window, b);");
    EXPECT_EQ(CustomMouseObserver::getNumLive(), 2u);
    // The editor goes while the script context and its two observers stay, so the forget() calls
    // that follow run with nothing left to watch.
    closePanel();
    EXPECT_EQ(eval("o.forget(); kept.forget(); o.forget(); 'done'"), "done");
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(alerts->requests().empty());

    // A new editor: the old observers hear nothing of it.
    makeItems();
    moveTo({ 20, 15 });
    EXPECT_TRUE(logLines().empty());
    // Both observers were forgotten above and still count as live: forget() ends the watching, but
    // the objects remain with their script context.
    EXPECT_EQ(CustomMouseObserver::getNumLive(), 2u);
}

} // namespace
} // namespace Felu::Test
