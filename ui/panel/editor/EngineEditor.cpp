/*
 * Opens the scripted front end inside the base editor's frame and logs the editor's life to
 * stderr. open lets the base build the frame, asks a process-wide factory for the view to put in
 * it, then has the frame read its background again. close and idle wrap the base calls with log
 * lines.
 */
#include "ui/panel/editor/EngineEditor.h"

#include "engine/host/EngineVst.h"
#include "framework/plugin/VstPlugin.h"
#include "framework/script/ScriptHeap.h"
#include "ui/toolkit/views/CView.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Vor {

namespace {

EngineEditor::FrontEndFactory& frontEndFactory()
{
    // Built on first use, so setFrontEndFactory works even from another file's static initialiser.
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
    // Closing must happen here: once the base destructor runs, the virtual call reaches only
    // VstEditor::close and the diagnostics line is lost.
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
    if (frontEndFactory() && getPlugin() != nullptr && frame != nullptr)
        if (VSTGUI::CView* frontEnd = frontEndFactory()(*getPlugin(), *frame))
            frame->addView(frontEnd);
    // The front end has loaded the content's skin: the frame's own background comes from it,
    // seen wherever the panel does not cover the frame (all of it when no panel was built).
    if (VstEditorFrame* editorFrame = getEditorFrame())
        editorFrame->readSkinBackground();
    return opened;
}

void EngineEditor::close()
{
    // Read before the base close drops the frame; the line is built after it, so views destroyed
    // by the close aren't counted.
    const bool wasOpen = isOpen();
    VstEditor::close();
    if (wasOpen && diagnosticsOn())
        log(closedLogLine().c_str());
}

std::string EngineEditor::closedLogLine()
{
    std::size_t heapBytes = 0;
    if (auto* engine = dynamic_cast<EngineVst*>(getPlugin())) {
        engine->collectGarbage();
        if (const Vudarar::Script::Heap* heap = engine->getHeap())
            heapBytes = heap->bytesInUse();
    }
    return std::string(kClosedLogLine) + " views=" + std::to_string(VSTGUI::CView::getNumLiveViews())
        + " script-heap-bytes=" + std::to_string(heapBytes);
}

bool EngineEditor::diagnosticsOn()
{
    const char* setting = std::getenv(kDiagnosticsVariable);
    return setting != nullptr && std::strcmp(setting, kDiagnosticsOn) == 0;
}

void EngineEditor::idle()
{
    if (idles++ == 0)
        log(kFirstIdleLogLine);
    VstEditor::idle();
}

void EngineEditor::log(const char* line) { std::fprintf(stderr, "%s\n", line); }

} // namespace Vor
