#pragma once
// A view with a scroll position that reacts when the position is set. UI thread only.

namespace Vudarar {

class IScrollable {
public:
    virtual ~IScrollable() = default;

    virtual void setScrollPosition(float position)
    {
        scrollPosition = position;
        scrollChanged();
    }
    virtual void scrollChanged() {}

    float scrollPosition = 0.0f;
};

} // namespace Vudarar
