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

// In a test body or SetUp: makes sure a display is there; without one the test is
// skipped when Xvfb is not installed, and fails when it is but did not start.
#define FELU_REQUIRE_X_DISPLAY()                                                    \
    do {                                                                            \
        if (! ::Felu::Test::XvfbDisplay::ensure()) {                                \
            if (! ::Felu::Test::XvfbDisplay::serverInstalled())                     \
                GTEST_SKIP() << ::Felu::Test::XvfbDisplay::unavailableReason();     \
            FAIL() << ::Felu::Test::XvfbDisplay::unavailableReason();               \
        }                                                                           \
    } while (false)
