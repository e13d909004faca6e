// The renderer's own math values: vectors, quaternions, column-major 4x4
// matrices and axis-aligned boxes (radians throughout), and the ray tests
// that picking and mesh intersection use.
#pragma once

#include <cmath>

namespace Heron3D {

const float Math_Epsilon = 1.0e-6f;

struct Vec3f {
    float x, y, z;

    Vec3f() : x(0.0f), y(0.0f), z(0.0f) {}
    Vec3f(float x, float y, float z) : x(x), y(y), z(z) {}

    float& operator[](unsigned index) { return *(&x + index); }
    float operator[](unsigned index) const { return *(&x + index); }

    // Equal within 1e-6 per component.
    bool operator==(const Vec3f& v) const {
        return std::fabs(x - v.x) < Math_Epsilon && std::fabs(y - v.y) < Math_Epsilon &&
               std::fabs(z - v.z) < Math_Epsilon;
    }
    bool operator!=(const Vec3f& v) const { return !(*this == v); }

    Vec3f operator-() const { return Vec3f(-x, -y, -z); }
    Vec3f operator+(const Vec3f& v) const { return Vec3f(x + v.x, y + v.y, z + v.z); }
    Vec3f operator-(const Vec3f& v) const { return Vec3f(x - v.x, y - v.y, z - v.z); }
    Vec3f operator*(float f) const { return Vec3f(x * f, y * f, z * f); }
    Vec3f operator/(float f) const { return Vec3f(x / f, y / f, z / f); }
    Vec3f& operator+=(const Vec3f& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vec3f& operator-=(const Vec3f& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vec3f& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }

    float dot(const Vec3f& v) const { return x * v.x + y * v.y + z * v.z; }
    Vec3f cross(const Vec3f& v) const { return Vec3f(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // Divides by the length (no check for zero length).
    Vec3f normalized() const {
        const float invLen = 1.0f / length();
        return Vec3f(x * invLen, y * invLen, z * invLen);
    }
    void normalize() {
        const float invLen = 1.0f / length();
        x *= invLen;
        y *= invLen;
        z *= invLen;
    }
    Vec3f lerp(const Vec3f& v, float f) const { return Vec3f(x + (v.x - x) * f, y + (v.y - y) * f, z + (v.z - z) * f); }
};

struct Vec4f {
    float x, y, z, w;

    Vec4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    Vec4f(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    explicit Vec4f(const Vec3f& v, float w = 1.0f) : x(v.x), y(v.y), z(v.z), w(w) {}

    float& operator[](unsigned index) { return *(&x + index); }
    float operator[](unsigned index) const { return *(&x + index); }

    Vec4f operator+(const Vec4f& v) const { return Vec4f(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vec4f operator-(const Vec4f& v) const { return Vec4f(x - v.x, y - v.y, z - v.z, w - v.w); }
    Vec4f operator*(float f) const { return Vec4f(x * f, y * f, z * f, w * f); }
    Vec3f xyz() const { return Vec3f(x, y, z); }
};

struct Quaternion {
    float x, y, z, w;

    Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    // From Euler angles in radians: Y, then X, then Z from the left (qy * qx * qz).
    Quaternion(float eulerX, float eulerY, float eulerZ);

    // The Hamilton product.
    Quaternion operator*(const Quaternion& q) const {
        return Quaternion(y * q.z - z * q.y + q.x * w + x * q.w, z * q.x - x * q.z + q.y * w + y * q.w,
                          x * q.y - y * q.x + q.z * w + z * q.w, w * q.w - (x * q.x + y * q.y + z * q.z));
    }
    bool operator==(const Quaternion& q) const {
        return std::fabs(x - q.x) < Math_Epsilon && std::fabs(y - q.y) < Math_Epsilon &&
               std::fabs(z - q.z) < Math_Epsilon && std::fabs(w - q.w) < Math_Epsilon;
    }

    // Normalised linear interpolation along the shorter arc.
    Quaternion nlerp(const Quaternion& q, float t) const;
    // (-x, -y, -z, w) / |q|^2; all zero when |q|^2 is not positive.
    Quaternion inverted() const;
};

struct Matrix4f {
    union {
        float c[4][4];  // column, row
        float x[16];
    };

    // The identity.
    Matrix4f() { identity(); }
    explicit Matrix4f(const float* floatArray16) {
        for (int i = 0; i < 16; ++i) x[i] = floatArray16[i];
    }
    // The rotation of a unit quaternion.
    explicit Matrix4f(const Quaternion& q);

    void identity() {
        // Written out: the loop's index test is not folded away at -O2, and every node and
        // box transform starts from here.
        x[0] = 1.0f, x[1] = 0.0f, x[2] = 0.0f, x[3] = 0.0f;
        x[4] = 0.0f, x[5] = 1.0f, x[6] = 0.0f, x[7] = 0.0f;
        x[8] = 0.0f, x[9] = 0.0f, x[10] = 1.0f, x[11] = 0.0f;
        x[12] = 0.0f, x[13] = 0.0f, x[14] = 0.0f, x[15] = 1.0f;
    }

    static Matrix4f TransMat(float tx, float ty, float tz) {
        Matrix4f m;
        m.c[3][0] = tx;
        m.c[3][1] = ty;
        m.c[3][2] = tz;
        return m;
    }
    static Matrix4f ScaleMat(float sx, float sy, float sz) {
        Matrix4f m;
        m.c[0][0] = sx;
        m.c[1][1] = sy;
        m.c[2][2] = sz;
        return m;
    }
    // The rotation of the Euler quaternion (radians).
    static Matrix4f RotMat(float ex, float ey, float ez) { return Matrix4f(Quaternion(ex, ey, ez)); }

    // This x m (m applies first).
    Matrix4f operator*(const Matrix4f& m) const;
    // dst = m1 x m2 as affine matrices: bottom rows not read, dst's written as (0, 0, 0, 1).
    static void fastMult43(Matrix4f& dst, const Matrix4f& m1, const Matrix4f& m2);

    // A point: the upper 3x4 part times (x, y, z, 1), no division.
    Vec3f operator*(const Vec3f& v) const {
        return Vec3f(v.x * c[0][0] + v.y * c[1][0] + v.z * c[2][0] + c[3][0],
                     v.x * c[0][1] + v.y * c[1][1] + v.z * c[2][1] + c[3][1],
                     v.x * c[0][2] + v.y * c[1][2] + v.z * c[2][2] + c[3][2]);
    }
    Vec4f operator*(const Vec4f& v) const {
        return Vec4f(v.x * c[0][0] + v.y * c[1][0] + v.z * c[2][0] + v.w * c[3][0],
                     v.x * c[0][1] + v.y * c[1][1] + v.z * c[2][1] + v.w * c[3][1],
                     v.x * c[0][2] + v.y * c[1][2] + v.z * c[2][2] + v.w * c[3][2],
                     v.x * c[0][3] + v.y * c[1][3] + v.z * c[2][3] + v.w * c[3][3]);
    }
    // Directions and normals: the upper-left 3x3 part.
    Vec3f mult33Vec(const Vec3f& v) const {
        return Vec3f(v.x * c[0][0] + v.y * c[1][0] + v.z * c[2][0], v.x * c[0][1] + v.y * c[1][1] + v.z * c[2][1],
                     v.x * c[0][2] + v.y * c[1][2] + v.z * c[2][2]);
    }

    // Each applies after the existing transform (multiplies from the left).
    void translate(float tx, float ty, float tz) { *this = TransMat(tx, ty, tz) * *this; }
    void scale(float sx, float sy, float sz) { *this = ScaleMat(sx, sy, sz) * *this; }
    void rotate(float ex, float ey, float ez) { *this = RotMat(ex, ey, ez) * *this; }

    float determinant() const;
    // The adjugate divided by the determinant; the identity for a singular matrix.
    Matrix4f inverted() const;
    Matrix4f transposed() const;
    // Translation, Euler rotation (radians) and scale; the rotation is left
    // untouched when a scale is 0.
    void decompose(Vec3f& trans, Vec3f& rot, Vec3f& scale) const;
};

struct BoundingBox {
    Vec3f min, max;

    void clear() {
        min = Vec3f();
        max = Vec3f();
    }
    // Corners 0-3 at max.z, 4-7 at min.z, each left-bottom, right-bottom,
    // right-top, left-top; any other index gives (0, 0, 0).
    Vec3f getCorner(unsigned index) const;
    // The axis-aligned box around the transformed box.
    void transform(const Matrix4f& m);
    // Grows the box per component to include `b`.
    void makeUnion(const BoundingBox& b) {
        for (unsigned k = 0; k < 3; ++k) {
            if (b.min[k] < min[k]) min[k] = b.min[k];
            if (b.max[k] > max[k]) max[k] = b.max[k];
        }
    }
};

// Moeller-Trumbore without back-face culling; the ray is the segment from
// `rayOrig` to `rayOrig + rayDir`.
bool rayTriangleIntersection(const Vec3f& rayOrig, const Vec3f& rayDir, const Vec3f& vert0, const Vec3f& vert1,
                             const Vec3f& vert2, Vec3f& intsPoint);
// Whether the segment from `rayOrig` to `rayOrig + rayDir` meets the box.
bool rayAABBIntersection(const Vec3f& rayOrig, const Vec3f& rayDir, const Vec3f& mins, const Vec3f& maxs);

}  // namespace Heron3D
