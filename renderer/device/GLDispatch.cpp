/*
 * Fills the GL call table with the library's addresses and keeps a constant copy.
 */
#include "renderer/device/GLDispatch.h"

namespace h3dGL {

namespace {
const Dispatch kDirect = {
#define H3D_GL_ADDRESS(name) &::gl##name,
    H3D_GL_CORE_FUNCS(H3D_GL_ADDRESS)
#undef H3D_GL_ADDRESS
};
}  // namespace

Dispatch gl = kDirect;

const Dispatch& direct() { return kDirect; }

}  // namespace h3dGL
