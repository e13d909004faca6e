// Fixtures of the extension tests: the renderer through the C API on a real GLES2 context (the frame
// tests' harness), the shipped particle and terrain shaders, pipelines and materials for them, effect
// files from the kit's test writer and height-map textures written through the texture's stream.
#pragma once

#include "renderer/extensions/pyro/ExtPyro.h"
#include "renderer/extensions/pyro/Heron3DPyro.h"
#include "renderer/extensions/pyro/PyroGraphicsH3D.h"
#include "renderer/extensions/terrain/ExtTerrain.h"
#include "renderer/extensions/terrain/Heron3DTerrain.h"
#include "renderer/frame/FrameTestSupport.h"  // tests/renderer/frame
#include "renderer/scene/SceneManager.h"
#include "tests/kits/pyro/PyroWriter.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace exttest {

using frametest::channel;
using frametest::describe;

inline std::string readShipped(const std::string& name) {
    std::ifstream in(std::string(H3D_EXT_SHADERS) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string bytesToString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One stage: clear to `clear`, then draw the scene's geometry in `context`.
inline std::string singlePassPipeline(const std::string& context, const framefix::Color& clear = {0, 0, 0, 1}) {
    std::ostringstream out;
    out << "<Pipeline>\n  <CommandQueue>\n    <Stage id=\"Main\">\n      <SwitchTarget target=\"\"/>\n"
        << "      <ClearTarget depthBuf=\"true\" colBuf0=\"true\" col_R=\"" << clear[0] << "\" col_G=\"" << clear[1]
        << "\" col_B=\"" << clear[2] << "\" col_A=\"" << clear[3] << "\"/>\n"
        << "      <DrawGeometry context=\"" << context << "\" class=\"\"/>\n"
        << "    </Stage>\n  </CommandQueue>\n</Pipeline>\n";
    return out.str();
}

namespace pf = PyroParticles::PyroFile;

// A layer of still particles (no speed, no spread) of `size` kit units, `rate` per second living
// 100 s; textured with shape 1 when `textured`, else plain (white quads tinted by `rgba`).
inline pf::sLayer stillLayer(const std::string& name, bool textured, float size, uint32_t rgba = 0xFFFFFFFF,
                             float rate = 50, float speed = 0) {
    pf::sLayer l = pyrotest::MakeLayer(name, rate, 100, size, speed);
    l.hasShape = textured;
    l.shapeId = 1;
    l.blendSource = 4, l.blendDest = 1;  // additive
    pf::sColourKey key;
    key.time = 0;
    key.r = float((rgba >> 24) & 0xFF) / 255.0f;
    key.g = float((rgba >> 16) & 0xFF) / 255.0f;
    key.b = float((rgba >> 8) & 0xFF) / 255.0f;
    key.a = float(rgba & 0xFF) / 255.0f;
    l.colour.keys = {key};
    return l;
}

// Emitters "Spark" (textured red, 150 units), "Plain" (untextured green, 150 units), "Jet" (plain
// white, 20 units, moving at 200 units a second along the emitter's z) and "Mixed" (a textured red
// layer of 60 units, then an untextured green one of 300); shape 1 is a red PNG.
inline std::string effectFile() {
    pf::sFile f = pyrotest::MakeFile(
        {pyrotest::MakeEmitter("Spark", 0, false, {stillLayer("spark", true, 150)}),
         pyrotest::MakeEmitter("Plain", 0, false, {stillLayer("plain", false, 150, 0x00FF00FF)}),
         pyrotest::MakeEmitter("Jet", 0, false, {stillLayer("jet", false, 20, 0xFFFFFFFF, 50, 200)}),
         pyrotest::MakeEmitter("Mixed", 0, false,
                               {stillLayer("small", true, 60), stillLayer("big", false, 300, 0x00FF00FF)})},
        {pyrotest::MakeShape("red", 1, {pyrotest::MakePng(4, 4, 0xFF0000FF)})});
    return bytesToString(pyrotest::WritePyro(f));
}

class ExtFrameTest : public frametest::FrameTest {
protected:
    // The particle shader, its material, the one-pass TRANSLUCENT pipeline and the effect file.
    void loadParticleScene() {
        store.add("pyro_particle.shader", readShipped("pyro_particle.shader"));
        particleMaterial = load(H3DResTypes::Material, "particle.material.xml",
                                "<Material>\n  <Shader source=\"pyro_particle.shader\"/>\n</Material>\n");
        pipeline = load(H3DResTypes::Pipeline, "particles.pipeline.xml", singlePassPipeline("TRANSLUCENT"));
        effect = load(H3DResTypes::ParticleEffect, "effect.pyro", effectFile());
        camera = addCamera(pipeline);
    }
    H3DNode addEmitter(const char* emitter, float x, float y = 0, float z = 0) {
        const H3DNode node = h3dextAddPyroNode(H3DRootNode, "pyro", effect, emitter, particleMaterial);
        h3dSetNodeTransform(node, x, y, z, 0, 0, 0, 1, 1, 1);
        return node;
    }
    void run(H3DNode node, float seconds, int steps = 10) {
        for (int i = 0; i < steps; ++i) h3dextUpdatePyro(node, seconds / float(steps));
    }
    bool project(const Heron3D::Vec3f& p, int& px, int& py) { return framefix::projectPoint(camera, p, W, H, px, py); }
    uint32_t pixelAt(const Heron3D::Vec3f& p) {
        int px = 0, py = 0;
        if (!project(p, px, py)) {
            ADD_FAILURE() << "point off the window";
            return 0;
        }
        return pixel(px, py);
    }

    Heron3DPyro::PyroNode* pyroNode(H3DNode node) {
        return static_cast<Heron3DPyro::PyroNode*>(Heron3D::Modules::sceneMan().resolveNodeHandle(node));
    }
    PyroParticles::CGraphics_H3D* adaptor() {
        auto* ext = static_cast<Heron3DPyro::ExtPyro*>(Heron3D::Modules::extMan().getExtension("Pyro"));
        return ext != nullptr ? ext->getDevice() : nullptr;
    }
    // The quads the kit last wrote into its vertex buffer (up to `count`), as their centres.
    std::vector<Heron3D::Vec3f> lastQuadCentres(int count) {
        std::vector<Heron3D::Vec3f> out;
        const auto& buffers = adaptor()->getVertexBuffers();
        if (buffers.empty()) return out;
        const uint8_t* data = buffers[0]->GetData();
        for (int q = 0; q < count; ++q) {
            Heron3D::Vec3f c;
            for (int k = 0; k < 4; ++k) {
                float p[3];
                std::memcpy(p, data + (size_t(q) * 4 + k) * 28, 12);
                c += Heron3D::Vec3f(p[0], p[1], p[2]) * 0.25f;
            }
            out.push_back(c);
        }
        return out;
    }

    H3DRes particleMaterial = 0, pipeline = 0, effect = 0;
    H3DNode camera = 0;
};

}  // namespace exttest
