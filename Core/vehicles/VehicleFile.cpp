/*
 * Turns a vehicle's XML elements into live physics objects and tuning numbers. makeChassis comes
 * first: it has readChassisShapes build the collision shape and then creates the rigid body around
 * it. readWheels needs that body, because each wheel is constructed against it from a record that
 * readWheel fills. Objects are passed on as raw pointers, so each failure path has to delete what
 * it has already allocated. In general a missing element leaves a default alone, while a present
 * element with a missing attribute reads as 0.
 */
#include "Core/vehicles/VehicleFile.h"

#include "Core/physics/BulletRigidBody.h"
#include "Core/physics/BulletShape.h"
#include "Core/physics/PhysicsWorld.h"

#include <strings.h>

namespace Orvo {
namespace vehiclefile {

namespace {

// The caller owns the result and must cope with null, which stands for a type name that matches
// none of the four.
BulletShape* makeShape(const char* type) {
    if (strcasecmp(type, "box") == 0) return new BulletShapeBox();
    if (strcasecmp(type, "sphere") == 0) return new BulletShapeSphere();
    if (strcasecmp(type, "cylinder") == 0) return new BulletShapeCylinder();
    if (strcasecmp(type, "capsule") == 0) return new BulletShapeCapsule();
    return nullptr;
}

// A missing attribute reads as 0, so a file may give only the axes that differ from zero.
btVector3 readXyz(const pugi::xml_node& node) {
    return btVector3(node.attribute("x").as_float(), node.attribute("y").as_float(), node.attribute("z").as_float());
}

}  // namespace

BulletShape* readChassisShapes(const pugi::xml_node& chassis, std::vector<BulletShape*>& made) {
    std::vector<BulletShape*> shapes;
    for (pugi::xml_node node = chassis.child("SHAPE"); node; node = node.next_sibling("SHAPE")) {
        BulletShape* shape = makeShape(node.attribute("type").as_string());
        if (!shape) continue;
        // These ones hold only when there is no SIZE child at all; a SIZE that lacks an axis sets
        // that axis to 0.
        float params[3] = {1.0f, 1.0f, 1.0f};
        if (pugi::xml_node size = node.child("SIZE")) {
            params[0] = size.attribute("x").as_float();
            params[1] = size.attribute("y").as_float();
            params[2] = size.attribute("z").as_float();
        }
        btTransform transform = btTransform::getIdentity();
        if (pugi::xml_node pos = node.child("POS")) transform.setOrigin(readXyz(pos));
        shape->init(transform, params, node.attribute("mass").as_float());
        shapes.push_back(shape);
    }
    if (shapes.empty()) return nullptr;
    // A lone shape skips the compound and keeps its own offset and mass. It is then both the
    // return value and the entry in `made`, so deleting through both would free it twice.
    if (shapes.size() == 1) {
        made.push_back(shapes[0]);
        return shapes[0];
    }
    BulletShapeCompound* compound = new BulletShapeCompound();
    if (!compound) {
        for (BulletShape* shape : shapes) delete shape;
        return nullptr;
    }
    btTransform identity = btTransform::getIdentity();
    compound->init(identity, nullptr, 0.0f);
    // Shapes enter `made` only once the compound has accepted them, so the list never holds a
    // pointer deleted below.
    for (BulletShape* shape : shapes) {
        if (compound->AddShapeToCompound(shape)) {
            made.push_back(shape);
        } else {
            delete shape;  // refused: still ours
        }
    }
    return compound;
}

WheelConstructionInfo readWheel(const pugi::xml_node& wheel) {
    // Starting from a default record lets a file list only the values it changes.
    WheelConstructionInfo info;
    if (pugi::xml_node n = wheel.child("CONNECTIONPOINT")) info.mChassisConnectionPoint = readXyz(n);
    if (pugi::xml_node n = wheel.child("SUSPENSION_RESTLENGTH"))
        info.mSuspensionRestLength = n.attribute("value").as_float();
    // The record holds a thousand times the number in the file: 0.25 becomes 250. The default is
    // not scaled, so it must already be in the larger unit.
    if (pugi::xml_node n = wheel.child("SUSPENSIONTRAVEL"))
        info.mSuspensionTravel = n.attribute("value").as_float() * 1000.0f;
    if (pugi::xml_node n = wheel.child("STIFFNESS")) info.mSuspensionStiffness = n.attribute("value").as_float();
    if (pugi::xml_node n = wheel.child("DAMPINGCOMPRESSION"))
        info.mDampingCompression = n.attribute("value").as_float();
    if (pugi::xml_node n = wheel.child("DAMPINGRELAXATION")) info.mDampingRelaxation = n.attribute("value").as_float();
    // Parsed as an integer, so 1 steers and 0 does not; a word such as "true" also parses as 0.
    if (pugi::xml_node n = wheel.child("STEERED")) info.mSteered = n.attribute("value").as_int() != 0;
    if (pugi::xml_node n = wheel.child("DRIVERATIO")) info.mDriveRatio = n.attribute("value").as_float();
    if (pugi::xml_node n = wheel.child("RADIUS")) info.mWheelRadius = n.attribute("value").as_float();
    if (pugi::xml_node n = wheel.child("CAMBER")) {
        info.mCamberMin = n.attribute("min").as_float();
        info.mCamberMax = n.attribute("max").as_float();
    }
    return info;
}

BulletRigidBody* makeChassis(PhysicsWorld* world, const pugi::xml_node& chassis, const btTransform& transform,
                             float friction, short group, short mask, BulletShape*& shape) {
    // Needed only to satisfy the call; from here on the chassis shape alone stands for its
    // children.
    std::vector<BulletShape*> made;
    shape = readChassisShapes(chassis, made);
    if (!shape) return nullptr;
    BulletRigidBody* body = world->createRigidBody(shape, transform);
    // No body took the shape, so it is deleted here, and the caller's pointer is cleared so that
    // it cannot dangle.
    if (!body) {
        delete shape;
        shape = nullptr;
        return nullptr;
    }
    body->setFriction(friction);
    body->setCollisionFiltering(group, mask);
    return body;
}

// Wheels already in `out` stay in front of the new ones. Nothing here deletes a wheel, so that
// duty passes on with the list.
void readWheels(const pugi::xml_node& wheels, PhysicsWorld* world, BulletRigidBody* chassis,
                std::vector<BulletWheel*>& out) {
    for (pugi::xml_node node = wheels.child("WHEEL"); node; node = node.next_sibling("WHEEL")) {
        WheelConstructionInfo info = readWheel(node);
        BulletWheel* wheel = new BulletWheel(info, world, chassis);
        if (wheel) out.push_back(wheel);
    }
}

// `side` and `forward` are overwritten even when their attributes are missing, and then become 0.
// `brakeTorque` must hold its base value on entry, since it is scaled in place: 1500 with a
// brakeforce of 0.8 gives 1200, and a second read would give 960.
void readFriction(const pugi::xml_node& friction, float& side, float& forward, float& air, float& rolling,
                  float& brakeTorque) {
    side = friction.attribute("side").as_float();
    forward = friction.attribute("forward").as_float();
    if (pugi::xml_attribute a = friction.attribute("air")) air = a.as_float();
    if (pugi::xml_attribute a = friction.attribute("rolling")) rolling = a.as_float();
    if (pugi::xml_attribute a = friction.attribute("brakeforce")) brakeTorque *= a.as_float();
}

}  // namespace vehiclefile
}  // namespace Orvo
