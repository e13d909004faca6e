// Planes and frustums for culling: view frustums (from extents, a field of
// view or matrices), box frustums, and the sphere, box and frustum tests.
// Frustum planes point outwards: a positive signed distance is outside.
#pragma once

#include "renderer/math/Math.h"

namespace Heron3D {

struct Plane {
    Vec3f normal;
    float dist = 0.0f;

    Plane() = default;
    // Normalised by the length of (a, b, c).
    Plane(float a, float b, float c, float d);
    // Through three points, normal along (v1 - v0) x (v2 - v0).
    Plane(const Vec3f& v0, const Vec3f& v1, const Vec3f& v2);

    float distToPoint(const Vec3f& v) const { return normal.dot(v) + dist; }
};

class Frustum {
public:
    enum PlaneIndex { Left = 0, Right, Bottom, Top, Near, Far };

    const Vec3f& getOrigin() const { return _origin; }
    const Vec3f& getCorner(unsigned index) const { return _corners[index & 7]; }
    const Plane& getPlane(unsigned index) const { return _planes[index % 6]; }

    // Perspective from the near-plane extents, in the space of `transMat`.
    void buildViewFrustum(const Matrix4f& transMat, float left, float right, float bottom, float top, float nearPlane,
                          float farPlane);
    // Perspective from a vertical field of view in degrees.
    void buildViewFrustum(const Matrix4f& transMat, float fov, float aspect, float nearPlane, float farPlane);
    // From view and projection matrices; `planeOffsets` (six floats or null)
    // move each plane outwards by that distance.
    void buildViewFrustum(const Matrix4f& viewMat, const Matrix4f& projMat, const float* planeOffsets = nullptr);
    // A box; front and back are signed z values (for example -near and -far).
    void buildBoxFrustum(const Matrix4f& transMat, float left, float right, float bottom, float top, float front,
                         float back);

    bool cullSphere(const Vec3f& pos, float rad) const;
    bool cullBox(const BoundingBox& b) const;
    // Conservative: true only when some plane has all corners of `frust` on its outside.
    bool cullFrustum(const Frustum& frust) const;
    void calcAABB(Vec3f& mins, Vec3f& maxs) const;

private:
    Plane _planes[6];
    Vec3f _origin;
    Vec3f _corners[8];
};

}  // namespace Heron3D
