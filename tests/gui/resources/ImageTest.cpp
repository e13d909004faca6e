// Images and the file loader on Mesa: sizes and extents, the device's size
// limit checked before anything is decoded or allocated, formats, buffering,
// filters and wraps, the JPEG fallback, type 1 by extension, the white image
// and the prefix rule of releasing, and the same files from a data package.
#include "gui/gles2/GuiGLFixture.h"
#include "renderer/device/GLTestSupport.h"
#include "support/LogCapture.h"
#include "tools/package/PackageWriter.h"

#include <cstring>
#include <vector>

using namespace Orvo;

// Declared here by hand, since none of the includes above names this function. The C linkage keeps
// the symbol name unmangled, and the parameter list has to stay in step with the stb library's
// definition, because the linker won't notice a mismatch.
extern "C" int stbi_write_jpg_to_func(void (*func)(void*, void*, int), void* context, int x, int y, int comp,
                                      const void* data, int quality);

namespace {

// Builds tightly packed RGBA rows with no padding, so the byte count is width times height times
// 4: 30 by 20 gives 2400 bytes. The cast to size_t comes first so that the product isn't computed
// in int.
std::string solidRgba(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::string px(static_cast<size_t>(w) * h * 4, '\0');
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<char>(r);
        px[i + 1] = static_cast<char>(g);
        px[i + 2] = static_cast<char>(b);
        px[i + 3] = static_cast<char>(a);
    }
    return px;
}

std::string png(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const std::string px = solidRgba(w, h, r, g, b);
    return guicontent::encodePng(reinterpret_cast<const unsigned char*>(px.data()), w, h);
}

// The writer may hand over its output in several pieces, so the callback appends to the string
// passed as context. JPEG is lossy and stores no alpha, so tests using these files check sizes and
// not exact colours.
std::string jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const std::string px = solidRgba(w, h, r, g, b);
    std::string out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &out, w, h, 4, px.data(), 95);
    return out;
}

class ImageTest : public guitest::GuiGLTest {
protected:
    // The shader prefix is set after usePrefixes so that it is the one that stands. Images then
    // resolve below the scratch root, while material("default.gmt") still finds the real material
    // in the content.
    void SetUp() override {
        GuiGLTest::SetUp();
        root = guitest::scratchDir("images");
        usePrefixes(root);
        gui->setPathPrefix(eGuiResourceType::Shader, guitest::contentRoot() + "engine/gui-gles20/");
    }
    // A failed load still returns the registered image, with isLoaded() false, so a non-null
    // result doesn't prove success and tests check both. The manager keeps ownership; the pointer
    // is good only until the image is released or the manager is deleted.
    cImage* image(const char* name, bool mustLoad = false) {
        return static_cast<cImage*>(gui->loadTypedResource(eGuiResourceType::Image, name, mustLoad));
    }
    std::string root;
};

TEST_F(ImageTest, APngBecomesATextureOfItsSize) {
    guitest::writeBytes(root + "images/p.png", png(300, 200, 10, 200, 30));
    cImage* img = image("images/p.png");
    ASSERT_TRUE(img && img->isLoaded());
    EXPECT_EQ(img->getTextureWidth(), 300);
    EXPECT_EQ(img->getTextureHeight(), 200);
    EXPECT_EQ(img->getWidth(), 300);
    EXPECT_EQ(img->getHeight(), 200);
    // Neither 300 nor 200 is a power of two, so extents of 1 show that the picture fills its
    // texture without padding.
    EXPECT_FLOAT_EQ(img->getUExtent(), 1);
    EXPECT_FLOAT_EQ(img->getVExtent(), 1);
    EXPECT_EQ(img->getFormat(), eImageFormat::RGBA8);
    EXPECT_NE(img->getTextureName(), 0u);
    EXPECT_EQ(img->getBuffer(), nullptr);  // not buffered

    cGuiShaderGLES20* m = material("default.gmt");
    beginFrame();
    renderer->setShader(m, false);
    drawQuad(0, 0, 64, 64, img);
    EXPECT_TRUE(hostegl::pixelsNear(pixel(20, 20), hostegl::rgba(10, 200, 30, 255)));

    // A scale of 2 gives points of half the pixels.
    cImageGLES2 half("half");
    // The scale changes only the size in points: 30 by 20 pixels at scale 2 report 15 by 10, while
    // the texture width stays 30.
    half.setScale(2);
    const std::string px = solidRgba(30, 20, 0, 0, 0);
    // A byte size of 0 together with explicit dimensions and a format means raw pixels; load with
    // only a pointer and a size takes an encoded file.
    ASSERT_TRUE(half.load(const_cast<char*>(px.data()), 0, 30, 20, eImageFormat::RGBA8));
    EXPECT_EQ(half.getWidth(), 15);
    EXPECT_EQ(half.getHeight(), 10);
    EXPECT_EQ(half.getTextureWidth(), 30);
}

