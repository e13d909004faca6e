// Planes, frustum constructions and the culling tests.
#include "renderer/math/Frustum.h"

#include <gtest/gtest.h>

using namespace Heron3D;

namespace {

// Compares each component with an absolute tolerance, so callers pass a larger one for corners far
// from the origin.
void expectNear(const Vec3f& a, const Vec3f& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

BoundingBox makeBox(const Vec3f& min, const Vec3f& max) {
    BoundingBox b;
    b.min = min;
    b.max = max;
    return b;
}

// Perspective projection as the camera builds it.
Matrix4f perspective(float l, float r, float b, float t, float n, float f) {
    Matrix4f m;
    // A new Matrix4f is the identity, so its ones have to go first: x[15] must end as 0 for w to
    // be exactly -z.
    for (float& e : m.x) e = 0.0f;
    m.x[0] = 2 * n / (r - l);
    m.x[5] = 2 * n / (t - b);
    m.x[8] = (r + l) / (r - l);
    m.x[9] = (t + b) / (t - b);
    // With x[11] = -1 this maps z = -n to depth -1 and z = -f to depth 1. For n = 1, f = 50: at z
    // = -50 the sum is (2550 - 100) / 49 = 50, and divided by w = 50 it gives 1.
    m.x[10] = -(f + n) / (f - n);
    m.x[11] = -1;
    m.x[14] = -2 * f * n / (f - n);
    return m;
}

// Three points running counterclockwise seen from +z give a normal towards +z, and distances are
// positive on that side. The four-number form is scaled to a unit normal: (0, 0, 2, 4) is divided
// by 2, dist included.
TEST(FrustumTest, Planes) {
    const Plane p(Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0));
    expectNear(p.normal, Vec3f(0, 0, 1));
    EXPECT_FLOAT_EQ(p.dist, 0.0f);
    EXPECT_FLOAT_EQ(p.distToPoint(Vec3f(0, 0, 2)), 2.0f);

    const Plane q(0, 0, 2, 4);
    expectNear(q.normal, Vec3f(0, 0, 1));
    EXPECT_FLOAT_EQ(q.dist, 2.0f);
}

// The extents hold at the near plane and grow with depth: 1 at distance 1 becomes 10 at distance
// 10. Corner 2 is a near one and corner 4 a far one.
TEST(FrustumTest, ViewFrustumFromExtents) {
    Frustum f;
    f.buildViewFrustum(Matrix4f(), -1, 1, -1, 1, 1, 10);
    expectNear(f.getCorner(4), Vec3f(-10, -10, -10));
    expectNear(f.getCorner(2), Vec3f(1, 1, -1));
    expectNear(f.getPlane(Frustum::Near).normal, Vec3f(0, 0, 1));
    // A point's distance is normal · point + dist, so the plane z = -1 with normal +z has dist 1.
    EXPECT_NEAR(f.getPlane(Frustum::Near).dist, 1.0f, 1e-5f);
    EXPECT_GT(f.getPlane(Frustum::Near).distToPoint(f.getOrigin()), 0.0f);  // the apex is outside the near plane
    expectNear(f.getPlane(Frustum::Far).normal, Vec3f(0, 0, -1));

    // Every plane points outwards.
    const Vec3f inside(0, 0, -5);
    for (unsigned i = 0; i < 6; ++i) EXPECT_LT(f.getPlane(i).distToPoint(inside), 0.0f) << "plane " << i;

    // The largest z is -1, not 0: the box covers the eight corners and leaves out the apex.
    Vec3f mins, maxs;
    f.calcAABB(mins, maxs);
    expectNear(mins, Vec3f(-10, -10, -10));
    expectNear(maxs, Vec3f(10, 10, -1));
}

// The angle is the vertical one: tan(45°) * 1 gives a half height of 1, and aspect 2 makes the
// half width 2.
TEST(FrustumTest, FieldOfViewMatchesExtents) {
    Frustum a, b;
    const Matrix4f t = Matrix4f::TransMat(3, 1, -2) * Matrix4f::RotMat(0.1f, 0.5f, 0);
    a.buildViewFrustum(t, 90.0f, 2.0f, 1.0f, 100.0f);
    b.buildViewFrustum(t, -2, 2, -1, 1, 1.0f, 100.0f);
    for (unsigned i = 0; i < 8; ++i) expectNear(a.getCorner(i), b.getCorner(i), 1e-3f);
    expectNear(a.getOrigin(), Vec3f(3, 1, -2));
}

// The extents overload takes the camera's world transform, the matrix overload its inverse, the
// view matrix. Passing the same one to both would put the frustums in different places.
TEST(FrustumTest, MatrixFrustumMatchesExtents) {
    const Matrix4f camera = Matrix4f::TransMat(2, 0, 5) * Matrix4f::RotMat(0, 0.3f, 0);
    Frustum fromExtents, fromMatrices;
    fromExtents.buildViewFrustum(camera, -1, 1, -0.5f, 0.5f, 1, 50);
    fromMatrices.buildViewFrustum(camera.inverted(), perspective(-1, 1, -0.5f, 0.5f, 1, 50));
    expectNear(fromMatrices.getOrigin(), Vec3f(2, 0, 5));
    for (unsigned i = 0; i < 8; ++i) expectNear(fromMatrices.getCorner(i), fromExtents.getCorner(i), 2e-3f);
    for (unsigned i = 0; i < 6; ++i) {
        expectNear(fromMatrices.getPlane(i).normal, fromExtents.getPlane(i).normal, 1e-4f);
        EXPECT_NEAR(fromMatrices.getPlane(i).dist, fromExtents.getPlane(i).dist, 1e-3f) << "plane " << i;
    }
}

// The offsets are in plane order, left first, and are subtracted from dist, which moves an outward
// plane further out. At depth 10 the left edge is x = -10, so the point at -10.6 is 0.6 / √2 =
// 0.42 outside; an offset of 1 brings it to -0.58, inside.
TEST(FrustumTest, PlaneOffsetsWidenTheView) {
    const Matrix4f proj = perspective(-1, 1, -1, 1, 1, 100);
    Frustum plain, widened;
    plain.buildViewFrustum(Matrix4f(), proj);
    const float offsets[6] = {1, 0, 0, 0, 0, 0};
    widened.buildViewFrustum(Matrix4f(), proj, offsets);
    // A sphere just beyond the left edge at depth 10.
    const Vec3f leftOfView(-10.6f, 0, -10);
    EXPECT_TRUE(plain.cullSphere(leftOfView, 0.0f));
    EXPECT_FALSE(widened.cullSphere(leftOfView, 0.0f));
    EXPECT_NEAR(widened.getPlane(Frustum::Left).dist - plain.getPlane(Frustum::Left).dist, -1.0f, 1e-5f);
}

// The last two arguments are z coordinates, not distances: near is -1 and far is -10.
TEST(FrustumTest, BoxFrustum) {
    Frustum f;
    f.buildBoxFrustum(Matrix4f(), -1, 1, -2, 2, -1, -10);
    expectNear(f.getCorner(0), Vec3f(-1, -2, -1));
    expectNear(f.getCorner(6), Vec3f(1, 2, -10));
    const Vec3f inside(0, 0, -5);
    for (unsigned i = 0; i < 6; ++i) EXPECT_LT(f.getPlane(i).distToPoint(inside), 0.0f) << "plane " << i;
    EXPECT_FALSE(f.cullSphere(inside, 0.1f));
    // The centre lies 2 beyond the far plane, so a radius of 1 stays outside and 2.5 reaches in.
    EXPECT_TRUE(f.cullSphere(Vec3f(0, 0, -12), 1.0f));
    EXPECT_FALSE(f.cullSphere(Vec3f(0, 0, -12), 2.5f));
}

TEST(FrustumTest, CullingTable) {
    Frustum f;
    f.buildBoxFrustum(Matrix4f(), -1, 1, -1, 1, 1, -1);  // the cube -1..1
    struct Case {
        const char* what;
        Vec3f min, max;
        bool culled;
    };
    // Only a box wholly beyond some plane is culled; touching one at distance 0 keeps it. The
    // enclosing box has all its corners outside the cube, yet no single plane has them all on its
    // outer side.
    const Case boxes[] = {
        {"inside", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, false},
        {"straddling", {0.5f, -0.5f, -0.5f}, {3, 0.5f, 0.5f}, false},
        {"touching from outside", {1, -0.5f, -0.5f}, {2, 0.5f, 0.5f}, false},
        {"beyond the right", {1.01f, -0.5f, -0.5f}, {2, 0.5f, 0.5f}, true},
        {"below", {-0.5f, -5, -0.5f}, {0.5f, -2, 0.5f}, true},
        {"behind", {-0.5f, -0.5f, 2}, {0.5f, 0.5f, 3}, true},
        {"enclosing", {-9, -9, -9}, {9, 9, 9}, false},
    };
    for (const Case& c : boxes) EXPECT_EQ(f.cullBox(makeBox(c.min, c.max)), c.culled) << c.what;

    EXPECT_FALSE(f.cullSphere(Vec3f(1, 0, 0), 0.0f));  // a point on a plane is not culled
    EXPECT_TRUE(f.cullSphere(Vec3f(1.001f, 0, 0), 0.0f));
    // The centre is 0.5 outside and the radius 0.5, so the sphere just touches and is kept.
    EXPECT_FALSE(f.cullSphere(Vec3f(1.5f, 0, 0), 0.5f));
}

TEST(FrustumTest, FrustumAgainstFrustum) {
    Frustum view;
    view.buildViewFrustum(Matrix4f(), -1, 1, -1, 1, 1, 10);
    EXPECT_FALSE(view.cullFrustum(view));

    // The first box spans z -4 to -6, inside the view's -1 to -10. The second is moved to z 19 to
    // 21, behind the viewer.
    Frustum overlapping, separated;
    overlapping.buildBoxFrustum(Matrix4f(), -1, 1, -1, 1, -4, -6);
    separated.buildBoxFrustum(Matrix4f::TransMat(0, 0, 20), -1, 1, -1, 1, -1, 1);
    EXPECT_FALSE(view.cullFrustum(overlapping));
    EXPECT_TRUE(view.cullFrustum(separated));

    // A frustum that was never built has its corners at the origin rather than undefined values.
    const Frustum empty;
    EXPECT_EQ(empty.getCorner(3), Vec3f(0, 0, 0));
}

}  // namespace
