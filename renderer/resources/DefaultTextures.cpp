/*
 * Builds the fallback textures from one table of names, sizes and colours, and fills them by
 * mapping each image and writing a single texel value throughout. Creation and the refill after a
 * context loss walk the same table with the same support test, so both deal with the same set.
 * Without a device or a resource manager neither touches the table.
 */
#include "renderer/resources/DefaultTextures.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/resources/TextureResource.h"

#include <cstdint>
#include <cstring>

namespace Heron3D {

namespace {

struct DefaultTextureSpec {
    const char* name;
    uint32_t width, height, depth;
    int flags;
    // One RGBA8 texel as a 32-bit word with alpha in the top byte, so 0xFF000000 is opaque black.
    uint32_t texel;
    bool needs3D;
};

// Flags 132: survives a context reset, no mipmaps; 140 adds the cube map.
const DefaultTextureSpec kSpecs[] = {
    {"$Tex2D", 32, 32, 1, 132, 0xFFFFFFFFu, false},
    {"$TexCube", 32, 32, 1, 140, 0xFF000000u, false},
    {"$Tex3D", 16, 16, 4, 132, 0xFFFFFFFFu, true},
};

// Fits each row of the table: 32 * 32 * 1 and 16 * 16 * 4 are both 1024. A new size in the table
// must keep this product or change the constant.
const uint32_t kWordsPerImage = 1024;

// Writes 1,024 texels into every face (one image for 2D and 3D) and uploads them.
void fill(TextureResource& tex, uint32_t texel) {
    const int images = tex.getTexType() == TextureTypes::TexCube ? 6 : 1;
    for (int face = 0; face < images; ++face) {
        // Faces are mapped, written and unmapped one at a time.
        void* data = tex.mapStream(TextureResData::ImageElem, face, TextureResData::ImgPixelStream, false, true);
        if (data == nullptr) {
            Modules::log().writeError("Default texture '%s' could not be filled", tex.getName().c_str());
            return;
        }
        uint32_t* words = static_cast<uint32_t*>(data);
        for (uint32_t i = 0; i < kWordsPerImage; ++i) words[i] = texel;
        tex.unmapStream();
    }
}

bool wanted(const DefaultTextureSpec& spec) {
    return !spec.needs3D || (gRDI != nullptr && gRDI->getCaps().tex3DSupported);
}

}  // namespace

void createDefaultTextures() {
    if (gRDI == nullptr || Modules::_resourceManager == nullptr) return;
    for (const DefaultTextureSpec& spec : kSpecs) {
        if (!wanted(spec)) continue;
        TextureResource* tex =
            new TextureResource(spec.name, spec.width, spec.height, spec.depth, TextureFormats::RGBA8, spec.flags);
        fill(*tex, spec.texel);
        tex->addRef();
        if (Modules::resMan().addNonExistingResource(*tex, false) == 0) {
            Modules::log().writeError("Default texture '%s' exists already", spec.name);
            delete tex;
        }
    }
}

void resetDefaultTextures() {
    TextureResource::recreateDefaultObjects();
    if (gRDI == nullptr || Modules::_resourceManager == nullptr) return;
    for (const DefaultTextureSpec& spec : kSpecs) {
        if (!wanted(spec)) continue;
        Resource* res = Modules::resMan().findResource(ResourceTypes::Texture, spec.name);
        if (res == nullptr) continue;
        TextureResource* tex = static_cast<TextureResource*>(res);
        // The existing object is emptied and loaded again instead of being replaced, which keeps
        // its handle valid.
        tex->unload();
        tex->load(spec.width, spec.height, spec.depth, TextureFormats::RGBA8, spec.flags);
        fill(*tex, spec.texel);
    }
}

}  // namespace Heron3D
