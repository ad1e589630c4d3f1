#pragma once
// The process-wide factory of panel items by description type: a creator takes
// (JSON description, base path, class name, root) and answers a new item or
// null. The program registers none, so every lookup gives null. UI thread only.

#include "engine/model/registry/PluginFactories.h"
#include "framework/threading/Executionner.h"

#include <picojson.h>

#include <string>

namespace Vudarar {

class CustomPanelItem;
class CustomPluginUI;

using PanelItemFactoryBase = Factory<CustomPanelItem, std::string, std::string, const picojson::value&,
                                     const std::string&, const std::string&, CustomPluginUI*>;

template <>
class GlobalFactory<CustomPanelItem> : public PanelItemFactoryBase {
public:
    static GlobalFactory& getInstance() { return *Executionner<GlobalFactory>::getInstance(); }
};

using PanelItemFactory = GlobalFactory<CustomPanelItem>;

} // namespace Vudarar
