#pragma once
// Size of the main display, used to fit the editor. Headless hosts have none.

#include <memory>
#include <optional>

namespace Vudarar {

struct DisplaySize {
    int width = 0;
    int height = 0;
};

class DisplayInfo {
public:
    virtual ~DisplayInfo() = default;
    virtual std::optional<DisplaySize> mainDisplaySize() = 0;

    static std::shared_ptr<DisplayInfo> get();
    static void install(std::shared_ptr<DisplayInfo> info); // null restores "unknown"
};

} // namespace Vudarar
