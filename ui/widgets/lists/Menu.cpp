#include "ui/widgets/lists/Menu.h"

#include <cstring>
#include <vector>

namespace Vudarar {

int Menu::CrossPlatformMenu::liveCount = 0;

Menu::CrossPlatformMenu::CrossPlatformMenu(std::int32_t itemsPerColumn)
{
    setNbItemsPerColumn(itemsPerColumn);
    setStyle(kStyle);
    setDirty(false);
    ++liveCount;
}

Menu::CrossPlatformMenu::~CrossPlatformMenu() { --liveCount; }

Menu::~Menu() { releaseMenus(); }

std::int32_t Menu::parseEntryFlags(const char*& text)
{
    if (root == nullptr || text == nullptr || *text != TreeStructure::kFlagPrefix)
        return 0;
    std::int32_t flags = 0;
    const char* p = text + 1;
    for (; *p != '\0' && *p != ' '; ++p) {
        switch (*p) {
        case '!': flags |= kFlagDisabled; break;
        case 'T': flags |= kFlagTitle; break;
        case '*': flags |= kFlagChecked; break;
        case '-': flags |= kFlagSeparator; break;
        default: break;
        }
    }
    text = *p == ' ' ? p + 1 : p;
    return flags;
}

Menu::CrossPlatformMenu* Menu::menuFor(const std::vector<std::string>& components, char joiner)
{
    CrossPlatformMenu* current = root;
    std::string key;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        // The separator between components keeps "AB" apart from "A" then "B".
        if (i > 0)
            key += joiner;
        key += components[i];
        const auto found = submenus.find(key);
        if (found != submenus.end()) {
            current = found->second;
            continue;
        }
        auto* menu = new CrossPlatformMenu(itemsPerColumn);
        current->addEntry(menu, components[i]);
        submenus.emplace(key, menu);
        current = menu;
    }
    return current;
}

std::int32_t Menu::chosenIndex() const
{
    std::int32_t index = -1;
    VSTGUI::COptionMenu* menu = root->getLastItemMenu(index);
    // Each menu names the one holding the choice; the holder names itself (or nothing).
    for (std::size_t hops = 0; menu != nullptr && hops <= submenus.size(); ++hops) {
        std::int32_t nextIndex = -1;
        VSTGUI::COptionMenu* next = menu->getLastItemMenu(nextIndex);
        if (next == nullptr)
            break;
        if (next == menu) {
            index = nextIndex;
            break;
        }
        menu = next;
        index = nextIndex;
    }
    if (menu == nullptr)
        return -1;
    const VSTGUI::CMenuItem* item = menu->getEntry(index);
    return item != nullptr ? item->getTag() : -1;
}

void Menu::releaseMenus()
{
    for (auto& [key, menu] : submenus)
        menu->forget();
    submenus.clear();
    if (root != nullptr) {
        CrossPlatformMenu* top = root;
        root = nullptr;
        top->forget();
    }
}

std::int32_t Menu::popup(VSTGUI::CFrame* frame, const VSTGUI::CButtonState& buttons, const VSTGUI::CPoint& where,
                         TreeStructure& tree, std::int32_t currentIndex)
{
    releaseMenus();
    root = new CrossPlatformMenu(itemsPerColumn);
    struct Release {
        Menu& menu;
        ~Release() { menu.releaseMenus(); }
    } release { *this };

    const std::string& separators = tree.getSeparators();
    const char joiner = separators.empty() ? '\0' : separators.front();
    std::vector<std::string> components;
    const std::size_t count = tree.getEntryCount();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& entry = tree.getEntries()[i];
        const std::string text(entry.c_str()); // up to the first NUL byte
        CrossPlatformMenu* target = root;
        std::string item = text;
        if (! separators.empty()) {
            components.clear();
            tree.split(text, components);
            target = menuFor(components, joiner);
            item = components.back();
        }
        if (item.empty())
            continue;
        const char* title = item.c_str();
        std::int32_t flags = parseEntryFlags(title);
        if ((flags & kFlagSeparator) != 0) {
            target->addSeparator(); // at the end; a separator has no tag
            continue;
        }
        const auto index = static_cast<std::int32_t>(i);
        if (index == currentIndex)
            flags |= kFlagChecked;
        VSTGUI::CMenuItem* added = target->addEntry(title, -1, flags);
        added->setTag(index);
        if ((flags & kFlagChecked) != 0)
            added->setChecked(true);
    }

    if (! root->popup(frame, where))
        return -1;
    return chosenIndex();
}

} // namespace Vudarar
