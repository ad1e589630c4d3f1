#pragma once
// What a frame needs from the editor that owns it: parameter gestures and the
// knob mode. UI thread.

#include "ui/toolkit/drawing/CRect.h"

#include <cstdint>

namespace VSTGUI {

class CFrame;

enum CKnobMode : std::int32_t { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    virtual void beginEdit(std::int32_t index) {}
    virtual void endEdit(std::int32_t index) {}
    virtual std::int32_t getKnobMode() const { return kLinearMode; }
    virtual CFrame* getFrame() const { return nullptr; }
    // Asked before the frame takes a new size; false keeps the old one.
    virtual bool beforeSizeChange(const CRect& newSize, const CRect& oldSize) { return true; }
};

} // namespace VSTGUI
