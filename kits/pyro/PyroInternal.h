// The kit's inner records, shared by the library, its files and emitters:
// the library core (device, vertex buffer, vertex layout) and a file's data
// (the parsed file, its decoded frames, its textures). Emitters hold both by
// counted reference, so a file's data outlives the file object while emitters
// made from it exist, and a library's core outlives the library.
#pragma once

#include "kits/pyro/Pyro.h"
#include "kits/pyro/PyroFileFormat.h"
#include "kits/pyro/PyroImage.h"

#include <memory>
#include <vector>

namespace PyroParticles {
namespace detail {

// Quads per draw: the vertex buffer holds this many (2048 vertices).
const uint32_t kQuadCapacity = 512;
// The most live particles a layer keeps.
const int kMaxParticlesPerLayer = 16384;

// A small, seedable generator (PCG32), so that runs can be replayed.
class cRandom {
public:
    explicit cRandom(uint64_t seed = 0) { setSeed(seed); }
    void setSeed(uint64_t seed);
    uint32_t next();
    // In [0, 1).
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }

private:
    uint64_t mState = 0;
};

struct sFileData;

struct sLibraryCore {
    PyroGraphics::IDevice* device = nullptr;
    PyroGraphics::IVertexBuffer2* vertexBuffer = nullptr;
    uint32_t format = PyroGraphics::eVertexFormat::kDefault;
    uint32_t vertexSize = 28;
    // Byte offsets of the vertex elements, -1 when absent.
    int offW = -1, offNormal = -1, offColour = -1, offTexCoords = -1;
    bool rgba = true;
    std::vector<uint8_t> staging;   // kQuadCapacity quads, written before each copy
    uint32_t emittersMade = 0;      // seeds each new emitter differently
    std::vector<sFileData*> files;  // live file data, for Done

    void setFormat(uint32_t format);
};

struct sFileData {
    explicit sFileData(const std::shared_ptr<sLibraryCore>& core);
    ~sFileData();
    sFileData(const sFileData&) = delete;
    sFileData& operator=(const sFileData&) = delete;

    int createTextures();
    int destroyTextures();
    int invalidateTextures();
    // The texture of a shape frame, null when there is none.
    PyroGraphics::ITexture* texture(int shape, size_t frame) const;

    std::shared_ptr<sLibraryCore> core;
    PyroFile::sFile file;
    std::vector<std::vector<PyroImage::sImage>> frames;          // per shape, per frame
    std::vector<std::vector<PyroGraphics::ITexture*>> textures;  // same shape; empty until made
    bool texturesMade = false;
};

// Makes an emitter instance of a top-level emitter description.
IPyroParticleEmitter* NewEmitter(const std::shared_ptr<sFileData>& data, const PyroFile::sEmitter* desc);

}  // namespace detail
}  // namespace PyroParticles
