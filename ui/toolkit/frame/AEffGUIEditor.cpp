/*
 * Connects a plugin effect and its host to a reference-counted frame. Keys, wheel and idle calls
 * go to the frame and come back as unhandled or do nothing while there is none; parameter gestures
 * and size changes go the other way, through the effect if it is an AudioEffectX. The open here
 * only records the window, so a subclass has to set the frame; the destructor drops that
 * reference.
 */
#include "ui/toolkit/frame/AEffGUIEditor.h"

#include "framework/plugin/AudioEffectX.h"
#include "ui/toolkit/frame/CFrame.h"
#include "ui/toolkit/views/CTextEdit.h"
#include "ui/toolkit/frame/IPlatformFrame.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect)
{
    if (effect != nullptr)
        effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor()
{
    if (frame != nullptr) {
        frame->forget();
        frame = nullptr;
    }
}

bool AEffGUIEditor::getRect(ERect** out)
{
    if (out == nullptr)
        return false;
    *out = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parentWindow)
{
    systemWindow = parentWindow;
    return true;
}

void AEffGUIEditor::close() { systemWindow = nullptr; }

void AEffGUIEditor::idle()
{
    // A nested call made while the frame is idling returns here instead of starting a second pass.
    if (inIdle || frame == nullptr)
        return;
    inIdle = true;
    frame->idle();
    inIdle = false;
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& keyCode)
{
    return frame != nullptr && frame->platformOnKeyDown(keyCode) == 1;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& keyCode) { return frame != nullptr && frame->platformOnKeyUp(keyCode) == 1; }

bool AEffGUIEditor::onWheel(float distance)
{
    if (frame == nullptr)
        return false;
    VSTGUI::CPoint where;
    frame->getCurrentMouseLocation(where);
    return frame->platformOnMouseWheel(where, VSTGUI::kMouseWheelAxisY, distance, frame->getCurrentMouseButtons());
}

bool AEffGUIEditor::setContentScale(float scale)
{
    // The negated range test also refuses NaN, for which both comparisons are false; 0.25 and 8
    // themselves pass.
    if (!(scale >= kMinContentScale && scale <= kMaxContentScale))
        return false;
    contentScale = scale;
    applyContentScale();
    return true;
}

bool AEffGUIEditor::wantsKeyboard()
{
    auto* field = frame != nullptr ? dynamic_cast<VSTGUI::CTextEdit*>(frame->getFocusView()) : nullptr;
    return field != nullptr && field->isEditing();
}

void AEffGUIEditor::applyContentScale()
{
    // With no window yet, the scale just stays in contentScale, so call this again once the frame
    // is open.
    if (frame != nullptr)
        if (VSTGUI::IPlatformFrame* platform = frame->getPlatformFrame())
            platform->setContentScale(contentScale);
}

void AEffGUIEditor::beginEdit(std::int32_t index)
{
    if (auto* effectX = dynamic_cast<AudioEffectX*>(effect))
        effectX->beginEdit(index);
}

void AEffGUIEditor::endEdit(std::int32_t index)
{
    if (auto* effectX = dynamic_cast<AudioEffectX*>(effect))
        effectX->endEdit(index);
}

bool AEffGUIEditor::beforeSizeChange(const VSTGUI::CRect& newSize, const VSTGUI::CRect&)
{
    auto* effectX = dynamic_cast<AudioEffectX*>(effect);
    // The casts drop fractions: a width of 400.7 is requested as 400.
    if (effectX != nullptr && effectX->canHostDo("sizeWindow") == 1)
        effectX->sizeWindow(static_cast<VstInt32>(newSize.getWidth()), static_cast<VstInt32>(newSize.getHeight()));
    return true;
}
