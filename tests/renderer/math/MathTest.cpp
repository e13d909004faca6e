// The renderer's vectors, quaternions, matrices, boxes and ray tests.
#include "renderer/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Heron3D;

namespace {

const float kPi = 3.14159265358979f;

void expectNear(const Vec3f& a, const Vec3f& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Compares the sixteen elements one by one, and the message names the element that is off.
void expectNear(const Matrix4f& a, const Matrix4f& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.x[i], b.x[i], tolerance) << "element " << i;
}

TEST(MathTest, VectorBasics) {
    const Vec3f a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, Vec3f(5, 7, 9));
    EXPECT_EQ(b - a, Vec3f(3, 3, 3));
    EXPECT_EQ(-a, Vec3f(-1, -2, -3));
    EXPECT_FLOAT_EQ(a.dot(b), 32.0f);
    EXPECT_EQ(Vec3f(1, 0, 0).cross(Vec3f(0, 1, 0)), Vec3f(0, 0, 1));
    EXPECT_FLOAT_EQ(Vec3f(3, 4, 0).length(), 5.0f);
    // EXPECT_EQ goes through Vec3f's operator==, which allows a small difference per component, so
    // the rounded 0.6 and 0.8 still match.
    EXPECT_EQ(Vec3f(3, 4, 0).normalized(), Vec3f(0.6f, 0.8f, 0));
    EXPECT_EQ(a.lerp(b, 0.5f), Vec3f(2.5f, 3.5f, 4.5f));
    // These two lines bound that tolerance: a difference of 5e-7 is equal, one of 1e-5 is not.
    // Code that needs exact equality can't use ==.
    EXPECT_TRUE(Vec3f(1, 1, 1) == Vec3f(1 + 5e-7f, 1, 1));
    EXPECT_FALSE(Vec3f(1, 1, 1) == Vec3f(1 + 1e-5f, 1, 1));
    Vec3f c = a;
    c += b;
    EXPECT_EQ(c, Vec3f(5, 7, 9));
}

// A positive quarter turn about y takes +x to -z. Vectors stand on the right of the matrix, so in
// the product below the z turn reaches the vector first and the y turn last.
TEST(MathTest, EulerQuaternionThroughMatrix) {
    const Matrix4f m(Quaternion(0.0f, kPi / 2, 0.0f));
    expectNear(m * Vec3f(1, 0, 0), Vec3f(0, 0, -1));
    // Y, then X, then Z from the left: the quaternion equals the matrix product.
    const float ex = 0.3f, ey = -0.7f, ez = 1.1f;
    const Matrix4f composed =
        Matrix4f(Quaternion(0, ey, 0)) * Matrix4f(Quaternion(ex, 0, 0)) * Matrix4f(Quaternion(0, 0, ez));
    expectNear(Matrix4f(Quaternion(ex, ey, ez)), composed);
}

TEST(MathTest, QuaternionProductInverseAndNlerp) {
    const Quaternion q(0.3f, -0.2f, 0.5f);
    const Quaternion r(-1.0f, 0.4f, 0.25f);
    // q * r turns by r first and then by q, the same order as the matrices.
    expectNear(Matrix4f(q * r), Matrix4f(q) * Matrix4f(r));

    const Quaternion identity = q * q.inverted();
    EXPECT_NEAR(identity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(identity.w, 1.0f, 1e-6f);
    // A zero quaternion has no inverse; the result is zero again, where a plain division by its
    // squared length would give NaN.
    const Quaternion zero = Quaternion(0, 0, 0, 0).inverted();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.w, 0.0f);

    // q and -q are the same rotation: the shorter arc gives q back.
    const Quaternion negQ(-q.x, -q.y, -q.z, -q.w);
    // Without the change of sign for the shorter arc, q and -q would cancel to zero halfway and
    // leave nothing to normalise.
    const Quaternion half = q.nlerp(negQ, 0.5f);
    EXPECT_TRUE(half == q);
    const Quaternion end = Quaternion(0, 0, 0, 1).nlerp(q, 1.0f);
    EXPECT_TRUE(end == q);
}

// translate, scale and rotate multiply from the left. (1, 1, 1) is doubled to (2, 2, 2) and then
// moved to (3, 2, 2); multiplied from the right, the move would be doubled as well and x would be
// 4. The later scale by 3 in y likewise acts on the moved point and gives 6.
TEST(MathTest, TransformsApplyAfterTheExistingOne) {
    Matrix4f m = Matrix4f::ScaleMat(2, 2, 2);
    m.translate(1, 0, 0);
    expectNear(m * Vec3f(1, 1, 1), Vec3f(3, 2, 2));
    m.scale(1, 3, 1);
    expectNear(m * Vec3f(1, 1, 1), Vec3f(3, 6, 2));
    Matrix4f r;
    r.rotate(0, kPi / 2, 0);
    expectNear(r * Vec3f(1, 0, 0), Vec3f(0, 0, -1));
    expectNear(r.mult33Vec(Vec3f(1, 0, 0)), Vec3f(0, 0, -1));
    const Vec4f w = Matrix4f::TransMat(1, 2, 3) * Vec4f(1, 1, 1, 0);
    EXPECT_FLOAT_EQ(w.x, 1.0f);  // a direction ignores the translation
    EXPECT_FLOAT_EQ(w.w, 0.0f);
}

