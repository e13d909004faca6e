// The particle kit's graphics device for the 2D GUI, over OpenGL ES 2.0 with
// client-side vertex and index arrays: one shared index list of quads serves
// every draw, and vertex data goes from the kit's memory to the draw call.
#pragma once

#include "kits/pyro/PyroGraphics.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PyroParticles {

class CTexture_OGL : public PyroGraphics::ITexture {
public:
    explicit CTexture_OGL(uint32_t name) : mName(name) {}
    ~CTexture_OGL() override;
    int Invalidate() override {
        mName = 0;
        return 0;
    }
    uint32_t GetName() const { return mName; }

private:
    uint32_t mName = 0;
};

class CVertexBuffer_OGL : public PyroGraphics::CVertexBufferMemory {
public:
    CVertexBuffer_OGL(uint32_t vertices, uint32_t stride, uint32_t format) : CVertexBufferMemory(vertices, stride, format) {}
};

class CIndexBuffer_OGL : public PyroGraphics::IIndexBuffer {
public:
    explicit CIndexBuffer_OGL(uint32_t count) : mData(count, 0) {}
    int Restore() override { return 0; }
    int Invalidate() override { return 0; }
    int Lock() override { return 0; }
    int Unlock() override { return 0; }
    uint16_t* GetBuffer() override { return mData.data(); }
    size_t GetCount() const { return mData.size(); }

private:
    std::vector<uint16_t> mData;
};

class CGraphics_OGL : public PyroGraphics::IDevice {
public:
    // With the shared index list for `quads` quads.
    explicit CGraphics_OGL(uint32_t quads);
    ~CGraphics_OGL() override;
    CGraphics_OGL(const CGraphics_OGL&) = delete;
    CGraphics_OGL& operator=(const CGraphics_OGL&) = delete;

    int SetBlendFunc(int source, int destination) override;
    int CreateVertexBuffer2(PyroGraphics::IVertexBuffer2** buffer, uint32_t vertices, uint32_t vertexSize,
                            uint32_t format, uint32_t flags) override;
    int CreateIndexBuffer(PyroGraphics::IIndexBuffer** buffer, uint32_t format, uint32_t indices,
                          uint32_t flags) override;
    int CreateTexture(PyroGraphics::ITexture** texture, PyroGraphics::CBitmap* bitmap, uint32_t flags) override;
    int CreateBitmap(PyroGraphics::CBitmap** bitmap, uint8_t* pixels, uint32_t width, uint32_t height,
                     uint32_t kind) override;
    int SetWorldMatrix(const float matrix[4][4]) override { return 0; }
    int SetTexture(uint32_t stage, PyroGraphics::ITexture* texture) override;
    // Refuses (with a log line) quads outside the vertex buffer or the shared index list.
    int RenderQuads2(PyroGraphics::IVertexBuffer2* buffer, uint32_t firstQuad, uint32_t quads, uint32_t flags) override;
    bool IsRGBA() override { return true; }

    // Indices b, b + 2, b + 3, b, b + 1, b + 2 of quad i (b = 4 i); replaces the previous list.
    void CreateQuadIndexBuffer(uint32_t quads);
    uint32_t GetQuadCapacity() const { return mQuadIndices ? static_cast<uint32_t>(mQuadIndices->GetCount() / 6) : 0; }
    // The image bound for untextured runs (their vertex colours then draw as they are).
    void SetWhiteTexture(uint32_t name) { mWhiteTexture = name; }

private:
    bool mNoTexture[8] = {true, true, true, true, true, true, true, true};
    CIndexBuffer_OGL* mQuadIndices = nullptr;
    uint32_t mWhiteTexture = 0;
};

}  // namespace PyroParticles
