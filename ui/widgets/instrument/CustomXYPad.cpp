/*
 * Turns mouse drags into two values from 0 to 1, and turns such values back into the position of a
 * marker view. While the left button is held, track stores both values, tells the axis listeners,
 * reads tagged parameters back from the engine and then notifies the script. The marker is moved
 * through FakeControl::setValue, which calls placeHotSpot, so engine read-back and script writes
 * share one path. Drawing takes its blending from the same two control values. Pointers to the
 * marker and the vertices are cleared before the container removes those children.
 */
#include "ui/widgets/instrument/CustomXYPad.h"

#include "engine/host/EngineVst.h"
#include "framework/script/ScriptBinding.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/items/PanelDispatchScope.h"
#include "ui/panel/controls/ScriptNumber.h"
#include "ui/skin/GuiProperties.h"
#include "ui/skin/SkinLookup.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/frame/VSTGUIEditorInterface.h"

#include <algorithm>
#include <cmath>

namespace Vor {

namespace {

const VSTGUI::CRect kDefaultActiveRectangle(0, 0, 1, 1);
// The unit-square corner of each corner bitmap.
constexpr double kCornerX[CustomXYPad::kNumCornerBitmaps] = { 0, 0, 1, 1 };
// Read as pairs, the two tables give index 0 = (0, 0), 1 = (0, 1), 2 = (1, 0), 3 = (1, 1). Y is in
// value units, so with flipY the corners with y = 1 belong to the top edge.
constexpr double kCornerY[CustomXYPad::kNumCornerBitmaps] = { 0, 1, 0, 1 };

// Halves go up for negative edges too, so a rectangle of whole width keeps it: -2.5 to 2.5 becomes
// -2 to 3, still 5 wide. Rounding halves away from zero would give 6.
double wholePixel(double edge) { return std::floor(edge + 0.5); }

} // namespace

// ---- Axis

CustomXYPad::FakeControl::FakeControl(CustomXYPad& owner, std::int32_t tag)
    : CControl(VSTGUI::CRect(0, 0, 0, 0), nullptr, tag), owner(owner)
{
}

void CustomXYPad::FakeControl::setValue(float value)
{
    CControl::setValue(value);
    // The spot follows the value the control has stored, not the raw argument.
    owner.placeHotSpot(this, getValue());
}

// ---- Pad

CustomXYPad::CustomXYPad(const std::string& className, std::int32_t tagX, std::int32_t tagY)
    : CustomVorItem(className)
    , activeRectangle(0, 0, 0, 0)
    , controlX(new FakeControl(*this, tagX))
    , controlY(new FakeControl(*this, tagY))
{
}

CustomXYPad::~CustomXYPad()
{
    // The bindings go first, while both controls still exist; the forget calls below give up the
    // pad's own references.
    if (pluginUI != nullptr) {
        pluginUI->updateParameterBinding(controlX, controlX->getTag(), kNoTag);
        pluginUI->updateParameterBinding(controlY, controlY->getTag(), kNoTag);
    }
    hotSpot = nullptr;
    hotSpotItem = nullptr;
    vertices.clear();
    controlX->forget();
    controlY->forget();
}

VSTGUI::CView* CustomXYPad::init(const picojson::value& params, const std::string& basePath,
                                 const std::string& className, Vudarar::CustomPluginUI* ui)
{
    VSTGUI::CView* view = CustomContainer::init(params, basePath, className, ui);
    activeRectangle = Vudarar::Named::getVariantRectProperty("activeRectangle", kDefaultActiveRectangle,
                                                             Vudarar::VARIANT_NONE);
    flipY = Vudarar::Named::getBoolProperty("flipY", false);
    hotSpotMask = Vudarar::Named::getBitmapProperty("hotSpotMask");
    hotSpotMaskAlpha = Vudarar::Named::getFloatProperty("hotSpotMaskAlpha", kDefaultMaskAlpha);
    // Mirrors the destructor: each control moves from no tag to its own tag here and back again
    // there.
    if (ui != nullptr) {
        ui->updateParameterBinding(controlX, kNoTag, controlX->getTag());
        ui->updateParameterBinding(controlY, kNoTag, controlY->getTag());
    }
    return view;
}

// For low 10 and high 210, position 60 gives 50 / 200 = 0.25. The result is not clamped here;
// track clamps the position beforehand.
float CustomXYPad::fraction(double position, double low, double high)
{
    const double extent = high - low;
    // Catches an empty rectangle before the division, and an infinite or NaN extent as well.
    if (! (extent != 0.0) || ! std::isfinite(extent))
        return 0.0f;
    const double value = (position - low) / extent;
    return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
}

VSTGUI::CMouseEventResult CustomXYPad::onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    if (hotSpot == nullptr || buttons.getButtonState() != VSTGUI::kLButton)
        return VSTGUI::kMouseEventNotHandled;
    Vudarar::PanelDispatchScope scope;
    // Opens the edit gesture on both parameters before track sends the first value; onMouseUp
    // closes it.
    if (VSTGUI::VSTGUIEditorInterface* editor = getEditor()) {
        editor->beginEdit(controlX->getTag());
        editor->beginEdit(controlY->getTag());
    }
    return track(where, buttons);
}

