// The start-up settings of the skin store: plain globals with no toolkit or JUCE
// dependency, written before the store exists.

#include "ui/skin/GuiProperties.h"

namespace Vudarar {

std::string GuiProperties::skinRoot;
float GuiProperties::uiScale = 1.0f;
std::string GuiProperties::scaleFolder;

void GuiProperties::setSkinRoot(const std::string& path)
{
    skinRoot = path;
    if (skinRoot.empty() || skinRoot.back() != '/')
        skinRoot += '/';
}

void GuiProperties::setUiScale(const std::string& folder, float factor)
{
    scaleFolder = folder;
    uiScale = factor;
}

} // namespace Vudarar
