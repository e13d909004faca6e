/*
 * Spawns short-lived models and moves them until their age reaches their lifetime. Types are
 * registered first; an emit call with an unknown id does nothing. Each emit looks up the type,
 * lets make build the entry and, where possible, its rigid body, and then sets the motion. From
 * there update takes the pose from the body, or integrates position and velocity itself when there
 * is none, and passes the result to the render node. The system's list owns the entries, and each
 * entry owns its node and body, so erasing an entry frees all three.
 */
#include "game/gameplay/vehicles/MeshParticles.h"

#include "Core/diagnostics/Logger.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/physics/PhysicsWorld.h"
#include "Core/world/GameWorld.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"

#include <cmath>

using namespace Orvo;

namespace {

// Null when there is no mesh manager or the type names no physics file; make then builds the
// particle without a body.
cPhysicsMeshEntry* physicsOf(const sMeshParticleType& type) {
    cPhysicsMeshManager* meshes = cPhysicsMeshManager::getSingleton();
    if (!meshes || type.physicsFile.empty()) return nullptr;
    return meshes->loadMesh(type.physicsFile.c_str(), type.scale);
}

btVector3 bt(const vec3& v) { return btVector3(v.x, v.y, v.z); }

}  // namespace

// ---- cMeshParticleEntry

cMeshParticleEntry::cMeshParticleEntry(cGameWorld* world, const sMeshParticleType& type, const vec3& at, float life)
    : lifetime(life), scale(type.scale), position(at) {
    cRenderResModel model(type.modelFile.c_str(), 0);
    model.loadWithGeometry();
    if (model.isLoaded()) {
        renderNode = new cRenderNodeModel(world ? world->getRenderWorld() : nullptr, model);
        // A node with handle 0 is dropped at once, so the rest of the code needs to test only the
        // pointer.
        if (renderNode->getHandle() == 0) {
            delete renderNode;
            renderNode = nullptr;
        } else {
            renderNode->setDynamicBatching(true);
        }
    }
    if (!renderNode) {
        cLogger::logInternal(eLogSeverity::AssetError, "Mesh particle model not loaded:%s", type.modelFile.c_str());
    }
    // Without a node the height stays 0, and the sinking in update then moves nothing.
    if (renderNode) {
        float minX, minY, minZ, maxX, maxY, maxZ;
        renderNode->getLocalAABB(&minX, &minY, &minZ, &maxX, &maxY, &maxZ);
        height = maxY - minY;
    }
}

cMeshParticleEntry::~cMeshParticleEntry() {
    delete renderNode;
    renderNode = nullptr;
    delete body;
    body = nullptr;
}

// ---- cMeshParticleSystem

cMeshParticleSystem::cMeshParticleSystem(cGameWorld* world) : mWorld(world) {}

cMeshParticleSystem::~cMeshParticleSystem() {
    cleanUp();
    mTypes.clear();
}

void cMeshParticleSystem::addType(int32_t id, const char* modelFile, const char* physicsFile, float scale) {
    std::unique_ptr<sMeshParticleType> type(new sMeshParticleType());
    type->id = id;
    type->modelFile = modelFile ? modelFile : "";
    type->physicsFile = physicsFile ? physicsFile : "";
    type->scale = scale;
    physicsOf(*type);  // preloaded into the cache
    mTypes.push_back(std::move(type));
}

// Searches in the order of addition: when two types share an id, the first one added is found.
sMeshParticleType* cMeshParticleSystem::getTypeByID(int32_t id) const {
    for (const auto& t : mTypes) {
        if (t->id == id) return t.get();
    }
    return nullptr;
}

// The list owns the new particle; the returned pointer is good only until update erases the entry
// or cleanUp runs. The body stays null when it is not wanted, when the type has no physics entry,
// or when there is no physics world.
cMeshParticleEntry* cMeshParticleSystem::make(const sMeshParticleType& type, const vec3& position, float lifetime,
                                              bool withBody) {
    cMeshParticleEntry* p = new cMeshParticleEntry(mWorld, type, position, lifetime);
    PhysicsWorld* physics = mWorld ? mWorld->getPhysicsWorld() : nullptr;
    cPhysicsMeshEntry* entry = withBody ? physicsOf(type) : nullptr;
    if (entry && physics) {
        btTransform at;
        at.setIdentity();
        at.setOrigin(bt(position));
        p->body = physics->createRigidBody(entry->mShape, at);
        if (p->body) {
            p->body->setFriction(entry->mFriction);
            // Holds only until the emit method that called make sets its own group and mask.
            if (entry->mWalkable) p->body->setCollisionFiltering(16, 31);
        }
    }
    mParticles.emplace_back(p);
    return p;
}

