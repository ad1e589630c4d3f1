#include "tools/felu-host/EditorAction.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace FeluHost {

namespace {

std::optional<int> wholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    std::size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (std::size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    return std::atoi(text.c_str());
}

} // namespace

std::optional<EditorAction::Kind> EditorAction::kindOf(const std::string& option)
{
    for (const auto kind : {Kind::Drag, Kind::Wheel, Kind::DoubleClick, Kind::ControlClick})
        if (option == optionOf(kind))
            return kind;
    return std::nullopt;
}

const char* EditorAction::optionOf(Kind kind)
{
    switch (kind) {
    case Kind::Drag: return "--drag";
    case Kind::Wheel: return "--wheel";
    case Kind::DoubleClick: return "--double-click";
    case Kind::ControlClick: return "--ctrl-click";
    }
    return "";
}

std::optional<EditorAction> EditorAction::parse(Kind kind, const std::string& text, std::string& error)
{
    const std::size_t expected = kind == Kind::Drag ? 4 : kind == Kind::Wheel ? 3 : 2;
    const char* shape = kind == Kind::Drag ? "<x>,<y>,<dx>,<dy>" : kind == Kind::Wheel ? "<x>,<y>,<notches>" : "<x>,<y>";
    std::vector<int> numbers;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto number = wholeNumber(item);
        if (! number) {
            numbers.clear();
            break;
        }
        numbers.push_back(*number);
    }
    const auto within = [](int value, int lowest) {
        return value >= lowest && value <= EditorActionLimits::kMaxCoordinate;
    };
    if (numbers.size() != expected || text.empty() || text.back() == ',') {
        error = std::string(optionOf(kind)) + " takes " + shape + " (whole numbers): " + text;
        return std::nullopt;
    }
    EditorAction action;
    action.kind = kind;
    action.x = numbers[0];
    action.y = numbers[1];
    if (kind == Kind::Drag) {
        action.dx = numbers[2];
        action.dy = numbers[3];
    } else if (kind == Kind::Wheel) {
        action.notches = numbers[2];
    }
    const bool inRange = within(action.x, 0) && within(action.y, 0)
        && within(action.dx, -EditorActionLimits::kMaxCoordinate) && within(action.dy, -EditorActionLimits::kMaxCoordinate)
        && (kind != Kind::Wheel
            || (action.notches != 0 && action.notches >= -EditorActionLimits::kMaxNotches
                && action.notches <= EditorActionLimits::kMaxNotches));
    if (! inRange) {
        error = std::string(optionOf(kind)) + ": position in 0.." + std::to_string(EditorActionLimits::kMaxCoordinate)
            + ", distances within that, notches non-zero and within " + std::to_string(EditorActionLimits::kMaxNotches)
            + ": " + text;
        return std::nullopt;
    }
    return action;
}

std::string EditorAction::describe() const
{
    std::string text = std::to_string(x) + "," + std::to_string(y);
    if (kind == Kind::Drag)
        text += "," + std::to_string(dx) + "," + std::to_string(dy);
    else if (kind == Kind::Wheel)
        text += "," + std::to_string(notches);
    return text;
}

} // namespace FeluHost
