// Test doubles of the GUI's renderer and resource loader: a renderer that
// records its calls and keeps real transform stacks, the images and shader
// materials it makes (no GL), and a loader that serves bytes from memory and
// counts what it is asked for.
#pragma once

#include "gui/GuiRenderer.h"
#include "gui/GuiShader.h"
#include "gui/resources/GuiResource.h"
#include "gui/resources/Image.h"

#include <map>
#include <string>
#include <vector>

namespace guitest {

// An image without a texture: raw pixels and "file" bytes mark it loaded.
class FakeImage : public Orvo::cImage {
public:
    explicit FakeImage(const char* name) : cImage(name) { ++liveCount; }
    ~FakeImage() override;

    // Any bytes load as a 2 by 2 image (the doubles read no PNG).
    bool load(void* data, unsigned size) override;
    bool load(void* pixels, unsigned size, unsigned width, unsigned height, Orvo::eImageFormat::Enum format) override;
    bool unload() override;
    bool reuploadDeviceResources() override;
    void setFilter(Orvo::eImageFilter::Enum min, Orvo::eImageFilter::Enum mag) override;
    void setWrap(bool s, bool t) override;
    void setBuffered(bool buffered) override;
    uint8_t* getBuffer() override { return mCopy.empty() ? nullptr : mCopy.data(); }
    void upload() override { ++uploads; }

    int loads = 0;
    int unloads = 0;
    int uploads = 0;
    // Another resource this one holds (as a font holds its page image).
    Orvo::shared_ptr<Orvo::cGuiResource> held;
    static int liveCount;

private:
    std::vector<uint8_t> mCopy;
};

class FakeShader : public Orvo::cGuiShader {
public:
    explicit FakeShader(const char* name) : cGuiShader(name) { ++liveCount; }
    ~FakeShader() override { --liveCount; }
    bool load(void*, unsigned) override {
        mLoaded = true;
        ++loads;
        return true;
    }
    bool unload() override {
        mLoaded = false;
        return true;
    }
    // Forgets its program: the manager loads it again.
    bool reuploadDeviceResources() override { return false; }

    int loads = 0;
    static int liveCount;
};

class RecordingGuiRenderer : public Orvo::cGuiRenderer {
public:
    RecordingGuiRenderer();
    ~RecordingGuiRenderer() override;

    Orvo::cImage* createImage(const char* name) override;
    Orvo::cGuiShader* createShader(const char* name) override;
    void begin(const Orvo::sGuiRectanglei& viewport, const Orvo::sGuiVec2& size,
               Orvo::eGuiViewportOrientation::Enum orientation) override;
    void reset() override { log.push_back("reset"); }
    void end() override { log.push_back("end"); }
    void clearScreen(float r, float g, float b, float a) override;
    void setTransform(Orvo::eGuiTransform::Enum kind, const Orvo::sGuiTransform& t) override;
    void mulTransform(Orvo::eGuiTransform::Enum kind, const Orvo::sGuiTransform& t) override;
    void pushTransform(Orvo::eGuiTransform::Enum kind) override;
    void popTransform(Orvo::eGuiTransform::Enum kind) override;
    void setScissor(const Orvo::sGuiRectanglei* rect) override;
    void setShader(Orvo::cGuiShader* shader, bool force) override;
    void invalidateShader() override { log.push_back("invalidateShader"); }
    void setLayerImage(int layer, Orvo::cImage* image) override;
    void setColor(float r, float g, float b, float a) override;
    void setColor2(float r, float g, float b, float a) override;
    void draw(Orvo::eGuiPrimitive::Enum primitive, const void* vertices, unsigned vertexCount, int format) override;
    void draw(Orvo::eGuiPrimitive::Enum primitive, const void* vertices, unsigned vertexCount, int format,
              const unsigned short* indices, unsigned indexCount) override;
    void setFlags(int flags) override { mFlags = flags; }
    int getFlags() override { return mFlags; }
    void onDeviceReset() override { log.push_back("onDeviceReset"); }

    const Orvo::sGuiTransform& modelview() const { return mModelview.back(); }
    size_t modelviewDepth() const { return mModelview.size(); }
    // Lines of the log that start with `prefix`.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;

    std::vector<std::string> log;
    int images = 0;
    int shaders = 0;
    static int liveCount;

private:
    std::vector<Orvo::sGuiTransform>& stack(Orvo::eGuiTransform::Enum kind);

    std::vector<Orvo::sGuiTransform> mModelview;
    std::vector<Orvo::sGuiTransform> mProjection;
    int mFlags = 0;
};

// Serves file bytes by resource name; counts every request.
class CountingGuiResourceLoader : public Orvo::cGuiResourceLoader {
public:
    CountingGuiResourceLoader() { ++liveCount; }
    ~CountingGuiResourceLoader() override { --liveCount; }

    void loadResource(Orvo::cGuiResource* resource) override;

    int requests(const std::string& name) const;
    int totalRequests() const;

    std::map<std::string, std::string> files;  // name -> bytes
    std::map<std::string, int> counts;
    static int liveCount;
};

}  // namespace guitest
