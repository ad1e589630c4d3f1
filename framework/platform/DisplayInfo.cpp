/*
 * Holds the process-wide display source, which reports no size until another one is installed.
 */
#include "framework/platform/DisplayInfo.h"

#include "framework/platform/ServiceSlot.h"

namespace Vudarar {
namespace {

class UnknownDisplay : public DisplayInfo {
public:
    std::optional<DisplaySize> mainDisplaySize() override { return std::nullopt; }
};

namespace DisplayInfoHelpers {
ServiceSlot<DisplayInfo>& slot()
{
    // Built on the first call, so get() also works while other files' static objects are still
    // being constructed.
    static ServiceSlot<DisplayInfo> s(std::make_shared<UnknownDisplay>());
    return s;
}
} // namespace DisplayInfoHelpers

} // namespace

std::shared_ptr<DisplayInfo> DisplayInfo::get() { return DisplayInfoHelpers::slot().get(); }

void DisplayInfo::install(std::shared_ptr<DisplayInfo> info) { DisplayInfoHelpers::slot().install(std::move(info)); }

} // namespace Vudarar
