// The library, its files and their emitter prototypes.
#include "kits/pyro/PyroInternal.h"

#include "Core/diagnostics/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PyroParticles {
namespace detail {

// ---------------------------------------------------------------------------
// cRandom

void cRandom::setSeed(uint64_t seed) {
    // Clearing the state first makes the sequence depend on the seed alone, so reseeding with the
    // same value replays the same numbers. The step after the addition spreads the seed through
    // the state, which keeps neighbouring seeds from starting alike.
    mState = 0;
    next();
    mState += seed + 0x853c49e6748fea9bull;
    next();
}

// The result is taken from the state before the step. The top five bits of that state choose the
// rotation, 0 to 31, applied to a 32-bit mix of the rest.
uint32_t cRandom::next() {
    const uint64_t old = mState;
    mState = old * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = static_cast<uint32_t>(old >> 59u);
    // The mask matters when rot is 0: a shift by 32 would be undefined, while 0 simply yields the
    // value ORed with itself.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

// ---------------------------------------------------------------------------
// sLibraryCore

void sLibraryCore::setFormat(uint32_t f) {
    // Expects a format that VertexSize accepts; CreateParticleLibrary checks this before it builds
    // a library. It has to run before Init, which sizes the vertex buffer and the staging bytes
    // from the result.
    format = f;
    vertexSize = PyroGraphics::VertexSize(f);
    // Position is required and fills bytes 0 to 11. The tests below must keep the element order of
    // the vertex format, since each one moves the offset on. The default format gives W at 12,
    // colour at 16 and texture coordinates at 20, with the normal left at -1.
    int at = 12;
    offW = offNormal = offColour = offTexCoords = -1;
    if (f & PyroGraphics::eVertexFormat::W) offW = at, at += 4;
    if (f & PyroGraphics::eVertexFormat::Normal) offNormal = at, at += 12;
    if (f & PyroGraphics::eVertexFormat::Colour) offColour = at, at += 4;
    if (f & PyroGraphics::eVertexFormat::TexCoords) offTexCoords = at, at += 8;
}

// ---------------------------------------------------------------------------
// sFileData

sFileData::sFileData(const std::shared_ptr<sLibraryCore>& c) : core(c) { core->files.push_back(this); }

// Leaves the core's list as well, or Done would later call into a destroyed record.
sFileData::~sFileData() {
    destroyTextures();
    core->files.erase(std::remove(core->files.begin(), core->files.end(), this), core->files.end());
}

// Makes a texture for each decoded frame. A device failure on one frame does not stop the others:
// the result is -1, that slot stays null and the set still counts as made. Another call then
// returns 0 at once, so a new attempt needs destroyTextures first.
int sFileData::createTextures() {
    if (texturesMade) return 0;
    PyroGraphics::IDevice* device = core->device;
    if (!device) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                                   "Pyro: textures need a library initialised with a device");
        return -1;
    }
    int result = 0;
    // Mirrors the layout of `frames`, so the same shape and frame indices work in both. Frames
    // without a picture keep a null slot.
    textures.assign(frames.size(), std::vector<PyroGraphics::ITexture*>());
    for (size_t s = 0; s < frames.size(); ++s) {
        textures[s].assign(frames[s].size(), nullptr);
        for (size_t f = 0; f < frames[s].size(); ++f) {
            const PyroImage::sImage& image = frames[s][f];
            if (image.rgba.empty()) continue;  // undecodable: reported at load
            // Works on a copy because the red and blue swap below must not touch `frames`, from
            // which textures can be made again later.
            uint8_t* pixels = new uint8_t[image.rgba.size()];
            std::memcpy(pixels, image.rgba.data(), image.rgba.size());
            if (!core->rgba)
                for (size_t i = 0; i < image.rgba.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
            PyroGraphics::CBitmap* bitmap = nullptr;
            PyroGraphics::ITexture* texture = nullptr;
            if (device->CreateBitmap(&bitmap, pixels, image.width, image.height, 0) >= 0 && bitmap &&
                device->CreateTexture(&texture, bitmap, 0) >= 0 && texture) {
                textures[s][f] = texture;
            } else {
                Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                                           "Pyro: the device made no texture for shape '%s' frame %zu",
                                           file.shapes[s].name.c_str(), f);
                result = -1;
            }
            // Runs on success and failure alike; the bitmap may still be null here, which delete
            // accepts.
            delete bitmap;
            delete[] pixels;
        }
    }
    texturesMade = true;
    return result;
}

// Null slots are harmless to delete. The decoded frames stay, so createTextures can build
// everything again.
int sFileData::destroyTextures() {
    for (auto& shape : textures)
        for (PyroGraphics::ITexture* t : shape) delete t;
    textures.clear();
    texturesMade = false;
    return 0;
}

