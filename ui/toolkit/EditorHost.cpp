/*
 * Connects a JUCE component to the toolkit's frame. JUCE calls the paint, mouse and key handlers,
 * which turn each event into toolkit points, button flags or key codes and pass it to the frame
 * callback. In the other direction the frame asks for repaints, sizes, cursors and the mouse state
 * through the platform methods. The factory creates the host and attaches it to its parent, either
 * as a child component or as a native window.
 */
#include "ui/toolkit/EditorHost.h"

#include "ui/toolkit/CFrame.h"
#include "ui/toolkit/JuceDrawContext.h"

#include <cmath>

namespace VSTGUI {
namespace {

// Virtual key numbers of VstKeyCode::virt.
enum VirtualKey : unsigned char {
    kVirtBack = 1, kVirtTab = 2, kVirtReturn = 4, kVirtEscape = 10, kVirtSpace = 11, kVirtEnd = 13,
    kVirtHome = 14, kVirtLeft = 15, kVirtUp = 16, kVirtRight = 17, kVirtDown = 18, kVirtPageUp = 19,
    kVirtPageDown = 20, kVirtDelete = 22,
};

// Modifier bits of VstKeyCode::modifier.
enum KeyModifier : unsigned char { kModShift = 1, kModAlternate = 2, kModCommand = 4, kModControl = 8 };

// Rounds to the nearest pixel, halves away from zero: 100.5 gives 101.
int pixels(CCoord value) { return static_cast<int>(std::lround(value)); }

class SystemClipboard : public IClipboard {
public:
    void setText(const std::string& text) override
    {
        juce::SystemClipboard::copyTextToClipboard(juce::String::fromUTF8(text.c_str()));
    }
    // Text crosses this interface as UTF-8 in both directions.
    std::string getText() override { return juce::SystemClipboard::getTextFromClipboard().toStdString(); }
};

} // namespace

std::unique_ptr<IPlatformFrame> createPlatformFrame(IPlatformFrameCallback& callback, const CRect& size,
                                                    void* parent, PlatformType type)
{
    // Without a parent there is nothing to attach to, so no host is created.
    if (parent == nullptr)
        return nullptr;
    auto host = std::make_unique<EditorHost>(callback, size);
    if (type == PlatformType::kJuceComponent) {
        // `parent` must have been converted to void* from a juce::Component*, since this cast
        // cannot adjust a pointer to another type.
        static_cast<juce::Component*>(parent)->addAndMakeVisible(*host);
    } else {
        // addAndMakeVisible() shows a child by itself, but addToDesktop() does not, so visibility
        // is set separately. In this branch `parent` is a native window handle, and the style
        // flags of 0 ask for no title bar or border.
        host->setVisible(true);
        host->addToDesktop(0, parent);
    }
    // The caller owns the host; destroying a JUCE component also takes it off its parent or the
    // desktop.
    return host;
}

void CFrame::useSystemClipboard() { setClipboardBackend(std::make_shared<SystemClipboard>()); }

EditorHost::EditorHost(IPlatformFrameCallback& callback, const CRect& size) : callback(callback)
{
    // Opaque tells JUCE to paint nothing behind this component, so the frame has to cover the
    // whole clip area on each paint.
    setOpaque(true);
    setWantsKeyboardFocus(true);
    setBounds(0, 0, pixels(size.getWidth()), pixels(size.getHeight()));
}

EditorHost::~EditorHost() = default;

CButtonState EditorHost::buttonsFor(const juce::ModifierKeys& modifiers, int numberOfClicks)
{
    CButtonState state;
    if (modifiers.isLeftButtonDown())
        state |= kLButton;
    if (modifiers.isMiddleButtonDown())
        state |= kMButton;
    if (modifiers.isRightButtonDown())
        state |= kRButton;
    if (modifiers.isShiftDown())
        state |= kShift;
    if (modifiers.isCtrlDown())
        state |= kControl;
    if (modifiers.isAltDown())
        state |= kAlt;
    // The third click of a fast series also counts as a double click. Only mouseDown passes the
    // click count of its event.
    if (numberOfClicks >= 2)
        state |= kDoubleClick;
    return state;
}

// A key in the table gives its virtual number and no character, except space, which gives both.
// Return becomes virt 4 with character 0, space virt 11 with character 32, and the letter "a" virt
// 0 with character 97.
VstKeyCode EditorHost::keyCodeFor(const juce::KeyPress& key)
{
    VstKeyCode code { 0, 0, 0 };
    struct Mapping { int juceKey; unsigned char virt; };
    // JUCE's key codes differ by platform and are not compile-time constants, so they cannot be
    // the labels of a switch.
    const Mapping mappings[] = {
        { juce::KeyPress::backspaceKey, kVirtBack }, { juce::KeyPress::tabKey, kVirtTab },
        { juce::KeyPress::returnKey, kVirtReturn }, { juce::KeyPress::escapeKey, kVirtEscape },
        { juce::KeyPress::spaceKey, kVirtSpace }, { juce::KeyPress::endKey, kVirtEnd },
        { juce::KeyPress::homeKey, kVirtHome }, { juce::KeyPress::leftKey, kVirtLeft },
        { juce::KeyPress::upKey, kVirtUp }, { juce::KeyPress::rightKey, kVirtRight },
        { juce::KeyPress::downKey, kVirtDown }, { juce::KeyPress::pageUpKey, kVirtPageUp },
        { juce::KeyPress::pageDownKey, kVirtPageDown }, { juce::KeyPress::deleteKey, kVirtDelete },
    };
    for (const auto& m : mappings)
        if (key.getKeyCode() == m.juceKey)
            code.virt = m.virt;
    if (code.virt == 0 || code.virt == kVirtSpace)
        code.character = static_cast<VstInt32>(key.getTextCharacter());
    const auto modifiers = key.getModifiers();
    code.modifier = static_cast<unsigned char>((modifiers.isShiftDown() ? kModShift : 0) |
                                               (modifiers.isAltDown() ? kModAlternate : 0) |
                                               (modifiers.isCtrlDown() ? kModControl : 0));
    return code;
}

void EditorHost::invalidRect(const CRect& rect)
{
    // Rounds outwards so that partly covered pixels are repainted too: 10.4 to 20.2 becomes 10 to
    // 21, a width of 11.
    const int left = static_cast<int>(std::floor(rect.left)), top = static_cast<int>(std::floor(rect.top));
    repaint(left, top, static_cast<int>(std::ceil(rect.right)) - left, static_cast<int>(std::ceil(rect.bottom)) - top);
}

// Only the width and height count; the rectangle's origin is ignored. The call names the base
// class because this overload hides JUCE's setSize().
void EditorHost::setSize(const CRect& size) { juce::Component::setSize(pixels(size.getWidth()), pixels(size.getHeight())); }

void EditorHost::setMouseCursor(CCursorType cursor)
{
    // Any cursor type other than kCursorWait shows the normal pointer.
    juce::Component::setMouseCursor(cursor == kCursorWait ? juce::MouseCursor::WaitCursor
                                                          : juce::MouseCursor::NormalCursor);
}

CPoint EditorHost::getCurrentMousePosition() const
{
    // Relative to the component's top-left, so it can be negative or beyond the size when the
    // mouse is outside.
    const auto p = getMouseXYRelative();
    return { static_cast<CCoord>(p.x), static_cast<CCoord>(p.y) };
}

CButtonState EditorHost::getCurrentMouseButtons() const
{
    // Uses the state JUCE keeps from input events, for callers that have no event at hand.
    return buttonsFor(juce::ModifierKeys::currentModifiers);
}

CPoint EditorHost::pointOf(const juce::MouseEvent& event) { return { event.position.x, event.position.y }; }

void EditorHost::paint(juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    // The surface is the whole component while the callback gets only the area to redraw, given as
    // edges, not as position and size. The context lives on the stack and must not be kept after
    // the call.
    JuceDrawContext context(g, CRect(0, 0, getWidth(), getHeight()));
    callback.platformDrawRect(&context, CRect(clip.getX(), clip.getY(), clip.getRight(), clip.getBottom()));
}

void EditorHost::mouseDown(const juce::MouseEvent& event)
{
    CPoint where = pointOf(event);
    callback.platformOnMouseDown(where, buttonsFor(event.mods, event.getNumberOfClicks()));
}

// JUCE sends drags instead of moves while a button is held, even outside the component. Both reach
// the frame as a move, told apart by the button flags.
void EditorHost::mouseDrag(const juce::MouseEvent& event)
{
    CPoint where = pointOf(event);
    callback.platformOnMouseMoved(where, buttonsFor(event.mods));
}

void EditorHost::mouseMove(const juce::MouseEvent& event)
{
    CPoint where = pointOf(event);
    callback.platformOnMouseMoved(where, buttonsFor(event.mods));
}

void EditorHost::mouseUp(const juce::MouseEvent& event)
{
    CPoint where = pointOf(event);
    callback.platformOnMouseUp(where, buttonsFor(event.mods));
}

void EditorHost::mouseExit(const juce::MouseEvent& event)
{
    CPoint where = pointOf(event);
    callback.platformOnMouseExited(where, buttonsFor(event.mods));
}

void EditorHost::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const CPoint where = pointOf(event);
    const CButtonState buttons = buttonsFor(event.mods);
    // The axes are reported separately, so a diagonal scroll makes two calls, vertical first.
    // Dividing turns JUCE's delta into notches: a delta of kJuceWheelNotch gives 1.
    if (wheel.deltaY != 0.0f)
        callback.platformOnMouseWheel(where, kMouseWheelAxisY, wheel.deltaY / kJuceWheelNotch, buttons);
    if (wheel.deltaX != 0.0f)
        callback.platformOnMouseWheel(where, kMouseWheelAxisX, wheel.deltaX / kJuceWheelNotch, buttons);
}

bool EditorHost::keyPressed(const juce::KeyPress& key)
{
    VstKeyCode code = keyCodeFor(key);
    // A result of -1 means the frame did not use the key; returning false then lets JUCE offer it
    // to the parent component.
    return callback.platformOnKeyDown(code) != -1;
}

} // namespace VSTGUI
