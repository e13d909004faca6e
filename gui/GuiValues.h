// The small values the GUI passes around: a 2D vector and an RGB colour (kept
// with the typed properties, which exchange them too), float and integer
// rectangles, a 2D affine transform and the text type of labels.
#pragma once

#include "Core/object/PropertyValues.h"

#include <cmath>
#include <cstdint>

namespace Orvo {

inline bool operator==(const sGuiVec2& p, const sGuiVec2& q) { return p.x == q.x && p.y == q.y; }
inline bool operator!=(const sGuiVec2& p, const sGuiVec2& q) { return !(p == q); }
inline sGuiVec2 operator+(const sGuiVec2& p, const sGuiVec2& q) { return sGuiVec2(p.x + q.x, p.y + q.y); }
inline sGuiVec2 operator-(const sGuiVec2& p, const sGuiVec2& q) { return sGuiVec2(p.x - q.x, p.y - q.y); }
inline sGuiVec2 operator*(const sGuiVec2& p, float s) { return sGuiVec2(p.x * s, p.y * s); }
inline bool operator==(const sGuiColor3f& p, const sGuiColor3f& q) { return p.r == q.r && p.g == q.g && p.b == q.b; }
inline bool operator!=(const sGuiColor3f& p, const sGuiColor3f& q) { return !(p == q); }

struct sGuiRectangle {
    float x = 0, y = 0, width = 0, height = 0;

    sGuiRectangle() = default;
    sGuiRectangle(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
};

struct sGuiRectanglei {
    int32_t x = 0, y = 0, width = 0, height = 0;

    sGuiRectanglei() = default;
    sGuiRectanglei(int32_t x_, int32_t y_, int32_t w_, int32_t h_) : x(x_), y(y_), width(w_), height(h_) {}
};

// How the window is turned against the device: 0 upright; 2 and 3 have width
// and height exchanged (touches arrive with x and y exchanged at 3).
struct eGuiViewportOrientation {
    enum Enum : int32_t {
        Orientation0 = 0,
        Orientation1 = 1,
        Orientation2 = 2,
        Orientation3 = 3,
    };
};

// A 2D affine transform: (x, y) maps to (a·x + b·y + tx, c·x + d·y + ty).
// Products are those of the 3 by 3 matrices with last row (0, 0, 1): in M × N,
// N applies first.
struct sGuiTransform {
    float a = 1, b = 0, tx = 0;
    float c = 0, d = 1, ty = 0;

    sGuiTransform() = default;
    sGuiTransform(float a_, float b_, float tx_, float c_, float d_, float ty_)
        : a(a_), b(b_), tx(tx_), c(c_), d(d_), ty(ty_) {}

    static sGuiTransform identity() { return sGuiTransform(); }
    static sGuiTransform translation(float x, float y) { return sGuiTransform(1, 0, x, 0, 1, y); }
    // Turns by `angle` radians, counter-clockwise in a y-up space; cosine and sine in double precision.
    static sGuiTransform rotation(float angle) {
        const float cs = static_cast<float>(std::cos(static_cast<double>(angle)));
        const float sn = static_cast<float>(std::sin(static_cast<double>(angle)));
        return sGuiTransform(cs, -sn, 0, sn, cs, 0);
    }
    static sGuiTransform scale(float sx, float sy) { return sGuiTransform(sx, 0, 0, 0, sy, 0); }

    // This becomes the inverse of t; a t whose determinant is below 0.0001 in
    // magnitude has none, and this becomes the identity.
    void inverse(const sGuiTransform& t) {
        const float det = t.a * t.d - t.b * t.c;
        if (std::fabs(det) < 0.0001f) {
            *this = sGuiTransform();
            return;
        }
        const float inv = 1.0f / det;
        const sGuiTransform r(t.d * inv, -t.b * inv, (t.b * t.ty - t.d * t.tx) * inv,
                              -t.c * inv, t.a * inv, (t.c * t.tx - t.a * t.ty) * inv);
        *this = r;
    }

    sGuiVec2 transform(const sGuiVec2& p) const { return sGuiVec2(a * p.x + b * p.y + tx, c * p.x + d * p.y + ty); }

    sGuiTransform operator*(const sGuiTransform& o) const {
        return sGuiTransform(a * o.a + b * o.c, a * o.b + b * o.d, a * o.tx + b * o.ty + tx,
                             c * o.a + d * o.c, c * o.b + d * o.d, c * o.tx + d * o.ty + ty);
    }
    // this = this × o (o applies first).
    sGuiTransform& operator*=(const sGuiTransform& o) {
        *this = *this * o;
        return *this;
    }
    void translateThis(float x, float y) { *this *= translation(x, y); }
    void rotateThis(float angle) { *this *= rotation(angle); }
    void scaleThis(float sx, float sy) { *this *= scale(sx, sy); }
    // this = o × this (this applies first).
    void preMul(const sGuiTransform& o) { *this = o * *this; }
};

// The nearest points of two rectangles: p2 is r1's centre clamped into r2,
// p1 is p2 clamped into r1 (the same point twice when they overlap there).
void GetNearestPoints(const sGuiRectangle& r1, const sGuiRectangle& r2, sGuiVec2& p1, sGuiVec2& p2);

// A text that either owns a heap copy of its characters or borrows them.
class cLocalizedString {
public:
    cLocalizedString() = default;
    // Borrowed: keeps the pointer; owned: keeps a copy (a null text stays null).
    cLocalizedString(const char* text, bool owned);
    cLocalizedString(const cLocalizedString& o);
    cLocalizedString& operator=(const cLocalizedString& o);
    ~cLocalizedString();

    const char* getText() const { return mText; }
    const char* c_str() const { return mText ? mText : ""; }
    bool isOwned() const { return mOwned; }

private:
    void take(const char* text, bool owned);

    bool mOwned = false;
    const char* mText = nullptr;
};

// Formats into one static 4096-byte buffer (so at most 4095 characters) and
// returns an owned copy. Main thread only.
cLocalizedString FLOC(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Orvo
