// The particle-effect node wrapper: one emitter of a particle-effect resource,
// drawn with a material, placed in a render world.
#pragma once

#include "renderer/render_layer/RenderNode.h"

namespace Orvo {

class cRenderNodePyro : public cRenderNode {
public:
    // Plays the named emitter (null or "": the effect's first) of the effect with the material.
    cRenderNodePyro(cRenderWorld* world, const cRenderResPyro& effect, const char* emitterName,
                    const cRenderResMaterial& material);
    explicit cRenderNodePyro(int handle) : cRenderNode(handle) {}
    ~cRenderNodePyro() override = default;

    // Advances the emitter by dt seconds.
    void update(float dt);
    // Always false.
    bool hasFinished() const { return false; }
    void setEmitting(bool on);
    bool getEmitting() const;
    void setEmitterScale(float scale);
    float getEmitterScale() const;
    bool hasParticles() const;
    bool hasInfiniteLife() const;
    void setEmitterDirection(float x, float y, float z);
    void setAirVector(float x, float y, float z);
};

}  // namespace Orvo
