/*
 * Builds small test scenes for the renderer without reading content files from disk. Shader,
 * material, pipeline and geometry bytes are produced as strings, put into a ResourceStore by name,
 * and handed to the renderer when it reports a resource as not yet loaded. A RendererHarness must
 * have started the renderer on a GL context before any of the functions that make resources or
 * nodes are called. ShadowScene ties the pieces together: it fills its store, loads it, places the
 * bodies, sun and camera, then renders. Pixels read back, projected points and PNG buffers all
 * count rows from the bottom, so they can be compared directly.
 */
#include "renderer/frame/support/FrameFixtures.h"

#include "renderer/Modules.h"
#include "renderer/ModulesStats.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/fixtures/H3DWriters.h"
#include "renderer/frame/Renderer.h"
#include "renderer/resources/GeometryResource.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/scene/CameraNode.h"
#include "renderer/scene/SceneManager.h"
#include "renderer/scene/VisibilityScene.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

using namespace Heron3D;

namespace framefix {

// ---------------------------------------------------------------------------
// Resource texts
// ---------------------------------------------------------------------------

std::string shadowPreamble(bool hwCompare) {
    // The #extension line has to come before any other shader code, which is why it travels in a
    // preamble rather than in the shader body. HW_SHADOW must agree with the NoShadowCompare
    // option that ShadowScene::build sets.
    return hwCompare ? "#extension GL_EXT_shadow_samplers : require\n#define HW_SHADOW 1\n" : "";
}

std::string overlayShader() {
    return R"([[PARAMETERS]]
float4 unused = {0.0, 0.0, 0.0, 0.0};

[[CONTEXTS]]
context OVERLAY
{
	VertexShader = compile VS_OVERLAY;
	PixelShader = compile FS_OVERLAY;
	ZEnable = false;
	ZWriteEnable = false;
	CullMode = None;
	BlendMode = Blend;
}

[[VS_OVERLAY]]
uniform mat4 projMat;
attribute vec2 vertPos;
attribute vec2 texCoords0;
varying vec2 vUV;
void main() {
	vUV = texCoords0;
	gl_Position = projMat * vec4(vertPos, 0.0, 1.0);
}

[[FS_OVERLAY]]
precision highp float;
uniform vec4 olayColor;
varying vec2 vUV;
void main() {
	gl_FragColor = olayColor;
}
)";
}

// Index i here belongs with modes[i] in quadShader(), so the two arrays must keep the same order
// and length. For example, entry 5 makes the context PREMULTBLEND, which draws with PremultBlend.
const char* const kBlendContexts[8] = {
    "REPLACE", "BLEND", "ADD", "ADDBLENDED", "MULT", "PREMULTBLEND", "KEEPCOLORSETALPHA", "MULCOLORWITHDESTALPHA"};

std::string quadShader() {
    static const char* const modes[8] = {"Replace",
                                         "Blend",
                                         "Add",
                                         "AddBlended",
                                         "Mult",
                                         "PremultBlend",
                                         "KeepColorSetAlpha",
                                         "MulColorWithDestAlphaAndSetAlpha"};
    // The sampler declarations are in a deliberate order: "first" stands before "second", so
    // context SECOND exercises a sampler that is not the first one its shader uses.
    std::string text = R"([[PARAMETERS]]
float4 quadColor = {1.0, 1.0, 1.0, 1.0};
sampler2D buf0 = sampler_state
{
	Address = Clamp;
	Filter = None;
};
sampler2D first = sampler_state { Filter = None; };
sampler2D second = sampler_state { Filter = None; };

[[CONTEXTS]]
context COPY
{
	VertexShader = compile VS_QUAD;
	PixelShader = compile FS_COPY;
	ZEnable = false;
	ZWriteEnable = false;
}
context SECOND
{
	VertexShader = compile VS_QUAD;
	PixelShader = compile FS_SECOND;
	ZEnable = false;
	ZWriteEnable = false;
}
)";
    // Appends one context per blend mode. They share VS_QUAD and FS_COLOR and differ only in name
    // and BlendMode.
    for (int i = 0; i < 8; ++i) {
        text += std::string("context ") + kBlendContexts[i] +
                "\n{\n\tVertexShader = compile VS_QUAD;\n\tPixelShader = compile FS_COLOR;\n\tZEnable = false;\n"
                "\tZWriteEnable = false;\n\tBlendMode = " +
                modes[i] + ";\n}\n";
    }
    // VS_QUAD uses the vertex position as the texture coordinate, so a quad must span 0 to 1 in x
    // and y to show the whole texture once. FS_SECOND adds 0.001 of "first" because a GLSL
    // compiler may drop a uniform that does not affect the output, and the sampler would then no
    // longer be active.
    text += R"(
