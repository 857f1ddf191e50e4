#pragma once

// Screen geometry in points: origin at the bottom-left corner of the primary screen, y upward.
// Rect follows the semantics the logic relies on: half-open containment, an intersection that
// can be null, exact equality, and edges read through min/mid/max.

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr Rect() = default;
    constexpr Rect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}
    constexpr Rect(Point origin, Size size) : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

    // The "no rectangle" result of an intersection of rectangles that do not meet.
    static constexpr Rect null() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return {inf, inf, 0, 0};
    }
    bool isNull() const { return std::isinf(x) || std::isinf(y); }
    // Null, or without area.
    bool isEmpty() const { return isNull() || width <= 0 || height <= 0; }

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    double minX() const { return x; }
    double minY() const { return y; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    Point mid() const { return {midX(), midY()}; }

    // Half-open: the minimum edges belong to the rectangle, the maximum edges do not.
    bool contains(Point p) const {
        return !isNull() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    // The whole of `r` lies inside (closed edges, as for rectangles of a window stack).
    bool contains(const Rect& r) const {
        if (isNull() || r.isNull())
            return false;
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    // Null when the two do not meet; rectangles that only touch meet in an empty rectangle.
    Rect intersected(const Rect& r) const {
        if (isNull() || r.isNull())
            return null();
        const double x0 = std::max(minX(), r.minX());
        const double y0 = std::max(minY(), r.minY());
        const double x1 = std::min(maxX(), r.maxX());
        const double y1 = std::min(maxY(), r.maxY());
        if (x1 < x0 || y1 < y0)
            return null();
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // True when the intersection has area.
    bool intersects(const Rect& r) const { return !intersected(r).isEmpty(); }
    // Grown (negative d) or shrunk (positive d) by d on each side.
    Rect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }

    friend bool operator==(const Rect& a, const Rect& b) {
        if (a.isNull() || b.isNull())
            return a.isNull() && b.isNull();
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

// Colours as straight (non-premultiplied) RGBA in 0...1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const Color&, const Color&) = default;

    static constexpr Color black(double alpha = 1) { return {0, 0, 0, alpha}; }
    static constexpr Color white(double alpha = 1) { return {1, 1, 1, alpha}; }
    // The system purple of the edit handles and the control panel: #BF5AF2.
    static constexpr Color systemPurple() { return {0xBF / 255.0, 0x5A / 255.0, 0xF2 / 255.0, 1}; }
};

} // namespace velmora
