#pragma once
// A virtual X display for tests that open windows. When DISPLAY is unset it
// starts one Xvfb for the test process (stopped at exit) and points DISPLAY at
// it. Test thread, before anything opens a display.

#include <string>

namespace Felu::Test {

class XvfbDisplay {
public:
    static constexpr const char* kServerName = "Xvfb";
    static constexpr const char* kScreenGeometry = "1280x1024x24";
    static constexpr int kStartTimeoutMs = 20000;
    // Displays tried in turn, well clear of :0.
    static constexpr int kFirstDisplayNumber = 77;
    static constexpr int kDisplayAttempts = 64;

    // True when a display can be used: DISPLAY was already set, or Xvfb started.
    static bool ensure();
    // Why ensure() answered false, for GTEST_SKIP or a failure message.
    static std::string unavailableReason();
    // Whether an Xvfb executable is on PATH.
    static bool serverInstalled();
};

} // namespace Felu::Test
