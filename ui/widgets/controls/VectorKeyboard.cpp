/*
 * Puts the keys made by the base class on a grid where x is the note number times the semitone
 * width, counted from note 0 and not from the first key. placeOnGrid rewrites only the left and
 * right edges, after a layout as well as after a width change, and its result sizes the keyboard.
 */
#include "ui/widgets/controls/VectorKeyboard.h"

#include <cmath>

using namespace VSTGUI;

namespace Vudarar {

VectorKeyboard::VectorKeyboard(std::int32_t firstNote, std::int32_t keyCount) : MidiKeyboardBase(firstNote, keyCount)
{
}

void VectorKeyboard::setSemitoneWidth(double width)
{
    if (! std::isfinite(width) || width < 0 || width == semitoneWidth)
        return;
    semitoneWidth = width;
    fitToKeys(placeOnGrid());
    invalid();
}

CRect VectorKeyboard::layoutKeys(std::int32_t count, std::int32_t first)
{
    MidiKeyboardBase::layoutKeys(count, first);
    return placeOnGrid();
}

void VectorKeyboard::setViewSize(const CRect& rect, bool invalidate) { CViewContainer::setViewSize(rect, invalidate); }

CRect VectorKeyboard::placeOnGrid()
{
    const double w = semitoneWidth;
    const double half = std::trunc(w / 2);
    CRect lastWhite(-1, 0, -1, 0);
    bool whiteSeen = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        CControl* key = keys[i];
        // An empty slot is skipped but still counts, since the index gives the note.
        if (key == nullptr)
            continue;
        const std::int32_t n = firstNote + static_cast<std::int32_t>(i);
        CRect r = key->getViewSize();
        if (isBlackKey(n)) {
            r.left = n * w - 1;
            r.right = n * w + w;
        } else {
            // The previous white key of the range was followed by a black key.
            const double a = whiteSeen && isBlackKey(n - 1) ? half : 0;
            // With w = 10, note 60 spans 600 to 614, black note 61 spans 609 to 620 and note 62
            // starts at 615: the two white keys share the black key's width.
            const double b = isBlackKey(n + 1) ? w - half : 0;
            r.left = n * w - a;
            r.right = n * w + w - 1 + b;
            whiteSeen = true;
            lastWhite = r;
        }
        key->setViewSize(r, false);
        key->setMouseableArea(r);
    }
    return lastWhite;
}

} // namespace Vudarar
