/*
 * Opens the base editor, then asks a process-wide factory for the front-end view and adds it to
 * the frame. The factory must be set before open, as nothing here adds a view later.
 */
#include "ui/panel/EngineEditor.h"

#include "framework/plugin/VstPlugin.h"

#include <cstdio>

namespace Vor {

namespace {

EngineEditor::FrontEndFactory& frontEndFactory()
{
    // A function-local static is built on first use, so a factory can be set even during static
    // initialisation.
    static EngineEditor::FrontEndFactory factory;
    return factory;
}

} // namespace

EngineEditor::EngineEditor(Vudarar::VstPlugin* plugin, std::function<void()> onDestroyed)
    : VstEditor(plugin), onDestroyed(std::move(onDestroyed))
{
}

EngineEditor::~EngineEditor()
{
    // Closing comes first, so the callback runs with the editor already shut.
    if (isOpen())
        close();
    if (onDestroyed)
        onDestroyed();
}

void EngineEditor::setFrontEndFactory(FrontEndFactory factory) { frontEndFactory() = std::move(factory); }

bool EngineEditor::open(void* parentWindow)
{
    const bool opened = VstEditor::open(parentWindow);
    if (!opened)
        return false;
    log(kOpenLogLine);
    // With no factory, or a null view from it, the frame stays without a front end and open still
    // succeeds.
    if (frontEndFactory() && getPlugin() != nullptr && frame != nullptr)
        if (VSTGUI::CView* frontEnd = frontEndFactory()(*getPlugin(), *frame))
            frame->addView(frontEnd);
    return opened;
}

void EngineEditor::idle()
{
    if (idles++ == 0)
        log(kFirstIdleLogLine);
    VstEditor::idle();
}

void EngineEditor::log(const char* line) { std::fprintf(stderr, "%s\n", line); }

} // namespace Vor
