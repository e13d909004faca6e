// The particle actor: shows one emitter of a particle effect at its position, so
// that level files place effects like any other actor; in a world's editor mode it
// also shows a small marker model.
#pragma once

#include "Core/world/Actor.h"

#include <string>

namespace Orvo {

class cRenderNodePyro;
class cRenderWorld;

class cActorParticle : public cActor {
public:
    cActorParticle();
    ~cActorParticle() override;

    cClassInfo* getClass() const override { return mClassInfo; }
    // Moves both nodes (rotation 0, scale 1: the actor's orientation and scale are not applied).
    void setPosition(const vec3& position) override;
    // Advances the effect.
    void update(float dt) override;
    cRenderNode* getEditorRenderNode() override;
    // True for the editor marker only.
    bool hasRenderNode(cRenderNode* node) override;
    void create(cGameWorld* world) override;
    void destroy() override;

    // Makes the effect node (and in editor mode the marker), replacing earlier ones.
    void createRenderNode(cRenderWorld* renderWorld);
    // Store the name and, once the effect node exists, rebuild the nodes.
    void setEffectFilename(const char* name);
    const char* getEffectFilename() const { return mEffectFile.c_str(); }
    void setMaterialFilename(const char* name);
    const char* getMaterialFilename() const { return mMaterialFile.c_str(); }
    void setEmitterScale(float scale);
    // The node's emitter scale, 1 without a node.
    float getEmitterScale() const;
    void setEmitterDirection(const vec3& direction);
    vec3 getEmitterDirection() const { return mEmitterDirection; }
    void setAirVector(const vec3& air);
    vec3 getAirVector() const { return mAirVector; }
    // Act on the effect node only.
    void setEmitting(bool on);
    void setParticleScale(float scale);

    cRenderNodePyro* getEffectNode() const { return mEffectNode; }

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

private:
    void placeNodes();

    cRenderNodePyro* mEffectNode = nullptr;  // owned
    cRenderNode* mEditorNode = nullptr;      // owned: the marker in editor mode
    std::string mEffectFile;
    std::string mMaterialFile = "particle.material";
    float mEmitterScale = 1.0f;
    vec3 mEmitterDirection = vec3(0.0f, 1.0f, 0.0f);
    vec3 mAirVector = vec3(1.0f, 0.0f, 0.0f);
    uint8_t mAirVectorSet = 0;  // given before the effect node exists
};

}  // namespace Orvo
