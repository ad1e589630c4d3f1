#pragma once
// A panel rig with skin lines merged into the store by the test (before the first
// item of a class reads its sets) and a lookup of attached items by class name.
// Header only, for suites that link the panel library. Test thread (the UI thread).

#include "tests/support/TempDir.h"
#include "tests/support/ui/PanelRig.h"
#include "ui/skin/GuiProperties.h"

#include <string>

namespace Felu::Test {

class SkinnedPanelRig : public PanelRig {
public:
    ~SkinnedPanelRig() override { Vudarar::GuiProperties::setUiScale({}, 1.0f); }

    // Merges `lines` as one more property file of the rig's skin folder (bitmap
    // values relative to that folder).
    void useSkin(const std::string& lines)
    {
        root();
        const std::string name = "skin" + std::to_string(++skinFiles) + ".properties";
        skinFolder.write(name, lines);
        Vudarar::GuiProperties::get()->mergeProperties((skinFolder.path() / name).string(), true,
                                                       [](const std::string&) { return true; });
    }

    // The one attached item of `className` as a T, or null.
    template <class T>
    T* item(const std::string& className)
    {
        const auto items = root().getControls(className);
        return items.size() == 1 ? dynamic_cast<T*>(items.front()) : nullptr;
    }

    TempDir skinFolder;
    int skinFiles = 0;
};

} // namespace Felu::Test
