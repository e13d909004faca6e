// An OpenGL ES 2 context current on the calling thread, for tests and
// benchmarks: an EGL display on Mesa's surfaceless platform, a pbuffer as
// the window and an ES 2 context (Mesa answers with ES 3.2). The renderer
// never makes contexts itself; on a phone the Java side owns this.
#pragma once

#include <EGL/egl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hostegl {

class EglContext {
public:
    EglContext() = default;
    ~EglContext() { destroy(); }
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // Makes display, pbuffer (the window, framebuffer 0) and context and
    // makes them current. False, with `error()` telling why, when EGL fails.
    bool create(int width = 64, int height = 64);
    // Releases the context and surface (the display stays initialised).
    void destroy();
    // Destroys the context and surface and makes new ones: every GL object
    // of the old context is gone, as after a loss of the GL context.
    bool recreate();

    bool isCurrent() const { return _context != EGL_NO_CONTEXT; }
    int width() const { return _width; }
    int height() const { return _height; }
    const std::string& error() const { return _error; }
    EGLDisplay display() const { return _display; }

    // RGBA8 pixels of a rectangle of the bound framebuffer, bottom row first.
    std::vector<uint8_t> readPixels(int x, int y, int width, int height) const;
    // One RGBA8 pixel of the bound framebuffer.
    uint32_t readPixel(int x, int y) const;
    // Swaps the pbuffer (a no-op for pixels; present for frame-like loops).
    void swap();

private:
    bool fail(const char* what);

    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLConfig _config = nullptr;
    EGLSurface _surface = EGL_NO_SURFACE;
    EGLContext _context = EGL_NO_CONTEXT;
    int _width = 0, _height = 0;
    std::string _error;
};

// True when channels a and b of two RGBA8 pixels differ by at most `tolerance` each.
bool pixelsNear(uint32_t a, uint32_t b, int tolerance = 2);
// Packs r, g, b, a as readPixel returns them (r in the lowest byte).
inline uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(a) << 24);
}

}  // namespace hostegl
