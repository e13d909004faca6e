// An image over an OpenGL ES 2.0 texture, with an optional CPU copy of its
// RGBA8 pixels from which it re-creates the texture after a context loss.
#pragma once

#include "gui/resources/Image.h"

#include <GLES2/gl2.h>

#include <vector>

namespace Orvo {

class cImageGLES2 : public cImage {
public:
    explicit cImageGLES2(const char* name) : cImage(name) {}
    ~cImageGLES2() override;

    using cImage::load;
    bool load(void* pixels, unsigned size, unsigned width, unsigned height, eImageFormat::Enum format) override;
    bool unload() override;
    bool reuploadDeviceResources() override;

    void setFilter(eImageFilter::Enum min, eImageFilter::Enum mag) override;
    void setWrap(bool s, bool t) override;
    void setBuffered(bool buffered) override;
    uint8_t* getBuffer() override { return mPixels.empty() ? nullptr : mPixels.data(); }
    void upload() override;

    uint32_t getTextureName() const override { return mTexture; }

protected:
    int maxTextureSize() const override;

private:
    GLuint mTexture = 0;
    std::vector<uint8_t> mPixels;  // texture width × height × 4, or empty
};

}  // namespace Orvo
