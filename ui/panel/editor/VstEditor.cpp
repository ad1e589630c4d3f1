/*
 * Runs a plug-in editor around one frame: sizes it from the plug-in description and scale, opens
 * and tears it down, and passes plug-in state to listeners from idle. A size request on the frame
 * only rewrites the editor's rect and sets a pending flag; the next idle applies it and lays the
 * content out. The frame keeps a stack of modal views, with the top one as the toolkit's modal
 * view and the obscurer behind. While the frame moves views itself it sets rearranging, so that
 * its removeView override leaves the stack alone.
 */
#include "ui/panel/editor/VstEditor.h"

#include "framework/events/AsyncRunnableQueue.h"
#include "framework/events/LocalEvents.h"
#include "framework/midi/MidiKeyboardState.h"
#include "framework/platform/PlatformUtilities.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/plugin/VstPlugin.h"
#include "ui/skin/GuiProperties.h"
#include "ui/toolkit/views/Animator.h"
#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/widgets/containers/ModalObscurer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace Vudarar {

const std::string VstEditorFrameClassName = "Frame";

namespace {

const std::string kEditorWidthKey = "editorWidth";
const std::string kEditorHeightKey = "editorHeight";
const std::string kSkinFolder = "skin";
const std::string kBackgroundProperty = "background";

// Truncates a length to a 16-bit edge of the editor rect: 640.9 gives 640 and 40000 gives 32767.
// Zero, negative and NaN give 0, since the negated comparison also catches NaN.
std::int16_t toEdge(double size)
{
    const double truncated = std::trunc(size);
    if (!(truncated > 0))
        return 0;
    return static_cast<std::int16_t>(std::min<double>(truncated, std::numeric_limits<std::int16_t>::max()));
}

// A wheel value that differs from the last one reported (an unordered comparison counts).
bool wheelChanged(const std::optional<float>& last, float value) { return !last.has_value() || !(*last == value); }

// Sets the busy cursor on the UI thread unless the editor went in the meantime.
class BusyCursorRunnable : public Runnable {
public:
    BusyCursorRunnable(std::weak_ptr<VstEditor*> editor, bool busy, void (*apply)(VstEditor&, bool))
        : editor(std::move(editor)), busy(busy), apply(apply)
    {
    }
    void run() override
    {
        // Two checks are needed: the lock fails once the editor's shared cell is gone, and the
        // cell holds null from the start of the editor's destructor.
        if (auto held = editor.lock(); held != nullptr && *held != nullptr)
            apply(**held, busy);
    }

private:
    std::weak_ptr<VstEditor*> editor;
    bool busy;
    void (*apply)(VstEditor&, bool);
};

// Depth first, the first view under `view` (itself included) that wants the focus.
VSTGUI::CView* firstFocusable(VSTGUI::CView* view)
{
    // A container is never returned itself, even if it wants the focus; only the non-container
    // views inside it count, in child order.
    if (auto* container = dynamic_cast<VSTGUI::CViewContainer*>(view)) {
        for (std::size_t i = 0; i < container->getNbViews(); ++i)
            if (VSTGUI::CView* found = firstFocusable(container->getView(i)))
                return found;
        return nullptr;
    }
    return view != nullptr && view->wantsFocus() ? view : nullptr;
}

// Bounds the ends sent to one control at close (nested begins of one gesture).
constexpr int kMaxEndsPerControl = 64;

// Collects, depth first, the controls under `view` (itself included) in an edit gesture.
void collectEditingControls(VSTGUI::CView* view, std::vector<VSTGUI::CControl*>& editing)
{
    if (auto* container = dynamic_cast<VSTGUI::CViewContainer*>(view))
        for (std::size_t i = 0; i < container->getNbViews(); ++i)
            collectEditingControls(container->getView(i), editing);
    if (auto* control = dynamic_cast<VSTGUI::CControl*>(view); control != nullptr && control->isEditing())
        editing.push_back(control);
}

// Ends every open edit gesture in `frame` and its modal views; a gesture's end may run
// scripts that change the view tree, so the controls are held until all have ended.
void endOpenGestures(VSTGUI::CFrame& frame, const std::vector<VSTGUI::CView*>& modalViews)
{
    std::vector<VSTGUI::CControl*> editing;
    collectEditingControls(&frame, editing);
    for (VSTGUI::CView* modal : modalViews)
        if (modal->getParentView() == nullptr)
            collectEditingControls(modal, editing);
    for (VSTGUI::CControl* control : editing)
        control->remember();
    for (VSTGUI::CControl* control : editing) {
        // isEditing is asked afresh each round, so a control whose gesture was closed by an
        // earlier control's end is left alone.
        for (int ends = 0; control->isEditing() && ends < kMaxEndsPerControl; ++ends)
            control->endEdit();
        control->forget();
    }
}

} // namespace

