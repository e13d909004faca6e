/*
 * Draws GUI geometry straight from client memory with OpenGL ES 2. A frame starts with begin,
 * which resets the transform stacks and the GL state; transforms and colours are then only stored,
 * and each draw with a valid shader uploads them before it binds its vertex arrays. The requested
 * shader is what the caller wants, the current one is what GL is believed to have in use, and a
 * draw switches when they differ. The attribute mask likewise mirrors which arrays GL has enabled,
 * so code that changes either behind this class must be followed by reset or invalidateShader.
 */
#include "gui/gles2/GuiRendererGLES20.h"

#include "Core/diagnostics/Logger.h"
#include "gui/gles2/ImageGLES2.h"
#include "gui/resources/Image.h"
#include "renderer/device/GLDispatch.h"

#include <algorithm>

namespace Orvo {

namespace {

using h3dGL::gl;

// These are GL attribute locations and also bit positions in the attribute mask. The vertex
// shader's inputs have to be bound to the same numbers.
const int kAttrPosition = 0;
const int kAttrColor = 2;
const int kAttrTexCoord0 = 3;
const int kAttributeCount = 5;

GLenum glPrimitive(eGuiPrimitive::Enum primitive) {
    switch (primitive) {
        case eGuiPrimitive::Points: return GL_POINTS;
        case eGuiPrimitive::Lines: return GL_LINES;
        case eGuiPrimitive::LineStrip: return GL_LINE_STRIP;
        case eGuiPrimitive::TriangleStrip: return GL_TRIANGLE_STRIP;
        default: return GL_TRIANGLES;  // triangles, quads (as two triangles each) and anything unknown
    }
}

// Bytes per vertex, with the fields packed in this order and floats of 4 bytes. Format 10 (xy, uv)
// gives 8 + 8 = 16. The second texture coordinates count although no array is bound for them,
// since they still take room between vertices.
unsigned strideOf(int format) {
    unsigned stride = 0;
    if (format & eGuiVertexFormat::PositionXY) stride += 8;
    if (format & eGuiVertexFormat::PositionXYZ) stride += 12;
    if (format & eGuiVertexFormat::Color) stride += 4;
    if (format & eGuiVertexFormat::TexCoord0) stride += 8;
    if (format & eGuiVertexFormat::TexCoord1) stride += 8;
    return stride;
}

}  // namespace

cGuiRendererGLES20::cGuiRendererGLES20()
    : mQuadIndices(kMaxQuads * 6), mDummyColors(kMaxQuads, 0xFFFFFFFFu), mProjection(1), mModelview(1) {
    // The quad indices are the same for every draw, so they are built once. They are 16 bits wide,
    // which limits kMaxQuads to 16384 (the last index is then 65535).
    for (unsigned k = 0; k < kMaxQuads; ++k) {
        unsigned short* q = &mQuadIndices[k * 6];
        const unsigned short base = static_cast<unsigned short>(k * 4);
        // Corners come as lower left, lower right, upper left, upper right. The triangles 0 1 2
        // and 3 2 1 share the diagonal and have the same winding; the second quad gets 4 5 6 7 6
        // 5.
        q[0] = base;
        q[1] = base + 1;
        q[2] = base + 2;
        q[3] = base + 3;
        q[4] = base + 2;
        q[5] = base + 1;
    }
}

cGuiRendererGLES20::~cGuiRendererGLES20() = default;

cImage* cGuiRendererGLES20::createImage(const char* name) { return new cImageGLES2(name); }

cGuiShader* cGuiRendererGLES20::createShader(const char* name) { return new cGuiShaderGLES20(name); }

void cGuiRendererGLES20::begin(const sGuiRectanglei& viewport, const sGuiVec2& size,
                               eGuiViewportOrientation::Enum orientation) {
    mViewport[0] = viewport.x;
    mViewport[1] = viewport.y;
    mViewport[2] = viewport.width;
    mViewport[3] = viewport.height;
    mSize = size;
    mOrientation = orientation;
    // Orientations 2 and 3 exchange width and height, here for the projection and in applyState
    // for the viewport. The two tests must stay alike.
    const bool swapped = orientation == 2 || orientation == 3;
    const float sx = swapped ? size.y : size.x;
    const float sy = swapped ? size.x : size.y;
    // Both stacks go back to a single entry, so pushes left open in an earlier frame do not carry
    // over.
    mModelview.assign(1, sGuiTransform::identity());
    // Maps 0..sx and 0..sy to GL's -1..1 with the origin at the lower left: for a width of 800, x
    // = 200 becomes 200 * 2 / 800 - 1 = -0.5. Both sizes must be non-zero.
    mProjection.assign(1, sGuiTransform(2.0f / sx, 0, -1, 0, 2.0f / sy, -1));
    applyState();
}

// Leaves the transform stacks, the colours and the requested shader alone, so drawing can go on in
// mid frame after other code has used GL.
void cGuiRendererGLES20::reset() { applyState(); }

void cGuiRendererGLES20::applyState() {
    const bool swapped = mOrientation == 2 || mOrientation == 3;
    gl.Viewport(mViewport[0], mViewport[1], swapped ? mViewport[3] : mViewport[2],
                swapped ? mViewport[2] : mViewport[3]);
    // A 3D scene drawn before may leave its buffers and target bound: client
    // arrays need no buffer bound, and the GUI draws into the window.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    gl.LineWidth(1.0f);
    // Blending itself is off at this point; the function is set so that enabling it later gives
    // ordinary alpha blending.
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.ActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < kAttributeCount; ++i) gl.DisableVertexAttribArray(i);
    // Matches the arrays just disabled. The cleared current shader makes the next draw begin the
    // requested one again, whatever program other code left in use.
    mAttributeMask = 0;
    mCurrent = nullptr;
}

