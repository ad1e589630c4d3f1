/*
 * Looks at the X screen from outside any toolkit: it copies an area of the root window into 8-bit
 * RGB pixels, and counts the windows that belong to this process. Each of the two entry points
 * opens its own display connection and closes it on every path that got one. The window count
 * walks the tree from the root, searching until it meets a window marked with the process id and
 * then taking everything beneath it.
 */
#include "tools/felu-host/XDisplayProbe.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

namespace FeluHost {

namespace {

// The shift that brings the lowest bit of `mask` to bit 0, and the mask's width.
void maskLayout(unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    if (mask == 0)
        return;
    // For the mask 0xF800 this loop shifts 11 times and the next one counts 5 bits. A zero mask
    // has to return earlier, as it would never leave this loop.
    while ((mask & 1UL) == 0) {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1UL) != 0) {
        mask >>= 1;
        ++bits;
    }
}

// One channel of `pixel` scaled to 8 bits.
std::uint32_t channel(unsigned long pixel, int shift, int bits)
{
    if (bits == 0)
        return 0;
    const unsigned long value = (pixel >> shift) & ((1UL << bits) - 1UL);
    // Wide channels drop their low bits, so 1023 of 10 bits becomes 255. Narrow ones are stretched
    // over the full range: 16 of 5 bits becomes 16 * 255 / 31 = 131, and 31 becomes 255.
    return bits >= 8 ? (std::uint32_t) (value >> (bits - 8)) : (std::uint32_t) ((value * 255UL) / ((1UL << bits) - 1UL));
}

// Counts all descendants of a window but not the window itself, which is why the caller adds 1 for
// a marked one.
int countBelow(Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    int total = (int) count;
    for (unsigned int i = 0; i < count; ++i)
        total += countBelow(display, children[i]);
    if (children != nullptr)
        XFree(children);
    // The child list is allocated by Xlib and freed here after the recursion has finished with it.
    return total;
}

// Whether `window` carries the process id `pid` in its _NET_WM_PID property.
bool markedWithPid(Display* display, Window window, Atom pidAtom, unsigned long pid)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining,
                           &data)
        != Success)
        return false;
    unsigned long value = 0;
    // A window without the property still yields Success, but with type None and no items, so
    // type, format and count are all checked before the data is read.
    const bool found = data != nullptr && type == XA_CARDINAL && format == 32 && items == 1;
    if (found)
        value = *reinterpret_cast<unsigned long*>(data); // 32-bit items arrive as longs
    if (data != nullptr)
        XFree(data);
    return found && value == pid;
}

// Windows at or below `window` that belong to `pid`: a marked window counts with its subtree;
// an unmarked one (the root, a window manager's frame, another program's window) is searched.
int countOwnedBelow(Display* display, Window window, Atom pidAtom, unsigned long pid)
{
    // Stopping at a marked window keeps its marked children from being counted twice: a marked
    // window with two children gives 3, whether or not they carry the id too.
    if (markedWithPid(display, window, pidAtom, pid))
        return 1 + countBelow(display, window);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    int total = 0;
    for (unsigned int i = 0; i < count; ++i)
        total += countOwnedBelow(display, children[i], pidAtom, pid);
    if (children != nullptr)
        XFree(children);
    return total;
}

} // namespace

int ScreenCapture::countColours() const
{
    // The set drops repeats, so an area of one flat colour gives 1 and an empty capture gives 0.
    std::unordered_set<std::uint32_t> colours(pixels.begin(), pixels.end());
    return (int) colours.size();
}

std::optional<ScreenCapture> captureScreenArea(int x, int y, int width, int height, std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = "no X display";
        return std::nullopt;
    }
    const int screen = DefaultScreen(display);
    const int left = std::max(0, x), top = std::max(0, y);
    // The right and bottom edges come from the unclipped origin, so clipping shrinks the area
    // instead of moving it: x = -10 with width 100 gives columns 0 to 89. XGetImage needs the
    // rectangle to lie within the screen.
    const int right = std::min(x + width, DisplayWidth(display, screen));
    const int bottom = std::min(y + height, DisplayHeight(display, screen));
    if (right <= left || bottom <= top) {
        XCloseDisplay(display);
        error = "the area lies off the screen";
        return std::nullopt;
    }
    XImage* image = XGetImage(display, RootWindow(display, screen), left, top, (unsigned int) (right - left),
                              (unsigned int) (bottom - top), AllPlanes, ZPixmap);
    if (image == nullptr) {
        XCloseDisplay(display);
        error = "XGetImage failed";
        return std::nullopt;
    }
    int redShift = 0, redBits = 0, greenShift = 0, greenBits = 0, blueShift = 0, blueBits = 0;
    // The channel layout comes from the image's own masks, so different screen depths end up in
    // the same 0xRRGGBB form.
    maskLayout(image->red_mask, redShift, redBits);
    maskLayout(image->green_mask, greenShift, greenBits);
    maskLayout(image->blue_mask, blueShift, blueBits);

    ScreenCapture capture;
    // These are the clipped sizes, which can be smaller than the ones asked for; pixels are stored
    // row by row from the top left.
    capture.width = right - left;
    capture.height = bottom - top;
    capture.pixels.reserve((std::size_t) capture.width * (std::size_t) capture.height);
    for (int row = 0; row < capture.height; ++row)
        for (int column = 0; column < capture.width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            capture.pixels.push_back((channel(pixel, redShift, redBits) << 16)
                                     | (channel(pixel, greenShift, greenBits) << 8)
                                     | channel(pixel, blueShift, blueBits));
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    return capture;
}

int countOwnWindows()
{
    Display* display = XOpenDisplay(nullptr);
    // -1 means that no display could be opened, as distinct from 0 for a display without windows
    // of this process.
    if (display == nullptr)
        return -1;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const int count = countOwnedBelow(display, DefaultRootWindow(display), pidAtom, (unsigned long) getpid());
    XCloseDisplay(display);
    return count;
}

} // namespace FeluHost