VSTGUI::CMouseEventResult CustomXYPad::onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons)
{
    if (hotSpot == nullptr || buttons.getButtonState() != VSTGUI::kLButton)
        return VSTGUI::kMouseEventHandled;
    Vudarar::PanelDispatchScope scope;
    return track(where, buttons);
}

VSTGUI::CMouseEventResult CustomXYPad::onMouseUp(VSTGUI::CPoint&, const VSTGUI::CButtonState&)
{
    if (VSTGUI::VSTGUIEditorInterface* editor = getEditor()) {
        editor->endEdit(controlX->getTag());
        editor->endEdit(controlY->getTag());
    }
    return VSTGUI::kMouseEventHandled;
}

// The pointer arrives in the parent's coordinates and activeRectangle is relative to the pad,
// hence the subtraction. Dragging past an edge holds that edge's value: with a rectangle from 10
// to 210, x = 260 becomes 210 and gives 1.0.
VSTGUI::CMouseEventResult CustomXYPad::track(const VSTGUI::CPoint& where, const VSTGUI::CButtonState&)
{
    const VSTGUI::CRect& r = activeRectangle;
    double x = where.x - getViewSize().left;
    double y = where.y - getViewSize().top;
    if (x < r.left)
        x = r.left;
    else if (x > r.right)
        x = r.right;
    if (y < r.top)
        y = r.top;
    else if (y > r.bottom)
        y = r.bottom;
    const float valueX = fraction(x, r.left, r.right);
    float valueY = fraction(y, r.top, r.bottom);
    if (flipY)
        valueY = 1.0f - valueY;
    // setPlainValue leaves the spot where it is, because the engine may hold a different value
    // once the listener has run. X is stored and announced before Y is stored, so during the X
    // call the Y control still has its previous value.
    for (auto [axis, value] : { std::pair { controlX, valueX }, std::pair { controlY, valueY } }) {
        axis->setPlainValue(value);
        if (axis->getListener() != nullptr)
            axis->getListener()->valueChanged(axis);
    }
    EngineVst* engine = pluginUI != nullptr ? pluginUI->getEngine() : nullptr;
    // Runs after both listener calls. Here setValue moves the spot, so it shows what the engine
    // reports rather than the mouse position.
    for (FakeControl* axis : { controlX, controlY })
        if (axis->getTag() >= 0 && engine != nullptr)
            axis->setValue(engine->getParameter(axis->getTag()));
    // Comes after the read-back, so for an axis with a tag the script receives the engine's value.
    notifyScript(kWhenChanged, Vudarar::scriptNumber(controlX->getValue()),
                 Vudarar::scriptNumber(controlY->getValue()));
    invalid();
    return VSTGUI::kMouseEventHandled;
}

void CustomXYPad::placeHotSpot(const FakeControl* axis, float value)
{
    // A NaN or infinite value would spoil the view's rectangle, so the spot keeps its last
    // position.
    if (hotSpot == nullptr || ! std::isfinite(value))
        return;
    VSTGUI::CRect rect = hotSpot->getViewSize();
    const VSTGUI::CRect& r = activeRectangle;
    if (axis == controlX) {
        const double centre = r.left + value * (r.right - r.left);
        rect.offset(centre - rect.getCenter().x, 0);
    } else {
        // Undoes the flip made in track: in a rectangle from 10 to 210, y = 60 gives 0.25, stored
        // as 0.75, and 1 - 0.75 leads back to 60.
        const double v = flipY ? 1.0 - value : value;
        const double centre = r.top + v * (r.bottom - r.top);
        rect.offset(0, centre - rect.getCenter().y);
    }
    // The position is worked out from the value each time, so rounding does not add up over a
    // drag. A spot 15 wide centred on 50 spans 42.5 to 57.5 and lands on 43 to 58.
    rect = VSTGUI::CRect(wholePixel(rect.left), wholePixel(rect.top), wholePixel(rect.right), wholePixel(rect.bottom));
    hotSpot->setViewSize(rect, true);
    // Hit testing uses the mouseable area, not the view size, so both have to move together.
    hotSpot->setMouseableArea(rect);
    hotSpot->invalid();
    setDirty(true);
}

void CustomXYPad::drawBackgroundBitmap(VSTGUI::CDrawContext* context, const VSTGUI::CRect&)
{
    drawBackground(context);
}

