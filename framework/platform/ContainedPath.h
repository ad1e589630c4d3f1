#pragma once
// The content-root rule for paths that come from content (expansions, maps, descriptors):
// header-only so both the engine and the DSP library use the same check. Any thread.

#include <cstddef>
#include <string_view>

namespace Vudarar {

// True when `path` stays inside a root: relative (no leading '/' or '\\'), no ".." component
// (with either separator), no NUL.
inline bool isContainedPath(std::string_view path)
{
    if (path.find('\0') != std::string_view::npos)
        return false;
    if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
        return false;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find_first_of("/\\", begin);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(begin, end - begin) == "..")
            return false;
        begin = end + 1;
    }
    return true;
}

// True when `path` starts with a drive letter and ':' ("C:", "c:\\x"), a name that is
// absolute on Windows although the rule above counts it relative.
inline bool hasDrivePrefix(std::string_view path)
{
    if (path.size() < 2 || path[1] != ':')
        return false;
    const char letter = path[0];
    return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
}

} // namespace Vudarar