TEST_F(ImageTest, SizesPastTheDeviceLimitOrOverflowingAreRefusedBeforeAnyAllocation) {
    guitest::writeBytes(root + "images/wide.png", png(300, 20, 1, 2, 3));
    // The override replaces the driver's answer for the limit, so a 300 pixel wide file counts as
    // too large on any machine. The counter has to exist before the load to see its GL calls.
    gltest::GLQueryOverride limits;
    limits.setInteger(GL_MAX_TEXTURE_SIZE, 256);
    gltest::GLCallCounter calls;
    testsupport::LogCapture log;
    cImage* img = image("images/wide.png");
    ASSERT_TRUE(img);
    EXPECT_FALSE(img->isLoaded());
    EXPECT_EQ(img->getTextureName(), 0u);
    EXPECT_EQ(img->getTextureWidth(), 0);
    EXPECT_TRUE(log.contains("Unsupported texture size: images/wide.png")) << log.dump();
    EXPECT_EQ(calls.count("glGenTextures") + calls.count("glTexImage2D"), 0) << calls.summary();

    // Raw pixels: a side past the limit, and sizes whose bytes overflow even under a large limit.
    struct Case {
        GLint limit;
        unsigned w, h;
    };
    // The first two cases exceed the limit by one on each side. The others use a limit of 2^30:
    // 70000 x 70000 x 4 is about 19.6 billion bytes, past 32 bits; 0x80000000 is over the limit
    // and would be negative as an int; 65536 x 8193 x 4 is 2147745792, just past the signed 32-bit
    // maximum though both sides are allowed.
    const Case cases[] = {{256, 257, 1}, {256, 1, 257}, {1 << 30, 70000, 70000}, {1 << 30, 0x80000000u, 1},
                          {1 << 30, 65536, 8193}};
    for (const Case& c : cases) {
        limits.setInteger(GL_MAX_TEXTURE_SIZE, c.limit);
        cImageGLES2 raw("raw");
        testsupport::LogCapture caseLog;
        // Null pixels are enough here, because the size is refused before any pixel would be
        // needed.
        EXPECT_FALSE(raw.load(nullptr, 0, c.w, c.h, eImageFormat::RGBA8)) << c.w << "x" << c.h;
        EXPECT_TRUE(caseLog.contains("Unsupported texture size: raw")) << c.w << "x" << c.h;
        EXPECT_FALSE(raw.isLoaded());
    }
    // The counter has run since before the first load, so this covers the file and all raw cases.
    // It must come before the load at the limit below, which does create a texture.
    EXPECT_EQ(calls.count("glGenTextures"), 0);
    // Exactly at the limit is fine.
    limits.setInteger(GL_MAX_TEXTURE_SIZE, 256);
    cImageGLES2 edge("edge");
    const std::string px = solidRgba(256, 1, 0, 0, 0);
    EXPECT_TRUE(edge.load(const_cast<char*>(px.data()), 0, 256, 1, eImageFormat::RGBA8));
}

