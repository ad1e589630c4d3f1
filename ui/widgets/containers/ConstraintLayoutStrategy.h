#pragma once
// Positions children against other views by a list of constraints and re-solves
// the dependents of a view that moved or changed size; can chain each added view
// to the previous one. Held by its strategy container; UI thread only.

#include "ui/widgets/containers/ILayoutStrategy.h"

#include <cstdint>
#include <vector>

namespace Vudarar {

class ConstraintLayoutStrategy : public ILayoutStrategy {
public:
    // Kinds 0..3 place the view beside the anchor (with the gaps), 4..7 align an
    // edge, 8 centres, 9..12 move one edge, 13..16 stretch one edge; others do nothing.
    enum Kind : std::uint32_t {
        kRightOf = 0, kBelow = 1, kLeftOf = 2, kAbove = 3,
        kAlignLeft = 4, kAlignRight = 5, kAlignTop = 6, kAlignBottom = 7,
        kCentreOn = 8,
        kRightEdgeToLeft = 9, kLeftEdgeToRight = 10, kBottomEdgeToTop = 11, kTopEdgeToBottom = 12,
        kStretchRight = 13, kStretchDown = 14, kStretchLeft = 15, kStretchUp = 16,
    };

    struct Constraint {
        std::uint32_t kind = 0;
        VSTGUI::CView* view = nullptr;
        VSTGUI::CView* anchor = nullptr;
        double value = 0;
        bool active = true;
    };

    explicit ConstraintLayoutStrategy(VSTGUI::CView* owner) : ILayoutStrategy(owner) {}
    ConstraintLayoutStrategy(const ConstraintLayoutStrategy& other);
    ConstraintLayoutStrategy& operator=(const ConstraintLayoutStrategy& other);
    ~ConstraintLayoutStrategy() override;

    bool addConstraint(VSTGUI::CView* view, VSTGUI::CView* anchor, std::uint32_t kind, double value);
    bool layout(VSTGUI::CView* view) override;
    void viewAdded(VSTGUI::CView* view) override;
    void viewRemoved(VSTGUI::CView* view) override;
    void viewDeleted(VSTGUI::CView* view) override;
    void clear() override;
    bool placesChildren() const override { return true; }
    // Moves or resizes the constraint's view against its anchor; true when an edge changed.
    virtual bool applyConstraint(const Constraint& constraint);

    void setChainEnabled(bool state) { chainEnabled = state; }
    void setChainKind(std::uint32_t kind) { chainKind = kind; }
    void setRowKind(std::uint32_t kind) { rowKind = kind; }
    void setNewRowPending(bool state) { newRowPending = state; }
    void setChainValue(double value) { chainValue = value; }
    void setGaps(std::int32_t horizontal, std::int32_t vertical) { horizontalGap = horizontal; verticalGap = vertical; }

    bool isRemoved(const VSTGUI::CView* view) const;

    std::vector<Constraint> constraints;
    bool chainEnabled = false;
    // Views removed from the owner that may come back; one reference held on each.
    std::vector<VSTGUI::CView*> removedViews;
    bool newRowPending = false;
    VSTGUI::CView* rowStart = nullptr;
    std::uint32_t rowKind = kBelow;
    std::uint32_t chainKind = kRightOf;
    VSTGUI::CView* lastView = nullptr;
    VSTGUI::CView* chainAnchor = nullptr;
    double chainValue = 0;
    std::int32_t horizontalGap = 0;
    std::int32_t verticalGap = 0;

private:
    void unlist(VSTGUI::CView* view);
    void releaseRemoved();
};

} // namespace Vudarar
