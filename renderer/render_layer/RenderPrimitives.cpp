/*
 * Builds debug models in memory. A builder adds a model by name and returns it at once if it is
 * already loaded. Otherwise it computes vertices and indices, fills a geometry resource, then
 * loads the model with one mesh. The geometry goes first because the model refers to it by name.
 * transformPrism loads nothing; it gives the matrix that lays the prism along a segment.
 */
#include "renderer/render_layer/RenderPrimitives.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Orvo {

cRenderResModel cRenderPrimitives::cube() {
    cRenderResModel model("wire_cube_model", 0);
    if (model.isLoaded()) return model;
    float positions[8 * 3];
    float uv[8 * 2] = {};
    // Bits 0, 1 and 2 of i pick the side in x, y and z, a clear bit meaning +0.5: corner 5 is
    // (-0.5, 0.5, -0.5). The edges below join corners that differ in one bit.
    for (int i = 0; i < 8; ++i) {
        positions[3 * i + 0] = (i & 1) ? -0.5f : 0.5f;
        positions[3 * i + 1] = (i & 2) ? -0.5f : 0.5f;
        positions[3 * i + 2] = i < 4 ? 0.5f : -0.5f;
    }
    unsigned int indices[24] = {0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7, 7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    cRenderResGeometry geometry("wire_cube_geom", 0);
    geometry.load(8, 24, positions, indices, nullptr, nullptr, nullptr, uv, nullptr);
    // The vertex range includes its last vertex: 8 corners give 0 to 7.
    sRenderResModelMeshDesc mesh("wire_cube", "wire.material", 0, 24, 0, 7, eRenderPrimitiveType::LineList);
    model.load(geometry.getName(), &mesh, 1);
    return model;
}

cRenderResModel cRenderPrimitives::prism() {
    cRenderResModel model("flat_prism", 0);
    if (model.isLoaded()) return model;
    float positions[12 * 3];
    float uv[12 * 2] = {};
    for (int i = 0; i < 6; ++i) {
        const float a = static_cast<float>(i) / 6.0f * 6.283185f;
        const float x = 0.5f * std::cos(a), y = 0.5f * std::sin(a);
        positions[3 * i + 0] = x;
        positions[3 * i + 1] = y;
        positions[3 * i + 2] = 0.0f;
        positions[3 * (i + 6) + 0] = x;
        positions[3 * (i + 6) + 1] = y;
        positions[3 * (i + 6) + 2] = 1.0f;
    }
    // Corner i + 6 stands above corner i, so the second twelve indices are the first twelve plus
    // 6.
    std::vector<unsigned int> indices = {0, 3, 1, 0, 4, 3, 0, 5, 4, 1, 3, 2, 6, 9, 7, 6, 10, 9, 6, 11, 10, 7, 9, 8};
    for (unsigned int i = 0; i < 5; ++i) {
        const unsigned int side[6] = {i, i + 6, i + 1, i + 1, i + 6, i + 7};
        indices.insert(indices.end(), side, side + 6);
    }
    // The sixth side wraps round to corner 0; the loop's formula with i = 5 would give 6 and 12
    // instead of 0 and 6.
    const unsigned int last[6] = {5, 11, 0, 0, 11, 6};
    indices.insert(indices.end(), last, last + 6);
    cRenderResGeometry geometry("flat_prism_geom", 0);
    geometry.load(12, static_cast<int>(indices.size()), positions, indices.data(), nullptr, nullptr, nullptr, uv,
                  nullptr);
    sRenderResModelMeshDesc mesh("flat_prism_cube", "flat_color.material", 0, 60, 0, 11,
                                 eRenderPrimitiveType::TriangleList);
    model.load(geometry.getName(), &mesh, 1);
    return model;
}

// The columns are two axes across the bar, the axis along it and the origin `from`. With radius
// 0.5, thickness is the width from corner to corner. From (0,0,0) to (0,0,4) with thickness 2 they
// are (0,-2,0), (2,0,0), (0,0,4) and (0,0,0). Equal points give zero axes.
void cRenderPrimitives::transformPrism(const vec3& from, const vec3& to, float thickness, float* matrix) {
    const vec3 d = to - from;
    const float length = d.length();
    vec3 c = d;
    if (length > 0.0f) c = d / length;
    // The helper axis must not be parallel to c, or the cross product vanishes. Only x = 0
    // directions can lie along y, and those use the x axis.
    const vec3 h = std::fabs(c.x) < 0.05f ? vec3(1.0f, 0.0f, 0.0f) : vec3(0.0f, 1.0f, 0.0f);
    vec3 b = h.cross(c);
    if (b.length() > 0.0f) b.normalize();
    const vec3 second = c.cross(b) * thickness;
    const vec3 first = b * thickness;
    const vec3 third = c * length;
    const float m[16] = {first.x, first.y, first.z, 0.0f, second.x, second.y, second.z, 0.0f,
                         third.x, third.y, third.z, 0.0f, from.x,   from.y,   from.z,   1.0f};
    if (matrix) std::memcpy(matrix, m, sizeof(m));
}

cRenderResModel cRenderPrimitives::physicsMesh(const char* name, void* vertices, unsigned int stride,
                                               unsigned int vertexCount, unsigned int* indices,
                                               unsigned int indexCount) {
    cRenderResModel model(name, 0);
    // A loaded name wins: the vertices and indices passed are then ignored.
    if (model.isLoaded()) return model;
    char geometryName[1024];
    std::snprintf(geometryName, sizeof(geometryName), "%s_geom", name ? name : "");

    float* positions = static_cast<float*>(vertices);
    std::vector<float> packed;
    if (stride != 12 && vertices) {
        packed.resize(static_cast<size_t>(vertexCount) * 3);
        const unsigned char* bytes = static_cast<const unsigned char*>(vertices);
        for (unsigned int i = 0; i < vertexCount; ++i)
            std::memcpy(&packed[3 * i], bytes + static_cast<size_t>(i) * stride, 12);
        positions = packed.data();
    }
    std::vector<vec3> sums(vertexCount);
    auto at = [&](unsigned int i) { return vec3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]); };
    for (unsigned int t = 0; positions && indices && t + 2 < indexCount; t += 3) {
        const unsigned int i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const vec3 p0 = at(i0), p1 = at(i1), p2 = at(i2);
        vec3 n = (p0 - p1).cross(p0 - p2);
        // Unit face normals make a large triangle weigh no more than a small one at a shared
        // vertex; one without area adds nothing.
        if (n.length() > 0.0f) n.normalize();
        sums[i0] += n;
        sums[i1] += n;
        sums[i2] += n;
    }
    std::vector<short> normals(static_cast<size_t>(vertexCount) * 3);
    for (unsigned int i = 0; i < vertexCount; ++i) {
        vec3 n = sums[i];
        if (n.length() > 0.0f) n.normalize();
        normals[3 * i + 0] = static_cast<short>(n.x * 32767.0f);
        normals[3 * i + 1] = static_cast<short>(n.y * 32767.0f);
        normals[3 * i + 2] = static_cast<short>(n.z * 32767.0f);
    }
    cRenderResGeometry geometry(geometryName, 0);
    geometry.load(static_cast<int>(vertexCount), static_cast<int>(indexCount), positions, indices, normals.data(),
                  nullptr, nullptr, nullptr, nullptr);
    sRenderResModelMeshDesc mesh("mesh", "debug_physics.material", 0, static_cast<int>(indexCount), 0,
                                 static_cast<int>(vertexCount) - 1, eRenderPrimitiveType::TriangleList);
    model.load(geometryName, &mesh, 1);
    return model;
}

}  // namespace Orvo
