// The GUI renderer over OpenGL ES 2.0: client-side vertex arrays, a built-in
// index list for quads and a built-in array of white vertex colours. It keeps
// no GPU objects of its own, so a context loss costs it nothing.
#pragma once

#include "gui/GuiRenderer.h"
#include "gui/gles2/GuiShaderGLES20.h"

#include <vector>

namespace Orvo {

class cGuiRendererGLES20 : public cGuiRenderer {
public:
    static constexpr unsigned kMaxQuads = 4096;
    static constexpr unsigned kMaxDummyColorVertices = 4095;

    cGuiRendererGLES20();
    ~cGuiRendererGLES20() override;

    cImage* createImage(const char* name) override;
    cGuiShader* createShader(const char* name) override;

    void begin(const sGuiRectanglei& viewport, const sGuiVec2& size,
               eGuiViewportOrientation::Enum orientation) override;
    void reset() override;
    void end() override {}
    void clearScreen(float r, float g, float b, float a) override;

    void setTransform(eGuiTransform::Enum kind, const sGuiTransform& t) override;
    void mulTransform(eGuiTransform::Enum kind, const sGuiTransform& t) override;
    void pushTransform(eGuiTransform::Enum kind) override;
    void popTransform(eGuiTransform::Enum kind) override;

    void setScissor(const sGuiRectanglei* rect) override;
    void setShader(cGuiShader* shader, bool force) override;
    void invalidateShader() override;
    void setLayerImage(int layer, cImage* image) override;
    void setColor(float r, float g, float b, float a) override;
    void setColor2(float r, float g, float b, float a) override;

    void draw(eGuiPrimitive::Enum primitive, const void* vertices, unsigned vertexCount, int format) override;
    void draw(eGuiPrimitive::Enum primitive, const void* vertices, unsigned vertexCount, int format,
              const unsigned short* indices, unsigned indexCount) override;

    void uploadShaderData() override;
    void setFlags(int flags) override { mFlags = flags; }
    int getFlags() override { return mFlags; }

    // The top of a stack (the identity for a kind that is no stack).
    sGuiTransform getTransform(eGuiTransform::Enum kind) const;
    cGuiShaderGLES20* getCurrentShader() const { return mCurrent.get(); }
    int getAttributeMask() const { return mAttributeMask; }

private:
    std::vector<sGuiTransform>* stack(eGuiTransform::Enum kind);
    void switchShader();
    void applyState();
    void drawImpl(eGuiPrimitive::Enum primitive, const void* vertices, unsigned vertexCount, int format,
                  const unsigned short* indices, unsigned indexCount);
    // Points the attributes at `vertices` and enables what the format needs;
    // without colours in the vertices, the white array or (too many vertices) a white constant.
    void bindAttributes(const unsigned char* vertices, int format, bool dummyColors);
    void setAttributeMask(int mask);

    shared_ptr<cGuiShaderGLES20> mCurrent;
    shared_ptr<cGuiShaderGLES20> mRequested;
    std::vector<unsigned short> mQuadIndices;  // 6 per quad, for kMaxQuads quads
    std::vector<uint32_t> mDummyColors;        // opaque white, kMaxQuads entries
    std::vector<sGuiTransform> mProjection;
    std::vector<sGuiTransform> mModelview;
    int32_t mViewport[4] = {0, 0, 0, 0};
    sGuiVec2 mSize;
    int32_t mOrientation = 0;
    float mColor[4] = {1, 1, 1, 1};
    float mColor2[4] = {1, 1, 1, 1};
    int32_t mAttributeMask = 0;
    int32_t mFlags = 0;
};

}  // namespace Orvo
