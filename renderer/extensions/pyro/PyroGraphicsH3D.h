// The particle kit's graphics device for 3D scenes: textures, the kit's vertex buffer and its quad
// draws go through the renderer's render device (gRDI) and its pending state, so the next draw
// commits what the kit set. The particle-effect extension owns one; main (GL) thread only.
#pragma once

#include "kits/pyro/PyroGraphics.h"

#include <cstdint>
#include <vector>

namespace Heron3D {
class TextureResource;
}

namespace PyroParticles {

class CGraphics_H3D;

// The kit's vertex buffer: a kept copy (the kit's checked memory buffer) and a device vertex buffer,
// in client memory except on GPUs that draw better from GL buffers ("Mali-400 MP").
class CVertexBuffer_H3D : public PyroGraphics::CVertexBufferMemory {
public:
    CVertexBuffer_H3D(CGraphics_H3D* owner, uint32_t vertices, uint32_t vertexSize, uint32_t format);
    ~CVertexBuffer_H3D() override;

    // Copies into the kept copy (refused, -1, when the range lies outside the buffer), then into a GL
    // device buffer at the same offset; a client-memory device buffer draws from the kept copy itself.
    int CopyBufferSubData(const void* source, uint32_t offset, uint32_t bytes, uint32_t flags) override;

    uint32_t getDeviceBuffer() const { return _deviceBuffer; }
    bool isClientMemory() const { return _clientMemory; }
    // After a context loss: a GL buffer is made anew from the kept copy; client memory needs nothing.
    void recreate();
    // The adaptor is going away: the buffer no longer reports to it.
    void detach() { _owner = nullptr; }

private:
    CGraphics_H3D* _owner;
    uint32_t _deviceBuffer = 0;
    bool _clientMemory = true;
};

class CTexture_H3D : public PyroGraphics::ITexture {
public:
    // A 2D RGBA8 device texture of the bitmap's size with its pixels as level 0.
    CTexture_H3D(const PyroGraphics::CBitmap& bitmap, bool generateMips);
    ~CTexture_H3D() override;
    // After a context loss the device has forgotten the GL name already: nothing to do.
    int Invalidate() override { return 0; }

    uint32_t getDeviceTexture() const { return _deviceTexture; }

private:
    uint32_t _deviceTexture = 0;
};

class CIndexBuffer_H3D : public PyroGraphics::IIndexBuffer {
public:
    explicit CIndexBuffer_H3D(uint32_t indices) : _indices(indices) {}
    int Restore() override { return 0; }
    int Invalidate() override { return 0; }
    int Lock() override { return 0; }
    int Unlock() override { return 0; }
    uint16_t* GetBuffer() override { return _indices.empty() ? nullptr : _indices.data(); }

private:
    std::vector<uint16_t> _indices;
};

class CGraphics_H3D : public PyroGraphics::IDevice {
public:
    // Sampler states of particle textures: wrapping on every axis, bilinear or point filtering.
    static const uint32_t kSamplerBilinear = 0x2A0;
    static const uint32_t kSamplerPoint = 0x2A2;

    CGraphics_H3D() = default;
    ~CGraphics_H3D() override;
    CGraphics_H3D(const CGraphics_H3D&) = delete;
    CGraphics_H3D& operator=(const CGraphics_H3D&) = delete;

    int SetBlendFunc(int source, int destination) override;
    int CreateVertexBuffer2(PyroGraphics::IVertexBuffer2** buffer, uint32_t vertices, uint32_t vertexSize,
                            uint32_t format, uint32_t flags) override;
    int CreateIndexBuffer(PyroGraphics::IIndexBuffer** buffer, uint32_t format, uint32_t indices,
                          uint32_t flags) override;
    int CreateTexture(PyroGraphics::ITexture** texture, PyroGraphics::CBitmap* bitmap, uint32_t flags) override;
    int CreateBitmap(PyroGraphics::CBitmap** bitmap, uint8_t* pixels, uint32_t width, uint32_t height,
                     uint32_t kind) override;
    int SetWorldMatrix(const float matrix[4][4]) override { return 0; }
    // Binds to texture unit 0 whatever the stage. Null (untextured quads follow) binds the white
    // default texture, so that no earlier particle texture shows through.
    int SetTexture(uint32_t stage, PyroGraphics::ITexture* texture) override;
    // Draws with the renderer's shared quad index buffer; -1 (nothing drawn) when the quads lie
    // outside the vertex buffer or the index buffer.
    int RenderQuads2(PyroGraphics::IVertexBuffer2* buffer, uint32_t firstQuad, uint32_t quads, uint32_t flags) override;
    bool IsRGBA() override { return true; }

    // Every GL vertex buffer made anew from its kept copy (the device has dropped all GL names).
    void handleContextReset();

    void setPointFilter(bool enabled) { _pointFilter = enabled; }
    bool getPointFilter() const { return _pointFilter; }
    int getSourceBlend() const { return _srcBlend; }
    int getDestBlend() const { return _dstBlend; }
    const std::vector<CVertexBuffer_H3D*>& getVertexBuffers() const { return _vertexBuffers; }

    // Called by a vertex buffer's destructor.
    void forgetVertexBuffer(CVertexBuffer_H3D* buffer);

private:
    // The renderer factor of a kit blend code; -1 when the renderer has none.
    static int mapBlend(int kitCode);
    void reportBlend(int kitCode);

    int _srcBlend = 1;
    int _dstBlend = 1;
    bool _pointFilter = false;
    std::vector<CVertexBuffer_H3D*> _vertexBuffers;  // not owned
    std::vector<int> _reportedBlendCodes;            // unsupported codes already logged
    Heron3D::TextureResource* _whiteTexture = nullptr;
};

}  // namespace PyroParticles
