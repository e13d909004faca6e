// Test doubles for the particle kit: a reader over bytes in memory, a device
// that records every call and the quads it was asked to draw, and a null
// device that only copies vertices (as a client-memory device does).
#pragma once

#include "kits/pyro/Pyro.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pyrotest {

namespace pg = PyroParticles::PyroGraphics;

// Holds its own copy of the bytes, so the caller's buffer may change or go away. The position
// stays between 0 and the size, which Read and Seek both preserve.
class cMemoryFileIO : public PyroParticles::IPyroFileIO {
public:
    explicit cMemoryFileIO(std::vector<uint8_t> data) : mData(std::move(data)) {}
    cMemoryFileIO(const uint8_t* data, size_t size) : mData(data, data + size) {}
    int32_t Read(void* dst, int32_t n) override {
        const int32_t left = static_cast<int32_t>(mData.size()) - mPos;
        const int32_t k = n < left ? n : left;
        // Covers the end of the data as well as a zero or negative request. Near the end a read is
        // cut short: with 10 bytes and position 8, asking for 5 copies 2 and returns 2.
        if (k <= 0) return 0;
        std::memcpy(dst, mData.data() + mPos, static_cast<size_t>(k));
        mPos += k;
        return k;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int32_t Seek(int32_t offset, int32_t origin) override {
        const int32_t size = static_cast<int32_t>(mData.size());
        // Origin 2 counts backwards from the end: with 100 bytes, an offset of 4 gives 96. An
        // unknown origin keeps the position. The result is then clamped, and the call returns 0
        // even if that moved the target.
        int32_t p = origin == 0 ? offset : origin == 1 ? mPos + offset : origin == 2 ? size - offset : mPos;
        mPos = std::max(0, std::min(size, p));
        return 0;
    }
    int32_t Tell() override { return mPos; }

private:
    std::vector<uint8_t> mData;
    int32_t mPos = 0;
};

// Textures and buffers point to the device and the device creates them, so their constructors and
// destructors are defined only after the device class is complete.
class cRecordingDevice;

// Keeps a copy of the bitmap's pixels for tests to inspect. Its destructor updates a counter in
// the device, so the device must outlive it.
class cFakeTexture : public pg::ITexture {
public:
    cFakeTexture(cRecordingDevice* device, const pg::CBitmap& b);
    ~cFakeTexture() override;
    int Invalidate() override {
        invalidated = true;
        return 0;
    }
    cRecordingDevice* device;
    uint32_t width, height;
    std::vector<uint8_t> pixels;
    bool invalidated = false;
};

// Stores vertices through the base class and reports its creation, copies and destruction to the
// device, which must therefore outlive it.
class cFakeVertexBuffer : public pg::CVertexBufferMemory {
public:
    cFakeVertexBuffer(cRecordingDevice* device, uint32_t n, uint32_t size, uint32_t format);
    ~cFakeVertexBuffer() override;
    int CopyBufferSubData(const void* src, uint32_t offset, uint32_t bytes, uint32_t flags) override;
    cRecordingDevice* device;
};

// One drawn quad, read back from the vertex buffer at RenderQuads2.
struct sQuad {
    // Positions are filled for every vertex size, but colour and uv only for 28-byte vertices. For
    // other sizes those two stay unset and must not be read.
    float pos[4][3];
    uint8_t colour[4][4];
    float uv[4][2];
    pg::ITexture* texture;
    int blendSource, blendDest;
    float centre(int axis) const { return 0.25f * (pos[0][axis] + pos[1][axis] + pos[2][axis] + pos[3][axis]); }
};

// For a Texture call, `a` holds the stage.
struct sCall {
    enum Kind { Blend, Texture, Copy, Draw } kind;
    int a = 0, b = 0;                 // blend pair; copy offset and bytes; draw first and count
    pg::ITexture* texture = nullptr;  // SetTexture
};

// Setters log the call and remember the latest state, and RenderQuads2 stamps that state on each
// quad it reads back. Created objects belong to the caller, and the alive counters show whether
// they were released.
class cRecordingDevice : public pg::IDevice {
public:
    // `indexQuads`: the quads the device's shared index buffer holds
    // (the GUI's 1024, the renderer's 2048).
    explicit cRecordingDevice(uint32_t indexQuads = 2048, bool rgba = true) : indexQuads(indexQuads), rgba(rgba) {}

