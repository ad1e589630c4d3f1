#pragma once
// Colour stops along a gradient, positions from 0 to 1 (UI thread).

#include "ui/toolkit/views/CBaseObject.h"
#include "ui/toolkit/drawing/CColor.h"

#include <utility>
#include <vector>

namespace VSTGUI {

class CGradient : public CBaseObject {
public:
    using ColorStop = std::pair<double, CColor>;

    CGradient() = default;
    // Two stops: `start` at `startOffset`, `end` at `endOffset`.
    CGradient(double startOffset, double endOffset, const CColor& start, const CColor& end);
    static CGradient* create(double startOffset, double endOffset, const CColor& start, const CColor& end)
    {
        return new CGradient(startOffset, endOffset, start, end);
    }

    // Adds a stop; the position is limited to 0..1 and stops stay sorted.
    void addColorStop(double position, const CColor& color);
    const std::vector<ColorStop>& getColorStops() const { return stops; }

    bool isTypeOf(IdStringPtr className) const override;
    CBaseObject* newCopy() const override { return new CGradient(*this); }

private:
    std::vector<ColorStop> stops;
};

} // namespace VSTGUI
