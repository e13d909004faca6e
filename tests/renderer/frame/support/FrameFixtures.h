// Fixtures of the frame tests, the golden-image tool and the frame benchmark: the renderer started
// through the C API on a real GLES2 context, shader, material and pipeline texts written in code,
// geometry from the H3DG writers, a loader that feeds resources from memory, drawable bodies, the
// shadow scene (ground, box, sun) and PNG reading, writing and comparison.
#pragma once

#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/math/Math.h"
#include "tools/content/ForwardShader.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace framefix {

using Color = std::array<float, 4>;

// --- Resource texts ---

// The host scene's forward shader (tools/content/ForwardShader.h).
using orvocontent::forwardShader;
// The fragment preamble that selects the forward shader's shadow lookup (`hwCompare`: a shadow sampler).
std::string shadowPreamble(bool hwCompare);
// Context OVERLAY: overlay quads in "olayColor", alpha-blended, no depth.
std::string overlayShader();
// A full-target quad: context COPY samples the sampler "buf0" at the fragment's position, SECOND the
// sampler "second" (with a trace of the sampler "first", declared before it); contexts
// REPLACE, BLEND, ADD, ADDBLENDED, MULT, PREMULTBLEND, KEEPCOLORSETALPHA and MULCOLORWITHDESTALPHA draw
// the uniform "quadColor" with blend mode 0 to 7.
std::string quadShader();
extern const char* const kBlendContexts[8];
// Context AMBIENT in the flat colour "matDiffuseCol"; with the flag "_F02_Skinning" the vertices are
// skinned on the GPU by up to four joints ("skinMatRows").
std::string flatShader();

struct MaterialDesc {
    MaterialDesc(const std::string& shader, const std::vector<std::pair<std::string, Color>>& uniforms = {},
                 const std::vector<std::pair<std::string, std::string>>& samplers = {}, const std::string& link = "")
        : shader(shader), uniforms(uniforms), samplers(samplers), link(link) {}

    std::string shader;
    std::vector<std::pair<std::string, Color>> uniforms;
    std::vector<std::pair<std::string, std::string>> samplers;  // sampler name, texture name
    std::string link;
    std::vector<std::string> flags;  // shader flags turned on
};
std::string materialXml(const MaterialDesc& desc);

// One stage: clear the camera's output, ambient geometry, the forward light loop, overlays.
std::string forwardPipeline(bool shadows, const Color& clearColor = {0.2f, 0.3f, 0.5f, 1.0f});

// --- Geometry (H3DG bytes with positions, normals and texture coordinates) ---
std::string boxGeometry(const Heron3D::Vec3f& halfSize);
// The square -half..half in x and z at y = 0, facing +y.
std::string planeGeometry(float halfSize);

// A 2D RGBA8 texture of that size filled with one colour (r in the lowest byte), added through the C API
// (flags: H3DResFlags); 0 when the name is taken.
H3DRes solidTexture(const std::string& name, int width, int height, uint32_t rgba, int flags = 0);

// --- Loading from memory ---
class ResourceStore {
public:
    void add(const std::string& name, const std::string& data) { _data[name] = data; }
    // Loads every resource the renderer waits for: from the store, or without data (which marks it
    // as missing). Returns the number loaded from the store.
    int loadPending();
    // After a context loss: every resource re-uploads, and those that cannot are loaded again.
    void reuploadAll();
    // The handle of a resource of the type added and loaded from the store under this name.
    H3DRes load(int type, const std::string& name);

private:
    std::map<std::string, std::string> _data;
};

// --- Drawable bodies ---
// A model node with one mesh drawing all of the geometry with the material, at the transform; 0 when
// the geometry is not loaded or the material is none.
H3DNode addBody(H3DRes geometry, H3DRes material, const Heron3D::Matrix4f& transform);

// The camera-style matrix at `eye` whose -z axis points at `target`.
Heron3D::Matrix4f lookAt(const Heron3D::Vec3f& eye, const Heron3D::Vec3f& target,
                         const Heron3D::Vec3f& up = Heron3D::Vec3f(0.0f, 1.0f, 0.0f));

// The window pixel (of a window of w x h) that the camera sees the world point at; false when the point
// is behind the camera or off the window.
bool projectPoint(H3DNode camera, const Heron3D::Vec3f& point, int w, int h, int& px, int& py);

// --- The renderer on a GL context ---
class RendererHarness {
public:
    // Makes the context and runs h3dInit; check ok().
    RendererHarness(int width, int height);
    ~RendererHarness();
    RendererHarness(const RendererHarness&) = delete;
    RendererHarness& operator=(const RendererHarness&) = delete;

    bool ok() const { return _ok; }
    hostegl::EglContext& context() { return _context; }
    int width() const { return _width; }
    int height() const { return _height; }
    // RGBA8 of the window, bottom row first.
    std::vector<uint8_t> readWindow();
    uint32_t pixel(int x, int y);
    // Destroys and re-creates the GL context, then h3dHandleContextReset.
    bool loseContext();

private:
    hostegl::EglContext _context;
    int _width, _height;
    bool _ok = false;
};

// --- The shadow scene: a ground plane, a box on it and a sun ---
struct ShadowScene {
    H3DRes pipeline = 0;
    H3DNode camera = 0, sun = 0, ground = 0, box = 0;
    ResourceStore store;

    // Adds the resources, loads them and makes the nodes; the camera renders the whole window.
    bool build(int width, int height, bool shadows, bool hwCompare);
    void render();
    // The window pixel at the ground point (x, 0, z) seen by the camera.
    bool projectGround(float x, float z, int& px, int& py) const;

    int width = 0, height = 0;
};

// --- Images ---
// Writes RGBA8 (bottom row first, as GL reads) as a PNG with the top row first.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgbaBottomUp);
// Reads a PNG into RGBA8, bottom row first.
bool readPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgbaBottomUp);

struct ImageDiff {
    int maxDelta = 0;   // largest channel difference
    int differing = 0;  // pixels with a channel beyond the tolerance
    bool sizeMatch = false;
};
ImageDiff compareImages(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance);

}  // namespace framefix
