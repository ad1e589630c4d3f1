#include "shell/VSTPluginWindow.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>

namespace juce {

namespace {

// Set while one window's effEditIdle runs; a timer tick of any window then sends nothing.
bool idleInProgress = false;

std::atomic<int> openWindows{0};

// Effect editor opens in progress, nested ones included.
std::atomic<int> opensInProgress{0};

bool hasDisplay()
{
    return Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

#if JUCE_LINUX || JUCE_BSD
// The X11 window the effect's editor is embedded in, kept as a child of the window's peer.
class NativeHolder final : public XEmbedComponent {
public:
    NativeHolder() : XEmbedComponent(true, false) {}
    void paint(Graphics& g) override { g.fillAll(Colours::black); }
};

std::unique_ptr<Component> createNativeHolder()
{
    if (! hasDisplay())
        return nullptr;
    return std::make_unique<NativeHolder>();
}

void* nativeHandleOf(Component& holder)
{
    return reinterpret_cast<void*>(static_cast<pointer_sized_uint>(static_cast<NativeHolder&>(holder).getHostWindowID()));
}

// JUCE's XEmbed part posts messages that point at itself when the embedded window is
// reconfigured, and a host may close the editor with one still queued (delivered later,
// on the plug-in's own message thread once the host's run loop is gone). The holder lets
// go of the embedded window at once, so that it posts no more, and is deleted by a
// message of its own, after those. Without a message manager nothing is delivered any more.
void releaseNativeHolder(std::unique_ptr<Component> holder)
{
    if (holder == nullptr)
        return;
    static_cast<NativeHolder&>(*holder).removeClient();
    auto* pending = holder.release();
    if (! MessageManager::callAsync([pending] { delete pending; }))
        delete pending;
}
#else
std::unique_ptr<Component> createNativeHolder()
{
    return nullptr;
}

void* nativeHandleOf(Component& holder)
{
    auto* peer = holder.getPeer();
    return peer != nullptr ? peer->getNativeHandle() : nullptr;
}

void releaseNativeHolder(std::unique_ptr<Component> holder)
{
    holder.reset();
}
#endif

} // namespace

VSTPluginWindow::VSTPluginWindow(MVCVSTPluginInstance& owner) : AudioProcessorEditor(owner), plugin(owner)
{
    nativeHolder = createNativeHolder();
    if (nativeHolder != nullptr)
        addAndMakeVisible(*nativeHolder);

    ERect* rect = nullptr;
    plugin.dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect != nullptr)
        updateSizeFromEditor(rect->right - rect->left, rect->bottom - rect->top);
    else
        updateSizeFromEditor(1, 1);

    setOpaque(true);
    setVisible(true);
}

VSTPluginWindow::~VSTPluginWindow()
{
    try {
        closePluginWindow();
    } catch (...) {
        std::terminate();
    }

    if (nativeHolder != nullptr)
        removeChildComponent(nativeHolder.get());
    releaseNativeHolder(std::move(nativeHolder));
    plugin.editorBeingDeleted(this);
}

int VSTPluginWindow::getNumOpenWindows() noexcept
{
    return openWindows.load();
}

bool VSTPluginWindow::isOpeningAnEditor() noexcept
{
    return opensInProgress.load() > 0;
}

VSTPluginWindow::ScopedEditorOpen::ScopedEditorOpen() noexcept { ++opensInProgress; }

VSTPluginWindow::ScopedEditorOpen::~ScopedEditorOpen() { --opensInProgress; }

void VSTPluginWindow::setScaleFactor(float newScale)
{
    if (! (newScale > 0.0f) || ! std::isfinite(newScale) || approximatelyEqual(newScale, scaleFactor))
        return;
    scaleFactor = newScale;
    applyScaleToEffect();
}

void VSTPluginWindow::applyScaleToEffect()
{
    plugin.dispatch(effVendorSpecific, kVstContentScaleVendorIndex, kVstContentScaleVendorValue, nullptr, scaleFactor);
    ERect* rect = nullptr;
    plugin.dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect != nullptr && rect->right - rect->left > 0 && rect->bottom - rect->top > 0)
        updateSizeFromEditor(rect->right - rect->left, rect->bottom - rect->top);
}

void VSTPluginWindow::updateSizeFromEditor(int width, int height)
{
    const auto scale = getDesktopScaleFactor() / scaleFactor;
    const auto screenArea =
        Rectangle<float>(0.0f, 0.0f, (float) width / scale, (float) height / scale).getSmallestIntegerContainer();
    const auto local = getLocalArea(nullptr, screenArea);

    setSize(local.getWidth(), local.getHeight());
    if (nativeHolder != nullptr)
        nativeHolder->setSize(local.getWidth(), local.getHeight());
}

