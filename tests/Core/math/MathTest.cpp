/*
 * Checks the math types against results worked out by hand and by round trips, such as building a
 * matrix from parts and decomposing it again. Comparisons go through two helpers with a tolerance,
 * one for vectors and one for rotations. The rotation cases also fix the conventions the other
 * code relies on: a right-handed turn about an axis, angles in radians and column vectors
 * multiplied from the right.
 */
#include "Core/math/Math.h"

#include <gtest/gtest.h>

using namespace Orvo;

namespace {
void expectNear(const vec3& a, const vec3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
// Equal up to the sign of the quaternion.
void expectSameRotation(const quat& a, const quat& b, float eps = 1e-5f) {
    // A quaternion and its negation describe the same rotation, so a negative dot product flips b
    // before the components are compared.
    float s = (a.dot(b) < 0) ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, s * b.x, eps);
    EXPECT_NEAR(a.y, s * b.y, eps);
    EXPECT_NEAR(a.z, s * b.z, eps);
    EXPECT_NEAR(a.w, s * b.w, eps);
}
}  // namespace

TEST(Math, QuarterTurnAboutYMapsXToMinusZ) {
    matrix4 m(quat(vec3(0, 1, 0), kPi / 2));
    expectNear(m * vec3(1, 0, 0), vec3(0, 0, -1));
    expectNear(quat(vec3(0, 1, 0), kPi / 2) * vec3(1, 0, 0), vec3(0, 0, -1));
}

TEST(Math, EulerAnglesComposeYawPitchRoll) {
    expectSameRotation(quat(0, kPi / 2, 0), quat(vec3(0, 1, 0), kPi / 2));
    const float a = 0.3f, b = -1.1f, c = 2.0f;
    // The rightmost factor acts first: roll about Z, then pitch about X, then yaw about Y.
    quat expected = quat(vec3(0, 1, 0), b) * quat(vec3(1, 0, 0), a) * quat(vec3(0, 0, 1), c);
    expectSameRotation(quat(a, b, c), expected);
}

TEST(Math, ComposeAndDecomposeRoundTrip) {
    // The half turns have a w of about zero, where a matrix-to-quaternion conversion that divides
    // by w would break down.
    const quat rotations[] = {quat(), quat(vec3(1, 2, 3), 0.7f), quat(vec3(0, 1, 0), kPi),
                              quat(vec3(1, 0, 0), kPi), quat(vec3(0, 0, 1), kPi), quat(vec3(1, 1, 0), 3.0f)};
    for (const quat& r : rotations) {
        matrix4 m(r, vec3(1, 2, 3), vec3(2, 3, 4));
        quat qr;
        vec3 t, s;
        m.decompose(qr, t, s);
        expectNear(t, vec3(1, 2, 3));
        expectNear(s, vec3(2, 3, 4), 1e-4f);
        expectSameRotation(qr, r, 1e-4f);
    }
}

TEST(Math, DecomposeToAnglesRoundTripAndClampsAtThePoles) {
    matrix4 m(quat(0.4f, -0.8f, 0.25f), vec3(0, 0, 0), vec3(1, 1, 1));
    ypr angles;
    vec3 t, s;
    m.decompose(angles, t, s);
    EXPECT_NEAR(angles.pitch, 0.4f, 1e-4f);
    EXPECT_NEAR(angles.yaw, -0.8f, 1e-4f);
    EXPECT_NEAR(angles.roll, 0.25f, 1e-4f);
    // Straight up: the sine of the pitch may round past 1; the result must stay a number.
    matrix4 up(quat(kPi / 2, 0.0f, 0.3f), vec3(0, 0, 0), vec3(1.0000001f, 1, 1));
    up.decompose(angles, t, s);
    EXPECT_FALSE(std::isnan(angles.pitch));
    EXPECT_NEAR(std::fabs(angles.pitch), kPi / 2, 1e-3f);
}

