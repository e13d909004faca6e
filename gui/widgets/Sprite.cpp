/*
 * Draws a whole image or one tile of it as a single textured strip. Both classes hold the image by
 * shared_ptr and draw nothing without one. In cAnimSprite the tile setters all end in mTileIndex,
 * a column and row, and draw turns that pair, the tile size, the offset and the scale into texture
 * coordinates. The grid is worked out from the image and tile size whenever it is asked for, so an
 * image must be set before a tile can be chosen.
 */
#include "gui/widgets/Sprite.h"

#include "Core/ClassManager.h"
#include "Core/diagnostics/Logger.h"
#include "gui/GuiRenderer.h"
#include "gui/widgets/WidgetSupport.h"

#include <climits>
#include <cmath>

namespace Orvo {

using fastdelegate::MakeDelegate;

namespace {

// A float as an int32, held inside its range (NaN gives 0).
int clampToInt(double v) {
    if (!(v == v)) return 0;
    // The limits are tested before the cast because converting a double outside the range of int
    // is undefined.
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Tiles across one side: floor(image points / tile + 0.5), at least 0.
int tilesAcross(int imagePoints, float tile) {
    // Keeps a zero or non-finite tile out of the division. Rounding to the nearest count lets an
    // image slightly short of the grid keep its last tile: 127 points with tiles of 32 give 4,
    // while 100 points give 3.
    if (tile == 0 || !std::isfinite(tile)) return 0;
    const int n = clampToInt(std::floor(static_cast<double>(imagePoints) / tile + 0.5));
    return n < 0 ? 0 : n;
}

}  // namespace

// ---------------------------------------------------------------------------
// cSprite

cClassInfo* cSprite::mClassInfo = nullptr;

void cSprite::setUp() {
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    setActive(false);
}

cSprite::cSprite() { setUp(); }

cSprite::cSprite(const char* imageName) {
    setUp();
    setImage(imageName);
}

cSprite::cSprite(cImage* image) {
    setUp();
    setImage(image);
}

void cSprite::setImage(cImage* image) {
    mImage = image;
    if (image) setContentSize(sGuiVec2(static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight())));
}

void cSprite::setImage(const char* name) { setImage(widgetsupport::loadImage(name)); }

// The quad takes its size from the image, not from the content size, so changing the latter does
// not stretch the picture. The lower edge gets the image's v extent and the upper edge 0.
void cSprite::draw(cGuiRenderer* renderer) {
    if (!renderer || !mImage) return;
    widgetsupport::useMaterial(renderer, this);
    renderer->setLayerImage(0, mImage.get());
    renderer->setColor(mColor.r, mColor.g, mColor.b, mOpacity);
    widgetsupport::drawTexturedStrip(renderer, static_cast<float>(mImage->getWidth()),
                                     static_cast<float>(mImage->getHeight()), 0, mImage->getUExtent(),
                                     mImage->getVExtent(), 0);
}

cObject* cSprite::newInstance() { return new cSprite(); }

void cSprite::registerClass() {
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cSprite", "cWidget", &cSprite::newInstance);
}

// ---------------------------------------------------------------------------
// cAnimSprite

cClassInfo* cAnimSprite::mClassInfo = nullptr;

// Starts with the default tile of 1 x 1 as content size, which also remains if a constructor's
// tile size is refused.
void cAnimSprite::setUp() {
    setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    setActive(false);
    setContentSize(mTileSize);
}

cAnimSprite::cAnimSprite() { setUp(); }

cAnimSprite::cAnimSprite(const char* imageName, const sGuiVec2& tileSize) {
    setUp();
    mImage = widgetsupport::loadImage(imageName);
    setTileSize(tileSize);
}

cAnimSprite::cAnimSprite(const char* imageName) {
    setUp();
    mImage = widgetsupport::loadImage(imageName);
    if (mImage) {
        setTileSize(sGuiVec2(static_cast<float>(mImage->getTextureWidth()),
                             static_cast<float>(mImage->getTextureHeight())));
    }
}

cAnimSprite::cAnimSprite(cImage* image, const sGuiVec2& tileSize) : mImage(image) {
    setUp();
    setTileSize(tileSize);
}

// The tile size divides the image size in getColumns and getRows, hence the check before anything
// is stored.
void cAnimSprite::setTileSize(const sGuiVec2& v) {
    if (v.x == 0 || v.y == 0 || !std::isfinite(v.x) || !std::isfinite(v.y)) {
        cLogger::logInternal(eLogSeverity::CodeError, "Tile size must be non-zero");
        return;
    }
    mTileSize = v;
    setContentSize(v);
}

void cAnimSprite::setImage(const char* name) { setImage(widgetsupport::loadImage(name)); }

const char* cAnimSprite::getImageFilename() const { return mImage ? mImage->getName().c_str() : ""; }

int cAnimSprite::getColumns() const { return mImage ? tilesAcross(mImage->getWidth(), mTileSize.x) : 0; }

int cAnimSprite::getRows() const { return mImage ? tilesAcross(mImage->getHeight(), mTileSize.y) : 0; }

// Splits a running number into column and row: with 4 columns, 6 becomes (2, 1). Without an image
// the index stays as it was.
void cAnimSprite::setTileIndexInt(int n) {
    if (!mImage) return;
    const int columns = getColumns();
    // A grid without columns selects the first tile, as the division below would be by zero.
    if (columns < 1) {
        mTileIndex = sGuiVec2(0, 0);
        return;
    }
    mTileIndex = sGuiVec2(static_cast<float>(n % columns), static_cast<float>(n / columns));
}

// The fraction is dropped, so an animated value shows tile 5 from 5.0 until it reaches 6. NaN
// selects tile 0.
void cAnimSprite::setTileIndexScalar(float f) { setTileIndexInt(clampToInt(std::trunc(static_cast<double>(f)))); }

void cAnimSprite::setTileIndex(const sGuiVec2& v) {
    if (!mImage) return;
    // At least 1 each, so the remainders below never divide by zero.
    const int columns = std::max(getColumns(), 1);
    const int rows = std::max(getRows(), 1);
    // Fractions round down before wrapping: in a grid of 4 x 3, (5.5, 4) becomes (5, 4) and then
    // (1, 1).
    const int x = clampToInt(std::floor(static_cast<double>(v.x)));
    const int y = clampToInt(std::floor(static_cast<double>(v.y)));
    mTileIndex = sGuiVec2(static_cast<float>(x % columns), static_cast<float>(y % rows));
}

// The reverse of setTileIndexInt: (2, 1) with 4 columns gives 6. It uses the present column count,
// so a new image or tile size can change the number while the stored pair stays the same.
float cAnimSprite::getTileIndexScalar() const {
    return mTileIndex.x + static_cast<float>(getColumns()) * mTileIndex.y;
}

void cAnimSprite::draw(cGuiRenderer* renderer) {
    // The texture sides are divisors below, so a texture without size draws nothing.
    if (!renderer || !mImage || mImage->getTextureWidth() <= 0 || mImage->getTextureHeight() <= 0) return;
    const float s = static_cast<float>(mImage->getScale());
    const float su = s / static_cast<float>(mImage->getTextureWidth());
    const float sv = s / static_cast<float>(mImage->getTextureHeight());
    // The offset is in points like the tile size, not in texture coordinates. With scale 1, a
    // texture 256 wide and tiles of 64, column 2 starts at 0.5, and an offset of 32 moves that to
    // 0.625.
    const float uStart = mTileSize.x * su * mTileIndex.x + mUVOffset.x * su;
    const float vStart = mTileSize.y * sv * mTileIndex.y + mUVOffset.y * sv;
    // The scale multiplies both edges from the texture's origin, so it moves the tile as well as
    // resizing it: 0.5 to 0.75 with scale 2 becomes 1 to 1.5.
    const float u0 = uStart * mUVScale.x;
    const float u1 = (uStart + mTileSize.x * su) * mUVScale.x;
    const float vTop = vStart * mUVScale.y;
    const float vBottom = (vStart + mTileSize.y * sv) * mUVScale.y;
    widgetsupport::useMaterial(renderer, this);
    renderer->setLayerImage(0, mImage.get());
    renderer->setColor(mColor.r, mColor.g, mColor.b, mOpacity);
    widgetsupport::drawTexturedStrip(renderer, mTileSize.x, mTileSize.y, u0, u1, vBottom, vTop);
}

cObject* cAnimSprite::newInstance() { return new cAnimSprite(); }

void cAnimSprite::registerClass() {
    // A second call must stop here, or the class and its properties would be added again.
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cAnimSprite", "cWidget", &cAnimSprite::newInstance);
    // Null pointers that only supply the types: const for the getters, non-const for the setters.
    // No sprite is created or used here.
    const cAnimSprite* const r = nullptr;
    cAnimSprite* const w = nullptr;
    mClassInfo->addProperty(new cProperty_sGuiVec2("TileIndex", 0, "Group:Animation;Desc:Index of the current tile",
                                                   MakeDelegate(r, &cAnimSprite::getTileIndex),
                                                   MakeDelegate(w, &cAnimSprite::setTileIndex)));
    mClassInfo->addProperty(new FloatProperty("TileIndexScalar", 0, "Group:Animation;Desc:Index of the current tile",
                                              MakeDelegate(r, &cAnimSprite::getTileIndexScalar),
                                              MakeDelegate(w, &cAnimSprite::setTileIndexScalar)));
    mClassInfo->addProperty(new cProperty_sGuiVec2("UVOffset", 0, "Group:Animation;Desc:UV of the current tile",
                                                   MakeDelegate(r, &cAnimSprite::getUVOffset),
                                                   MakeDelegate(w, &cAnimSprite::setUVOffset)));
    mClassInfo->addProperty(new cProperty_sGuiVec2("TileSize", 0, "", MakeDelegate(r, &cAnimSprite::getTileSize),
                                                   MakeDelegate(w, &cAnimSprite::setTileSize)));
    // setImageFilename has a single signature, so its address can be taken without a cast, unlike
    // that of the overloaded setImage.
    mClassInfo->addProperty(new cProperty_string("ImageFilename", 0, "Group:Appearance;Desc:ImageFile",
                                                 MakeDelegate(r, &cAnimSprite::getImageFilename),
                                                 MakeDelegate(w, &cAnimSprite::setImageFilename)));
}

}  // namespace Orvo