TEST_F(ImageTest, FormatsDoubleLoadsAndBadBytes) {
    testsupport::LogCapture log;
    cImageGLES2 target("target");
    EXPECT_FALSE(target.load(nullptr, 0, 4, 4, eImageFormat::RenderTarget));
    EXPECT_TRUE(log.contains("Rendertarget still not supported"));
    EXPECT_FALSE(target.isLoaded());  // nothing could draw into it
    EXPECT_EQ(target.getTextureName(), 0u);
    const std::string px = solidRgba(4, 4, 9, 9, 9);
    // The refused render target left the object unloaded, so the same object can still take a
    // normal load. The next load is then refused because this one succeeded.
    EXPECT_TRUE(target.load(const_cast<char*>(px.data()), 0, 4, 4, eImageFormat::RGBA8));
    EXPECT_FALSE(target.load(const_cast<char*>(px.data()), 0, 4, 4, eImageFormat::RGBA8));
    EXPECT_TRUE(log.contains("Already loaded"));

    const std::string file = png(4, 4, 1, 1, 1);
    // The PNG itself is valid; it is refused because target already holds an image.
    EXPECT_FALSE(target.load(const_cast<char*>(file.data()), static_cast<unsigned>(file.size())));
    // A chunk claiming more bytes than the file holds (the decoder would size a buffer by it),
    // and formats the decoder knows but the game does not ship.
    std::string lying = file;
    // A PNG starts with an 8 byte signature and a 25 byte header chunk, so offset 33 is the
    // big-endian length of the second chunk. Setting its top three bytes to 7F FF FF claims nearly
    // 2 GB.
    lying[33] = '\x7F';
    lying[34] = lying[35] = '\xFF';
    std::string bmp = "BM";
    bmp.resize(64, '\0');
    // Cutting at 40 bytes ends the file inside the second chunk's 8 byte header, which starts at
    // 33. The GIF needs its length of 14 spelled out, as the string would otherwise end at the
    // first zero byte.
    for (const std::string& bad : {std::string("not an image"), file.substr(0, 40), std::string(), lying, bmp,
                                   std::string("GIF89a\x01\0\x01\0\0\0\0;", 14)}) {
        // Each input gets a new image and a new log capture, so neither an earlier load nor an
        // earlier message can decide the result.
        cImageGLES2 img("bad.png");
        testsupport::LogCapture badLog;
        EXPECT_FALSE(img.load(const_cast<char*>(bad.data()), static_cast<unsigned>(bad.size())));
        EXPECT_TRUE(badLog.contains("Invalid or missing image file: bad.png")) << bad.size();
        EXPECT_FALSE(img.isLoaded());
    }
}

TEST_F(ImageTest, BufferingFiltersAndWraps) {
    cImageGLES2 img("b");
    // Buffering is switched on before the load so that the load keeps a copy of the pixels.
    // Switching it off later drops only that copy; the texture stays and is queried below.
    img.setBuffered(true);
    std::string px = solidRgba(2, 2, 7, 8, 9);
    ASSERT_TRUE(img.load(px.data(), 0, 2, 2, eImageFormat::RGBA8));
    ASSERT_NE(img.getBuffer(), nullptr);
    EXPECT_EQ(std::memcmp(img.getBuffer(), px.data(), px.size()), 0);
    img.setBuffered(false);
    EXPECT_EQ(img.getBuffer(), nullptr);

    GLint value = 0;
    // GL reports parameters of the currently bound texture, so the image is bound again before
    // each query.
    const auto param = [&](GLenum name) {
        glBindTexture(GL_TEXTURE_2D, img.getTextureName());
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    };
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);  // the class defaults
    EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    // The 7 is deliberately outside the named filters, to show that the mapping tests only for
    // Nearest and doesn't index a table.
    img.setFilter(eImageFilter::Nearest, static_cast<eImageFilter::Enum>(7));
    img.setWrap(true, false);
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);  // any value but 0 is linear
    EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

    testsupport::LogCapture log;
    EXPECT_TRUE(img.unload());
    EXPECT_EQ(img.getTextureName(), 0u);
    EXPECT_EQ(img.getWidth(), 0);
    EXPECT_EQ(img.getFormat(), eImageFormat::None);
    // After unload the format is None, so upload has no RGBA8 pixels to send and only logs the
    // message.
    img.upload();
    EXPECT_TRUE(log.contains("Only RGBA8 textures can be updated and reuploaded."));
}

// Only the .jpg exists on disk. The image is still registered and counted under the .png name it
// was asked for, and its width of 8 shows that the JPEG's pixels arrived.
TEST_F(ImageTest, AMissingPngIsLookedForAsAJpeg) {
    guitest::writeBytes(root + "images/j.jpg", jpeg(8, 8, 250, 10, 10));
    cImage* img = image("images/j.png");
    ASSERT_TRUE(img);
    EXPECT_TRUE(img->isLoaded());
    EXPECT_EQ(img->getTextureWidth(), 8);
    EXPECT_EQ(loader->count("images/j.png"), 1);
    // Neither form there: registered, unloaded, reported when it must load.
    testsupport::LogCapture log;
    cImage* none = image("images/none.png", true);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->isLoaded());
    EXPECT_TRUE(log.contains("Resource(images/none.png) cannot be loaded.")) << log.dump();
}