TEST(Math, ZeroScaleColumnLeavesRotationAlone) {
    matrix4 m;
    m[0] = m[1] = m[2] = 0;
    // Deliberately not a unit quaternion, so any write by decompose would show in the exact
    // comparison.
    quat q(0.1f, 0.2f, 0.3f, 0.4f);
    vec3 t, s;
    m.decompose(q, t, s);
    EXPECT_EQ(q, quat(0.1f, 0.2f, 0.3f, 0.4f));
    ypr a(1, 2, 3);
    m.decompose(a, t, s);
    EXPECT_EQ(a.yaw, 1);
}

TEST(Math, ProductAndInverse) {
    matrix4 a(quat(vec3(0, 1, 1), 0.5f), vec3(3, -2, 1), vec3(1, 2, 0.5f));
    matrix4 i = a * a.inverted();
    // Indices 0, 5, 10 and 15 form the diagonal of the 4x4 matrix.
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(i[k], (k % 5 == 0) ? 1.0f : 0.0f, 1e-5f);
    // The scales multiply to 1 * 2 * 0.5 = 1; rotation and translation do not change the
    // determinant.
    EXPECT_NEAR(a.determinant(), 1.0f, 1e-4f);
    matrix4 t;
    t.setTranslation(1, 2, 3);
    matrix4 r;
    r.setRotation(vec3(0, 1, 0), kPi / 2);
    expectNear((t * r) * vec3(1, 0, 0), vec3(1, 2, 2));  // rotation applied first
}

TEST(Math, SlerpTakesTheShorterArc) {
    quat q(vec3(1, 1, 0), 0.8f);
    quat neg(-q.x, -q.y, -q.z, -q.w);
    expectSameRotation(Slerp(q, neg, 0.5f), q);
    quat a, b(vec3(0, 0, 1), kPi / 2);
    expectSameRotation(Slerp(a, b, 0.5f), quat(vec3(0, 0, 1), kPi / 4));
    // At the midpoint, normalized linear blending agrees with the spherical one by symmetry.
    expectSameRotation(Nlerp(a, b, 0.5f), quat(vec3(0, 0, 1), kPi / 4));
}

TEST(Math, BoxUnion) {
    bbox b(vec3(0, 0, 0), vec3(1, 1, 1));
    // Along x the boxes span -1..1 and 2..4, so the union spans -1..4: center 1.5, half size 2.5.
    b.add(vec3(3, 0, 0), vec3(1, 1, 1));
    expectNear(b.center, vec3(1.5f, 0, 0));
    expectNear(b.half, vec3(2.5f, 1, 1));
}

TEST(Math, Distances) {
    EXPECT_NEAR(RayPointDist(vec3(0, 0, 0), vec3(1, 0, 0), vec3(5, 3, 0)), 3.0f, 1e-5f);
    EXPECT_NEAR(RayPointDist(vec3(0, 0, 0), vec3(1, 0, 0), vec3(-4, 3, 0)), 5.0f, 1e-5f);  // behind the origin
    // Crossing segment above the ray, parallel segment, segment behind the ray.
    EXPECT_NEAR(RayLineDist(vec3(0, 0, 0), vec3(1, 0, 0), vec3(5, 2, -1), vec3(5, 2, 1)), 2.0f, 1e-5f);
    EXPECT_NEAR(RayLineDist(vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 0, 3), vec3(4, 0, 3)), 3.0f, 1e-5f);
    // The segment crosses the ray's line at x = -3, so the nearest ray point is the origin, 3
    // away.
    EXPECT_NEAR(RayLineDist(vec3(0, 0, 0), vec3(1, 0, 0), vec3(-3, 0, -4), vec3(-3, 0, 4)), 3.0f, 1e-5f);
    EXPECT_NEAR(PointLineDist(vec2(0, 1), vec2(-1, 0), vec2(1, 0)), 1.0f, 1e-6f);
    // A segment of zero length counts as a point, giving the 3-4-5 distance.
    EXPECT_NEAR(PointLineDist(vec2(3, 4), vec2(0, 0), vec2(0, 0)), 5.0f, 1e-6f);
    // The nearest point is the end (1, 0); an endless line would give 0.
    EXPECT_NEAR(PointLineDist(vec2(4, 0), vec2(-1, 0), vec2(1, 0)), 3.0f, 1e-6f);
}
