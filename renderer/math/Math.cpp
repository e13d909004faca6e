/*
 * Implements the heavier operations of the quaternion, matrix and box types, and two ray tests.
 * Matrices are stored by column, c[column][row], with the translation in column 3, and the same 16
 * floats are reached through x. Vectors stand on the right, so in a product the right-hand matrix
 * acts first. Angles are in radians, and decompose takes a matrix apart into translation, angles
 * and scale. Both ray tests treat the direction's length as the ray's reach.
 */
#include "renderer/math/Math.h"

#include "Core/math/Math.h"

#include <algorithm>

namespace Heron3D {

Quaternion::Quaternion(float eulerX, float eulerY, float eulerZ) {
    // Each factor turns about one axis and holds the sine and cosine of half its angle. Rotations
    // do not commute, so the order of the product below matters.
    const Quaternion roll(std::sin(eulerX * 0.5f), 0.0f, 0.0f, std::cos(eulerX * 0.5f));
    const Quaternion pitch(0.0f, std::sin(eulerY * 0.5f), 0.0f, std::cos(eulerY * 0.5f));
    const Quaternion yaw(0.0f, 0.0f, std::sin(eulerZ * 0.5f), std::cos(eulerZ * 0.5f));
    *this = pitch * roll * yaw;
}

Quaternion Quaternion::nlerp(const Quaternion& q, float t) const {
    const float cosTheta = x * q.x + y * q.y + z * q.z + w * q.w;
    // q and -q are the same rotation; flipping the sign when the dot product is negative takes the
    // shorter way round.
    const Quaternion target = cosTheta < 0.0f ? Quaternion(-q.x, -q.y, -q.z, -q.w) : q;
    Quaternion result(x + (target.x - x) * t, y + (target.y - y) * t, z + (target.z - z) * t, w + (target.w - w) * t);
    const float len = std::sqrt(result.x * result.x + result.y * result.y + result.z * result.z + result.w * result.w);
    // Blending shortens the quaternion, so it is brought back to length 1. Halfway from (0, 0, 0,
    // 1) to a 90 degree turn about z it is (0, 0, 0.354, 0.854), of length 0.924, and becomes (0,
    // 0, 0.383, 0.924), a 45 degree turn. A zero result is returned as it is.
    if (len > 0.0f) {
        const float invLen = 1.0f / len;
        result.x *= invLen;
        result.y *= invLen;
        result.z *= invLen;
        result.w *= invLen;
    }
    return result;
}

Quaternion Quaternion::inverted() const {
    // This is the squared length, which makes the inverse right for quaternions that are not of
    // unit length: (0, 0, 0, 2) gives w 0.5. A zero or NaN length gives the zero quaternion.
    const float len = x * x + y * y + z * z + w * w;
    if (!(len > 0.0f)) return Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
    const float invLen = 1.0f / len;
    return Quaternion(-x * invLen, -y * invLen, -z * invLen, w * invLen);
}

// Expects a unit quaternion; another length would distort the rotation. For (0, 0, 0.707, 0.707)
// zz and wz are 1, so column 0 becomes (0, 1, 0): x turns into y.
Matrix4f::Matrix4f(const Quaternion& q) {
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx = q.x * x2, xy = q.x * y2, xz = q.x * z2;
    const float yy = q.y * y2, yz = q.y * z2, zz = q.z * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;

    c[0][0] = 1.0f - (yy + zz);
    c[1][0] = xy - wz;
    c[2][0] = xz + wy;
    c[3][0] = 0.0f;
    c[0][1] = xy + wz;
    c[1][1] = 1.0f - (xx + zz);
    c[2][1] = yz - wx;
    c[3][1] = 0.0f;
    c[0][2] = xz - wy;
    c[1][2] = yz + wx;
    c[2][2] = 1.0f - (xx + yy);
    c[3][2] = 0.0f;
    c[0][3] = 0.0f;
    c[1][3] = 0.0f;
    c[2][3] = 0.0f;
    c[3][3] = 1.0f;
}

Matrix4f Matrix4f::operator*(const Matrix4f& m) const {
    Matrix4f mf;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            mf.c[col][row] =
                c[0][row] * m.c[col][0] + c[1][row] * m.c[col][1] + c[2][row] * m.c[col][2] + c[3][row] * m.c[col][3];
        }
    }
    return mf;
}

