/*
 * Joins a JUCE component to the frame in both directions. Paint, mouse, wheel, key and file-drag
 * events arrive from JUCE, are turned into toolkit points, button flags, key codes or data
 * packages, and go straight to the frame through the callback. The frame's own requests (repaint,
 * size, cursor, scale, text field) come in as IPlatformFrame calls and become JUCE calls. The host
 * holds the callback only by reference, so the frame must outlive it. The process clipboard's JUCE
 * backend is also defined here.
 */
#include "ui/toolkit/frame/EditorHost.h"

#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/frame/IDataPackage.h"
#include "ui/toolkit/drawing/JuceDrawContext.h"
#include "ui/toolkit/frame/JuceTextEdit.h"

#include <cmath>

namespace VSTGUI {
namespace {

// Rounds to the nearest pixel, halves away from zero: 100.4 gives 100 and 100.5 gives 101.
int pixels(CCoord value) { return static_cast<int>(std::lround(value)); }

class SystemClipboard : public IClipboard {
public:
    void setText(const std::string& text) override
    {
        // The text is UTF-8 and must be decoded as such, since a plain char pointer given to
        // juce::String is taken as ASCII. Passing c_str() means the copy ends at the first zero
        // byte.
        juce::SystemClipboard::copyTextToClipboard(juce::String::fromUTF8(text.c_str()));
    }
    std::string getText() override { return juce::SystemClipboard::getTextFromClipboard().toStdString(); }
};

} // namespace

std::unique_ptr<IPlatformFrame> createPlatformFrame(IPlatformFrameCallback& callback, const CRect& size,
                                                    void* parent, PlatformType type)
{
    if (parent == nullptr)
        return nullptr;
    auto host = std::make_unique<EditorHost>(callback, size);
    if (type == PlatformType::kJuceComponent) {
        // The cast is unchecked, so the type must match what the parent really is. JUCE does not
        // take ownership here: the returned pointer stays the sole owner, and deleting the host
        // also detaches it from the parent.
        static_cast<juce::Component*>(parent)->addAndMakeVisible(*host);
    } else {
        host->setVisible(true);
        // No style flags, so the window gets no title bar or border of its own; the native parent
        // is the window it is attached to.
        host->addToDesktop(0, parent);
    }
    return host;
}

void CFrame::useSystemClipboard() { setClipboardBackend(std::make_shared<SystemClipboard>()); }

EditorHost::EditorHost(IPlatformFrameCallback& callback, const CRect& size) : callback(callback)
{
    // Opaque tells JUCE not to draw what lies behind, so the frame's drawing has to cover the
    // whole area.
    setOpaque(true);
    // Keys stay with the host (space starts its transport); only an open text field, a
    // child, takes the focus, and the keys it leaves come up here to the frame.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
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
    // A third or later quick click counts as a double click too. Callers that leave the count at
    // its default of 1 never set this flag.
    if (numberOfClicks >= 2)
        state |= kDoubleClick;
    return state;
}

VstKeyCode EditorHost::keyCodeFor(const juce::KeyPress& key)
{
    VstKeyCode code { 0, 0, 0 };
    struct Mapping { int juceKey; unsigned char virt; };
    static const Mapping mappings[] = {
        { juce::KeyPress::backspaceKey, VKEY_BACK }, { juce::KeyPress::tabKey, VKEY_TAB },
        { juce::KeyPress::returnKey, VKEY_RETURN }, { juce::KeyPress::escapeKey, VKEY_ESCAPE },
        { juce::KeyPress::spaceKey, VKEY_SPACE }, { juce::KeyPress::endKey, VKEY_END },
        { juce::KeyPress::homeKey, VKEY_HOME }, { juce::KeyPress::leftKey, VKEY_LEFT },
        { juce::KeyPress::upKey, VKEY_UP }, { juce::KeyPress::rightKey, VKEY_RIGHT },
        { juce::KeyPress::downKey, VKEY_DOWN }, { juce::KeyPress::pageUpKey, VKEY_PAGEUP },
        { juce::KeyPress::pageDownKey, VKEY_PAGEDOWN }, { juce::KeyPress::deleteKey, VKEY_DELETE },
        { juce::KeyPress::F1Key, VKEY_F1 },
        { juce::KeyPress::F2Key, VKEY_F2 }, { juce::KeyPress::F3Key, VKEY_F3 }, { juce::KeyPress::F4Key, VKEY_F4 },
        { juce::KeyPress::F5Key, VKEY_F5 }, { juce::KeyPress::F6Key, VKEY_F6 }, { juce::KeyPress::F7Key, VKEY_F7 },
        { juce::KeyPress::F8Key, VKEY_F8 }, { juce::KeyPress::F9Key, VKEY_F9 }, { juce::KeyPress::F10Key, VKEY_F10 },
        { juce::KeyPress::F11Key, VKEY_F11 }, { juce::KeyPress::F12Key, VKEY_F12 },
    };
    for (const auto& m : mappings)
        if (key.getKeyCode() == m.juceKey)
            code.virt = m.virt;
    // A key found in the table carries only its virtual code, except space, which carries both:
    // Return gives VKEY_RETURN with character 0, space gives VKEY_SPACE with ' ', and a plain "a"
    // gives no virtual code and 'a'.
    if (code.virt == 0 || code.virt == VKEY_SPACE)
        code.character = static_cast<VstInt32>(key.getTextCharacter());
    // Some presses, such as a letter held with Ctrl, can come without a text character. The key
    // code then stands in, lower-cased so that 'A' arrives as 'a'; Shift is still reported in the
    // modifier.
    if (code.virt == 0 && code.character == 0)
        code.character = static_cast<VstInt32>(juce::CharacterFunctions::toLowerCase(
            static_cast<juce::juce_wchar>(key.getKeyCode())));
    const auto modifiers = key.getModifiers();
    code.modifier = static_cast<unsigned char>((modifiers.isShiftDown() ? MODIFIER_SHIFT : 0) |
                                               (modifiers.isAltDown() ? MODIFIER_ALTERNATE : 0) |
                                               (modifiers.isCtrlDown() ? MODIFIER_COMMAND : 0));
    return code;
}

void EditorHost::invalidRect(const CRect& rect)
{
    // Rounds outwards so that partly covered edge pixels are repainted too. A rectangle from 10.2
    // to 20.6 starts at 10 and is 21 - 10 = 11 pixels wide; rounding to nearest could leave stale
    // slivers.
    const int left = static_cast<int>(std::floor(rect.left)), top = static_cast<int>(std::floor(rect.top));
    repaint(left, top, static_cast<int>(std::ceil(rect.right)) - left, static_cast<int>(std::ceil(rect.bottom)) - top);
}

void EditorHost::setSize(const CRect& size) { juce::Component::setSize(pixels(size.getWidth()), pixels(size.getHeight())); }

void EditorHost::setMouseCursor(CCursorType cursor)
{
    juce::Component::setMouseCursor(cursor == kCursorWait ? juce::MouseCursor::WaitCursor
                                                          : juce::MouseCursor::NormalCursor);
}

CPoint EditorHost::getCurrentMousePosition() const
{
    const auto p = getMouseXYRelative();
    return { static_cast<CCoord>(p.x), static_cast<CCoord>(p.y) };
}

CButtonState EditorHost::getCurrentMouseButtons() const
{
    return buttonsFor(juce::ModifierKeys::currentModifiers);
}

CPoint EditorHost::pointOf(const juce::MouseEvent& event) { return { event.position.x, event.position.y }; }

void EditorHost::paint(juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    // The context spans the whole component, while the update rectangle is only the clip, so the
    // frame can skip views outside it. The context lives on the stack and must not be kept after
    // the call.
    JuceDrawContext context(g, CRect(0, 0, getWidth(), getHeight()));
    callback.platformDrawRect(&context, CRect(clip.getX(), clip.getY(), clip.getRight(), clip.getBottom()));
}

void EditorHost::mouseDown(const juce::MouseEvent& event)
{
    CPoint where = pointOf(event);
    callback.platformOnMouseDown(where, buttonsFor(event.mods, event.getNumberOfClicks()));
}

void EditorHost::mouseDrag(const juce::MouseEvent& event)
{
    CPoint where = pointOf(event);
    // JUCE sends drags instead of moves while a button is held. The frame has one entry for both
    // and tells them apart by the button flags.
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
    // For a release, JUCE's modifiers still hold the button that was let go, so the frame can see
    // which one it was.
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
    // Each axis that moved is sent as its own call, vertical first, and a zero axis sends nothing.
    // Distances are in notches: a deltaY of 0.390625 divided by 0.1953125 gives 2, and the sign is
    // kept.
    if (wheel.deltaY != 0.0f)
        callback.platformOnMouseWheel(where, kMouseWheelAxisY, wheel.deltaY / kJuceWheelNotch, buttons);
    if (wheel.deltaX != 0.0f)
        callback.platformOnMouseWheel(where, kMouseWheelAxisX, wheel.deltaX / kJuceWheelNotch, buttons);
}

bool EditorHost::keyPressed(const juce::KeyPress& key)
{
    VstKeyCode code = keyCodeFor(key);
    // Returning false lets JUCE offer the key to the parent component, so a key the frame leaves
    // is not swallowed here.
    return callback.platformOnKeyDown(code) != -1;
}

void EditorHost::setContentScale(double scale)
{
    // The transform sits outside the component's own coordinates: its size, its painting and the
    // mouse positions JUCE reports stay unscaled, so the frame needs no conversion at any scale.
    setTransform(scale == 1.0 ? juce::AffineTransform() : juce::AffineTransform::scale(static_cast<float>(scale)));
    // A window of its own takes the scaled size too.
    if (auto* peer = getPeer())
        peer->updateBounds();
}

std::unique_ptr<IPlatformTextEdit> EditorHost::createPlatformTextEdit(IPlatformTextEditCallback& callback)
{
    return std::make_unique<JuceTextEdit>(*this, callback);
}

namespace {

DataPackage* filePackage(const juce::StringArray& files)
{
    // Returned as a raw pointer for the caller to own; each drag handler below wraps it in a
    // CBaseObjectOwned that ends with the handler. Every event builds a new package, so neither it
    // nor its buffers may be remembered between drag calls.
    auto* package = new DataPackage();
    for (const auto& file : files)
        package->add(IDataPackage::kFilePath, file.toStdString());
    return package;
}

} // namespace

void EditorHost::fileDragEnter(const juce::StringArray& files, int x, int y)
{
    CBaseObjectOwned<DataPackage> drag(filePackage(files));
    callback.platformOnDragEnter(drag.get(), CPoint(x, y));
}

void EditorHost::fileDragMove(const juce::StringArray& files, int x, int y)
{
    CBaseObjectOwned<DataPackage> drag(filePackage(files));
    callback.platformOnDragMove(drag.get(), CPoint(x, y));
}

void EditorHost::fileDragExit(const juce::StringArray& files)
{
    CBaseObjectOwned<DataPackage> drag(filePackage(files));
    // JUCE gives no position when a drag leaves, so the current mouse position is used; it may lie
    // outside the component.
    callback.platformOnDragLeave(drag.get(), getCurrentMousePosition());
}

void EditorHost::filesDropped(const juce::StringArray& files, int x, int y)
{
    CBaseObjectOwned<DataPackage> drag(filePackage(files));
    callback.platformOnDrop(drag.get(), CPoint(x, y));
}

} // namespace VSTGUI
