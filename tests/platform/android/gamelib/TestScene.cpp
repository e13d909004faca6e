/*
 * Writes a small scene's shader, pipeline, texture, geometry, material and model into a fresh
 * temporary directory, adds that directory to the renderer's search paths and registers a state
 * that loads the files by base name. On entry the state builds a world, a box node and a camera,
 * then gives the engine a GUI whose draw renders through that camera; on exit it takes them down
 * again. The files have to be written and the paths added before the state is entered, because
 * entry is when they are looked up.
 */
#include "TestScene.h"

#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/loop/EngineServices.h"
#include "Core/world/GameWorld.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"
#include "renderer/render_layer/RenderRoot.h"
#include "tools/content/SceneContent.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Orvo;

namespace gametest {

namespace {

// Grows only when a camera was there to render. Leaving the state doesn't reset it, so it adds up
// over repeated entries.
int gFramesDrawn = 0;

// The scene's scratch directory, removed when the library goes with the process.
struct ScratchDirectory {
    std::string path;
    ~ScratchDirectory() {
        // The overload taking an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};
ScratchDirectory gScratch;

// The light factor runs from 0.45 on faces turned away to 1.0 on faces square to the light, so no
// side of the box is black. The normal is turned by the upper 3 x 3 of the world matrix, which is
// right for rotation with equal scaling, as the box has.
std::string texturedShader() {
    return R"([[PARAMETERS]]
float4 matDiffuseCol = {1.0, 1.0, 1.0, 1.0};
sampler2D albedoMap = sampler_state
{
	Address = Clamp;
	Filter = None;
};

[[CONTEXTS]]
context AMBIENT
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_AMBIENT;
}

[[VS_GENERAL]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
attribute vec3 normal;
attribute vec2 texCoords0;
varying vec2 vUV;
varying vec3 vNormal;
void main() {
	vUV = texCoords0;
	vNormal = mat3(worldMat[0].xyz, worldMat[1].xyz, worldMat[2].xyz) * normal;
	gl_Position = viewProjMat * worldMat * vec4(vertPos, 1.0);
}

[[FS_AMBIENT]]
precision highp float;
uniform vec4 matDiffuseCol;
uniform sampler2D albedoMap;
varying vec2 vUV;
varying vec3 vNormal;
void main() {
	float light = 0.45 + 0.55 * max(dot(normalize(vNormal), normalize(vec3(0.4, 0.8, 0.5))), 0.0);
	gl_FragColor = vec4(texture2D(albedoMap, vUV).rgb * matDiffuseCol.rgb * light, 1.0);
}
)";
}

// The context drawn here must have the same name as the context in the shader. Colour and depth
// are cleared before the geometry, so each frame starts from an empty target.
std::string pipeline() {
    return "<Pipeline>\n  <CommandQueue>\n    <Stage id=\"Main\">\n"
           "      <SwitchTarget target=\"\"/>\n"
           "      <ClearTarget depthBuf=\"true\" colBuf0=\"true\" col_R=\"0.05\" col_G=\"0.08\" col_B=\"0.3\" "
           "col_A=\"1\"/>\n"
           "      <DrawGeometry context=\"AMBIENT\" class=\"\"/>\n"
           "    </Stage>\n  </CommandQueue>\n</Pipeline>\n";
}

// An 8 x 8 checker of orange and white squares, uncompressed 24-bit TGA.
std::string checkerTga() {
    const int n = 8;
    // The header is 18 bytes, zero except for the fields set below. Width and height are 16-bit
    // little-endian, so setting the low byte is enough for 8. With 8 x 8 pixels of 3 bytes the
    // file comes to 210 bytes.
    std::string out(18, '\0');
    out[2] = 2;  // true colour
    out[12] = static_cast<char>(n);
    out[14] = static_cast<char>(n);
    out[16] = 24;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Squares alternate by the parity of x + y: (0,0) is white, (1,0) and (0,1) are
            // orange.
            const bool light = ((x + y) & 1) == 0;
            out += static_cast<char>(light ? 0xF0 : 0x10);  // b
            out += static_cast<char>(light ? 0xF0 : 0x80);  // g
            out += static_cast<char>(light ? 0xF0 : 0xF0);  // r
        }
    }
    return out;
}

// Both file names must match those in the table of installTestScene, and the sampler name must
// match the one in the shader.
std::string materialXml() {
    return "<Material>\n  <Shader source=\"testscene.shader\"/>\n"
           "  <Sampler name=\"albedoMap\" map=\"testscene_checker.tga\"/>\n</Material>\n";
}

// Names its files by base name only: each is found through the scene directory's search path.
std::string modelXml() {
    // Six faces of two triangles make 36 indices, and four vertices a face make 24, numbered 0 to
    // 23. The ranges must agree with the geometry file.
    return "<Model name=\"testscene_box\" geometry=\"testscene_box.geo\">\n"
           "  <Mesh name=\"box\" material=\"testscene_checker.material.xml\" batchStart=\"0\" batchCount=\"36\" "
           "vertRStart=\"0\" vertREnd=\"23\"/>\n</Model>\n";
}

// Draws the state's camera where the GUI's 3D viewport will.
class SceneView : public IEngineGui {
public:
    void update(float) override {}
    void draw() override {
        if (!camera) return;
        camera->render();
        ++gFramesDrawn;
    }
    // Borrowed: the state creates and deletes the camera, and clears this pointer before deleting
    // it.
    cRenderNodeCamera* camera = nullptr;
};

class TestSceneState : public IBaseState {
public:

