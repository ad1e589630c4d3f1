#pragma once
// A buffered text box of the skin class Name that plots a curve across its
// canvas with the colours, fills, axes and grid of the class's skin sets, and a
// play-head line over the cached image. Subclasses give the curve (getSample).
// UI thread only.

#include "framework/threading/Executionner.h"
#include "framework/ui/ICurveDisplayer.h"
#include "ui/skin/NamedObject.h"
#include "ui/skin/SkinLookup.h"
#include "ui/widgets/curves/BufferedDrawing.h"
#include "ui/widgets/curves/ICurveDisplayerProperties.h"
#include "ui/widgets/text/TextVectorBox.h"

#include <cstdint>
#include <string>

namespace Vudarar {

template <const std::string* Name>
class CurveDisplayer : public BufferedDrawing<TextVectorBox<Name>>, public ICurveDisplayer {
    using Base = BufferedDrawing<TextVectorBox<Name>>;
    using Skin = NamedObject<Name>;

public:
    static constexpr float kDefaultMinY = -1.0f;
    static constexpr float kDefaultMaxY = 1.0f;

    // The curve set of one variant, read once per process on first use. The
    // hover set reads each key with ".hover" and never falls back to the plain key.
    template <const std::string* Variant>
    class CurveDisplayerProperties : public ICurveDisplayerProperties {
    public:
        CurveDisplayerProperties()
        {
            curveColor = color("curveColor");
            fillColor = color("fillColor");
            fillColorGradientEnd = color("fillColorGradientEnd");
            fillWithGradient = Skin::getBoolProperty(key("fillWithGradient"), false);
            uniformGradient = Skin::getBoolProperty(key("uniformGradient"), false);
            gradientRandomization = Skin::getFloatProperty(key("gradientRandomization"), 0.0f);
            curveLineWidth = Skin::getFloatProperty(key("curveLineWidth"), 1.0f);
            horizontalAxisColor = color("horizontalAxisColor");
            horizontalAxisValue = Skin::getFloatProperty(key("horizontalAxisValue"), 0.0f);
            verticalAxisColor = color("verticalAxisColor");
            verticalAxisValue = Skin::getFloatProperty(key("verticalAxisValue"), 0.0f);
            axisLineWidth = Skin::getFloatProperty(key("axisLineWidth"), 1.0f);
            playHeadColor = color("playHeadColor");
            gridLineWidth = Skin::getFloatProperty(key("gridLineWidth"), 1.0f);
            gridSize = Skin::getPointProperty(key("gridSize"), VSTGUI::CPoint(0, 0));
            gridColor = color("gridColor");
            drawGridFrame = Skin::getBoolProperty(key("drawGridFrame"), false);
            drawAntialiased = Skin::getBoolProperty(key("drawAntialiased"), false);
        }

        static CurveDisplayerProperties* get() { return Executionner<CurveDisplayerProperties>::getInstance(); }

    private:
        static std::string key(const char* property) { return variantProperty(property, *Variant); }
        static VSTGUI::CColor color(const char* property)
        {
            return Skin::getColorProperty(key(property), kTransparent);
        }
    };

    CurveDisplayer() : Base(nullptr, 0)
    {
        const VSTGUI::CRect& size = this->getViewSize();
        const VSTGUI::CRect whole(0, 0, size.getWidth(), size.getHeight());
        const VSTGUI::CRect area = SkinClassLookup(*Name).getPropertyRect("canvasSize", whole);
        const VSTGUI::CPoint offset = Skin::getPointProperty("offset", VSTGUI::CPoint(0, 0));
        canvas = Rect { area.left + offset.x, area.top + offset.y, area.right - offset.x, area.bottom - offset.y };
        minY = Skin::getFloatProperty("minY", kDefaultMinY);
        maxY = Skin::getFloatProperty("maxY", kDefaultMaxY);
        this->persistenceAmount = Skin::getFloatProperty("persistenceAmount", 0.0f);
        this->createPersistenceImage();
    }

    // The buffered curve, then the play head over it.
    void draw(VSTGUI::CDrawContext* context) override
    {
        Base::draw(context);
        if (context == nullptr || !hasPlayHead())
            return;
        const ICurveDisplayerProperties* properties = getCurveProperties(this->getVariant());
        if (!ICurveDisplayerProperties::isVisible(properties->playHeadColor))
            return;
        context->setFrameColor(properties->playHeadColor);
        const float position = getPlayHeadPosition();
        drawCurveLine(context, true, position, minY, position, maxY);
    }

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        return VSTGUI::kMouseEventNotHandled;
    }
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        return VSTGUI::kMouseEventNotHandled;
    }
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint&, const VSTGUI::CButtonState&) override
    {
        return VSTGUI::kMouseEventNotHandled;
    }

    // The box, then the curve with the set of the current variant.
    void drawBuffered(VSTGUI::CDrawContext* context) override
    {
        Base::drawBuffered(context);
        drawCurve(context, *getCurveProperties(this->getVariant()));
    }

    float getMinY() override { return minY; }
    float getMaxY() override { return maxY; }
    // One point per whole canvas column.
    std::int32_t getNumPoints() override { return static_cast<std::int32_t>(canvas.right - canvas.left); }
    Rect getViewRect() override
    {
        const VSTGUI::CRect& size = this->getViewSize();
        return Rect { size.left, size.top, size.right, size.bottom };
    }
    virtual bool hasPlayHead() { return false; }
    // In curve positions.
    virtual float getPlayHeadPosition() { return 0.0f; }
    // The hover set for "hover"; every other variant, "selected" ones included, draws with the none set.
    virtual const ICurveDisplayerProperties* getCurveProperties(const std::string& variant)
    {
        if (&variant == &VARIANT_HOVER)
            return CurveDisplayerProperties<&VARIANT_HOVER>::get();
        return CurveDisplayerProperties<&VARIANT_NONE>::get();
    }

    float minY = kDefaultMinY;
    float maxY = kDefaultMaxY;
};

} // namespace Vudarar
