/*
 * Generates a small demo scene from code and writes it below a root directory. Small builders
 * return the text of pipelines, materials, models and physics bodies, or the bytes of a box
 * geometry; writeScene gathers the results in a list and hands them to writeFile one by one. Sizes
 * are half extents for the geometry but full sizes for the physics, so writeScene doubles them in
 * between. It also refills the list of box models in the caller's SceneFiles.
 */
#include "tools/content/SceneContent.h"

#include "renderer/render_layer/RenderResource.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace orvocontent {

std::string forwardPipeline(const Rgb& clear) {
    std::ostringstream out;
    out << "<Pipeline>\n  <CommandQueue>\n    <Stage id=\"Forward\">\n"
        << "      <SwitchTarget target=\"\"/>\n"
        << "      <ClearTarget depthBuf=\"true\" colBuf0=\"true\" col_R=\"" << clear.r << "\" col_G=\"" << clear.g
        << "\" col_B=\"" << clear.b << "\" col_A=\"1\"/>\n"
        << "      <DrawGeometry context=\"AMBIENT\" class=\"\"/>\n"
        << "      <DoForwardLightLoop class=\"\" noShadows=\"false\"/>\n"
        << "    </Stage>\n  </CommandQueue>\n</Pipeline>\n";
    return out.str();
}

namespace {

std::string uniform(const char* name, const Rgb& c) {
    std::ostringstream out;
    out << "<Uniform name=\"" << name << "\" a=\"" << c.r << "\" b=\"" << c.g << "\" c=\"" << c.b << "\" d=\"1\"/>";
    return out.str();
}

}  // namespace

std::string materialXml(const Rgb& diffuse, const Rgb& ambient) {
    return "<Material>\n  <Shader source=\"forward.shader\"/>\n  " + uniform("matDiffuseCol", diffuse) + "\n  " +
           uniform("matAmbientCol", ambient) + "\n</Material>\n";
}

// Faces do not share vertices: each of the 6 has 4 of its own, because a corner needs a different
// normal on each face it touches.
std::string boxGeometry(float hx, float hy, float hz) {
    struct Face {
        float n[3];
        float corners[4][3];  // counter-clockwise seen from outside
    };
    const Face faces[6] = {
        {{0, 0, 1}, {{-hx, -hy, hz}, {hx, -hy, hz}, {hx, hy, hz}, {-hx, hy, hz}}},
        {{0, 0, -1}, {{hx, -hy, -hz}, {-hx, -hy, -hz}, {-hx, hy, -hz}, {hx, hy, -hz}}},
        {{1, 0, 0}, {{hx, -hy, hz}, {hx, -hy, -hz}, {hx, hy, -hz}, {hx, hy, hz}}},
        {{-1, 0, 0}, {{-hx, -hy, -hz}, {-hx, -hy, hz}, {-hx, hy, hz}, {-hx, hy, -hz}}},
        {{0, 1, 0}, {{-hx, hy, hz}, {hx, hy, hz}, {hx, hy, -hz}, {-hx, hy, -hz}}},
        {{0, -1, 0}, {{-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, -hy, hz}, {-hx, -hy, hz}}},
    };
    float* positions = nullptr;
    unsigned int* indices = nullptr;
    short* normals = nullptr;
    float* uv = nullptr;
    // The four pointers are set to places inside the blob, which the loops below fill.
    Orvo::cRenderResGeometryData blob(24, 36, &positions, &indices, &normals, nullptr, nullptr, &uv, nullptr, nullptr);
    // The empty string signals failure; writeScene treats empty bytes as an error.
    if (!blob.data) return std::string();
    static const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 4; ++c) {
            const int i = 4 * f + c;
            for (int k = 0; k < 3; ++k) {
                positions[3 * i + k] = faces[f].corners[c][k];
                // Normals are stored as signed 16-bit values: 1 becomes 32767 and -1 becomes
                // -32767.
                normals[3 * i + k] = static_cast<short>(faces[f].n[k] * 32767.0f);
            }
            uv[2 * i] = u[c];
            uv[2 * i + 1] = v[c];
        }
        // Two triangles that keep the winding of the corners: face 2 starts at vertex 8 and gives
        // 8, 9, 10 and 10, 11, 8.
        const unsigned int base = 4 * f;
        const unsigned int tri[6] = {base, base + 1, base + 2, base + 2, base + 3, base};
        std::memcpy(indices + 6 * f, tri, sizeof(tri));
    }
    // The bytes are copied out because the blob is destroyed on return.
    return std::string(reinterpret_cast<const char*>(blob.data), static_cast<size_t>(blob.size));
}

