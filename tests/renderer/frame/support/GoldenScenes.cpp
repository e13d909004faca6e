/*
 * Renders one named scene on a fresh renderer and hands back the window's pixels.
 * renderGoldenScene creates the harness first, because the scene functions call the h3d API
 * directly and need a live renderer behind it. The chosen function then loads its resources, draws
 * one frame and reports whether it got that far. The window is read back only after a true result,
 * while the harness is still alive.
 */
#include "renderer/frame/support/GoldenScenes.h"

#include "renderer/frame/support/FrameFixtures.h"

namespace framefix {

namespace {

// Both sizes are fixed by the committed PNGs, since matchesGolden refuses a frame of another size.
// At 128 x 96 it lets 12288 / 200 = 61 pixels differ.
const int kWidth = 128, kHeight = 96;

bool shadowScene(RendererHarness&, bool shadows) {
    ShadowScene scene;
    if (!scene.build(kWidth, kHeight, shadows, false)) return false;
    scene.render();
    return true;
}

// A box drawn into a quarter-size target, shown through a full-window quad, with a blended quad and
// an overlay over it.
bool targetsScene(RendererHarness&) {
    // The names added here are the ones the materials and the pipeline XML refer to, so a rename
    // has to be made on both sides.
    ResourceStore store;
    store.add("flat.shader", flatShader());
    store.add("quad.shader", quadShader());
    store.add("overlay.shader", overlayShader());
    store.add("box.material.xml", materialXml({"flat.shader", {{"matDiffuseCol", {0.2f, 0.4f, 1.0f, 1.0f}}}}));
    store.add("copy.material.xml", materialXml({"quad.shader"}));
    store.add("tint.material.xml", materialXml({"quad.shader", {{"quadColor", {1.0f, 0.8f, 0.0f, 0.3f}}}}));
    store.add("overlay.material.xml", materialXml({"overlay.shader"}));
    store.add("box.geo", boxGeometry(Heron3D::Vec3f(1.0f, 1.0f, 1.0f)));
    store.add("targets.pipeline.xml", R"(<Pipeline>
  <Setup><RenderTarget id="small" numColBufs="1" depthBuf="true" scale="0.25"/></Setup>
  <CommandQueue>
    <Stage id="Offscreen">
      <SwitchTarget target="small"/>
      <ClearTarget depthBuf="true" colBuf0="true" col_R="0.6" col_G="0.1" col_B="0.1" col_A="1"/>
      <DrawGeometry context="AMBIENT"/>
    </Stage>
    <Stage id="Present">
      <SwitchTarget target=""/>
      <BindBuffer sampler="buf0" sourceRT="small" bufIndex="0"/>
      <DrawQuad material="copy.material.xml" context="COPY"/>
      <UnbindBuffers/>
      <DrawQuad material="tint.material.xml" context="BLEND"/>
      <DrawOverlays context="OVERLAY"/>
    </Stage>
  </CommandQueue>
</Pipeline>)");
    const H3DRes pipe = store.load(H3DResTypes::Pipeline, "targets.pipeline.xml");
    const H3DRes mat = store.load(H3DResTypes::Material, "box.material.xml");
    const H3DRes overlay = store.load(H3DResTypes::Material, "overlay.material.xml");
    const H3DRes geo = store.load(H3DResTypes::Geometry, "box.geo");
    // Sizes the pipeline's own targets: "small" with scale 0.25 becomes 32 x 24.
    h3dResizePipelineBuffers(pipe, kWidth, kHeight);
    const Heron3D::Matrix4f turned = Heron3D::Matrix4f::RotMat(0.5f, 0.7f, 0.0f);
    if (addBody(geo, mat, turned) == 0) return false;
    const H3DNode cam = h3dAddCameraNode(H3DRootNode, "camera", pipe);
    h3dSetNodeTransMat(cam, lookAt(Heron3D::Vec3f(0, 0, 6), Heron3D::Vec3f(0, 0, 0)).x);
    h3dSetupCameraView(cam, 45.0f, float(kWidth) / float(kHeight), 0.5f, 100.0f);
    h3dSetNodeParamI(cam, H3DCamera::ViewportWidthI, kWidth);
    h3dSetNodeParamI(cam, H3DCamera::ViewportHeightI, kHeight);
    // Four vertices of x, y, u, v: a rectangle from (0.05, 0.05) to (0.45, 0.25) with u and v
    // running from 0 to 1. It has to be queued before h3dRender, which runs the DrawOverlays
    // command.
    const float q[16] = {0.05f, 0.05f, 0, 0, 0.05f, 0.25f, 0, 1, 0.45f, 0.25f, 1, 1, 0.45f, 0.05f, 1, 0};
    h3dShowOverlays(q, 4, 1.0f, 1.0f, 1.0f, 0.8f, overlay, 0);
    h3dRender(cam);
    h3dFinalizeFrame();
    return true;
}

}  // namespace

// Each name needs a branch in renderGoldenScene.
std::vector<std::string> goldenSceneNames() { return {"shadow_scene", "shadow_scene_unshadowed", "targets_overlays"}; }

GoldenFrame renderGoldenScene(const std::string& name) {
    GoldenFrame frame;
    frame.name = name;
    frame.width = kWidth;
    frame.height = kHeight;
    RendererHarness harness(kWidth, kHeight);
    if (!harness.ok()) return frame;
    bool drawn = false;
    if (name == "shadow_scene") {
        drawn = shadowScene(harness, true);
    } else if (name == "shadow_scene_unshadowed") {
        drawn = shadowScene(harness, false);
    } else if (name == "targets_overlays") {
        drawn = targetsScene(harness);
    }
    // An unknown name ends here too, with ok false and no pixels.
    if (!drawn) return frame;
    frame.rgba = harness.readWindow();
    frame.ok = true;
    return frame;
}

}  // namespace framefix