    void onEnter(const char*, const char*) override {
        mWorld = new cGameWorld();
        cRenderResModel model("testscene_box.h3d");
        model.loadWithGeometry();
        mBox = new cRenderNodeModel(mWorld->getRenderWorld(), model);
        // Turned about two axes so that more than one face shows to the camera.
        mBox->setTransform(0, 0, 0, 0.5f, 0.7f, 0.0f, 1, 1, 1);
        cRenderResPipeline pipe("testscene.pipeline.xml");
        pipe.loadFromFile();
        mCamera = new cRenderNodeCamera(mWorld->getRenderWorld(), pipe, 14);
        mCamera->setProjection(45, 16.0f / 9.0f, 0.5f, 50, 0, 0);
        matrix4 view;
        // The eye is about 3.3 units from the box at the origin, well inside the 0.5 to 50 depth
        // range set above.
        matrix4SetLookAtTransform(view, 0, 0.8f, 3.2f, 0, 0, 0, 0, 1, 0);
        mCamera->setViewTransform(view);
        mView.camera = mCamera;
        // The engine now holds a pointer to a member of this state, which onExit has to take back.
        cGameEngine::getSingleton()->setGui(&mView);
    }
    void update(float dt) override {
        if (mWorld) mWorld->update(dt);
    }
    void onExit(const char*) override {
        // A GUI that someone else has set in the meantime is left in place.
        if (cGameEngine::getSingleton()->getGui() == &mView) cGameEngine::getSingleton()->setGui(nullptr);
        mView.camera = nullptr;
        // The camera and the box were created in the world's render world, so they go before the
        // world does.
        delete mCamera;
        delete mBox;
        delete mWorld;
        // With the pointers null, update does nothing and a second exit deletes nothing.
        mCamera = nullptr;
        mBox = nullptr;
        mWorld = nullptr;
    }
    void onOverride(const char*) override {}
    void onResume(const char*) override {}

private:
    SceneView mView;
    cGameWorld* mWorld = nullptr;
    cRenderNodeModel* mBox = nullptr;
    cRenderNodeCamera* mCamera = nullptr;
};

}  // namespace

bool installTestScene() {
    cGameEngine* engine = cGameEngine::getSingleton();
    if (!engine) return false;
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char dir[] = "/tmp/orvo_testscene_XXXXXX";
    if (!mkdtemp(dir)) return false;
    const std::string root = std::string(dir) + "/";
    // Stored before the first write, so the directory is removed at exit even when a write fails.
    gScratch.path = dir;
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {{"testscene.shader", texturedShader()},
                 {"testscene.pipeline.xml", pipeline()},
                 {"testscene_checker.tga", checkerTga()},
                 {"testscene_box.geo", orvocontent::boxGeometry(0.8f, 0.8f, 0.8f)},
                 {"testscene_checker.material.xml", materialXml()},
                 {"testscene_box.h3d", modelXml()}};
    for (const auto& f : files) {
        // The first failed write ends the call before any path or state is registered.
        if (!orvocontent::writeFile(root + f.name, f.bytes)) {
            cLogger::logInternal(eLogSeverity::CodeError, "test scene: cannot write %s%s", root.c_str(), f.name);
            return false;
        }
    }
    // Every file of the scene is found through a search path on its directory.
    if (cRenderRoot* rr = cRenderRoot::getSingleton()) {
        for (auto type : {eRenderResourceType::Model, eRenderResourceType::Pipeline, eRenderResourceType::Geometry, eRenderResourceType::Material, eRenderResourceType::Code,
                          eRenderResourceType::Shader, eRenderResourceType::Texture}) {
            rr->addResourcePath(type, root);
        }
    }
    // Never deleted, so the pointer given to the state manager stays valid; a repeated call reuses
    // it.
    static TestSceneState* state = nullptr;
    if (!state) state = new TestSceneState();
    StateManager& states = engine->getStateManager();
    if (!states.registerState("testscene", state)) return false;
    // With the game's states registered first, the scene is changed to like any other state.
    if (states.getNumberOfRegisteredStates() > 1) states.changeState("testscene", "", 0.0f, false);
    return true;
}

int sceneFramesDrawn() { return gFramesDrawn; }

}  // namespace gametest