// fastMult43 matches the full product only while both operands have the bottom row 0 0 0 1, as
// products of translations, rotations and scales do. A projection matrix does not qualify.
TEST(MathTest, FastMult43MatchesTheFullProductForAffineMatrices) {
    const Matrix4f a =
        Matrix4f::TransMat(1, -2, 3) * Matrix4f::RotMat(0.2f, 0.4f, -0.6f) * Matrix4f::ScaleMat(2, 1, 0.5f);
    const Matrix4f b = Matrix4f::TransMat(-4, 0, 2) * Matrix4f::RotMat(-1.0f, 0.1f, 0.3f);
    Matrix4f dst;
    Matrix4f::fastMult43(dst, a, b);
    expectNear(dst, a * b);
    Matrix4f::fastMult43(dst, a, a);  // dst may be used as an operand's copy
    expectNear(dst, a * a);
}

TEST(MathTest, InverseAndDeterminant) {
    const Matrix4f m = Matrix4f::TransMat(1, 2, 3) * Matrix4f::RotMat(0.3f, 0.2f, 0.1f) * Matrix4f::ScaleMat(2, 3, 4);
    // Rotation and translation leave the determinant alone, so it is the product of the scales: 2
    // * 3 * 4 = 24.
    EXPECT_NEAR(m.determinant(), 24.0f, 1e-3f);
    expectNear(m * m.inverted(), Matrix4f(), 1e-5f);
    expectNear(m.inverted().inverted(), m, 1e-4f);
    // Singular: the identity.
    expectNear(Matrix4f::ScaleMat(0, 1, 1).inverted(), Matrix4f());
}

TEST(MathTest, DecomposeRoundTrips) {
    struct Case {
        Vec3f trans, rot, scale;
    };
    // The parts come back only if the matrix was built as translation * rotation * scale. The x
    // angles stay within a quarter turn either way, because beyond that another set of angles
    // describes the same rotation. The second case is a mirror, which could also be read as a flip
    // of y plus a half turn about z; the test pins the sign to the x scale.
    const Case cases[] = {
        {{1, 2, 3}, {0.3f, 0.2f, 0.1f}, {2, 3, 4}},
        {{0, 0, 0}, {0, 0, 0}, {-1, 1, 1}},
        {{-5, 0.5f, 9}, {-1.2f, 2.5f, -0.4f}, {1, 1, 1}},
        {{0, 0, 0}, {0.4f, -0.3f, 3.0f}, {0.5f, 0.25f, 8}},
    };
    for (const Case& c : cases) {
        const Matrix4f m = Matrix4f::TransMat(c.trans.x, c.trans.y, c.trans.z) *
                           Matrix4f::RotMat(c.rot.x, c.rot.y, c.rot.z) *
                           Matrix4f::ScaleMat(c.scale.x, c.scale.y, c.scale.z);
        Vec3f t, r, s;
        m.decompose(t, r, s);
        expectNear(t, c.trans, 1e-5f);
        expectNear(s, c.scale, 1e-5f);
        expectNear(r, c.rot, 1e-4f);
    }
}

TEST(MathTest, DecomposeEdgeCases) {
    // A zero first column leaves the rotation untouched.
    Matrix4f m = Matrix4f::ScaleMat(0, 1, 1);
    // The rotation starts with values decompose would not produce here, to show that it is not
    // written. A caller has to set it beforehand if the matrix may have a zero first column.
    Vec3f t, r(7, 8, 9), s;
    m.decompose(t, r, s);
    EXPECT_EQ(r, Vec3f(7, 8, 9));
    EXPECT_EQ(s.x, 0.0f);

    // A sine a hair beyond 1 from rounding still gives a finite angle.
    Matrix4f gimbal = Matrix4f::RotMat(kPi / 2, 0, 0);
    // c is indexed by column, then row, and this element holds minus the sine of the x angle. A
    // plain asin of a value past 1 returns NaN. With x at a quarter turn, y and z turn about the
    // same axis, so y is reported as 0.
    gimbal.c[2][1] = -1.0000005f;
    gimbal.decompose(t, r, s);
    EXPECT_TRUE(std::isfinite(r.x));
    EXPECT_TRUE(std::isfinite(r.z));
    EXPECT_EQ(r.y, 0.0f);
}

