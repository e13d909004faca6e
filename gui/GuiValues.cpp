/*
 * Finds the closest points of two rectangles and gives labels their text type. The constructors
 * and assignment of cLocalizedString all go through take, which either borrows a pointer or copies
 * the characters, and FLOC formats into such an owned copy.
 */
#include "gui/GuiValues.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Orvo {

namespace {

float clampInto(float v, float low, float high) {
    if (v < low) return low;
    if (v > high) return high;
    return v;
}

}  // namespace

void GetNearestPoints(const sGuiRectangle& r1, const sGuiRectangle& r2, sGuiVec2& p1, sGuiVec2& p2) {
    const sGuiVec2 centre(r1.x + r1.width * 0.5f, r1.y + r1.height * 0.5f);
    // With r1 at (0, 0) and r2 at (20, 0), both 10 by 10, the centre (5, 5) gives p2 = (20, 5) and
    // then p1 = (10, 5).
    p2 = sGuiVec2(clampInto(centre.x, r2.x, r2.x + r2.width), clampInto(centre.y, r2.y, r2.y + r2.height));
    p1 = sGuiVec2(clampInto(p2.x, r1.x, r1.x + r1.width), clampInto(p2.y, r1.y, r1.y + r1.height));
}

cLocalizedString::cLocalizedString(const char* text, bool owned) { take(text, owned); }

cLocalizedString::cLocalizedString(const cLocalizedString& o) { take(o.mText, o.mOwned); }

cLocalizedString& cLocalizedString::operator=(const cLocalizedString& o) {
    // Self-assignment has to stop here, as the delete below would free the very text that take
    // copies.
    if (this == &o) return *this;
    if (mOwned) delete[] mText;
    mText = nullptr;
    take(o.mText, o.mOwned);
    return *this;
}

cLocalizedString::~cLocalizedString() {
    if (mOwned) delete[] mText;
}

void cLocalizedString::take(const char* text, bool owned) {
    mOwned = owned;
    if (!owned || !text) {
        mText = text;
        return;
    }
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    mText = copy;
}

cLocalizedString FLOC(const char* format, ...) {
    static char buffer[4096];
    buffer[0] = 0;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return cLocalizedString(buffer, true);
}

}  // namespace Orvo
