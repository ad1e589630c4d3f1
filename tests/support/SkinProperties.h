#pragma once
// A skin's property file (ui/main.properties) as tests read it: its "key=value" lines by
// key; blank lines, '#' comment lines and lines without '=' are skipped. Test thread.

#include <map>
#include <sstream>
#include <string>

namespace Felu::Test {

inline std::map<std::string, std::string> parseSkinProperties(const std::string& text)
{
    std::map<std::string, std::string> properties;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        properties[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return properties;
}

} // namespace Felu::Test
