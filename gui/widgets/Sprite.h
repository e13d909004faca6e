// Image widgets. cSprite draws a whole GUI image at its size in points;
// cAnimSprite draws one tile of an image cut into a grid of equal tiles,
// counted from the image's top left corner row by row, with an extra offset
// and scale of the texture coordinates. Animating "TileIndexScalar" with an
// action plays the tiles as frames. Both are anchored at their centre and take
// no events.
#pragma once

#include "gui/Widget.h"
#include "gui/resources/Image.h"

namespace Orvo {

class cSprite : public cWidget {
public:
    cSprite();
    explicit cSprite(const char* imageName);
    explicit cSprite(cImage* image);
    ~cSprite() override = default;

    cClassInfo* getClass() const override { return mClassInfo; }
    void draw(cGuiRenderer* renderer) override;

    // With an image the content size becomes its size in points; a null image
    // keeps the size and draws nothing.
    void setImage(cImage* image);
    void setImage(const char* name);
    cImage* getImage() const { return mImage.get(); }

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

protected:
    shared_ptr<cImage> mImage;

private:
    void setUp();
};

class cAnimSprite : public cWidget {
public:
    cAnimSprite();
    cAnimSprite(const char* imageName, const sGuiVec2& tileSize);
    // One tile the size of the image's texture.
    explicit cAnimSprite(const char* imageName);
    cAnimSprite(cImage* image, const sGuiVec2& tileSize);
    ~cAnimSprite() override = default;

    cClassInfo* getClass() const override { return mClassInfo; }
    void draw(cGuiRenderer* renderer) override;

    // Tile size and content size; a size with a zero (or not finite) side is
    // refused with a log and the tile size stays as it was.
    void setTileSize(const sGuiVec2& v);
    sGuiVec2 getTileSize() const { return mTileSize; }
    void setUVOffset(const sGuiVec2& v) { mUVOffset = v; }
    sGuiVec2 getUVOffset() const { return mUVOffset; }
    void setUVScale(const sGuiVec2& v) { mUVScale = v; }
    sGuiVec2 getUVScale() const { return mUVScale; }
    void setImage(cImage* image) { mImage = image; }
    void setImage(const char* name);
    void setImageFilename(const char* name) { setImage(name); }
    const char* getImageFilename() const;
    cImage* getImage() const { return mImage.get(); }

    // Tile selection; each needs an image. The column and row of setTileIndex
    // wrap by the grid's size with the sign of the value kept; setTileIndexInt
    // counts row by row without limiting the row.
    void setTileIndex(const sGuiVec2& v);
    sGuiVec2 getTileIndex() const { return mTileIndex; }
    void setTileIndexInt(int n);
    void setTileIndexScalar(float f);
    float getTileIndexScalar() const;
    int getColumns() const;
    int getRows() const;

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

protected:
    shared_ptr<cImage> mImage;
    sGuiVec2 mTileSize{1, 1};
    sGuiVec2 mTileIndex;
    sGuiVec2 mUVOffset;
    sGuiVec2 mUVScale{1, 1};

private:
    void setUp();
};

}  // namespace Orvo
