// Arbitrary bytes as a GUI material description, read without GL: blending
// factors are always a known GL enum and the sources are copies, never pointers into the input.
#include "gui/gles2/GuiShaderGLES20.h"

#include <cstdint>
#include <cstdlib>

using namespace Orvo;

namespace {
bool known(GLenum f) {
    switch (f) {
        case GL_ZERO: case GL_ONE: case GL_SRC_COLOR: case GL_ONE_MINUS_SRC_COLOR: case GL_SRC_ALPHA:
        case GL_ONE_MINUS_SRC_ALPHA: case GL_DST_COLOR: case GL_ONE_MINUS_DST_COLOR:
            return true;
        default:
            return false;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const sGuiShaderDescription d =
        cGuiShaderGLES20::parseDescription(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
    if (!known(d.src) || !known(d.dst)) abort();
    if (!d.parsed && (d.hasVertex || d.hasFragment)) abort();
    volatile size_t sink = d.vertex.size() + d.fragment.size();
    (void)sink;
    return 0;
}