std::string modelXml(const std::string& geometryName, int indexCount, int vertexCount, const Rgb& diffuse) {
    const Rgb ambient{diffuse.r * 0.25f, diffuse.g * 0.25f, diffuse.b * 0.25f};
    std::ostringstream out;
    // vertREnd names the last vertex, so 24 vertices give 23.
    out << "<Model name=\"$path_and_name$\" geometry=\"" << geometryName << "\">\n"
        << "  <Mesh name=\"body\" material=\"$path_and_name$#paint\" batchStart=\"0\" batchCount=\"" << indexCount
        << "\" vertRStart=\"0\" vertREnd=\"" << vertexCount - 1 << "\"/>\n"
        << "  <Materials>\n    <Material name=\"paint\">\n      <Shader source=\"forward.shader\"/>\n      "
        << uniform("matDiffuseCol", diffuse) << "\n      " << uniform("matAmbientCol", ambient)
        << "\n    </Material>\n  </Materials>\n"
        << "</Model>\n";
    return out.str();
}

std::string boxPhysics(float a, float b, float c, float mass, bool walkable, float friction) {
    std::ostringstream out;
    out << "<Body walkable=\"" << (walkable ? 1 : 0) << "\" friction=\"" << friction << "\">\n"
        << "  <Shape type=\"box\" mass=\"" << mass << "\" a=\"" << a << "\" b=\"" << b << "\" c=\"" << c << "\"/>\n"
        << "</Body>\n";
    return out.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::string partial;
    for (size_t i = 0; i < path.size(); ++i) {
        // At each slash the path so far is made as a directory: "models/box.geo" makes "models". A
        // leading slash is skipped because nothing precedes it, and a directory that already
        // exists is no error.
        if (path[i] == '/' && !partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        partial += path[i];
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it also reports
    // errors from flushing buffered bytes.
    return std::fclose(f) == 0 && ok;
}

bool writeScene(const std::string& root, SceneFiles& files, std::string& error) {
    // An empty root stays empty and gives relative paths; adding a slash would point them at the
    // file system's root.
    const std::string base = root.empty() || root.back() == '/' ? root : root + "/";
    struct Entry {
        std::string path, bytes;
    };
    std::vector<Entry> entries;
    entries.push_back({"engine/heron3d/shaders/forward.shader", forwardShader()});
    entries.push_back({"engine/heron3d/pipelines/" + files.pipeline, forwardPipeline({0.35f, 0.45f, 0.6f})});
    entries.push_back({"models/box.geo", boxGeometry(files.boxHalf, files.boxHalf, files.boxHalf)});
    entries.push_back({"models/ground.geo", boxGeometry(files.groundHalf, 0.5f, files.groundHalf)});
    const struct {
        const char* name;
        Rgb colour;
    } boxes[] = {{"red", {0.9f, 0.2f, 0.15f}},
                 {"orange", {0.95f, 0.55f, 0.1f}},
                 {"blue", {0.2f, 0.35f, 0.9f}},
                 {"yellow", {0.95f, 0.85f, 0.2f}}};
    // Cleared so that a second call with the same SceneFiles does not list the models twice.
    files.boxModels.clear();
    for (const auto& b : boxes) {
        const std::string model = std::string("models/box_") + b.name + ".h3d";
        // The four colours share one geometry file; 36 and 24 must match the counts boxGeometry
        // writes.
        entries.push_back({model, modelXml("models/box.geo", 36, 24, b.colour)});
        files.boxModels.push_back(model);
    }
    entries.push_back({files.groundModel, modelXml("models/ground.geo", 36, 24, {0.35f, 0.7f, 0.3f})});
    const float edge = 2.0f * files.boxHalf;
    entries.push_back({files.boxPhysics, boxPhysics(edge, edge, edge, 1.0f, false, 0.6f)});
    entries.push_back(
        {files.groundPhysics, boxPhysics(2.0f * files.groundHalf, 1.0f, 2.0f * files.groundHalf, 0.0f, true, 0.9f)});
    for (const Entry& e : entries) {
        // Stops at the first failure; files written before it stay on disk.
        if (e.bytes.empty() || !writeFile(base + e.path, e.bytes)) {
            error = "cannot write " + base + e.path;
            return false;
        }
    }
    return true;
}

}  // namespace orvocontent
