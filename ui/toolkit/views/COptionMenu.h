#pragma once
// A pop-up menu control: a list of entries (titles, separators, submenus) shown
// by the installed menu presenter when clicked; the chosen entry becomes its
// value and its listener is told. CMenuItem is one entry. UI thread only.

#include "ui/toolkit/views/CControl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VSTGUI {

class COptionMenu;

class CMenuItem : public CBaseObject {
public:
    enum Flags : std::int32_t { kNoFlags = 0, kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };

    explicit CMenuItem(std::string title, std::int32_t flags = kNoFlags, COptionMenu* submenu = nullptr);
    ~CMenuItem() override;

    const std::string& getTitle() const { return title; }
    void setTitle(std::string newTitle) { title = std::move(newTitle); }
    std::int32_t getFlags() const { return flags; }
    void setTag(std::int32_t newTag) { tag = newTag; }
    std::int32_t getTag() const { return tag; }
    void setChecked(bool state = true) { setFlag(kChecked, state); }
    bool isChecked() const { return (flags & kChecked) != 0; }
    void setEnabled(bool state = true) { setFlag(kDisabled, ! state); }
    bool isEnabled() const { return (flags & kDisabled) == 0; }
    void setIsTitle(bool state = true) { setFlag(kTitle, state); }
    bool isTitle() const { return (flags & kTitle) != 0; }
    bool isSeparator() const { return (flags & kSeparator) != 0; }
    // The submenu is remembered by the item.
    void setSubmenu(COptionMenu* menu);
    COptionMenu* getSubmenu() const { return submenu; }

private:
    void setFlag(std::int32_t flag, bool state) { flags = state ? (flags | flag) : (flags & ~flag); }

    std::string title;
    std::int32_t flags;
    std::int32_t tag = -1;
    COptionMenu* submenu = nullptr;
};

// What the presenter answers: the (sub)menu and the index chosen in it; a null
// menu means the menu was dismissed.
struct MenuChoice {
    const COptionMenu* menu = nullptr;
    std::int32_t index = -1;
};

// Shows a menu and waits for the choice (JUCE's pop-up menu in the product, a
// scripted one in tests). Installed with COptionMenu::setPresenter, not owned.
class IMenuPresenter {
public:
    virtual ~IMenuPresenter() = default;
    virtual MenuChoice present(const COptionMenu& menu, CFrame* frame, const CPoint& whereInFrame) = 0;
};

class COptionMenu : public CControl {
public:
    COptionMenu(const CRect& size = CRect(), CControlListener* listener = nullptr, std::int32_t tag = -1,
                CBitmap* background = nullptr, std::int32_t style = 0);
    ~COptionMenu() override;

    void setStyle(std::int32_t newStyle) { style = newStyle; }
    std::int32_t getStyle() const { return style; }
    void setNbItemsPerColumn(std::int32_t count) { itemsPerColumn = count; }
    std::int32_t getNbItemsPerColumn() const { return itemsPerColumn; }

    // Adds an entry at `index` (-1: at the end); the menu takes the item.
    CMenuItem* addEntry(CMenuItem* item, std::int32_t index = -1);
    CMenuItem* addEntry(COptionMenu* submenu, const std::string& title);
    CMenuItem* addEntry(const std::string& title, std::int32_t index = -1, std::int32_t flags = CMenuItem::kNoFlags);
    CMenuItem* addSeparator(std::int32_t index = -1);
    std::int32_t getNbEntries() const { return static_cast<std::int32_t>(items.size()); }
    // Null for an index outside the entries.
    CMenuItem* getEntry(std::int32_t index) const;
    bool removeEntry(std::int32_t index);
    void removeAllEntry();

    // The entry shown as current (the control's value); refused outside the entries.
    bool setCurrent(std::int32_t index, bool countSeparator = true);
    std::int32_t getCurrentIndex() const { return static_cast<std::int32_t>(value); }
    CMenuItem* getCurrent() const { return getEntry(getCurrentIndex()); }

    // Shows the menu at `where` (frame coordinates) through the presenter; true when an
    // entry was chosen. Refused (false) while another menu is showing.
    bool popup(CFrame* frame, const CPoint& where);
    // The index chosen in this menu by the last popup (-1 when none).
    std::int32_t getLastResult() const { return lastResult; }
    // The (sub)menu and index of the last choice; null when none.
    COptionMenu* getLastItemMenu(std::int32_t& index) const;

    static void setPresenter(IMenuPresenter* presenter);
    static IMenuPresenter* getPresenter();
    static bool isPopupOpen();

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    std::int32_t onKeyDown(VstKeyCode& key) override;
    bool isTypeOf(IdStringPtr className) const override;

private:
    void updateMax();

    std::vector<CMenuItem*> items;
    std::int32_t style;
    std::int32_t itemsPerColumn = -1;
    std::int32_t lastResult = -1;
    COptionMenu* lastMenu = nullptr;
    std::int32_t lastMenuIndex = -1;
};

} // namespace VSTGUI
