// The keyboard base with test keys (20-px white, 12-px black, recording their
// notes): key counts and child order, piano placement, the key range a width
// gives, left-button slides from key to key, lit keys, and resizes that leave no
// keys, zero-width keys or a key pressed during the resize.

#include "tests/support/ScopedUiThread.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/widgets/controls/MidiKeyboardBase.h"
#include "ui/widgets/controls/VectorKeyboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

using Vudarar::MidiKeyboardBase;

constexpr CCoord kWhiteWidth = 20;
constexpr CCoord kBlackWidth = 12;
constexpr CCoord kWhiteHeight = 100;
constexpr CCoord kBlackHeight = 60;

// A key that plays its note on a left press and stops it on release.
class TestKey : public CControl {
public:
    TestKey(const CRect& size, std::int32_t note) : CControl(size, nullptr, note) {}

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override
    {
        if (! buttons.isLeftButton())
            return kMouseEventNotHandled;
        play(MidiKeyboardBase::kPressVelocity);
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override
    {
        play(MidiKeyboardBase::kReleaseVelocity);
        return kMouseEventHandled;
    }

private:
    void play(std::int32_t velocity)
    {
        if (auto* keyboard = dynamic_cast<MidiKeyboardBase*>(getListener()))
            keyboard->noteEvent(getTag(), velocity);
    }
};

template <typename Base>
class TestKeyboard : public Base {
public:
    TestKeyboard(std::int32_t firstNote, std::int32_t keyCount) : Base(firstNote, keyCount) {}

    CControl* createWhiteKey(std::int32_t note) override
    {
        return new TestKey(CRect(0, 0, whiteWidth, kWhiteHeight), note);
    }
    CControl* createBlackKey(std::int32_t note) override
    {
        return new TestKey(CRect(0, 0, kBlackWidth, kBlackHeight), note);
    }
    void noteEvent(std::int32_t note, std::int32_t velocity) override
    {
        notes.push_back((velocity > 0 ? "on " : "off ") + std::to_string(note));
        if (onNote)
            onNote();
    }

    CCoord whiteWidth = kWhiteWidth;
    std::vector<std::string> notes;
    std::function<void()> onNote;
};

using Keyboard = TestKeyboard<MidiKeyboardBase>;

class WidgetsKeyboard : public testing::Test {
protected:
    void SetUp() override { frame = new CFrame(CRect(0, 0, 2000, 300), nullptr); }
    void TearDown() override { frame->forget(); }

    // A keyboard attached with its top-left at kOrigin.
    template <typename K = Keyboard>
    K* attach(std::int32_t firstNote, std::int32_t keyCount, CCoord whiteWidth = kWhiteWidth)
    {
        auto* keyboard = new K(firstNote, keyCount);
        keyboard->whiteWidth = whiteWidth;
        keyboard->setViewSize(CRect(kOrigin.x, kOrigin.y, kOrigin.x + 1, kOrigin.y + 1));
        frame->addView(keyboard);
        return keyboard;
    }
    // The frame point at `x` across the keyboard, `y` down from its top.
    static CPoint at(CCoord x, CCoord y = 90) { return CPoint(kOrigin.x + x, kOrigin.y + y); }
    static CCoord left(const MidiKeyboardBase& keyboard, std::int32_t note)
    {
        return keyboard.getKey(note)->getViewSize().left;
    }

