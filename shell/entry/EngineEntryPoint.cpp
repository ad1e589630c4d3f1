#include "shell/entry/EngineEntryPoint.h"

#include "shell/entry/GuiGuard.h"
#include "shell/product/FeLu.h"

namespace Vor {

AEffect* entryPoint_detailsFromJsonFiles(audioMasterCallback hostCallback)
{
    // The engine object with JUCE's GUI guard, built after the engine and gone before it.
    class WrappedPlugin : public FeLu {
    public:
        explicit WrappedPlugin(audioMasterCallback callback) : FeLu(callback) {}

    private:
        GuiGuard guiGuard;
    };

    auto* plugin = new WrappedPlugin(hostCallback);
    return plugin->getAeffect();
}

} // namespace Vor