[[VS_QUAD]]
uniform mat4 projMat;
attribute vec3 vertPos;
varying vec2 vUV;
void main() {
	vUV = vertPos.xy;
	gl_Position = projMat * vec4(vertPos, 1.0);
}

[[FS_COPY]]
precision highp float;
uniform sampler2D buf0;
varying vec2 vUV;
void main() {
	gl_FragColor = texture2D(buf0, vUV);
}

[[FS_SECOND]]
precision highp float;
uniform sampler2D first;
uniform sampler2D second;
varying vec2 vUV;
void main() {
	gl_FragColor = texture2D(second, vUV) + 0.001 * texture2D(first, vUV);
}

[[FS_COLOR]]
precision highp float;
uniform vec4 quadColor;
void main() {
	gl_FragColor = quadColor;
}
)";
    return text;
}

std::string flatShader() {
    // Each joint takes three consecutive rows of a 3x4 matrix, so joint 2 reads skinMatRows[6] to
    // [8]. The array of 12 therefore allows joint indices 0 to 3 only. The rows are blended by
    // weight before the dot products, and the weights should sum to 1 or the position is scaled.
    return R"([[PARAMETERS]]
float4 matDiffuseCol = {1.0, 1.0, 1.0, 1.0};

[[CONTEXTS]]
context AMBIENT
{
	VertexShader = compile VS_FLAT;
	PixelShader = compile FS_FLAT;
}

[[VS_FLAT]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
#ifdef _F02_Skinning
uniform vec4 skinMatRows[12];
attribute vec4 joints;
attribute vec4 weights;
#endif
void main() {
	vec4 p = vec4(vertPos, 1.0);
#ifdef _F02_Skinning
	int j0 = int(joints.x) * 3, j1 = int(joints.y) * 3, j2 = int(joints.z) * 3, j3 = int(joints.w) * 3;
	vec4 r0 = skinMatRows[j0] * weights.x + skinMatRows[j1] * weights.y + skinMatRows[j2] * weights.z +
	          skinMatRows[j3] * weights.w;
	vec4 r1 = skinMatRows[j0 + 1] * weights.x + skinMatRows[j1 + 1] * weights.y +
	          skinMatRows[j2 + 1] * weights.z + skinMatRows[j3 + 1] * weights.w;
	vec4 r2 = skinMatRows[j0 + 2] * weights.x + skinMatRows[j1 + 2] * weights.y +
	          skinMatRows[j2 + 2] * weights.z + skinMatRows[j3 + 2] * weights.w;
	p = vec4(dot(r0, p), dot(r1, p), dot(r2, p), 1.0);
#endif
	gl_Position = viewProjMat * worldMat * p;
}

[[FS_FLAT]]
precision highp float;
uniform vec4 matDiffuseCol;
void main() {
	gl_FragColor = matDiffuseCol;
}
)";
}

