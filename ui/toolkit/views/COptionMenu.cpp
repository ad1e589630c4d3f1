#include "ui/toolkit/views/COptionMenu.h"

#include "ui/toolkit/views/CBaseObjectHold.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/views/CNewFileSelector.h"

#include <algorithm>

namespace VSTGUI {
namespace {
namespace COptionMenuHelpers {
IMenuPresenter* installedPresenter = nullptr;
} // namespace COptionMenuHelpers
bool popupOpen = false;

// Finds `menu` in the tree under `root` (the same menu or one of its submenus).
bool containsMenu(const COptionMenu& root, const COptionMenu* menu)
{
    if (&root == menu)
        return true;
    for (std::int32_t i = 0; i < root.getNbEntries(); ++i)
        if (const COptionMenu* sub = root.getEntry(i)->getSubmenu())
            if (containsMenu(*sub, menu))
                return true;
    return false;
}

} // namespace

CMenuItem::CMenuItem(std::string title, std::int32_t flags, COptionMenu* submenu)
    : title(std::move(title)), flags(flags)
{
    setSubmenu(submenu);
}

CMenuItem::~CMenuItem()
{
    if (submenu != nullptr)
        submenu->forget();
}

void CMenuItem::setSubmenu(COptionMenu* menu)
{
    if (menu != nullptr)
        menu->remember();
    if (submenu != nullptr)
        submenu->forget();
    submenu = menu;
}

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background,
                         std::int32_t style)
    : CControl(size, listener, tag, background), style(style)
{
    setMax(0.0f);
    setWantsFocus(true);
}

COptionMenu::~COptionMenu() { removeAllEntry(); }

CMenuItem* COptionMenu::addEntry(CMenuItem* item, std::int32_t index)
{
    if (item == nullptr)
        return nullptr;
    if (index < 0 || index >= getNbEntries())
        items.push_back(item);
    else
        items.insert(items.begin() + index, item);
    updateMax();
    return item;
}

CMenuItem* COptionMenu::addEntry(COptionMenu* submenu, const std::string& title)
{
    return addEntry(new CMenuItem(title, CMenuItem::kNoFlags, submenu));
}

CMenuItem* COptionMenu::addEntry(const std::string& title, std::int32_t index, std::int32_t flags)
{
    return addEntry(new CMenuItem(title, flags), index);
}

CMenuItem* COptionMenu::addSeparator(std::int32_t index)
{
    return addEntry(new CMenuItem("", CMenuItem::kSeparator), index);
}

CMenuItem* COptionMenu::getEntry(std::int32_t index) const
{
    return index >= 0 && index < getNbEntries() ? items[static_cast<std::size_t>(index)] : nullptr;
}

bool COptionMenu::removeEntry(std::int32_t index)
{
    CMenuItem* item = getEntry(index);
    if (item == nullptr)
        return false;
    items.erase(items.begin() + index);
    item->forget();
    updateMax();
    return true;
}

void COptionMenu::removeAllEntry()
{
    auto removed = std::move(items);
    items.clear();
    for (CMenuItem* item : removed)
        item->forget();
    lastMenu = nullptr;
    lastMenuIndex = -1;
    lastResult = -1;
    updateMax();
}

void COptionMenu::updateMax()
{
    setMax(static_cast<float>(std::max<std::int32_t>(getNbEntries() - 1, 0)));
    bounceValue();
}

bool COptionMenu::setCurrent(std::int32_t index, bool countSeparator)
{
    if (! countSeparator) {
        // `index` counts entries that are not separators.
        std::int32_t seen = -1, found = -1;
        for (std::int32_t i = 0; i < getNbEntries() && found < 0; ++i)
            if (! items[static_cast<std::size_t>(i)]->isSeparator() && ++seen == index)
                found = i;
        if (found < 0)
            return false;
        index = found;
    }
    if (getEntry(index) == nullptr)
        return false;
    setValue(static_cast<float>(index));
    invalid();
    return true;
}

bool COptionMenu::popup(CFrame* frame, const CPoint& where)
{
    lastResult = -1;
    lastMenu = nullptr;
    lastMenuIndex = -1;
    if (popupOpen || CNewFileSelector::isRunning() || COptionMenuHelpers::installedPresenter == nullptr || ! where.isFinite())
        return false;
    // The menu and the frame stay alive through the presenter's loop, whatever it closes.
    CBaseObjectHold self(this);
    CBaseObjectHold heldFrame(frame);
    popupOpen = true;
    MenuChoice choice;
    try {
        choice = COptionMenuHelpers::installedPresenter->present(*this, frame, where);
    } catch (...) {
        popupOpen = false;
        throw;
    }
    popupOpen = false;
    if (choice.menu == nullptr || ! containsMenu(*this, choice.menu))
        return false;
    CMenuItem* item = choice.menu->getEntry(choice.index);
    if (item == nullptr || ! item->isEnabled() || item->isSeparator() || item->isTitle() || item->getSubmenu())
        return false;
    auto* chosen = const_cast<COptionMenu*>(choice.menu);
    chosen->lastResult = choice.index;
    lastMenu = chosen;
    lastMenuIndex = choice.index;
    if (chosen == this)
        setValue(static_cast<float>(choice.index));
    invalid();
    valueChanged();
    return true;
}

COptionMenu* COptionMenu::getLastItemMenu(std::int32_t& index) const
{
    index = lastMenuIndex;
    return lastMenu;
}

void COptionMenu::setPresenter(IMenuPresenter* presenter) { COptionMenuHelpers::installedPresenter = presenter; }

IMenuPresenter* COptionMenu::getPresenter() { return COptionMenuHelpers::installedPresenter; }

bool COptionMenu::isPopupOpen() { return popupOpen; }

void COptionMenu::draw(CDrawContext* context)
{
    CControl::draw(context);
    if (context != nullptr)
        if (CMenuItem* item = getCurrent(); item != nullptr && ! item->isSeparator())
            context->drawString(item->getTitle(), size, kLeftText);
    setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (! buttons.isLeftButton())
        return kMouseEventNotHandled;
    CFrame* frame = getFrame();
    CPoint at(size.left, size.bottom);
    localToFrame(at);
    popup(frame, at);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

std::int32_t COptionMenu::onKeyDown(VstKeyCode& key)
{
    if (key.modifier != 0 || (key.virt != VKEY_RETURN && key.virt != VKEY_ENTER && key.virt != VKEY_SPACE))
        return -1;
    CPoint at(size.left, size.bottom);
    localToFrame(at);
    popup(getFrame(), at);
    return 1;
}

bool COptionMenu::isTypeOf(IdStringPtr className) const
{
    return sameName(className, "COptionMenu") || CControl::isTypeOf(className);
}

} // namespace VSTGUI
