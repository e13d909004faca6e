// Small pieces the standard widgets share: loading their images and fonts
// through the GUI manager, making their material current, rounding sizes
// down to even numbers and the textured quad they draw as a strip.
#pragma once

#include "gui/GuiRenderer.h"
#include "gui/GuiValues.h"

#include <cmath>

namespace Orvo {

class cFont;
class cImage;
class cWidget;

namespace widgetsupport {

// Loaded (must-load) through the manager; null without a manager or name, or
// when the name belongs to a resource of another type.
cImage* loadImage(const char* name);
cFont* loadFont(const char* name);

// Makes the widget's material (or the global one) current.
void useMaterial(cGuiRenderer* renderer, const cWidget* widget);

inline float floorEven(float v) { return std::floor(v / 2.0f) * 2.0f; }
inline sGuiVec2 floorEven(const sGuiVec2& v) { return sGuiVec2(floorEven(v.x), floorEven(v.y)); }

// One triangle strip (format 10) from (0, 0) to (w, h): u from u0 to u1,
// v from vBottom at the bottom to vTop at the top.
void drawTexturedStrip(cGuiRenderer* renderer, float w, float h, float u0, float u1, float vBottom, float vTop);

}  // namespace widgetsupport
}  // namespace Orvo
