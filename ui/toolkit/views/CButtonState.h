#pragma once
// Mouse buttons and modifier keys of one input event, and the small enumerations
// the toolkit's views answer with (plain values, UI thread).

#include <cstdint>

namespace VSTGUI {

enum CButton : std::int32_t {
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kButton4 = 1 << 8,
    kButton5 = 1 << 9,
    kDoubleClick = 1 << 10,
};

// Every mouse-button bit.
constexpr std::int32_t kMouseButtonMask = kLButton | kMButton | kRButton | kButton4 | kButton5;
static_assert(kMouseButtonMask == 782, "mouse mask");

class CButtonState {
public:
    constexpr CButtonState(std::int32_t state = 0) : state(state) {}

    std::int32_t getButtonState() const { return state & kMouseButtonMask; }
    std::int32_t getModifierState() const { return state & (kShift | kControl | kAlt | kApple); }
    bool isLeftButton() const { return (state & kLButton) != 0; }
    bool isRightButton() const { return (state & kRButton) != 0; }
    bool isDoubleClick() const { return (state & kDoubleClick) != 0; }
    operator std::int32_t() const { return state; }
    CButtonState& operator|=(std::int32_t bits) { state |= bits; return *this; }
    bool operator==(const CButtonState& other) const { return state == other.state; }
    bool operator!=(const CButtonState& other) const { return state != other.state; }

private:
    std::int32_t state;
};

enum CMouseEventResult : std::int32_t {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    // Handled by the press alone: the view wants no move or release.
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

enum CMessageResult : std::int32_t {
    kMessageUnknown = 0,
    kMessageNotified = 1,
};

enum CMouseWheelAxis : std::int32_t {
    kMouseWheelAxisX = 0,
    kMouseWheelAxisY = 1,
};

enum CCursorType : std::int32_t {
    kCursorDefault = 0,
    kCursorWait = 1,
};

enum CHoriTxtAlign : std::int32_t {
    kLeftText = 0,
    kCenterText = 1,
    kRightText = 2,
};

enum CTxtFace : std::int32_t {
    kNormalFace = 0,
    kBoldFace = 1 << 1,
    kItalicFace = 1 << 2,
    kUnderlineFace = 1 << 3,
    kStrikethroughFace = 1 << 4,
};

} // namespace VSTGUI
