/*
 * Creates a GL texture from RGBA8 pixels and keeps its size, filter and wrap settings beside it.
 * load() makes the texture and, for a buffered image, copies the pixels; upload() sends that copy
 * again, after an edit through getBuffer() or from reuploadDeviceResources(). setFilter() and
 * setWrap() store their values even with no texture, so load() and the re-creation can apply them
 * to the new one. Loading, uploading and changing these settings leave the image bound as the
 * current 2D texture.
 */
#include "gui/gles2/ImageGLES2.h"

#include "Core/diagnostics/Logger.h"
#include "renderer/device/GLDispatch.h"

#include <cstring>

namespace Orvo {

namespace {
using h3dGL::gl;
}

cImageGLES2::~cImageGLES2() {
    if (mTexture) gl.DeleteTextures(1, &mTexture);
}

int cImageGLES2::maxTextureSize() const {
    GLint size = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? size : 1;
}

bool cImageGLES2::load(void* pixels, unsigned /*size*/, unsigned width, unsigned height, eImageFormat::Enum format) {
    if (mLoaded) {
        cLogger::logInternal(eLogSeverity::CodeError, "Already loaded");
        return false;
    }
    if (format == eImageFormat::RenderTarget) {
        // Nothing could draw into it: it stays unloaded.
        cLogger::logInternal(eLogSeverity::CodeError, "Rendertarget still not supported");
        return false;
    }
    if (!checkTextureSize(width, height)) return false;
    mWidth = mTextureWidth = static_cast<int32_t>(width);
    mHeight = mTextureHeight = static_cast<int32_t>(height);
    mFormat = format;

    if (mTexture) gl.DeleteTextures(1, &mTexture);
    mTexture = 0;
    gl.GenTextures(1, &mTexture);
    gl.BindTexture(GL_TEXTURE_2D, mTexture);
    if (format == eImageFormat::RGBA8) {
        // Rows are tightly packed. With an alignment of 8 left by other code, a row of 3 pixels
        // (12 bytes) would be read as 16.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mTextureWidth, mTextureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    mUExtent = mTextureWidth > 0 ? static_cast<float>(mWidth) / static_cast<float>(mTextureWidth) : 1.0f;
    mVExtent = mTextureHeight > 0 ? static_cast<float>(mHeight) / static_cast<float>(mTextureHeight) : 1.0f;
    // A new texture starts with a mipmapped minifying filter, and with no mipmaps it cannot be
    // sampled until setFilter() replaces that.
    setFilter(mFilterMin, mFilterMag);
    setWrap(mWrapS, mWrapT);

    mPixels.clear();
    if (format == eImageFormat::RGBA8 && mBuffered && pixels) {
        // pixels must hold this many bytes, 8192 for 64 × 32; the size argument is not read.
        const size_t bytes = static_cast<size_t>(width) * height * 4;
        mPixels.assign(static_cast<const uint8_t*>(pixels), static_cast<const uint8_t*>(pixels) + bytes);
    }
    mLoaded = true;
    // Only the logical size shrinks: a texture 256 pixels wide at scale 2 gets mWidth 128, while
    // mTextureWidth stays 256 for upload(). The extents were taken before this and stay 1.
    const int scale = mScale > 0 ? mScale : 1;
    mWidth /= scale;
    mHeight /= scale;
    return true;
}

bool cImageGLES2::unload() {
    if (mTexture) gl.DeleteTextures(1, &mTexture);
    mTexture = 0;
    mTextureWidth = mTextureHeight = mWidth = mHeight = 0;
    mPixels.clear();
    mPixels.shrink_to_fit();
    mFormat = eImageFormat::None;
    mLoaded = false;
    return true;
}

bool cImageGLES2::reuploadDeviceResources() {
    if (mBuffered && !mPixels.empty()) {
        mTexture = 0;  // the old name died with the context
        gl.GenTextures(1, &mTexture);
        upload();
        setFilter(mFilterMin, mFilterMag);
        setWrap(mWrapS, mWrapT);
        return true;
    }
    // Without a copy there is nothing to rebuild from; false leaves the loading to the caller.
    mTexture = 0;
    return false;
}

void cImageGLES2::setFilter(eImageFilter::Enum min, eImageFilter::Enum mag) {
    mFilterMin = min;
    mFilterMag = mag;
    if (!mTexture) return;
    gl.BindTexture(GL_TEXTURE_2D, mTexture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min == eImageFilter::Nearest ? GL_NEAREST : GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag == eImageFilter::Nearest ? GL_NEAREST : GL_LINEAR);
}

void cImageGLES2::setWrap(bool s, bool t) {
    mWrapS = s;
    mWrapT = t;
    if (!mTexture) return;
    gl.BindTexture(GL_TEXTURE_2D, mTexture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t ? GL_REPEAT : GL_CLAMP_TO_EDGE);
}

// Turning this on after load() fetches no pixels back; the copy is taken at the next load().
void cImageGLES2::setBuffered(bool buffered) {
    mBuffered = buffered;
    if (!buffered) {
        mPixels.clear();
        mPixels.shrink_to_fit();
    }
}

void cImageGLES2::upload() {
    if (mFormat != eImageFormat::RGBA8) {
        cLogger::logInternal(eLogSeverity::CodeError, "Only RGBA8 textures can be updated and reuploaded.");
        return;
    }
    if (mPixels.empty()) return;
    gl.BindTexture(GL_TEXTURE_2D, mTexture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mTextureWidth, mTextureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  mPixels.data());
}

}  // namespace Orvo