void cMeshParticleSystem::emitParticle(const vec3& position, const vec3& velocity, int32_t typeId, float lifetime) {
    const sMeshParticleType* type = getTypeByID(typeId);
    if (!type) return;
    cMeshParticleEntry* p = make(*type, position, lifetime, true);
    if (!p->body) return;
    p->body->setLinearVelocity(bt(velocity));
    // Mask 19 is 16 + 2 + 1. It lacks the particles' own group 8, so they do not collide with one
    // another.
    p->body->setCollisionFiltering(8, 19);
    p->body->wake();
    p->body->disableDeactivation();
}

void cMeshParticleSystem::emitParticle(const vec3& position, const vec3& velocity, const vec3& angularVelocity,
                                       int32_t typeId, float lifetime) {
    const sMeshParticleType* type = getTypeByID(typeId);
    if (!type) return;
    cMeshParticleEntry* p = make(*type, position, lifetime, true);
    if (!p->body) return;
    p->body->setLinearVelocity(bt(velocity));
    p->body->setAngularVelocity(bt(angularVelocity));
    // Mask 17 is 16 + 1: unlike the overload without spin, it leaves out group 2.
    p->body->setCollisionFiltering(8, 17);
    p->body->wake();
    p->body->disableDeactivation();
}

void cMeshParticleSystem::emitParticleColor(const vec3& position, const vec3& velocity, const vec3& angularVelocity,
                                            const vec3& colour, int32_t typeId, float lifetime, bool usePhysics) {
    const sMeshParticleType* type = getTypeByID(typeId);
    if (!type) return;
    cMeshParticleEntry* p = make(*type, position, lifetime, usePhysics);
    if (p->body) {
        p->body->setLinearVelocity(bt(velocity));
        p->body->setAngularVelocity(bt(angularVelocity));
        p->body->setCollisionFiltering(8, 17);
        // Replaces the friction that make took from the physics entry. Deactivation stays enabled
        // here, so this body may fall asleep; update still reads its pose and ages it.
        p->body->setFriction(1.0f);
        p->body->wake();
    } else {
        // Also reached when physics was asked for but no body could be made. The angular velocity
        // has no effect on this path.
        p->velocity = velocity;
        p->acceleration = vec3(0.0f, kGravity, 0.0f);
    }
    if (p->renderNode) p->renderNode->setInstanceParam(colour.x, colour.y, colour.z, 1.0f);
}

void cMeshParticleSystem::update(float dt) {
    size_t index = 0;
    for (auto it = mParticles.begin(); it != mParticles.end(); ++index) {
        cMeshParticleEntry& p = **it;
        if (p.body) {
            btTransform t = p.body->getMatrix();
            // The body's pose carries no scale, so it is applied here to the drawn matrix only.
            if (p.scale != 1.0f) t.setBasis(t.getBasis().scaled(btVector3(p.scale, p.scale, p.scale)));
            // The offset shifts the drawn model and not the body, which lets a particle sink
            // through the ground its body rests on.
            t.setOrigin(t.getOrigin() + bt(p.renderOffset));
            if (p.renderNode) {
                float m[16];
                t.getOpenGLMatrix(m);
                p.renderNode->setTransformMatrix(m);
            }
        } else {
            // The position moves by the old velocity before gravity changes it. From rest with dt
            // 0.1, the first step moves nothing and leaves y velocity at -0.981; the second moves
            // y by -0.0981.
            p.position = vec3(p.position.x + p.velocity.x * dt, p.position.y + p.velocity.y * dt,
                              p.position.z + p.velocity.z * dt);
            p.velocity = vec3(p.velocity.x + p.acceleration.x * dt, p.velocity.y + p.acceleration.y * dt,
                              p.velocity.z + p.acceleration.z * dt);
            if (p.renderNode) {
                p.renderNode->setTransform(p.position.x, p.position.y, p.position.z, 0.0f, 0.0f, 0.0f, p.scale,
                                           p.scale, p.scale);
            }
        }
        p.age += dt;
        // With lifetime 10 and sink time 2, sinking starts once the age passes 8. A sink time of 0
        // turns it off and also keeps the division below from dividing by zero.
        if (mSinkTime > 0.0f && p.body && p.age > p.lifetime - mSinkTime) {
            // Gives a factor from 1 to just under 1.5, so neighbours sink at different rates:
            // index 0 gives 1, index 1 gives 1.1352, index 2 gives about 1.2704. At factor 1 the
            // model drops by its height within the sink time.
            const float variation = 1.0f + std::fmod(static_cast<float>(index) * 14.1352f, 0.5f);
            p.renderOffset.y -= p.height / mSinkTime * variation * dt;
        }
        // Every particle goes at its age, with or without a model.
        if (p.age >= p.lifetime) {
            // Destroys the entry, so p must not be used after this; erase already returns the next
            // element.
            it = mParticles.erase(it);
        } else {
            ++it;
        }
    }
}

void cMeshParticleSystem::cleanUp() { mParticles.clear(); }
