/*
 * Answers option menus from a script, with no window. Presenting a menu records its text and
 * position, runs the one-shot action, then takes the oldest queued answer and resolves its title
 * path to the submenu the choice belongs to. An empty queue, a dismissal or a path that leads
 * nowhere gives a default MenuChoice.
 */
#include "tests/support/ui/ScriptedMenuPresenter.h"

#include <sstream>

using namespace VSTGUI;

namespace Felu::Test {
namespace {

// Recursive, with depth setting the indent: at depth 1, a disabled and checked entry "Low" becomes
// two spaces and "Low [disabled,checked]". A separator ends its line early, so its flags are not
// shown.
void describeInto(const COptionMenu& menu, int depth, std::ostringstream& out)
{
    for (std::int32_t i = 0; i < menu.getNbEntries(); ++i) {
        const CMenuItem* item = menu.getEntry(i);
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ');
        if (item->isSeparator()) {
            out << "---\n";
            continue;
        }
        out << item->getTitle();
        std::vector<std::string> flags;
        if (! item->isEnabled())
            flags.push_back("disabled");
        if (item->isChecked())
            flags.push_back("checked");
        if (item->isTitle())
            flags.push_back("title");
        if (! flags.empty()) {
            out << " [";
            for (std::size_t f = 0; f < flags.size(); ++f)
                out << (f > 0 ? "," : "") << flags[f];
            out << "]";
        }
        if (item->getSubmenu() != nullptr) {
            out << " >\n";
            describeInto(*item->getSubmenu(), depth + 1, out);
        } else {
            out << "\n";
        }
    }
}

// Goes down one submenu per title. An entry with the right title but no submenu leaves next null,
// so the search goes on to a later entry of the same title. Once a title fails, menu stays null
// for the rest of the path.
const COptionMenu* follow(const COptionMenu& top, const std::vector<std::string>& path)
{
    const COptionMenu* menu = &top;
    for (const auto& title : path) {
        const COptionMenu* next = nullptr;
        for (std::int32_t i = 0; menu != nullptr && i < menu->getNbEntries() && next == nullptr; ++i)
            if (menu->getEntry(i)->getTitle() == title)
                next = menu->getEntry(i)->getSubmenu();
        menu = next;
    }
    return menu;
}

} // namespace

ScriptedMenuPresenter::ScriptedMenuPresenter() : previous(COptionMenu::getPresenter())
{
    COptionMenu::setPresenter(this);
}

ScriptedMenuPresenter::~ScriptedMenuPresenter() { COptionMenu::setPresenter(previous); }

void ScriptedMenuPresenter::choose(std::vector<std::string> path, std::int32_t index)
{
    answers.push_back({ false, std::move(path), index });
}

// The default Answer has dismiss set to true, so empty braces are a dismissal.
void ScriptedMenuPresenter::dismissNext() { answers.push_back({}); }

void ScriptedMenuPresenter::duringNext(std::function<void()> action) { during = std::move(action); }

MenuChoice ScriptedMenuPresenter::present(const COptionMenu& menu, CFrame*, const CPoint& whereInFrame)
{
    // Described before the action runs, so the record shows the menu as it was presented.
    presented.push_back(describe(menu));
    points.push_back(whereInFrame);
    if (auto action = std::move(during)) {
        during = nullptr;
        action();
    }
    // Tested after the action, so the action can queue the answer to this menu. With a choice
    // queued, the menu is read again below and must outlive the action.
    if (answers.empty())
        return {};
    const Answer answer = answers.front();
    answers.pop_front();
    if (answer.dismiss)
        return {};
    const COptionMenu* target = follow(menu, answer.path);
    if (target == nullptr)
        return {};
    // The index counts within the submenu found, not the top menu, and is passed on without a
    // range check.
    return { target, answer.index };
}

std::string ScriptedMenuPresenter::describe(const COptionMenu& menu)
{
    std::ostringstream out;
    describeInto(menu, 0, out);
    return out.str();
}

} // namespace Felu::Test
