#include "ui/widgets/controls/MidiKeyboardBase.h"

#include "ui/toolkit/views/CBaseObjectHold.h"

#include <cmath>

using namespace VSTGUI;

namespace Vudarar {
namespace {

constexpr std::int32_t kOctave = 12;
constexpr std::int32_t kWhiteKeysPerOctave = 7;
constexpr std::size_t kMaxReservedKeys = 128;

std::int32_t pitchClass(std::int32_t note) { return note - kOctave * (note / kOctave); }

} // namespace

MidiKeyboardBase::MidiKeyboardBase(std::int32_t firstNote, std::int32_t keyCount)
    : CViewContainer(CRect(0, 0, 1, 1)), keyCount(keyCount), firstNote(firstNote)
{
    if (keyCount > 0)
        keys.reserve(std::min(static_cast<std::size_t>(keyCount), kMaxReservedKeys));
}

MidiKeyboardBase::~MidiKeyboardBase()
{
    keys.clear();
    pressedKey = nullptr;
}

bool MidiKeyboardBase::isBlackKey(std::int32_t note)
{
    const std::int32_t pc = pitchClass(note);
    return pc >= 0 && ((kBlackKeyMask >> pc) & 1) != 0;
}

void MidiKeyboardBase::showKeyState(std::int32_t note, bool pressed)
{
    CControl* key = getKey(note);
    if (key == nullptr)
        return;
    key->setValue(pressed ? 1.0f : 0.0f);
    key->setDirty(true);
}

CControl* MidiKeyboardBase::getKey(std::int32_t note) const
{
    const std::int64_t index = static_cast<std::int64_t>(note) - firstNote;
    if (index < 0 || index >= static_cast<std::int64_t>(keys.size()))
        return nullptr;
    return keys[static_cast<std::size_t>(index)];
}

CControl* MidiKeyboardBase::getKeyAt(const CPoint& where) const
{
    auto* control = dynamic_cast<CControl*>(getViewAt(where, false, false));
    if (control == nullptr || getKey(control->getTag()) != control)
        return nullptr;
    return control;
}

void MidiKeyboardBase::releaseAllKeys()
{
    for (CControl* key : keys) {
        if (key == nullptr)
            continue;
        key->setValue(0.0f);
        key->setDirty(true);
    }
}

CRect MidiKeyboardBase::layoutKeys(std::int32_t count, std::int32_t first)
{
    CRect lastWhite(-1, 0, -1, 0);
    if (count <= 0)
        return lastWhite;
    std::vector<CControl*> whites, blacks;
    for (std::int32_t n = first; n < first + count; ++n) {
        const bool black = isBlackKey(n);
        CControl* key = black ? createBlackKey(n) : createWhiteKey(n);
        keys.push_back(key); // index stays note - first even without a key
        if (key == nullptr)
            continue;
        key->setListener(this);
        key->setTag(n);
        CRect r = key->getViewSize();
        if (! black) {
            if (whiteKeyWidth <= 0 || whites.empty())
                whiteKeyWidth = static_cast<std::int32_t>(r.getWidth());
            r.moveTo(lastWhite.right + whiteKeysSpacing, lastWhite.top);
            lastWhite = r;
            whites.push_back(key);
        } else {
            const std::int32_t pc = pitchClass(n);
            const std::int32_t outward = (pc == 3 || pc == 10) ? 1 : (pc == 1 || pc == 6) ? -1 : 0;
            const std::int32_t halfWidth = static_cast<std::int32_t>(r.getWidth()) / 2;
            r.moveTo(blackKeysOffset + outward + lastWhite.right - halfWidth, lastWhite.top);
            blacks.push_back(key);
        }
        key->setViewSize(r, false);
        key->setMouseableArea(r);
    }
    // Black keys lie above white ones.
    for (CControl* key : whites)
        addView(key);
    for (CControl* key : blacks)
        addView(key);
    return lastWhite;
}

void MidiKeyboardBase::fitToKeys(const CRect& lastWhite)
{
    CRect rect = getViewSize();
    rect.right = rect.left + lastWhite.right;
    rect.bottom = rect.top + lastWhite.getHeight();
    CViewContainer::setViewSize(rect, true);
    setMouseableArea(rect);
}

bool MidiKeyboardBase::attached(CView* parent)
{
    if (getNbViews() == 0)
        fitToKeys(layoutKeys(keyCount, firstNote));
    return CViewContainer::attached(parent);
}

void MidiKeyboardBase::setViewSize(const CRect& rect, bool invalidate)
{
    // A layout has told the white-key width; a width under one pixel gives no range.
    if (whiteKeyWidth > 0 && std::isfinite(rect.getWidth())) {
        const double width = std::trunc(rect.getWidth());
        const std::int64_t whiteKeys = width > 0 ? static_cast<std::int64_t>(width) / whiteKeyWidth : 0;
        std::int32_t count = 0;
        std::int32_t start = firstNote;
        if (whiteKeys > 0) {
            std::int32_t total = static_cast<std::int32_t>(
                std::min<std::int64_t>(whiteKeys * kOctave / kWhiteKeysPerOctave, kMaxResizeKeys));
            start = std::max(kResizeTopLimit - total, 0);
            if (isBlackKey(start)) {
                ++start;
                --total;
            }
            count = total;
            if (isBlackKey((total - 1) % kOctave))
                --count;
        }
        if (count != keyCount || keys.size() != static_cast<std::size_t>(count)) {
            keyCount = count;
            firstNote = start;
            removeAll(true);
            if (count > 0) {
                keys.reserve(std::min(static_cast<std::size_t>(count), kMaxReservedKeys));
                layoutKeys(count, start);
            }
        }
    }
    CViewContainer::setViewSize(rect, invalidate);
}

bool MidiKeyboardBase::removeAll(bool withForget)
{
    keys.clear();
    pressedKey = nullptr;
    return CViewContainer::removeAll(withForget);
}

bool MidiKeyboardBase::takesGesture(const CButtonState& buttons)
{
    return acceptsMouse() && buttons.getButtonState() == kLButton;
}

CMouseEventResult MidiKeyboardBase::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (! takesGesture(buttons))
        return CViewContainer::onMouseDown(where, buttons);
    pressedKey = getKeyAt(where);
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult MidiKeyboardBase::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (! takesGesture(buttons))
        return CViewContainer::onMouseMoved(where, buttons);
    CControl* key = getKeyAt(where);
    if (key == nullptr)
        return CViewContainer::onMouseMoved(where, buttons);
    if (key == pressedKey)
        return kMouseEventHandled;
    CBaseObjectHold heldKey(key);
    const CPoint local = where - getViewSize().getTopLeft();
    if (pressedKey != nullptr) {
        CBaseObjectHold released(pressedKey);
        CPoint point = local;
        pressedKey->onMouseUp(point, buttons);
    }
    // The release may have rebuilt the keys: press only a key still listed.
    if (getKey(key->getTag()) == key) {
        CPoint point = local;
        key->onMouseDown(point, buttons);
        pressedKey = getKey(key->getTag()) == key ? key : nullptr;
    } else {
        pressedKey = nullptr;
    }
    return kMouseEventHandled;
}

CMouseEventResult MidiKeyboardBase::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (! takesGesture(buttons)) {
        pressedKey = nullptr;
        return CViewContainer::onMouseUp(where, buttons);
    }
    CControl* key = pressedKey;
    pressedKey = nullptr;
    if (key == nullptr || getViewAt(where, false, false) == getMouseDownView())
        return CViewContainer::onMouseUp(where, buttons);
    mouseDownView = nullptr; // the gesture ends here
    CBaseObjectHold held(key);
    CPoint point = where - getViewSize().getTopLeft();
    return key->onMouseUp(point, buttons);
}

} // namespace Vudarar
