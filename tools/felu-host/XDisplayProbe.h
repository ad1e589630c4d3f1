#pragma once
// What the test host reads back from the X server: the screen's pixels over an
// area (child windows included, as they are shown) and the number of windows
// under the root. Each call opens its own connection to $DISPLAY and closes it.
// Kept apart from JUCE's headers, whose names clash with Xlib's macros. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace FeluHost {

struct ScreenCapture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, row after row

    // How many distinct colours the capture holds.
    int countColours() const;
};

// The root window's pixels over the area, clipped to the screen; nullopt (with
// the reason in `error`) when there is no display or nothing of the area is on it.
std::optional<ScreenCapture> captureScreenArea(int x, int y, int width, int height, std::string& error);

// The windows this process owns (those marked with its _NET_WM_PID, with every window
// below them), wherever they sit under the root; -1 when there is no display. Windows
// of other programs on the same display (tests running at the same time) do not count.
int countOwnWindows();

} // namespace FeluHost
