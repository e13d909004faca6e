#include "renderer/render_layer/RenderNodePyro.h"

#include "renderer/extensions/pyro/Heron3DPyro.h"

#include <algorithm>

namespace Orvo {

cRenderNodePyro::cRenderNodePyro(cRenderWorld* world, const cRenderResPyro& effect, const char* emitterName,
                                 const cRenderResMaterial& material)
    : cRenderNode(world), effectResource(effect.getHandle()), materialResource(material.getHandle()),
      emitterName(emitterName ? emitterName : "") {
    adoptHandle(h3dextAddPyroNode(world ? world->getParentNode() : H3DRootNode, "", effect.getHandle(),
                                  this->emitterName.c_str(), material.getHandle()));
}

cRenderNodePyro::~cRenderNodePyro() {
    if (keptKey != 0) h3dextDiscardPyroNode(keptKey);
    keptKey = 0;
}

// ---- cPyroNodeKeeper

cPyroNodeKeeper::~cPyroNodeKeeper() { clear(); }

void cPyroNodeKeeper::clear() {
    while (mCount > 0) delete mNodes[--mCount];  // each discards its kept renderer node
}

cRenderNodePyro* cPyroNodeKeeper::take(cRenderWorld* world, const cRenderResPyro& effect, const char* emitterName,
                                       const cRenderResMaterial& material) {
    const char* name = emitterName ? emitterName : "";
    const int effectRes = effect.getHandle(), materialRes = material.getHandle();
    // Kept nodes live at the renderer's root: a world with a parent node of its own makes new ones.
    if (world && world->getParentNode() == H3DRootNode && effectRes != 0 && materialRes != 0) {
        for (size_t i = mCount; i-- > 0;) {
            cRenderNodePyro* node = mNodes[i];
            if (node->effectResource != effectRes || node->materialResource != materialRes ||
                node->emitterName != name) {
                continue;
            }
            mNodes[i] = mNodes[--mCount];
            mNodes[mCount] = nullptr;
            // As a new node: listed in the world, then its handle registered.
            world->registerChild(node);
            node->world = world;
            const int key = node->keptKey;
            node->keptKey = 0;
            const int handle = h3dextReusePyroNode(key);
            if (handle == 0) {  // its effect changed: the renderer removed it
                world->unregisterChild(node);
                node->world = nullptr;
                delete node;
                break;
            }
            node->adoptHandle(handle);
            return node;
        }
    }
    return new cRenderNodePyro(world, effect, name, material);
}

void cPyroNodeKeeper::preFill(cRenderWorld* world, const cRenderResPyro& effect, const char* emitterName,
                              const cRenderResMaterial& material, size_t count) {
    if (!world) return;
    const int seeds = h3dextGetPyroSeedCount();
    // Taken all at once (kept ones first, then new ones), then all given back to be kept.
    cRenderNodePyro* nodes[kRoom] = {};
    count = std::min(count, kRoom);
    for (size_t i = 0; i < count; ++i) nodes[i] = take(world, effect, emitterName, material);
    for (size_t i = 0; i < count; ++i) give(nodes[i]);
    h3dextSetPyroSeedCount(seeds);
}

void cPyroNodeKeeper::give(cRenderNodePyro* node) {
    if (!node) return;
    cRenderWorld* world = node->world;
    const bool keepable = mCount < kRoom && world && world->getParentNode() == H3DRootNode && node->ownsHandle &&
                          node->handle != 0 && node->keptKey == 0 &&
                          h3dGetNodeParamI(node->handle, H3DEXTPyro::MatResI) == node->materialResource;
    if (!keepable) {
        delete node;
        return;
    }
    // As when the node is deleted: its handle leaves the table, the node the scene, the wrapper the world's list.
    const int handle = node->handle;
    if (cRenderNode::getNode(handle) == node) cRenderNode::unregisterNode(handle);
    const int key = h3dextKeepPyroNode(handle);
    if (key == 0) {  // not a node that can be kept: removed as always
        cRenderNode::registerNode(handle, node);
        delete node;
        return;
    }
    node->handle = 0;
    node->ownsHandle = false;
    node->keptKey = key;
    world->unregisterChild(node);
    node->world = nullptr;
    mNodes[mCount++] = node;
}

void cRenderNodePyro::update(float dt) { h3dextUpdatePyro(handle, dt); }

void cRenderNodePyro::setEmitting(bool on) { h3dSetNodeParamI(handle, H3DEXTPyro::EmittingI, on ? 1 : 0); }

bool cRenderNodePyro::getEmitting() const { return h3dGetNodeParamI(handle, H3DEXTPyro::EmittingI) != 0; }

void cRenderNodePyro::setEmitterScale(float scale) { h3dSetNodeParamF(handle, H3DEXTPyro::ScaleF, 0, scale); }

float cRenderNodePyro::getEmitterScale() const { return h3dGetNodeParamF(handle, H3DEXTPyro::ScaleF, 0); }

bool cRenderNodePyro::hasParticles() const { return h3dGetNodeParamI(handle, H3DEXTPyro::HasParticlesI) != 0; }

bool cRenderNodePyro::hasInfiniteLife() const { return h3dGetNodeParamI(handle, H3DEXTPyro::InfiniteLifeI) != 0; }

void cRenderNodePyro::setEmitterDirection(float x, float y, float z) {
    // Component 2 comes last: setting it turns the emitter.
    h3dSetNodeParamF(handle, H3DEXTPyro::DirectionF, 0, x);
    h3dSetNodeParamF(handle, H3DEXTPyro::DirectionF, 1, y);
    h3dSetNodeParamF(handle, H3DEXTPyro::DirectionF, 2, z);
}

void cRenderNodePyro::setAirVector(float x, float y, float z) {
    h3dSetNodeParamF(handle, H3DEXTPyro::AirVectorF, 0, x);
    h3dSetNodeParamF(handle, H3DEXTPyro::AirVectorF, 1, y);
    h3dSetNodeParamF(handle, H3DEXTPyro::AirVectorF, 2, z);
}

}  // namespace Orvo
