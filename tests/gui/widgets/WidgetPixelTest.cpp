// A label and a sprite drawn through the GLES2 GUI renderer on Mesa, pixels
// read back: the sprite's image lands where its centre anchor says, the
// label's text in its own colour inside its box, nothing elsewhere.
#include "gui/gles2/GuiGLFixture.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvo;

namespace {

class WidgetPixelTest : public guitest::GuiGLTest {};

TEST_F(WidgetPixelTest, ALabelAndASpriteLandWhereTheirAnchorsSay) {
    cWidget::setGlobalMaterial("default.gmt");
    ASSERT_NE(cWidget::getGlobalMaterial(), nullptr);
    cImage* red = static_cast<cImage*>(gui->addResource(eGuiResourceType::Image, "red8"));
    std::vector<uint8_t> px(8 * 8 * 4);
    // Only red and alpha are written; the vector starts at zero, so green and blue stay 0 and the
    // image is opaque red.
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 255;
        px[i + 3] = 255;
    }
    ASSERT_TRUE(red->load(px.data(), 0, 8, 8, eImageFormat::RGBA8));
    cFont* font = static_cast<cFont*>(gui->loadTypedResource(eGuiResourceType::Font, "fonts/basic/font.fnt", true));
    ASSERT_TRUE(font && font->isLoaded());

    cWidget* root = new cWidget();
    gui->setRootWidget(root);
    cSprite* sprite = new cSprite(red);
    sprite->setPosition(sGuiVec2(16, 16));  // centred: covers 12..20
    root->addChild(sprite, 0);
    cLabel* label = new cLabel(cLocalizedString("HH", false), font);
    label->setColor(sGuiColor3f(0, 1, 0));
    label->setPosition(sGuiVec2(44, 44));
    root->addChild(label, 1);
    // The size comes from the text and font, so the expected box is worked out from it below. The
    // two asserts keep an empty label from passing.
    const sGuiVec2 size = label->getContentSize();
    ASSERT_GT(size.x, 4);
    ASSERT_GT(size.y, 4);

    beginFrame();
    root->drawHier(renderer);
    renderer->end();
    const std::vector<uint8_t> f = frame();
    // Four bytes to a pixel, rows one after another.
    auto at = [&f](int x, int y) { return &f[(static_cast<size_t>(y) * kWidth + x) * 4]; };

    // Half the size is cut to whole pixels before it is taken off: a width of 25 would give 44 -
    // 12 = 32 as the left edge.
    const float lx0 = 44 - static_cast<float>(static_cast<int>(size.x / 2)), ly0 = 44 - static_cast<float>(static_cast<int>(size.y / 2));
    int green = 0, stray = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = at(x, y);
            const bool inSprite = x >= 12 && x < 20 && y >= 12 && y < 20;
            // One pixel of slack on each side for edges that fall between pixels.
            const bool inLabel = x >= lx0 - 1 && x <= lx0 + size.x + 1 && y >= ly0 - 1 && y <= ly0 + size.y + 1;
            if (inSprite) {
                EXPECT_TRUE(p[0] > 250 && p[1] < 5 && p[2] < 5) << x << "," << y;
            } else if (inLabel) {
                // Glyphs fill only part of the box, so bright green pixels are counted and not
                // demanded everywhere.
                if (p[1] > 128) ++green;
                EXPECT_LT(p[0], 5) << x << "," << y;  // the label's colour holds no red
            } else if (p[0] > 5 || p[1] > 5 || p[2] > 5) {
                ++stray;
            }
        }
    }
    EXPECT_GT(green, 10);
    EXPECT_EQ(stray, 0);
    gui->setRootWidget(nullptr);
    // The global material is static and would outlast this test's GUI. The cast picks the pointer
    // overload, as a bare nullptr could also mean the file name.
    cWidget::setGlobalMaterial(static_cast<cGuiMaterial*>(nullptr));
}

}  // namespace
