#pragma once
// Coordinates, points and rectangles of the editor toolkit (plain values, any thread).
// A rectangle is left/top/right/bottom; right and bottom lie just outside it.

#include <algorithm>
#include <cmath>

namespace VSTGUI {

using CCoord = double;

struct CPoint {
    CCoord x = 0;
    CCoord y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(CCoord x, CCoord y) : x(x), y(y) {}

    CPoint& offset(CCoord dx, CCoord dy) { x += dx; y += dy; return *this; }
    CPoint& offset(const CPoint& delta) { return offset(delta.x, delta.y); }
    // Rounds both coordinates to the nearest whole pixel.
    CPoint& makeIntegral() { x = std::round(x); y = std::round(y); return *this; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }

    CPoint operator+(const CPoint& other) const { return { x + other.x, y + other.y }; }
    CPoint operator-(const CPoint& other) const { return { x - other.x, y - other.y }; }
    bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const CPoint& other) const { return ! (*this == other); }
};

struct CRect {
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(CCoord left, CCoord top, CCoord right, CCoord bottom)
        : left(left), top(top), right(right), bottom(bottom) {}
    CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

    CCoord getWidth() const { return right - left; }
    CCoord getHeight() const { return bottom - top; }
    CPoint getTopLeft() const { return { left, top }; }
    CPoint getSize() const { return { getWidth(), getHeight() }; }
    CPoint getCenter() const { return { (left + right) / 2, (top + bottom) / 2 }; }
    bool isEmpty() const { return ! (right > left && bottom > top); }
    bool isFinite() const
    {
        return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
    }

    CRect& setWidth(CCoord width) { right = left + width; return *this; }
    CRect& setHeight(CCoord height) { bottom = top + height; return *this; }
    // Shrinks by dx on the left and right and dy on the top and bottom (negative grows).
    CRect& inset(CCoord dx, CCoord dy) { left += dx; right -= dx; top += dy; bottom -= dy; return *this; }
    CRect& offset(CCoord dx, CCoord dy) { left += dx; right += dx; top += dy; bottom += dy; return *this; }
    CRect& offset(const CPoint& delta) { return offset(delta.x, delta.y); }
    // Moves the top-left corner to (x, y), keeping the size.
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& moveTo(const CPoint& where) { return moveTo(where.x, where.y); }
    bool pointInside(const CPoint& where) const
    {
        return where.x >= left && where.x < right && where.y >= top && where.y < bottom;
    }
    bool rectOverlap(const CRect& other) const
    {
        return right > other.left && left < other.right && bottom > other.top && top < other.bottom;
    }
    // Limits this rectangle to `bounds` (empty, at the nearest edge, when they do not overlap).
    CRect& bound(const CRect& bounds)
    {
        left = std::clamp(left, bounds.left, bounds.right);
        right = std::clamp(right, left, bounds.right);
        top = std::clamp(top, bounds.top, bounds.bottom);
        bottom = std::clamp(bottom, top, bounds.bottom);
        return *this;
    }
    CRect& makeIntegral()
    {
        left = std::round(left); top = std::round(top); right = std::round(right); bottom = std::round(bottom);
        return *this;
    }

    bool operator==(const CRect& other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
    bool operator!=(const CRect& other) const { return ! (*this == other); }
};

} // namespace VSTGUI
