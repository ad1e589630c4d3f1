/*
 * Answers the host's editor calls without drawing: the constructor turns the description's size
 * into a rectangle, and open, close and idle only update counters, the window pointer and the log.
 */
#include "shell/product/EngineEditor.h"

#include "framework/plugin/PluginDescription.h"
#include "framework/plugin/VstPlugin.h"
#include "shell/product/ProductLifecycle.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace Vor {

EngineEditor::EngineEditor(Vudarar::VstPlugin* plugin) : AEffEditor(plugin)
{
    const Vudarar::PluginDescription* description = plugin != nullptr ? plugin->getDescription() : nullptr;
    if (description != nullptr) {
        rect.right = toEdge(description->getEditorWidth());
        rect.bottom = toEdge(description->getEditorHeight());
    }
}

EngineEditor::~EngineEditor() { ProductLifecycle::record(ProductLifecycle::kEditor); }

std::int16_t EngineEditor::toEdge(std::int32_t size)
{
    // ERect edges are 16 bits wide, so a plain cast could wrap: 40000 becomes 32767 and -5 becomes
    // 0.
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(size, 0, std::numeric_limits<std::int16_t>::max()));
}

bool EngineEditor::getRect(ERect** out)
{
    if (out == nullptr)
        return false;
    *out = &rect;
    return true;
}

bool EngineEditor::open(void* parentWindow)
{
    ++opens;
    systemWindow = parentWindow;
    log(kOpenLogLine);
    return true;
}

void EngineEditor::close()
{
    ++closes;
    systemWindow = nullptr;
}

void EngineEditor::idle()
{
    // The count is not reset by close, so a reopened editor logs no second first-idle line.
    if (idles++ == 0)
        log(kFirstIdleLogLine);
}

void EngineEditor::log(const char* line) { std::fprintf(stderr, "%s\n", line); }

} // namespace Vor
