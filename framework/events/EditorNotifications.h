#pragma once
// What the engine plug-in object tells its editor besides the AEffEditor calls:
// open and close boundaries and the plug-in's suspension. UI thread only.

namespace Vudarar {

class IEditorNotifications {
public:
    virtual ~IEditorNotifications() = default;
    // Right after the editor opened in the host's view.
    virtual void afterEditorOpen() {}
    // Right before the editor closes.
    virtual void beforeEditorClose() {}
    virtual void pluginSuspended() {}
    virtual void pluginResumed() {}
};

} // namespace Vudarar
