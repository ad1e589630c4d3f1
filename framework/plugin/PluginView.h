#pragma once
// What a module knows of its user-interface view and of the container a view
// is placed in; the widget toolkit's views implement these. UI thread only.

namespace Vudarar {

class IPluginView {
public:
    virtual ~IPluginView() = default;
    // Takes the view out of its parent container; with `release` the view is freed too.
    virtual void removeFromParent(bool release) = 0;
    virtual bool isAttached() const = 0;
};

class IPluginViewContainer {
public:
    virtual ~IPluginViewContainer() = default;
    virtual void addView(IPluginView* view) = 0;
};

} // namespace Vudarar
