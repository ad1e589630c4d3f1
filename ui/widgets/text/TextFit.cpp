#include "ui/widgets/text/TextFit.h"

#include <cstddef>
#include <vector>

namespace Vudarar::TextFit {

namespace {

// Byte offsets where the UTF-8 characters of `text` start, and its size at the end.
std::vector<std::size_t> characterStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

} // namespace

void middleEllipsis(std::string& text, double available, const std::function<double(const std::string&)>& width)
{
    if (width(text) <= available)
        return;
    const std::vector<std::size_t> starts = characterStarts(text);
    const std::size_t characters = starts.size() - 1;
    // Keep `kept` characters, the head taking the odd one: longest first.
    for (std::size_t kept = characters == 0 ? 0 : characters - 1;; --kept) {
        const std::size_t head = (kept + 1) / 2;
        const std::size_t tail = kept - head;
        const std::string shortened = text.substr(0, starts[head]) + kEllipsis
            + text.substr(starts[characters - tail]);
        if (width(shortened) <= available) {
            text = shortened;
            return;
        }
        if (kept == 0)
            break;
    }
    text.clear();
}

} // namespace Vudarar::TextFit
