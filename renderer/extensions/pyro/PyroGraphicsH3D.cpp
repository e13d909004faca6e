/*
 * Carries the particle kit's device calls over to the renderer's render device. The kit obtains
 * buffers and textures from the graphics object, copies vertices in, sets a blend pair and a
 * texture, and then asks for quads, which RenderQuads2 draws with the renderer's shared index
 * buffer. Vertex buffers and the graphics object point at each other without ownership, so either
 * may be destroyed first: a dying buffer strikes itself off the list, and a dying graphics object
 * detaches the buffers that remain. That same list lets handleContextReset rebuild the GL buffers
 * from their memory copies.
 */
#include "renderer/extensions/pyro/PyroGraphicsH3D.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/device/GLDispatch.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/frame/Renderer.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/resources/TextureResource.h"

#include <algorithm>
#include <cstring>

namespace PyroParticles {

using Heron3D::gRDI;

namespace {

// GPUs whose drivers draw dynamic vertices faster from a GL buffer than from client memory.
bool prefersGLBuffers() {
    const GLubyte* renderer = h3dGL::gl.GetString(GL_RENDERER);
    // Only the exact renderer name matches; a null name counts as no match and so selects client
    // memory.
    return renderer != nullptr && std::strcmp(reinterpret_cast<const char*>(renderer), "Mali-400 MP") == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// CVertexBuffer_H3D
// ---------------------------------------------------------------------------

CVertexBuffer_H3D::CVertexBuffer_H3D(CGraphics_H3D* owner, uint32_t vertices, uint32_t vertexSize, uint32_t format)
    : CVertexBufferMemory(vertices, vertexSize, format), _owner(owner) {
    // Settled once, before the device check, because updates, recreate and the choice of device
    // buffer all depend on it. In client memory the device buffer is built over mData, so that
    // storage must not move while the device buffer exists.
    _clientMemory = !prefersGLBuffers();
    if (gRDI == nullptr) return;
    // In client memory the device draws from the kept copy itself: a copy into it is all an update takes.
    _deviceBuffer = _clientMemory ? gRDI->createVertexBufferOver(GetByteSize(), mData.data())
                                  : gRDI->createVertexBuffer(GetByteSize(), GetData(), false);
}

CVertexBuffer_H3D::~CVertexBuffer_H3D() {
    // Runs before the base class frees mData, so a client-memory device buffer is gone before the
    // bytes it was built over.
    if (gRDI != nullptr && _deviceBuffer != 0) gRDI->destroyBuffer(_deviceBuffer);
    if (_owner != nullptr) _owner->forgetVertexBuffer(this);
}

int CVertexBuffer_H3D::CopyBufferSubData(const void* source, uint32_t offset, uint32_t bytes, uint32_t flags) {
    const int result = CVertexBufferMemory::CopyBufferSubData(source, offset, bytes, flags);
    // The base class has checked the range by now; leaving here keeps a refused copy from reaching
    // the device buffer as well.
    if (result < 0) return result;
    if (bytes != 0 && !_clientMemory && gRDI != nullptr && _deviceBuffer != 0)
        gRDI->updateBufferData(_deviceBuffer, offset, bytes, source);
    return 0;
}

void CVertexBuffer_H3D::recreate() {
    if (_clientMemory || gRDI == nullptr) return;
    // The new handle may differ from the old one, which does no harm because RenderQuads2 asks for
    // it at each draw.
    gRDI->destroyBuffer(_deviceBuffer);
    _deviceBuffer = gRDI->createVertexBuffer(GetByteSize(), GetData(), false);
}

// ---------------------------------------------------------------------------
// CTexture_H3D
// ---------------------------------------------------------------------------

CTexture_H3D::CTexture_H3D(const PyroGraphics::CBitmap& bitmap, bool generateMips) {
    // Without a render device, or when creation fails, the handle stays 0 and SetTexture binds the
    // white texture instead.
    if (gRDI == nullptr) return;
    _deviceTexture = gRDI->createTexture(Heron3D::TextureTypes::Tex2D, int(bitmap.mWidth), int(bitmap.mHeight), 1,
                                         Heron3D::TextureFormats::RGBA8, false, generateMips, false);
    if (_deviceTexture != 0) gRDI->uploadTextureData(_deviceTexture, 0, 0, bitmap.mPixels);
}

CTexture_H3D::~CTexture_H3D() {
    if (gRDI != nullptr && _deviceTexture != 0) gRDI->destroyTexture(_deviceTexture);
}

// ---------------------------------------------------------------------------
// CGraphics_H3D
// ---------------------------------------------------------------------------

CGraphics_H3D::~CGraphics_H3D() {
    // Buffers that outlive this object would otherwise call forgetVertexBuffer on freed memory
    // from their destructors.
    for (CVertexBuffer_H3D* buffer : _vertexBuffers) buffer->detach();
}

int CGraphics_H3D::mapBlend(int kitCode) {
    using Heron3D::RDIBlendFunc;
    switch (kitCode) {
        case PyroGraphics::eBlend::Zero:
            return RDIBlendFunc::BS_BLEND_ZERO;
        case PyroGraphics::eBlend::One:
            return RDIBlendFunc::BS_BLEND_ONE;
        case PyroGraphics::eBlend::DestColour:
            return RDIBlendFunc::BS_BLEND_DEST_COLOR;
        case PyroGraphics::eBlend::SrcAlpha:
            return RDIBlendFunc::BS_BLEND_SRC_ALPHA;
        case PyroGraphics::eBlend::InvSrcAlpha:
            return RDIBlendFunc::BS_BLEND_INV_SRC_ALPHA;
        default:
            return -1;
    }
}

void CGraphics_H3D::reportBlend(int kitCode) {
    // Once per code: the kit sets its blend pair for every layer of every frame.
    if (std::find(_reportedBlendCodes.begin(), _reportedBlendCodes.end(), kitCode) != _reportedBlendCodes.end()) return;
    // Source and destination share this list, so a code unsupported in both places is logged once,
    // not twice.
    _reportedBlendCodes.push_back(kitCode);
    Heron3D::Modules::log().writeError("H3D_Pyro: unsupported blend function");
}

int CGraphics_H3D::SetBlendFunc(int source, int destination) {
    // Each factor is mapped on its own, and an unsupported code leaves the previous factor in
    // force. From the initial pair 1 and 1, a bad source with a valid destination changes only the
    // destination.
    const int src = mapBlend(source);
    if (src >= 0)
        _srcBlend = src;
    else
        reportBlend(source);
    const int dst = mapBlend(destination);
    if (dst >= 0)
        _dstBlend = dst;
    else
        reportBlend(destination);
    if (gRDI != nullptr) {
        // The target's alpha stays as it is.
        gRDI->setBlendModeSeparate(true, _srcBlend, _dstBlend, Heron3D::RDIBlendFunc::BS_BLEND_ZERO,
                                   Heron3D::RDIBlendFunc::BS_BLEND_ONE);
    }
    return 0;
}

int CGraphics_H3D::CreateVertexBuffer2(PyroGraphics::IVertexBuffer2** buffer, uint32_t vertices, uint32_t vertexSize,
                                       uint32_t format, uint32_t) {
    if (buffer == nullptr) return -1;
    CVertexBuffer_H3D* vb = new CVertexBuffer_H3D(this, vertices, vertexSize, format);
    // The list only tracks the buffer; its destructor removes the entry through
    // forgetVertexBuffer.
    _vertexBuffers.push_back(vb);
    *buffer = vb;
    return 0;
}

int CGraphics_H3D::CreateIndexBuffer(PyroGraphics::IIndexBuffer** buffer, uint32_t, uint32_t indices, uint32_t) {
    if (buffer == nullptr) return -1;
    *buffer = new CIndexBuffer_H3D(indices);
    return 0;
}

int CGraphics_H3D::CreateTexture(PyroGraphics::ITexture** texture, PyroGraphics::CBitmap* bitmap, uint32_t) {
    if (texture == nullptr || bitmap == nullptr) return -1;
    *texture = new CTexture_H3D(*bitmap, !_pointFilter);
    return 0;
}

int CGraphics_H3D::CreateBitmap(PyroGraphics::CBitmap** bitmap, uint8_t* pixels, uint32_t width, uint32_t height,
                                uint32_t kind) {
    if (bitmap == nullptr) return -1;
    *bitmap = new PyroGraphics::CBitmap(pixels, width, height, kind);
    return 0;
}

int CGraphics_H3D::SetTexture(uint32_t, PyroGraphics::ITexture* texture) {
    if (gRDI == nullptr) return 0;
    uint32_t deviceTexture = 0;
    // The cast is unchecked, so the texture must be one that CreateTexture made.
    if (texture != nullptr) deviceTexture = static_cast<CTexture_H3D*>(texture)->getDeviceTexture();
    if (deviceTexture == 0) {
        // Looked up on first need and then kept; while the lookup finds nothing, it is tried again
        // at the next such bind.
        if (_whiteTexture == nullptr && Heron3D::Modules::_resourceManager != nullptr) {
            Heron3D::Resource* white =
                Heron3D::Modules::resMan().findResource(Heron3D::ResourceTypes::Texture, "$Tex2D");
            _whiteTexture = static_cast<Heron3D::TextureResource*>(white);
        }
        if (_whiteTexture != nullptr) deviceTexture = _whiteTexture->getTexObject();
    }
    gRDI->setTexture(0, deviceTexture, _pointFilter ? kSamplerPoint : kSamplerBilinear);
    return 0;
}

int CGraphics_H3D::RenderQuads2(PyroGraphics::IVertexBuffer2* buffer, uint32_t firstQuad, uint32_t quads, uint32_t) {
    // An empty draw succeeds before any check, even with a null buffer.
    if (quads == 0) return 0;
    if (buffer == nullptr || gRDI == nullptr || Heron3D::Modules::_renderer == nullptr) return -1;
    CVertexBuffer_H3D* vb = static_cast<CVertexBuffer_H3D*>(buffer);
    if (!vb->HoldsQuads(firstQuad, quads)) return -1;
    const uint32_t indexQuads = Heron3D::Renderer::QuadIndexCount / 6;
    // The sum is taken in 64 bits because it could wrap in 32: quad 4294967295 plus 2 would come
    // out as 1 and pass.
    if (uint64_t(firstQuad) + quads > indexQuads) {
        Heron3D::Modules::log().writeError(
            "H3D_Pyro: draw of %u quads from quad %u beyond the %u quads of the index buffer", quads, firstQuad,
            indexQuads);
        return -1;
    }
    const Heron3D::Renderer& renderer = Heron3D::Modules::renderer();
    gRDI->setIndexBuffer(renderer.quadIndices, Heron3D::RDIIndexFormat::IDXFMT_16);
    gRDI->setVertexBuffer(0, vb->getDeviceBuffer(), 0, vb->GetVertexSize());
    // A quad takes 6 indices and 4 vertices. For 5 quads from quad 10 this draws 30 indices from
    // index 60, covering 20 vertices from vertex 40.
    gRDI->drawIndexed(Heron3D::RDIPrimType::PRIM_TRILIST, 6 * firstQuad, 6 * quads, 4 * firstQuad, 4 * quads);
    return 0;
}

void CGraphics_H3D::handleContextReset() {
    for (CVertexBuffer_H3D* buffer : _vertexBuffers) buffer->recreate();
    // The white texture's resource keeps its handle; its GPU object is looked up at each bind.
}

void CGraphics_H3D::forgetVertexBuffer(CVertexBuffer_H3D* buffer) {
    // A pointer that is not in the list leaves it unchanged.
    _vertexBuffers.erase(std::remove(_vertexBuffers.begin(), _vertexBuffers.end(), buffer), _vertexBuffers.end());
}

}  // namespace PyroParticles
