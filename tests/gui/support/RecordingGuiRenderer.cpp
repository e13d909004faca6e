/*
 * Turns renderer calls into text lines that a test can compare, while transform calls write no
 * line and change one of two stacks instead. The images and shaders handed out keep their state in
 * plain members, and the loader feeds stored bytes to a resource's load. A begin resets both
 * stacks but leaves the log alone, so lines pile up over frames until a test clears them.
 * Constructors raise a class's static count and destructors lower it, so a count that does not
 * come back to its earlier value means an object is still alive.
 */
#include "gui/support/RecordingGuiRenderer.h"

#include <cstdio>

using namespace Orvo;

namespace guitest {

int FakeImage::liveCount = 0;
int FakeShader::liveCount = 0;
int RecordingGuiRenderer::liveCount = 0;
int CountingGuiResourceLoader::liveCount = 0;

FakeImage::~FakeImage() { --liveCount; }

bool FakeImage::load(void* data, unsigned size) {
    // A loaded image refuses new data until unload, and a refused call leaves `loads` as it was.
    if (mLoaded || !data || size == 0) return false;
    // 2 by 2 pixels of 4 bytes make the 16; the other overload does the counting and sets the
    // state.
    uint8_t pixels[16] = {};
    return load(pixels, sizeof pixels, 2, 2, eImageFormat::RGBA8);
}

// The size argument is ignored: a buffered load reads width * height * 4 bytes whatever the
// format, so the caller must supply that many.
bool FakeImage::load(void* pixels, unsigned, unsigned width, unsigned height, eImageFormat::Enum format) {
    if (mLoaded) return false;
    ++loads;
    mTextureWidth = mWidth = static_cast<int32_t>(width);
    mTextureHeight = mHeight = static_cast<int32_t>(height);
    mFormat = format;
    // The copy is made during the load, so buffering has to be switched on first; switching it on
    // later leaves getBuffer null.
    if (mBuffered && pixels) {
        const uint8_t* p = static_cast<const uint8_t*>(pixels);
        mCopy.assign(p, p + static_cast<size_t>(width) * height * 4);
    }
    mLoaded = true;
    return true;
}

bool FakeImage::unload() {
    // Counts calls, even on an image that was not loaded.
    ++unloads;
    mTextureWidth = mTextureHeight = mWidth = mHeight = 0;
    mCopy.clear();
    mFormat = eImageFormat::None;
    mLoaded = false;
    return true;
}

bool FakeImage::reuploadDeviceResources() { return mBuffered && !mCopy.empty(); }

void FakeImage::setFilter(eImageFilter::Enum min, eImageFilter::Enum mag) {
    mFilterMin = min;
    mFilterMag = mag;
}

void FakeImage::setWrap(bool s, bool t) {
    mWrapS = s;
    mWrapT = t;
}

void FakeImage::setBuffered(bool buffered) {
    mBuffered = buffered;
    // Switching buffering on again does not bring the copy back; that takes another load.
    if (!buffered) mCopy.clear();
}

// Both stacks start with one entry, so back() is valid even before the first begin.
RecordingGuiRenderer::RecordingGuiRenderer() : mModelview(1), mProjection(1) { ++liveCount; }

RecordingGuiRenderer::~RecordingGuiRenderer() { --liveCount; }

cImage* RecordingGuiRenderer::createImage(const char* name) {
    ++images;
    return new FakeImage(name);
}

cGuiShader* RecordingGuiRenderer::createShader(const char* name) {
    ++shaders;
    return new FakeShader(name);
}

void RecordingGuiRenderer::begin(const sGuiRectanglei& viewport, const sGuiVec2& size,
                                 eGuiViewportOrientation::Enum orientation) {
    char line[128];
    // %g drops trailing zeros, so 1.0f is logged as "1" and 0.5f as "0.5"; expected lines must be
    // written that way.
    std::snprintf(line, sizeof line, "begin %d %d %d %d size %g %g o%d", viewport.x, viewport.y, viewport.width,
                  viewport.height, size.x, size.y, static_cast<int>(orientation));
    log.push_back(line);
    // Also discards pushes that an earlier frame left unpopped.
    mModelview.assign(1, sGuiTransform());
    mProjection.assign(1, sGuiTransform());
}

void RecordingGuiRenderer::clearScreen(float r, float g, float b, float a) {
    char line[96];
    std::snprintf(line, sizeof line, "clearScreen %g %g %g %g", r, g, b, a);
    log.push_back(line);
}

std::vector<sGuiTransform>& RecordingGuiRenderer::stack(eGuiTransform::Enum kind) {
    return kind == eGuiTransform::Projection ? mProjection : mModelview;
}

void RecordingGuiRenderer::setTransform(eGuiTransform::Enum kind, const sGuiTransform& t) { stack(kind).back() = t; }

void RecordingGuiRenderer::mulTransform(eGuiTransform::Enum kind, const sGuiTransform& t) { stack(kind).back() *= t; }

void RecordingGuiRenderer::pushTransform(eGuiTransform::Enum kind) {
    std::vector<sGuiTransform>& s = stack(kind);
    s.push_back(s.back());
}

void RecordingGuiRenderer::popTransform(eGuiTransform::Enum kind) {
    std::vector<sGuiTransform>& s = stack(kind);
    // The last entry stays, which keeps back() valid; a surplus pop is therefore silent.
    if (s.size() > 1) s.pop_back();
}

void RecordingGuiRenderer::setScissor(const sGuiRectanglei* rect) {
    // The rectangle's values are not logged.
    log.push_back(rect ? "scissor on" : "scissor off");
}

void RecordingGuiRenderer::setShader(cGuiShader* shader, bool) {
    log.push_back(std::string("setShader ") + (shader ? shader->getName() : "null"));
}

void RecordingGuiRenderer::setLayerImage(int layer, cImage* image) {
    log.push_back("setLayerImage " + std::to_string(layer) + " " + (image ? image->getName() : "null"));
}

void RecordingGuiRenderer::setColor(float r, float g, float b, float a) {
    char line[96];
    std::snprintf(line, sizeof line, "setColor %g %g %g %g", r, g, b, a);
    log.push_back(line);
}

void RecordingGuiRenderer::setColor2(float r, float g, float b, float a) {
    char line[96];
    std::snprintf(line, sizeof line, "setColor2 %g %g %g %g", r, g, b, a);
    log.push_back(line);
}

void RecordingGuiRenderer::draw(eGuiPrimitive::Enum primitive, const void*, unsigned vertexCount, int format) {
    log.push_back("draw " + std::to_string(static_cast<int>(primitive)) + " " + std::to_string(vertexCount) + " " +
                  std::to_string(format));
}

void RecordingGuiRenderer::draw(eGuiPrimitive::Enum primitive, const void*, unsigned vertexCount, int format,
                                const unsigned short*, unsigned indexCount) {
    log.push_back("drawIndexed " + std::to_string(static_cast<int>(primitive)) + " " + std::to_string(vertexCount) +
                  " " + std::to_string(format) + " " + std::to_string(indexCount));
}

std::vector<std::string> RecordingGuiRenderer::linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : log) {
        // A plain prefix test: "setColor" also finds setColor2 lines, and "draw" finds drawIndexed
        // ones.
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    }
    return out;
}

void CountingGuiResourceLoader::loadResource(cGuiResource* resource) {
    if (!resource) return;
    // Counted before the lookup, so requests for names without bytes count too.
    ++counts[resource->getName()];
    auto it = files.find(resource->getName());
    if (it == files.end() || it->second.empty()) return;
    std::string bytes = it->second;  // a copy: readers may parse in place
    resource->load(&bytes[0], static_cast<unsigned>(bytes.size()));
}

int CountingGuiResourceLoader::requests(const std::string& name) const {
    auto it = counts.find(name);
    // Looks up with find, so asking about an unknown name adds no entry.
    return it == counts.end() ? 0 : it->second;
}

int CountingGuiResourceLoader::totalRequests() const {
    int n = 0;
    for (auto& e : counts) n += e.second;
    return n;
}

}  // namespace guitest
