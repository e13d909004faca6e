/*
 * Owns one off-screen OpenGL ES context with its pbuffer and reads its pixels back. create runs
 * the EGL steps in order and sends each failure through fail, which stores the text and tears down
 * what was made so far. The display outlives destroy, so recreate goes through create again
 * without initialising it anew. Reads and swaps go by isCurrent, which tells only that a context
 * exists, so they belong on the thread that called create.
 */
#include "host/egl/EglContext.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>

namespace hostegl {

// The EGL error is read before destroy, whose own EGL calls would replace it. Returns false so
// that create can pass the result straight on.
bool EglContext::fail(const char* what) {
    char text[128];
    std::snprintf(text, sizeof(text), "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
    _error = text;
    destroy();
    return false;
}

bool EglContext::create(int width, int height) {
    destroy();
    _width = width;
    _height = height;
    if (_display == EGL_NO_DISPLAY) {
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) return fail("eglGetPlatformDisplay(surfaceless)");
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) return fail("eglInitialize");
        // Kept only once initialised: after a failure above, _display stays EGL_NO_DISPLAY,
        // destroy has nothing to do, and the next create tries this block again.
        _display = display;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES2_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_DEPTH_SIZE,
                                    16,
                                    EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig can succeed with no matching config, so the count is checked too.
    if (!eglChooseConfig(_display, configAttribs, &_config, 1, &count) || count < 1) return fail("eglChooseConfig");
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    _surface = eglCreatePbufferSurface(_display, _config, surfaceAttribs);
    if (_surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface");
    // The bound API is per thread and decides which kind of context eglCreateContext makes, so it
    // must come first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("eglBindAPI");
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    _context = eglCreateContext(_display, _config, EGL_NO_CONTEXT, contextAttribs);
    if (_context == EGL_NO_CONTEXT) return fail("eglCreateContext");
    if (!eglMakeCurrent(_display, _surface, _surface, _context)) return fail("eglMakeCurrent");
    glViewport(0, 0, width, height);
    _error.clear();
    return true;
}

void EglContext::destroy() {
    if (_display == EGL_NO_DISPLAY) return;
    // Unbound first, since EGL puts off destroying a context or surface that is still current.
    eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (_context != EGL_NO_CONTEXT) eglDestroyContext(_display, _context);
    if (_surface != EGL_NO_SURFACE) eglDestroySurface(_display, _surface);
    _context = EGL_NO_CONTEXT;
    _surface = EGL_NO_SURFACE;
}

bool EglContext::recreate() {
    const int width = _width > 0 ? _width : 64;
    const int height = _height > 0 ? _height : 64;
    destroy();
    return create(width, height);
}

std::vector<uint8_t> EglContext::readPixels(int x, int y, int width, int height) const {
    std::vector<uint8_t> pixels(static_cast<size_t>(width > 0 ? width : 0) *
                                static_cast<size_t>(height > 0 ? height : 0) * 4u);
    // An empty rectangle gives an empty vector, but a missing context gives the full size filled
    // with zeros.
    if (pixels.empty() || !isCurrent()) return pixels;
    // Rows are width * 4 bytes, so this alignment adds no padding: 3 pixels take exactly 12 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

uint32_t EglContext::readPixel(int x, int y) const {
    const std::vector<uint8_t> p = readPixels(x, y, 1, 1);
    if (p.size() < 4) return 0;
    return rgba(p[0], p[1], p[2], p[3]);
}

void EglContext::swap() {
    if (isCurrent()) eglSwapBuffers(_display, _surface);
}

bool pixelsNear(uint32_t a, uint32_t b, int tolerance) {
    // Compares byte by byte from the lowest. With tolerance 2, 0xFF102030 and 0xFF102033 differ by
    // 3 in the first byte, so the answer is false at once.
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

}  // namespace hostegl
