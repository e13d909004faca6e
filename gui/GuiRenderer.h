// The GUI's immediate-mode 2D renderer: a projection and a modelview stack,
// a current shader material, two colours and a scissor. Widgets draw only
// through this interface; cGuiRendererGLES20 implements it.
#pragma once

#include "gui/GuiValues.h"

#include <cstdint>

namespace Orvo {

class cImage;
class cGuiShader;

namespace eGuiTransform {
enum Enum : int32_t { Modelview = 0, Projection = 1 };
}

namespace eGuiPrimitive {
enum Enum : int32_t { Points = 0, Lines = 1, LineStrip = 2, Triangles = 3, TriangleStrip = 4, Quads = 5 };
}

// Which parts a vertex holds, in this order in memory: xy, xyz, colour, uv, uv2.
namespace eGuiVertexFormat {
enum Enum : int32_t {
    PositionXYZ = 0x1,  // 3 floats
    PositionXY = 0x2,   // 2 floats
    Color = 0x4,        // 4 unsigned bytes R, G, B, A, normalised
    TexCoord0 = 0x8,    // 2 floats
    TexCoord1 = 0x10,   // 2 floats; refused by the GLES2 renderer
    // The two formats widgets use.
    XY_UV = PositionXY | TexCoord0,                // 10: 16 bytes
    XY_Color_UV = PositionXY | Color | TexCoord0,  // 14: 20 bytes
};
}

class cGuiRenderer {
public:
    cGuiRenderer() = default;
    cGuiRenderer(const cGuiRenderer&) = delete;
    cGuiRenderer& operator=(const cGuiRenderer&) = delete;
    virtual ~cGuiRenderer() = default;

    // New, unloaded resources of the renderer's own kind.
    virtual cImage* createImage(const char* name) = 0;
    virtual cGuiShader* createShader(const char* name) = 0;

    virtual void begin(const sGuiRectanglei& viewport, const sGuiVec2& size,
                       eGuiViewportOrientation::Enum orientation) = 0;
    // Restores the viewport and state of begin() (after a 3D scene), keeping the transforms.
    virtual void reset() = 0;
    virtual void end() = 0;
    virtual void clearScreen(float r, float g, float b, float a) = 0;

    virtual void setTransform(eGuiTransform::Enum kind, const sGuiTransform& t) = 0;
    // top = top × t (t applies first).
    virtual void mulTransform(eGuiTransform::Enum kind, const sGuiTransform& t) = 0;
    virtual void pushTransform(eGuiTransform::Enum kind) = 0;
    virtual void popTransform(eGuiTransform::Enum kind) = 0;

    // Null turns the scissor off; otherwise window pixels, origin lower left.
    virtual void setScissor(const sGuiRectanglei* rect) = 0;
    virtual void setShader(cGuiShader* shader, bool force) = 0;
    virtual void invalidateShader() = 0;
    virtual void setLayerImage(int layer, cImage* image) = 0;
    virtual void setColor(float r, float g, float b, float a) = 0;
    virtual void setColor2(float r, float g, float b, float a) = 0;

    virtual void draw(eGuiPrimitive::Enum primitive, const void* vertices, unsigned vertexCount, int format) = 0;
    virtual void draw(eGuiPrimitive::Enum primitive, const void* vertices, unsigned vertexCount, int format,
                      const unsigned short* indices, unsigned indexCount) = 0;

    virtual void uploadShaderData() {}
    // 0x1: no GL draw calls (state is still set); 0x2: 3D viewports draw a grey placeholder.
    virtual void setFlags(int flags) = 0;
    virtual int getFlags() = 0;
    // After a loss of the graphics context.
    virtual void onDeviceReset() {}
};

}  // namespace Orvo
