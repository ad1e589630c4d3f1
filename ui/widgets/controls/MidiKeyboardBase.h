#pragma once
// The container behind on-screen piano keyboards: makes one control per key
// through its subclass's factories, places white and black keys like a piano,
// rebuilds the key range on resize, slides a left-button press from key to key
// and lights keys reported as held. UI thread only.

#include "ui/toolkit/views/CControl.h"
#include "ui/toolkit/views/CViewContainer.h"

#include <cstdint>
#include <vector>

namespace Vudarar {

class MidiKeyboardBase : public VSTGUI::CViewContainer, public VSTGUI::CControlListener {
public:
    // Pitch classes 1, 3, 6, 8 and 10.
    static constexpr std::int32_t kBlackKeyMask = 0x54A;
    static constexpr std::int32_t kPressVelocity = 100;
    static constexpr std::int32_t kReleaseVelocity = 0;
    // A resize fits at most this many keys, ending below kResizeTopLimit.
    static constexpr std::int32_t kMaxResizeKeys = 88;
    static constexpr std::int32_t kResizeTopLimit = 85;

    MidiKeyboardBase(std::int32_t firstNote, std::int32_t keyCount);
    ~MidiKeyboardBase() override;

    static bool isBlackKey(std::int32_t note);

    // The keys call it on press (kPressVelocity) and release (kReleaseVelocity).
    virtual void noteEvent(std::int32_t note, std::int32_t velocity) {}
    // Lights (1.0) or clears (0.0) the key of `note`; nothing for a note without key.
    virtual void showKeyState(std::int32_t note, bool pressed);
    // Creates, places and adds `count` keys from `firstNote`; answers the last white key's rectangle.
    virtual VSTGUI::CRect layoutKeys(std::int32_t count, std::int32_t firstNote);
    virtual VSTGUI::CControl* createWhiteKey(std::int32_t note) = 0;
    virtual VSTGUI::CControl* createBlackKey(std::int32_t note) = 0;
    // Kept for subclasses; does nothing here.
    virtual void keysHook() {}
    virtual bool acceptsMouse() { return true; }

    VSTGUI::CControl* getKey(std::int32_t note) const;
    // The direct child under `where` (parent's coordinates) when it is the key listed for its tag.
    VSTGUI::CControl* getKeyAt(const VSTGUI::CPoint& where) const;
    void releaseAllKeys();

    std::int32_t getKeyCount() const { return keyCount; }
    std::int32_t getFirstNote() const { return firstNote; }
    std::int32_t getBlackKeysOffset() const { return blackKeysOffset; }
    void setBlackKeysOffset(std::int32_t offset) { blackKeysOffset = offset; }
    std::int32_t getWhiteKeysSpacing() const { return whiteKeysSpacing; }
    void setWhiteKeysSpacing(std::int32_t spacing) { whiteKeysSpacing = spacing; }
    VSTGUI::CControl* getPressedKey() const { return pressedKey; }
    const std::vector<VSTGUI::CControl*>& getKeys() const { return keys; }

    // CViewContainer
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    // Fits the key range to the new width (keys added at the bottom), then resizes.
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    bool attached(VSTGUI::CView* parent) override;
    bool removeAll(bool withForget = true) override;

    // CControlListener
    void valueChanged(VSTGUI::CControl* control) override {}

protected:
    // Resizes the container itself to the keys ending at `lastWhite`, mouse area included.
    void fitToKeys(const VSTGUI::CRect& lastWhite);

    std::int32_t keyCount;
    std::int32_t firstNote;
    std::int32_t blackKeysOffset = 0;
    std::int32_t whiteKeysSpacing = 0;
    VSTGUI::CControl* pressedKey = nullptr;
    std::vector<VSTGUI::CControl*> keys;
    // The truncated width of a white key of the last layout (0 before any).
    std::int32_t whiteKeyWidth = 0;

private:
    bool takesGesture(const VSTGUI::CButtonState& buttons);
};

} // namespace Vudarar