    int SetBlendFunc(int s, int d) override {
        blendSource = s, blendDest = d;
        calls.push_back({sCall::Blend, s, d, nullptr});
        return 0;
    }
    int CreateVertexBuffer2(pg::IVertexBuffer2** out, uint32_t n, uint32_t size, uint32_t format, uint32_t) override {
        // Fails before anything is created, so neither the output pointer nor vertexBuffer
        // changes.
        if (failVertexBuffer) return -1;
        // Points to the newest buffer without owning it. The buffer's destructor resets it.
        vertexBuffer = new cFakeVertexBuffer(this, n, size, format);
        *out = vertexBuffer;
        return 0;
    }
    int CreateIndexBuffer(pg::IIndexBuffer**, uint32_t, uint32_t, uint32_t) override { return -1; }
    int CreateTexture(pg::ITexture** out, pg::CBitmap* b, uint32_t) override {
        if (failTextures) return -1;
        *out = new cFakeTexture(this, *b);
        ++texturesMade;
        return 0;
    }
    int CreateBitmap(pg::CBitmap** out, uint8_t* px, uint32_t w, uint32_t h, uint32_t kind) override {
        *out = new pg::CBitmap(px, w, h, kind);
        return 0;
    }
    int SetWorldMatrix(const float[4][4]) override { return 0; }
    int SetTexture(uint32_t stage, pg::ITexture* t) override {
        texture = t;
        sCall c{sCall::Texture, static_cast<int>(stage), 0, t};
        calls.push_back(c);
        return 0;
    }
    int RenderQuads2(pg::IVertexBuffer2* vb, uint32_t first, uint32_t count, uint32_t) override {
        // Valid only for buffers made by this device's CreateVertexBuffer2.
        auto* b = static_cast<cFakeVertexBuffer*>(vb);
        // Logged before the checks, so a refused draw appears in the calls as well as in badDraws.
        calls.push_back({sCall::Draw, static_cast<int>(first), static_cast<int>(count), nullptr});
        // The index limit applies to the end of the range, not just to its length: with 2048 index
        // quads, starting at 2000 allows 48 quads and refuses 49.
        if (count == 0 || !b->HoldsQuads(first, count) || first + count > indexQuads) {
            ++badDraws;
            return -1;
        }
        const uint8_t* data = b->GetData();
        const uint32_t vs = b->GetVertexSize();
        for (uint32_t q = first; q < first + count; ++q) {
            sQuad quad;
            for (int k = 0; k < 4; ++k) {
                // Each quad owns four consecutive vertices. Corner 2 of quad 3 is vertex 14, which
                // starts at byte 392 when a vertex has 28 bytes.
                const uint8_t* v = data + (static_cast<size_t>(q) * 4 + k) * vs;
                std::memcpy(quad.pos[k], v, 12);
                // In this layout the colour starts at byte 16 and the uv pair at byte 20. Bytes 12
                // to 15 are not recorded.
                if (vs == 28) {
                    std::memcpy(quad.colour[k], v + 16, 4);
                    std::memcpy(quad.uv[k], v + 20, 8);
                }
            }
            quad.texture = texture;
            quad.blendSource = blendSource, quad.blendDest = blendDest;
            quads.push_back(quad);
        }
        return 0;
    }
    bool IsRGBA() override { return rgba; }

