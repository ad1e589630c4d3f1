/*
 * Draws a waveform taken from a named source and lets scripts zoom, scroll, edit and deform it.
 * Samples pass along a chain: the holder builds a provider from the source, channelView selects
 * its channels, and displayAdapter lays them out for the base class by samplesPerPoint and
 * viewOffset. A source can vanish with its module, so methods look it up again through liveSource,
 * and the chain is dropped before a preset or state load. A change of zoom or scroll must be
 * followed by applyLayout, updateActiveArea and redraw. Mouse events are only passed on to the
 * script, as curve values.
 */
#include "ui/widgets/instrument/CustomWaveformDisplayer.h"

#include "engine/host/EngineVst.h"
#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/script/ScriptBinding.h"
#include "ui/panel/items/CustomPluginUI.h"
#include "ui/panel/items/PanelDispatchScope.h"
#include "ui/toolkit/drawing/CDrawContext.h"
#include "ui/widgets/curves/CustomCurveDisplayerProperties.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Vor {

namespace {

// A finite value held inside the int range, truncated toward zero; not a number gives 0.
std::int32_t truncatedInt(double v)
{
    // This test comes first because clamp lets a NaN through and converting that to an integer is
    // undefined. Infinities need no test: they clamp to the ends, so 1e12 and infinity both give
    // INT_MAX, and -3.7 gives -3.
    if (std::isnan(v))
        return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(v), static_cast<double>(INT_MIN),
                                                static_cast<double>(INT_MAX)));
}

} // namespace

// Finds the named sources in the item's engine each time it is asked.
class CustomWaveformDisplayer::Lookup : public Vudarar::SampleSourceLookup {
public:
    // Keeps only a reference, so it may be created while the item is still under construction. The
    // engine is reached through the item at each call, and no pointer to an engine or module is
    // kept between calls.
    explicit Lookup(CustomWaveformDisplayer& item) : item(item) {}

    Vudarar::ISampleDataProviderInterface* findInstrument() override
    {
        EngineVst* engine = this->engine();
        return engine != nullptr ? Vudarar::EngineSampleSourceLookup<EngineVst>(*engine).findInstrument() : nullptr;
    }
    Vudarar::ISampleDataProviderInterface* findModule(const std::string& uid) override
    {
        EngineVst* engine = this->engine();
        return engine != nullptr ? Vudarar::EngineSampleSourceLookup<EngineVst>(*engine).findModule(uid) : nullptr;
    }

private:
    EngineVst* engine() const
    {
        Vudarar::CustomPluginUI* ui = item.getPluginUI();
        return ui != nullptr ? ui->getEngine() : nullptr;
    }

    CustomWaveformDisplayer& item;
};

// The holder receives the lookup's raw pointer and displayAdapter a reference to channelView.
// Members are built in declaration order, so lookup has to be declared before holder, and
// channelView before displayAdapter.
CustomWaveformDisplayer::CustomWaveformDisplayer(const std::string& className)
    : Base(className, kNoTag), lookup(std::make_unique<Lookup>(*this)), holder(lookup.get()),
      displayAdapter(channelView, 0)
{
    waveformVersion.store(1, std::memory_order_relaxed);
    // The base class draws through this one adapter for the item's whole life. Changing the source
    // only swaps what channelView reads, so this pointer never needs resetting.
    provider = &displayAdapter;
    channelView.setPeakMode(Vudarar::SampleProvider::kPeakEither);
    displayAdapter.setPeakMode(Vudarar::SampleProvider::kPeakEither);
}

CustomWaveformDisplayer::~CustomWaveformDisplayer()
{
    dropProvider();
}

