// A loss of the GL context: images, text and materials drawn, the context
// made anew, the GUI's graphics resources reloaded, the same frame drawn
// again. Buffered images come back from their copy without a file read,
// unbuffered ones (and one whose copy was dropped) are read again, materials
// compile again, and the coin merged into a font's page survives.
#include "gui/gles2/GuiGLFixture.h"

#include <vector>

using namespace Orvo;

namespace {

std::string pattern(int w, int h, int seed) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 31 + seed * 70);
            p[1] = static_cast<uint8_t>(y * 29 + seed * 20);
            p[2] = static_cast<uint8_t>((x ^ y) * 16 + seed);
            p[3] = 255;
        }
    return guicontent::encodePng(px.data(), w, h);
}

class ContextLossTest : public guitest::GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        const std::string root = guitest::scratchDir("context");
        for (int i = 0; i < 3; ++i) guitest::writeBytes(root + "ctx/" + std::to_string(i) + ".png", pattern(8, 8, i));
        // Images below the scratch root, fonts and materials from the content.
        gui->setPathPrefix(eGuiResourceType::Image, root);
        unbuffered = image("ctx/0.png", false);
        buffered = image("ctx/1.png", true);
        dropped = image("ctx/2.png", true);
        dropped->setBuffered(false);
        gui->setPathPrefix(eGuiResourceType::Image, guitest::contentRoot());
        font = static_cast<cBMFont*>(gui->loadTypedResource(eGuiResourceType::Font, "fonts/basic/font.fnt", true));
        plain = material("default.gmt");
        premul = material("premul.gmt");
        gui->setPathPrefix(eGuiResourceType::Image, root);
    }
    cImage* image(const char* name, bool buffer) {
        cImage* img = static_cast<cImage*>(gui->addResource(eGuiResourceType::Image, name));
        img->setBuffered(buffer);
        gui->loadResource(img);
        EXPECT_TRUE(img->isLoaded()) << name;
        return img;
    }
    void drawScene() {
        beginFrame(0.1f, 0.2f, 0.3f, 1);
        renderer->setShader(plain, false);
        drawQuad(0, 0, 16, 16, unbuffered);
        drawQuad(16, 0, 16, 16, buffered);
        drawQuad(32, 0, 16, 16, dropped);
        renderer->setShader(premul, false);
        renderer->setColor(1, 1, 1, 0.5f);
        drawQuad(48, 0, 16, 16);
        renderer->setColor(1, 1, 1, 1);
        renderer->setShader(plain, false);
        renderer->pushTransform(eGuiTransform::Modelview);
        renderer->mulTransform(eGuiTransform::Modelview, sGuiTransform::translation(2, 30));
        font->drawString(renderer, "Ao");
        renderer->popTransform(eGuiTransform::Modelview);
        renderer->end();
    }
    cImage* unbuffered = nullptr;
    cImage* buffered = nullptr;
    cImage* dropped = nullptr;
    cBMFont* font = nullptr;
    cGuiShaderGLES20* plain = nullptr;
    cGuiShaderGLES20* premul = nullptr;
};

bool hasGold(const std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i] > 180 && rgba[i + 1] > 120 && rgba[i + 2] < 90) return true;
    return false;
}

TEST_F(ContextLossTest, TheSameFrameAfterTheContextComesBack) {
    ASSERT_TRUE(font && font->getImage() && plain && premul);
    EXPECT_TRUE(font->getImage()->isBuffered());  // it has a companion sheet
    drawScene();
    const std::vector<uint8_t> before = frame();
    EXPECT_TRUE(hasGold(before)) << "the coin is drawn";

    const std::vector<std::string> loadedBefore = loader->loaded;
    ASSERT_TRUE(context.recreate()) << context.error();
    // Nothing of the old context is left: the names the GUI holds now mean nothing.
    EXPECT_FALSE(glIsTexture(buffered->getTextureName()));
    EXPECT_FALSE(glIsProgram(plain->getProgram()));
    gui->reloadGraphicsResources();

    const auto reads = [&](const std::string& name) { return loader->count(name) - [&] {
        int n = 0;
        for (const std::string& s : loadedBefore) n += s == name;
        return n;
    }(); };
    EXPECT_EQ(reads("ctx/0.png"), 1);  // unbuffered: read again
    EXPECT_EQ(reads("ctx/1.png"), 0);  // buffered: from its copy
    EXPECT_EQ(reads("ctx/2.png"), 1);  // its copy was dropped
    EXPECT_EQ(reads("fonts/basic/font.png"), 0);
    EXPECT_EQ(reads("fonts/basic/font.fnt"), 0);  // fonts keep their tables
    EXPECT_EQ(reads("default.gmt"), 1);
    EXPECT_EQ(reads("premul.gmt"), 1);
    EXPECT_TRUE(plain->isValid() && premul->isValid());
    EXPECT_TRUE(glIsTexture(buffered->getTextureName()));

    drawScene();
    const std::vector<uint8_t> after = frame();
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (size_t i = 0; i < after.size(); ++i) differing += std::abs(int(after[i]) - int(before[i])) > 2;
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(hasGold(after)) << "the merged coin survives";
}

}  // namespace
