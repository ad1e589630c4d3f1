#pragma once
// A menu presenter for tests: records each presented menu as an indented text
// tree with its flags and answers queued choices (a submenu path of entry titles
// and an index) or dismisses when none is queued. Test thread.

#include "ui/toolkit/views/COptionMenu.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Felu::Test {

class ScriptedMenuPresenter : public VSTGUI::IMenuPresenter {
public:
    // Installs itself for its life (restoring the presenter it replaced).
    ScriptedMenuPresenter();
    ~ScriptedMenuPresenter() override;
    ScriptedMenuPresenter(const ScriptedMenuPresenter&) = delete;
    ScriptedMenuPresenter& operator=(const ScriptedMenuPresenter&) = delete;

    // The next present answers entry `index` of the submenu reached through `path`
    // (entry titles from the top menu; empty: the top menu itself).
    void choose(std::vector<std::string> path, std::int32_t index);
    void dismissNext();
    // Runs during the next present, before it answers (a handler closing the panel).
    void duringNext(std::function<void()> action);

    VSTGUI::MenuChoice present(const VSTGUI::COptionMenu& menu, VSTGUI::CFrame* frame,
                               const VSTGUI::CPoint& whereInFrame) override;

    // One line per entry, two spaces per submenu level: "title [disabled,checked,title]",
    // "---" for a separator, "title >" before a submenu's entries.
    static std::string describe(const VSTGUI::COptionMenu& menu);

    std::vector<std::string> presented; // describe() of each presented menu
    std::vector<VSTGUI::CPoint> points;

private:
    struct Answer {
        bool dismiss = true;
        std::vector<std::string> path;
        std::int32_t index = -1;
    };
    std::deque<Answer> answers;
    std::function<void()> during;
    VSTGUI::IMenuPresenter* previous;
};

} // namespace Felu::Test
