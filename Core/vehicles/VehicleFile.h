// Readers the vehicle models share: the chassis shapes of a "CHASSIS" element,
// the wheel records of a "WHEEL" element and the piecewise-linear lookup their
// torque tables and curves use.
#pragma once

#include "Core/vehicles/BulletWheel.h"

#include <pugixml.hpp>

#include <cstddef>
#include <vector>

namespace Orvo {

class BulletRigidBody;
class BulletShape;
class PhysicsWorld;

namespace vehiclefile {

// The shape of every "SHAPE" child in order ("box", "sphere", "cylinder" or
// "capsule" in any letter case; other types make none), each appended to
// `made`. Returns the chassis shape: the only shape, or a new compound at the
// identity with mass 0 that owns all of them; null when no shape was made.
BulletShape* readChassisShapes(const pugi::xml_node& chassis, std::vector<BulletShape*>& made);

// A wheel record: the defaults, then each child element that is present.
WheelConstructionInfo readWheel(const pugi::xml_node& wheel);

// The chassis of a "CHASSIS" element: its shapes (see readChassisShapes) and a
// rigid body of `world` at `transform` with `friction`, in collision group
// `group` with `mask`. `shape` receives the chassis shape. Null, with no shape
// left behind, when either cannot be made.
BulletRigidBody* makeChassis(PhysicsWorld* world, const pugi::xml_node& chassis, const btTransform& transform,
                             float friction, short group, short mask, BulletShape*& shape);

// One wheel on `chassis` per "WHEEL" child of `wheels`, appended in file order.
void readWheels(const pugi::xml_node& wheels, PhysicsWorld* world, BulletRigidBody* chassis,
                std::vector<BulletWheel*>& out);

// The attributes of a "FRICTION" element both raycast models read: "side" and
// "forward" always, "air" and "rolling" when present, and "brakeforce" as a
// factor of the brake torque.
void readFriction(const pugi::xml_node& friction, float& side, float& forward, float& air, float& rolling,
                  float& brakeTorque);

// The value at x of points (x(i), y(i)), i < count, expected in rising x:
// the first y at or below the first x, the last y at or above the last x,
// linear in between; 0 without points.
template <class XAt, class YAt>
float lookupPiecewise(size_t count, XAt xAt, YAt yAt, float x) {
    if (count == 0) return 0.0f;
    if (x <= xAt(0)) return yAt(0);
    if (x >= xAt(count - 1)) return yAt(count - 1);
    for (size_t i = 1; i < count; ++i) {
        if (xAt(i) > x) {
            const float x0 = xAt(i - 1), x1 = xAt(i);
            const float y0 = yAt(i - 1), y1 = yAt(i);
            // x0 <= x < x1 here, so the span is never zero.
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        }
    }
    return yAt(count - 1);  // only for an x that compares false with all (NaN)
}

}  // namespace vehiclefile
}  // namespace Orvo
