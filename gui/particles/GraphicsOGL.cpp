/*
 * Lets the particle kit draw through OpenGL ES 2.0, turning its blend codes, bitmaps and quad runs
 * into GL calls. The constructor builds one index list, and RenderQuads2() draws a run by starting
 * at the right place in it, with vertices read straight from the buffer's memory. SetBlendFunc()
 * and SetTexture() set state that the next RenderQuads2() draws with, so they come before it. The
 * shader program and its uniforms must already be in place, as nothing here sets them.
 */
#include "gui/particles/GraphicsOGL.h"

#include "Core/diagnostics/Logger.h"
#include "renderer/device/GLDispatch.h"

namespace PyroParticles {

namespace {

using h3dGL::gl;

// Codes are positions in the table: 4 gives GL_SRC_ALPHA and 5 GL_ONE_MINUS_SRC_ALPHA. On false,
// factor is left unchanged.
bool blendFactor(int code, GLenum& factor) {
    static const GLenum kFactors[] = {GL_ZERO,      GL_ONE,           GL_DST_COLOR,          GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                      GL_SRC_ALPHA_SATURATE};
    if (code < 0 || code > 8) return false;
    factor = kFactors[code];
    return true;
}

}  // namespace

CTexture_OGL::~CTexture_OGL() {
    if (mName) gl.DeleteTextures(1, &mName);
}

CGraphics_OGL::CGraphics_OGL(uint32_t quads) { CreateQuadIndexBuffer(quads); }

CGraphics_OGL::~CGraphics_OGL() { delete mQuadIndices; }

void CGraphics_OGL::CreateQuadIndexBuffer(uint32_t quads) {
    // 16384 quads have 65536 vertices, so the highest index is 65535, the last a uint16_t can
    // hold.
    if (quads > 16384) quads = 16384;  // 16-bit indices
    delete mQuadIndices;
    mQuadIndices = new CIndexBuffer_OGL(quads * 6);
    uint16_t* p = mQuadIndices->GetBuffer();
    for (uint32_t i = 0; i < quads; ++i) {
        // Quad 1 has b = 4 and gets 4, 6, 7 and 4, 5, 6: two triangles sharing the diagonal from
        // corner 0 to corner 2.
        const uint16_t b = static_cast<uint16_t>(4 * i);
        const uint16_t q[6] = {b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3),
                               b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)};
        for (int k = 0; k < 6; ++k) p[6 * i + k] = q[k];
    }
}

int CGraphics_OGL::SetBlendFunc(int source, int destination) {
    GLenum s = 0, d = 0;
    if (!blendFactor(source, s) || !blendFactor(destination, d)) return 0;
    gl.Enable(GL_BLEND);
    gl.BlendFunc(s, d);
    return 0;
}

int CGraphics_OGL::CreateVertexBuffer2(PyroGraphics::IVertexBuffer2** buffer, uint32_t vertices, uint32_t vertexSize,
                                       uint32_t format, uint32_t) {
    // The device keeps no pointer to the new buffer, so its release is up to the caller.
    if (!buffer) return -1;
    *buffer = new CVertexBuffer_OGL(vertices, vertexSize, format);
    return 0;
}

int CGraphics_OGL::CreateIndexBuffer(PyroGraphics::IIndexBuffer** buffer, uint32_t, uint32_t indices, uint32_t) {
    if (!buffer) return -1;
    *buffer = new CIndexBuffer_OGL(indices);
    return 0;
}

int CGraphics_OGL::CreateBitmap(PyroGraphics::CBitmap** bitmap, uint8_t* pixels, uint32_t width, uint32_t height,
                                uint32_t kind) {
    if (!bitmap) return -1;
    *bitmap = new PyroGraphics::CBitmap(pixels, width, height, kind);
    return 0;
}

