/*
 * Makes and removes the services that sit around the engine object, and passes window-size and
 * device-reset calls on to them. createServices keeps a pointer in an mOwn member for each
 * singleton it had to make; the member stays null when the host already had one, and
 * createLateServices and deleteServices act on that difference. createLateServices therefore has
 * to run after createServices. The remaining steps look the singletons up again on each call and
 * skip an absent one, so they also reach services made by the host.
 */
#include "Core/engine/EngineStartup.h"

#include "Core/files/FileWatcher.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/world/GameWorld.h"
#include "gui/GuiManager.h"
#include "gui/gles2/GuiRendererGLES20.h"
#include "gui/resources/GuiResourceLoaderFile.h"
#include "renderer/render_layer/RenderRoot.h"

namespace Orvo {

void cEngineStartup::sRenderRootSlot::update() {
    // The lookup is repeated on each update, so the engine's slot stays usable when the render
    // root is replaced or gone.
    if (cRenderRoot* root = cRenderRoot::getSingleton()) root->update();
}

void cEngineStartup::createServices(cGameEngine& engine) {
    // Each singleton is made only when none exists: a second one would take over
    // the singleton pointer and leave it null when it goes.
    if (!cRenderRoot::getSingleton()) mOwnRenderRoot = new cRenderRoot(nullptr);
    if (!cPhysicsMeshManager::getSingleton()) mOwnPhysicsMeshes = new cPhysicsMeshManager();
    cGameWorld::registerClasses();
    // The slot is a member of this object, so the engine's pointer to it is good only while this
    // object lives.
    engine.setRenderRoot(&mRenderRootSlot);
    if (!cGuiManager::getSingleton()) mOwnGui = new cGuiManager();
    engine.setGui(cGuiManager::getSingleton());
}

void cEngineStartup::createLateServices(cGameEngine&) {
    if (!mOwnGui) return;  // a GUI made by the host keeps its own renderer and loader
    mOwnGui->setRenderer(new cGuiRendererGLES20());
    mOwnGui->setResourceLoader(new cGuiResourceLoader_cFile(false));
}

void cEngineStartup::setResourcePaths() {
    cRenderRoot* root = cRenderRoot::getSingleton();
    // The root is tested here and again below because the GUI prefix is set in between and must be
    // set even without a render root.
    if (root) root->addResourcePath(eRenderResourceType::Texture, "engine/textures/");
    if (cGuiManager* gui = cGuiManager::getSingleton()) gui->setPathPrefix(eGuiResourceType::Shader, "engine/gui-gles20/");
    if (!root) return;
    root->addResourcePath(eRenderResourceType::Code, "engine/heron3d/shaders/");
    root->addResourcePath(eRenderResourceType::Material, "engine/heron3d/materials/");
    root->addResourcePath(eRenderResourceType::Shader, "engine/heron3d/shaders/");
    root->addResourcePath(eRenderResourceType::Pipeline, "engine/heron3d/pipelines/");
}

void cEngineStartup::addReloadHandlers(cFileWatcher& watcher) {
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        watcher.mChangedFileDelegates.push_back(cFileWatcher::ChangedFileDelegate(gui, &cGuiManager::reloadResource));
    }
    if (cRenderRoot* root = cRenderRoot::getSingleton()) {
        watcher.mChangedFileDelegates.push_back(cFileWatcher::ChangedFileDelegate(root, &cRenderRoot::reloadResource));
    }
}

void cEngineStartup::deleteServices(cGameEngine& engine) {
    // The slot is emptied before the delete so the engine keeps no dangling pointer, and only if
    // it still holds the manager made here.
    if (mOwnGui && engine.getGui() == static_cast<IEngineGui*>(mOwnGui)) engine.setGui(nullptr);
    delete mOwnGui;  // with its renderer and loader
    mOwnGui = nullptr;
    if (engine.getRenderRoot() == &mRenderRootSlot) engine.setRenderRoot(nullptr);
    delete mOwnRenderRoot;  // the renderer itself stays initialised
    mOwnRenderRoot = nullptr;
    // The test is for flush(); the deletes above need none, as deleting null does nothing.
    if (mOwnPhysicsMeshes) {
        mOwnPhysicsMeshes->flush();
        delete mOwnPhysicsMeshes;
        mOwnPhysicsMeshes = nullptr;
    }
}

void cEngineStartup::setWindowSize(unsigned int width, unsigned int height) {
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        gui->setWindow(sGuiVec2(static_cast<float>(width), static_cast<float>(height)),
                       eGuiViewportOrientation::Orientation0, 160);
    }
    if (cRenderRoot* root = cRenderRoot::getSingleton()) root->setWindowSize(width, height);
}

void cEngineStartup::resetGraphicsDevice() {
    if (cGuiManager* gui = cGuiManager::getSingleton()) gui->reloadGraphicsResources();
    if (cRenderRoot* root = cRenderRoot::getSingleton()) root->reuploadDeviceResources();
}

std::unique_ptr<cGameEngine> createGameEngine(int flags) {
    return std::unique_ptr<cGameEngine>(new cGameEngine(flags, std::unique_ptr<IEngineStartup>(new cEngineStartup())));
}

}  // namespace Orvo