// Replacing the loader also updates the fixture's own pointer, so both refer to the same object.
// The files are written before the first load of each name, because the choice between the normal
// and the double size file is made when loading.
TEST_F(ImageTest, TheHighResolutionLoaderPrefersDoubleSizeFiles) {
    // The game never sets the flag; the path still works when a loader has it.
    gui->setResourceLoader(loader = new guitest::CountingFileLoader(true));
    guitest::writeBytes(root + "hi/a.png", png(10, 10, 1, 1, 1));
    guitest::writeBytes(root + "hi/a_2x.png", png(20, 16, 2, 2, 2));
    guitest::writeBytes(root + "hi/b.png", png(10, 10, 1, 1, 1));
    guitest::writeBytes(root + "hi/b_2x.jpg", jpeg(8, 8, 200, 200, 200));
    guitest::writeBytes(root + "hi/c.png", png(6, 6, 1, 1, 1));
    struct Case {
        const char* name;
        int textureWidth, width, scale;
    };
    // For a, the 20 pixel _2x file wins over the 10 pixel one and reports 20 / 2 = 10. For b, the
    // double size file exists only as a JPEG and still beats b.png, giving 8 / 2 = 4. With no _2x
    // file, c keeps scale 1.
    const Case cases[] = {{"hi/a.png", 20, 10, 2}, {"hi/b.png", 8, 4, 2}, {"hi/c.png", 6, 6, 1}};
    for (const Case& c : cases) {
        cImage* img = image(c.name);
        ASSERT_TRUE(img && img->isLoaded()) << c.name;
        EXPECT_EQ(img->getTextureWidth(), c.textureWidth) << c.name;
        EXPECT_EQ(img->getWidth(), c.width) << c.name;
        EXPECT_EQ(img->getScale(), c.scale) << c.name;
    }
    // A bitmap font's "_2x" file divides its metrics by 2.
    guitest::writeBytes(root + "hi/page.png", png(8, 8, 1, 1, 1));
    // Only the _2x form of the font exists, while its page has only the normal form. The metrics
    // are halved: line height 40 to 20, base 30 to 15, advance 22 to 11.
    guitest::writeBytes(root + "hi/f_2x.fnt", "<font><common lineHeight=\"40\" base=\"30\"/><pages><page file=\"page.png\"/>"
                                             "</pages><chars count=\"1\"><char id=\"65\" width=\"8\" height=\"8\" "
                                             "xadvance=\"22\"/></chars></font>");
    cBMFont* font = static_cast<cBMFont*>(gui->loadTypedResource(eGuiResourceType::Font, "hi/f.fnt", true));
    ASSERT_TRUE(font && font->isLoaded());
    EXPECT_EQ(font->getScale(), 2);
    EXPECT_EQ(font->getHeight(), 20);
    EXPECT_EQ(font->getBase(), 15);
    EXPECT_EQ(font->getWidth("A", 1), 11);
}

TEST_F(ImageTest, FontTypeByExtensionWhiteImageAndReleasing) {
    usePrefixes(guitest::contentRoot());
    cGuiResource* fix = gui->loadResource(eGuiResourceType::Font, "fonts/rpgfont.fixfnt", true);
    cGuiResource* bm = gui->loadResource(eGuiResourceType::Font, "fonts/basic/font_small.fnt", true);
    ASSERT_TRUE(fix && bm);
    // Both were asked for with the general Font type; the extension picks the concrete one,
    // .fixfnt giving FixFont and .fnt giving BMFont.
    EXPECT_EQ(fix->getType(), eGuiResourceType::FixFont);
    EXPECT_EQ(bm->getType(), eGuiResourceType::BMFont);
    EXPECT_TRUE(fix->isLoaded() && bm->isLoaded());
    // Asked for as an image, a font's name gives no image.
    EXPECT_EQ(gui->loadTypedResource(eGuiResourceType::Image, "fonts/rpgfont.fixfnt", false), nullptr);

    // Nothing but the manager holds these fonts, so fix and bm must not be used after this call.
    // The small font's page image goes in the same call as the font that used it.
    gui->releaseUnusedResources();
    EXPECT_EQ(gui->findResource(eGuiResourceType::Font, "fonts/basic/font_small.fnt"), nullptr);
    EXPECT_EQ(gui->findResource(eGuiResourceType::Image, "fonts/basic/font_small.png"), nullptr);
    cImage* white = static_cast<cImage*>(gui->findResource(eGuiResourceType::Image, "__white4x4__"));
    ASSERT_TRUE(white);
    EXPECT_TRUE(white->isLoaded());
    EXPECT_NE(white->getTextureName(), 0u);
    EXPECT_EQ(white->getTextureWidth(), 4);
    ASSERT_NE(white->getBuffer(), nullptr);
    // Four by four pixels of 4 bytes make 64, so index 63 is the last byte, the alpha of the last
    // pixel.
    EXPECT_EQ(white->getBuffer()[63], 0xFF);

    // The prefix is compared over the shorter of the two lengths.
    usePrefixes(root);
    gui->setPathPrefix(eGuiResourceType::Shader, guitest::contentRoot() + "engine/gui-gles20/");
    for (const char* name : {"images/menu/a.png", "images/me", "images/mx.png", "images/menu/held.png"})
        guitest::writeBytes(root + name, png(2, 2, 0, 0, 0));
    for (const char* name : {"images/menu/a.png", "images/me", "images/mx.png", "images/menu/held.png"})
        image(name);
    // This shared pointer is a second owner, which makes the image count as used. It has to live
    // until the checks below are done.
    shared_ptr<cGuiResource> held = gui->findResource(eGuiResourceType::Image, "images/menu/held.png");
    // The cleaned prefix has 11 characters. "images/me" has 9, and those 9 match, so it is
    // released although it is shorter than the prefix. "images/mx.png" differs at the ninth
    // character, x against e, and stays. held.png matches but has another owner.
    gui->releaseUnusedResourcesWithPrefix(" images/menu/");  // cleaned: "images/menu"
    EXPECT_EQ(gui->findResource(eGuiResourceType::Image, "images/menu/a.png"), nullptr);
    EXPECT_EQ(gui->findResource(eGuiResourceType::Image, "images/me"), nullptr);
    EXPECT_NE(gui->findResource(eGuiResourceType::Image, "images/mx.png"), nullptr);
    EXPECT_NE(gui->findResource(eGuiResourceType::Image, "images/menu/held.png"), nullptr);
}

