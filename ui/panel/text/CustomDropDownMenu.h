#pragma once
// The scripted drop-down ("DropDown"): a text box with entries (text, value); a
// press pops up their menu and a choice sets the text and the value for the
// bound parameter, while a value from outside shows the nearest entry. UI thread only.

#include "ui/panel/text/CustomEditableVectorBox.h"
#include "ui/widgets/lists/TreeStructure.h"

#include <cstdint>
#include <string>

namespace Vudarar {

class CustomDropDownMenu : public CustomEditableVectorBox {
public:
    static constexpr const char* kWhenShowing = "whenShowing";
    static constexpr const char* kOnMenuClosed = "onMenuClosed";
    static constexpr const char* kLabelsKey = "labels";
    static constexpr const char* kValuesKey = "values";
    static constexpr std::int32_t kNoEntry = -1;
    static constexpr std::int32_t kEveryButton = -1;
    static constexpr std::int32_t kNoButton = 0;
    static constexpr std::int32_t kDefaultItemsPerColumn = 16;

    CustomDropDownMenu(const std::string& className, std::int32_t tag);

    // Adds the description's "labels"/"values" pairs, then runs the text box's init.
    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        CustomPluginUI* ui) override;
    void transformDisplayText(std::string& shown) override { shown.insert(0, prefix); }
    bool useSelectedVariant() override { return false; }
    // Stores the value, then shows the entry nearest to it (no listener, no callback).
    void setValue(float newValue) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    // The entry nearest to `value` (smallest squared difference, lowest index on a tie), or -1.
    std::int32_t nearestEntry(float value);
    // The stored text of an entry; empty outside the entries.
    std::string getEntry(std::int32_t index) const;
    // The value of entry `current`, 0 when there is none.
    float getCurrentValue();
    // Stores `index`; a valid one also shows that entry's display name.
    void setCurrent(std::int32_t index);
    void setPrefix(const std::string& text);

    static void registerScriptClass(duk_context* ctx);

    std::string separators;
    TreeStructureWithData<float> entries { &separators };
    std::int32_t current = kNoEntry;
    std::int32_t menuButton = kEveryButton;
    std::int32_t editButton = kNoButton;
    std::int32_t numItemsPerColumn = kDefaultItemsPerColumn;
    std::string prefix;

private:
    void addDescribedEntries(const picojson::value& params);
    bool isEntry(std::int32_t index) const;
};

} // namespace Vudarar