VSTGUI::CView* CustomWaveformDisplayer::init(const picojson::value& params, const std::string& basePath,
                                             const std::string& className, Vudarar::CustomPluginUI* ui)
{
    Base::init(params, basePath, className, ui);
    const VSTGUI::CRect rect = Vudarar::Named::getRectProperty();
    // The size has to be set before readCanvas, which derives the default canvas and numPixels
    // from it.
    setViewSize(rect, true);
    setMouseableArea(rect);
    hoverEnabled = Vudarar::Named::getBoolProperty("hasHover", true);
    readCanvas();
    activeAreaColor = Vudarar::Named::getColorProperty("activeAreaColor", VSTGUI::CColor(0, 0, 0, 0));
    // Without the key the context's default face is used: asking for the skin's default
    // font would hand out a new font object nobody keeps.
    waveformNameFont = Vudarar::Named::getStringProperty("waveformName.font").empty()
                           ? nullptr
                           : Vudarar::Named::getFontProperty("waveformName.font");
    waveformNameRect = Vudarar::Named::getPropertyRect("waveformName", VSTGUI::CRect(0, 0, 0, 0));
    // The play head and name colours default to alpha 0, which drawPlayHead and drawName take as
    // switched off. A skin shows either one by giving it a colour.
    playHeadColor = Vudarar::Named::getColorProperty("playHeadColor", VSTGUI::CColor(0, 0, 0, 0));
    waveformNameColor = Vudarar::Named::getColorProperty("waveformName.color", VSTGUI::CColor(0, 0, 0, 0));
    waveformNameAlign = Vudarar::Named::getAlignProperty("waveformName.align", VSTGUI::kLeftText);
    holder.forceMonoDisplay = Vudarar::Named::getBoolProperty("forceMonoDisplay", false);
    editLoopPoints = Vudarar::Named::getBoolProperty("editLoopPoints", true);
    drawPositiveAndNegativePeaks = Vudarar::Named::getBoolProperty("drawPositiveAndNegativePeaks", true);
    persistenceAmount = Vudarar::Named::getFloatProperty("persistenceAmount", 0.0f);
    createPersistenceImage();
    holder.own.numWaveforms = Vudarar::Named::getIntProperty("numWaveforms", 0);
    minY = Vudarar::Named::getFloatProperty("minY", kDefaultMinY);
    maxY = Vudarar::Named::getFloatProperty("maxY", kDefaultMaxY);

    EngineVst* engine = ui != nullptr ? ui->getEngine() : nullptr;
    PluginEvents* events = engine != nullptr ? engine->getPluginEvents() : nullptr;
    // isWatchingState tells that the base init found the engine's events. The flag keeps a second
    // init from subscribing twice, which would run each handler twice per event.
    if (!subscribedToModuleEvents && isWatchingState() && events != nullptr) {
        subscribedToModuleEvents = true;
        // A host state restore or a removed module destroys modules without a preset
        // load: the provider goes while they still exist.
        subscribe(events->stateBusy, [this](bool busy) {
            if (busy)
                stateUnloading();
            else
                stateLoaded();
        });
        subscribe(events->pluginRemoved, [this](const std::string& uid) {
            // Only the removal of the module shown here matters. The provider is dropped without a
            // rebuild, since its source is going away.
            if (!holder.sourceName.empty() && uid == holder.sourceName) {
                dropProvider();
                redraw();
            }
        });
    }
    return this;
}

// Works out the drawing area in coordinates relative to the item. The offset is an inset on all
// four sides: a 200 by 100 item with offset (10, 5) and no canvasSize gets the canvas 10, 5, 190,
// 95 and 180 pixels. An inset wider than the item gives 0 pixels, never a negative count.
void CustomWaveformDisplayer::readCanvas()
{
    const VSTGUI::CRect& size = getViewSize();
    const VSTGUI::CRect whole(0, 0, size.getWidth(), size.getHeight());
    const VSTGUI::CRect area = Vudarar::Named::getPropertyRect("canvasSize", whole);
    const VSTGUI::CPoint offset = Vudarar::Named::getPointProperty("offset", VSTGUI::CPoint(0, 0));
    canvas = Rect { area.left + offset.x, area.top + offset.y, area.right - offset.x, area.bottom - offset.y };
    numPixels = std::max(0, truncatedInt(canvas.right - canvas.left));
}

