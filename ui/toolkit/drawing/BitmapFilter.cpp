/*
 * Runs a box blur over a bitmap, in place. A caller creates the filter by name, sets the input
 * bitmap and, if wanted, a radius, then calls run(), which checks both before it touches any
 * pixel. The filter holds a reference to its input until that is replaced or the filter is
 * destroyed.
 */
#include "ui/toolkit/drawing/BitmapFilter.h"

#include "ui/toolkit/drawing/CBitmap.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

namespace VSTGUI {
namespace {

// Averages each pixel with its neighbours within `radius` (a square window cut to
// the image), on premultiplied ARGB so transparent pixels add no colour.
void boxBlur(juce::Image& image, int radius)
{
    const int width = image.getWidth(), height = image.getHeight();
    // Averages are read from this copy, since the image is overwritten as the loop goes and
    // blurred pixels would leak into later windows.
    std::vector<juce::PixelARGB> source(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            source[static_cast<std::size_t>(y * width + x)] = *reinterpret_cast<const juce::PixelARGB*>(pixels.getPixelPointer(x, y));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // At radius 256 a window has 513 × 513 pixels, so a sum reaches at most 67,108,095 and
            // fits.
            unsigned sum[4] = { 0, 0, 0, 0 };
            unsigned count = 0;
            // At a corner with radius 1 the window is cut to 4 pixels, and `count` follows.
            for (int ny = std::max(0, y - radius); ny <= std::min(height - 1, y + radius); ++ny) {
                for (int nx = std::max(0, x - radius); nx <= std::min(width - 1, x + radius); ++nx) {
                    const auto& p = source[static_cast<std::size_t>(ny * width + nx)];
                    sum[0] += p.getAlpha();
                    sum[1] += p.getRed();
                    sum[2] += p.getGreen();
                    sum[3] += p.getBlue();
                    ++count;
                }
            }
            auto* out = reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y));
            // Adding half the count rounds to nearest: a total of 10 over 4 pixels gives 3. The
            // pixel itself is in its window, so `count` is at least 1.
            const auto mean = [count](unsigned total) { return static_cast<juce::uint8>((total + count / 2) / count); };
            out->setARGB(mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3]));
        }
    }
}

} // namespace

BitmapFilter* BitmapFilter::create(const std::string& name)
{
    if (name != kBoxBlur)
        return nullptr;
    return new BitmapFilter();
}

BitmapFilter::~BitmapFilter()
{
    if (input != nullptr)
        input->forget();
}

bool BitmapFilter::setProperty(const std::string& name, double value)
{
    if (name != kRadius || ! std::isfinite(value))
        return false;
    // Only finiteness is checked here; a radius of -1 is stored and makes run() fail.
    numbers[name] = value;
    return true;
}

bool BitmapFilter::setProperty(const std::string& name, CBitmap* bitmap)
{
    if (name != kInputBitmap)
        return false;
    // Taken before the old reference is released, so setting the same bitmap again cannot destroy
    // it. Null just clears the input.
    if (bitmap != nullptr)
        bitmap->remember();
    if (input != nullptr)
        input->forget();
    input = bitmap;
    return true;
}

bool BitmapFilter::run()
{
    if (input == nullptr || ! input->isLoaded())
        return false;
    const auto radiusIt = numbers.find(kRadius);
    const double radius = radiusIt == numbers.end() ? 1.0 : radiusIt->second;
    if (radius < 0 || radius > kMaxRadius)
        return false;
    // A radius below 0.5 rounds to 0, which succeeds and leaves the pixels alone.
    const int whole = static_cast<int>(std::lround(radius));
    if (whole > 0) {
        juce::Image& image = input->getPlatformBitmap();
        // boxBlur reads the pixels as PixelARGB, so the format must match. `image` refers to the
        // bitmap's own image, and duplicateIfShared() keeps the blur out of other handles to the
        // same pixels.
        image = image.convertedToFormat(juce::Image::ARGB);
        image.duplicateIfShared();
        boxBlur(image, whole);
    }
    return true;
}

} // namespace VSTGUI
