#pragma once
// Sees every key a frame gets before its focus view does; registered with
// CFrame::registerKeyboardHook, not owned by the frame. UI thread.

#include "framework/platform/Vst2Interface.h"

namespace VSTGUI {

class CFrame;

class IKeyboardHook {
public:
    virtual ~IKeyboardHook() = default;
    // 1 when the key is consumed, -1 when it goes on.
    virtual std::int32_t onKeyDown(const VstKeyCode& code, CFrame* frame) = 0;
    virtual std::int32_t onKeyUp(const VstKeyCode& code, CFrame* frame) = 0;
};

} // namespace VSTGUI