int CGraphics_OGL::CreateTexture(PyroGraphics::ITexture** texture, PyroGraphics::CBitmap* bitmap, uint32_t) {
    if (!texture || !bitmap || !bitmap->mPixels || bitmap->mWidth == 0 || bitmap->mHeight == 0) return -1;
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(bitmap->mWidth), static_cast<GLsizei>(bitmap->mHeight),
                  0, GL_RGBA, GL_UNSIGNED_BYTE, bitmap->mPixels);
    // Only one level is uploaded, so the filter must be one without mipmaps.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    *texture = new CTexture_OGL(name);
    return 0;
}

int CGraphics_OGL::SetTexture(uint32_t stage, PyroGraphics::ITexture* texture) {
    if (stage >= 8) return -1;
    auto* t = static_cast<CTexture_OGL*>(texture);
    if (t) {
        gl.BindTexture(GL_TEXTURE_2D, t->GetName());
    } else if (stage == 0) {
        // Untextured quads draw their vertex colours: the white image, not the last texture.
        gl.BindTexture(GL_TEXTURE_2D, mWhiteTexture);
    }
    mNoTexture[stage] = t == nullptr;
    return 0;
}

int CGraphics_OGL::RenderQuads2(PyroGraphics::IVertexBuffer2* buffer, uint32_t firstQuad, uint32_t quads, uint32_t) {
    if (quads == 0) return 0;
    auto* vb = static_cast<CVertexBuffer_OGL*>(buffer);
    if (!vb) return -1;
    if (!vb->HoldsQuads(firstQuad, quads)) return -1;
    // Added in 64 bits, since in 32 bits a huge firstQuad would wrap round to a small sum. The
    // test also covers a missing index list, whose capacity is 0.
    if (static_cast<uint64_t>(firstQuad) + quads > GetQuadCapacity()) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                                   "Pyro: draw of %u quads from quad %u past the %u quads of the index list", quads,
                                   firstQuad, GetQuadCapacity());
        return -1;
    }
    const uint32_t format = vb->GetFormat();
    const GLsizei stride = static_cast<GLsizei>(vb->GetVertexSize());
    const uint8_t* p = vb->GetData();
    // offset walks one vertex in the fixed order of the tests below. With position, colour and
    // texture coordinates they start at 0, 12 and 16, 24 bytes in all.
    size_t offset = 0;
    bool enabled[4] = {false, false, false, false};
    auto attribute = [&](GLuint location, GLint size, GLenum type, GLboolean normalised) {
        gl.EnableVertexAttribArray(location);
        gl.VertexAttribPointer(location, size, type, normalised, stride, p + offset);
        enabled[location] = true;
    };
    if (format & PyroGraphics::eVertexFormat::Position) {
        attribute(0, 3, GL_FLOAT, GL_FALSE);
        offset += 12;
    }
    // W is stepped over: the attribute at 0 takes three floats.
    if (format & PyroGraphics::eVertexFormat::W) offset += 4;
    if (format & PyroGraphics::eVertexFormat::Normal) {
        attribute(1, 3, GL_FLOAT, GL_FALSE);
        offset += 12;
    }
    if (format & PyroGraphics::eVertexFormat::Colour) {
        attribute(2, 4, GL_UNSIGNED_BYTE, GL_TRUE);
        offset += 4;
    }
    if (format & PyroGraphics::eVertexFormat::TexCoords) {
        // Untextured runs leave this array off, yet the offset still moves past the coordinates.
        if (!mNoTexture[0]) attribute(3, 2, GL_FLOAT, GL_FALSE);
        offset += 8;
    }
    // The attributes point at the start of the buffer and the indices choose the quads: firstQuad
    // 2 starts at entry 12, whose index is 8.
    gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_SHORT,
                    mQuadIndices->GetBuffer() + 6 * static_cast<size_t>(firstQuad));
    // An array left on would make a later draw read this buffer, perhaps after it is freed.
    for (GLuint i = 0; i < 4; ++i) {
        if (enabled[i]) gl.DisableVertexAttribArray(i);
    }
    return 0;
}

}  // namespace PyroParticles
