/*
 * Sizes vertices from their format bits and keeps vertex data in plain memory, where copies and
 * quad draws are checked against the buffer's bounds and logged when refused.
 */
#include "kits/pyro/PyroGraphics.h"

#include "Core/diagnostics/Logger.h"

#include <cstring>

namespace PyroParticles {
namespace PyroGraphics {

uint32_t VertexSize(uint32_t format) {
    // Zero means an unusable format: an unknown bit, or no position.
    if ((format & ~eVertexFormat::kKnownBits) != 0 || !(format & eVertexFormat::Position)) return 0;
    // Position with colour and texture coordinates gives 12 + 4 + 8 = 24 bytes.
    uint32_t size = 12;
    if (format & eVertexFormat::W) size += 4;
    if (format & eVertexFormat::Normal) size += 12;
    if (format & eVertexFormat::Colour) size += 4;
    if (format & eVertexFormat::TexCoords) size += 8;
    return size;
}

CVertexBufferMemory::CVertexBufferMemory(uint32_t vertices, uint32_t vertexSize, uint32_t format)
    : mData(static_cast<size_t>(vertices) * vertexSize),
      mVertexCount(vertices),
      mVertexSize(vertexSize),
      mFormat(format) {}

int CVertexBufferMemory::CopyBufferSubData(const void* source, uint32_t offset, uint32_t bytes, uint32_t) {
    // Tested first, so an empty copy succeeds even with a null source.
    if (bytes == 0) return 0;
    // The 64-bit sum cannot wrap: offset 0xFFFFFFF0 plus 32 bytes would become 16 in 32 bits and
    // pass.
    if (!source || static_cast<uint64_t>(offset) + bytes > mData.size()) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                                   "Pyro: vertex copy of %u bytes at offset %u outside a buffer of %u bytes", bytes,
                                   offset, static_cast<unsigned>(mData.size()));
        return -1;
    }
    std::memcpy(mData.data() + offset, source, bytes);
    return 0;
}

bool CVertexBufferMemory::HoldsQuads(uint32_t firstQuad, uint32_t quads) const {
    // Four vertices per quad: 10 quads from quad 5 need 60 vertices.
    if ((static_cast<uint64_t>(firstQuad) + quads) * 4 <= mVertexCount) return true;
    Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                               "Pyro: draw of %u quads from quad %u outside a buffer of %u vertices", quads, firstQuad,
                               mVertexCount);
    return false;
}

}  // namespace PyroGraphics
}  // namespace PyroParticles
