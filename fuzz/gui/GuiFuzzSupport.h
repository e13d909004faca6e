// A GUI without GL for the fuzz targets: images that decode and keep their
// pixels in memory (textures limited to 1,024 pixels a side), a renderer that
// draws nothing, and a loader serving files from memory, under one manager.
#pragma once

#include "gui/GuiManager.h"
#include "gui/GuiRenderer.h"
#include "gui/GuiShader.h"
#include "gui/resources/Image.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace guifuzz {

// Replaces the graphics and file layers beneath the GUI. manager() builds one GUI manager on first
// use and gives it a NullRenderer, whose factory makes CpuImage and NullShader objects, and a
// MapLoader, which passes the bytes stored under a resource's name to that resource's load. All
// three last for the whole process, so a target that fills the file map must clear it between
// inputs.
class CpuImage : public Orvo::cImage {
public:
    explicit CpuImage(const char* name) : cImage(name) {}
    using cImage::load;
    // The using line above keeps the base overloads of load visible, which this override would
    // hide. A loaded image refuses another load until unload, and refusals come before any member
    // changes, so the image stays as it was.
    bool load(void* pixels, unsigned, unsigned width, unsigned height, Orvo::eImageFormat::Enum format) override {
        if (mLoaded || format == Orvo::eImageFormat::RenderTarget || !checkTextureSize(width, height)) return false;
        mTextureWidth = mWidth = static_cast<int32_t>(width);
        mTextureHeight = mHeight = static_cast<int32_t>(height);
        mFormat = format;
        mPixels.clear();
        // Pixels are kept only if setBuffered(true) came before load. At 4 bytes a pixel, a 16 by
        // 16 image keeps 1,024 bytes.
        if (format == Orvo::eImageFormat::RGBA8 && mBuffered && pixels) {
            const uint8_t* p = static_cast<const uint8_t*>(pixels);
            mPixels.assign(p, p + static_cast<size_t>(width) * height * 4);
        }
        mLoaded = true;
        // Only the logical size is scaled; the texture size stays in pixels. A width of 64 at
        // scale 2 becomes 32, and a scale of zero or less counts as 1.
        mWidth /= mScale > 0 ? mScale : 1;
        mHeight /= mScale > 0 ? mScale : 1;
        return true;
    }
    bool unload() override {
        mPixels.clear();
        mTextureWidth = mTextureHeight = mWidth = mHeight = 0;
        mFormat = Orvo::eImageFormat::None;
        mLoaded = false;
        return true;
    }
    void setFilter(Orvo::eImageFilter::Enum min, Orvo::eImageFilter::Enum mag) override {
        mFilterMin = min;
        mFilterMag = mag;
    }
    void setWrap(bool s, bool t) override {
        mWrapS = s;
        mWrapT = t;
    }
    void setBuffered(bool buffered) override {
        mBuffered = buffered;
        // Turning buffering on again does not bring the pixels back; that takes an unload and a
        // new load.
        if (!buffered) mPixels.clear();
    }
    // Null means that no pixels are held, as with an unbuffered or unloaded image.
    uint8_t* getBuffer() override { return mPixels.empty() ? nullptr : mPixels.data(); }
    void upload() override {}

protected:
    int maxTextureSize() const override { return 1024; }

private:
    std::vector<uint8_t> mPixels;
};

class NullShader : public Orvo::cGuiShader {
public:
    using cGuiShader::cGuiShader;
    bool load(void*, unsigned) override { return mLoaded = true; }
    // The assignment yields false, so the negation reports success.
    bool unload() override { return !(mLoaded = false); }
};

class NullRenderer : public Orvo::cGuiRenderer {
public:
    Orvo::cImage* createImage(const char* name) override { return new CpuImage(name); }
    Orvo::cGuiShader* createShader(const char* name) override { return new NullShader(name); }
    void begin(const Orvo::sGuiRectanglei&, const Orvo::sGuiVec2&, Orvo::eGuiViewportOrientation::Enum) override {}
    void reset() override {}
    void end() override {}
    void clearScreen(float, float, float, float) override {}
    void setTransform(Orvo::eGuiTransform::Enum, const Orvo::sGuiTransform&) override {}
    void mulTransform(Orvo::eGuiTransform::Enum, const Orvo::sGuiTransform&) override {}
    void pushTransform(Orvo::eGuiTransform::Enum) override {}
    void popTransform(Orvo::eGuiTransform::Enum) override {}
    void setScissor(const Orvo::sGuiRectanglei*) override {}
    void setShader(Orvo::cGuiShader*, bool) override {}
    void invalidateShader() override {}
    void setLayerImage(int, Orvo::cImage*) override {}
    void setColor(float, float, float, float) override {}
    void setColor2(float, float, float, float) override {}
    void draw(Orvo::eGuiPrimitive::Enum, const void* vertices, unsigned count, int) override {
        // Touch every vertex the caller claims to hand over.
        const volatile uint8_t* p = static_cast<const uint8_t*>(vertices);
        // Reads one byte every 16, so 3 vertices touch offsets 0, 16 and 32. A memory checker can
        // then catch a count larger than the buffer.
        for (unsigned i = 0; i < count * 16; i += 16) (void)p[i];
    }
    void draw(Orvo::eGuiPrimitive::Enum, const void*, unsigned, int, const unsigned short*, unsigned) override {}
    void setFlags(int) override {}
    int getFlags() override { return 0; }
};

class MapLoader : public Orvo::cGuiResourceLoader {
public:
    void loadResource(Orvo::cGuiResource* resource) override {
        auto it = files.find(resource->getName());
        // An unknown name and an empty file both return without calling load, so the size passed
        // on is at least 1.
        if (it == files.end() || it->second.empty()) return;
        std::string copy = it->second;  // a zero byte after the end, as the file manager gives
        // load takes a writable pointer, so it gets the copy and the map entry stays unchanged.
        // The copy ends with this call, so pointers into it must not be kept.
        resource->load(&copy[0], static_cast<unsigned>(it->second.size()));
    }
    std::map<std::string, std::string> files;
};

// The one manager of the process, with the null renderer and the map loader.
inline Orvo::cGuiManager& manager(MapLoader** loader) {
    static Orvo::cGuiManager* gui = nullptr;
    static MapLoader* files = nullptr;
    if (!gui) {
        gui = new Orvo::cGuiManager();
        gui->setRenderer(new NullRenderer());
        files = new MapLoader();
        gui->setResourceLoader(files);
    }
    // Targets that serve no files pass null and still get the same manager.
    if (loader) *loader = files;
    return *gui;
}

}  // namespace guifuzz