TEST(MathTest, BoxCornersAndTransform) {
    BoundingBox box;
    box.min = Vec3f(-1, -2, -3);
    box.max = Vec3f(1, 2, 3);
    // Corner 0 is at the smallest x and y but the largest z; corner 6 lies on the far side, at the
    // smallest z. An index past 7 gives the zero vector.
    EXPECT_EQ(box.getCorner(0), Vec3f(-1, -2, 3));
    EXPECT_EQ(box.getCorner(2), Vec3f(1, 2, 3));
    EXPECT_EQ(box.getCorner(6), Vec3f(1, 2, -3));
    EXPECT_EQ(box.getCorner(8), Vec3f(0, 0, 0));

    BoundingBox unit;
    unit.min = Vec3f(-1, -1, -1);
    unit.max = Vec3f(1, 1, 1);
    // The result is again an axis-aligned box, so it grows: at 45° the half size in x and z is cos
    // + sin = √2, while y stays 1.
    unit.transform(Matrix4f::RotMat(0, kPi / 4, 0));
    const float r2 = std::sqrt(2.0f);
    expectNear(unit.min, Vec3f(-r2, -1, -r2));
    expectNear(unit.max, Vec3f(r2, 1, r2));

    BoundingBox moved = box;
    // A negative scale swaps the ends: x = -1 goes to 12 and x = 1 to 8, and min and max must
    // still come out in order.
    moved.transform(Matrix4f::TransMat(10, 0, 0) * Matrix4f::ScaleMat(-2, 1, 1));
    expectNear(moved.min, Vec3f(8, -2, -3));
    expectNear(moved.max, Vec3f(12, 2, 3));
}

// The direction is a segment, not just a heading, and its length limits the reach: from z = 1 a
// direction of (0, 0, -1) ends exactly on the triangle.
TEST(MathTest, RayTriangle) {
    const Vec3f p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    Vec3f hit;
    // Hit exactly at the segment's end counts.
    EXPECT_TRUE(rayTriangleIntersection(Vec3f(0.25f, 0.25f, 1), Vec3f(0, 0, -1), p0, p1, p2, hit));
    expectNear(hit, Vec3f(0.25f, 0.25f, 0));
    // 1.0001 of the segment's length away: no hit.
    EXPECT_FALSE(rayTriangleIntersection(Vec3f(0.25f, 0.25f, 1.0001f), Vec3f(0, 0, -1), p0, p1, p2, hit));
    // Behind the origin.
    EXPECT_FALSE(rayTriangleIntersection(Vec3f(0.25f, 0.25f, -1), Vec3f(0, 0, -1), p0, p1, p2, hit));
    // Parallel to the plane.
    EXPECT_FALSE(rayTriangleIntersection(Vec3f(0.25f, 0.25f, 0), Vec3f(1, 0, 0), p0, p1, p2, hit));
    // Back faces count too.
    EXPECT_TRUE(rayTriangleIntersection(Vec3f(0.25f, 0.25f, -1), Vec3f(0, 0, 2), p0, p1, p2, hit));
    // Outside the triangle.
    EXPECT_FALSE(rayTriangleIntersection(Vec3f(0.75f, 0.75f, 1), Vec3f(0, 0, -2), p0, p1, p2, hit));
}

TEST(MathTest, RayBox) {
    const Vec3f mins(-1, -1, -1), maxs(1, 1, 1);
    struct Case {
        Vec3f orig, dir;
        bool hit;
    };
    // Here too the direction's length is the reach: from x = -5 a length of 3 stops at -2, short
    // of the face at -1. Zero components need care, since dividing by them would give infinity or
    // NaN.
    const Case cases[] = {
        {{-5, 0, 0}, {10, 0, 0}, true},      // through the middle, two zero direction components
        {{-5, 0, 0}, {3, 0, 0}, false},      // ends before the box
        {{-5, 2, 0}, {10, 0, 0}, false},     // parallel slab outside
        {{0, 0, 0}, {0, 0, 0}, true},        // a point inside
        {{5, 5, 5}, {-10, -10, -10}, true},  // the diagonal
        {{5, 0, 0}, {10, 0, 0}, false},      // pointing away
        {{-5, 1, 0}, {10, 0, 0}, false},     // grazing a face: not a strict overlap
    };
    // The cases carry no names, so the message prints the ray to tell which one failed.
    for (const Case& c : cases) {
        EXPECT_EQ(rayAABBIntersection(c.orig, c.dir, mins, maxs), c.hit)
            << "origin " << c.orig.x << "," << c.orig.y << "," << c.orig.z << " dir " << c.dir.x << "," << c.dir.y
            << "," << c.dir.z;
    }
}

}  // namespace
