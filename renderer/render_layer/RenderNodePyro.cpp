#include "renderer/render_layer/RenderNodePyro.h"

#include "renderer/extensions/pyro/Heron3DPyro.h"

namespace Orvo {

cRenderNodePyro::cRenderNodePyro(cRenderWorld* world, const cRenderResPyro& effect, const char* emitterName,
                                 const cRenderResMaterial& material)
    : cRenderNode(world) {
    adoptHandle(h3dextAddPyroNode(world ? world->getParentNode() : H3DRootNode, "", effect.getHandle(),
                                  emitterName ? emitterName : "", material.getHandle()));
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
