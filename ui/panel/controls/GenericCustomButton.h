#pragma once
// The panel's bitmap buttons over a skin-class button widget T: per-class
// background strips under the item's own skin class name, an inset mouse area,
// radio groups (buttons of one kind sharing a group name select one another out,
// by frame or by value slices) and the "whenSet", "whenUnset" and "whenChanged"
// callbacks. CustomButton and CustomKickButton are its two kinds. UI thread only.

#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/panel/controls/ItemSkinReaders.h"
#include "ui/panel/items/PanelDispatchScope.h"
#include "ui/skin/Named.h"
#include "ui/toolkit/drawing/CBitmap.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/views/CViewContainer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Vudarar {

template <class T>
class GenericCustomButton : public CustomPanelItemControl<T> {
public:
    using Item = CustomPanelItemControl<T>;
    using Widget = T;

    static constexpr const char* kWhenSet = "whenSet";
    static constexpr const char* kWhenUnset = "whenUnset";
    static constexpr std::int32_t kDefaultNumFrames = 2;
    static constexpr std::int32_t kSelectedFrame = 1;
    static constexpr std::int32_t kUnselectedFrame = 0;

    // The background strip of one (skin class, variant); a variant without its own
    // key has none (no fallback to the plain key).
    class CustomProperties : public Named::NamedProperties {
    public:
        CustomProperties(const Named& item, const std::string& variant)
            : backgroundBitmap(ItemSkin::variantBitmap(item, "backgroundBitmap", ItemSkin::canonicalVariant(variant)))
        {
        }
        VSTGUI::CBitmap* backgroundBitmap;
    };