TEST_F(ImageTest, TheSameFontFromADataPackageAsFromLooseFiles) {
    usePrefixes(guitest::contentRoot());
    cBMFont* loose = static_cast<cBMFont*>(gui->loadTypedResource(eGuiResourceType::BMFont, "fonts/basic/font.fnt", true));
    ASSERT_TRUE(loose && loose->getImage() && loose->getImage()->getBuffer());
    // Glyphs and pixels are copied by value, because deleting the manager below ends the life of
    // the font and its image.
    const std::vector<cBMFont::sGlyph> looseGlyphs = loose->getGlyphs();
    cImage* looseImage = loose->getImage();
    const std::vector<uint8_t> loosePixels(
        looseImage->getBuffer(),
        looseImage->getBuffer() + static_cast<size_t>(looseImage->getTextureWidth()) * looseImage->getTextureHeight() * 4);
    const int looseKernings = static_cast<int>(loose->getKernings().size());

    // A second GUI whose names resolve only inside the package.
    delete gui;
    // The fixture's own gui and loader are replaced, so its helpers work on the new manager. The
    // renderer and loader are set before anything is loaded.
    gui = new cGuiManager();
    gui->setRenderer(new cGuiRendererGLES20());
    loader = new guitest::CountingFileLoader();
    gui->setResourceLoader(loader);
    // This prefix is relative, unlike the content root used before, so names can match entries of
    // the package instead of loose files.
    gui->setPathPrefix(eGuiResourceType::Shader, "engine/gui-gles20/");
    opak::cPackageWriter writer;
    for (const auto& entry : guitest::contentFiles())
        writer.add(entry.first, opak::Bytes(entry.second.begin(), entry.second.end()), true);
    const std::string package = guitest::scratchDir("package") + "data.opk";
    ASSERT_TRUE(writer.writeFile(package));
    files->loadPackage(package.c_str(), ePackageMode::Memory);

    cBMFont* packed = static_cast<cBMFont*>(gui->loadTypedResource(eGuiResourceType::BMFont, "fonts/basic/font.fnt", true));
    ASSERT_TRUE(packed && packed->getImage() && packed->getImage()->getBuffer());
    // The sizes must agree before the loop, which indexes both lists by the loose font's count.
    ASSERT_EQ(packed->getGlyphs().size(), looseGlyphs.size());
    for (size_t i = 0; i < looseGlyphs.size(); ++i) {
        EXPECT_EQ(packed->getGlyphs()[i].x, looseGlyphs[i].x) << i;
        EXPECT_EQ(packed->getGlyphs()[i].y, looseGlyphs[i].y) << i;
        EXPECT_EQ(packed->getGlyphs()[i].xAdvance, looseGlyphs[i].xAdvance) << i;
    }
    EXPECT_EQ(static_cast<int>(packed->getKernings().size()), looseKernings);
    EXPECT_EQ(std::memcmp(packed->getImage()->getBuffer(), loosePixels.data(), loosePixels.size()), 0);
    // The material comes through the relative shader prefix, so this checks that shaders load from
    // the package as well as fonts and images.
    cGuiShaderGLES20* m = material("default.gmt");
    EXPECT_TRUE(m && m->isValid());
}

}  // namespace
