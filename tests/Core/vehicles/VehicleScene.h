// A physics world on a walkable ground plane, a file manager and a scratch
// directory for the vehicle files the tests write, and fixed-step helpers.
#pragma once

#include "Core/files/FileManager.h"
#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/physics/PhysicsWorld.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vehicletest {

const float kStep = 1.0f / 60.0f;

inline bool finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// The speed over the ground. Read after a vehicle step, the chassis also
// carries the suspension's upward impulse for the next world step.
inline float groundSpeed(const btVector3& v) { return btVector3(v.x(), 0, v.z()).length(); }

inline btTransform at(float x, float y, float z) {
    btTransform t = btTransform::getIdentity();
    t.setOrigin(btVector3(x, y, z));
    return t;
}

class VehicleScene : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvo-vehicles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        mFiles.reset(new Orvo::cFileManager());
        mWorld = new Orvo::PhysicsWorld();
        mWorld->init(Orvo::vec3(0, -9.81f, 0), 10, false, false);
        mGround = mWorld->createPlane();
        ASSERT_NE(mGround, nullptr);
    }
    void TearDown() override {
        mBodies.clear();
        mShapes.clear();
        mWorld.reset();
        mFiles.reset();
        std::string cmd = "rm -rf '" + mDir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string write(const std::string& name, const std::string& text) {
        std::string path = mDir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return path;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    }

    // A box body of the scene in a collision group; mass 0 makes it static.
    Orvo::BulletRigidBody* addBox(const btVector3& size, float mass, const btTransform& where, short group,
                                  short mask = -1) {
        Orvo::BulletShapeBox* shape = new Orvo::BulletShapeBox();
        float params[3] = {size.x(), size.y(), size.z()};
        btTransform identity = btTransform::getIdentity();
        shape->init(identity, params, mass);
        mShapes.emplace_back(shape);
        Orvo::BulletRigidBody* body = mWorld->createRigidBody(shape, where);
        body->setCollisionFiltering(group, mask);
        mBodies.emplace_back(body);
        return body;
    }

    void step() { mWorld->step(kStep, 1); }

    testsupport::LogCapture mLog;  // the file manager reports its missing Java side
    std::string mDir;
    std::unique_ptr<Orvo::cFileManager> mFiles;
    Orvo::cPhysicsMeshManager mMeshes;
    Orvo::shared_ptr<Orvo::PhysicsWorld> mWorld;
    btRigidBody* mGround = nullptr;
    // Bodies go before their shapes and before the world.
    std::vector<std::unique_ptr<Orvo::BulletShape>> mShapes;
    std::vector<std::unique_ptr<Orvo::BulletRigidBody>> mBodies;
};

}  // namespace vehicletest
