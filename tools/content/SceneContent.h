// The host scene's content, written from code: a forward shader with a shadowed
// sun, the forward pipeline, box and ground geometry, coloured box models and a
// ground model (XML, materials embedded, path macros), and the physics
// descriptions of both. Everything is deterministic; nothing is downloaded.
#pragma once

#include "tools/content/ForwardShader.h"  // forwardShader()

#include <string>
#include <vector>

namespace orvocontent {

struct Rgb {
    float r, g, b;
};

// One stage: clear to `clear`, ambient geometry, the forward light loop (with shadows).
std::string forwardPipeline(const Rgb& clear);
// A material on the forward shader.
std::string materialXml(const Rgb& diffuse, const Rgb& ambient);
// Geometry file bytes: a box of these half extents (24 vertices with normals and
// texture coordinates, 36 indices), written with the render layer's geometry writer.
std::string boxGeometry(float hx, float hy, float hz);
// An XML model: one mesh over the whole geometry, its material embedded as
// "<model>#paint" and named through "$path_and_name$".
std::string modelXml(const std::string& geometryName, int indexCount, int vertexCount, const Rgb& diffuse);
// A physics description of one box of full size a x b x c (mass 0: static).
std::string boxPhysics(float a, float b, float c, float mass, bool walkable, float friction);

// The files of the demo scene, below a root directory:
//   engine/heron3d/shaders/forward.shader, engine/heron3d/pipelines/forward.pipeline.xml,
//   models/box.geo, models/box_<colour>.h3d (red, orange, blue, yellow),
//   models/ground.geo (a flat box), models/ground.h3d, physics/box.xml, physics/ground.xml.
struct SceneFiles {
    std::string pipeline = "forward.pipeline.xml";  // found on the pipeline search path
    std::vector<std::string> boxModels;             // "models/box_red.h3d", ...
    std::string groundModel = "models/ground.h3d";
    std::string boxPhysics = "physics/box.xml";
    std::string groundPhysics = "physics/ground.xml";
    float boxHalf = 0.5f;      // the boxes are 1 x 1 x 1
    float groundHalf = 12.0f;  // the ground is 24 x 24, its top at y = 0 when placed at y = -0.5
};
// Writes every file (directories made as needed); false, with `error` set, when one cannot be written.
bool writeScene(const std::string& root, SceneFiles& files, std::string& error);
// Writes one file, making its directories.
bool writeFile(const std::string& path, const std::string& bytes);

}  // namespace orvocontent