H3DRes solidTexture(const std::string& name, int width, int height, uint32_t rgba, int flags) {
    const H3DRes tex = h3dCreateTexture(name.c_str(), width, height, H3DFormats::TEX_RGBA8, flags);
    if (tex == 0) return 0;
    void* data = h3dMapResStream(tex, H3DTexRes::ImageElem, 0, H3DTexRes::ImgPixelStream, false, true);
    // If the stream cannot be mapped the handle is still returned, with the texels not filled in
    // by this function.
    if (data == nullptr) return tex;
    uint32_t* texels = static_cast<uint32_t*>(data);
    // One 32-bit write per texel: with r in the lowest byte, 0xFF0000FF is opaque red and
    // 0xFFFF0000 opaque blue on a little-endian machine.
    for (int i = 0; i < width * height; ++i) texels[i] = rgba;
    h3dUnmapResStream(tex);
    return tex;
}

// Names and values go into the XML as they are, without escaping, so they must not contain quotes,
// ampersands or angle brackets. The link attribute is left out when the link is empty.
std::string materialXml(const MaterialDesc& desc) {
    std::ostringstream out;
    out << "<Material";
    if (!desc.link.empty()) out << " link=\"" << desc.link << "\"";
    out << ">\n  <Shader source=\"" << desc.shader << "\"/>\n";
    for (const std::string& flag : desc.flags) out << "  <ShaderFlag name=\"" << flag << "\"/>\n";
    for (const auto& u : desc.uniforms) {
        out << "  <Uniform name=\"" << u.first << "\" a=\"" << u.second[0] << "\" b=\"" << u.second[1] << "\" c=\""
            << u.second[2] << "\" d=\"" << u.second[3] << "\"/>\n";
    }
    for (const auto& s : desc.samplers) out << "  <Sampler name=\"" << s.first << "\" map=\"" << s.second << "\"/>\n";
    out << "</Material>\n";
    return out.str();
}

// The attribute is the negative of the parameter: shadows = true writes noShadows="false". The
// clear comes before the drawing commands, and the overlays come last so that they blend over the
// lit scene.
std::string forwardPipeline(bool shadows, const Color& clearColor) {
    std::ostringstream out;
    out << "<Pipeline>\n  <CommandQueue>\n    <Stage id=\"Forward\">\n"
        << "      <SwitchTarget target=\"\"/>\n"
        << "      <ClearTarget depthBuf=\"true\" colBuf0=\"true\" col_R=\"" << clearColor[0] << "\" col_G=\""
        << clearColor[1] << "\" col_B=\"" << clearColor[2] << "\" col_A=\"" << clearColor[3] << "\"/>\n"
        << "      <DrawGeometry context=\"AMBIENT\" class=\"\"/>\n"
        << "      <DoForwardLightLoop class=\"\" noShadows=\"" << (shadows ? "false" : "true") << "\"/>\n"
        << "      <DrawOverlays context=\"OVERLAY\"/>\n"
        << "    </Stage>\n  </CommandQueue>\n</Pipeline>\n";
    return out.str();
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

namespace {

// The corner order fixes both the winding and the texture coordinates: corner 0 gets (0,0), corner
// 1 (1,0), corner 2 (1,1) and corner 3 (0,1).
struct Quad {
    Vec3f corners[4];  // counter-clockwise seen from outside
    Vec3f normal;
};

// Quads never share vertices, so each face keeps its own flat normal and full texture range. A box
// thus has 24 vertices and 36 indices.
std::string quadsGeometry(const std::vector<Quad>& quads) {
    std::vector<Vec3f> pos, nrm;
    std::vector<std::pair<float, float>> uv;
    std::vector<uint32_t> idx;
    for (const Quad& q : quads) {
        const uint32_t base = uint32_t(pos.size());
        static const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            pos.push_back(q.corners[i]);
            nrm.push_back(q.normal);
            uv.emplace_back(u[i], v[i]);
        }
        // Splits the quad along the diagonal from corner 0 to corner 2, keeping its winding. The
        // second quad has base 4 and gives 4, 5, 6 and 6, 7, 4.
        const uint32_t tri[6] = {base, base + 1, base + 2, base + 2, base + 3, base};
        idx.insert(idx.end(), tri, tri + 6);
    }
    h3dfix::GeometryWriter w;
    w.positions(pos).normals(nrm).texCoords(0, uv).triangles(idx);
    return w.bytes();
}

}  // namespace

