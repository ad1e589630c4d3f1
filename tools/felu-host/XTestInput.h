#pragma once
// Real pointer and keyboard input for the test host, through the X server's
// XTest extension: the events reach whichever window lies under the pointer,
// as a user's would. Screen coordinates. Keeps one connection to $DISPLAY for
// its life; kept apart from JUCE's headers. Main thread.

#include <memory>
#include <string>

namespace FeluHost {

class XTestInput {
public:
    static constexpr int kLeftButton = 1;
    static constexpr int kWheelUpButton = 4;
    static constexpr int kWheelDownButton = 5;

    XTestInput();
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    // False, with the reason, when there is no display or it lacks XTest.
    bool available() const;
    const std::string& unavailableReason() const { return reason; }

    // Each sends one event and flushes it to the server.
    void moveTo(int x, int y);
    void button(int number, bool down);
    void control(bool down);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
    std::string reason;
};

} // namespace FeluHost
