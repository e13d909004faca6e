// Mesh particles: whole models thrown around the scene (the bales of the
// combine harvester). A particle is a render model carried by a rigid body when
// its type has a physics description, or flying on its own otherwise; every
// particle goes when its lifetime is over.
#pragma once

#include "Core/math/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvo {
class BulletRigidBody;
class cGameWorld;
class cRenderNodeModel;
}  // namespace Orvo

struct sMeshParticleType {
    std::string modelFile;
    std::string physicsFile;
    int32_t id = 0;
    float scale = 1.0f;
};

class cMeshParticleEntry {
public:
    // Loads the type's model into the world's render world and, when the type
    // has a physics description, a body at the position (no rotation). A model
    // that does not load leaves the particle without a render node; it still
    // ages and goes like any other.
    cMeshParticleEntry(Orvo::cGameWorld* world, const sMeshParticleType& type, const Orvo::vec3& position,
                       float lifetime);
    ~cMeshParticleEntry();
    cMeshParticleEntry(const cMeshParticleEntry&) = delete;
    cMeshParticleEntry& operator=(const cMeshParticleEntry&) = delete;

    float lifetime;
    float age = 0.0f;
    float height = 0.0f;  // the model's local box extent in y
    float scale;
    Orvo::vec3 renderOffset;
    Orvo::BulletRigidBody* body = nullptr;        // owned
    Orvo::cRenderNodeModel* renderNode = nullptr;  // owned
    Orvo::vec3 position, velocity, acceleration;   // without a body
};

class cMeshParticleSystem {
public:
    static constexpr float kGravity = -9.81f;

    explicit cMeshParticleSystem(Orvo::cGameWorld* world);
    ~cMeshParticleSystem();
    cMeshParticleSystem(const cMeshParticleSystem&) = delete;
    cMeshParticleSystem& operator=(const cMeshParticleSystem&) = delete;

    // Appends a type and preloads its physics description.
    void addType(int32_t id, const char* modelFile, const char* physicsFile, float scale);
    sMeshParticleType* getTypeByID(int32_t id) const;

    // A particle of that type at the position; a body gets the velocity, group
    // 8 and mask 19 and never sleeps. A particle without a body stays where it is.
    void emitParticle(const Orvo::vec3& position, const Orvo::vec3& velocity, int32_t typeId, float lifetime);
    // The same with an angular velocity too (mask 17).
    void emitParticle(const Orvo::vec3& position, const Orvo::vec3& velocity, const Orvo::vec3& angularVelocity,
                      int32_t typeId, float lifetime);
    // A body only when asked to use physics (friction 1, mask 17); without one
    // the particle flies under gravity. The model takes the colour.
    void emitParticleColor(const Orvo::vec3& position, const Orvo::vec3& velocity, const Orvo::vec3& angularVelocity,
                           const Orvo::vec3& colour, int32_t typeId, float lifetime, bool usePhysics);

    // Moves and ages every particle; those whose age reached their lifetime go.
    void update(float dt);
    // Deletes every particle.
    void cleanUp();

    void setSinkTime(float seconds) { mSinkTime = seconds; }
    float getSinkTime() const { return mSinkTime; }
    size_t getParticleCount() const { return mParticles.size(); }
    cMeshParticleEntry* getParticle(size_t i) const { return i < mParticles.size() ? mParticles[i].get() : nullptr; }
    size_t getTypeCount() const { return mTypes.size(); }

private:
    cMeshParticleEntry* make(const sMeshParticleType& type, const Orvo::vec3& position, float lifetime,
                             bool withBody);

    std::vector<std::unique_ptr<cMeshParticleEntry>> mParticles;
    std::vector<std::unique_ptr<sMeshParticleType>> mTypes;
    Orvo::cGameWorld* mWorld;
    float mSinkTime = 0.0f;
};
