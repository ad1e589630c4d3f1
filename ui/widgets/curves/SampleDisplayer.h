#pragma once
// A curve displayer whose values come from a sample provider (not owned): one
// band per channel, one pass per peak polarity, redrawn when scrolled or
// refreshed. Without a provider the curve is flat at 0. UI thread only.

#include "framework/ui/SampleProvider.h"
#include "ui/widgets/curves/CurveDisplayer.h"
#include "ui/widgets/containers/IScrollable.h"

#include <cstddef>
#include <cstdint>

namespace Vudarar {

template <const std::string* Name>
class SampleDisplayer : public CurveDisplayer<Name>, public IScrollable {
    using Base = CurveDisplayer<Name>;
    using Box = BufferedDrawing<TextVectorBox<Name>>;

public:
    using Properties = ICurveDisplayer::ICurveDisplayerProperties;

    // The box, then the curves: one per channel when channels are drawn apart.
    void drawBuffered(VSTGUI::CDrawContext* context) override
    {
        Box::drawBuffered(context);
        const Properties& properties = *this->getCurveProperties(this->getVariant());
        if (drawsChannelsSeparately() && provider != nullptr) {
            for (std::int32_t channel = 0; channel < provider->getNumChannels(); ++channel) {
                provider->setChannel(channel);
                drawCurves(context, properties);
            }
        } else {
            drawCurves(context, properties);
        }
    }

    void drawCurve(VSTGUI::CDrawContext* context, const Properties& properties) override
    {
        drawCurves(context, properties);
    }
    float getSample(float x) override
    {
        const std::int32_t n = this->getNumPoints();
        if (provider == nullptr || n < 1 || !(x >= 0.0f))
            return 0.0f;
        return provider->getSample(static_cast<std::size_t>(static_cast<float>(n - 1) * x));
    }
    void beginCurve() override
    {
        if (provider != nullptr)
            provider->beginDisplay();
    }
    void endCurve() override
    {
        if (provider != nullptr)
            provider->endDisplay();
    }
    float mapValue(float value) override { return mapChannelValue(value); }
    void scrollChanged() override { refresh(); }

    virtual bool drawsChannelsSeparately() { return true; }
    virtual bool drawsPeakPairs() { return false; }
    // With n ≥ 2 channels drawn apart, channel c's values fill band n − 1 − c of
    // n equal bands of the value range (channel 0 on top, every band inside).
    virtual float mapChannelValue(float value)
    {
        if (!drawsChannelsSeparately() || provider == nullptr)
            return value;
        const std::int32_t channels = provider->getNumChannels();
        const float range = this->maxY - this->minY;
        if (channels < 2 || range == 0.0f)
            return value;
        const auto band = static_cast<float>(channels - 1 - provider->getChannel());
        return this->minY + range * ((value - this->minY) / range + band) / static_cast<float>(channels);
    }
    // Drops the cached image and marks the view for redrawing.
    void refresh() override
    {
        this->dropCachedImage();
        this->setDirty(true);
    }
    // One plain curve, or one pass per peak polarity with the peak mode set before each.
    virtual void drawCurves(VSTGUI::CDrawContext* context, const Properties& properties)
    {
        if (provider == nullptr || !drawsPeakPairs()) {
            ICurveDisplayer::drawCurve(context, properties);
            return;
        }
        switch (provider->getPeakPolarities()) {
        case SampleProvider::kPeakPositive: pass(context, properties, SampleProvider::kPeakPositive); break;
        case SampleProvider::kPeakNegative: pass(context, properties, SampleProvider::kPeakNegative); break;
        case SampleProvider::kBothPolarities:
            pass(context, properties, SampleProvider::kPeakPositive);
            pass(context, properties, SampleProvider::kPeakNegative);
            break;
        default: break;
        }
    }

    SampleProvider* provider = nullptr;

private:
    void pass(VSTGUI::CDrawContext* context, const Properties& properties, std::int32_t mode)
    {
        provider->setPeakMode(mode);
        ICurveDisplayer::drawCurve(context, properties);
    }
};

} // namespace Vudarar
