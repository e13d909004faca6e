// An image resource: a texture of RGBA8 pixels, decoded from PNG or JPEG or
// given as raw pixels, optionally kept in CPU memory so that it can be sent
// again after a loss of the graphics context.
#pragma once

#include "gui/resources/GuiResource.h"

namespace Orvo {

namespace eImageFilter {
enum Enum : int32_t { Nearest = 0, Linear = 1 };  // any value but 0 is linear
}

namespace eImageFormat {
enum Enum : int32_t { None = 0, RGBA8 = 1, RenderTarget = 2 };
}

class cImage : public cGuiResource {
public:
    explicit cImage(const char* name) : cGuiResource(eGuiResourceType::Image, name) {}

    // File bytes (PNG, JPEG) decoded to RGBA8.
    bool load(void* data, unsigned size) override;

    virtual void setFilter(eImageFilter::Enum min, eImageFilter::Enum mag) = 0;
    virtual void setWrap(bool s, bool t) = 0;
    // Raw pixels of `width` × `height`; `size` is not used.
    virtual bool load(void* pixels, unsigned size, unsigned width, unsigned height, eImageFormat::Enum format) = 0;
    // Keep a CPU copy of the pixels at load time; turning it off frees the copy at once.
    virtual void setBuffered(bool buffered) = 0;
    virtual uint8_t* getBuffer() = 0;
    // Sends the whole CPU copy to the texture again.
    virtual void upload() = 0;

    int getTextureWidth() const { return mTextureWidth; }
    int getTextureHeight() const { return mTextureHeight; }
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    int getScale() const { return mScale; }
    void setScale(int scale) { mScale = scale; }
    float getUExtent() const { return mUExtent; }
    float getVExtent() const { return mVExtent; }
    eImageFilter::Enum getFilterMin() const { return mFilterMin; }
    eImageFilter::Enum getFilterMag() const { return mFilterMag; }
    bool getWrapS() const { return mWrapS; }
    bool getWrapT() const { return mWrapT; }
    bool isBuffered() const { return mBuffered; }
    eImageFormat::Enum getFormat() const { return mFormat; }
    // The GL texture name, 0 without one (0 for images of other renderers).
    virtual uint32_t getTextureName() const { return 0; }

    static void setDefaultFilter(eImageFilter::Enum min, eImageFilter::Enum mag) {
        mDefaultFilterMin = min;
        mDefaultFilterMag = mag;
    }
    static eImageFilter::Enum mDefaultFilterMin;
    static eImageFilter::Enum mDefaultFilterMag;

protected:
    // The largest texture side the device takes; 0 for no limit.
    virtual int maxTextureSize() const { return 0; }
    // False (logged "Unsupported texture size") for a size past the device's
    // limit or one whose RGBA8 bytes overflow.
    bool checkTextureSize(uint64_t width, uint64_t height) const;

    int32_t mTextureWidth = 0, mTextureHeight = 0;
    int32_t mWidth = 0, mHeight = 0;
    int32_t mScale = 1;
    float mUExtent = 1, mVExtent = 1;
    eImageFilter::Enum mFilterMin = mDefaultFilterMin;
    eImageFilter::Enum mFilterMag = mDefaultFilterMag;
    bool mWrapS = false, mWrapT = false;
    bool mBuffered = false;
    eImageFormat::Enum mFormat = eImageFormat::None;
};

}  // namespace Orvo