bool CustomWaveformDisplayer::attached(VSTGUI::CView* parent)
{
    const bool result = Base::attached(parent);
    // The size may have changed since init, so the canvas is measured again before the layout that
    // depends on numPixels.
    readCanvas();
    holder.viewOffset = 0;
    layoutFromProvider();
    // A provider built from a named source is rebuilt even if one exists, because that source may
    // have been replaced while the item was detached.
    if (holder.getProvider() == nullptr || !holder.sourceName.empty())
        reloadProvider();
    return result;
}

bool CustomWaveformDisplayer::removed(VSTGUI::CView* parent)
{
    const bool result = Base::removed(parent);
    // Runs after the base call because the rebuild is told whether the item is attached, and it
    // should see the new state.
    reloadProvider();
    return result;
}

void CustomWaveformDisplayer::stateUnloading()
{
    dropProvider();
    redraw();
}

void CustomWaveformDisplayer::stateLoaded()
{
    reloadProvider();
}

// Cuts the chain from the reading end: channelView lets go of the provider before the holder drops
// it, so channelView is never left pointing at a provider that is gone.
void CustomWaveformDisplayer::dropProvider()
{
    channelView.setSource(nullptr, 1);
    holder.drop();
}

// Picks the starting zoom that spreads the source over the canvas, in whole samples per pixel.
// 44100 samples on 200 pixels give 220; 150 samples on 200 pixels give a quotient of 0, replaced
// by 1. The result is never 0, which matters because other methods divide by samplesPerPoint.
void CustomWaveformDisplayer::layoutFromProvider()
{
    const std::size_t frames = channelView.getNumSamples();
    const std::size_t quotient = numPixels > 0 ? frames / static_cast<std::size_t>(numPixels) : 0;
    holder.samplesPerPoint = quotient != 0 ? static_cast<double>(quotient) : 1.0;
    applyLayout();
}

// Hands the holder's zoom and position to the adapter. It has to be called after either changes,
// as the adapter is given values, not a link to the holder. viewOffset counts pixels at the
// current zoom, not samples.
void CustomWaveformDisplayer::applyLayout()
{
    displayAdapter.setLayout(static_cast<std::size_t>(numPixels), static_cast<float>(holder.samplesPerPoint),
                             static_cast<float>(holder.viewOffset));
}

// Rebuilds the whole chain from the holder's source name and waveform index, returning the view to
// its start and its initial zoom. When nothing can be built the chain stays empty and the item is
// still redrawn.
void CustomWaveformDisplayer::reloadProvider()
{
    dropProvider();
    holder.rebuild(isAttached(), numPixels);
    Vudarar::SampleProvider* built = holder.getProvider();
    if (built != nullptr) {
        const std::int32_t channels = built->getNumChannels();
        // The second argument is how many channels to show, the third how many there are. With
        // forceMonoDisplay a stereo source passes 1 and 2, while a source with no channels keeps
        // 0.
        channelView.setSource(built, holder.forceMonoDisplay ? std::min(channels, 1) : channels, channels);
        holder.viewOffset = 0;
        layoutFromProvider();
    }
    const std::int32_t polarity = built != nullptr ? built->getPeakPolarities() : Vudarar::SampleProvider::kBothPolarities;
    // The vertical range follows the data unless the skin fixes it. A source with only positive
    // peaks starts at 0 instead of kDefaultMinY, and one with only negative peaks ends at 0
    // instead of kDefaultMaxY.
    minY = Vudarar::Named::getFloatProperty("minY", polarity == Vudarar::SampleProvider::kPeakPositive ? 0.0f
                                                                                                      : kDefaultMinY);
    maxY = Vudarar::Named::getFloatProperty("maxY", polarity == Vudarar::SampleProvider::kPeakNegative ? 0.0f
                                                                                                      : kDefaultMaxY);
    updateActiveArea();
    redraw();
}

