/*
 * Instantiates the button template for both bitmap widgets and starts each button without a
 * bitmap; init later looks up the strip by skin class.
 */
#include "ui/panel/controls/CustomButton.h"

namespace Vudarar {

template class GenericCustomButton<BitmapButton<&CustomClassName>>;
template class GenericCustomButton<BitmapKickButton<&CustomClassName>>;

CustomButton::CustomButton(const std::string& className, std::int32_t tag)
    : NotifyingCustomButton(className, tag, nullptr, 0)
{
}

CustomKickButton::CustomKickButton(const std::string& className, std::int32_t tag)
    : NotifyingCustomButton(className, tag, nullptr, 0)
{
}

} // namespace Vudarar