// Product for matrices whose bottom row is 0, 0, 0, 1; that row is assumed, not read, so a
// projection matrix needs operator* instead. The local result lets dst be m1 or m2.
void Matrix4f::fastMult43(Matrix4f& dst, const Matrix4f& m1, const Matrix4f& m2) {
    float result[16];
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) {
            result[col * 4 + row] =
                m1.c[0][row] * m2.c[col][0] + m1.c[1][row] * m2.c[col][1] + m1.c[2][row] * m2.c[col][2];
        }
        result[col * 4 + 3] = 0.0f;
    }
    for (int row = 0; row < 3; ++row) {
        result[12 + row] =
            m1.c[0][row] * m2.c[3][0] + m1.c[1][row] * m2.c[3][1] + m1.c[2][row] * m2.c[3][2] + m1.c[3][row];
    }
    result[15] = 1.0f;
    for (int i = 0; i < 16; ++i) dst.x[i] = result[i];
}

// Full expansion over all four columns; decompose uses its sign to detect mirroring.
float Matrix4f::determinant() const {
    return c[0][3] * c[1][2] * c[2][1] * c[3][0] - c[0][2] * c[1][3] * c[2][1] * c[3][0] -
           c[0][3] * c[1][1] * c[2][2] * c[3][0] + c[0][1] * c[1][3] * c[2][2] * c[3][0] +
           c[0][2] * c[1][1] * c[2][3] * c[3][0] - c[0][1] * c[1][2] * c[2][3] * c[3][0] -
           c[0][3] * c[1][2] * c[2][0] * c[3][1] + c[0][2] * c[1][3] * c[2][0] * c[3][1] +
           c[0][3] * c[1][0] * c[2][2] * c[3][1] - c[0][0] * c[1][3] * c[2][2] * c[3][1] -
           c[0][2] * c[1][0] * c[2][3] * c[3][1] + c[0][0] * c[1][2] * c[2][3] * c[3][1] +
           c[0][3] * c[1][1] * c[2][0] * c[3][2] - c[0][1] * c[1][3] * c[2][0] * c[3][2] -
           c[0][3] * c[1][0] * c[2][1] * c[3][2] + c[0][0] * c[1][3] * c[2][1] * c[3][2] +
           c[0][1] * c[1][0] * c[2][3] * c[3][2] - c[0][0] * c[1][1] * c[2][3] * c[3][2] -
           c[0][2] * c[1][1] * c[2][0] * c[3][3] + c[0][1] * c[1][2] * c[2][0] * c[3][3] +
           c[0][2] * c[1][0] * c[2][1] * c[3][3] - c[0][0] * c[1][2] * c[2][1] * c[3][3] -
           c[0][1] * c[1][0] * c[2][2] * c[3][3] + c[0][0] * c[1][1] * c[2][2] * c[3][3];
}

Matrix4f Matrix4f::inverted() const {
    Matrix4f result;  // the identity for a singular matrix
    // No failure is reported to the caller, so a singular matrix simply behaves as the identity
    // from here on.
    Orvo::invertMatrix16(x, result.x);
    return result;
}

Matrix4f Matrix4f::transposed() const {
    Matrix4f m;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) m.c[col][row] = c[row][col];
    return m;
}

void Matrix4f::decompose(Vec3f& trans, Vec3f& rot, Vec3f& scale) const {
    trans = Vec3f(c[3][0], c[3][1], c[3][2]);
    // Scale is the length of each of the first three columns, which is right as long as the matrix
    // has no shear.
    scale.x = std::sqrt(c[0][0] * c[0][0] + c[0][1] * c[0][1] + c[0][2] * c[0][2]);
    scale.y = std::sqrt(c[1][0] * c[1][0] + c[1][1] * c[1][1] + c[1][2] * c[1][2]);
    scale.z = std::sqrt(c[2][0] * c[2][0] + c[2][1] * c[2][1] + c[2][2] * c[2][2]);
    // The angles need a division by the scale, so with a zero scale rot keeps the caller's values
    // while trans and scale are already set.
    if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f) return;
    // Lengths cannot show a mirrored axis, and the matrix does not tell which one it was; the sign
    // is put on x by convention.
    if (determinant() < 0.0f) scale.x = -scale.x;

    // Rounding can push the sine a hair past 1.
    const float sinX = std::max(-1.0f, std::min(1.0f, -c[2][1] / scale.z));
    rot.x = std::asin(sinX);
    const float f = std::fabs(c[2][1] / scale.z);
    // Within about 2.6 degrees of a quarter turn about x, the y and z turns share an axis and
    // cannot be told apart: y is set to 0 and z takes the whole turn.
    if (f > 0.999f && f < 1.001f) {
        rot.y = 0.0f;
        rot.z = std::atan2(-c[1][0] / scale.y, c[0][0] / scale.x);
    } else {
        rot.y = std::atan2(c[2][0] / scale.z, c[2][2] / scale.z);
        rot.z = std::atan2(c[0][1] / scale.x, c[1][1] / scale.y);
    }
}

