#include "framework/platform/DisplayInfo.h"

#include "framework/platform/ServiceSlot.h"

namespace Vudarar {
namespace {

class UnknownDisplay : public DisplayInfo {
public:
    std::optional<DisplaySize> mainDisplaySize() override { return std::nullopt; }
};

ServiceSlot<DisplayInfo>& displayInfoSlot()
{
    static ServiceSlot<DisplayInfo> s(std::make_shared<UnknownDisplay>());
    return s;
}

} // namespace

std::shared_ptr<DisplayInfo> DisplayInfo::get() { return displayInfoSlot().get(); }

void DisplayInfo::install(std::shared_ptr<DisplayInfo> info) { displayInfoSlot().install(std::move(info)); }

} // namespace Vudarar