// ---- VstEditor

VstEditor::VstEditor(VstPlugin* plugin)
    : AEffGUIEditor(plugin)
    , plugin(plugin)
    , editorState(picojson::object {})
    , alive(std::make_shared<VstEditor*>(this))
{
    if (plugin != nullptr && plugin->getEvents() != nullptr)
        busySubscription.subscribe(plugin->getEvents()->stateBusy, [this](bool busy) { onBusy(busy); });
    VSTGUI::CView::kDirtyCallAlwaysOnMainThread = true;
    if (plugin != nullptr) {
        std::string root = plugin->getPathInDataFolder("");
        if (root.empty() || root.back() != '/')
            root += '/';
        root += kSkinFolder;
        std::error_code error;
        // symlink_status doesn't follow a link, so a link called skin counts as present whatever
        // it points to. When nothing is there, the skin root set before stays in force.
        if (std::filesystem::exists(std::filesystem::symlink_status(root, error)))
            GuiProperties::setSkinRoot(root);
        GuiProperties::setUiScale(plugin->getEditorScaleFolder(), plugin->getEditorScale());
    }
    sizeFromDescription();
}

// The shared cell is nulled before anything is torn down, so a queued cursor change that runs
// later finds no editor. The close call here reaches only this class's version, so a subclass that
// overrides close has to call it from its own destructor.
VstEditor::~VstEditor()
{
    *alive = nullptr;
    if (isOpen())
        close();
    busySubscription.releaseCallbacks();
}

// Sets rect to the scaled description size, so 800 by 600 at scale 1.5 gives 1200 by 900. The
// minimums are kept as the description gives them, and a missing plug-in or description falls back
// to the default size.
void VstEditor::sizeFromDescription()
{
    const PluginDescription* description = plugin != nullptr ? plugin->getDescription() : nullptr;
    const double width = description != nullptr ? description->getEditorWidth() : kDefaultEditorSize;
    const double height = description != nullptr ? description->getEditorHeight() : kDefaultEditorSize;
    const double scale = plugin != nullptr ? plugin->getEditorScale() : VstPlugin::kDefaultEditorScale;
    rect.top = 0;
    rect.left = 0;
    rect.right = toEdge(width * scale);
    rect.bottom = toEdge(height * scale);
    minWidth = description != nullptr ? description->getEditorMinWidth() : kDefaultEditorSize;
    minHeight = description != nullptr ? description->getEditorMinHeight() : kDefaultEditorSize;
}

VstEditor::VstEditorFrame* VstEditor::getEditorFrame() const { return dynamic_cast<VstEditorFrame*>(frame); }

// The caller gets the frame's first reference, which close gives back with forget.
VSTGUI::CFrame* VstEditor::createFrame(const VSTGUI::CRect& size, VstPlugin*) { return new VstEditorFrame(size, *this); }

