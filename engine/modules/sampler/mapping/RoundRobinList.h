#pragma once
// The playback mode of each round-robin group of a multisample, by group name. The
// group "None" is always there and means no group. UI thread.

#include <cstdint>
#include <map>
#include <string>

namespace Vor {

class RoundRobinList {
public:
    static constexpr std::uint32_t kModeOff = 0;
    static constexpr std::uint32_t kModeForward = 1;
    static constexpr std::uint32_t kModeBackward = 2;
    static constexpr std::uint32_t kModeBackAndForth = 3;
    static constexpr std::uint32_t kModeRandom = 4;
    static constexpr const char* kNoGroup = "None";

    virtual ~RoundRobinList() = default;

    // Inserts or sets the group's mode; the mode of "None" is set only when it is added.
    void setMode(const std::string& group, std::uint32_t mode);
    // The group's mode, off for a group not listed.
    std::uint32_t getMode(const std::string& group) const;
    void clear();

    std::map<std::string, std::uint32_t> modes;
    bool changed = false;
};

} // namespace Vor
