// The small values the GUI passes around that typed properties exchange too:
// a 2D vector and an RGB colour. Header-only; gui/GuiValues.h includes it.
#pragma once

#include <cmath>

namespace Orvo {

struct sGuiVec2 {
    float x = 0, y = 0;

    sGuiVec2() = default;
    sGuiVec2(float x_, float y_) : x(x_), y(y_) {}

    float length() const { return std::sqrt(x * x + y * y); }
    float distance(const sGuiVec2& o) const { return sGuiVec2(x - o.x, y - o.y).length(); }
    // Divides by the length and returns it; a vector with x² + y² not above
    // 0.000001 is left as it is and 0 is returned.
    float normalize() {
        float sq = x * x + y * y;
        if (!(sq > 0.000001f)) return 0;
        float l = std::sqrt(sq);
        x /= l;
        y /= l;
        return l;
    }
    // Moves each component toward 0 by `amount` without crossing 0.
    void dampen(float amount) {
        x = x > 0 ? std::fmax(x - amount, 0.0f) : std::fmin(x + amount, 0.0f);
        y = y > 0 ? std::fmax(y - amount, 0.0f) : std::fmin(y + amount, 0.0f);
    }
};

struct sGuiColor3f {
    float r = 0, g = 0, b = 0;

    sGuiColor3f() = default;
    sGuiColor3f(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
};

}  // namespace Orvo
