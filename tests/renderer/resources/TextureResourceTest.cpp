// Texture resources on Mesa's GLES: every container kind and the mip-skip cases read back level by
// level, the PVRTC and ETC1 software paths against known answers (ETC1 through the capability seam),
// compressed formats the GPU samples itself, stb_image files, textures made in code, image streams,
// failures that leave the default object, and the default textures across a context loss.
#include "renderer/resources/ResourceTestSupport.h"

#include "kits/image/ContainerBuilder.h"
#include "renderer/RendererUtils.h"
#include "renderer/resources/DefaultTextures.h"

#include <GLES3/gl3.h>
#include <stb_image_write.h>

#include <array>
#include <climits>
#include <cstring>

using namespace Heron3D;
using restest::Bytes;
using namespace testimage;

namespace {

using RGBA = std::array<uint8_t, 4>;

// The bytes a BGRA8 level of the container builder holds, as RGBA8.
Bytes swizzledLevel(uint32_t side, uint32_t lod, uint32_t texels) {
    // Texels are tightly packed, four bytes each, so the size matches what readImage and readLevel
    // return and whole vectors can be compared.
    Bytes out(texels * 4);
    for (uint32_t t = 0; t < texels; ++t) {
        // Bytes 0 and 2 of each texel trade places, bytes 1 and 3 stay. Texel 1 therefore takes
        // pattern bytes 6, 5, 4, 7 for its output bytes 4 to 7.
        out[4 * t + 0] = patternByte(side, lod, 4 * t + 2);
        out[4 * t + 1] = patternByte(side, lod, 4 * t + 1);
        out[4 * t + 2] = patternByte(side, lod, 4 * t + 0);
        out[4 * t + 3] = patternByte(side, lod, 4 * t + 3);
    }
    return out;
}

// A BGRA8 DDS of a full mip chain (or `mips` levels).
Bytes bgraDds(uint32_t size, uint32_t mips, uint32_t sides = 1) {
    DdsSpec s;
    s.width = s.height = size;
    s.mips = mips;
    s.pfFlags = 0x41;
    s.rgbBits = 32;
    // The masks put blue in the lowest byte of the little-endian texel and red in the third. This
    // is the order swizzledLevel undoes, so the masks and that function have to change together.
    s.rMask = 0xFF0000;
    s.gMask = 0xFF00;
    s.bMask = 0xFF;
    s.aMask = 0xFF000000;
    // The cube bits are set for six sides alone; other calls leave caps2 as DdsSpec has it.
    if (sides == 6) s.caps2 = 0x200 | 0xFC00;
    s.sides = sides;
    for (uint32_t i = 0; i < mips; ++i) {
        // The side halves per level and stops at 1. Size 8 with four mips gives sides 8, 4, 2, 1
        // and level sizes 256, 64, 16, 4 bytes. The sizes are those of one side, even for a cube.
        const uint32_t w = std::max(size >> i, 1u);
        s.levelBytes.push_back(w * w * 4);
    }
    return makeDds(s);
}

// Describes the same levels as bgraDds in a KTX file. The level sizes must stay equal to that
// function's, because the tests check both files against swizzledLevel.
Bytes bgraKtx(uint32_t size, uint32_t mips) {
    KtxSpec s;
    s.glType = 0x1401;
    s.glTypeSize = 1;
    s.glFormat = 0x80E1;
    s.glInternalFormat = 0x93A1;
    s.width = s.height = size;
    s.mips = mips;
    for (uint32_t i = 0; i < mips; ++i) {
        const uint32_t w = std::max(size >> i, 1u);
        s.levelBytes.push_back(w * w * 4);
    }
    return makeKtx(s);
}

// The PVR counterpart of bgraDds and bgraKtx. The channel order is spelled out in the format's
// four characters and the bits per channel in the high word, eight for each.
Bytes bgraPvr(uint32_t size, uint32_t mips) {
    PvrSpec s;
    s.formatLow = fourCC("bgra");
    s.formatHigh = 0x08080808;
    s.width = s.height = size;
    s.mips = mips;
    for (uint32_t i = 0; i < mips; ++i) {
        const uint32_t w = std::max(size >> i, 1u);
        s.levelBytes.push_back(w * w * 4);
    }
    return makePvr(s);
}

// Appends instead of assigning, because stb_image_write may hand over one encoded file in several
// calls. The target has to start empty, or the file would begin with older bytes.
void appendTo(std::vector<uint8_t>* out, const void* data, int size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}
void writeTo(void* context, void* data, int size) { appendTo(static_cast<std::vector<uint8_t>*>(context), data, size); }

Bytes png(int w, int h, const Bytes& rgba) {
    Bytes out;
    // The last argument is the row stride, so `rgba` must hold w * h * 4 bytes without padding.
    // Its first row becomes the top row of the picture.
    stbi_write_png_to_func(writeTo, &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

// PVRTC 4 bpp blocks: modulation values 0, 1, 2, 3 in every row, colour A red, B cyan.
Bytes pvrtcBlocks(int count) {
    // Each byte is one row of four 2-bit values, lowest bits first: 0xE4 is 11 10 01 00 in binary,
    // read as 0, 1, 2, 3. Four equal bytes make four equal rows.
    const uint32_t modulation = 0xE4E4E4E4u;
    // The upper half is colour B with its opaque bit, red 0 and green and blue at 31; the lower
    // half is colour A with its opaque bit and red at 31. Bit 0 stays clear, which selects the
    // plain modulation weights.
    const uint32_t colour = (0x80000000u | (0u << 26) | (31u << 21) | (31u << 16)) | (0x8000u | (31u << 10));
    Bytes d;
    for (int b = 0; b < count; ++b) {
        // The modulation word comes first and the colour word second, both written low byte first
        // whatever the host's byte order.
        for (int i = 0; i < 4; ++i) d.push_back(uint8_t(modulation >> (8 * i)));
        for (int i = 0; i < 4; ++i) d.push_back(uint8_t(colour >> (8 * i)));
    }
    return d;
}
// The modulation values weigh colour B by 0, 3/8, 5/8 and 1. For column 1, red is 255 * 5/8 =
// 159.4, so 159, and green is 255 * 3/8 = 95.6, so 96. All blocks share the same two colours, so
// blending between neighbouring blocks changes nothing and the column alone decides the texel.
const RGBA kPvrtcColumns[4] = {{255, 0, 0, 255}, {159, 96, 96, 255}, {96, 159, 159, 255}, {0, 255, 255, 255}};

// One ETC1 block in differential mode, flipped: rows 0-1 (137, 170, 5), rows 2-3 (108, 165, 17).
const uint8_t kEtcBlock[8] = {0x84, 0xA7, 0x01, (1 << 5) | (2 << 2) | 0x2 | 0x1, 0, 0, 0, 0};
// The base colour is (16, 20, 0) in 5 bits, which widens to (132, 165, 0). The deltas -4, -1, +1
// give (12, 19, 1) for the second half, which widens to (99, 156, 8). All index bits are zero, so
// table 1 adds 5 and table 2 adds 9: (137, 170, 5) and (108, 165, 17).
RGBA etcExpected(int y) { return y < 2 ? RGBA{137, 170, 5, 255} : RGBA{108, 165, 17, 255}; }

Bytes etcKtx() {
    KtxSpec s;
    s.glInternalFormat = 0x8D64;
    s.width = s.height = 4;
    // A 4 x 4 image is a single 8-byte block, so the block is the last eight bytes of the file.
    // The copy below counts back from the end and relies on that.
    s.levelBytes = {8};
    Bytes file = makeKtx(s);
    // Replace the level's pattern bytes with the block (the level follows its 4-byte size).
    std::memcpy(&file[file.size() - 8], kEtcBlock, 8);
    return file;
}

// Does no bounds check, so the image must hold at least y * width + x + 1 texels. Tests that read
// back through readImage assert the size first, since that can return an empty vector.
RGBA texelAt(const uint8_t* image, int width, int x, int y) {
    const uint8_t* p = image + (size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Reads texels of one level of a 2D GPU texture by drawing it with texelFetch (for formats that cannot
// be attached to a framebuffer); rows come back bottom first, as the texture stores them.
class TexelFetcher {
public:
    // Needs a current GL context, as does the destructor, so an instance has to live inside the
    // test body.
    TexelFetcher() {
        // One triangle with corners (-1, -1), (3, -1) and (-1, 3) covers the whole clip square.
        // The positions come from gl_VertexID, so no vertex buffer or layout has to be set up.
        const char* vs =
            "#version 300 es\n"
            "void main() {\n"
            "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
            "  gl_Position = vec4(p, 0.0, 1.0);\n"
            "}\n";
        // Pixel centres lie at .5 and the integer conversion drops the fraction, so pixel (x, y)
        // shows texel (x, y) of the level. texelFetch ignores filtering and wrapping, so the
        // values are the stored ones.
        const char* fs =
            "#version 300 es\n"
            "precision highp float;\n"
            "uniform highp sampler2D tex;\n"
            "uniform int lod;\n"
            "out vec4 color;\n"
            "void main() { color = texelFetch(tex, ivec2(gl_FragCoord.xy), lod); }\n";
        _program = glCreateProgram();
        for (auto [type, src] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &src, nullptr);
            glCompileShader(shader);
            glAttachShader(_program, shader);
            // The shader is still attached, so this only marks it for deletion; GL frees it
            // together with the program.
            glDeleteShader(shader);
        }
        glLinkProgram(_program);
    }
    ~TexelFetcher() { glDeleteProgram(_program); }

    // Draws the level into the default framebuffer and reads back its lower left corner. `glName`
    // is the GL name from the device's record, not the device handle. Width and height must stay
    // within 64, where the viewport ends.
    Bytes fetch(uint32_t glName, int level, int width, int height) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 64, 64);
        // Blending, depth test or culling left on by earlier drawing could change or drop the
        // pixels, and the comparison would then fail for reasons unrelated to the texture.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glUseProgram(_program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, glName);
        // The sampler gets unit 0, the unit the texture was just bound to. Uniforms go to the
        // program in use, so both calls must follow glUseProgram.
        glUniform1i(glGetUniformLocation(_program, "tex"), 0);
        glUniform1i(glGetUniformLocation(_program, "lod"), level);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        Bytes out(size_t(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        // Takes the texture and the program off the context again, so that later drawing does not
        // start with them bound.
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
        return out;
    }

private:
    GLuint _program = 0;
};

// The two readers take different routes: readImage goes through the resource's own stream
// interface, while readLevel asks the device directly. The second also serves textures that have
// no resource of their own, such as the default objects and the per-level textures.
class TextureTest : public restest::ResourceGLTest {
protected:
    // The bytes of one image, read back through the image stream.
    Bytes readImage(TextureResource* tex, int image) {
        // Element 701 is indexed by image, and 705 and 706 give that image's width and height. The
        // copy assumes four bytes per texel, so this is for RGBA8 textures.
        const int w = tex->getElemParamI(701, image, 705), h = tex->getElemParamI(701, image, 706);
        const uint8_t* data = static_cast<const uint8_t*>(tex->mapStream(701, image, 707, true, false));
        // A refused map leaves nothing to unmap, so this returns at once. The empty vector then
        // fails any comparison with real texels.
        if (data == nullptr) return Bytes();
        Bytes out(data, data + size_t(w) * h * 4);
        // The bytes are copied out before the unmap, and the unmap has to happen because a
        // resource accepts one mapping at a time.
        tex->unmapStream();
        return out;
    }
    // Level `level` of a device texture (RGBA8), read back through a framebuffer.
    Bytes readLevel(uint32_t texObj, int slice, int level) {
        const RDITexture* rec = device->getTexture(texObj);
        if (rec == nullptr) return Bytes();
        // Each side shrinks separately and stops at 1: a 64-wide texture at level 7 would
        // otherwise compute a width of 0.
        const int w = std::max(rec->width >> level, 1), h = std::max(rec->height >> level, 1);
        Bytes out(size_t(w) * h * 4);
        if (!device->getTextureData(texObj, slice, level, out.data(), uint32_t(out.size()))) return Bytes();
        return out;
    }
    // Any type other than cube or 3D falls to the 2D object.
    uint32_t defaultFor(TextureTypes::List type) {
        return type == TextureTypes::TexCube
                   ? TextureResource::defTexCubeObject
                   : (type == TextureTypes::Tex3D ? TextureResource::defTex3DObject : TextureResource::defTex2DObject);
    }
};

TEST_F(TextureTest, DefaultObjectsHoldTheDefaultTexel) {
    ASSERT_NE(TextureResource::defTex2DObject, 0u);
    ASSERT_NE(TextureResource::defTexCubeObject, 0u);
    ASSERT_NE(TextureResource::defTex3DObject, 0u);  // Mesa has 3D textures
    // Sixteen texels, 64 bytes. Comparing whole vectors also pins the size of the default objects
    // at 4 x 4.
    const Bytes expect = [] {
        Bytes b;
        for (int i = 0; i < 16; ++i) b.insert(b.end(), {0xFF, 0xFF, 0xA0, 0x80});
        return b;
    }();
    EXPECT_EQ(readLevel(TextureResource::defTex2DObject, 0, 0), expect);
    EXPECT_EQ(readLevel(TextureResource::defTexCubeObject, 5, 0), expect);

    // A texture without content shows the default object of its target and reports no images of its own.
    TextureResource* tex = add<TextureResource>(ResourceTypes::Texture, "unloaded.dds");
    EXPECT_EQ(tex->getTexObject(), TextureResource::defTex2DObject);
    EXPECT_TRUE(tex->showsDefaultObject());
    // The default object is shown for drawing, but its texels are not offered as images of this
    // resource, so the map is refused.
    EXPECT_EQ(tex->mapStream(701, 0, 707, true, false), nullptr);
}

TEST_F(TextureTest, EachContainerKindReadsBackLevelByLevel) {
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {{"a.dds", bgraDds(8, 4)}, {"a.ktx", bgraKtx(8, 4)}, {"a.pvr", bgraPvr(8, 4)}};
    // All three files carry the same pattern, so one expectation serves them and any difference
    // between the cases comes from the container parser.
    for (const auto& c : cases) {
        TextureResource* tex = loadTexture(c.name, c.file);
        ASSERT_FALSE(tex->showsDefaultObject()) << c.name << "\n" << joined(messages());
        EXPECT_EQ(tex->getTexType(), TextureTypes::Tex2D) << c.name;
        EXPECT_EQ(tex->getElemParamI(700, 0, 702), TextureFormats::RGBA8) << c.name;
        EXPECT_EQ(tex->getWidth(), 8) << c.name;
        EXPECT_TRUE(tex->isMipmapped()) << c.name;
        // The count includes level 0: sides 8, 4, 2 and 1 make four images.
        ASSERT_EQ(tex->getElemCount(701), 4) << c.name;
        for (int level = 0; level < 4; ++level) {
            const uint32_t w = 8u >> level;
            EXPECT_EQ(tex->getElemParamI(701, level, 705), int(w)) << c.name;
            EXPECT_EQ(readImage(tex, level), swizzledLevel(0, level, w * w)) << c.name << " level " << level;
        }
        EXPECT_TRUE(messages(1).empty()) << c.name;
    }
}

TEST_F(TextureTest, CubeContainerUploadsEveryFace) {
    TextureResource* tex = loadTexture("cube.dds", bgraDds(4, 3, 6));
    ASSERT_EQ(tex->getTexType(), TextureTypes::TexCube) << joined(messages());
    EXPECT_EQ(tex->getElemParamI(700, 0, 703), 6);
    ASSERT_EQ(tex->getElemCount(701), 3 * 6);
    for (int face = 0; face < 6; ++face) {
        for (int level = 0; level < 3; ++level) {
            const uint32_t w = 4u >> level;
            // Images run face by face with the levels inside each face, so face 2, level 1 is
            // image 7. The pattern depends on both face and level, so a swapped pair would show
            // up.
            EXPECT_EQ(readImage(tex, face * 3 + level), swizzledLevel(face, level, w * w))
                << "face " << face << " level " << level;
        }
    }
}

TEST_F(TextureTest, SkippedMipLevelsShiftTheChain) {
    Modules::config().setOption(EngineOptions::SkipMipLevels, 2);
    const Bytes file = bgraDds(256, 9);
    TextureResource* tex = loadTexture("skip.dds", file);
    ASSERT_FALSE(tex->showsDefaultObject()) << joined(messages());
    // 256 >> 2 is 64. The mip count leaves out level 0, so the seven levels from 64 down to 1
    // count as 6.
    EXPECT_EQ(tex->getWidth(), 64);
    EXPECT_EQ(tex->getMipCount(), 6);
    const RDITexture* rec = device->getTexture(tex->getTexObject());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->width, 64);
    EXPECT_TRUE(rec->mipmapped);
    // File levels 2 to 8 became levels 0 to 6.
    for (int level = 0; level <= 6; ++level) {
        const uint32_t w = 64u >> level;
        // The expected pattern uses the file's level number, level + 2. Levels regenerated from
        // the new level 0 would have the right sizes but the wrong bytes.
        EXPECT_EQ(readLevel(tex->getTexObject(), 0, level), swizzledLevel(0, level + 2, w * w)) << level;
    }
    EXPECT_TRUE(tex->getMipTextures().empty());

    // At or above the level count only the smallest level stays.
    Modules::config().setOption(EngineOptions::SkipMipLevels, 12);
    // Twelve is more than the file's nine levels, so the skip is held at level 8, the 1 x 1 one.
    // With a single level left the device texture is not mipmapped.
    TextureResource* tiny = loadTexture("tiny.dds", file);
    EXPECT_EQ(tiny->getWidth(), 1);
    EXPECT_EQ(readLevel(tiny->getTexObject(), 0, 0), swizzledLevel(0, 8, 1));
    EXPECT_FALSE(device->getTexture(tiny->getTexObject())->mipmapped);
}

TEST_F(TextureTest, MipTexturesCoverEveryFileLevelAlsoWhenSkipped) {
    Modules::config().setOption(EngineOptions::SkipMipLevels, 2);
    TextureResource* tex = loadTexture("env.dds", bgraDds(256, 9), TextureFlags::TexMipTextures);
    ASSERT_FALSE(tex->showsDefaultObject()) << joined(messages());
    const std::vector<uint32_t>& mips = tex->getMipTextures();
    ASSERT_EQ(mips.size(), 8u);
    // Entry i starts at file level i + 3, held at 8: entry 0 is 256 >> 3 = 32 wide, entry 4 is 2
    // wide, and entries 5, 6 and 7 all start at the 1 x 1 level.
    const int widths[8] = {32, 16, 8, 4, 2, 1, 1, 1};
    for (size_t i = 0; i < mips.size(); ++i) {
        ASSERT_NE(device->getTexture(mips[i]), nullptr) << i;
        EXPECT_EQ(device->getTexture(mips[i])->width, widths[i]) << i;
    }
    // Entry 0 holds file levels 3 to 8 as its levels 0 to 5; entry 5 holds file level 8.
    for (int level = 0; level <= 5; ++level) {
        const uint32_t w = 32u >> level;
        EXPECT_EQ(readLevel(mips[0], 0, level), swizzledLevel(0, level + 3, w * w)) << level;
    }
    EXPECT_EQ(readLevel(mips[5], 0, 0), swizzledLevel(0, 8, 1));

    // LOD 0 is the main texture and LOD n is entry n - 1. Numbers past the end, such as 100, give
    // the last entry.
    EXPECT_EQ(tex->getTexObjectLOD(0), tex->getTexObject());
    EXPECT_EQ(tex->getTexObjectLOD(1), mips[0]);
    EXPECT_EQ(tex->getTexObjectLOD(3), mips[2]);
    EXPECT_EQ(tex->getTexObjectLOD(100), mips[7]);

    // Unloading destroys every per-level texture.
    tex->unload();
    for (uint32_t m : mips) EXPECT_EQ(device->getTexture(m), nullptr);
}

TEST_F(TextureTest, PvrtcIsExpandedInSoftwareWithoutGpuSupport) {
    // The test depends on the software path, so it stops here on a device that samples PVRTC
    // itself.
    ASSERT_FALSE(device->getCaps().pvrtcSupported);
    PvrSpec s;
    s.formatLow = 3;  // PVRTC 4 bpp RGBA
    s.width = s.height = 8;
    s.mips = 4;
    // The 8 x 8 level has four blocks of 8 bytes, 32 in all. The 4 x 4 level would fit one block,
    // yet it and the smaller levels take 32 bytes too because of the 2 x 2 minimum.
    s.levelBytes = {32, 32, 32, 32};  // small levels still take 2x2 blocks
    Bytes file = makePvr(s);
    const Bytes blocks = pvrtcBlocks(4);
    // Works back from the end of the file in steps of 32 bytes, so it needs neither the header
    // size nor the level order; each level gets the same blocks.
    for (int level = 1; level <= 4; ++level) std::memcpy(&file[file.size() - 32 * level], blocks.data(), 32);

    TextureResource* tex = loadTexture("car.pvr", file);
    ASSERT_FALSE(tex->showsDefaultObject()) << joined(messages());
    EXPECT_EQ(tex->getTexFormat(), TextureFormats::RGBA8);
    for (int level = 0; level < 4; ++level) {
        const int w = 8 >> level;
        const Bytes image = readImage(tex, level);
        ASSERT_EQ(image.size(), size_t(w * w * 4)) << level;
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(texelAt(image.data(), w, x, y), kPvrtcColumns[x % 4]) << level << ": " << x << "," << y;
    }
}

TEST_F(TextureTest, Etc1GoesToTheGpuOrIsExpandedAlike) {
    // Mesa samples ETC1 itself: the texels it fetches are the known answers.
    {
        TextureResource* tex = loadTexture("native.ktx", etcKtx());
        ASSERT_EQ(tex->getTexFormat(), TextureFormats::ETC1) << joined(messages());
        TexelFetcher fetcher;
        // The fetcher talks to GL directly, so the device handle is first turned into the GL name.
        // The texture is sampled because a compressed format cannot be attached to a framebuffer.
        const Bytes image = fetcher.fetch(device->getTexture(tex->getTexObject())->glName, 0, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(texelAt(image.data(), 4, x, y), etcExpected(y)) << x << "," << y;
        // Compressed data cannot be read back through a framebuffer: no stale bytes, null.
        EXPECT_EQ(tex->mapStream(701, 0, 707, true, false), nullptr);
        EXPECT_TRUE(contains(messages(2), "cannot be read back"));
    }
    // A GPU without ETC1 gets RGBA8 decoded in software.
    device->getCapsRef().etc1Supported = false;
    TextureResource* tex = loadTexture("soft.ktx", etcKtx());
    ASSERT_EQ(tex->getTexFormat(), TextureFormats::RGBA8) << joined(messages());
    const Bytes image = readImage(tex, 0);
    ASSERT_EQ(image.size(), 64u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(texelAt(image.data(), 4, x, y), etcExpected(y)) << x << "," << y;
}

TEST_F(TextureTest, Dxt1GoesToTheGpuUntouched) {
    // colour 0 red, colour 1 blue; row 0 uses index 1, the other rows index 0.
    DdsSpec s;
    s.fourCC = fourCC("DXT1");
    s.levelBytes = {8};
    Bytes file = makeDds(s);
    // The two colours are little-endian 5-6-5 values, 0xF800 for red and 0x001F for blue. The
    // first index byte, 0x55, is 01 four times, so row 0 takes colour 1; the zero bytes give the
    // other rows colour 0.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0x00, 0x00, 0x00};
    std::memcpy(&file[file.size() - 8], block, 8);
    TextureResource* tex = loadTexture("d.dds", file);
    ASSERT_EQ(tex->getTexFormat(), TextureFormats::DXT1) << joined(messages());
    TexelFetcher fetcher;
    const Bytes image = fetcher.fetch(device->getTexture(tex->getTexObject())->glName, 0, 4, 4);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(texelAt(image.data(), 4, x, 0), (RGBA{0, 0, 255, 255})) << x;
        // Checking row 3 as well as row 0 shows that the rows keep the file's order and are not
        // flipped.
        EXPECT_EQ(texelAt(image.data(), 4, x, 3), (RGBA{255, 0, 0, 255})) << x;
    }
}

TEST_F(TextureTest, FailuresLeaveTheDefaultObject) {
    DdsSpec bc1;
    bc1.fourCC = fourCC("DXT1");
    bc1.width = bc1.height = 8;
    bc1.levelBytes = {32};
    Bytes truncated = bgraDds(8, 4);
    // The four levels take 256 + 64 + 16 + 4 = 340 bytes. Dropping 10 removes the whole last level
    // and 6 bytes of the one before it.
    truncated.resize(truncated.size() - 10);
    DdsSpec unknown;
    unknown.fourCC = fourCC("ATI2");
    unknown.levelBytes = {16};
    KtxSpec rgba8;
    rgba8.glType = 0x1401;
    rgba8.glFormat = 0x1908;
    rgba8.glInternalFormat = 0x8058;
    rgba8.levelBytes = {64};
    Bytes cubeNotSquare = [] {
        DdsSpec s;
        s.width = 8;
        // An 8 x 4 face with all six sides present: the file can be read, and the refusal comes
        // from the device when the texture is made.
        s.height = 4;
        s.pfFlags = 0x41;
        s.rgbBits = 32;
        s.rMask = 0xFF0000;
        s.gMask = 0xFF00;
        s.bMask = 0xFF;
        s.aMask = 0xFF000000;
        s.caps2 = 0x200 | 0xFC00;
        s.sides = 6;
        s.levelBytes = {8 * 4 * 4};
        return makeDds(s);
    }();

    const struct {
        const char* name;
        Bytes file;
        bool noDxt;
        std::vector<std::string> errors;
    } cases[] = {
        {"bc1.dds",
         makeDds(bc1),
         true,
         {"Texture resource 'bc1.dds': Unsupported pixel format",
          "Texture resource 'bc1.dds': Invalid image format ("}},
        {"cut.dds",
         truncated,
         false,
         {"Texture resource 'cut.dds': ", "Texture resource 'cut.dds': Invalid image format ("}},
        {"ati2.dds", makeDds(unknown), false, {"Texture resource 'ati2.dds': Unsupported file pixel format"}},
        {"rgba8.ktx", makeKtx(rgba8), false, {"Texture resource 'rgba8.ktx': Unsupported file pixel format"}},
        {"cube.dds", cubeNotSquare, false, {"Texture resource 'cube.dds': The device refused the texture data"}},
        {"junk.png",
         Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
         false,
         {"Texture resource 'junk.png': Invalid image format ("}},
    };
    for (const auto& c : cases) {
        // Set in each round, so a case never inherits the capability from the one before; the
        // first case is the one that turns DXT off.
        device->getCapsRef().dxtSupported = !c.noDxt;
        const int memBefore = device->getTextureMemBytes();
        TextureResource* tex = loadTexture(c.name, c.file);
        const std::vector<std::string> errors = messages(1);
        // A failed load still ends as loaded, showing the default object, so code using the
        // resource has something to bind.
        EXPECT_TRUE(tex->isLoaded()) << c.name;
        EXPECT_TRUE(tex->showsDefaultObject()) << c.name;
        // The type can already be known when the load fails, so the expected default follows the
        // type the resource reports and is not assumed to be 2D.
        EXPECT_EQ(tex->getTexObject(), defaultFor(tex->getTexType())) << c.name;
        EXPECT_EQ(tex->getWidth(), 0) << c.name;
        EXPECT_EQ(device->getTextureMemBytes(), memBefore) << c.name << ": GPU memory left behind";
        for (const std::string& e : c.errors)
            EXPECT_TRUE(contains(errors, e)) << c.name << " lacks " << e << "\n" << joined(errors);

        // Releasing it never destroys the shared default object.
        const uint32_t def = tex->getTexObject();
        tex->unload();
        EXPECT_NE(device->getTexture(def), nullptr) << c.name;
    }
}

TEST_F(TextureTest, TrailingBytesAreReportedAndTheTextureKept) {
    Bytes file = bgraDds(4, 1);
    file.insert(file.end(), {1, 2, 3, 4});
    TextureResource* tex = loadTexture("tail.dds", file);
    EXPECT_FALSE(tex->showsDefaultObject());
    // Comparing the whole list means one message and no other: the four extra bytes are reported
    // once and not treated as a failure.
    EXPECT_EQ(messages(1), std::vector<std::string>{"Texture resource invalid block sizes 'tail.dds'"});
    EXPECT_EQ(readImage(tex, 0), swizzledLevel(0, 0, 16));
}

TEST_F(TextureTest, HdrImagesAreFloat32AndNeedFloatTextures) {
    // Three channels per texel in the file, whereas the texture is expected as RGBA32F, so loading
    // adds the fourth channel.
    std::vector<float> texels(4 * 4 * 3, 0.5f);
    Bytes hdr;
    stbi_write_hdr_to_func(writeTo, &hdr, 4, 4, 3, texels.data());

    // This device has no float textures: the default object shows.
    TextureResource* refused = loadTexture("sky.hdr", hdr);
    EXPECT_TRUE(refused->showsDefaultObject());
    EXPECT_TRUE(contains(messages(1), "Texture resource 'sky.hdr': Unsupported pixel format"));

    // The support flag is switched on before the second load. That load uses a new name, so it
    // does not meet the refused resource again.
    device->getCapsRef().floatTexSupported = true;
    TextureResource* tex = loadTexture("sky2.hdr", hdr);
    ASSERT_FALSE(tex->showsDefaultObject()) << joined(messages());
    EXPECT_EQ(tex->getElemParamI(700, 0, 702), TextureFormats::RGBA32F);
    EXPECT_EQ(device->getTexture(tex->getTexObject())->format, TextureFormats::RGBA32F);
    EXPECT_EQ(tex->getWidth(), 4);
}

TEST_F(TextureTest, StbImagesAreFlippedAndMipmapped) {
    // 2 x 3 texels, row r holding value 10 r + column.
    Bytes rgba;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) rgba.insert(rgba.end(), {uint8_t(10 * y + x), 0, 0, 255});
    TextureResource* tex = loadTexture("flip.png", png(2, 3, rgba), TextureFlags::NoTexMipmaps);
    ASSERT_FALSE(tex->showsDefaultObject()) << joined(messages());
    EXPECT_FALSE(tex->isMipmapped());
    EXPECT_TRUE(messages(1).empty());  // no mipmaps, so no power-of-two complaint
    const Bytes image = readImage(tex, 0);
    ASSERT_EQ(image.size(), 24u);
    // Image row 0 holds the file's last row: its two texels are 20 and 21, and image row 2 holds 0
    // and 1.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(image[size_t(y * 2 + x) * 4], uint8_t(10 * (2 - y) + x)) << x << "," << y;

    // A non-power-of-two image with mipmaps is reported and still made.
    TextureResource* npot = loadTexture("npot.png", png(100, 60, Bytes(100 * 60 * 4, 200)));
    EXPECT_EQ(messages(1), std::vector<std::string>{"npot.png has non-power-of-two dimensions and mipmapping enabled"});
    EXPECT_FALSE(npot->showsDefaultObject());
    EXPECT_EQ(npot->getWidth(), 100);
    EXPECT_EQ(npot->getHeight(), 60);

    // A power-of-two JPEG with generated mipmaps: level 2 is the average, a flat grey.
    Bytes jpeg;
    const Bytes grey(16 * 16 * 3, 128);
    stbi_write_jpg_to_func(writeTo, &jpeg, 16, 16, 3, grey.data(), 90);
    TextureResource* jpg = loadTexture("grey.jpg", jpeg);
    ASSERT_FALSE(jpg->showsDefaultObject()) << joined(messages());
    EXPECT_TRUE(messages(1).empty());
    // 16 halves to 8, 4, 2 and 1, four levels below level 0. Level 2 is therefore 4 x 4, the 64
    // bytes asserted below.
    EXPECT_EQ(jpg->getMipCount(), 4);
    const Bytes level2 = readImage(jpg, 2);
    ASSERT_EQ(level2.size(), 64u);
    // JPEG is lossy and the levels are averaged, so the first texel may differ by 3 per channel
    // instead of having to match exactly.
    EXPECT_TRUE(hostegl::pixelsNear(hostegl::rgba(level2[0], level2[1], level2[2], level2[3]),
                                    hostegl::rgba(128, 128, 128, 255), 3));
}

TEST_F(TextureTest, TexturesMadeInCodeAndTheirImages) {
    // A 256 x 256 mipmapped cube map: (8 + 1) x 6 images; image 10 is face 1, level 1.
    TextureResource* cube = new TextureResource("cube", 256, 256, 1, TextureFormats::RGBA8, TextureFlags::TexCubemap);
    rm().addNonExistingResource(*cube, false);
    EXPECT_EQ(cube->getTexType(), TextureTypes::TexCube);
    // 256 is 2 to the 8th, so a face has eight levels below level 0 and nine images, and six faces
    // make 54.
    EXPECT_EQ(cube->getElemCount(701), 54);
    EXPECT_EQ(cube->getElemParamI(701, 10, 705), 128);
    EXPECT_EQ(cube->getElemParamI(701, 10, 706), 128);
    EXPECT_EQ(cube->getElemParamI(700, 0, 703), 6);
    EXPECT_EQ(cube->getElemParamI(700, 0, 704), int(device->getTextureMem(cube->getTexObject())));
    // Level 0 of the six faces alone takes 256 * 256 * 4 * 6 bytes; the strict comparison shows
    // that the mip chain is counted too.
    EXPECT_GT(cube->getElemParamI(700, 0, 704), 256 * 256 * 4 * 6);

    // Fill level 0 of every face (the last one generates the mip chain), then write image 10 and read it back.
    for (int face = 0; face < 6; ++face) {
        // A face has nine images, so face * 9 is its level 0. The mapping is for writing only, and
        // each one must be unmapped before the next face can be mapped.
        void* level0 = cube->mapStream(701, face * 9, 707, false, true);
        ASSERT_NE(level0, nullptr);
        std::memset(level0, 0x40, 256 * 256 * 4);
        cube->unmapStream();
    }
    // Image 35 is face 3, level 8, a single texel. Nothing wrote it directly, so it can hold 0x40
    // only if the chain was generated from level 0.
    EXPECT_EQ(readImage(cube, 9 * 3 + 8), (Bytes{0x40, 0x40, 0x40, 0x40}));
    uint8_t* data = static_cast<uint8_t*>(cube->mapStream(701, 10, 707, false, true));
    ASSERT_NE(data, nullptr);
    // The cast keeps the low 8 bits, and since 7 is odd the values run through all 256 before
    // repeating. This write comes after the fill, because generating the chain again would replace
    // level 1.
    for (int i = 0; i < 128 * 128 * 4; ++i) data[i] = uint8_t(i * 7);
    // Only one image can be mapped at a time.
    Modules::getError();
    EXPECT_EQ(cube->mapStream(701, 0, 707, true, false), nullptr);
    EXPECT_TRUE(Modules::getError());
    EXPECT_EQ(Modules::getErrorText(), "Invalid operation in h3dMapResStream");
    // The refused second map leaves the first one in force, so this unmap still stores the
    // pattern, as the readback shows.
    cube->unmapStream();
    const Bytes back = readImage(cube, 10);
    ASSERT_EQ(back.size(), size_t(128 * 128 * 4));
    bool same = true;
    // Stops at the first difference and reports once, instead of giving one failure for each of
    // 65536 bytes.
    for (int i = 0; i < 128 * 128 * 4 && same; ++i) same = back[size_t(i)] == uint8_t(i * 7);
    EXPECT_TRUE(same);
    // Unmapping with nothing mapped is the base error.
    cube->unmapStream();
    EXPECT_TRUE(Modules::getError());
    EXPECT_EQ(Modules::getErrorText(), "Invalid operation by h3dUnmapResStream");
    // Bad indices and streams.
    EXPECT_EQ(cube->mapStream(701, 54, 707, true, true), nullptr);
    // Stream 708 is refused, and so is a map that asks neither to read nor to write. Image indices
    // end at 53, and a parameter of image 54 answers INT_MIN.
    EXPECT_EQ(cube->mapStream(701, 0, 708, true, true), nullptr);
    EXPECT_EQ(cube->mapStream(701, 0, 707, false, false), nullptr);
    EXPECT_EQ(cube->getElemParamI(701, 54, 705), INT_MIN);

    // Mip counts are exact: 8192 has 13 levels below level 0.
    TextureResource wide("wide", 8192, 1, 1, TextureFormats::RGBA8, 0);
    EXPECT_EQ(wide.getMipCount(), 13);
    EXPECT_EQ(wide.getElemCount(701), 14);
    TextureResource flat("flat", 64, 64, 1, TextureFormats::RGBA8, TextureFlags::NoTexMipmaps);
    EXPECT_EQ(flat.getMipCount(), 0);
    // The zeroed level 0 reads back as zeros.
    EXPECT_EQ(readImage(&flat, 0), Bytes(64 * 64 * 4, 0));

    // A volume texture from its depth.
    TextureResource volume("vol", 8, 8, 4, TextureFormats::RGBA8, 0);
    // No flag asks for a volume here; the depth of 4 alone makes it one.
    EXPECT_EQ(volume.getTexType(), TextureTypes::Tex3D);
    EXPECT_FALSE(volume.showsDefaultObject());

    // A render target: no cube, no sRGB, no mipmaps; its colour texture reads back.
    TextureResource target(
        "rt", 16, 16, 1, TextureFormats::RGBA8,
        TextureFlags::TexRenderable | TextureFlags::TexCubemap | TextureFlags::TexSRGB | TextureFlags::TexDepthBuffer);
    EXPECT_NE(target.getRBObject(), 0u);
    EXPECT_EQ(target.getTexObject(), device->getRenderBufferTex(target.getRBObject(), 0));
    EXPECT_EQ(target.getFlags() & (TextureFlags::TexCubemap | TextureFlags::TexSRGB), 0);
    EXPECT_NE(target.getFlags() & TextureFlags::NoTexMipmaps, 0);
    // The depth buffer may be a renderbuffer or a texture, so the sum is nonzero when either one
    // exists.
    EXPECT_NE(device->getRenderBuffer(target.getRBObject())->depthRenderbuffer +
                  device->getRenderBuffer(target.getRBObject())->depthTexture,
              0u);
    EXPECT_EQ(readImage(&target, 0).size(), size_t(16 * 16 * 4));
    // The handle is saved first, because the check after the unload needs the old value to show
    // that the render buffer is gone.
    const uint32_t rb = target.getRBObject();
    target.unload();
    EXPECT_EQ(device->getRenderBuffer(rb), nullptr);

    // A format the device refuses falls back to the default object; loading twice is refused.
    TextureResource refused("f", 4, 4, 1, TextureFormats::RGBA32F, 0);
    EXPECT_TRUE(refused.isLoaded());
    EXPECT_TRUE(refused.showsDefaultObject());
    // A resource that fell back to the default object still counts as loaded, so even a format the
    // device accepts is turned down.
    EXPECT_FALSE(refused.load(4, 4, 1, TextureFormats::RGBA8, 0));

    // Without TexSurvivesReset the resource declines to be uploaded again; the next texture has
    // the flag and accepts.
    EXPECT_FALSE(flat.reupload());
    TextureResource kept("k", 4, 4, 1, TextureFormats::RGBA8, TextureFlags::TexSurvivesReset);
    EXPECT_TRUE(kept.reupload());
}

TEST_F(TextureTest, DefaultTexturesSurviveAContextLoss) {
    createDefaultTextures();
    TextureResource* tex2D = find<TextureResource>(ResourceTypes::Texture, "$Tex2D");
    TextureResource* cube = find<TextureResource>(ResourceTypes::Texture, "$TexCube");
    TextureResource* tex3D = find<TextureResource>(ResourceTypes::Texture, "$Tex3D");
    ASSERT_NE(tex2D, nullptr);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(tex3D, nullptr);
    // The one internal reference is what keeps these textures when unused resources are released
    // further down; there is no reference from the API side.
    EXPECT_EQ(tex2D->getInternalRefCount(), 1u);
    EXPECT_EQ(tex2D->getApiRefCount(), 0u);
    EXPECT_EQ(tex2D->getFlags(), 132);
    EXPECT_EQ(cube->getFlags(), 140);
    EXPECT_EQ(tex3D->getDepth(), 4);
    EXPECT_EQ(readImage(tex2D, 0), Bytes(32 * 32 * 4, 0xFF));
    const Bytes black = [] {
        Bytes b;
        for (int i = 0; i < 32 * 32; ++i) b.insert(b.end(), {0, 0, 0, 0xFF});
        return b;
    }();
    // The expected image is a full 32 x 32, so image 4 is a level 0. Each face thus holds one
    // image, and this is face 4.
    EXPECT_EQ(readImage(cube, 4), black);
    // Nothing releases them.
    rm().releaseUnusedResources(ResourceTypes::Texture);
    EXPECT_EQ(find<TextureResource>(ResourceTypes::Texture, "$Tex2D"), tex2D);

    TextureResource* failed = loadTexture("broken.png", Bytes{1, 2, 3});
    ASSERT_TRUE(failed->showsDefaultObject());
    // Taken before the context loss, to show that the handle is unchanged afterwards and that
    // holders of it need no update.
    const ResHandle handle = tex2D->getHandle();

    ASSERT_TRUE(context.recreate());
    // The order matters: the new context must exist before the device makes its objects again, and
    // the default textures are filled last because they need those objects.
    device->handleContextReset();
    resetDefaultTextures();

    EXPECT_EQ(find<TextureResource>(ResourceTypes::Texture, "$Tex2D"), tex2D);
    EXPECT_EQ(tex2D->getHandle(), handle);
    EXPECT_EQ(readImage(tex2D, 0), Bytes(32 * 32 * 4, 0xFF));
    EXPECT_EQ(readImage(cube, 4), black);
    // The texture that failed shows the new default object, which has content again.
    EXPECT_EQ(failed->getTexObject(), TextureResource::defTex2DObject);
    // A nonzero GL name shows that the object exists in the new context; the two checks below show
    // that it has 4 x 4 texels and the default colour again.
    EXPECT_NE(device->getTexture(TextureResource::defTex2DObject)->glName, 0u);
    EXPECT_EQ(readLevel(TextureResource::defTex2DObject, 0, 0).size(), 64u);
    // Byte 2 of the first texel is 0xA0 in the default colour, which tells it apart from plain
    // white or zeroed memory.
    EXPECT_EQ(readLevel(TextureResource::defTex2DObject, 0, 0)[2], 0xA0);
}

}  // namespace
