#include "Core/engine/EngineStartup.h"

#include "Core/files/FileWatcher.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/world/GameWorld.h"
#include "renderer/render_layer/RenderRoot.h"

namespace Orvo {

void cEngineStartup::sRenderRootSlot::update() {
    if (cRenderRoot* root = cRenderRoot::getSingleton()) root->update();
}

void cEngineStartup::createServices(cGameEngine& engine) {
    // Each singleton is made only when none exists: a second one would take over
    // the singleton pointer and leave it null when it goes.
    if (!cRenderRoot::getSingleton()) mOwnRenderRoot = new cRenderRoot(nullptr);
    if (!cPhysicsMeshManager::getSingleton()) mOwnPhysicsMeshes = new cPhysicsMeshManager();
    cGameWorld::registerClasses();
    engine.setRenderRoot(&mRenderRootSlot);
}

void cEngineStartup::setResourcePaths() {
    cRenderRoot* root = cRenderRoot::getSingleton();
    if (!root) return;
    root->addResourcePath(eRenderResourceType::Texture, "engine/textures/");
    // The GUI manager's shader directory ("engine/gui-gles20/") joins here once the GUI exists.
    root->addResourcePath(eRenderResourceType::Code, "engine/heron3d/shaders/");
    root->addResourcePath(eRenderResourceType::Material, "engine/heron3d/materials/");
    root->addResourcePath(eRenderResourceType::Shader, "engine/heron3d/shaders/");
    root->addResourcePath(eRenderResourceType::Pipeline, "engine/heron3d/pipelines/");
}

void cEngineStartup::addReloadHandlers(cFileWatcher& watcher) {
    if (cRenderRoot* root = cRenderRoot::getSingleton()) {
        watcher.mChangedFileDelegates.push_back(cFileWatcher::ChangedFileDelegate(root, &cRenderRoot::reloadResource));
    }
}

void cEngineStartup::deleteServices(cGameEngine& engine) {
    if (engine.getRenderRoot() == &mRenderRootSlot) engine.setRenderRoot(nullptr);
    delete mOwnRenderRoot;  // the renderer itself stays initialised
    mOwnRenderRoot = nullptr;
    if (mOwnPhysicsMeshes) {
        mOwnPhysicsMeshes->flush();
        delete mOwnPhysicsMeshes;
        mOwnPhysicsMeshes = nullptr;
    }
}

void cEngineStartup::setWindowSize(unsigned int width, unsigned int height) {
    if (cRenderRoot* root = cRenderRoot::getSingleton()) root->setWindowSize(width, height);
}

void cEngineStartup::resetGraphicsDevice() {
    if (cRenderRoot* root = cRenderRoot::getSingleton()) root->reuploadDeviceResources();
}

std::unique_ptr<cGameEngine> createGameEngine(int flags) {
    return std::unique_ptr<cGameEngine>(new cGameEngine(flags, std::unique_ptr<IEngineStartup>(new cEngineStartup())));
}

}  // namespace Orvo