void cGuiRendererGLES20::clearScreen(float r, float g, float b, float a) {
    gl.ClearColor(r, g, b, a);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

// Null for any other kind, which makes the set, multiply, push and pop calls do nothing.
std::vector<sGuiTransform>* cGuiRendererGLES20::stack(eGuiTransform::Enum kind) {
    if (kind == eGuiTransform::Modelview) return &mModelview;
    if (kind == eGuiTransform::Projection) return &mProjection;
    return nullptr;
}

sGuiTransform cGuiRendererGLES20::getTransform(eGuiTransform::Enum kind) const {
    const std::vector<sGuiTransform>* s =
        kind == eGuiTransform::Modelview ? &mModelview : kind == eGuiTransform::Projection ? &mProjection : nullptr;
    return s && !s->empty() ? s->back() : sGuiTransform::identity();
}

void cGuiRendererGLES20::setTransform(eGuiTransform::Enum kind, const sGuiTransform& t) {
    std::vector<sGuiTransform>* s = stack(kind);
    if (!s) return;
    if (s->empty()) s->push_back(t);
    else s->back() = t;
}

void cGuiRendererGLES20::mulTransform(eGuiTransform::Enum kind, const sGuiTransform& t) {
    std::vector<sGuiTransform>* s = stack(kind);
    if (!s) return;
    if (s->empty()) s->push_back(t);
    else s->back() *= t;
}

// Duplicates the top, so a following mulTransform builds on the parent's transform and the
// matching pop brings the parent's back.
void cGuiRendererGLES20::pushTransform(eGuiTransform::Enum kind) {
    std::vector<sGuiTransform>* s = stack(kind);
    if (!s) return;
    s->push_back(s->empty() ? sGuiTransform::identity() : s->back());
}

void cGuiRendererGLES20::popTransform(eGuiTransform::Enum kind) {
    std::vector<sGuiTransform>* s = stack(kind);
    // The bottom entry stays: an unbalanced pop must not leave the stack without a top.
    if (!s || s->size() <= 1) return;
    s->pop_back();
}

void cGuiRendererGLES20::setScissor(const sGuiRectanglei* rect) {
    if (!rect) {
        gl.Disable(GL_SCISSOR_TEST);
        return;
    }
    // GL takes this box in window pixels from the lower left corner; neither the transforms nor
    // the viewport apply to it. A negative width or height is a GL error and leaves the old box in
    // place.
    gl.Scissor(rect->x, rect->y, rect->width, rect->height);
    gl.Enable(GL_SCISSOR_TEST);
}

void cGuiRendererGLES20::setShader(cGuiShader* shader, bool force) {
    // A shader of another class becomes null here, and draws then put out nothing until a usable
    // one is set.
    mRequested = dynamic_cast<cGuiShaderGLES20*>(shader);
    // Force begins the shader again even when it is already current.
    if (force || mRequested != mCurrent) switchShader();
}

void cGuiRendererGLES20::switchShader() {
    // The old shader ends before the new one begins. After applyState or invalidateShader there is
    // no current shader, so the end call is skipped.
    if (mCurrent) cGuiShaderGLES20::end();
    if (mRequested) mRequested->begin();
    mCurrent = mRequested;
}

void cGuiRendererGLES20::invalidateShader() {
    // Makes the next draw begin the requested shader again, even if it is the same one.
    mCurrent = nullptr;
    // The arrays the mask remembers point at client memory of earlier draws:
    // turn them off so that what GL has enabled matches the empty mask.
    setAttributeMask(0);
}

void cGuiRendererGLES20::setLayerImage(int layer, cImage* image) {
    gl.ActiveTexture(GL_TEXTURE0 + layer);
    gl.BindTexture(GL_TEXTURE_2D, image ? image->getTextureName() : 0);
    // Unit 0 stays the active one between calls, as applyState leaves it, so a texture bound
    // elsewhere without choosing a unit lands on layer 0.
    if (layer != 0) gl.ActiveTexture(GL_TEXTURE0);
}

// Only stored: the colour reaches GL with the next draw, as a uniform of the shader in use, and is
// separate from the vertex colours.
void cGuiRendererGLES20::setColor(float r, float g, float b, float a) {
    mColor[0] = r;
    mColor[1] = g;
    mColor[2] = b;
    mColor[3] = a;
}

void cGuiRendererGLES20::setColor2(float r, float g, float b, float a) {
    mColor2[0] = r;
    mColor2[1] = g;
    mColor2[2] = b;
    mColor2[3] = a;
}

// Uniforms go to the program in use and are kept per program, so this has to run after the shader
// switch and is repeated for each draw. A negative location means the shader lacks that uniform.
void cGuiRendererGLES20::uploadShaderData() {
    cGuiShaderGLES20* shader = mCurrent.get();
    if (!shader) return;
    if (shader->getTransformLocation() >= 0) {
        // In this order a point goes through the modelview first and the projection second.
        const sGuiTransform t = getTransform(eGuiTransform::Projection) * getTransform(eGuiTransform::Modelview);
        float m[16] = {0};
        // GL expects columns one after the other, so x' = a * x + b * y + tx is spread over
        // elements 0, 4 and 12, and y' over 1, 5 and 13.
        m[0] = t.a;
        m[4] = t.b;
        m[12] = t.tx;
        m[1] = t.c;
        m[5] = t.d;
        m[13] = t.ty;
        m[10] = 1;
        m[15] = 1;
        gl.UniformMatrix4fv(shader->getTransformLocation(), 1, GL_FALSE, m);
    }
    if (shader->getColorLocation() >= 0) gl.Uniform4fv(shader->getColorLocation(), 1, mColor);
    if (shader->getColor2Location() >= 0) gl.Uniform4fv(shader->getColor2Location(), 1, mColor2);
}

void cGuiRendererGLES20::setAttributeMask(int mask) {
    for (int i = 0; i < kAttributeCount; ++i) {
        const int bit = 1 << i;
        // Only bits that differ cost a GL call: going from mask 9 (position, uv) to 13 enables
        // just attribute 2. This works only while the stored mask agrees with GL.
        if ((mask & bit) == (mAttributeMask & bit)) continue;
        if (mask & bit) gl.EnableVertexAttribArray(i);
        else gl.DisableVertexAttribArray(i);
    }
    mAttributeMask = mask;
}

// GL keeps the pointers and reads through them at the draw call, so the vertices must stay alive
// until then. For format 10 the position lies at offset 0 and the uv at offset 8, with a stride of
// 16.
void cGuiRendererGLES20::bindAttributes(const unsigned char* vertices, int format, bool dummyColors) {
    const GLsizei stride = static_cast<GLsizei>(strideOf(format));
    unsigned offset = 0;
    int mask = 0;
    // With both position bits set the three-component form wins, while the offset below still
    // counts both, as strideOf does.
    if (format & eGuiVertexFormat::PositionXYZ) {
        gl.VertexAttribPointer(kAttrPosition, 3, GL_FLOAT, GL_FALSE, stride, vertices);
        mask |= 1 << kAttrPosition;
    } else if (format & eGuiVertexFormat::PositionXY) {
        gl.VertexAttribPointer(kAttrPosition, 2, GL_FLOAT, GL_FALSE, stride, vertices);
        mask |= 1 << kAttrPosition;
    }
    if (format & eGuiVertexFormat::PositionXY) offset += 8;
    if (format & eGuiVertexFormat::PositionXYZ) offset += 12;
    if (format & eGuiVertexFormat::Color) {
        // Normalized: a byte of 255 reaches the shader as 1.0.
        gl.VertexAttribPointer(kAttrColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, vertices + offset);
        mask |= 1 << kAttrColor;
        offset += 4;
    } else if (dummyColors) {
        // Stride 0 means tightly packed, so each vertex takes the next 4-byte opaque white entry.
        gl.VertexAttribPointer(kAttrColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, mDummyColors.data());
        mask |= 1 << kAttrColor;
    } else {
        // With the array off GL reads the attribute's constant, black by default.
        gl.VertexAttrib4f(kAttrColor, 1, 1, 1, 1);
    }
    if (format & eGuiVertexFormat::TexCoord0) {
        gl.VertexAttribPointer(kAttrTexCoord0, 2, GL_FLOAT, GL_FALSE, stride, vertices + offset);
        mask |= 1 << kAttrTexCoord0;
    }
    // Also turns off arrays that an earlier format used and this one lacks; GL would otherwise go
    // on reading through their old pointers.
    setAttributeMask(mask);
}

void cGuiRendererGLES20::draw(eGuiPrimitive::Enum primitive, const void* vertices, unsigned vertexCount,
                              int format) {
    drawImpl(primitive, vertices, vertexCount, format, nullptr, 0);
}

void cGuiRendererGLES20::draw(eGuiPrimitive::Enum primitive, const void* vertices, unsigned vertexCount,
                              int format, const unsigned short* indices, unsigned indexCount) {
    // The message does not stop the draw: the indices are then taken as a plain triangle list.
    if (primitive == eGuiPrimitive::Quads)
        cLogger::logInternal(eLogSeverity::CodeError, "Quads are for nonindexed rendering only");
    drawImpl(primitive, vertices, vertexCount, format, indices, indexCount);
}

void cGuiRendererGLES20::drawImpl(eGuiPrimitive::Enum primitive, const void* vertices, unsigned vertexCount,
                                  int format, const unsigned short* indices, unsigned indexCount) {
    if (format & eGuiVertexFormat::TexCoord1)
        cLogger::logInternal(eLogSeverity::CodeError, "Tex1 texcoords not available");
    // Also catches the case where applyState or invalidateShader cleared the current shader after
    // setShader was called.
    if (mRequested != mCurrent) switchShader();
    if (!mRequested || !mRequested->isValid()) return;
    uploadShaderData();
    // Client arrays at null would be read by GL as memory at address 0.
    if (!vertices || vertexCount == 0) return;

    const unsigned char* bytes = static_cast<const unsigned char*>(vertices);
    // Vertices without a colour read white from the dummy array up to this count; above it they
    // get the constant white attribute.
    const bool dummyColors = !(format & eGuiVertexFormat::Color) && vertexCount <= kMaxDummyColorVertices;
    if (!(format & eGuiVertexFormat::Color) && !dummyColors)
        cLogger::logInternal(eLogSeverity::CodeError, "Vertex Count is too high for using dummycolors");
    bindAttributes(bytes, format, dummyColors);
    // With this bit set, shader, uniforms and arrays are all prepared but no primitive is sent.
    if (mFlags & 0x1) return;

    if (indices) {
        // The index pointer is a client address, which holds only while no element buffer is
        // bound, as applyState leaves it.
        gl.DrawElements(glPrimitive(primitive), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
        return;
    }
    if (primitive != eGuiPrimitive::Quads) {
        gl.DrawArrays(glPrimitive(primitive), 0, static_cast<GLsizei>(vertexCount));
        return;
    }
    // The index list covers kMaxQuads quads: longer runs go in batches, each
    // with the arrays moved to its first vertex.
    const unsigned quads = vertexCount / 4;
    const unsigned stride = strideOf(format);
    // Vertices beyond the last full group of four are ignored, so 10 vertices give 2 quads. A run
    // of kMaxQuads + 10 quads takes two draws, the second with 10.
    for (unsigned first = 0; first < quads; first += kMaxQuads) {
        const unsigned n = std::min(kMaxQuads, quads - first);
        // The indices start at 0 in each batch, so the arrays have to move instead. Passing false
        // gives later batches the constant white when the format has no colour.
        if (first > 0) bindAttributes(bytes + static_cast<size_t>(first) * 4 * stride, format, false);
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, mQuadIndices.data());
    }
}

}  // namespace Orvo
