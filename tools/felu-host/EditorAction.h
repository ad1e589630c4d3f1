#pragma once
// One step of real input the test host sends to an open editor (--drag,
// --wheel, --double-click, --ctrl-click), in editor coordinates, and the
// parsing of its command-line text. Main thread.

#include <optional>
#include <string>

namespace FeluHost {

namespace EditorActionLimits {
constexpr int kMaxCoordinate = 16384; // positions and drag distances, in pixels
constexpr int kMaxNotches = 1000;
} // namespace EditorActionLimits

struct EditorAction {
    enum class Kind { Drag, Wheel, DoubleClick, ControlClick };

    Kind kind = Kind::Drag;
    int x = 0, y = 0;
    int dx = 0, dy = 0; // a drag's distance
    int notches = 0;    // a wheel's turn: positive away from the user (up)

    // The kind the option names ("--drag"...); nullopt when it names none.
    static std::optional<Kind> kindOf(const std::string& option);
    static const char* optionOf(Kind kind);
    // "<x>,<y>,<dx>,<dy>", "<x>,<y>,<notches>" or "<x>,<y>": whole numbers, the
    // position inside 0..kMaxCoordinate, a wheel's notches non-zero.
    static std::optional<EditorAction> parse(Kind kind, const std::string& text, std::string& error);

    // As given on the command line, for records and messages.
    std::string describe() const;
};

} // namespace FeluHost
