#pragma once
// Shortens a text that is wider than its box by taking characters out of its middle and
// putting an ellipsis there, so that both ends stay readable. Pure; any thread.

#include <functional>
#include <string>

namespace Vudarar::TextFit {

// The mark put where characters were taken out (U+2026, UTF-8).
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Leaves `text` alone when `width(text)` is at most `available` (without allocating);
// otherwise makes it the longest shortening "head…tail" (whole UTF-8 characters, the head
// one longer when they differ) that fits, down to the ellipsis alone, or "" when not even
// that fits.
void middleEllipsis(std::string& text, double available, const std::function<double(const std::string&)>& width);

} // namespace Vudarar::TextFit