// Converts the stored sample positions into what is drawn. The stored positions stay as they are,
// so this has to be repeated whenever the zoom, scroll, provider or either position changes.
void CustomWaveformDisplayer::updateActiveArea()
{
    const Vudarar::SampleSourceHolder::ActiveArea area =
        holder.activeArea(static_cast<double>(activeAreaStartSample), static_cast<double>(activeAreaEndSample),
                          numPixels);
    activeAreaShown = area.shown;
    activeAreaStart = area.start;
    activeAreaEnd = area.end;
}

// Used when the curve itself changes: marking the item dirty alone would paint the old cached
// image again.
void CustomWaveformDisplayer::redraw()
{
    dropCachedImage();
    setDirty(true);
}

// Looks the source up afresh and, if it is gone while a provider built from it remains, drops that
// provider. Methods that touch the provider call this first, even those that ignore the result. It
// doesn't mark the item dirty, so draw can call it too.
Vudarar::ISampleDataProviderInterface* CustomWaveformDisplayer::liveSource()
{
    Vudarar::ISampleDataProviderInterface* source = holder.findSource();
    if (source == nullptr && holder.getProvider() != nullptr) {
        dropProvider();
        dropCachedImage();
    }
    return source;
}

void CustomWaveformDisplayer::refresh()
{
    if (liveSource() != nullptr)
        holder.keepUp();
    redraw();
}

void CustomWaveformDisplayer::scrollChanged()
{
    redraw();
}

// ---- Zoom and scroll

void CustomWaveformDisplayer::setZoom(float z)
{
    zoom = z;
    liveSource();
    const auto total = static_cast<double>(channelView.getNumSamples());
    const auto pixels = static_cast<double>(numPixels);
    const double old = holder.samplesPerPoint;
    const double span = total / old - pixels;
    const double fraction = span != 0.0 ? holder.viewOffset / span : 0.0;
    const double full = numPixels != 0 ? total / pixels : 0.0;
    double perPixel = (1.0 - static_cast<double>(z)) * full + static_cast<double>(z);
    // An empty source at zoom 0 gives 0 here. The negated comparison also catches NaN, so
    // samplesPerPoint stays a usable divisor.
    if (!(perPixel > 0.0) || !std::isfinite(perPixel))
        perPixel = 1.0;
    holder.samplesPerPoint = perPixel;
    holder.viewOffset = truncatedInt(std::min(fraction, 1.0) * (total / perPixel - pixels));
    applyLayout();
    updateActiveArea();
    redraw();
}

// 0 shows the start and 1 puts the end of the source at the right edge. With 48000 samples at 50
// per pixel on 480 pixels, 480 pixels can be scrolled, so 0.25 gives an offset of 120.
void CustomWaveformDisplayer::setScroll(float s)
{
    scroll = s;
    liveSource();
    const auto total = static_cast<double>(channelView.getNumSamples());
    holder.viewOffset =
        truncatedInt((total / holder.samplesPerPoint - static_cast<double>(numPixels)) * static_cast<double>(s));
    applyLayout();
    updateActiveArea();
    redraw();
}

void CustomWaveformDisplayer::setScalingFactor(float factor)
{
    yScale = factor;
    redraw();
}

// ---- Source and waveform

void CustomWaveformDisplayer::setSampleSource(const std::string& name)
{
    holder.sourceName = name;
    // The old provider belongs to the previous name and goes at once. A detached item stops there,
    // because attached rebuilds when it finds no provider.
    dropProvider();
    if (isAttached())
        reloadProvider();
    else
        redraw();
}

void CustomWaveformDisplayer::setCurrentWaveform(std::int32_t index)
{
    holder.waveformIndex = index;
    reloadProvider();
}

std::unique_ptr<Vudarar::SampleProvider> CustomWaveformDisplayer::getWaveformProvider(int index,
                                                                                      std::size_t numSamples,
                                                                                      float cycles)
{
    // The item's own waveforms come from the holder, and the caller owns the provider it receives.
    return holder.own.getWaveformProvider(index, numSamples, cycles);
}

std::int32_t CustomWaveformDisplayer::getNumSourceWaveforms()
{
    Vudarar::ISampleDataProviderInterface* source = liveSource();
    return source != nullptr ? source->getNumWaveforms() : 0;
}