// The texture objects stay in place and texturesMade stays set, so createTextures does nothing
// afterwards until destroyTextures has run.
int sFileData::invalidateTextures() {
    for (auto& shape : textures)
        for (PyroGraphics::ITexture* t : shape)
            if (t) t->Invalidate();
    return 0;
}

// Null covers each way of having no texture: none made yet, an index out of range, a frame that
// did not decode, or a device failure.
PyroGraphics::ITexture* sFileData::texture(int shape, size_t frame) const {
    if (!texturesMade || shape < 0 || static_cast<size_t>(shape) >= textures.size()) return nullptr;
    const auto& list = textures[static_cast<size_t>(shape)];
    return frame < list.size() ? list[frame] : nullptr;
}

namespace {

// ---------------------------------------------------------------------------
// The file and its prototypes

class cPrototype : public IPyroParticleEmitterPrototype {
public:
    // Keeps a pointer into the parsed file's emitter list, not a copy, so that list must not
    // change or go away while the prototype is in use.
    explicit cPrototype(const PyroFile::sEmitter* desc) : mDesc(desc) {}
    const char* GetName() const override { return mDesc->name.c_str(); }
    const PyroFile::sEmitter* desc() const { return mDesc; }

private:
    const PyroFile::sEmitter* mDesc;
};

// The face of a loaded file. It shares the file data with the emitters it creates, and owns the
// prototypes it hands out. mPrototypes is filled only in the constructor, so pointers to its
// elements stay valid for the life of this object.
class cFile : public IPyroFile {
public:
    explicit cFile(const std::shared_ptr<sFileData>& data) : mData(data) {
        for (const PyroFile::sEmitter& e : mData->file.emitters) mPrototypes.emplace_back(&e);
    }
    // The data may live on through emitters, but its textures end with the file; from then on
    // texture() returns null unless they are made again.
    ~cFile() override { mData->destroyTextures(); }

    int CreateTextures() override { return mData->createTextures(); }
    int DestroyTextures() override { return mData->destroyTextures(); }
    int InvalidateTextures() override { return mData->invalidateTextures(); }
    int GetFileEmitters() const override { return static_cast<int>(mPrototypes.size()); }
    // The prototype still belongs to this file, so the caller must not delete it.
    IPyroParticleEmitterPrototype* GetFileEmitter(int index) const override {
        if (index < 0 || static_cast<size_t>(index) >= mPrototypes.size()) return nullptr;
        return const_cast<cPrototype*>(&mPrototypes[static_cast<size_t>(index)]);
    }
    // Compares whole names, case included. When names repeat, the first in file order wins and the
    // others can be reached only by index.
    IPyroParticleEmitterPrototype* FindEmitter(const char* name) const override {
        if (!name) return nullptr;
        for (const cPrototype& p : mPrototypes)
            if (std::strcmp(p.desc()->name.c_str(), name) == 0) return const_cast<cPrototype*>(&p);
        return nullptr;
    }
    IPyroParticleEmitter* CreateEmitter(const char* name) override {
        // The cast holds because FindEmitter returns nothing but cPrototype objects or null. A
        // null or unknown name therefore ends in a null emitter.
        const cPrototype* p = static_cast<const cPrototype*>(FindEmitter(name));
        return p ? NewEmitter(mData, p->desc()) : nullptr;
    }

private:
    std::shared_ptr<sFileData> mData;
    std::vector<cPrototype> mPrototypes;
};

// ---------------------------------------------------------------------------
// The library

class cLibrary : public IPyroParticleLibrary {
public:
    explicit cLibrary(uint32_t format) : mCore(std::make_shared<sLibraryCore>()) { mCore->setFormat(format); }
    // Emitters and files may still hold the core after this, and find it without a device or
    // vertex buffer.
    ~cLibrary() override { Done(); }

    uint32_t GetEmittersMade() const override { return mCore->emittersMade; }
    void SetEmittersMade(uint32_t count) override { mCore->emittersMade = count; }

