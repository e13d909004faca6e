/*
 * Builds the six planes and eight corners of a view or box volume and tests spheres, boxes and
 * other frustums against them. The builders fill the same state, so one of them has to run before
 * a test means anything. Corners 0 to 3 are the near face and 4 to 7 the far face, both in the
 * order left-bottom, right-bottom, right-top, left-top; the plane windings rely on this. Each test
 * rejects at the first plane that has the whole object outside, so an object near an edge may be
 * kept although it lies outside.
 */
#include "renderer/math/Frustum.h"

#include <algorithm>

namespace Heron3D {

Plane::Plane(float a, float b, float c, float d) {
    normal = Vec3f(a, b, c);
    // Scaling d along with the normal keeps the plane in place and makes distToPoint a true
    // distance: (0, 0, 2, 6) becomes normal (0, 0, 1) with dist 3. The normal must not be zero.
    const float invLen = 1.0f / normal.length();
    normal *= invLen;
    dist = d * invLen;
}

Plane::Plane(const Vec3f& v0, const Vec3f& v1, const Vec3f& v2) {
    // The order of the points decides which side is positive; swapping two of them turns the plane
    // round. Points on one line give no normal.
    normal = (v1 - v0).cross(v2 - v0).normalized();
    dist = -normal.dot(v0);
}

void Frustum::buildViewFrustum(const Matrix4f& transMat, float left, float right, float bottom, float top,
                               float nearPlane, float farPlane) {
    // Extents grow in proportion to distance from the eye: near 1, far 100 and right 0.5 give 50
    // at the far face.
    const float ratio = farPlane / nearPlane;
    _corners[0] = Vec3f(left, bottom, -nearPlane);
    _corners[1] = Vec3f(right, bottom, -nearPlane);
    _corners[2] = Vec3f(right, top, -nearPlane);
    _corners[3] = Vec3f(left, top, -nearPlane);
    _corners[4] = Vec3f(left * ratio, bottom * ratio, -farPlane);
    _corners[5] = Vec3f(right * ratio, bottom * ratio, -farPlane);
    _corners[6] = Vec3f(right * ratio, top * ratio, -farPlane);
    _corners[7] = Vec3f(left * ratio, top * ratio, -farPlane);

    _origin = transMat * Vec3f(0.0f, 0.0f, 0.0f);
    for (Vec3f& corner : _corners) corner = transMat * corner;

    // The four side planes meet at the eye, so the origin and two near corners define each.
    _planes[Left] = Plane(_origin, _corners[3], _corners[0]);
    _planes[Right] = Plane(_origin, _corners[1], _corners[2]);
    _planes[Bottom] = Plane(_origin, _corners[0], _corners[1]);
    _planes[Top] = Plane(_origin, _corners[2], _corners[3]);
    _planes[Near] = Plane(_corners[0], _corners[1], _corners[2]);
    _planes[Far] = Plane(_corners[5], _corners[4], _corners[7]);
}

void Frustum::buildViewFrustum(const Matrix4f& transMat, float fov, float aspect, float nearPlane, float farPlane) {
    // Half the angle gives half the height: 90 degrees at near distance 1 gives ymax 1, and aspect
    // 1.5 makes xmax 1.5.
    const float ymax = nearPlane * std::tan(fov * 0.017453292f / 2.0f);
    const float xmax = ymax * aspect;
    buildViewFrustum(transMat, -xmax, xmax, -ymax, ymax, nearPlane, farPlane);
}

void Frustum::buildViewFrustum(const Matrix4f& viewMat, const Matrix4f& projMat, const float* planeOffsets) {
    const Matrix4f m = projMat * viewMat;
    const float* e = m.x;
    // A clip-space point is inside on the left when w + x >= 0. Written out over the matrix rows,
    // that sum is the plane; the negation makes outside positive. The other five follow the same
    // pattern.
    _planes[Left] = Plane(-(e[3] + e[0]), -(e[7] + e[4]), -(e[11] + e[8]), -(e[15] + e[12]));
    _planes[Right] = Plane(-(e[3] - e[0]), -(e[7] - e[4]), -(e[11] - e[8]), -(e[15] - e[12]));
    _planes[Bottom] = Plane(-(e[3] + e[1]), -(e[7] + e[5]), -(e[11] + e[9]), -(e[15] + e[13]));
    _planes[Top] = Plane(-(e[3] - e[1]), -(e[7] - e[5]), -(e[11] - e[9]), -(e[15] - e[13]));
    _planes[Near] = Plane(-(e[3] + e[2]), -(e[7] + e[6]), -(e[11] + e[10]), -(e[15] + e[14]));
    _planes[Far] = Plane(-(e[3] - e[2]), -(e[7] - e[6]), -(e[11] - e[10]), -(e[15] - e[14]));
    if (planeOffsets != nullptr) {
        // Lowering dist moves the plane outwards: with an offset of 2, a point 2 units outside now
        // lies on it.
        for (int i = 0; i < 6; ++i) _planes[i].dist -= planeOffsets[i];
    }

    _origin = viewMat.inverted() * Vec3f(0.0f, 0.0f, 0.0f);

    const Matrix4f inv = m.inverted();
    static const float ndc[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int i = 0; i < 8; ++i) {
        // Takes the clip cube's corners back through the inverse; the divide by w undoes the
        // perspective.
        const Vec4f corner = inv * Vec4f(ndc[i][0], ndc[i][1], ndc[i][2], 1.0f);
        _corners[i] = Vec3f(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
    }
}

void Frustum::buildBoxFrustum(const Matrix4f& transMat, float left, float right, float bottom, float top, float front,
                              float back) {
    _corners[0] = Vec3f(left, bottom, front);
    _corners[1] = Vec3f(right, bottom, front);
    _corners[2] = Vec3f(right, top, front);
    _corners[3] = Vec3f(left, top, front);
    _corners[4] = Vec3f(left, bottom, back);
    _corners[5] = Vec3f(right, bottom, back);
    _corners[6] = Vec3f(right, top, back);
    _corners[7] = Vec3f(left, top, back);

    _origin = transMat * Vec3f(0.0f, 0.0f, 0.0f);
    for (Vec3f& corner : _corners) corner = transMat * corner;

    // The sides are parallel and do not pass through the origin, so corners alone define them. The
    // normals point outwards only if front is the larger z, as with -near and -far.
    _planes[Left] = Plane(_corners[0], _corners[3], _corners[7]);
    _planes[Right] = Plane(_corners[2], _corners[1], _corners[6]);
    _planes[Bottom] = Plane(_corners[0], _corners[4], _corners[5]);
    _planes[Top] = Plane(_corners[3], _corners[2], _corners[6]);
    _planes[Near] = Plane(_corners[0], _corners[1], _corners[2]);
    _planes[Far] = Plane(_corners[4], _corners[7], _corners[6]);
}

bool Frustum::cullSphere(const Vec3f& pos, float rad) const {
    for (const Plane& plane : _planes) {
        if (plane.distToPoint(pos) > rad) return true;
    }
    return false;
}

bool Frustum::cullBox(const BoundingBox& b) const {
    for (const Plane& plane : _planes) {
        // The corner farthest inside this plane.
        const Vec3f& n = plane.normal;
        const Vec3f inner(n.x > 0.0f ? b.min.x : b.max.x, n.y > 0.0f ? b.min.y : b.max.y,
                          n.z > 0.0f ? b.min.z : b.max.z);
        // If even this corner is outside, the other seven are too, so one distance per plane is
        // enough.
        if (plane.distToPoint(inner) > 0.0f) return true;
    }
    return false;
}

bool Frustum::cullFrustum(const Frustum& frust) const {
    for (const Plane& plane : _planes) {
        bool allOut = true;
        for (const Vec3f& corner : frust._corners) {
            // A corner exactly on the plane counts as outside here. Only this frustum's planes are
            // tried, so swapping the two frustums can change the answer.
            if (plane.distToPoint(corner) < 0.0f) {
                allOut = false;
                break;
            }
        }
        if (allOut) return true;
    }
    return false;
}

void Frustum::calcAABB(Vec3f& mins, Vec3f& maxs) const {
    mins = maxs = _corners[0];
    for (const Vec3f& corner : _corners) {
        mins.x = std::min(mins.x, corner.x);
        mins.y = std::min(mins.y, corner.y);
        mins.z = std::min(mins.z, corner.z);
        maxs.x = std::max(maxs.x, corner.x);
        maxs.y = std::max(maxs.y, corner.y);
        maxs.z = std::max(maxs.z, corner.z);
    }
}

}  // namespace Heron3D
