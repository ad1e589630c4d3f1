#pragma once
// A keyboard whose keys sit on an equal grid of semitones: each note owns
// `semitoneWidth` pixels and white keys widen under their black neighbours.
// Key factories come from a further subclass. UI thread only.

#include "ui/widgets/controls/MidiKeyboardBase.h"

namespace Vudarar {

class VectorKeyboard : public MidiKeyboardBase {
public:
    VectorKeyboard(std::int32_t firstNote, std::int32_t keyCount);

    double getSemitoneWidth() const { return semitoneWidth; }
    // Places the keys on the new grid and fits the keyboard to them.
    void setSemitoneWidth(double width);
    double getSemitoneX(std::int32_t note) const { return note * semitoneWidth - 1; }

    VSTGUI::CRect layoutKeys(std::int32_t count, std::int32_t firstNote) override;
    // Only the container's own resize: the key range stays.
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;

protected:
    // Moves every key to the grid; answers the last white key's rectangle.
    VSTGUI::CRect placeOnGrid();

    double semitoneWidth = 0;
};

} // namespace Vudarar