std::string CustomWaveformDisplayer::getSourceWaveformName(std::int32_t index)
{
    Vudarar::ISampleDataProviderInterface* source = liveSource();
    return source != nullptr ? source->getName(index) : std::string();
}

std::int32_t CustomWaveformDisplayer::getNumProviderSamples()
{
    const Vudarar::SampleProvider* built = liveSource() != nullptr ? holder.getProvider() : nullptr;
    // The count is capped because scripts receive it as an int.
    return built != nullptr ? static_cast<std::int32_t>(std::min<std::size_t>(built->getNumSamples(), INT_MAX)) : 0;
}

// ---- Script buffer access

void CustomWaveformDisplayer::setProviderSample(std::int32_t channel, std::int32_t index, float value)
{
    Vudarar::SampleProvider* built = liveSource() != nullptr ? holder.getProvider() : nullptr;
    // Negative numbers are rejected before the casts to size_t, where -1 would become a huge
    // index.
    if (built == nullptr || channel < 0 || channel >= built->getNumChannels() || index < 0)
        return;
    built->setSample(static_cast<std::size_t>(channel), static_cast<std::size_t>(index), value);
}

float CustomWaveformDisplayer::getProviderSample(std::int32_t channel, std::int32_t index)
{
    const Vudarar::SampleProvider* built = liveSource() != nullptr ? holder.getProvider() : nullptr;
    // Positions outside the provider read as 0 rather than raising a script error.
    if (built == nullptr || channel < 0 || channel >= built->getNumChannels() || index < 0 ||
        static_cast<std::size_t>(index) >= built->getNumSamples())
        return 0.0f;
    return built->getSample(static_cast<std::size_t>(index));
}

std::int32_t CustomWaveformDisplayer::shiftProviderSamples()
{
    Vudarar::SampleProvider* built = liveSource() != nullptr ? holder.getProvider() : nullptr;
    return built != nullptr ? static_cast<std::int32_t>(built->shiftSamples()) : 0;
}

std::int32_t CustomWaveformDisplayer::toY(float value)
{
    // A row computed as 9.99999 is row 10: float error never moves a value to the row above.
    double row = yToPixel(value);
    const double whole = std::round(row);
    // Only a row within kRowTolerance of a whole number is rounded; others are truncated toward
    // zero.
    if (std::fabs(row - whole) < kRowTolerance)
        row = whole;
    return truncatedInt(row);
}

float CustomWaveformDisplayer::fromY(std::int32_t row, bool clamp)
{
    return valueFromPixelY(static_cast<double>(row), clamp);
}

// ---- Active area and play head

void CustomWaveformDisplayer::setActiveAreaStart(std::uint32_t sample)
{
    activeAreaStartSample = sample;
    updateActiveArea();
    invalid();
}

void CustomWaveformDisplayer::setActiveAreaEnd(std::uint32_t sample)
{
    activeAreaEndSample = sample;
    updateActiveArea();
    invalid();
}

// Turns a position across the canvas into a sample for the script. On 200 pixels, 0.25 is pixel
// 50; with an offset of 30 and 100 samples per pixel that is sample 8000. The stored start isn't
// changed here, and the area is then worked out from it again, so the new edge lasts only if the
// script writes activeAreaStart.
void CustomWaveformDisplayer::activeAreaStartChanged(float fraction)
{
    const double sample = (std::trunc(numPixels * static_cast<double>(fraction)) + holder.viewOffset) *
                          holder.samplesPerPoint;
    notifyScript("whenActiveAreaStartChanged", truncatedInt(sample));
    updateActiveArea();
}

void CustomWaveformDisplayer::activeAreaEndChanged(float fraction)
{
    const double sample = (std::trunc(numPixels * static_cast<double>(fraction)) + holder.viewOffset) *
                          holder.samplesPerPoint;
    notifyScript("whenActiveAreaEndChanged", truncatedInt(sample));
    updateActiveArea();
}