    template <class... Args>
    GenericCustomButton(const std::string& className, std::int32_t tag, Args&&... widgetArgs)
        : Item(className, tag, std::forward<Args>(widgetArgs)...)
    {
    }

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        CustomPluginUI* ui) override
    {
        CustomPanelItem::init(params, basePath, className, ui);
        VSTGUI::CBitmap* strip = getCustomProperties(VARIANT_NONE)->backgroundBitmap;
        radioGroup = Named::getStringProperty("radioGroup");
        radioDepth = Named::getIntProperty("radioDepth", 0);
        radioIndex = Named::getIntProperty("radioIndex", 0);
        radioSize = Named::getIntProperty("radioSize", 0);
        mouseableAreaInset = Named::getPointProperty("mouseableAreaInset", VSTGUI::CPoint(0, 0));
        const std::int32_t frames = std::max(Named::getIntProperty("numFrames", kDefaultNumFrames), 1);
        const VSTGUI::CPoint position = Named::getPointProperty("position", VSTGUI::CPoint(0, 0));
        VSTGUI::CRect area(position.x, position.y, position.x + 1, position.y + 1);
        if (strip != nullptr) {
            const auto height = static_cast<std::int32_t>(strip->getHeight()) / frames;
            area.right = position.x + strip->getWidth();
            area.bottom = position.y + height;
        }
        this->setViewSize(area, true);
        this->setMouseableArea(area);
        this->updateFrameCount();
        this->hoverEnabled = Named::getBoolProperty("hasHover", true);
        VSTGUI::CControl::setTag(CustomPanelItem::tag);
        return this;
    }

    bool attached(VSTGUI::CView* parent) override
    {
        VSTGUI::CRect area = this->getViewSize();
        area.inset(mouseableAreaInset.x, mouseableAreaInset.y);
        this->setMouseableArea(area);
        return Item::attached(parent);
    }

    // Presses inside the view shrunk by `mouseableAreaInset` only, wherever the button's
    // container placed it.
    bool hitTest(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons = VSTGUI::CButtonState()) override
    {
        VSTGUI::CRect area = this->getViewSize();
        area.inset(mouseableAreaInset.x, mouseableAreaInset.y);
        return area.pointInside(where) && Widget::hitTest(where, buttons);
    }

    CustomProperties* getCustomProperties(const std::string& variantName)
    {
        return Named::Registry::get<CustomProperties>(*this, ItemSkin::canonicalVariant(variantName));
    }
    // The strip of a variant for this button's class.
    VSTGUI::CBitmap* getProperties(const std::string& variantName) override
    {
        return getCustomProperties(variantName)->backgroundBitmap;
    }
    // The item's variant when a script set one, else the widget's hover rule.
    const std::string& getVariant() override
    {
        return CustomPanelItem::variant.empty() ? Widget::getVariant() : CustomPanelItem::variant;
    }

    bool isRadio() const { return radioSize != 0 && ! radioGroup.empty(); }

    std::int32_t valueToFrame(float v) override
    {
        if (! isRadio())
            return Widget::valueToFrame(v);
        const float low = static_cast<float>(radioIndex) / static_cast<float>(radioSize);
        const float high = static_cast<float>(radioIndex + 1) / static_cast<float>(radioSize);
        const bool inside = (low <= v && v < high) || (v == 1.0f && high == 1.0f);
        return inside ? kSelectedFrame : kUnselectedFrame;
    }

    float frameToValue(std::int32_t frame) override
    {
        if (isRadio()) {
            const float slice = sliceValue();
            return frame == kSelectedFrame ? slice : 1.0f - slice;
        }
        // With at most one frame there is no spacing between frames to divide by.
        if (this->getFrameCount() <= 1)
            return frame == 0 ? 0.0f : 1.0f;
        return Widget::frameToValue(frame);
    }

    // The value a selected radio button sends: the first position 0, the last 1, any
    // other the middle of its slice.
    float sliceValue() const
    {
        if (radioIndex == 0)
            return 0.0f;
        if (radioIndex == radioSize - 1)
            return 1.0f;
        const float n = static_cast<float>(radioSize);
        return (static_cast<float>(radioIndex) / n + static_cast<float>(radioIndex + 1) / n) * 0.5f;
    }

    void setState(std::int32_t frame) override
    {
        PanelDispatchScope scope;
        if (! radioGroup.empty()) {
            if (frame != kSelectedFrame)
                return;
            this->notifyScript(kWhenSet);
            select(kSelectedFrame);
            unselectOthers();
            return;
        }
        select(frame);
        this->notifyScript(frame == kSelectedFrame ? kWhenSet : kWhenUnset);
        this->notifyScript(CustomPanelItem::kWhenChanged);
    }

    // Appends every child of `container` that is a button of this kind (searching
    // child containers too when `recursive`).
    static void collectButtons(const VSTGUI::CViewContainer& container, std::vector<GenericCustomButton*>& found,
                               bool recursive)
    {
        for (std::size_t i = 0; i < container.getNbViews(); ++i) {
            VSTGUI::CView* child = container.getView(i);
            if (auto* button = dynamic_cast<GenericCustomButton*>(child))
                found.push_back(button);
            else if (auto* inner = dynamic_cast<VSTGUI::CViewContainer*>(child); inner != nullptr && recursive)
                collectButtons(*inner, found, recursive);
        }
    }

    std::string radioGroup;
    std::int32_t radioDepth = 0;
    std::int32_t radioIndex = 0;
    std::int32_t radioSize = 0;
    VSTGUI::CPoint mouseableAreaInset { 0, 0 };

protected:
    // Shows `frame` (limited to the strip) and takes the value of the frame asked for.
    void select(std::int32_t frame)
    {
        this->currentFrame = this->clampFrame(frame);
        VSTGUI::CControl::setValue(frameToValue(frame));
        this->setDirty(true);
    }

    // The group's other members of this kind leave the selection.
    void unselectOthers()
    {
        VSTGUI::CView* level = this;
        for (std::int32_t i = 0; i < radioDepth && level->getParentView() != nullptr; ++i)
            level = level->getParentView();
        auto* container = dynamic_cast<VSTGUI::CViewContainer*>(level->getParentView());
        if (container == nullptr)
            return;
        std::vector<GenericCustomButton*> members;
        collectButtons(*container, members, radioDepth != 0);
        const float selected = this->getValue();
        for (GenericCustomButton* other : members) {
            if (other == this || other->radioGroup != radioGroup || other->isDestroying())
                continue;
            if (radioSize == 0)
                other->select(kUnselectedFrame);
            else
                other->setValue(selected);
            other->notifyScript(kWhenUnset);
        }
    }
};

} // namespace Vudarar