    static constexpr CPoint kOrigin { 10, 20 };
    ScopedUiThread uiThread;
    CFrame* frame = nullptr;
};

TEST_F(WidgetsKeyboard, EightyEightKeysFromATwoAndOneWithBlackKeysAddedLast)
{
    Keyboard* keyboard = attach(21, 88);
    ASSERT_EQ(keyboard->getKeys().size(), 88u);
    ASSERT_EQ(keyboard->getNbViews(), 88u);
    int whites = 0, blacks = 0;
    for (std::size_t i = 0; i < keyboard->getNbViews(); ++i) {
        const auto* key = dynamic_cast<CControl*>(keyboard->getView(i));
        ASSERT_NE(key, nullptr);
        const bool black = MidiKeyboardBase::isBlackKey(key->getTag());
        (black ? blacks : whites) += 1;
        EXPECT_EQ(black, i >= 52) << "child " << i << " note " << key->getTag();
    }
    EXPECT_EQ(whites, 52);
    EXPECT_EQ(blacks, 36);
    // Fitted to the keys: 52 white keys end at 52 × 20 − 1.
    EXPECT_EQ(keyboard->getViewSize(), CRect(kOrigin.x, kOrigin.y, kOrigin.x + 1039, kOrigin.y + kWhiteHeight));
    EXPECT_EQ(keyboard->getMouseableArea(), keyboard->getViewSize());
}

TEST_F(WidgetsKeyboard, PlacesKeysLikeAPianoWithOffsetAndSpacing)
{
    struct Case { std::int32_t offset; std::int32_t spacing; std::int32_t note; CCoord left; };
    const Case cases[] = {
        { 0, 0, 24, -1 }, { 0, 0, 26, 19 }, { 0, 0, 25, 12 }, { 0, 0, 27, 34 }, { 0, 0, 30, 72 },
        { 0, 0, 32, 93 }, { 0, 0, 34, 114 }, { 0, 2, 26, 23 }, { 0, 2, 25, 14 }, { 3, 0, 25, 15 }, { 3, 0, 26, 19 },
    };
    for (const auto& c : cases) {
        auto* keyboard = new Keyboard(24, 12);
        keyboard->setBlackKeysOffset(c.offset);
        keyboard->setWhiteKeysSpacing(c.spacing);
        frame->addView(keyboard);
        ASSERT_NE(keyboard->getKey(c.note), nullptr);
        EXPECT_EQ(left(*keyboard, c.note), c.left) << c.note << " offset " << c.offset << " spacing " << c.spacing;
        EXPECT_EQ(keyboard->getKey(c.note)->getMouseableArea(), keyboard->getKey(c.note)->getViewSize());
        EXPECT_EQ(keyboard->getKey(c.note)->getListener(), keyboard);
        frame->removeView(keyboard);
    }
}

TEST_F(WidgetsKeyboard, AResizeFitsTheKeyRangeToTheWidthAddingKeysAtTheBottom)
{
    struct Case { CCoord width; std::int32_t count; std::int32_t first; };
    const Case cases[] = {
        { 700, 58, 26 },  // 35 white, total 60, start 25 → 26 and 59, 58 % 12 black → 58
        { 2000, 87, 0 },  // 100 white: total 88 capped, start 0; 87 % 12 black → 87
        { 20, 1, 84 },    // one white key: total 1 from 84
        { 5, 0, 26 },     // narrower than a key: none (first note kept)
        { 700, 58, 26 },  // and back again
    };
    Keyboard* keyboard = attach(48, 24);
    for (const auto& c : cases) {
        keyboard->setViewSize(CRect(0, 0, c.width, kWhiteHeight));
        EXPECT_EQ(keyboard->getKeyCount(), c.count) << c.width;
        EXPECT_EQ(keyboard->getKeys().size(), static_cast<std::size_t>(c.count)) << c.width;
        EXPECT_EQ(keyboard->getNbViews(), static_cast<std::size_t>(c.count)) << c.width;
        if (c.count > 0) {
            EXPECT_EQ(keyboard->getFirstNote(), c.first) << c.width;
            EXPECT_EQ(keyboard->getKey(c.first)->getTag(), c.first) << c.width;
        }
        EXPECT_EQ(keyboard->getWidth(), c.width) << "the resize itself always happens";
    }
}

TEST_F(WidgetsKeyboard, KeysOfZeroWidthNeverDivideByZero)
{
    Keyboard* keyboard = attach(48, 12, 0);
    keyboard->setViewSize(CRect(0, 0, 700, kWhiteHeight));
    EXPECT_EQ(keyboard->getKeyCount(), 12);
    EXPECT_EQ(keyboard->getWidth(), 700);
}

TEST_F(WidgetsKeyboard, ALeftDragSlidesFromKeyToKeyAndARightDragTracksNothing)
{
    Keyboard* keyboard = attach(24, 12);
    // x 5: note 24; 25: note 26; 50: note 28 (below the black keys' bottom at y 90 too).
    CPoint p0 = at(5);
    frame->platformOnMouseDown(p0, kLButton);
    EXPECT_EQ(keyboard->getPressedKey(), keyboard->getKey(24));
    CPoint p1 = at(8), p2 = at(25), p3 = at(50), p4 = at(50);
    frame->platformOnMouseMoved(p1, kLButton); // same key: nothing
    frame->platformOnMouseMoved(p2, kLButton);
    frame->platformOnMouseMoved(p3, kLButton);
    frame->platformOnMouseUp(p4, kLButton);
    EXPECT_EQ(keyboard->notes, (std::vector<std::string> { "on 24", "off 24", "on 26", "off 26", "on 28", "off 28" }));
    EXPECT_EQ(keyboard->getPressedKey(), nullptr);

    // Released on the key first pressed: the container's own release reaches it once.
    keyboard->notes.clear();
    CPoint q0 = at(5), q1 = at(25), q2 = at(5), q3 = at(5);
    frame->platformOnMouseDown(q0, kLButton);
    frame->platformOnMouseMoved(q1, kLButton);
    frame->platformOnMouseMoved(q2, kLButton);
    frame->platformOnMouseUp(q3, kLButton);
    EXPECT_EQ(keyboard->notes, (std::vector<std::string> { "on 24", "off 24", "on 26", "off 26", "on 24", "off 24" }));

    keyboard->notes.clear();
    const CButtonState others[] = { kRButton, kLButton | kRButton, kMButton, kButton4 };
    for (const auto buttons : others) {
        CPoint r0 = at(5), r1 = at(25), r2 = at(50), r3 = at(50);
        frame->platformOnMouseDown(r0, buttons);
        EXPECT_EQ(keyboard->getPressedKey(), nullptr) << std::int32_t(buttons);
        frame->platformOnMouseMoved(r1, buttons);
        frame->platformOnMouseMoved(r2, buttons);
        frame->platformOnMouseUp(r3, buttons);
    }
    for (const auto& note : keyboard->notes)
        EXPECT_TRUE(note == "on 24" || note == "off 24") << "only the key under the press: " << note;

    // A Ctrl-click is a left press with a modifier: it slides like a plain one.
    keyboard->notes.clear();
    CPoint c0 = at(5), c1 = at(25), c2 = at(25);
    frame->platformOnMouseDown(c0, kLButton | kControl);
    frame->platformOnMouseMoved(c1, kLButton | kControl);
    frame->platformOnMouseUp(c2, kLButton | kControl);
    EXPECT_EQ(keyboard->notes, (std::vector<std::string> { "on 24", "off 24", "on 26", "off 26" }));
}

class RefusingKeyboard : public Keyboard {
public:
    using Keyboard::Keyboard;
    bool acceptsMouse() override { return false; }
};

TEST_F(WidgetsKeyboard, AKeyboardThatRefusesTheMouseTracksNoKey)
{
    auto* keyboard = attach<RefusingKeyboard>(24, 12);
    CPoint p0 = at(5), p1 = at(25), p2 = at(25);
    frame->platformOnMouseDown(p0, kLButton);
    EXPECT_EQ(keyboard->getPressedKey(), nullptr);
    frame->platformOnMouseMoved(p1, kLButton);
    frame->platformOnMouseUp(p2, kLButton);
    for (const auto& note : keyboard->notes)
        EXPECT_TRUE(note == "on 24" || note == "off 24") << note;
}

TEST_F(WidgetsKeyboard, AResizeDuringAPressLeavesNoPressedKeyBehind)
{
    Keyboard* keyboard = attach(48, 24);
    CPoint p0 = at(5);
    frame->platformOnMouseDown(p0, kLButton);
    ASSERT_NE(keyboard->getPressedKey(), nullptr);
    keyboard->setViewSize(CRect(kOrigin.x, kOrigin.y, kOrigin.x + 700, kOrigin.y + kWhiteHeight));
    EXPECT_EQ(keyboard->getPressedKey(), nullptr);
    keyboard->notes.clear();
    // Under AddressSanitizer a key removed by the resize would be used here.
    CPoint p1 = at(300), p2 = at(300);
    frame->platformOnMouseMoved(p1, kLButton);
    frame->platformOnMouseUp(p2, kLButton);
    ASSERT_EQ(keyboard->notes.size(), 2u);
    EXPECT_EQ(keyboard->notes[0].substr(0, 3), "on ");
    EXPECT_EQ(keyboard->notes[1].substr(0, 4), "off ");
}

TEST_F(WidgetsKeyboard, KeysAreFoundByPointAndNoteAndLitByNote)
{
    Keyboard* keyboard = attach(24, 12);
    keyboard->getKey(26)->setMouseEnabled(false);
    struct Case { CCoord x; CCoord y; std::int32_t note; };
    const Case cases[] = { { 5, 90, 24 }, { 25, 90, 26 }, { 18, 30, 25 }, { 18, 90, 24 }, { 500, 50, -1 } };
    for (const auto& c : cases) {
        CControl* key = keyboard->getKeyAt(at(c.x, c.y));
        EXPECT_EQ(key != nullptr ? key->getTag() : -1, c.note) << c.x << "," << c.y;
    }
    // A child that is not a listed key is not a key.
    auto* stray = new CControl(CRect(600, 0, 700, 50), nullptr, 30);
    keyboard->addView(stray);
    EXPECT_EQ(keyboard->getKeyAt(at(650, 10)), nullptr);
    EXPECT_EQ(keyboard->getKey(23), nullptr);
    EXPECT_EQ(keyboard->getKey(36), nullptr);

    keyboard->showKeyState(25, true);
    EXPECT_EQ(keyboard->getKey(25)->getValue(), 1.0f);
    EXPECT_TRUE(keyboard->getKey(25)->isDirty());
    for (const std::int32_t outside : { 23, 36, -5, 1000 })
        keyboard->showKeyState(outside, true); // nothing, and no crash
    for (CControl* key : keyboard->getKeys())
        EXPECT_EQ(key->getValue(), key->getTag() == 25 ? 1.0f : 0.0f) << key->getTag();
    keyboard->releaseAllKeys();
    EXPECT_EQ(keyboard->getKey(25)->getValue(), 0.0f);
}

using GridKeyboard = TestKeyboard<Vudarar::VectorKeyboard>;

TEST_F(WidgetsKeyboard, TheVectorKeyboardPlacesKeysOnASemitoneGrid)
{
    auto* keyboard = attach<GridKeyboard>(61, 12);
    keyboard->setSemitoneWidth(10);
    EXPECT_EQ(keyboard->getSemitoneX(60), 599);
    struct Case { std::int32_t note; CCoord left; CCoord right; };
    const Case cases[] = {
        { 61, 609, 620 }, // black
        { 62, 620, 634 }, // the first white key of the range does not extend left
        { 63, 629, 640 },
        { 64, 635, 649 }, // after a black key: 5 to the left; none to the right
        { 65, 650, 664 }, // the previous white key was followed by no black key
        { 67, 665, 684 },
    };
    for (const auto& c : cases) {
        const CRect r = keyboard->getKey(c.note)->getViewSize();
        EXPECT_EQ(r.left, c.left) << c.note;
        EXPECT_EQ(r.right, c.right) << c.note;
    }
    // The keyboard ends at the last white key (note 72: left 720, right 734 under 73).
    EXPECT_EQ(keyboard->getViewSize().right, kOrigin.x + 734);
    // Its resize keeps the key range.
    keyboard->setViewSize(CRect(0, 0, 50, 50));
    EXPECT_EQ(keyboard->getKeyCount(), 12);
    EXPECT_EQ(keyboard->getWidth(), 50);
}

} // namespace
} // namespace Felu::Test
