/*
 * Turns image data or a plain size and format into a GPU texture, and gives elements and pixel
 * streams access to it. Encoded data first goes through the container parser, where formats the
 * device lacks are expanded to RGBA8, and otherwise through stb_image. Three shared default
 * objects stand in whenever a texture has no content of its own; they must exist before resources
 * are set up and are not owned by them, so release() leaves them alone. Errors during loading of
 * encoded data fall back to a default through raiseError(). One pixel mapping at a time is held in
 * static members shared by all textures.
 */
#include "renderer/resources/TextureResource.h"

#include "kits/image/Image.h"
#include "kits/pvrt/PVRTDecompress.h"
#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/RendererUtils.h"
#include "renderer/resources/ResourceManager.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>

namespace Heron3D {

// Handles of the shared default objects; 0 means that the object does not exist, as for the 3D one
// on a device without 3D textures.
uint32_t TextureResource::defTex2DObject = 0;
uint32_t TextureResource::defTexCubeObject = 0;
uint32_t TextureResource::defTex3DObject = 0;
// The one open mapping. Being static, it blocks mapping of every texture's pixels until the
// texture that opened it is unmapped or released.
uint8_t* TextureResource::mappedData = nullptr;
// Image index to upload on unmap, or -1 when the mapping is read-only or there is none.
int TextureResource::mappedWriteImage = -1;
TextureResource* TextureResource::mappedTexture = nullptr;

namespace {

const uint32_t kDefaultTexel = 0x80A0FFFF;  // bytes 255, 255, 160, 128

// A power of two has a single bit set, so clearing the lowest set bit leaves 0: 8 & 7 is 0, but 12
// & 11 is 8. The first test keeps 0 and negative sizes out.
bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

// How the texels of a container format reach the GPU.
enum class Expand { None, SwizzleBGRA, PVRTC2, PVRTC4, ETC1 };

// Bytes of one slice of a level that the expansion reads.
uint32_t expandSourceSize(Expand expand, uint32_t width, uint32_t height) {
    switch (expand) {
        case Expand::SwizzleBGRA:
            return width * height * 4;
        // The second decoder argument picks the PVRTC rate, 1 for 2 bits per pixel and 0 for 4;
        // expandLevel() must pass the same value, or the size checked here would not match what is
        // read.
        case Expand::PVRTC2:
            return PVRTGetPVRTCDataSize(1, int(width), int(height));
        case Expand::PVRTC4:
            return PVRTGetPVRTCDataSize(0, int(width), int(height));
        case Expand::ETC1:
            return PVRTGetETCDataSize(width, height);
        case Expand::None:
            break;
    }
    return 0;
}

// Expands every slice of one level into RGBA8 texels.
void expandLevel(Expand expand, const bgfx::ImageMip& mip, uint8_t* dst) {
    // A depth of 0 counts as one slice, which also keeps the division below valid.
    const uint32_t width = mip.m_width, height = mip.m_height, depth = std::max(mip.m_depth, 1u);
    // Slices are taken to lie back to back at equal size in the file. The loader has already
    // checked that the level holds enough bytes for each slice's expansion.
    const uint32_t sliceIn = mip.m_size / depth;
    const uint32_t sliceOut = width * height * 4;
    for (uint32_t s = 0; s < depth; ++s) {
        const uint8_t* src = mip.m_data + size_t(s) * sliceIn;
        uint8_t* out = dst + size_t(s) * sliceOut;
        switch (expand) {
            case Expand::SwizzleBGRA:
                // Swaps the first and third byte of each texel and keeps green and alpha: B, G, R,
                // A of 10, 20, 30, 255 becomes 30, 20, 10, 255.
                for (uint32_t i = 0; i < width * height; ++i) {
                    out[4 * i + 0] = src[4 * i + 2];
                    out[4 * i + 1] = src[4 * i + 1];
                    out[4 * i + 2] = src[4 * i + 0];
                    out[4 * i + 3] = src[4 * i + 3];
                }
                break;
            case Expand::PVRTC2:
                PVRTDecompressPVRTC(src, 1, int(width), int(height), out);
                break;
            case Expand::PVRTC4:
                PVRTDecompressPVRTC(src, 0, int(width), int(height), out);
                break;
            case Expand::ETC1:
                PVRTDecompressETC(src, width, height, out, 0);
                break;
            case Expand::None:
                break;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Default objects
// ---------------------------------------------------------------------------

void TextureResource::initializationFunc() {
    if (gRDI == nullptr) return;
    // 4 x 4 x 4 texels: enough for every default object, 3D included.
    uint8_t texels[4 * 4 * 4 * 4];
    // 4 x 16 texels fill the whole buffer of 64, so the same memory serves as one 4 x 4 face or as
    // all four slices of the 3D object.
    bgfx::imageSolid(4, 16, kDefaultTexel, texels);

    defTex2DObject = gRDI->createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormats::RGBA8, true, true, false);
    gRDI->uploadTextureData(defTex2DObject, 0, 0, texels);

    defTexCubeObject = gRDI->createTexture(TextureTypes::TexCube, 4, 4, 1, TextureFormats::RGBA8, true, true, false);
    for (int face = 0; face < 6; ++face) gRDI->uploadTextureData(defTexCubeObject, face, 0, texels);

    // Without 3D support the handle stays 0, and a 3D texture without content then has no texture
    // object at all.
    if (gRDI->getCaps().tex3DSupported) {
        defTex3DObject = gRDI->createTexture(TextureTypes::Tex3D, 4, 4, 4, TextureFormats::RGBA8, true, true, false);
        gRDI->uploadTextureData(defTex3DObject, 0, 0, texels);
    }
}

// The handles are cleared even without a device, so that no stale value can later be taken for a
// default object.
void TextureResource::releaseFunc() {
    if (gRDI != nullptr) {
        gRDI->destroyTexture(defTex2DObject);
        gRDI->destroyTexture(defTexCubeObject);
        gRDI->destroyTexture(defTex3DObject);
    }
    defTex2DObject = defTexCubeObject = defTex3DObject = 0;
}

// Textures that show a default object hold a copy of its handle, so replacing the objects means
// patching each such texture in the resource manager as well.
void TextureResource::recreateDefaultObjects() {
    // Must be saved before releaseFunc(), which sets the members to 0.
    const uint32_t old2D = defTex2DObject, oldCube = defTexCubeObject, old3D = defTex3DObject;
    releaseFunc();
    initializationFunc();
    if (Modules::_resourceManager == nullptr) return;
    // The new handles may reuse old ones of another kind: map from the old values only.
    for (Resource* res : Modules::resMan().getResources()) {
        if (res == nullptr || res->getType() != ResourceTypes::Texture) continue;
        TextureResource* tex = static_cast<TextureResource*>(res);
        // A 0 handle has to be skipped: old3D is also 0 on a device without 3D textures and would
        // match it.
        if (tex->gpuTexture == 0) continue;
        // The chain stops at the first match, so each texture is mapped once. If the old 2D handle
        // was 5 and the new cube object gets 5, a texture just moved to the new 2D object is not
        // compared again.
        if (tex->gpuTexture == old2D)
            tex->gpuTexture = defTex2DObject;
        else if (tex->gpuTexture == oldCube)
            tex->gpuTexture = defTexCubeObject;
        else if (tex->gpuTexture == old3D)
            tex->gpuTexture = defTex3DObject;
    }
}

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

TextureResource::TextureResource(const std::string& name, int flags)
    : Resource(ResourceTypes::Texture, name, flags), target(TextureTypes::Tex2D) {
    // The target must be set by now, because initDefault() picks the default object by it.
    initDefault();
}

TextureResource::TextureResource(const std::string& name, uint32_t width, uint32_t height, uint32_t depth,
                                 TextureFormats::List format, int flags)
    : Resource(ResourceTypes::Texture, name, flags), target(TextureTypes::Tex2D) {
    initDefault();
    // The result can be ignored: this load() returns false only for a resource that is already
    // loaded, and when creation fails it falls back to a default object.
    load(width, height, depth, format, flags);
}

TextureResource::~TextureResource() { release(); }

// Overwrites the handles without destroying anything, so a texture with objects of its own has to
// go through release() first. The target is kept, which lets a failed cube map show the cube
// default.
void TextureResource::initDefault() {
    format = TextureFormats::RGBA8;
    width = height = depth = 0;
    renderBuffer = 0;
    srgb = false;
    mipmapped = true;
    if (target == TextureTypes::TexCube)
        gpuTexture = defTexCubeObject;
    else if (target == TextureTypes::Tex3D)
        gpuTexture = defTex3DObject;
    else
        gpuTexture = defTex2DObject;
}

bool TextureResource::isDefaultObject(uint32_t texObj) const {
    // The test for 0 is needed because a default object that was not created also has the handle
    // 0.
    return texObj != 0 && (texObj == defTex2DObject || texObj == defTexCubeObject || texObj == defTex3DObject);
}

bool TextureResource::showsDefaultObject() const { return isDefaultObject(gpuTexture); }

// Only forgets the mapping; the memory is not freed and pending writes are not uploaded.
void TextureResource::clearMapping() {
    mappedData = nullptr;
    mappedWriteImage = -1;
    mappedTexture = nullptr;
}

void TextureResource::release() {
    // Releasing a mapped texture drops its pending write. Otherwise the static members would keep
    // pointing at this object and block later mappings.
    if (mappedTexture == this) clearMapping();
    if (gRDI != nullptr) {
        if (renderBuffer != 0) {
            // The render buffer owns its colour texture.
            gRDI->destroyRenderBuffer(renderBuffer);
        } else if (!isDefaultObject(gpuTexture)) {
            gRDI->destroyTexture(gpuTexture);
        }
        // These are separate textures made for TexMipTextures and owned by this resource, unlike a
        // default object or the colour texture of a render buffer.
        for (uint32_t tex : mipTextures) gRDI->destroyTexture(tex);
    }
    renderBuffer = 0;
    mipTextures.clear();
    gpuTexture = 0;
}

// Returns false so that loaders can return its result directly. Objects made so far are released
// first, since initDefault() would overwrite their handles; a loader may therefore fail at any
// step after creating textures.
bool TextureResource::raiseError(const std::string& message) {
    release();
    initDefault();
    Modules::log().writeError("Texture resource '%s': %s", _name.c_str(), message.c_str());
    return false;
}

// Uploads nothing itself; it only reports whether the texture is flagged to survive a reset.
bool TextureResource::reupload() { return (_flags & TextureFlags::TexSurvivesReset) != 0; }

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

bool TextureResource::load(const char* data, int size) {
    if (!Resource::load(data, size)) return false;
    // Containers go first because their parser can tell that data is none of its formats, which
    // leaves the other image types to stb_image.
    if (loadBGFX(data, size)) return true;
    return loadSTBI(data, size);
}

bool TextureResource::loadBGFX(const char* data, int size) {
    bgfx::ImageContainer image;
    std::memset(&image, 0, sizeof(image));
    if (!bgfx::imageParse(image, data, uint32_t(size))) {
        // Data of no known container is not an error here, so it returns without a log entry. A
        // recognised but broken container is reported.
        if (image.m_kind == bgfx::ContainerKind::None) return false;
        return raiseError(image.m_error != nullptr ? image.m_error : "broken container");
    }
    if (gRDI == nullptr) return raiseError("No render device");
    const RenderDeviceCaps& caps = gRDI->getCaps();

    // Formats that are expanded on the CPU keep RGBA8 here; natively supported ones replace it
    // below.
    TextureFormats::List texFormat = TextureFormats::RGBA8;
    Expand expand = Expand::None;
    switch (image.m_format) {
        case bgfx::TextureFormat::BC1:
            texFormat = TextureFormats::DXT1;
            break;
        case bgfx::TextureFormat::BC2:
            texFormat = TextureFormats::DXT3;
            break;
        case bgfx::TextureFormat::BC3:
            texFormat = TextureFormats::DXT5;
            break;
        case bgfx::TextureFormat::ETC1:
            if (caps.etc1Supported)
                texFormat = TextureFormats::ETC1;
            else
                expand = Expand::ETC1;
            break;
        case bgfx::TextureFormat::PTC12:
            if (caps.pvrtcSupported)
                texFormat = TextureFormats::PVRTCI_2BPP;
            else
                expand = Expand::PVRTC2;
            break;
        case bgfx::TextureFormat::PTC14:
            if (caps.pvrtcSupported)
                texFormat = TextureFormats::PVRTCI_4BPP;
            else
                expand = Expand::PVRTC4;
            break;
        // The alpha variants differ from the plain ones only in the GPU format; on the CPU both
        // use the same decoder at the same rate.
        case bgfx::TextureFormat::PTC12A:
            if (caps.pvrtcSupported)
                texFormat = TextureFormats::PVRTCI_A2BPP;
            else
                expand = Expand::PVRTC2;
            break;
        case bgfx::TextureFormat::PTC14A:
            if (caps.pvrtcSupported)
                texFormat = TextureFormats::PVRTCI_A4BPP;
            else
                expand = Expand::PVRTC4;
            break;
        case bgfx::TextureFormat::BGRA8:
            expand = Expand::SwizzleBGRA;
            break;
        case bgfx::TextureFormat::RGBA16F:
            texFormat = TextureFormats::RGBA16F;
            break;
        default:
            return raiseError("Unsupported file pixel format");
    }

    const int faces = image.m_cubeMap ? 6 : 1;
    const int levels = std::max(int(image.m_numMips), 1);

    // Every level of every face is located (and so checked against the data) before anything is made
    // or uploaded.
    std::vector<bgfx::ImageMip> mips(size_t(faces) * size_t(levels));
    for (int face = 0; face < faces; ++face) {
        for (int k = 0; k < levels; ++k) {
            // Stored face by face: with 9 levels, level 2 of face 1 is entry 11.
            bgfx::ImageMip& mip = mips[size_t(face) * levels + k];
            if (!bgfx::imageGetRawData(image, uint16_t(face), uint8_t(k), data, uint32_t(size), mip))
                return raiseError("Texture level " + std::to_string(k) + " of face " + std::to_string(face) +
                                  " lies outside the data");
            // The product is formed in 64 bits so that many slices cannot wrap it. Without this
            // check the decoders, which are given no source length, could read past the level.
            if (expand != Expand::None &&
                uint64_t(expandSourceSize(expand, mip.m_width, mip.m_height)) * std::max(mip.m_depth, 1u) > mip.m_size)
                return raiseError("Texture level " + std::to_string(k) + " of face " + std::to_string(face) +
                                  " is too small for its size");
        }
    }

    // Set before any object is created, so that raiseError() from here on picks the default object
    // of the right kind.
    target = image.m_cubeMap ? TextureTypes::TexCube : (image.m_depth > 1 ? TextureTypes::Tex3D : TextureTypes::Tex2D);
    format = texFormat;
    srgb = (_flags & TextureFlags::TexSRGB) != 0;
    mipmapped = levels > 1;

    // Limited so that at least one level remains: a setting of 3 for a file with 2 levels skips 1.
    const int skip = std::min(std::max(Modules::config().skipMipLevels, 0), levels - 1);
    // The first level kept becomes the top: 512 x 256 with 2 levels skipped gives 128 x 64. Sides
    // that shift down to 0 are held at 1.
    width = std::max(int(image.m_width >> skip), 1);
    height = std::max(int(image.m_height >> skip), 1);
    depth = std::max(int(std::max(image.m_depth, 1u) >> skip), 1);
    const bool hasMips = levels - skip > 1;

    // The file brings its own levels, so none are to be generated, unlike in loadSTBI().
    gpuTexture = gRDI->createTexture(target, width, height, depth, format, hasMips, false, srgb);
    if ((_flags & TextureFlags::TexMipTextures) != 0) {
        // One per file level below the top, also for the skipped ones.
        for (int i = 1; i < levels; ++i) {
            mipTextures.push_back(gRDI->createTexture(target, std::max(width >> i, 1), std::max(height >> i, 1),
                                                      std::max(depth >> i, 1), format, hasMips, false, srgb));
        }
    }
    if (gpuTexture == 0) return raiseError("Unsupported pixel format");

    std::vector<uint8_t> expanded;
    if (expand != Expand::None) {
        // The first uploaded level is the largest, so one buffer sized for it serves every level
        // and face in turn.
        const bgfx::ImageMip& largest = mips[size_t(skip)];
        expanded.resize(size_t(largest.m_width) * largest.m_height * std::max(largest.m_depth, 1u) * 4);
    }
    bool uploaded = true;
    for (int face = 0; face < faces; ++face) {
        for (int k = skip; k < levels; ++k) {
            const bgfx::ImageMip& mip = mips[size_t(face) * levels + k];
            const void* pixels = mip.m_data;
            if (expand != Expand::None) {
                expandLevel(expand, mip, expanded.data());
                pixels = expanded.data();
            }
            const int j = k - skip;
            // The upload stands before the && so that it still runs after an earlier failure,
            // while one failure keeps the result false.
            uploaded = gRDI->uploadTextureData(gpuTexture, face, j, pixels) && uploaded;
            // Mip texture l starts l levels further down, so a level that is number j in the main
            // texture is number j - l there. With 1 level skipped, file level 3 goes to level 2 of
            // the main texture, level 1 of the first mip texture and level 0 of the second.
            for (int l = 1; l <= j && size_t(l) <= mipTextures.size(); ++l)
                gRDI->uploadTextureData(mipTextures[size_t(l) - 1], face, j - l, pixels);
        }
    }
    if (!uploaded) return raiseError("The device refused the texture data");

    // A mismatch between the parsed end and the data size is only logged; the texture stays
    // loaded.
    if (image.m_dataEnd != uint32_t(size))
        Modules::log().writeError("Texture resource invalid block sizes '%s'", _name.c_str());
    return true;
}

bool TextureResource::loadSTBI(const char* data, int size) {
    const stbi_uc* bytes = reinterpret_cast<const stbi_uc*>(data);
    const bool hdr = stbi_is_hdr_from_memory(bytes, size) != 0;
    int w = 0, h = 0, comps = 0;
    // The final 4 makes stb_image deliver four channels whatever the file holds, so the row size
    // and the RGBA formats below fit; comps receives the file's own count and is not used.
    void* pixels = hdr ? static_cast<void*>(stbi_loadf_from_memory(bytes, size, &w, &h, &comps, 4))
                       : static_cast<void*>(stbi_load_from_memory(bytes, size, &w, &h, &comps, 4));
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        return raiseError(std::string("Invalid image format (") + (reason != nullptr ? reason : "") + ")");
    }

    // Rows from the bottom up, as GL addresses them.
    const size_t rowBytes = size_t(w) * 4 * (hdr ? sizeof(float) : 1);
    std::vector<uint8_t> row(rowBytes);
    uint8_t* image = static_cast<uint8_t*>(pixels);
    // Swaps rows from both ends towards the middle; with 5 rows, 0 and 4 then 1 and 3 change
    // places and row 2 stays.
    for (int i = 0; i < h / 2; ++i) {
        uint8_t* a = image + size_t(i) * rowBytes;
        uint8_t* b = image + size_t(h - 1 - i) * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }

    target = TextureTypes::Tex2D;
    format = hdr ? TextureFormats::RGBA32F : TextureFormats::RGBA8;  // stb_image gives 32-bit floats
    width = w;
    height = h;
    depth = 1;
    srgb = (_flags & TextureFlags::TexSRGB) != 0;
    mipmapped = (_flags & TextureFlags::NoTexMipmaps) == 0;
    if (mipmapped && (!isPowerOfTwo(w) || !isPowerOfTwo(h)))
        Modules::log().writeError("%s has non-power-of-two dimensions and mipmapping enabled", _name.c_str());

    if (gRDI == nullptr) {
        // The decoded pixels belong to this function, so each way out after a successful decode
        // has to free them.
        stbi_image_free(pixels);
        return raiseError("No render device");
    }
    // Only the top level is uploaded, so mipmapped is passed twice: once to have the lower levels,
    // once to have them generated.
    gpuTexture = gRDI->createTexture(target, width, height, depth, format, mipmapped, mipmapped, srgb);
    if (gpuTexture == 0) {
        stbi_image_free(pixels);
        return raiseError("Unsupported pixel format");
    }
    const bool uploaded = gRDI->uploadTextureData(gpuTexture, 0, 0, pixels);
    stbi_image_free(pixels);
    if (!uploaded) return raiseError("The device refused the texture data");
    return true;
}

bool TextureResource::load(uint32_t texWidth, uint32_t texHeight, uint32_t texDepth, TextureFormats::List texFormat,
                           int flags) {
    // A resource is filled only once. This path does not go through Resource::load(), so it sets
    // the loaded state itself.
    if (_loaded) return false;
    _loaded = true;
    _flags = flags;
    width = int(texWidth);
    height = int(texHeight);
    depth = int(texDepth);
    format = texFormat;
    if (gRDI == nullptr) {
        // Resets the size to 0 and the format to RGBA8, so the requested values are lost; the call
        // still counts as a success.
        initDefault();
        return true;
    }

    if ((_flags & TextureFlags::TexRenderable) != 0) {
        // A render target is always a plain 2D texture without mipmaps, and the stored flags are
        // changed to say so.
        _flags = (_flags & ~(TextureFlags::TexCubemap | TextureFlags::TexSRGB)) | TextureFlags::NoTexMipmaps;
        target = TextureTypes::Tex2D;
        srgb = false;
        mipmapped = false;
        renderBuffer = gRDI->createRenderBuffer(texWidth, texHeight, texFormat,
                                                (_flags & TextureFlags::TexDepthBuffer) != 0, 1, 0);
        // This handle is only borrowed: the render buffer owns the texture, and release() destroys
        // the buffer instead.
        gpuTexture = gRDI->getRenderBufferTex(renderBuffer, 0);
        if (renderBuffer == 0 || gpuTexture == 0) {
            // No target: show the default object rather than nothing.
            if (renderBuffer != 0) gRDI->destroyRenderBuffer(renderBuffer);
            renderBuffer = 0;
            initDefault();
        }
        return true;
    }

    // Depth takes precedence, so a cube map flag has no effect when the depth is above 1.
    if (texDepth > 1)
        target = TextureTypes::Tex3D;
    else if ((_flags & TextureFlags::TexCubemap) != 0)
        target = TextureTypes::TexCube;
    else
        target = TextureTypes::Tex2D;
    srgb = (_flags & TextureFlags::TexSRGB) != 0;
    mipmapped = (_flags & TextureFlags::NoTexMipmaps) == 0;
    gpuTexture = gRDI->createTexture(target, width, height, depth, format, mipmapped, mipmapped, srgb);
    if (gpuTexture == 0) {
        initDefault();
        return true;
    }
    const int bytes = calcTextureSize(format, width, height, depth);
    // A negative size is treated as 0, and an empty buffer is passed on as null.
    std::vector<uint8_t> zeros(size_t(std::max(bytes, 0)), 0);
    gRDI->uploadTextureData(gpuTexture, 0, 0, zeros.empty() ? nullptr : zeros.data());
    return true;
}

// ---------------------------------------------------------------------------
// Elements and streams
// ---------------------------------------------------------------------------

int TextureResource::getMipCount() const { return mipmapped ? calcMipCount(width, height) : 0; }

uint32_t TextureResource::getTexObjectLOD(int level) const {
    // Levels beyond the last mip texture are held at it: with 3 of them, level 5 gives the third.
    // Level 0 or below, or a texture without mip textures, gives the main one.
    if (level > 0 && !mipTextures.empty()) return mipTextures[size_t(std::min(size_t(level), mipTextures.size())) - 1];
    return gpuTexture;
}

int TextureResource::getElemCount(int elem) {
    switch (elem) {
        case TextureResData::TextureElem:
            return 1;
        case TextureResData::ImageElem:
            // Images are numbered face by face, top level first. With 8 mips below the top, a cube
            // map has 9 * 6 = 54 images.
            return (getMipCount() + 1) * (target == TextureTypes::TexCube ? 6 : 1);
        default:
            return Resource::getElemCount(elem);
    }
}

int TextureResource::getElemParamI(int elem, int elemIdx, int param) {
    if (elem == TextureResData::TextureElem && elemIdx == 0) {
        switch (param) {
            case TextureResData::TexFormatI:
                return format;
            case TextureResData::TexSliceCountI:
                return target == TextureTypes::TexCube ? 6 : 1;
            case TextureResData::TexGpuMemI:
                return gRDI != nullptr ? int(gRDI->getTextureMem(gpuTexture)) : 0;
            default:
                break;
        }
    } else if (elem == TextureResData::ImageElem && elemIdx >= 0 && elemIdx < getElemCount(elem)) {
        // The remainder drops the face: with 9 images per face, image 20 is level 2 of face 2, so
        // a width of 256 gives 64.
        const int level = elemIdx % (getMipCount() + 1);
        switch (param) {
            case TextureResData::ImgWidthI:
                return std::max(width >> level, 1);
            case TextureResData::ImgHeightI:
                return std::max(height >> level, 1);
            default:
                break;
        }
    }
    return Resource::getElemParamI(elem, elemIdx, param);
}

void* TextureResource::mapStream(int elem, int elemIdx, int stream, bool read, bool write) {
    // Only a texture with content of its own can be mapped: writing into a shared default object would
    // change every texture that shows it.
    if (elem == TextureResData::ImageElem && stream == TextureResData::ImgPixelStream && (read || write) &&
        mappedData == nullptr && elemIdx >= 0 && elemIdx < getElemCount(elem) && gRDI != nullptr && gpuTexture != 0 &&
        !showsDefaultObject()) {
        // Sized for the top level whichever image is asked for, so smaller levels fit as well.
        const int bytes = calcTextureSize(format, width, height, depth);
        uint8_t* block = bytes > 0 ? useScratchBuf(uint32_t(bytes)) : nullptr;
        if (block != nullptr) {
            const int levels = getMipCount() + 1;
            // A mapping for writing only skips this, so the block does not hold the image's
            // texels. The caller has to fill the whole level, because unmapping uploads all of it.
            if (read && !gRDI->getTextureData(gpuTexture, elemIdx / levels, elemIdx % levels, block, uint32_t(bytes))) {
                Modules::log().writeWarning("Texture resource '%s': image %i cannot be read back", _name.c_str(),
                                            elemIdx);
                return nullptr;
            }
            // Set only once nothing can fail any more, so a failed read leaves no mapping open.
            mappedData = block;
            mappedWriteImage = write ? elemIdx : -1;
            mappedTexture = this;
            return mappedData;
        }
    }
    return Resource::mapStream(elem, elemIdx, stream, read, write);
}

void TextureResource::unmapStream() {
    // Only the texture that opened the mapping may close it; a call on another one leaves the
    // mapping untouched.
    if (mappedData == nullptr || mappedTexture != this) {
        Resource::unmapStream();
        return;
    }
    if (mappedWriteImage >= 0 && gRDI != nullptr) {
        // Splits the image index into face and level with the same numbering as mapStream(), so
        // the block returns to the image it was mapped for.
        const int levels = getMipCount() + 1;
        gRDI->uploadTextureData(gpuTexture, mappedWriteImage / levels, mappedWriteImage % levels, mappedData);
    }
    clearMapping();
}

}  // namespace Heron3D
