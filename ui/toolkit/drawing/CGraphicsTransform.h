/*
 * Composes, applies and inverts the transforms that draw contexts keep in their state. translate,
 * scale and rotate each build a simple transform and put it after the existing one, so the order
 * of calls matters. Points map directly, rectangles through their four corners.
 */
#pragma once
// A 2-D affine transform of drawing coordinates (plain value, any thread):
// x' = m11·x + m12·y + dx, y' = m21·x + m22·y + dy.

#include "ui/toolkit/drawing/CRect.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

struct CGraphicsTransform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    // This transform applied after `first`.
    CGraphicsTransform after(const CGraphicsTransform& first) const
    {
        // Built in a separate value because the callers below assign the result to *this, whose
        // old fields the products still read.
        CGraphicsTransform r;
        r.m11 = m11 * first.m11 + m12 * first.m21;
        r.m12 = m11 * first.m12 + m12 * first.m22;
        r.m21 = m21 * first.m11 + m22 * first.m21;
        r.m22 = m21 * first.m12 + m22 * first.m22;
        // The first offset passes through this matrix too: scaling by 2 after a move of 10 gives
        // dx = 20.
        r.dx = m11 * first.dx + m12 * first.dy + dx;
        r.dy = m21 * first.dx + m22 * first.dy + dy;
        return r;
    }
    // translate(10, 0) then scale(2, 2) sends x = 1 to 22; the opposite order sends it to 12.
    CGraphicsTransform& translate(double x, double y) { *this = CGraphicsTransform { 1, 0, 0, 1, x, y }.after(*this); return *this; }
    CGraphicsTransform& scale(double x, double y) { *this = CGraphicsTransform { x, 0, 0, y, 0, 0 }.after(*this); return *this; }
    // Rotates by `degrees` clockwise on screen (y grows downwards).
    CGraphicsTransform& rotate(double degrees)
    {
        // rotate(90) takes (1, 0) to (0, 1), which is down on screen.
        const double r = degrees * 3.14159265358979323846 / 180.0;
        *this = CGraphicsTransform { std::cos(r), -std::sin(r), std::sin(r), std::cos(r), 0, 0 }.after(*this);
        return *this;
    }

    CPoint apply(const CPoint& p) const { return { m11 * p.x + m12 * p.y + dx, m21 * p.x + m22 * p.y + dy }; }
    // The bounding box of the transformed rectangle.
    CRect apply(const CRect& r) const
    {
        // A rotation can make a different corner the extreme on each side: 0, 0, 10, 20 turned by
        // 90 degrees becomes -20, 0, 0, 10.
        const CPoint a = apply(CPoint { r.left, r.top }), b = apply(CPoint { r.right, r.top });
        const CPoint c = apply(CPoint { r.left, r.bottom }), d = apply(CPoint { r.right, r.bottom });
        return { std::min({ a.x, b.x, c.x, d.x }), std::min({ a.y, b.y, c.y, d.y }),
                 std::max({ a.x, b.x, c.x, d.x }), std::max({ a.y, b.y, c.y, d.y }) };
    }
    CGraphicsTransform inverted() const
    {
        const double det = m11 * m22 - m12 * m21;
        // A transform that flattens the plane, such as scale(0, 1), has no inverse; the result is
        // then the identity.
        if (det == 0.0)
            return {};
        CGraphicsTransform r { m22 / det, -m12 / det, -m21 / det, m11 / det, 0, 0 };
        // Undoes the offset through the inverted matrix: x' = 2x + 10 gives m11 = 0.5 and dx = -5.
        r.dx = -(r.m11 * dx + r.m12 * dy);
        r.dy = -(r.m21 * dx + r.m22 * dy);
        return r;
    }
    // Compares exactly, so rotate(360), which leaves sines near 1e-16, does not count as a
    // translation.
    bool isTranslationOnly() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1; }
    bool operator==(const CGraphicsTransform& o) const
    {
        return m11 == o.m11 && m12 == o.m12 && m21 == o.m21 && m22 == o.m22 && dx == o.dx && dy == o.dy;
    }
};

} // namespace VSTGUI
