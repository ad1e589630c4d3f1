#pragma once
// The script item "XYPad": a panel on which the user drags a point inside an active
// rectangle; its two coordinates (0 to 1) can drive two engine parameters through
// never-drawn axis controls bound like any control. A child item marks the point,
// four corner bitmaps cross-fade with its distance from the corners and a mask can
// be centred on it. Created by panel scripts; UI thread only.

#include "ui/panel/containers/CustomContainer.h"
#include "ui/toolkit/views/CControl.h"
#include "ui/widgets/instrument/CustomVorItem.h"

#include <duktape.h>
#include <picojson.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Vor {

class CustomXYPad : public CustomVorItem<Vudarar::CustomContainer> {
public:
    static constexpr const char* kScriptName = "XYPad";
    static constexpr std::size_t kNumCornerBitmaps = 4;
    static constexpr float kDefaultMaskAlpha = 1.0f;

    // One axis: a control the root binds to a parameter tag, whose value places the
    // hot spot. Never drawn.
    class FakeControl : public VSTGUI::CControl {
    public:
        FakeControl(CustomXYPad& owner, std::int32_t tag);
        void setValue(float value) override;
        void draw(VSTGUI::CDrawContext*) override {}
        VSTGUI::CBaseObject* newCopy() const override { return nullptr; }
        // The value alone, without moving the hot spot.
        void setPlainValue(float value) { CControl::setValue(value); }

    private:
        CustomXYPad& owner;
    };

    CustomXYPad(const std::string& className, std::int32_t tagX, std::int32_t tagY);
    ~CustomXYPad() override;

    VSTGUI::CView* init(const picojson::value& params, const std::string& basePath, const std::string& className,
                        Vudarar::CustomPluginUI* ui) override;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    // Centres the hot spot on the axis's value (whole pixels); nothing without one.
    void placeHotSpot(const FakeControl* axis, float value);
    void drawBackgroundBitmap(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect) override;
    virtual void drawBackground(VSTGUI::CDrawContext* context);

    // A child leaving the pad by any path stops being its hot spot or vertex.
    bool removeView(VSTGUI::CView* view, bool withForget = true) override;
    bool removeAll(bool withForget = true) override;

    // Script members.
    Vudarar::CustomPanelItem* getHotSpotItem() const { return hotSpotItem; }
    void setHotSpotItem(Vudarar::CustomPanelItem* item);
    float getValueX() const { return controlX->getValue(); }
    float getValueY() const { return controlY->getValue(); }
    void setValueX(float value) { controlX->setValue(value); }
    void setValueY(float value) { controlY->setValue(value); }
    void addVertex(Vudarar::CustomPanelItem* item);
    void removeVertex(Vudarar::CustomPanelItem* item);
    void setBitmap(std::int32_t index, const std::string& key);

    FakeControl& getControlX() { return *controlX; }
    FakeControl& getControlY() { return *controlY; }
    VSTGUI::CView* getHotSpot() const { return hotSpot; }
    const std::vector<VSTGUI::CView*>& getVertices() const { return vertices; }

    VSTGUI::CRect activeRectangle;
    bool flipY = false;
    std::array<VSTGUI::CBitmap*, kNumCornerBitmaps> bitmaps {};
    VSTGUI::CBitmap* hotSpotMask = nullptr;
    float hotSpotMaskAlpha = kDefaultMaskAlpha;

private:
    // 0 … 1 along one edge pair; 0 when the rectangle has no extent on that axis.
    static float fraction(double position, double low, double high);
    void forgetChild(VSTGUI::CView* view);
    // The press and every held move: values, parameters, read-back, "whenChanged".
    VSTGUI::CMouseEventResult track(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons);

    std::vector<VSTGUI::CView*> vertices;
    VSTGUI::CView* hotSpot = nullptr;
    Vudarar::CustomPanelItem* hotSpotItem = nullptr;
    FakeControl* controlX;
    FakeControl* controlY;
};

void registerXYPadScriptClass(duk_context* ctx);

} // namespace Vor
