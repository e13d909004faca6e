// Debug primitives: a few model resources built in memory, without files, for
// debug and editor drawing (a wire cube, a flat hexagonal prism and a shaded mesh
// of a physics body), and the matrix that stretches the prism between two points.
// Each is built once and shared by name; later calls return the loaded model.
#pragma once

#include "Core/math/Math.h"
#include "renderer/render_layer/RenderResource.h"

namespace Orvo {

class cRenderPrimitives {
public:
    // "wire_cube_model": a unit cube of 12 lines, material "wire.material".
    static cRenderResModel cube();
    // "flat_prism": a hexagonal prism of radius 0.5 from z = 0 to z = 1, material "flat_color.material".
    static cRenderResModel prism();
    // 16 floats (column-major) mapping the prism onto a bar from `from` to `to`.
    static void transformPrism(const vec3& from, const vec3& to, float thickness, float* matrix);
    // A shaded model of a physics mesh (vertices `stride` bytes apart, the first
    // three floats of each the position), material "debug_physics.material".
    static cRenderResModel physicsMesh(const char* name, void* vertices, unsigned int stride, unsigned int vertexCount,
                                       unsigned int* indices, unsigned int indexCount);
};

}  // namespace Orvo