void CustomWaveformDisplayer::setPlayHead(std::int32_t position)
{
    if (position == playHead)
        return;
    // Only the dirty mark is set: the play head is drawn on top of the curve, so the cached curve
    // image can stay. A negative position hides it.
    playHead = position;
    setDirty(true);
}

// ---- Deformers

std::int32_t CustomWaveformDisplayer::getSourceCurrentDeformer()
{
    Vudarar::ISampleDataProviderInterface* source = liveSource();
    return source != nullptr ? source->getCurrentDeformer() : 0;
}

void CustomWaveformDisplayer::setSourceCurrentDeformer(std::int32_t index)
{
    if (Vudarar::ISampleDataProviderInterface* source = liveSource())
        source->setCurrentDeformer(index);
}

std::int32_t CustomWaveformDisplayer::getNumSourceDeformers()
{
    Vudarar::ISampleDataProviderInterface* source = liveSource();
    return source != nullptr ? source->getNumDeformers() : 0;
}

std::string CustomWaveformDisplayer::getSourceDeformerName(std::int32_t index)
{
    Vudarar::ISampleDataProviderInterface* source = liveSource();
    return source != nullptr ? source->getDeformerName(index) : std::string();
}

void CustomWaveformDisplayer::scriptDeformStart(float x, float y)
{
    if (Vudarar::ISampleDataProviderInterface* source = liveSource())
        source->deformStart(x, y);
}

void CustomWaveformDisplayer::scriptDeformMove(float x, float y)
{
    Vudarar::ISampleDataProviderInterface* source = liveSource();
    // The source reports whether the move changed anything, which spares a redraw when it didn't.
    if (source != nullptr && source->deformMove(x, y))
        redraw();
}

void CustomWaveformDisplayer::scriptDeformEnd(float, float)
{
    Vudarar::ISampleDataProviderInterface* source = liveSource();
    if (source != nullptr && source->deformEnd())
        redraw();
}

// ---- Drawing

float CustomWaveformDisplayer::getSample(float x)
{
    // The holder decides the value and gets the base class's reading as a callback, to use when it
    // needs it.
    return holder.value(x, [this](float at) { return Base::getSample(at); });
}

// Two curves are drawn only if the skin allows it and the provider has peaks of both polarities;
// with one polarity a single pass is enough.
bool CustomWaveformDisplayer::drawsPeakPairs()
{
    const Vudarar::SampleProvider* built = holder.getProvider();
    return drawPositiveAndNegativePeaks && built != nullptr &&
           built->getPeakPolarities() == Vudarar::SampleProvider::kBothPolarities;
}

void CustomWaveformDisplayer::drawCurves(VSTGUI::CDrawContext* context, const Properties& properties)
{
    if (drawsPeakPairs()) {
        Base::drawCurves(context, properties);
        return;
    }
    // One pass always shows absolute peaks, whatever a two-pass drawing left behind.
    displayAdapter.setPeakMode(Vudarar::SampleProvider::kPeakEither);
    ICurveDisplayer::drawCurve(context, properties);
}

const CustomWaveformDisplayer::Properties* CustomWaveformDisplayer::getCurveProperties(const std::string& variant)
{
    return Vudarar::CustomCurveDisplayerProperties::get(*this, variant);
}

void CustomWaveformDisplayer::draw(VSTGUI::CDrawContext* context)
{
    // A module may have gone since the last paint, so a stale provider is dropped before the base
    // class reads samples through the chain.
    liveSource();
    Base::draw(context);
    if (context == nullptr)
        return;
    drawName(context);
    drawPlayHead(context);
}

void CustomWaveformDisplayer::drawName(VSTGUI::CDrawContext* context)
{
    if (waveformNameColor.alpha == 0)
        return;
    VSTGUI::CRect rect = waveformNameRect;
    // The skin gives the rectangle relative to the item, while drawing uses the parent's
    // coordinates.
    rect.offset(getViewSize().left, getViewSize().top);
    context->setFontColor(waveformNameColor);
    context->setFont(waveformNameFont);
    context->drawString(holder.waveformName, rect, waveformNameAlign, true);
}