    // Fills the core only once the vertex buffer exists, so a failed call leaves it untouched and
    // may be repeated. The bitmap loader argument is ignored. After Done the library can be
    // initialised again.
    int Init(PyroGraphics::IDevice* device, IPyroBitmapLoader*) override {
        if (mCore->device) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "Pyro: library initialised twice");
            return -1;
        }
        if (!device) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "Pyro: library initialised without a device");
            return -1;
        }
        PyroGraphics::IVertexBuffer2* buffer = nullptr;
        if (device->CreateVertexBuffer2(&buffer, kQuadCapacity * 4, mCore->vertexSize, mCore->format, 0) < 0 ||
            !buffer) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                                       "Pyro: the device made no vertex buffer of %u vertices", kQuadCapacity * 4);
            return -1;
        }
        mCore->device = device;
        mCore->vertexBuffer = buffer;
        mCore->rgba = device->IsRGBA();
        // One full draw's worth of vertices: 512 quads x 4 x 28 bytes is 57344 in the default
        // format.
        mCore->staging.assign(static_cast<size_t>(kQuadCapacity) * 4 * mCore->vertexSize, 0);
        return 0;
    }

    // May be called more than once, as the destructor does after an explicit call. Loaded files
    // stay registered with their decoded frames, so their textures can be made again after another
    // Init.
    void Done() override {
        for (sFileData* f : mCore->files) f->destroyTextures();
        delete mCore->vertexBuffer;
        mCore->vertexBuffer = nullptr;
        mCore->device = nullptr;
        mCore->staging.clear();
    }

    // Needs no device: it only parses and decodes, and textures wait for CreateTextures. A file
    // can thus be loaded before Init.
    IPyroFile* LoadPyroFile(IPyroFileIO* reader) override {
        if (!reader) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "Pyro: no file reader given");
            return nullptr;
        }
        std::vector<uint8_t> bytes;
        if (!PyroFile::ReadAll(*reader, bytes)) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::AssetError,
                                       "Pyro: effect file rejected: larger than %zu bytes", PyroFile::kMaxFileBytes);
            return nullptr;
        }
        // Construction enters the record in the core's list at once; if parsing fails below,
        // releasing the pointer takes it out again.
        std::shared_ptr<sFileData> data = std::make_shared<sFileData>(mCore);
        std::string error;
        if (!PyroFile::Read(bytes.data(), bytes.size(), data->file, error)) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::AssetError, "Pyro: effect file rejected: %s", error.c_str());
            return nullptr;
        }
        const auto& shapes = data->file.shapes;
        data->frames.resize(shapes.size());
        for (size_t s = 0; s < shapes.size(); ++s) {
            data->frames[s].resize(shapes[s].frames.size());
            for (size_t f = 0; f < shapes[s].frames.size(); ++f) {
                const std::vector<uint8_t>& image = shapes[s].frames[f].image;
                // A bad picture does not reject the file. Its frame stays empty, createTextures
                // passes over it, and the effect loads without that texture.
                if (!PyroImage::Decode(image.data(), image.size(), data->frames[s][f], error))
                    Orvo::cLogger::logInternal(Orvo::eLogSeverity::AssetError,
                                               "Pyro: shape '%s' frame %zu has no texture: %s", shapes[s].name.c_str(),
                                               f, error.c_str());
            }
        }
        return new cFile(data);
    }

private:
    std::shared_ptr<sLibraryCore> mCore;
};

// Scales to unit length, or returns false and leaves the vector as it was when the length is zero,
// tiny or not finite. Components near 1e20 fail too, since their squares overflow a float.
bool Normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!std::isfinite(length) || !(length > 1e-20f)) return false;
    v[0] /= length, v[1] /= length, v[2] /= length;
    return true;
}

}  // namespace
}  // namespace detail

IPyroParticleLibrary* CreateParticleLibrary(uint32_t version, uint32_t flags) {
    if (version != kVersion) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                                   "Pyro: library version 0x%X asked for, this kit is 0x%X", version, kVersion);
        return nullptr;
    }
    // `flags` is the vertex format; 0 selects the default one.
    const uint32_t format = flags ? flags : PyroGraphics::eVertexFormat::kDefault;
    if (PyroGraphics::VertexSize(format) == 0) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "Pyro: unknown vertex format 0x%X", flags);
        return nullptr;
    }
    return new detail::cLibrary(format);
}

// Builds three perpendicular unit rows with the normalised direction as the last. The input need
// not have unit length, and `rows` is written only on success. For (0, 0, 2) the rows come out as
// (0, -1, 0), (1, 0, 0) and (0, 0, 1).
bool DirectionMatrixFromVector(const float direction[3], float rows[3][3]) {
    if (!direction || !rows) return false;
    float d[3] = {direction[0], direction[1], direction[2]};
    if (!detail::Normalise(d)) return false;
    // The helper axis is z, or y when the direction lies within about 26 degrees of the z axis. It
    // must not be near parallel to the direction, or the cross product below would shrink towards
    // zero.
    const float h[3] = {0, std::fabs(d[2]) <= 0.9f ? 0.0f : 1.0f, std::fabs(d[2]) <= 0.9f ? 1.0f : 0.0f};
    float r[3] = {h[1] * d[2] - h[2] * d[1], h[2] * d[0] - h[0] * d[2], h[0] * d[1] - h[1] * d[0]};
    if (!detail::Normalise(r)) return false;
    // Needs no scaling: the cross product of two perpendicular unit vectors has length one.
    const float f[3] = {r[1] * d[2] - r[2] * d[1], r[2] * d[0] - r[0] * d[2], r[0] * d[1] - r[1] * d[0]};
    for (int i = 0; i < 3; ++i) rows[0][i] = f[i], rows[1][i] = r[i], rows[2][i] = d[i];
    return true;
}

}  // namespace PyroParticles
