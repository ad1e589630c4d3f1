#pragma once
// Shows a TreeStructure as a nest of option menus at a point of the editor frame
// and answers the chosen entry index, or -1. One Menu per click, UI thread; the
// popup is modal (the presenter waits for the choice).

#include "ui/toolkit/views/COptionMenu.h"
#include "ui/widgets/lists/TreeStructure.h"

#include <cstdint>
#include <map>
#include <string>

namespace Vudarar {

class Menu {
public:
    // The option menu of one pop-up level: never shown as a control of its own.
    class CrossPlatformMenu : public VSTGUI::COptionMenu {
    public:
        // Check marks follow each item's own checked state.
        static constexpr std::int32_t kStyle = 0x401;

        explicit CrossPlatformMenu(std::int32_t itemsPerColumn);
        ~CrossPlatformMenu() override;

        void draw(VSTGUI::CDrawContext* context) override {}
        VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
        {
            return VSTGUI::kMouseEventHandled;
        }
        std::int32_t onKeyDown(VstKeyCode& key) override { return -1; }

        // Test hook: menus of this class alive in the process.
        static int getLiveCount() { return liveCount; }

    private:
        static int liveCount;
    };

    // Flag bits of an item text prefix (the option menu's item flags).
    static constexpr std::int32_t kFlagDisabled = VSTGUI::CMenuItem::kDisabled;
    static constexpr std::int32_t kFlagTitle = VSTGUI::CMenuItem::kTitle;
    static constexpr std::int32_t kFlagChecked = VSTGUI::CMenuItem::kChecked;
    static constexpr std::int32_t kFlagSeparator = VSTGUI::CMenuItem::kSeparator;

    Menu() = default;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;
    ~Menu();

    // Builds and shows the menus of `tree` at `where` (frame coordinates) with the
    // entry `currentIndex` checked; answers the chosen entry index or -1. `buttons`
    // is not used.
    std::int32_t popup(VSTGUI::CFrame* frame, const VSTGUI::CButtonState& buttons, const VSTGUI::CPoint& where,
                       TreeStructure& tree, std::int32_t currentIndex);
    // While a popup is being built: the flag bits of a 0x01 prefix of `text`, with
    // `text` moved past it. Otherwise 0 and `text` unchanged.
    std::int32_t parseEntryFlags(const char*& text);

    CrossPlatformMenu* root = nullptr;
    std::map<std::string, CrossPlatformMenu*> submenus;
    std::int32_t itemsPerColumn = -1;

private:
    // The menu an entry's path leads to, made on first use.
    CrossPlatformMenu* menuFor(const std::vector<std::string>& components, char joiner);
    // The entry index chosen in the last popup of `root`, or -1.
    std::int32_t chosenIndex() const;
    void releaseMenus();
};

} // namespace Vudarar
