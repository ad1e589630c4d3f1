#pragma once
// The script item "Waveform": shows a waveform of a named source (its own script
// buffer, the instrument or a module uid) reduced to one peak per canvas column,
// zoomed and scrolled, one band per channel, with an active area, the waveform's
// name and a play head; pointer events go to the scripts in curve units.
// The source is looked up by name whenever it is used. UI thread only.

#include "framework/ui/ISampleDataProviderInterface.h"
#include "framework/ui/SampleChannelProvider.h"
#include "framework/ui/SampleDisplayAdapter.h"
#include "framework/ui/SampleSourceHolder.h"
#include "ui/panel/items/CustomPanelItemControl.h"
#include "ui/skin/SkinLookup.h"
#include "ui/toolkit/drawing/CColor.h"
#include "ui/toolkit/drawing/CRect.h"
#include "ui/widgets/curves/CurveDisplayerWithActiveArea.h"
#include "ui/widgets/curves/DeformableVisualizer.h"
#include "ui/widgets/curves/SampleDisplayer.h"
#include "ui/widgets/instrument/CustomVorItem.h"

#include <duktape.h>
#include <picojson.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Vudarar {
class CFontDescEx;
}

namespace Vor {

using WaveformView = Vudarar::CurveDisplayerWithActiveArea<Vudarar::SampleDisplayer<&Vudarar::CustomClassName>>;
using WaveformItemBase = Vudarar::DeformableVisualizer<Vudarar::CustomPanelItemControl<WaveformView>>;

class CustomWaveformDisplayer : public CustomVorItemWithStateWatch<WaveformItemBase>,
                                public Vudarar::ISampleDataProviderInterface {
public:
    using Base = CustomVorItemWithStateWatch<WaveformItemBase>;
    using Properties = Vudarar::ICurveDisplayer::ICurveDisplayerProperties;
    // Rows this close to a whole row count as that row in "toY".
    static constexpr double kRowTolerance = 1e-3;

    explicit CustomWaveformDisplayer(const std::string& className);
    ~CustomWaveformDisplayer() override;

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override;
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;

    // Before a preset or a host state replaces the modules: the provider goes without being called.
    void stateUnloading() override;
    void stateLoaded() override;

    // Moves the provider to the source's version, then redraws the curve.
    void refresh() override;
    void scrollChanged() override;

    // ---- Drawing.
    void draw(VSTGUI::CDrawContext* context) override;
    void drawCurves(VSTGUI::CDrawContext* context, const Properties& properties) override;
    bool drawsPeakPairs() override;
    float getSample(float x) override;
    const Properties* getCurveProperties(const std::string& variant) override;
    Vudarar::ICurveDisplayer::Deformer* createDeformer(const VSTGUI::CButtonState&) override { return nullptr; }

    // ---- Pointer: every press, move and release goes to the scripts in curve units.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    // ---- The item as its own source: "numWaveforms" rings of the canvas width, no names.
    int getNumWaveforms() override { return holder.own.numWaveforms; }
    std::unique_ptr<Vudarar::SampleProvider> getWaveformProvider(int index, std::size_t numSamples,
                                                                 float cycles) override;

    // ---- Script side.
    void setZoom(float z);
    void setScroll(float s);
    void setScalingFactor(float factor);
    void setSampleSource(const std::string& name);
    void setCurrentWaveform(std::int32_t index);
    void setActiveAreaStart(std::uint32_t sample);
    void setActiveAreaEnd(std::uint32_t sample);
    void setPlayHead(std::int32_t position);
    std::int32_t getNumSourceWaveforms();
    std::int32_t getNumProviderSamples();
    std::string getSourceWaveformName(std::int32_t index);
    void setProviderSample(std::int32_t channel, std::int32_t index, float value);
    float getProviderSample(std::int32_t channel, std::int32_t index);
    std::int32_t shiftProviderSamples();
    std::int32_t toY(float value);
    float fromY(std::int32_t row, bool clamp);
    std::int32_t getSourceCurrentDeformer();
    void setSourceCurrentDeformer(std::int32_t index);
    std::int32_t getNumSourceDeformers();
    std::string getSourceDeformerName(std::int32_t index);
    void scriptDeformStart(float x, float y);
    void scriptDeformMove(float x, float y);
    void scriptDeformEnd(float x, float y);
    // The edge hooks: the sample under fraction f of the canvas goes to the script,
    // and the area is shown again from the stored sample positions.
    void activeAreaStartChanged(float fraction) override;
    void activeAreaEndChanged(float fraction) override;

    Vudarar::SampleProvider* getProvider() const { return holder.getProvider(); }
    Vudarar::SampleDisplayAdapter& getDisplayAdapter() { return displayAdapter; }
    Vudarar::SampleChannelProvider& getChannelView() { return channelView; }
    std::int32_t getNumPixels() const { return numPixels; }
    std::int32_t getPixelOffset() const { return holder.viewOffset; }
    float getSamplesPerPixel() const { return static_cast<float>(holder.samplesPerPoint); }
    const std::string& getWaveformName() const { return holder.waveformName; }
    const std::string& getSampleSource() const { return holder.sourceName; }
    std::int32_t getCurrentWaveform() const { return holder.waveformIndex; }

    float scroll = 0.0f;
    float zoom = 0.0f;
    std::uint64_t activeAreaStartSample = 0;
    std::uint64_t activeAreaEndSample = 0;
    bool editLoopPoints = true;
    bool drawPositiveAndNegativePeaks = true;
    std::int32_t playHead = 0;
    VSTGUI::CColor playHeadColor { 0, 0, 0, 0 };
    VSTGUI::CColor waveformNameColor { 0, 0, 0, 0 };
    VSTGUI::CRect waveformNameRect;
    VSTGUI::CHoriTxtAlign waveformNameAlign = VSTGUI::kLeftText;
    Vudarar::CFontDescEx* waveformNameFont = nullptr;

private:
    class Lookup;

    void readCanvas();
    void layoutFromProvider();
    void reloadProvider();
    void dropProvider();
    void updateActiveArea();
    void applyLayout();
    void redraw();
    // The source the name denotes now; a provider whose source is gone is dropped.
    Vudarar::ISampleDataProviderInterface* liveSource();
    const char* pressMethod(const VSTGUI::CButtonState& buttons) const;
    void notifyAt(const char* method, const VSTGUI::CPoint& where);
    void drawName(VSTGUI::CDrawContext* context);
    void drawPlayHead(VSTGUI::CDrawContext* context);

    std::unique_ptr<Lookup> lookup;
    Vudarar::SampleSourceHolder holder;
    Vudarar::SampleChannelProvider channelView;
    Vudarar::SampleDisplayAdapter displayAdapter;
    std::int32_t numPixels = 0;
    bool subscribedToModuleEvents = false;
};

void registerWaveformScriptClass(duk_context* ctx);

} // namespace Vor
