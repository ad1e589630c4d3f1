#pragma once
// A view with a value between a minimum and a maximum and a tag naming its
// parameter; tells its listener and the frame's editor about changes and gestures.
// UI thread only.

#include "ui/toolkit/views/CView.h"

namespace VSTGUI {

class CControl;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
    virtual void controlBeginEdit(CControl* control) {}
    virtual void controlEndEdit(CControl* control) {}
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, std::int32_t tag = 0,
             CBitmap* background = nullptr);

    // Sets the value, limited to getMin()..getMax().
    virtual void setValue(float newValue);
    float getValue() const { return value; }
    virtual void setMin(float newMin) { minValue = newMin; }
    virtual float getMin() const { return minValue; }
    virtual void setMax(float newMax) { maxValue = newMax; }
    virtual float getMax() const { return maxValue; }
    // Brings the value back inside getMin()..getMax().
    virtual void bounceValue();
    void setDefaultValue(float newDefault) { defaultValue = newDefault; }
    float getDefaultValue() const { return defaultValue; }
    float getOldValue() const { return oldValue; }

    void setTag(std::int32_t newTag) { tag = newTag; }
    std::int32_t getTag() const { return tag; }
    void setListener(CControlListener* newListener) { listener = newListener; }
    CControlListener* getListener() const { return listener; }
    // Tells the listener about a new value.
    virtual void valueChanged();

    // Gestures nest; only the outermost begin and end reach listener and editor.
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editDepth > 0; }

    // Dirty when the value moved since the last draw; setDirty(true) forces it.
    void setDirty(bool state = true) override;
    bool isDirty() const override;

    bool isTypeOf(IdStringPtr className) const override;

protected:
    CControlListener* listener;
    std::int32_t tag;
    float value = 0.0f;
    float oldValue = 1.0f;
    float defaultValue = 0.5f;
    float minValue = 0.0f;
    float maxValue = 1.0f;

private:
    int editDepth = 0;
};

} // namespace VSTGUI