    std::vector<sCall> of(sCall::Kind k) const {
        std::vector<sCall> out;
        for (const sCall& c : calls)
            if (c.kind == k) out.push_back(c);
        return out;
    }
    // Forgets what was recorded but keeps the bound texture, the blend pair and the counters, so
    // quads drawn afterwards still carry the right state.
    void clear() {
        calls.clear();
        quads.clear();
    }

    uint32_t indexQuads;
    bool rgba;
    bool failVertexBuffer = false;
    bool failTextures = false;
    cFakeVertexBuffer* vertexBuffer = nullptr;
    pg::ITexture* texture = nullptr;
    // -1 means that no blend pair has been set yet.
    int blendSource = -1, blendDest = -1;
    // texturesMade only grows, while the two alive counters fall again as objects are destroyed.
    int texturesMade = 0, texturesAlive = 0, buffersAlive = 0, badDraws = 0, badCopies = 0;
    std::vector<sCall> calls;
    std::vector<sQuad> quads;
};

// Copies four bytes per pixel, so a 2 by 2 bitmap must supply 16.
inline cFakeTexture::cFakeTexture(cRecordingDevice* d, const pg::CBitmap& b)
    : device(d), width(b.mWidth), height(b.mHeight), pixels(b.mPixels, b.mPixels + size_t(b.mWidth) * b.mHeight * 4) {
    ++device->texturesAlive;
}
inline cFakeTexture::~cFakeTexture() { --device->texturesAlive; }
inline cFakeVertexBuffer::cFakeVertexBuffer(cRecordingDevice* d, uint32_t n, uint32_t size, uint32_t format)
    : CVertexBufferMemory(n, size, format), device(d) {
    ++device->buffersAlive;
}
inline cFakeVertexBuffer::~cFakeVertexBuffer() {
    --device->buffersAlive;
    // An older buffer may be destroyed after a newer one was created, and the pointer to the newer
    // one must then survive.
    if (device->vertexBuffer == this) device->vertexBuffer = nullptr;
}
inline int cFakeVertexBuffer::CopyBufferSubData(const void* src, uint32_t offset, uint32_t bytes, uint32_t flags) {
    // Logged before the copy is attempted, so a rejected copy is both in the calls and in
    // badCopies.
    device->calls.push_back({sCall::Copy, static_cast<int>(offset), static_cast<int>(bytes), nullptr});
    const int r = CVertexBufferMemory::CopyBufferSubData(src, offset, bytes, flags);
    if (r < 0) ++device->badCopies;
    return r;
}

// Accepts everything; vertex copies land in memory.
class cNullDevice : public pg::IDevice {
public:
    class cTexture : public pg::ITexture {
    public:
        int Invalidate() override { return 0; }
    };
    int SetBlendFunc(int, int) override { return 0; }
    int CreateVertexBuffer2(pg::IVertexBuffer2** out, uint32_t n, uint32_t size, uint32_t format, uint32_t) override {
        *out = new pg::CVertexBufferMemory(n, size, format);
        return 0;
    }
    int CreateIndexBuffer(pg::IIndexBuffer**, uint32_t, uint32_t, uint32_t) override { return -1; }
    int CreateTexture(pg::ITexture** out, pg::CBitmap*, uint32_t) override {
        *out = new cTexture;
        return 0;
    }
    int CreateBitmap(pg::CBitmap** out, uint8_t* px, uint32_t w, uint32_t h, uint32_t kind) override {
        *out = new pg::CBitmap(px, w, h, kind);
        return 0;
    }
    int SetWorldMatrix(const float[4][4]) override { return 0; }
    int SetTexture(uint32_t, pg::ITexture*) override { return 0; }
    int RenderQuads2(pg::IVertexBuffer2* vb, uint32_t first, uint32_t count, uint32_t) override {
        // Counts the quads asked for, including those of a draw that the next line refuses.
        quads += count;
        return static_cast<pg::CVertexBufferMemory*>(vb)->HoldsQuads(first, count) ? 0 : -1;
    }
    bool IsRGBA() override { return true; }
    uint64_t quads = 0;
};

}  // namespace pyrotest
