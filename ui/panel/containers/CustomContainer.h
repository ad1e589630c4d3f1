#pragma once
// A scripted panel ("Panel"): a skinned container whose look comes from its own
// class name's property sets (one per class name and variant, kept in the set
// registry); it places added items in the next cell of its skin's grid, builds
// child items from a JSON description, and reports hover, mouse, drag and attach
// events to its script. Base of the panel root. UI thread only.

#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/panel/containers/NamedContainer.h"
#include "ui/panel/items/PanelItemFactory.h"
#include "ui/widgets/containers/GridLayoutStrategy.h"
#include "ui/widgets/containers/StrategyContainer.h"

#include <string>

namespace Vudarar {

using CustomContainerBase = CustomPanelItemControl<StrategyContainer<GridLayoutStrategy, NamedContainer<&CustomClassName>>>;

class CustomContainer : public CustomContainerBase {
public:
    static constexpr const char* kWhenEnter = "whenEnter";
    static constexpr const char* kWhenLeave = "whenLeave";
    // Description keys.
    static constexpr const char* kItemsKey = "items";
    static constexpr const char* kTypeKey = "type";
    static constexpr const char* kClassKey = "class";
    static constexpr const char* kModalKey = "modal";
    static constexpr const char* kNoneType = "none";
    // Skin keys of the panel's class.
    static constexpr const char* kHasHoverKey = "hasHover";
    static constexpr const char* kSizeKey = "size";
    static constexpr const char* kPositionKey = "position";
    static constexpr const char* kGridKey = "grid";
    static constexpr const char* kPaddingLeftKey = "paddingLeft";
    static constexpr const char* kPaddingTopKey = "paddingTop";
    static constexpr const char* kPaddingRightKey = "paddingRight";
    static constexpr const char* kPaddingBottomKey = "paddingBottom";

    // The set of one panel class and variant: container look and border together.
    // A variant other than the plain one reads every key with the variant appended.
    class CustomProperties : public ContainerProperties, public IBorderDrawer::IBorderProperties,
                             public Named::NamedProperties {
    public:
        CustomProperties(const Named& item, const std::string& variant);
    };

    // Rectangle (0, 0, 1, 1), the generic look and hover switch, an enabled 2 by 2 grid.
    CustomContainer();
    // The same, then the class's geometry, look and grid (a script's "new Panel(name)").
    explicit CustomContainer(const std::string& className);
    // A panel of a fixed rectangle that keeps its children where they are, hover on.
    CustomContainer(const VSTGUI::CRect& size, const std::string& className);
    ~CustomContainer() override;

    // ---- Item.
    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        CustomPluginUI* ui) override;
    // The process-wide panel-item factory.
    virtual PanelItemFactory* getItemFactory();

    // Gives `item` this panel's root (its own, an ancestor root, or itself when it is one)
    // unless it has one; answers its view (null for a null item or an item that is no view).
    VSTGUI::CView* attachItem(CustomPanelItem* item);
    // Script "addView", "registerView", "removeView", "removeAll".
    void addItem(CustomPanelItem* item);
    void registerItemOnly(CustomPanelItem* item);
    void removeItem(CustomPanelItem* item);
    void removeAllItems();
    // A child released for the last time hears "whenDeleted" first.
    bool removeView(VSTGUI::CView* view, bool withForget = true) override;
    bool removeAll(bool withForget = true) override;

    void loadGeometry();
    void loadGridLayout();
    // The grid cursor moves one cell on (a "none" description entry).
    void skipCell();

    // ---- Look.
    // Get-or-create in the registry; never null.
    CustomProperties* getCustomProperties(const std::string& variant) const;
    const ContainerProperties* getProperties(const std::string& variant) override;
    const IBorderProperties* getBorderProperties() override;
    const std::string& getVariant() const override;
    VSTGUI::CBitmap* getCurrentBackgroundBitmap();
    VSTGUI::CColor getCurrentBackgroundColor();
    VSTGUI::CColor getBackgroundColor() override { return getCurrentBackgroundColor(); }
    virtual void onHoverChanged();
    void hoverChanged() override { onHoverChanged(); }

    // ---- Mouse.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    bool isTypeOf(VSTGUI::IdStringPtr className) const override;

private:
    void readItems(const picojson::value& params, const std::string& basePath, CustomPluginUI* ui);
};

} // namespace Vudarar