void CustomWaveformDisplayer::drawPlayHead(VSTGUI::CDrawContext* context)
{
    if (playHeadColor.alpha == 0 || playHead < 0)
        return;
    // Sample 10000 at 100 samples per pixel with an offset of 30 falls on pixel 70. Positions
    // scrolled out of view are skipped below.
    const std::int32_t px = truncatedInt(playHead / holder.samplesPerPoint - holder.viewOffset);
    if (px < 0 || px >= numPixels)
        return;
    const VSTGUI::CRect& size = getViewSize();
    const double x = std::floor(size.left + px);
    const VSTGUI::CLineStyle previous = context->getLineStyle();
    context->setLineStyle(VSTGUI::kLineOnOffDash);
    context->setFrameColor(playHeadColor);
    context->drawLine(VSTGUI::CPoint(x, std::floor(size.top)), VSTGUI::CPoint(x, std::floor(size.bottom)));
    // The dashed style would otherwise carry over to whatever is drawn next with this context.
    context->setLineStyle(previous);
}

// ---- Pointer

void CustomWaveformDisplayer::notifyAt(const char* method, const VSTGUI::CPoint& where)
{
    if (method == nullptr)
        return;
    const VSTGUI::CRect& size = getViewSize();
    const double x = valueFromPixelX(where.x - size.left, true);
    const double y = valueFromPixelY(where.y - size.top, true);
    notifyScript(method, x, y);
}

// A double click is told apart for the left button only. Any other button or combination gives
// null, which notifyAt ignores.
const char* CustomWaveformDisplayer::pressMethod(const VSTGUI::CButtonState& buttons) const
{
    const std::int32_t button = singleButton(buttons);
    if (button == VSTGUI::kRButton)
        return kWhenRightClick;
    if (button == VSTGUI::kLButton)
        return buttons.isDoubleClick() ? kWhenDoubleClick : kWhenClick;
    return nullptr;
}