void CustomXYPad::drawBackground(VSTGUI::CDrawContext* context)
{
    if (context == nullptr)
        return;
    const VSTGUI::CRect area(0, 0, getWidth(), getHeight());
    const double x = controlX->getValue();
    const double y = controlY->getValue();
    for (std::size_t i = 0; i < kNumCornerBitmaps; ++i) {
        if (bitmaps[i] == nullptr)
            continue;
        const double dx = x - kCornerX[i];
        const double dy = y - kCornerY[i];
        // Opacity falls with the squared distance and reaches 0 one unit away. At (0.25, 0),
        // corner 0 gets 1 - 0.0625 = 0.9375, corner 2 gets 1 - 0.5625 = 0.4375, and the other two
        // get 0.
        const double alpha = 1.0 - std::min(dx * dx + dy * dy, 1.0);
        // A NaN control value passes through std::min and ends up here, where the bitmap is
        // skipped.
        if (std::isfinite(alpha))
            bitmaps[i]->draw(context, area, VSTGUI::CPoint(0, 0), static_cast<float>(alpha));
    }
    if (hotSpotMask != nullptr && hotSpot != nullptr) {
        const VSTGUI::CPoint spot = hotSpot->getViewSize().getCenter();
        const VSTGUI::CPoint centre = area.getCenter();
        // The offset is the bitmap point drawn at the area's top left, chosen so that the mask's
        // middle falls on the spot. With a pad 200 wide, a mask 400 wide and the spot at 50, it is
        // 100 - 50 + 100 = 150, and bitmap column 200 lands on 50.
        const VSTGUI::CPoint offset(centre.x - spot.x + (hotSpotMask->getWidth() - area.getWidth()) / 2,
                                    centre.y - spot.y + (hotSpotMask->getHeight() - area.getHeight()) / 2);
        hotSpotMask->draw(context, area, offset, hotSpotMaskAlpha);
    }
}

void CustomXYPad::forgetChild(VSTGUI::CView* view)
{
    if (view == nullptr)
        return;
    if (view == hotSpot) {
        hotSpot = nullptr;
        hotSpotItem = nullptr;
    }
    // Removes every entry for the view, should it have been added more than once.
    vertices.erase(std::remove(vertices.begin(), vertices.end(), view), vertices.end());
}

bool CustomXYPad::removeView(VSTGUI::CView* view, bool withForget)
{
    // Must come before the base call, which may release the view and leave these pointers
    // dangling.
    forgetChild(view);
    return CustomContainer::removeView(view, withForget);
}

bool CustomXYPad::removeAll(bool withForget)
{
    hotSpot = nullptr;
    hotSpotItem = nullptr;
    vertices.clear();
    return CustomContainer::removeAll(withForget);
}

void CustomXYPad::setHotSpotItem(Vudarar::CustomPanelItem* item)
{
    VSTGUI::CView* view = attachItem(item);
    if (view == nullptr)
        return;
    // An item that is already a child, such as a vertex, becomes the hot spot without being added
    // twice. A previous hot spot stays in the pad as an ordinary child.
    if (view->getParentView() != this)
        addView(view);
    hotSpot = view;
    hotSpotItem = item;
}

void CustomXYPad::addVertex(Vudarar::CustomPanelItem* item)
{
    VSTGUI::CView* view = attachItem(item);
    if (view == nullptr)
        return;
    addView(view);
    vertices.push_back(view);
}

void CustomXYPad::removeVertex(Vudarar::CustomPanelItem* item)
{
    VSTGUI::CView* view = item != nullptr ? item->getView() : nullptr;
    if (view == nullptr || view->getParentView() != this)
        return;
    // Going through removeView also clears the view from vertices.
    removeView(view, true);
}

void CustomXYPad::setBitmap(std::int32_t index, const std::string& key)
{
    if (index < 0 || static_cast<std::size_t>(index) >= kNumCornerBitmaps)
        return;
    // A null bitmap leaves its corner undrawn, since drawBackground skips empty entries.
    bitmaps[static_cast<std::size_t>(index)] = Vudarar::GuiProperties::get()->getBitmap(key);
    invalid();
}

void registerXYPadScriptClass(duk_context* ctx)
{
    using Pad = CustomXYPad;
    using Vudarar::Script::registerProperty;
    Vudarar::Script::registerConstructor<Pad, std::string, std::int32_t, std::int32_t>(ctx, Pad::kScriptName);
    Vudarar::Script::setBaseClass<Pad, Vudarar::CustomContainer>(ctx);
    // The unary plus turns each captureless lambda into a plain function pointer.
    registerProperty<Pad>(
        ctx, "hotspot", +[](Pad* p) { return p->getHotSpotItem(); },
        +[](Pad* p, Vudarar::CustomPanelItem* item) { p->setHotSpotItem(item); });
    // Writing valueX or valueY moves the spot but does not go through track, which is where this
    // class sends its change notification.
    registerProperty<Pad>(
        ctx, "valueX", +[](Pad* p) { return Vudarar::scriptNumber(p->getValueX()); },
        +[](Pad* p, float v) { p->setValueX(v); });
    registerProperty<Pad>(
        ctx, "valueY", +[](Pad* p) { return Vudarar::scriptNumber(p->getValueY()); },
        +[](Pad* p, float v) { p->setValueY(v); });
    Vudarar::Script::registerMethod<Pad>(ctx, "addVertex", &Pad::addVertex);
    Vudarar::Script::registerMethod<Pad>(ctx, "removeVertex", &Pad::removeVertex);
    Vudarar::Script::registerMethod<Pad>(ctx, "setBitmap", &Pad::setBitmap);
}

} // namespace Vor
