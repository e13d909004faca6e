// The particle-effect node wrapper: one emitter of a particle-effect resource,
// drawn with a material, placed in a render world; and a keeper of released
// particle nodes, which gives them out again as new ones.
#pragma once

#include "renderer/render_layer/RenderNode.h"

#include <cstddef>
#include <string>

namespace Orvo {

class cRenderNodePyro : public cRenderNode {
public:
    // Plays the named emitter (null or "": the effect's first) of the effect with the material.
    cRenderNodePyro(cRenderWorld* world, const cRenderResPyro& effect, const char* emitterName,
                    const cRenderResMaterial& material);
    explicit cRenderNodePyro(int handle) : cRenderNode(handle) {}
    // A node kept by a cPyroNodeKeeper is destroyed with its wrapper.
    ~cRenderNodePyro() override;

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

private:
    friend class cPyroNodeKeeper;
    // What the node was made of, for a keeper to match.
    int effectResource = 0;
    int materialResource = 0;
    std::string emitterName;
    int keptKey = 0;  // while kept: the renderer's key, and no handle
};

// Particle nodes given back for reuse. A node taken from here is what
// `new cRenderNodePyro(world, effect, emitterName, material)` makes: a kept
// node of the same effect, emitter and material comes back at the root with
// the handle and visibility slot a new node would take, its transform, flags
// and emitter settings as a new node's and its emitter restarted with the
// seed a new emitter would take; else a new node is made. A node given back
// leaves the scene as a deleted one does. Nothing here allocates once a node
// has been made and kept. Main thread only; destroy the keeper while its
// renderer lives.
class cPyroNodeKeeper {
public:
    static constexpr size_t kRoom = 16;

    cPyroNodeKeeper() = default;
    ~cPyroNodeKeeper();
    cPyroNodeKeeper(const cPyroNodeKeeper&) = delete;
    cPyroNodeKeeper& operator=(const cPyroNodeKeeper&) = delete;

    // The caller owns the node and gives it back with give (or deletes it).
    cRenderNodePyro* take(cRenderWorld* world, const cRenderResPyro& effect, const char* emitterName,
                          const cRenderResMaterial& material);
    // Keeps a node that owns its renderer node and is listed in a world, while there is room; deletes
    // any other. Null does nothing.
    void give(cRenderNodePyro* node);
    // Makes nodes of the effect, emitter and material until `count` of them are kept (within the
    // room), ahead of their use: the emitters made after, these ones taken again included, draw
    // the seeds they would have drawn without them.
    void preFill(cRenderWorld* world, const cRenderResPyro& effect, const char* emitterName,
                 const cRenderResMaterial& material, size_t count);
    // Deletes every kept node.
    void clear();
    size_t getKeptCount() const { return mCount; }

private:
    cRenderNodePyro* mNodes[kRoom] = {};
    size_t mCount = 0;
};

}  // namespace Orvo
