// The graphics device the particle kit draws through. The host supplies it (the
// renderer's adaptor for 3D scenes, the GUI's for 2D particles); the kit only
// sets blend functions and textures, fills its vertex buffer and draws quads.
// Every call returns 0 for success and a negative value for failure.
#pragma once

#include <cstdint>
#include <vector>

namespace PyroParticles {
namespace PyroGraphics {

// Vertex format bits of CreateVertexBuffer2. Elements follow one another in
// this order within a vertex: position (3 floats), W (1 float, always 1),
// normal (3 floats, facing the viewer), colour (4 bytes), texture
// coordinates (2 floats).
struct eVertexFormat {
    enum Enum : uint32_t {
        Position = 0x1,
        W = 0x4,
        Normal = 0x10,
        Colour = 0x8,
        TexCoords = 0x10000,
    };
    // The kit's usual vertex: position, W, colour, uv; 28 bytes.
    static const uint32_t kDefault = Position | W | Colour | TexCoords;
    static const uint32_t kKnownBits = Position | W | Normal | Colour | TexCoords;
};

// Byte size of one vertex of the given format (0 for unknown bits or no position).
uint32_t VertexSize(uint32_t format);

// Blend factor codes of SetBlendFunc, for the source and the destination alike.
struct eBlend {
    enum Enum {
        Zero = 0,
        One = 1,
        DestColour = 2,
        InvDestColour = 3,
        SrcAlpha = 4,
        InvSrcAlpha = 5,
        DestAlpha = 6,
        InvDestAlpha = 7,
        SrcAlphaSaturate = 8,
    };
};

// A plain image record: the kit builds one per shape frame through
// CreateBitmap, passes it to CreateTexture and then deletes the record and its
// pixels (the record never owns them).
class CBitmap {
public:
    CBitmap(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t kind)
        : mPixels(pixels), mWidth(width), mHeight(height), mKind(kind) {}
    virtual ~CBitmap() {}

    uint8_t* mPixels;  // width x height x 4 bytes, RGBA (BGRA when the device is not RGBA)
    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mKind;  // 0 for decoded images
};

class ITexture {
public:
    virtual int Restore() { return 0; }
    // The GL name is gone (context loss): forget it without deleting it.
    virtual int Invalidate() = 0;
    virtual ~ITexture() {}
    virtual uint32_t GetMemoryUsage() { return 0; }
};

// The older locked vertex buffer, which the kit never asks for.
class IVertexBuffer {
public:
    virtual int Restore() { return 0; }
    virtual int Invalidate() { return 0; }
    virtual ~IVertexBuffer() {}
};

class IVertexBuffer2 {
public:
    virtual int Restore() = 0;
    virtual int Invalidate() = 0;
    // Copies `bytes` bytes from `source` into the buffer at byte `offset`.
    virtual int CopyBufferSubData(const void* source, uint32_t offset, uint32_t bytes, uint32_t flags) = 0;
    virtual ~IVertexBuffer2() {}
};

class IIndexBuffer {
public:
    virtual int Restore() = 0;
    virtual int Invalidate() = 0;
    virtual int Lock() = 0;
    virtual int Unlock() = 0;
    virtual uint16_t* GetBuffer() = 0;
    virtual ~IIndexBuffer() {}
};

class IDevice {
public:
    virtual int SetBlendFunc(int source, int destination) = 0;
    virtual int CreateVertexBuffer(IVertexBuffer** buffer, uint32_t vertices, uint32_t vertexSize, uint32_t format,
                                   uint32_t flags) {
        return -1;
    }
    virtual int CreateVertexBuffer2(IVertexBuffer2** buffer, uint32_t vertices, uint32_t vertexSize, uint32_t format,
                                    uint32_t flags) = 0;
    virtual int CreateIndexBuffer(IIndexBuffer** buffer, uint32_t format, uint32_t indices, uint32_t flags) = 0;
    virtual int CreateTexture(ITexture** texture, CBitmap* bitmap, uint32_t flags) = 0;
    virtual int CreateBitmap(CBitmap** bitmap, uint8_t* pixels, uint32_t width, uint32_t height, uint32_t kind) = 0;
    virtual int SetWorldMatrix(const float matrix[4][4]) = 0;
    // `texture` may be null (untextured quads follow).
    virtual int SetTexture(uint32_t stage, ITexture* texture) = 0;
    virtual int RenderQuads(IVertexBuffer* buffer, uint32_t firstQuad, uint32_t quads, uint32_t flags) { return -1; }
    // Draws `quads` quads of four vertices each, starting at vertex 4 x firstQuad.
    virtual int RenderQuads2(IVertexBuffer2* buffer, uint32_t firstQuad, uint32_t quads, uint32_t flags) = 0;
    virtual bool IsRGBA() = 0;
    virtual ~IDevice() {}
};

// A vertex buffer kept in memory, the common part of both hosts' buffers:
// the bytes, the vertex count, the vertex size and the format word.
// CopyBufferSubData refuses (logs, returns -1) a copy that does not lie inside
// the buffer; a device's RenderQuads2 asks HoldsQuads before it draws.
class CVertexBufferMemory : public IVertexBuffer2 {
public:
    CVertexBufferMemory(uint32_t vertices, uint32_t vertexSize, uint32_t format);

    int Restore() override { return 0; }
    int Invalidate() override { return 0; }
    int CopyBufferSubData(const void* source, uint32_t offset, uint32_t bytes, uint32_t flags) override;

    // Whether quads firstQuad .. firstQuad + quads - 1 lie inside the buffer;
    // logs when they do not.
    bool HoldsQuads(uint32_t firstQuad, uint32_t quads) const;

    const uint8_t* GetData() const { return mData.data(); }
    uint32_t GetVertexCount() const { return mVertexCount; }
    uint32_t GetVertexSize() const { return mVertexSize; }
    uint32_t GetFormat() const { return mFormat; }
    uint32_t GetByteSize() const { return static_cast<uint32_t>(mData.size()); }

protected:
    std::vector<uint8_t> mData;  // vertex count x vertex size bytes
    uint32_t mVertexCount;
    uint32_t mVertexSize;
    uint32_t mFormat;
};

}  // namespace PyroGraphics
}  // namespace PyroParticles