bool VstEditor::open(void* parentWindow)
{
    // A second open without a close would lose the first frame.
    if (frame != nullptr)
        close();
    systemWindow = parentWindow;
    // Taken after the close above, which resets rect, so a reopened editor starts at the
    // description's size and not at the last one used.
    const VSTGUI::CRect size(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    VSTGUI::CFrame* created = createFrame(size, plugin);
    if (created == nullptr) {
        close();
        return false;
    }
    frame = created;
    // Without a parent window the frame is built but not opened in one, and the call still reports
    // success.
    if (parentWindow != nullptr)
        frame->open(parentWindow);
    applyContentScale();
    return true;
}

// The order matters: gestures end while the frame and its views still exist, then the modal views
// come off, and frame is nulled before the toolkit close so that calls coming back during the
// teardown find no frame.
void VstEditor::close()
{
    systemWindow = nullptr;
    if (frame != nullptr) {
        VSTGUI::CFrame* closing = frame;
        // A drag or wheel run cut short by the close still ends at the host.
        const VstEditorFrame* editorFrame = getEditorFrame();
        endOpenGestures(*closing, editorFrame != nullptr ? editorFrame->getModalViews() : std::vector<VSTGUI::CView*>{});
        // Each round takes one view off the modal stack and raises the one below; the break keeps
        // a refused removal from looping forever.
        while (closing->getModalView() != nullptr)
            if (!closing->setModalView(nullptr))
                break;
        frame = nullptr;
        closing->close();
        closing->forget();
    }
    // A size request meant for the closed frame must not be applied to the next one.
    sizeChangePending = false;
    sizeFromDescription();
}

void VstEditor::saveEditorState() { getEditorState(editorState); }

void VstEditor::restoreEditorState() { setEditorState(editorState); }

void VstEditor::getEditorState(picojson::value& state)
{
    if (!state.is<picojson::object>())
        state = picojson::value(picojson::object {});
    if (plugin != nullptr && plugin->getEvents() != nullptr)
        plugin->getEvents()->getEditorState.fire(state);
    // Listeners can leave another type in state, and the get below needs an object, so the check
    // is repeated after the event.
    if (!state.is<picojson::object>())
        state = picojson::value(picojson::object {});
    auto& object = state.get<picojson::object>();
    // Written after the event, so the editor's own size replaces anything a listener stored under
    // these keys.
    object[kEditorWidthKey] = picojson::value(static_cast<std::int64_t>(rect.right));
    object[kEditorHeightKey] = picojson::value(static_cast<std::int64_t>(rect.bottom));
}

void VstEditor::setEditorState(const picojson::value& state)
{
    // Listeners get the state even when no frame is open or the value isn't an object; only the
    // size part below needs both.
    if (plugin != nullptr && plugin->getEvents() != nullptr)
        plugin->getEvents()->setEditorState.fire(state);
    if (!state.is<picojson::object>() || frame == nullptr)
        return;
    const auto& object = state.get<picojson::object>();
    const auto width = object.find(kEditorWidthKey);
    if (width == object.end())
        return;
    // Accepts both number forms picojson can hold: 12.7 reads as 12, while text, infinity and NaN
    // read as 0.
    const auto readInt = [](const picojson::value& value) -> double {
        if (value.is<std::int64_t>())
            return static_cast<double>(value.get<std::int64_t>());
        if (value.is<double>() && std::isfinite(value.get<double>()))
            return std::trunc(value.get<double>());
        return 0;
    };
    const auto height = object.find(kEditorHeightKey);
    // A missing height becomes 0, which the frame's setViewSize raises to the minimum: width 900
    // without a height, with minimums of 300 by 400, ends as 900 by 400.
    const double h = height != object.end() ? readInt(height->second) : 0;
    frame->setViewSize(VSTGUI::CRect(0, 0, readInt(width->second), h), false);
}

bool VstEditor::getRect(ERect** out) { return AEffGUIEditor::getRect(out); }

void VstEditor::idle()
{
    AEffGUIEditor::idle();
    if (sizeChangePending) {
        // Cleared before applySize, so a new size request raised during the layout stays pending
        // for the next idle.
        sizeChangePending = false;
        if (auto* editorFrame = getEditorFrame())
            editorFrame->applySize(rect.right - rect.left, rect.bottom - rect.top);
    }
    if (plugin == nullptr)
        return;
    LocalEvents* events = plugin->getEvents();
    if (const MidiKeyboardState* keyboard = plugin->getKeyboardState()) {
        // The instrument owns the state; the editor only takes its changed flag, atomically.
        if (const_cast<MidiKeyboardState*>(keyboard)->takeChanged() && events != nullptr)
            events->keyboardStateChanged.fire(keyboard);
    }
    const float modWheel = plugin->getModWheelValue();
    // While no value has been stored the wheel counts as changed, so the first reading is reported
    // even at rest. The value is stored before the event fires, so a nested idle doesn't report it
    // again.
    if (wheelChanged(lastModWheel, modWheel)) {
        lastModWheel = modWheel;
        if (events != nullptr)
            events->modWheelChanged.fire(modWheel);
    }
    const float pitchBend = plugin->getPitchBendValue();
    if (wheelChanged(lastPitchBend, pitchBend)) {
        lastPitchBend = pitchBend;
        if (events != nullptr)
            events->pitchBendChanged.fire(pitchBend);
    }
}

void VstEditor::valueChanged(VSTGUI::CControl* control)
{
    // The tag serves as the parameter index, so a control with a negative tag drives no parameter.
    if (control == nullptr || plugin == nullptr || control->getTag() < 0)
        return;
    plugin->setParameterAutomated(control->getTag(), control->getValue());
}

// The base is told of the change but its answer is dropped; the new size is accepted in every
// case.
bool VstEditor::beforeSizeChange(const VSTGUI::CRect& newSize, const VSTGUI::CRect& oldSize)
{
    AEffGUIEditor::beforeSizeChange(newSize, oldSize);
    return true;
}

void VstEditor::onBusy(bool busy)
{
    if (isUiThread()) {
        setBusyCursor(busy);
        return;
    }
    // Off the UI thread the change travels through the plug-in's queue. The runnable carries the
    // weak cell instead of this, and the captureless lambda gets the editor only after the cell
    // has been checked.
    if (plugin != nullptr)
        plugin->getRunnableQueue().post(new BusyCursorRunnable(
            alive, busy, [](VstEditor& editor, bool state) { editor.setBusyCursor(state); }));
}

void VstEditor::setBusyCursor(bool busy)
{
    if (frame == nullptr)
        return;
    frame->setCursor(VSTGUI::kCursorDefault);
    if (busy)
        frame->setCursor(VSTGUI::kCursorWait);
}

// ---- VstEditor::VstEditorFrame

VstEditor::VstEditorFrame::VstEditorFrame(const VSTGUI::CRect& size, VstEditor& owner)
    : StrategyContainer<ConstraintLayoutStrategy, VSTGUI::CFrame>(size, &owner)
    , editor(owner)
    , obscurer(new ModalObscurer(size))
{
    readSkinBackground();
}

void VstEditor::VstEditorFrame::readSkinBackground() { setBackground(getBitmapProperty(kBackgroundProperty)); }

// Two references on the obscurer are given back here: the one the view tree holds while it is
// attached, and the frame's own, held since construction. The stack is emptied first because its
// pointers aren't owned.
VstEditor::VstEditorFrame::~VstEditorFrame()
{
    rearranging = true;
    modalViews.clear();
    if (obscurer->isAttached())
        CFrame::removeView(obscurer, true);
    obscurer->forget();
}

// Leaves the frame's own size alone: the request is raised to the minimums and stored for the next
// idle, and just the obscurer is resized at once. With minimums of 400 by 300, a request of 200 by
// 500 becomes 400 by 500.
void VstEditor::VstEditorFrame::setViewSize(const VSTGUI::CRect& rect, bool)
{
    const double width = std::max(rect.getWidth(), editor.minWidth);
    const double height = std::max(rect.getHeight(), editor.minHeight);
    VSTGUI::CRect raised(rect.left, rect.top, rect.left + width, rect.top + height);
    obscurer->setViewSize(raised, true);
    editor.rect.top = 0;
    editor.rect.left = 0;
    editor.rect.right = toEdge(width);
    editor.rect.bottom = toEdge(height);
    editor.sizeChangePending = true;
}

void VstEditor::VstEditorFrame::applySize(VSTGUI::CCoord width, VSTGUI::CCoord height)
{
    setSize(width, height);
    // Runs after setSize, so the children are placed within the new bounds.
    strategy.layout(this);
    invalid();
}

void VstEditor::VstEditorFrame::dropFromStack(VSTGUI::CView* view)
{
    modalViews.erase(std::remove(modalViews.begin(), modalViews.end(), view), modalViews.end());
}

// Makes the attached-or-not `view` the toolkit's modal view, adding it on top.
void VstEditor::VstEditorFrame::makeModal(VSTGUI::CView* view)
{
    // Held across the move: a view that releases itself when removed comes back.
    VSTGUI::CBaseObjectHold held(view);
    rearranging = true;
    // A view that was demoted to a plain child must leave the tree before it can be added as the
    // modal view. The extra remember makes up for the reference that removeView releases.
    if (view->isAttached() && isChild(view)) {
        view->remember();
        StrategyContainer::removeView(view, true);
    }
    const bool added = CFrame::setModalView(view);
    rearranging = false;
    // A view the toolkit refused must not stay in the stack, or a later pop would try to raise it.
    if (!added)
        dropFromStack(view);
}

// The toolkit's modal view becomes a plain child again (still shown, behind what comes next).
void VstEditor::VstEditorFrame::releaseModality()
{
    VSTGUI::CView* current = getModalView();
    if (current == nullptr)
        return;
    VSTGUI::CBaseObjectHold held(current);
    rearranging = true;
    // Replaces the reference released with the modal slot; addView then takes it over for the
    // plain child.
    current->remember();
    CFrame::setModalView(nullptr);
    StrategyContainer::addView(current);
    rearranging = false;
}

// A view pushes it on the stack, and null pops the top one. With A and then B pushed, A stays in
// the frame as a plain child; null takes B out and makes A modal again.
bool VstEditor::VstEditorFrame::setModalView(VSTGUI::CView* view)
{
    if (view != nullptr) {
        // A view that already sits in a tree is refused before the stack or the current modal view
        // is touched.
        if (view->getParentView() != nullptr || view->isAttached())
            return false;
        // Removes a leftover entry for the same view, so that it appears in the stack once.
        dropFromStack(view);
        releaseModality();
        modalViews.push_back(view);
        makeModal(view);
        if (getModalView() != view) {
            showTop();
            return false;
        }
        return showTop();
    }
    VSTGUI::CView* current = getModalView();
    if (current == nullptr)
        return true;
    rearranging = true;
    // Removed, not released: the reference goes back to whoever pushed the view.
    current->remember();
    CFrame::setModalView(nullptr);
    rearranging = false;
    dropFromStack(current);
    if (!modalViews.empty())
        makeModal(modalViews.back());
    return showTop();
}

// Brings the obscurer, placement, mouse tracking and focus in line with the current modal view;
// each push or pop ends here. With no modal view left, the obscurer goes and the views under the
// pointer are looked up again.
bool VstEditor::VstEditorFrame::showTop()
{
    VSTGUI::CView* modal = getModalView();
    VSTGUI::CPoint where;
    getCurrentMouseLocation(where);
    const VSTGUI::CButtonState buttons = getCurrentMouseButtons();
    if (modal == nullptr) {
        if (obscurer->isAttached()) {
            rearranging = true;
            StrategyContainer::removeView(obscurer, true);
            rearranging = false;
        }
        checkMouseViews(where, buttons);
        return true;
    }
    const VSTGUI::CRect& own = getViewSize();
    VSTGUI::CRect placed = modal->getViewSize();
    const double width = placed.getWidth();
    const double height = placed.getHeight();
    // Centres the view, rounding down to whole steps: a width of 300 in a frame 801 wide gives an
    // offset of 250. A view larger than the frame gets a negative offset and sticks out on both
    // sides.
    placed.left = own.left + std::floor((own.getWidth() - width) / 2);
    placed.top = own.top + std::floor((own.getHeight() - height) / 2);
    placed.right = placed.left + width;
    placed.bottom = placed.top + height;
    modal->setViewSize(placed, true);
    modal->setMouseableArea(placed);
    if (!obscurer->isAttached()) {
        // addView takes over one reference, so one is added first and dropped again if the insert
        // fails. Going in before modal puts the obscurer behind it, where it stays while further
        // views are stacked on top.
        obscurer->remember();
        rearranging = true;
        const bool added = StrategyContainer::addView(obscurer, modal);
        rearranging = false;
        if (!added)
            obscurer->forget();
    }
    clearMouseViews(where, buttons);
    focusModal(modal);
    return true;
}

// When nothing in the view wants the focus, null is set, so the focus doesn't stay on a control
// behind the obscurer.
void VstEditor::VstEditorFrame::focusModal(VSTGUI::CView* view)
{
    if (dynamic_cast<VSTGUI::CViewContainer*>(view) != nullptr)
        setFocusView(firstFocusable(view));
    else
        setFocusView(view->wantsFocus() ? view : nullptr);
}

bool VstEditor::VstEditorFrame::removeView(VSTGUI::CView* view, bool withForget)
{
    // Without this shortcut, the removal inside makeModal would drop the view from the stack and
    // run showTop halfway through the move.
    if (rearranging || view == obscurer)
        return StrategyContainer::removeView(view, withForget);
    // Both facts are read before the removal, which can change the toolkit's modal view and
    // destroy this one; afterwards the pointer is only compared, not followed.
    const bool wasModal = view != nullptr && view == getModalView();
    const bool stacked = std::find(modalViews.begin(), modalViews.end(), view) != modalViews.end();
    const bool removed = StrategyContainer::removeView(view, withForget);
    if (stacked) {
        dropFromStack(view);
        // Taking out a view from lower in the stack leaves the current modal view as it is; only
        // losing the top one raises the next.
        if (wasModal && !modalViews.empty())
            makeModal(modalViews.back());
        showTop();
    }
    return removed;
}

bool VstEditor::VstEditorFrame::removeAll(bool withForget)
{
    const bool obscured = obscurer->isAttached();
    // Emptied first, so that no view being removed is raised again as modal.
    modalViews.clear();
    rearranging = true;
    const bool removed = StrategyContainer::removeAll(withForget);
    rearranging = false;
    // Without forget the frame's reference on the obscurer stays behind: drop it.
    if (obscured && !withForget)
        obscurer->forget();
    return removed;
}

VSTGUI::CMouseEventResult VstEditor::VstEditorFrame::onMouseDown(VSTGUI::CPoint& where,
                                                                 const VSTGUI::CButtonState& buttons)
{
    // While a view holds a pressed button, a further press is swallowed here and can't start a
    // second gesture elsewhere.
    if (getMouseDownView() != nullptr)
        return VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return CFrame::onMouseDown(where, buttons);
}

VSTGUI::CMouseEventResult VstEditor::VstEditorFrame::platformOnMouseDown(VSTGUI::CPoint& where,
                                                                         const VSTGUI::CButtonState& buttons)
{
    constexpr std::int32_t controlClick = VSTGUI::kLButton | VSTGUI::kApple;
    if ((buttons & controlClick) == controlClick) {
        // Turns a left press with kApple into a right press and keeps the other modifiers: left,
        // kApple and Shift arrive as right and Shift.
        const std::int32_t state = (buttons & ~(VSTGUI::kLButton | VSTGUI::kRButton | VSTGUI::kApple)) | VSTGUI::kRButton;
        return CFrame::platformOnMouseDown(where, VSTGUI::CButtonState(state));
    }
    return CFrame::platformOnMouseDown(where, buttons);
}

} // namespace Vudarar
