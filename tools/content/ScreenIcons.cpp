/*
 * Paints icons and outlined text straight into a caller's RGBA pixel buffer. An icon is a formula
 * giving a point's signed distance to the outline, put together from simple distances with unite,
 * cut and std::max. cPainter::fill evaluates it at the pixels near the icon, turns the distance
 * into coverage and blends a colour by it. Text is instead rasterised to a coverage mask, which
 * paintLabel blends. paintScreenMarks picks the layout from the icon, the label and the image's
 * proportions. Painting goes over what the buffer holds, so the order of fills decides what ends
 * up on top.
 */
#include "tools/content/ScreenIcons.h"

#include "tools/guicontent/GuiContent.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace orvocontent {

namespace {

struct sVec {
    float x, y;
};

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Signed distances in the icon's unit square ([-1, 1] on both axes, y down); negative inside.
float circle(sVec p, float cx, float cy, float r) { return length(p.x - cx, p.y - cy) - r; }

// A band centred on radius r: r = 0.52 with half = 0.12 covers 0.40 to 0.64 from the centre.
float ring(sVec p, float cx, float cy, float r, float half) { return std::fabs(circle(p, cx, cy, r)) - half; }

// hx and hy include the rounding, so radius must not exceed either.
float box(sVec p, float cx, float cy, float hx, float hy, float radius = 0.0f) {
    const float qx = std::fabs(p.x - cx) - hx + radius, qy = std::fabs(p.y - cy) - hy + radius;
    // Without rounding, the first term is the distance for a point outside, and the second is the
    // depth, as a negative number, for one inside. With half sizes 0.5 and 0.3, a point 0.8 to the
    // right of the centre gives 0.3 and the centre itself -0.3.
    return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float segment(sVec p, float ax, float ay, float bx, float by, float r) {
    const float dx = bx - ax, dy = by - ay;
    // Clamping t keeps the nearest point between the two ends, which gives round caps of radius r.
    // The ends must differ, as their squared distance is the divisor.
    const float t = std::clamp(((p.x - ax) * dx + (p.y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return length(p.x - ax - t * dx, p.y - ay - t * dy) - r;
}

// A convex polygon given in either winding: the largest distance to an edge's line.
float polygon(sVec p, std::initializer_list<sVec> points) {
    const sVec* v = points.begin();
    const size_t n = points.size();
    // Twice the signed area; only its sign is used, to tell which way the points run.
    float area = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const sVec a = v[i], b = v[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    const float sign = area > 0 ? 1.0f : -1.0f;
    float d = -1e9f;
    for (size_t i = 0; i < n; ++i) {
        const sVec a = v[i], b = v[(i + 1) % n];
        const float ex = b.x - a.x, ey = b.y - a.y, len = length(ex, ey);
        // Outward normal of a counter-clockwise edge (y down flips the sense, the sign mends it).
        const float nx = sign * ey / len, ny = -sign * ex / len;
        // Positive on the outer side of an edge, so the maximum is negative only for a point
        // inside all edges. Neighbouring points must differ, or len is 0.
        d = std::max(d, (p.x - a.x) * nx + (p.y - a.y) * ny);
    }
    return d;
}

float unite(float a, float b) { return std::min(a, b); }
// Keeps what is in a and not in b: negating b swaps its inside and outside, and the maximum is
// negative only where both are.
float cut(float a, float b) { return std::max(a, -b); }

typedef std::function<float(sVec)> Shape;

struct sRgba {
    float r, g, b, a;
};

// Draws on a buffer it only refers to: the vector must outlive the painter and hold at least 4 * w
// * h bytes.
class cPainter {
public:
    cPainter(std::vector<unsigned char>& px, int w, int h) : mPx(px), mW(w), mH(h) {}

    // Straight-alpha "over" of a colour with a coverage.
    void blend(int x, int y, sRgba c, float cover) {
        // There is no bounds check, so callers keep x and y inside the image. The cast makes the
        // index a size_t before the multiplication.
        unsigned char* p = &mPx[(static_cast<size_t>(y) * mW + x) * 4];
        const float sa = std::clamp(cover * c.a, 0.0f, 1.0f);
        // Besides saving work, this keeps oa above 0 for the division in mix.
        if (sa <= 0.0f) return;
        const float da = p[3] / 255.0f;
        // On a transparent pixel da is 0, so oa equals sa and mix returns the new colour
        // unchanged, without dark fringes at soft edges. Half-covered white on opaque black gives
        // oa = 1 and 127.5, rounded to 128.
        const float oa = sa + da * (1.0f - sa);
        auto mix = [&](float s, unsigned char d) {
            return static_cast<unsigned char>(
                std::lround(std::clamp((s * 255.0f * sa + d * da * (1.0f - sa)) / oa, 0.0f, 255.0f)));
        };
        p[0] = mix(c.r, p[0]);
        p[1] = mix(c.g, p[1]);
        p[2] = mix(c.b, p[2]);
        p[3] = static_cast<unsigned char>(std::lround(oa * 255.0f));
    }

    // Fills a unit-square shape placed at (cx, cy) with half size s (pixels), antialiased over one pixel.
    void fill(const Shape& shape, float cx, float cy, float s, sRgba c, float dx = 0.0f, float dy = 0.0f) {
        // The window reaches 1.2 half sizes from the centre; a shape is cut off beyond that. The
        // clamps to the image leave the loops empty for an icon wholly outside it.
        const int x0 = std::max(0, static_cast<int>(std::floor(cx + dx - 1.2f * s)));
        const int x1 = std::min(mW - 1, static_cast<int>(std::ceil(cx + dx + 1.2f * s)));
        const int y0 = std::max(0, static_cast<int>(std::floor(cy + dy - 1.2f * s)));
        const int y1 = std::min(mH - 1, static_cast<int>(std::ceil(cy + dy + 1.2f * s)));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // Samples at the pixel's centre, hence the 0.5. The shift dx, dy is in pixels, and
                // s must be above 0.
                const sVec p{(x + 0.5f - cx - dx) / s, (y + 0.5f - cy - dy) / s};
                // Scaling by s turns the distance into pixels, so the edge is equally sharp at any
                // icon size: d = -0.5 is full cover, 0 half and 0.5 none.
                const float d = shape(p) * s;
                blend(x, y, c, std::clamp(0.5f - d, 0.0f, 1.0f));
            }
        }
    }

    int width() const { return mW; }
    int height() const { return mH; }

private:
    std::vector<unsigned char>& mPx;
    int mW, mH;
};

const sRgba kWhite{1, 1, 1, 1}, kShadow{0, 0, 0, 0.35f}, kInk{0.1f, 0.1f, 0.16f, 1}, kGold{1.0f, 0.82f, 0.18f, 1},
    kGoldRim{0.75f, 0.5f, 0.05f, 1}, kRibbon{0.9f, 0.15f, 0.2f, 1};

// Draws a white mark with its shadow below and to the right.
void mark(cPainter& p, const Shape& shape, float cx, float cy, float s) {
    // The shadow goes first so that the white covers it. Its offset grows with the icon: s = 50
    // moves it 3 right and 4 down.
    p.fill(shape, cx, cy, s, kShadow, 0.06f * s, 0.08f * s);
    p.fill(shape, cx, cy, s, kWhite);
}

float arrowUp(sVec p, float x) {
    return unite(polygon(p, {{x - 0.32f, -0.15f}, {x, -0.7f}, {x + 0.32f, -0.15f}}), box(p, x, 0.25f, 0.1f, 0.45f));
}

float chevrons(sVec p, bool up) {
    // k mirrors the mark in y: pointing up, the first pair of strokes meets at y = -0.4 with its
    // ends at 0.15; pointing down, it meets at 0.4.
    const float k = up ? 1.0f : -1.0f;
    float d = 1e9f;
    for (int i = 0; i < 2; ++i) {
        const float y = (i == 0 ? -0.15f : 0.35f) * k;
        d = unite(d, segment(p, -0.55f, y + 0.3f * k, 0.0f, y - 0.25f * k, 0.13f));
        d = unite(d, segment(p, 0.55f, y + 0.3f * k, 0.0f, y - 0.25f * k, 0.13f));
    }
    return d;
}

// Each case describes its shape in unit coordinates and leaves place and size to the painter; None
// draws nothing. Shapes may capture locals by reference, because fill has finished with them when
// it returns.
void drawIcon(cPainter& p, eScreenIcon::Enum icon, float cx, float cy, float s) {
    using I = eScreenIcon;
    switch (icon) {
        case I::None:
            break;
        case I::Play:
            mark(p, [](sVec q) { return polygon(q, {{-0.45f, -0.65f}, {0.7f, 0.0f}, {-0.45f, 0.65f}}) - 0.04f; }, cx, cy,
                 s);
            break;
        case I::Pause:
            mark(p, [](sVec q) { return unite(box(q, -0.3f, 0, 0.16f, 0.6f, 0.05f), box(q, 0.3f, 0, 0.16f, 0.6f, 0.05f)); },
                 cx, cy, s);
            break;
        case I::Gear:
            mark(p,
                 [](sVec q) {
                     const float a = std::atan2(q.y, q.x), r = length(q.x, q.y);
                     // cos(8a) peaks eight times a turn, once for each tooth. The gain and the
                     // clamp flatten it to 1 from cos = 0.2 up and 0 from -0.2 down, so the radius
                     // switches between 0.78 and 0.58 over short flanks.
                     const float tooth = std::clamp(std::cos(8.0f * a) * 2.5f + 0.5f, 0.0f, 1.0f);
                     return cut(r - (0.58f + 0.2f * tooth), circle(q, 0, 0, 0.26f));
                 },
                 cx, cy, s);
            break;
        case I::Car:
            mark(p,
                 [](sVec q) {
                     const float body = unite(box(q, 0, 0.12f, 0.88f, 0.22f, 0.12f),
                                              polygon(q, {{-0.45f, -0.05f}, {-0.28f, -0.42f}, {0.3f, -0.42f}, {0.55f, -0.05f}}));
                     const float windows = unite(polygon(q, {{-0.34f, -0.1f}, {-0.22f, -0.33f}, {-0.03f, -0.33f}, {-0.03f, -0.1f}}),
                                                 polygon(q, {{0.05f, -0.1f}, {0.05f, -0.33f}, {0.26f, -0.33f}, {0.42f, -0.1f}}));
                     const float wheels = unite(circle(q, -0.5f, 0.38f, 0.21f), circle(q, 0.5f, 0.38f, 0.21f));
                     const float hubs = unite(circle(q, -0.5f, 0.38f, 0.08f), circle(q, 0.5f, 0.38f, 0.08f));
                     // Rings from 0.21 to 0.28 around wheels of radius 0.21; cut from the body,
                     // they separate it from the tyres.
                     const float gaps = unite(ring(q, -0.5f, 0.38f, 0.245f, 0.035f), ring(q, 0.5f, 0.38f, 0.245f, 0.035f));
                     return cut(unite(cut(cut(body, windows), gaps), cut(wheels, hubs)), cut(gaps, wheels));
                 },
                 cx, cy, s);
            break;
        case I::Trophy:
            mark(p,
                 [](sVec q) {
                     // The bowl is the lower part of a circle: the cut box removes what lies above
                     // y = -0.75 + 0.45 = -0.3.
                     const float cup = unite(box(q, 0, -0.42f, 0.45f, 0.2f, 0.04f),
                                             cut(circle(q, 0, -0.3f, 0.45f), box(q, 0, -0.75f, 1.0f, 0.45f)));
                     const float handles = unite(ring(q, -0.45f, -0.38f, 0.18f, 0.06f), ring(q, 0.45f, -0.38f, 0.18f, 0.06f));
                     const float stem = box(q, 0, 0.28f, 0.08f, 0.2f);
                     const float base = box(q, 0, 0.58f, 0.36f, 0.1f, 0.04f);
                     return unite(unite(cup, handles), unite(stem, base));
                 },
                 cx, cy, s);
            break;
        case I::Podium:
            mark(p,
                 [](sVec q) {
                     // The three steps share a floor at y = 0.65: 0.05 + 0.6, 0.25 + 0.4 and 0.38
                     // + 0.27.
                     return unite(box(q, 0, 0.05f, 0.22f, 0.6f, 0.04f),
                                  unite(box(q, -0.5f, 0.25f, 0.22f, 0.4f, 0.04f), box(q, 0.5f, 0.38f, 0.22f, 0.27f, 0.04f)));
                 },
                 cx, cy, s);
            break;
        case I::Home:
            mark(p,
                 [](sVec q) {
                     const float roof = polygon(q, {{-0.8f, -0.02f}, {0.0f, -0.75f}, {0.8f, -0.02f}});
                     const float body = box(q, 0, 0.33f, 0.52f, 0.38f);
                     const float door = box(q, 0, 0.47f, 0.14f, 0.25f);
                     return cut(unite(roof, body), door);
                 },
                 cx, cy, s);
            break;
        case I::Restart:
            mark(p,
                 [](sVec q) {
                     // A ring open at the upper right, its end carrying the arrow head.
                     const float a = std::atan2(q.y, q.x);  // y down: -pi/2 is up
                     // Angles from -1.45 to -0.35, about -83 to -20 degrees, count as far outside,
                     // which leaves the opening. The arrow head sits over the arc's end at -1.45.
                     const float arc = a > -1.45f && a < -0.35f ? 1e9f : ring(q, 0, 0, 0.52f, 0.12f);
                     const float head = polygon(q, {{0.08f, -0.82f}, {0.5f, -0.5f}, {0.02f, -0.22f}});
                     return unite(arc, head);
                 },
                 cx, cy, s);
            break;
        case I::Share:
            mark(p,
                 [](sVec q) {
                     const float dots = unite(circle(q, 0.45f, -0.5f, 0.22f),
                                              unite(circle(q, -0.45f, 0.0f, 0.22f), circle(q, 0.45f, 0.5f, 0.22f)));
                     const float links =
                         unite(segment(q, -0.45f, 0, 0.45f, -0.5f, 0.07f), segment(q, -0.45f, 0, 0.45f, 0.5f, 0.07f));
                     return unite(dots, links);
                 },
                 cx, cy, s);
            break;
        case I::Video:
            mark(p,
                 [](sVec q) {
                     return unite(box(q, -0.18f, 0, 0.5f, 0.38f, 0.1f),
                                  polygon(q, {{0.25f, 0.0f}, {0.78f, -0.38f}, {0.78f, 0.38f}}));
                 },
                 cx, cy, s);
            break;
        case I::Gamepad:
            mark(p,
                 [](sVec q) {
                     const float pad = unite(box(q, 0, -0.05f, 0.85f, 0.38f, 0.3f),
                                             unite(circle(q, -0.55f, 0.3f, 0.28f), circle(q, 0.55f, 0.3f, 0.28f)));
                     const float cross = unite(box(q, -0.45f, 0, 0.22f, 0.07f), box(q, -0.45f, 0, 0.07f, 0.22f));
                     const float buttons = unite(circle(q, 0.38f, -0.12f, 0.1f), circle(q, 0.6f, 0.1f, 0.1f));
                     return cut(cut(pad, cross), buttons);
                 },
                 cx, cy, s);
            break;
        case I::Grid:
            mark(p,
                 [](sVec q) {
                     float d = 1e9f;
                     // i % 2 picks the column and i / 2 the row: i = 2 is the left tile of the
                     // lower row.
                     for (int i = 0; i < 4; ++i)
                         d = unite(d, box(q, i % 2 ? 0.33f : -0.33f, i / 2 ? 0.33f : -0.33f, 0.26f, 0.26f, 0.08f));
                     return d;
                 },
                 cx, cy, s);
            break;
        case I::News:
            mark(p,
                 [](sVec q) {
                     float lines = box(q, 0, -0.42f, 0.42f, 0.11f);
                     for (int i = 0; i < 4; ++i) lines = unite(lines, box(q, 0, -0.12f + 0.2f * i, 0.42f, 0.045f));
                     return cut(box(q, 0, 0, 0.6f, 0.72f, 0.08f), lines);
                 },
                 cx, cy, s);
            break;
        case I::Gift: {
            const Shape lid = [](sVec q) { return box(q, 0, -0.28f, 0.72f, 0.16f, 0.04f); };
            const Shape body = [](sVec q) { return box(q, 0, 0.25f, 0.6f, 0.4f, 0.04f); };
            mark(p, [&](sVec q) { return unite(lid(q), unite(body(q), unite(ring(q, -0.2f, -0.6f, 0.14f, 0.06f),
                                                                               ring(q, 0.2f, -0.6f, 0.14f, 0.06f)))); },
                 cx, cy, s);
            // The maximum keeps only the part of the band that lies on lid or body. The ribbon is
            // filled after the white mark so that it shows on top.
            p.fill([&](sVec q) { return std::max(box(q, 0, 0, 0.1f, 1.0f), unite(lid(q), body(q))); }, cx, cy, s, kRibbon);
            break;
        }
        case I::Horn:
            mark(p,
                 [](sVec q) {
                     const float speaker = unite(box(q, -0.55f, 0, 0.15f, 0.22f),
                                                 polygon(q, {{-0.42f, -0.22f}, {0.02f, -0.6f}, {0.02f, 0.6f}, {-0.42f, 0.22f}}));
                     // Negative where x is above 0.12. Together with the test of |y| against 0.72
                     // * x it reduces the full rings to arcs on the right: at x = 0.5 they may
                     // reach y = 0.36 either way.
                     const float right = 0.12f - q.x;
                     const float waves = std::max(unite(ring(q, 0.0f, 0, 0.38f, 0.06f), ring(q, 0.0f, 0, 0.62f, 0.06f)),
                                                  std::max(right, std::fabs(q.y) - 0.72f * q.x));
                     return unite(speaker, waves);
                 },
                 cx, cy, s);
            break;
        case I::Cross:
            mark(p, [](sVec q) { return unite(segment(q, -0.5f, -0.5f, 0.5f, 0.5f, 0.14f), segment(q, -0.5f, 0.5f, 0.5f, -0.5f, 0.14f)); },
                 cx, cy, s);
            break;
        case I::ArrowUp:
            mark(p, [](sVec q) { return chevrons(q, true); }, cx, cy, s);
            break;
        case I::ArrowDown:
            mark(p, [](sVec q) { return chevrons(q, false); }, cx, cy, s);
            break;
        case I::OneWay:
            mark(p, [](sVec q) { return unite(arrowUp(q, -0.4f), arrowUp(q, 0.4f)); }, cx, cy, s);
            break;
        case I::TwoWay:
            mark(p, [](sVec q) { return unite(arrowUp(q, -0.4f), arrowUp(sVec{q.x, -q.y}, 0.4f)); }, cx, cy, s);
            break;
        case I::Infinity:
            mark(p, [](sVec q) { return unite(ring(q, -0.38f, 0, 0.3f, 0.1f), ring(q, 0.38f, 0, 0.3f, 0.1f)); }, cx, cy, s);
            break;
        case I::Clock:
            mark(p,
                 [](sVec q) {
                     return unite(ring(q, 0, 0, 0.62f, 0.1f),
                                  unite(segment(q, 0, 0, 0, -0.4f, 0.07f), segment(q, 0, 0, 0.3f, 0.12f, 0.07f)));
                 },
                 cx, cy, s);
            break;
        case I::Star:
            mark(p,
                 [](sVec q) {
                     // Five points: the radius swings between 0.35 and 0.8 with the angle.
                     const float a = std::atan2(q.y, q.x) + 1.5707963f;
                     // Adding 100 keeps the argument positive, since fmod keeps its sign. k is 1
                     // at a tip and 0 halfway between two; straight up, a is 0, so a tip points
                     // there. Squaring k narrows the tips, and the radius runs from 0.38 to 0.8.
                     const float k = std::fabs(std::fmod(a * 5.0f / 6.2831853f + 100.0f, 1.0f) - 0.5f) * 2.0f;
                     return length(q.x, q.y) - (0.38f + 0.42f * k * k);
                 },
                 cx, cy, s);
            break;
        case I::Coin:
            p.fill([](sVec q) { return circle(q, 0, 0, 0.75f); }, cx, cy, s, kGoldRim);
            p.fill([](sVec q) { return circle(q, 0, 0, 0.58f); }, cx, cy, s, kGold);
            p.fill([](sVec q) { return ring(q, 0, 0, 0.3f, 0.08f); }, cx, cy, s, kGoldRim);
            break;
        case I::LetterF:
            mark(p,
                 [](sVec q) {
                     const float stem = box(q, 0.0f, 0.15f, 0.12f, 0.6f);
                     // The box removes the ring below y = -0.45, leaving its upper arc. The
                     // maximum with -q.x - 0.12 then drops what lies left of the stem's edge at x
                     // = -0.12.
                     const float hook = cut(ring(q, 0.3f, -0.45f, 0.3f, 0.12f), box(q, 0.3f, -0.1f, 0.6f, 0.35f));
                     return unite(unite(stem, std::max(hook, -q.x - 0.12f)), box(q, 0.05f, -0.1f, 0.35f, 0.1f));
                 },
                 cx, cy, s);
            break;
        case I::Bird:
            mark(p,
                 [](sVec q) {
                     const float body = cut(circle(q, 0.0f, 0.05f, 0.5f), circle(q, -0.25f, -0.45f, 0.5f));
                     const float head = circle(q, 0.35f, -0.3f, 0.22f);
                     const float beak = polygon(q, {{0.5f, -0.42f}, {0.78f, -0.4f}, {0.52f, -0.25f}});
                     const float tail = polygon(q, {{-0.45f, 0.1f}, {-0.8f, -0.2f}, {-0.7f, 0.25f}});
                     return unite(unite(body, head), unite(beak, tail));
                 },
                 cx, cy, s);
            break;
        case I::Gauge:
            mark(p,
                 [](sVec q) {
                     const float a = std::atan2(q.y, q.x);  // the dial's gap faces down (a near +pi/2)
                     // The gap is 0.75 radians to either side of straight down, about 86 degrees
                     // in all.
                     const float dial = std::fabs(a - 1.5707963f) < 0.75f ? 1e9f : ring(q, 0, 0, 0.62f, 0.1f);
                     return unite(dial, unite(segment(q, 0, 0, 0.38f, -0.32f, 0.08f), circle(q, 0, 0, 0.13f)));
                 },
                 cx, cy, s);
            break;
        case I::Spinner:
            mark(p,
                 [](sVec q) {
                     const float a = std::atan2(q.y, q.x);
                     return a > -1.5707963f && a < 0.0f ? 1e9f : ring(q, 0, 0, 0.6f, 0.14f);
                 },
                 cx, cy, s);
            break;
        case I::Phone:
            mark(p,
                 [](sVec q) {
                     const float body = box(q, 0, 0, 0.48f, 0.9f, 0.14f);
                     const float screen = box(q, 0, -0.08f, 0.36f, 0.62f, 0.03f);
                     return cut(cut(body, screen), circle(q, 0, 0.76f, 0.07f));
                 },
                 cx, cy, s);
            break;
        case I::Road:
            p.fill([](sVec q) { return polygon(q, {{-0.15f, -0.75f}, {0.15f, -0.75f}, {0.85f, 0.75f}, {-0.85f, 0.75f}}); }, cx,
                   cy, s, sRgba{0.22f, 0.22f, 0.26f, 1});
            p.fill(
                [](sVec q) {
                    const float lane = polygon(q, {{-0.015f, -0.75f}, {0.015f, -0.75f}, {0.06f, 0.75f}, {-0.06f, 0.75f}});
                    const float dash = std::sin((q.y + 2.0f) * (q.y + 2.0f) * 5.0f) > 0.0f ? 0.0f : 1.0f;
                    return std::max(lane, dash * 0.02f);
                },
                cx, cy, s, kWhite);
            break;
    }
}

}  // namespace

// Draws white text with a dark outline, centred in the box x, y, w, h. The pixels are clipped to
// the image and not to the box.
void paintLabel(std::vector<unsigned char>& rgba, int width, int height, const char* label, float x, float y, float w,
                float h, float maxHeight) {
    if (!label || !*label) return;
    // The largest text that fits the box, found by shrinking the font.
    guicontent::TextMask mask;
    // Tries maxHeight, then 2 less each time, going no lower than 8. The 4 and the 2 leave a
    // margin around the text. If no size fits, the mask of the last one tried is used.
    for (float size = maxHeight; size >= 8.0f; size -= 2.0f) {
        if (!guicontent::rasteriseText(label, size, mask)) return;
        if (mask.width <= w - 4 && mask.height <= h - 2) break;
    }
    if (mask.width == 0) return;
    cPainter p(rgba, width, height);
    const int left = static_cast<int>(std::lround(x + 0.5f * (w - mask.width)));
    const int top = static_cast<int>(std::lround(y + 0.5f * (h - mask.height)));
    // Gives 0 beyond the mask, because the loops below look past its edges.
    auto at = [&](int mx, int my) -> float {
        if (mx < 0 || my < 0 || mx >= mask.width || my >= mask.height) return 0.0f;
        return mask.alpha[static_cast<size_t>(my) * mask.width + mx] / 255.0f;
    };
    const int pad = 2;
    // Starts 2 pixels outside the mask so that glyphs touching its edge get their outline too.
    for (int my = -pad; my < mask.height + pad; ++my) {
        for (int mx = -pad; mx < mask.width + pad; ++mx) {
            const int px = left + mx, py = top + my;
            // blend does not check bounds, so pixels off the image are skipped here.
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            float outline = 0.0f;
            // Takes the strongest coverage within a small disc: the limit 2 * 2 + 1 = 5 admits the
            // offset (2, 1) but not the corner (2, 2), whose sum is 8.
            for (int oy = -pad; oy <= pad; ++oy)
                for (int ox = -pad; ox <= pad; ++ox)
                    if (ox * ox + oy * oy <= pad * pad + 1) outline = std::max(outline, at(mx + ox, my + oy));
            p.blend(px, py, sRgba{kInk.r, kInk.g, kInk.b, 0.85f}, outline);
            p.blend(px, py, kWhite, at(mx, my));
        }
    }
}

void paintScreenIcon(std::vector<unsigned char>& rgba, int width, int height, eScreenIcon::Enum icon, float cx, float cy,
                     float s) {
    cPainter p(rgba, width, height);
    drawIcon(p, icon, cx, cy, s);
}

// Without an icon the label has the image to itself, without a label the icon is centred, and with
// both the proportions decide. paintLabel returns at once on a null label, so the first case
// passes it on unchecked.
void paintScreenMarks(std::vector<unsigned char>& rgba, int width, int height, eScreenIcon::Enum icon,
                      const char* label) {
    cPainter p(rgba, width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const bool hasLabel = label && *label;
    if (icon == eScreenIcon::None) {
        paintLabel(rgba, width, height, label, 0.08f * w, 0.1f * h, 0.84f * w, 0.8f * h, 0.5f * h);
        return;
    }
    if (!hasLabel) {
        const float s = 0.36f * std::min(w, h);
        drawIcon(p, icon, 0.5f * w, 0.5f * h, s);
        return;
    }
    if (w > 1.6f * h) {
        // Wide: the icon in a square on the left, the label in the rest.
        const float s = 0.3f * h;
        drawIcon(p, icon, 0.05f * w + 1.1f * s, 0.5f * h, s);
        // For 200 x 100, s is 30: the icon's centre lies at 10 + 33 = 43, and the label's box runs
        // from 10 + 63 = 73 to 192.
        const float left = 0.05f * w + 2.1f * s;
        paintLabel(rgba, width, height, label, left, 0.1f * h, 0.96f * w - left, 0.8f * h, 0.45f * h);
    } else {
        // For 100 x 100, s is 26: the icon spans y = 12 to 64, above the label's box at 66 to 92.
        // The minimum keeps s from growing with the width once w passes 1.3 * h.
        const float s = 0.26f * std::min(w, 1.3f * h);
        drawIcon(p, icon, 0.5f * w, 0.38f * h, s);
        paintLabel(rgba, width, height, label, 0.08f * w, 0.66f * h, 0.84f * w, 0.26f * h, 0.24f * h);
    }
}

}  // namespace orvocontent
