#pragma once
// A scripted panel: a skinned container whose look comes from its own class
// name's property sets (one per class name and variant, kept in the set
// registry), falling back to nothing but built-in defaults. UI thread only.

#include "ui/panel/NamedContainer.h"
#include "ui/skin/Named.h"

#include <string>

namespace Vudarar {

class CustomContainer : public NamedContainer<&CustomClassName>, public Named {
public:
    // The set of one panel class and variant: container look and border together.
    // A variant other than the plain one reads every key with the variant appended.
    class CustomProperties : public ContainerProperties, public IBorderDrawer::IBorderProperties,
                             public Named::NamedProperties {
    public:
        CustomProperties(const Named& item, const std::string& variant);
    };

    CustomContainer(const VSTGUI::CRect& size, const std::string& className);

    // Get-or-create in the registry; never null.
    CustomProperties* getCustomProperties(const std::string& variant) const;

    const ContainerProperties* getProperties(const std::string& variant) override;
    const IBorderProperties* getBorderProperties() override;
    bool isTypeOf(VSTGUI::IdStringPtr className) const override;
};

} // namespace Vudarar