// h holds half extents around the origin, so (1, 1, 1) makes a box two units wide. The faces come
// in the order +z, -z, +x, -x, +y, -y, and each normal must match the winding of its corners.
std::string boxGeometry(const Vec3f& h) {
    std::vector<Quad> quads = {
        {{Vec3f(-h.x, -h.y, h.z), Vec3f(h.x, -h.y, h.z), Vec3f(h.x, h.y, h.z), Vec3f(-h.x, h.y, h.z)}, Vec3f(0, 0, 1)},
        {{Vec3f(h.x, -h.y, -h.z), Vec3f(-h.x, -h.y, -h.z), Vec3f(-h.x, h.y, -h.z), Vec3f(h.x, h.y, -h.z)},
         Vec3f(0, 0, -1)},
        {{Vec3f(h.x, -h.y, h.z), Vec3f(h.x, -h.y, -h.z), Vec3f(h.x, h.y, -h.z), Vec3f(h.x, h.y, h.z)}, Vec3f(1, 0, 0)},
        {{Vec3f(-h.x, -h.y, -h.z), Vec3f(-h.x, -h.y, h.z), Vec3f(-h.x, h.y, h.z), Vec3f(-h.x, h.y, -h.z)},
         Vec3f(-1, 0, 0)},
        {{Vec3f(-h.x, h.y, h.z), Vec3f(h.x, h.y, h.z), Vec3f(h.x, h.y, -h.z), Vec3f(-h.x, h.y, -h.z)}, Vec3f(0, 1, 0)},
        {{Vec3f(-h.x, -h.y, -h.z), Vec3f(h.x, -h.y, -h.z), Vec3f(h.x, -h.y, h.z), Vec3f(-h.x, -h.y, h.z)},
         Vec3f(0, -1, 0)},
    };
    return quadsGeometry(quads);
}

