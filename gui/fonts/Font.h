// The interface labels and buttons draw text through: a font turns a string
// of bytes (0-255, no multi-byte decoding) into textured quads over one image.
#pragma once

#include "gui/resources/GuiResource.h"

namespace Orvo {

class cGuiRenderer;
class cImage;

// One corner of a character quad (vertex format 10: xy, uv). Every character
// gives four: lower left, lower right, upper left, upper right.
struct sFontVertex {
    float x, y, u, v;
};

class cFont : public cGuiResource {
public:
    using cGuiResource::cGuiResource;

    // Width of the first `count` bytes of `text`.
    virtual int getWidth(const char* text, unsigned count) const = 0;
    virtual int getHeight() const = 0;
    virtual int getRowSpacing() const = 0;
    // Index of the character under x (from the text's left edge), or the text's length.
    virtual int getStringIndexAt(const char* text, int x) const;
    // Draws 4 vertices per byte of `text` as quads with format 10; returns 0.
    virtual int drawString(cGuiRenderer* renderer, const char* text);
    // Fills vertexCount / 4 quads for the first bytes of `text`.
    virtual void processString(const char* text, sFontVertex* vertices, unsigned vertexCount) const = 0;
    virtual cImage* getImage() const = 0;
};

}  // namespace Orvo
