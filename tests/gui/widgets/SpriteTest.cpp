// Sprites: the whole-image strip, a null image, tile selection on a grid
// (the remainder keeps its sign, running numbers do not limit the row), the
// texture coordinates of one tile, and zero tile sizes refused.
#include "gui/widgets/Sprite.h"

#include "Core/ClassManager.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Orvo;
using widgettest::Draw;

namespace {

class SpriteTest : public widgettest::WidgetFixture {};

void expectStrip(const Draw& d, const sFontVertex (&expected)[4]) {
    EXPECT_EQ(d.primitive, eGuiPrimitive::TriangleStrip);
    EXPECT_EQ(d.format, eGuiVertexFormat::XY_UV);
    ASSERT_EQ(d.count, 4u);
    for (unsigned i = 0; i < 4; ++i) {
        const sFontVertex v = d.vertex<sFontVertex>(i);
        EXPECT_FLOAT_EQ(v.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(v.y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(v.u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(v.v, expected[i].v) << i;
    }
}

TEST_F(SpriteTest, ASpriteDrawsItsWholeImageAndANullImageKeepsTheSize) {
    cImage* img = image("card.png", 40, 30);
    shared_ptr<cSprite> sprite = new cSprite(img);
    EXPECT_EQ(sprite->getContentSize(), sGuiVec2(40, 30));
    EXPECT_EQ(sprite->getAnchorPoint(), sGuiVec2(0.5f, 0.5f));
    EXPECT_FALSE(sprite->getActive());
    sprite->setColor(sGuiColor3f(0.5f, 1, 1));
    sprite->setOpacity(0.75f);
    std::vector<Draw> d = drawOnly(sprite.get());
    ASSERT_EQ(d.size(), 1u);
    expectStrip(d[0], {{0, 0, 0, 1}, {40, 0, 1, 1}, {0, 30, 0, 0}, {40, 30, 1, 0}});
    EXPECT_EQ(renderer->linesStartingWith("setColor"), std::vector<std::string>{"setColor 0.5 1 1 0.75"});
    EXPECT_EQ(renderer->linesStartingWith("setLayerImage"), std::vector<std::string>{"setLayerImage 0 card.png"});

    sprite->setImage(static_cast<cImage*>(nullptr));
    EXPECT_EQ(sprite->getContentSize(), sGuiVec2(40, 30));
    EXPECT_TRUE(drawOnly(sprite.get()).empty());
}

TEST_F(SpriteTest, TilesAreChosenOnTheImagesGrid) {
    struct Case {
        sGuiVec2 tileSize;
        const char* call;  // "int", "scalar" or "index"
        float x, y;        // the argument (x only for int and scalar)
        sGuiVec2 index;
        float scalar;
    };
    // A 256 by 128 image: 64 by 64 tiles give 4 columns and 2 rows.
    const sGuiVec2 t(64, 64);
    const Case cases[] = {
        {t, "int", 6, 0, {2, 1}, 6},
        {t, "int", 9, 0, {1, 2}, 9},  // below the image: the row is not limited
        {t, "int", -5, 0, {-1, -1}, -5},
        {t, "scalar", 2.9f, 0, {2, 0}, 2},
        {t, "scalar", -2.9f, 0, {-2, 0}, -2},  // truncated toward zero
        {t, "index", -1, 0, {-1, 0}, -1},      // the remainder keeps its sign
        {t, "index", 5, 3, {1, 1}, 5},
        {t, "index", 2.7f, -0.5f, {2, -1}, -2},  // floor first, then the remainder
        {sGuiVec2(600, 64), "int", 5, 0, {0, 0}, 0},  // wider than twice the image: no column
        {sGuiVec2(600, 64), "index", 3, 1, {0, 1}, 0},
        {sGuiVec2(100, 50), "int", 5, 0, {2, 1}, 5},  // 256 / 100 + 0.5 rounds down to 3 columns
    };
    cImage* img = image("sheet.png", 256, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        shared_ptr<cAnimSprite> s = new cAnimSprite(img, c.tileSize);
        if (std::string(c.call) == "int") s->setTileIndexInt(static_cast<int>(c.x));
        if (std::string(c.call) == "scalar") s->setTileIndexScalar(c.x);
        if (std::string(c.call) == "index") s->setTileIndex(sGuiVec2(c.x, c.y));
        EXPECT_EQ(s->getTileIndex(), c.index);
        EXPECT_EQ(s->getTileIndexScalar(), c.scalar);
    }
    // Without an image nothing is chosen.
    shared_ptr<cAnimSprite> bare = new cAnimSprite(static_cast<cImage*>(nullptr), t);
    bare->setTileIndexInt(3);
    bare->setTileIndex(sGuiVec2(1, 1));
    EXPECT_EQ(bare->getTileIndex(), sGuiVec2(0, 0));
    EXPECT_TRUE(drawOnly(bare.get()).empty());
}

TEST_F(SpriteTest, ATileDrawsItsOwnTextureCoordinates) {
    cImage* img = image("sheet.png", 256, 128);
    shared_ptr<cAnimSprite> s = new cAnimSprite(img, sGuiVec2(64, 64));
    EXPECT_EQ(s->getContentSize(), sGuiVec2(64, 64));
    s->setTileIndexInt(6);  // column 2, row 1
    std::vector<Draw> d = drawOnly(s.get());
    ASSERT_EQ(d.size(), 1u);
    // Rows count from the top: row 1 spans v 0.5 to 1.
    expectStrip(d[0], {{0, 0, 0.5f, 1}, {64, 0, 0.75f, 1}, {0, 64, 0.5f, 0.5f}, {64, 64, 0.75f, 0.5f}});

    s->setUVOffset(sGuiVec2(8, 4));
    s->setUVScale(sGuiVec2(0.5f, 2));
    d = drawOnly(s.get());
    ASSERT_EQ(d.size(), 1u);
    const float u0 = 136.0f / 256 * 0.5f, u1 = 200.0f / 256 * 0.5f;
    const float vt = 68.0f / 128 * 2, vb = 132.0f / 128 * 2;
    expectStrip(d[0], {{0, 0, u0, vb}, {64, 0, u1, vb}, {0, 64, u0, vt}, {64, 64, u1, vt}});

    // Animating the running number through its property plays the tiles.
    cProperty* p = s->getProperty("TileIndexScalar");
    ASSERT_NE(p, nullptr);
    p->fromString(s.get(), "3");
    EXPECT_EQ(s->getTileIndex(), sGuiVec2(3, 0));
    ASSERT_NE(cClassManager::getClassInfo("cAnimSprite"), nullptr);
    ASSERT_NE(cClassManager::getClassInfo("cSprite"), nullptr);
}

TEST_F(SpriteTest, AZeroTileSizeIsRefusedAndTheSpriteKeepsItsLastGoodState) {
    cImage* img = image("sheet.png", 256, 128);
    shared_ptr<cAnimSprite> s = new cAnimSprite(img, sGuiVec2(64, 64));
    s->setTileIndexInt(5);
    for (const sGuiVec2& bad : {sGuiVec2(0, 64), sGuiVec2(64, 0), sGuiVec2(0, 0), sGuiVec2(NAN, 64)}) {
        testsupport::LogCapture log;
        s->setTileSize(bad);
        EXPECT_TRUE(log.contains("Tile size must be non-zero")) << log.dump();
        EXPECT_EQ(s->getTileSize(), sGuiVec2(64, 64));
        EXPECT_EQ(s->getContentSize(), sGuiVec2(64, 64));
    }
    s->setTileIndexInt(6);
    EXPECT_EQ(s->getTileIndex(), sGuiVec2(2, 1));
    s->setTileIndexScalar(1e30f);  // far past any int: held, never undefined
    EXPECT_EQ(s->getColumns(), 4);

    // Built with a zero size, the sprite keeps the default 1 by 1 tile.
    shared_ptr<cAnimSprite> z = new cAnimSprite(img, sGuiVec2(0, 0));
    EXPECT_EQ(z->getTileSize(), sGuiVec2(1, 1));
    z->setTileIndexInt(300);
    EXPECT_EQ(z->getTileIndex(), sGuiVec2(44, 1));
    std::vector<Draw> d = drawOnly(z.get());
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FLOAT_EQ(d[0].vertex<sFontVertex>(3).u, 45.0f / 256);
}

}  // namespace
