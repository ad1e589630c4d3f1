/*
 * Sends synthetic pointer and key events over an X connection that the constructor opens and the
 * Connection destructor closes. A null display is the one sign that input is unavailable, and each
 * sender tests it and returns without effect. Every event is followed by XSync, which waits until
 * the server has processed the request.
 */
#include "tools/felu-host/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace FeluHost {

struct XTestInput::Connection {
    Display* display = nullptr;

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

XTestInput::XTestInput() : connection(std::make_unique<Connection>())
{
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) {
        reason = "no X display";
        return;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension(connection->display, &eventBase, &errorBase, &major, &minor)) {
        reason = "the X server has no XTest extension";
        // Closed and nulled here so that available() turns false and the Connection destructor
        // does not close the display a second time.
        XCloseDisplay(connection->display);
        connection->display = nullptr;
    }
}

XTestInput::~XTestInput() = default;

bool XTestInput::available() const
{
    return connection->display != nullptr;
}

void XTestInput::moveTo(int x, int y)
{
    if (! available())
        return;
    XTestFakeMotionEvent(connection->display, DefaultScreen(connection->display), x, y, CurrentTime);
    XSync(connection->display, False);
}

void XTestInput::button(int number, bool down)
{
    if (! available())
        return;
    XTestFakeButtonEvent(connection->display, (unsigned int) number, down ? True : False, CurrentTime);
    XSync(connection->display, False);
}

void XTestInput::control(bool down)
{
    if (! available())
        return;
    // XTest takes keycodes, which depend on the server's keyboard mapping, so the keysym is
    // translated on each call.
    const KeyCode key = XKeysymToKeycode(connection->display, XK_Control_L);
    XTestFakeKeyEvent(connection->display, key, down ? True : False, CurrentTime);
    XSync(connection->display, False);
}

} // namespace FeluHost