std::string planeGeometry(float s) {
    return quadsGeometry({{{Vec3f(-s, 0, s), Vec3f(s, 0, s), Vec3f(s, 0, -s), Vec3f(-s, 0, -s)}, Vec3f(0, 1, 0)}});
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

int ResourceStore::loadPending() {
    int loaded = 0;
    // Asks from index 0 every time because each load, even one without data, takes the resource
    // off the unloaded list; that is also what ends the loop. Resources that a load itself
    // requests, such as the shader of a material, are picked up by a later turn.
    for (H3DRes res = h3dQueryUnloadedResource(0); res != 0; res = h3dQueryUnloadedResource(0)) {
        const auto it = _data.find(h3dGetResName(res));
        if (it == _data.end()) {
            h3dLoadResource(res, nullptr, 0);
        } else {
            h3dLoadResource(res, it->second.data(), int(it->second.size()));
            // Counts resources whose bytes were supplied; the result of h3dLoadResource is not
            // looked at, so the count does not prove that parsing succeeded.
            ++loaded;
        }
    }
    return loaded;
}

void ResourceStore::reuploadAll() {
    for (H3DRes res = h3dGetNextResource(0, 0); res != 0; res = h3dGetNextResource(0, res)) {
        if (h3dReuploadResource(res)) continue;
        const auto it = _data.find(h3dGetResName(res));
        // The handle stays in use after the unload, both for loading the stored bytes into it and
        // for stepping to the next resource, so nodes that hold it need no update.
        h3dUnloadResource(res);
        if (it != _data.end()) h3dLoadResource(res, it->second.data(), int(it->second.size()));
    }
    // Handles what is still unloaded after the walk, including resources for which the store has
    // no bytes.
    loadPending();
}

// Everything the resource refers to must be in the store beforehand, since this pass marks names
// it cannot find as missing. The handle comes back even when loading failed, so callers check
// h3dIsResLoaded where it matters.
H3DRes ResourceStore::load(int type, const std::string& name) {
    const H3DRes res = h3dAddResource(type, name.c_str(), 0);
    loadPending();
    return res;
}

// ---------------------------------------------------------------------------
// Drawable bodies
// ---------------------------------------------------------------------------

H3DNode addBody(H3DRes geometry, H3DRes material, const Matrix4f& transform) {
    if (!h3dIsResLoaded(geometry) || h3dGetResType(material) != H3DResTypes::Material) return 0;
    const int indices = h3dGetResParamI(geometry, H3DGeoRes::GeometryElem, 0, H3DGeoRes::GeoIndexCountI);
    const int vertices = h3dGetResParamI(geometry, H3DGeoRes::GeometryElem, 0, H3DGeoRes::GeoVertexCountI);
    const H3DNode model = h3dAddModelNode(H3DRootNode, "body", geometry);
    if (model == 0) return 0;
    // The last vertex is given as an inclusive index: a box with 24 vertices passes 0 and 23,
    // along with all 36 indices.
    if (h3dAddMeshNode(model, "mesh", material, 0, 0, indices, 0, vertices - 1) == 0) {
        // Removes the model as well, so a failed call leaves no empty body in the scene.
        h3dRemoveNode(model);
        return 0;
    }
    h3dSetNodeTransMat(model, transform.x);
    return model;
}

Matrix4f lookAt(const Vec3f& eye, const Vec3f& target, const Vec3f& up) {
    // The eye must differ from the target, and up must not be parallel to the view direction, or a
    // zero-length vector gets normalized. For eye (0, 7, 9) and the origin as target, back is
    // about (0, 0.61, 0.79), right (1, 0, 0) and realUp (0, 0.79, -0.61).
    const Vec3f back = (eye - target).normalized();  // the +z axis
    const Vec3f right = up.cross(back).normalized();
    const Vec3f realUp = back.cross(right);
    Matrix4f m;
    // The first index of c is the column: the three axes, then the position. This places a node in
    // the world; it is not a view matrix, which is why projectPoint() inverts the camera's
    // transform.
    m.c[0][0] = right.x, m.c[0][1] = right.y, m.c[0][2] = right.z;
    m.c[1][0] = realUp.x, m.c[1][1] = realUp.y, m.c[1][2] = realUp.z;
    m.c[2][0] = back.x, m.c[2][1] = back.y, m.c[2][2] = back.z;
    m.c[3][0] = eye.x, m.c[3][1] = eye.y, m.c[3][2] = eye.z;
    return m;
}

// ---------------------------------------------------------------------------
// The renderer on a GL context
// ---------------------------------------------------------------------------

RendererHarness::RendererHarness(int width, int height) : _width(width), _height(height) {
    // Without a context h3dInit is not run and _ok stays false.
    if (!_context.create(width, height)) return;
    _ok = h3dInit(nullptr);
}

RendererHarness::~RendererHarness() {
    // The renderer goes first, because releasing its GL objects needs the context to exist still.
    h3dRelease();
    _context.destroy();
}

std::vector<uint8_t> RendererHarness::readWindow() { return _context.readPixels(0, 0, _width, _height); }

uint32_t RendererHarness::pixel(int x, int y) { return _context.readPixel(x, y); }

bool RendererHarness::loseContext() {
    // The renderer is told of the reset only once a new context exists. Resources are not restored
    // here; ResourceStore::reuploadAll() does that afterwards.
    if (!_context.recreate()) return false;
    h3dHandleContextReset();
    return true;
}

// ---------------------------------------------------------------------------
// The shadow scene
// ---------------------------------------------------------------------------

bool ShadowScene::build(int w, int h, bool shadows, bool hwCompare) {
    width = w;
    height = h;
    // The option is phrased as a negative, so hardware comparison means 0. The option and the
    // preamble are set before any shader is loaded, and both must follow hwCompare so that the
    // shader's sampler type suits the shadow map.
    h3dSetOption(H3DOptions::NoShadowCompare, hwCompare ? 0.0f : 1.0f);
    h3dSetOption(H3DOptions::ShadowMapSize, 512);
    const std::string preamble = shadowPreamble(hwCompare);
    h3dSetShaderPreambles("", preamble.c_str(), "");

    // All texts are stored before the first load() call, as a loading pass marks absent names as
    // missing.
    store.add("forward.pipeline.xml", forwardPipeline(shadows));
    store.add("forward.shader", forwardShader());
    store.add("overlay.shader", overlayShader());
    store.add("ground.material.xml",
              materialXml({"forward.shader",
                           {{"matDiffuseCol", {0.3f, 0.8f, 0.3f, 1.0f}}, {"matAmbientCol", {0.05f, 0.1f, 0.05f, 1.0f}}},
                           {},
                           ""}));
    store.add("box.material.xml",
              materialXml({"forward.shader",
                           {{"matDiffuseCol", {0.9f, 0.4f, 0.2f, 1.0f}}, {"matAmbientCol", {0.1f, 0.05f, 0.02f, 1.0f}}},
                           {},
                           ""}));
    store.add("overlay.material.xml", materialXml({"overlay.shader", {}, {}, ""}));
    store.add("ground.geo", planeGeometry(10.0f));
    store.add("box.geo", boxGeometry(Vec3f(1.0f, 1.0f, 1.0f)));

    pipeline = store.load(H3DResTypes::Pipeline, "forward.pipeline.xml");
    const H3DRes groundMat = store.load(H3DResTypes::Material, "ground.material.xml");
    const H3DRes boxMat = store.load(H3DResTypes::Material, "box.material.xml");
    store.load(H3DResTypes::Material, "overlay.material.xml");
    const H3DRes groundGeo = store.load(H3DResTypes::Geometry, "ground.geo");
    const H3DRes boxGeo = store.load(H3DResTypes::Geometry, "box.geo");
    // A pipeline that loaded but did not yield its single "Forward" stage counts as a failure too.
    // Missing geometry shows up later, when addBody() returns 0.
    if (!h3dIsResLoaded(pipeline) || h3dGetResElemCount(pipeline, H3DPipeRes::StageElem) != 1) return false;

    ground = addBody(groundGeo, groundMat, Matrix4f());
    // The box reaches one unit below its centre, so raising it by 1 rests its underside on the
    // ground at y = 0.
    box = addBody(boxGeo, boxMat, Matrix4f::TransMat(0.0f, 1.0f, 0.0f));

    sun = h3dAddLightNode(H3DRootNode, "sun", 0, "LIGHTING", "SHADOWMAP");
    const Vec3f dir = Vec3f(0.3f, -1.0f, 0.6f).normalized();
    // The light sits 20 units from the origin against its direction, at about (-5.0, 16.6, -10.0),
    // and looks back along dir. The up vector is -z, which is not parallel to dir as lookAt()
    // requires.
    h3dSetNodeTransMat(sun, lookAt(dir * -20.0f, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, -1.0f)).x);
    h3dSetNodeParamF(sun, H3DLight::FovF, 0, 0.0f);
    h3dSetNodeParamF(sun, H3DLight::RadiusF, 0, 100.0f);
    h3dSetNodeParamI(sun, H3DLight::ShadowMapCountI, 1);
    h3dSetNodeParamF(sun, H3DLight::ShadowSplitLambdaF, 0, 30.0f);
    h3dSetNodeParamF(sun, H3DLight::ShadowMapBiasF, 0, 0.002f);

    camera = h3dAddCameraNode(H3DRootNode, "camera", pipeline);
    h3dSetNodeTransMat(camera, lookAt(Vec3f(0.0f, 7.0f, 9.0f), Vec3f(0.0f, 0.0f, 0.0f)).x);
    // The aspect ratio and the viewport size below both come from the window size; projectPoint()
    // relies on the view filling the window.
    h3dSetupCameraView(camera, 45.0f, float(w) / float(h), 0.5f, 100.0f);
    h3dSetNodeParamI(camera, H3DCamera::ViewportWidthI, w);
    h3dSetNodeParamI(camera, H3DCamera::ViewportHeightI, h);
    return ground != 0 && box != 0 && sun != 0 && camera != 0;
}

