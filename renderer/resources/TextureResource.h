// Texture resources: image files (DDS, KTX and PVR3 containers level by level, PNG, JPEG, HDR and the
// rest that stb_image reads) and textures made in code turned into GPU textures through the render
// device, with the three shared default objects that stand in for every texture without content.
#pragma once

#include "renderer/device/RenderDevice.h"
#include "renderer/resources/Resource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bgfx {
struct ImageContainer;
}

namespace Heron3D {

struct TextureResData {
    enum List {
        TextureElem = 700,
        ImageElem = 701,
        TexFormatI = 702,
        TexSliceCountI = 703,
        TexGpuMemI = 704,
        ImgWidthI = 705,
        ImgHeightI = 706,
        ImgPixelStream = 707,
    };
};

// Texture flags (bit 0, hidden from the loader, is ResourceFlags::NoQuery).
struct TextureFlags {
    enum Flags {
        NoTexMipmaps = 4,
        TexCubemap = 8,
        TexRenderable = 32,
        TexSRGB = 64,
        TexSurvivesReset = 128,  // reupload succeeds; whoever made the texture refills it
        TexMipTextures = 256,    // containers: one more GPU texture per mip level (see getTexObjectLOD)
        TexDepthBuffer = 512,    // render targets with a depth buffer
    };
};

class TextureResource : public Resource {
public:
    static void initializationFunc();
    static void releaseFunc();
    static Resource* factoryFunc(const std::string& name, int flags) { return new TextureResource(name, flags); }

    // Makes the three default objects anew after a loss of the GL context (the old ones are forgotten by
    // the device) and points every texture that showed an old one at its new one.
    static void recreateDefaultObjects();

    // An empty 2D texture showing the default object.
    TextureResource(const std::string& name, int flags);
    // A texture made in code, loaded at once (see the sized load).
    TextureResource(const std::string& name, uint32_t width, uint32_t height, uint32_t depth,
                    TextureFormats::List format, int flags);
    ~TextureResource() override;

    void initDefault() override;
    void release() override;
    // A container file, else any image stb_image reads. A failure logs one error per reader and leaves
    // the texture loaded showing the default object of its target.
    bool load(const char* data, int size) override;
    // Content made in code: a render target (flag 32) or an empty texture of the size (3D when the
    // depth is above 1, else a cube map with flag 8) whose level 0 is zeroed. False when already loaded.
    bool load(uint32_t width, uint32_t height, uint32_t depth, TextureFormats::List format, int flags);
    // True only for textures of flag 128, which their makers refill.
    bool reupload() override;

    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;
    // Maps one image (element 701, stream 707) into the renderer's scratch block: with `read` the image
    // is read back from the GPU first (2D and cube RGBA8 only; otherwise null), with `write` it is
    // uploaded at unmap. One image of one texture can be mapped at a time.
    void* mapStream(int elem, int elemIdx, int stream, bool read, bool write) override;
    void unmapStream() override;

    // The GPU texture whose level 0 is mip level `level` of this one, when the texture keeps one per
    // level (flag 256); else the main texture.
    uint32_t getTexObjectLOD(int level) const;
    // 0 without mipmaps, else floor(log2(max(width, height))).
    int getMipCount() const;

    TextureTypes::List getTexType() const { return target; }
    TextureFormats::List getTexFormat() const { return format; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getDepth() const { return depth; }
    uint32_t getTexObject() const { return gpuTexture; }
    uint32_t getRBObject() const { return renderBuffer; }
    const std::vector<uint32_t>& getMipTextures() const { return mipTextures; }
    bool isSRGB() const { return srgb; }
    bool isMipmapped() const { return mipmapped; }
    // True while the texture shows one of the shared default objects.
    bool showsDefaultObject() const;

    static uint32_t defTex2DObject;
    static uint32_t defTexCubeObject;
    static uint32_t defTex3DObject;

protected:
    bool raiseError(const std::string& message);
    bool loadBGFX(const char* data, int size);
    bool loadSTBI(const char* data, int size);
    bool isDefaultObject(uint32_t texObj) const;
    void clearMapping();

    TextureTypes::List target;
    TextureFormats::List format;
    int width, height, depth;  // level 0 as uploaded
    uint32_t gpuTexture;
    std::vector<uint32_t> mipTextures;  // level 0 of entry i is mip level i + 1 of gpuTexture
    uint32_t renderBuffer;
    bool srgb;
    bool mipmapped;

    static uint8_t* mappedData;
    static int mappedWriteImage;
    static TextureResource* mappedTexture;  // the owner of the mapping
};

}  // namespace Heron3D
