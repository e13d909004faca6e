// The shell's geometry values: points, sizes and rectangles in window units.
#pragma once

#include <cmath>

// Plain float values that the shell copies around freely. The point operators and methods return
// new values and leave their operands alone. A rectangle is built from a point and a size, and its
// far edges and centre are worked out on every call, so changing origin or size needs no follow-up
// step. The containment and overlap tests read those computed edges.
struct AppPoint {
    float x = 0.0f, y = 0.0f;
    AppPoint() = default;
    AppPoint(float px, float py) : x(px), y(py) {}

    AppPoint operator+(const AppPoint& o) const { return AppPoint(x + o.x, y + o.y); }
    AppPoint operator-(const AppPoint& o) const { return AppPoint(x - o.x, y - o.y); }
    AppPoint operator-() const { return AppPoint(-x, -y); }
    AppPoint operator*(float s) const { return AppPoint(x * s, y * s); }
    AppPoint operator/(float s) const { return AppPoint(x / s, y / s); }
    float length() const { return std::sqrt(x * x + y * y); }
    // The unit vector in this direction; (0, 0) stays (0, 0).
    AppPoint normalize() const {
        const float l = length();
        // The test keeps a zero vector from dividing 0 by 0, which would give NaN and spread into
        // getAngle.
        return l > 0.0f ? AppPoint(x / l, y / l) : AppPoint();
    }
    bool equals(const AppPoint& o) const { return x == o.x && y == o.y; }
    bool fuzzyEquals(const AppPoint& o, float tolerance) const {
        // The tolerance applies to each axis by itself: (3, 4) matches (0, 0) with tolerance 4,
        // although the distance is 5.
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance;
    }
    // The angle in radians from this direction to the other one's.
    float getAngle(const AppPoint& o) const {
        const AppPoint a = normalize(), b = o.normalize();
        // Cross product over dot product, so the result is signed and lies between -pi and pi.
        // From (1, 0) to (0, 1) the cross is 1 and the dot 0, giving pi/2. A zero vector on either
        // side gives 0.
        return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    }
    // This point rotated by `angle` radians about `pivot`.
    AppPoint rotateByAngle(const AppPoint& pivot, float angle) const {
        const float c = std::cos(angle), s = std::sin(angle);
        const AppPoint d = *this - pivot;
        // With pivot (1, 1) and a quarter turn, (2, 1) has offset (1, 0), which turns into (0, 1)
        // and lands on (1, 2), up to rounding.
        return pivot + AppPoint(d.x * c - d.y * s, d.x * s + d.y * c);
    }
};

struct AppSize {
    float width = 0.0f, height = 0.0f;
    AppSize() = default;
    AppSize(float w, float h) : width(w), height(h) {}
    bool equals(const AppSize& o) const { return width == o.width && height == o.height; }
};

struct AppRect {
    AppPoint origin;
    AppSize size;
    AppRect() = default;
    AppRect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}

    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    float getMaxY() const { return origin.y + size.height; }
    // Edges included.
    bool containsPoint(const AppPoint& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    bool intersectsRect(const AppRect& r) const {
        // Strict comparisons make touching edges count as overlap: x ranges 0 to 10 and 10 to 15
        // intersect.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
};

// Zero values, one set per source file that includes this header.
static const AppPoint AppPointZero;
static const AppSize AppSizeZero;
static const AppRect AppRectZero;