void ShadowScene::render() {
    h3dRender(camera);
    h3dFinalizeFrame();
}

bool ShadowScene::projectGround(float x, float z, int& px, int& py) const {
    // Only projects the point: a ground position hidden behind the box still gives a pixel, and
    // that pixel shows the box.
    return projectPoint(camera, Vec3f(x, 0.0f, z), width, height, px, py);
}

bool projectPoint(H3DNode camera, const Vec3f& point, int w, int h, int& px, int& py) {
    const float* rel = nullptr;
    const float* abs = nullptr;
    h3dGetNodeTransMats(camera, &rel, &abs);
    float proj[16];
    h3dGetCameraProjMat(camera, proj);
    if (abs == nullptr) return false;
    const Matrix4f view = Matrix4f(abs).inverted();
    const Vec4f clip = Matrix4f(proj) * (view * Vec4f(point, 1.0f));
    // Rejects points behind the camera or in its plane, which also keeps the divisions below from
    // dividing by zero.
    if (clip.w <= 0.0f) return false;
    // Maps -1..1 to 0..w: in a window 640 wide, 0 gives 320 and 1 gives 640, which is already
    // outside. floor matters at the low edge, where a cast alone would turn -0.3 into 0 and accept
    // it. Row 0 is the bottom one, as in readWindow().
    px = int(std::floor((clip.x / clip.w * 0.5f + 0.5f) * float(w)));
    py = int(std::floor((clip.y / clip.w * 0.5f + 0.5f) * float(h)));
    return px >= 0 && py >= 0 && px < w && py < h;
}

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // Refuses a buffer that does not hold exactly four bytes per pixel, since the row copies below
    // depend on that size.
    if (rgba.size() != size_t(width) * size_t(height) * 4) return false;
    std::vector<uint8_t> topDown(rgba.size());
    const size_t row = size_t(width) * 4;
    // Flips the rows: with a height of 4, output row 0 comes from input row 3.
    for (int y = 0; y < height; ++y) std::memcpy(&topDown[size_t(y) * row], &rgba[size_t(height - 1 - y) * row], row);
    return stbi_write_png(path.c_str(), width, height, 4, topDown.data(), int(row)) != 0;
}