// Follows the corner order of Frustum, with the larger z first. An index above 7 gives a default
// vector and does not wrap.
Vec3f BoundingBox::getCorner(unsigned index) const {
    switch (index) {
        case 0:
            return Vec3f(min.x, min.y, max.z);
        case 1:
            return Vec3f(max.x, min.y, max.z);
        case 2:
            return Vec3f(max.x, max.y, max.z);
        case 3:
            return Vec3f(min.x, max.y, max.z);
        case 4:
            return Vec3f(min.x, min.y, min.z);
        case 5:
            return Vec3f(max.x, min.y, min.z);
        case 6:
            return Vec3f(max.x, max.y, min.z);
        case 7:
            return Vec3f(min.x, max.y, min.z);
        default:
            return Vec3f();
    }
}

void BoundingBox::transform(const Matrix4f& m) {
    Vec3f newMin(m.c[3][0], m.c[3][1], m.c[3][2]);
    Vec3f newMax = newMin;
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j) {
            // Each matrix entry adds its smaller product to the new minimum and its larger one to
            // the maximum, which bounds all eight turned corners without computing them. For the
            // range -1 to 2 and entry -3 the products are 3 and -6, so -6 goes to the minimum. The
            // old min and max are read throughout, so they are replaced only after the loops.
            const float a = min[j] * m.c[j][i];
            const float b = max[j] * m.c[j][i];
            newMin[i] += std::min(a, b);
            newMax[i] += std::max(a, b);
        }
    }
    min = newMin;
    max = newMax;
}

bool rayTriangleIntersection(const Vec3f& rayOrig, const Vec3f& rayDir, const Vec3f& vert0, const Vec3f& vert1,
                             const Vec3f& vert2, Vec3f& intsPoint) {
    const Vec3f edge1 = vert1 - vert0;
    const Vec3f edge2 = vert2 - vert0;
    const Vec3f pvec = rayDir.cross(edge2);
    const float det = edge1.dot(pvec);
    // A determinant near 0 means the ray runs parallel to the triangle. Either sign passes, so
    // both faces can be hit.
    if (det > -Math_Epsilon && det < Math_Epsilon) return false;
    const float invDet = 1.0f / det;

    const Vec3f tvec = rayOrig - vert0;
    // u and v are the hit's weights along edge1 and edge2; the point is in the triangle when
    // neither is negative and their sum is at most 1.
    const float u = tvec.dot(pvec) * invDet;
    if (u < 0.0f || u > 1.0f) return false;

    const Vec3f qvec = tvec.cross(edge1);
    const float v = rayDir.dot(qvec) * invDet;
    if (v < 0.0f || u + v > 1.0f) return false;

    const float t = edge2.dot(qvec) * invDet;
    // Written before the last two checks, so intsPoint may have changed even when the result is
    // false.
    intsPoint = rayOrig + rayDir * t;

    const Vec3f toHit = intsPoint - rayOrig;
    if (toHit.dot(rayDir) < 0.0f) return false;
    // A direction of (0, 0, -10) reaches hits up to 10 units away; direction vectors must not be
    // normalised unless a reach of 1 is meant.
    if (toHit.length() > rayDir.length()) return false;
    return true;
}

bool rayAABBIntersection(const Vec3f& rayOrig, const Vec3f& rayDir, const Vec3f& mins, const Vec3f& maxs) {
    float lmin = -INFINITY;
    float lmax = INFINITY;
    for (unsigned axis = 0; axis < 3; ++axis) {
        if (rayDir[axis] == 0.0f) {
            // Parallel to this slab: inside it everywhere or nowhere.
            if (rayOrig[axis] < mins[axis] || rayOrig[axis] > maxs[axis]) return false;
            continue;
        }
        // Entry and exit are measured in lengths of rayDir: from 0 with direction 10, a slab from
        // 2 to 4 gives 0.2 and 0.4. A negative direction swaps them, hence the min and max below.
        const float l1 = (mins[axis] - rayOrig[axis]) / rayDir[axis];
        const float l2 = (maxs[axis] - rayOrig[axis]) / rayDir[axis];
        lmin = std::max(lmin, std::min(l1, l2));
        lmax = std::min(lmax, std::max(l1, l2));
    }
    // The ray hits if the latest entry is not after the earliest exit; a negative exit means the
    // box is behind the origin.
    if (!(lmax >= 0.0f && lmax >= lmin)) return false;

    // The segment's own box must overlap the box on every axis.
    const Vec3f rayDest = rayOrig + rayDir;
    // The slab test has no upper limit, so this catches boxes past the end: with direction 10 and
    // a box from 12 to 14, segMax 10 is not above 12. Merely touching a face does not count.
    for (unsigned axis = 0; axis < 3; ++axis) {
        const float segMin = std::min(rayOrig[axis], rayDest[axis]);
        const float segMax = std::max(rayOrig[axis], rayDest[axis]);
        if (!(segMin < maxs[axis] && segMax > mins[axis])) return false;
    }
    return true;
}

}  // namespace Heron3D