void* VSTPluginWindow::getNativeParent()
{
    return nativeHolder != nullptr ? nativeHandleOf(*nativeHolder) : nullptr;
}

void VSTPluginWindow::visibilityChanged()
{
    openOrCloseForVisibility();
}

void VSTPluginWindow::parentHierarchyChanged()
{
    openOrCloseForVisibility();
}

void VSTPluginWindow::openOrCloseForVisibility()
{
    if (isShowing())
        openPluginWindow(getNativeParent());
    else
        closePluginWindow();
}

void VSTPluginWindow::openPluginWindow(void* parentWindow)
{
    if (parentWindow == nullptr || isOpen)
        return;

    isOpen = true;
    ++openWindows;

    ERect* rect = nullptr;
    plugin.dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    {
        const ScopedEditorOpen opening;
        // The scale first, so that the frame opens at it.
        plugin.dispatch(effVendorSpecific, kVstContentScaleVendorIndex, kVstContentScaleVendorValue, nullptr,
                        scaleFactor);
        plugin.dispatch(effEditOpen, 0, 0, parentWindow, 0.0f);
    }
    // An editor on screen is a use of the plug-in; one a host only makes to probe for it is not.
    plugin.activateAnalytics();
    plugin.dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    plugin.dispatch(effGetProgram, 0, 0, nullptr, 0.0f);

    int width = kFallbackWidth;
    int height = kFallbackHeight;
    if (rect != nullptr) {
        const int rectWidth = rect->right - rect->left;
        const int rectHeight = rect->bottom - rect->top;
        if (rectWidth != 0 && rectHeight != 0) {
            width = jmax(kMinimumEditorSide, rectWidth);
            height = jmax(kMinimumEditorSide, rectHeight);
        }
    }

    updateSizeFromEditor(width, height);
    startTimer(kIdleIntervalMs + Random::getSystemRandom().nextInt(kIdleIntervalJitterMs + 1));
    repaint();
}

bool VSTPluginWindow::effectWantsKeys()
{
    return isOpen && plugin.dispatch(effKeysRequired, 0, 0, nullptr, 0.0f) == 0;
}

void VSTPluginWindow::closePluginWindow()
{
    if (! isOpen)
        return;

    Logger::writeToLog(kClosingMessage + closingName());
    isOpen = false;
    --openWindows;
    plugin.dispatch(effEditClose, 0, 0, nullptr, 0.0f);
    stopTimer();
}

String VSTPluginWindow::closingName() const
{
    if (plugin.getEffect() != nullptr) {
        HeapBlock<char> buffer(kProductStringCapacity, true);
        plugin.dispatch(effGetProductString, 0, 0, buffer.get(), 0.0f);
        buffer[kProductStringCapacity - 1] = 0;
        const auto product = String::fromUTF8(buffer.get());
        if (product.isNotEmpty())
            return product;
    }

    return plugin.getModule() != nullptr ? plugin.getModule()->pluginName : String();
}

void VSTPluginWindow::paint(Graphics& g)
{
    g.fillAll(Colours::black);
}

void VSTPluginWindow::childBoundsChanged(Component* child)
{
    if (child != nullptr && child == nativeHolder.get()
        && (child->getWidth() != getWidth() || child->getHeight() != getHeight()))
        setSize(child->getWidth(), child->getHeight());
}

void VSTPluginWindow::broughtToFront()
{
    plugin.dispatch(effEditTop, 0, 0, nullptr, 0.0f);
}

void VSTPluginWindow::timerCallback()
{
    if (! isShowing() || idleInProgress)
        return;

    idleInProgress = true;
    plugin.dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
    idleInProgress = false;
}

// ---------------------------------------------------------------------------
// The instance's editor operations.

bool MVCVSTPluginInstance::hasEditor() const
{
    return vstEffect != nullptr && (vstEffect->flags & effFlagsHasEditor) != 0;
}

AudioProcessorEditor* MVCVSTPluginInstance::createEditor()
{
    return hasEditor() ? new VSTPluginWindow(*this) : nullptr;
}

bool MVCVSTPluginInstance::resizeEditorWindow(int width, int height)
{
    if (auto* window = dynamic_cast<VSTPluginWindow*>(getActiveEditor())) {
        window->updateSizeFromEditor(width, height);
        return true;
    }
    return false;
}

} // namespace juce