bool readPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba) {
    int channels = 0;
    // The final 4 makes stb_image deliver RGBA whatever the file holds; channels receives the
    // file's own count and is not used. On failure rgba is left unchanged.
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (data == nullptr) return false;
    const size_t row = size_t(width) * 4;
    rgba.resize(row * size_t(height));
    for (int y = 0; y < height; ++y) std::memcpy(&rgba[size_t(y) * row], data + size_t(height - 1 - y) * row, row);
    stbi_image_free(data);
    return true;
}

ImageDiff compareImages(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    ImageDiff diff;
    diff.sizeMatch = a.size() == b.size();
    // The other fields stay 0 on a size mismatch, so callers must test sizeMatch before trusting
    // them. Only byte counts are compared: a 2x8 and a 4x4 image would pass as equal in size.
    if (!diff.sizeMatch) return diff;
    for (size_t i = 0; i < a.size(); i += 4) {
        bool beyond = false;
        for (size_t c = 0; c < 4; ++c) {
            const int d = std::abs(int(a[i + c]) - int(b[i + c]));
            // maxDelta also records differences within the tolerance, while a pixel is counted
            // once however many channels exceed it. With tolerance 2, a pixel off by 3 in two
            // channels gives maxDelta 3 and adds 1 to differing.
            diff.maxDelta = std::max(diff.maxDelta, d);
            if (d > tolerance) beyond = true;
        }
        if (beyond) ++diff.differing;
    }
    return diff;
}

}  // namespace framefix