VSTGUI::CMouseEventResult CustomWaveformDisplayer::onMouseDown(VSTGUI::CPoint& where,
                                                               const VSTGUI::CButtonState& buttons)
{
    Vudarar::PanelDispatchScope scope;
    notifyAt(pressMethod(buttons), where);
    // Handled is returned even when no script method was called, so that the item goes on
    // receiving the moves and the release of this press.
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult CustomWaveformDisplayer::onMouseMoved(VSTGUI::CPoint& where,
                                                                const VSTGUI::CButtonState& buttons)
{
    Vudarar::PanelDispatchScope scope;
    if (singleButton(buttons) == VSTGUI::kLButton)
        notifyAt(kWhenDrag, where);
    return VSTGUI::kMouseEventHandled;
}

VSTGUI::CMouseEventResult CustomWaveformDisplayer::onMouseUp(VSTGUI::CPoint& where,
                                                             const VSTGUI::CButtonState& buttons)
{
    Vudarar::PanelDispatchScope scope;
    const std::int32_t button = singleButton(buttons);
    if (button == VSTGUI::kRButton)
        notifyAt(kWhenRightRelease, where);
    else if (button == VSTGUI::kLButton)
        notifyAt(kWhenRelease, where);
    return VSTGUI::kMouseEventHandled;
}

// ---- Script class

void registerWaveformScriptClass(duk_context* ctx)
{
    using W = CustomWaveformDisplayer;
    using Vudarar::Script::registerMethod;
    using Vudarar::Script::registerProperty;
    Vudarar::Script::registerConstructor<W, std::string>(ctx, "Waveform");
    Vudarar::Script::setBaseClass<W, Vudarar::CustomPanelItem>(ctx);
    // The plus sign turns each captureless lambda into a plain function pointer. Properties given
    // a single function, such as numSamples and canvasWidth, have no setter.
    registerProperty<W>(
        ctx, "scroll", +[](W* w) { return w->scroll; }, +[](W* w, float s) { w->setScroll(s); });
    registerProperty<W>(
        ctx, "zoom", +[](W* w) { return w->zoom; }, +[](W* w, float z) { w->setZoom(z); });
    registerProperty<W>(
        ctx, "scalingFactor", +[](W* w) { return w->yScale; }, +[](W* w, float f) { w->setScalingFactor(f); });
    registerProperty<W>(
        ctx, "sampleSource", +[](W* w) { return w->getSampleSource(); },
        +[](W* w, std::string name) { w->setSampleSource(name); });
    registerProperty<W>(
        ctx, "currentWaveform", +[](W* w) { return static_cast<int>(w->getCurrentWaveform()); },
        +[](W* w, int index) { w->setCurrentWaveform(index); });
    // This counts the waveforms of the current source, so it is 0 while no source is found,
    // whatever the skin's own numWaveforms says.
    registerProperty<W>(ctx, "numWaveforms", +[](W* w) { return static_cast<int>(w->getNumSourceWaveforms()); });
    registerProperty<W>(
        ctx, "activeAreaStart", +[](W* w) { return static_cast<unsigned int>(w->activeAreaStartSample); },
        +[](W* w, unsigned int v) { w->setActiveAreaStart(v); });
    registerProperty<W>(
        ctx, "activeAreaEnd", +[](W* w) { return static_cast<unsigned int>(w->activeAreaEndSample); },
        +[](W* w, unsigned int v) { w->setActiveAreaEnd(v); });
    registerProperty<W>(ctx, "numSamples", +[](W* w) { return static_cast<int>(w->getNumProviderSamples()); });
    registerProperty<W>(ctx, "canvasWidth", +[](W* w) { return truncatedInt(w->canvas.getWidth()); });
    registerProperty<W>(ctx, "canvasHeight", +[](W* w) { return truncatedInt(w->canvas.getHeight()); });
    registerProperty<W>(ctx, "canvasX", +[](W* w) { return truncatedInt(w->canvas.left); });
    registerProperty<W>(ctx, "canvasY", +[](W* w) { return truncatedInt(w->canvas.top); });
    registerProperty<W>(
        ctx, "currentDeformer", +[](W* w) { return static_cast<int>(w->getSourceCurrentDeformer()); },
        +[](W* w, int index) { w->setSourceCurrentDeformer(index); });
    registerProperty<W>(ctx, "numDeformers", +[](W* w) { return static_cast<int>(w->getNumSourceDeformers()); });
    registerProperty<W>(
        ctx, "playHead", +[](W* w) { return static_cast<int>(w->playHead); },
        +[](W* w, int position) { w->setPlayHead(position); });
    registerMethod<W>(ctx, "getWaveformName", +[](W* w, int index) { return w->getSourceWaveformName(index); });
    // The script's setSample and getSample work on the built provider by channel and index, unlike
    // the C++ getSample, which serves drawing.
    registerMethod<W>(
        ctx, "setSample", +[](W* w, int channel, int index, float value) { w->setProviderSample(channel, index, value); });
    registerMethod<W>(ctx, "getSample", +[](W* w, int channel, int index) { return w->getProviderSample(channel, index); });
    registerMethod<W>(ctx, "shiftSamples", +[](W* w) { return static_cast<int>(w->shiftProviderSamples()); });
    registerMethod<W>(ctx, "toY", +[](W* w, float value) { return static_cast<int>(w->toY(value)); });
    registerMethod<W>(ctx, "fromY", +[](W* w, int row, bool clamp) { return w->fromY(row, clamp); });
    registerMethod<W>(ctx, "getDeformerName", +[](W* w, int index) { return w->getSourceDeformerName(index); });
    registerMethod<W>(ctx, "deformStart", +[](W* w, float x, float y) { w->scriptDeformStart(x, y); });
    registerMethod<W>(ctx, "deformMove", +[](W* w, float x, float y) { w->scriptDeformMove(x, y); });
    registerMethod<W>(ctx, "deformEnd", +[](W* w, float x, float y) { w->scriptDeformEnd(x, y); });
}

} // namespace Vor
