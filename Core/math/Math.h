// The engine's 3D values: vectors, quaternions, 4x4 matrices and boxes.
// matrix4 is column-major (element 4*c + r is row r of column c), translation
// in elements 12..14, points are column vectors; matrices from rotation,
// translation and scale are T * R * S. Quaternions are (x, y, z, w) with the
// Hamilton product: q1 * q2 applies q2 first.
#pragma once

#include <cmath>

namespace Orvo {

struct vec2 {
    float x = 0, y = 0;
    vec2() = default;
    vec2(float x_, float y_) : x(x_), y(y_) {}
    float length() const { return std::sqrt(x * x + y * y); }
    vec2 operator+(const vec2& o) const { return vec2(x + o.x, y + o.y); }
    vec2 operator-(const vec2& o) const { return vec2(x - o.x, y - o.y); }
    vec2 operator*(float s) const { return vec2(x * s, y * s); }
    float dot(const vec2& o) const { return x * o.x + y * o.y; }
};

struct vec3 {
    float x = 0, y = 0, z = 0;
    vec3() = default;
    vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // Divides by the length; a zero vector is not checked.
    void normalize() {
        float l = length();
        x /= l;
        y /= l;
        z /= l;
    }
    vec3 normalized() const {
        vec3 v = *this;
        v.normalize();
        return v;
    }
    vec3& operator+=(const vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    vec3& operator-=(const vec3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    vec3 operator+(const vec3& o) const { return vec3(x + o.x, y + o.y, z + o.z); }
    vec3 operator-(const vec3& o) const { return vec3(x - o.x, y - o.y, z - o.z); }
    vec3 operator-() const { return vec3(-x, -y, -z); }
    vec3 operator*(float s) const { return vec3(x * s, y * s, z * s); }
    vec3 operator/(float s) const { return vec3(x / s, y / s, z / s); }
    float dot(const vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    vec3 cross(const vec3& o) const { return vec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    bool operator==(const vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const vec3& o) const { return !(*this == o); }
};
inline vec3 operator*(float s, const vec3& v) { return v * s; }

struct vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    vec4() = default;
    vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    vec4(const vec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
};

// Yaw (about Y), pitch (about X), roll (about Z), radians.
struct ypr {
    float yaw = 0, pitch = 0, roll = 0;
    ypr() = default;
    ypr(float y_, float p_, float r_) : yaw(y_), pitch(p_), roll(r_) {}
};

// Plain float tuples: the value kinds of typed properties.
struct float2 {
    float x = 0, y = 0;
};
struct float3 {
    float x = 0, y = 0, z = 0;
};
struct float4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct quat {
    float x = 0, y = 0, z = 0, w = 1;
    quat() = default;
    quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Rotation about `axis` (normalised here) by `angle` radians.
    quat(const vec3& axis, float angle);
    // qY * qX * qZ: roll about Z first, then pitch about X, then yaw about Y.
    quat(float ax, float ay, float az);

    void normalize() {
        float l = std::sqrt(x * x + y * y + z * z + w * w);
        x /= l;
        y /= l;
        z /= l;
        w /= l;
    }
    float dot(const quat& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    quat conjugate() const { return quat(-x, -y, -z, w); }
    vec3 operator*(const vec3& v) const;
    bool operator==(const quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};
quat operator*(const quat& a, const quat& b);
quat Slerp(const quat& a, const quat& b, float t);
quat Nlerp(const quat& a, const quat& b, float t);

struct matrix4 {
    float m[16];

    matrix4() { setIdentity(); }
    explicit matrix4(const float* values) { setArray(values); }
    matrix4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
            float m10, float m11, float m12, float m13, float m14, float m15);
    explicit matrix4(const quat& rotation);
    matrix4(const quat& rotation, const vec3& translation, const vec3& scale);

    void setIdentity();
    void setArray(const float* values);
    void getArray(float* values) const;
    // Identity with this translation.
    void setTranslation(float x, float y, float z);
    // Pure rotation about `axis` (used as given) by `angle` radians.
    void setRotation(const vec3& axis, float angle);

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    float at(int row, int col) const { return m[4 * col + row]; }
    vec3 getTranslation() const { return vec3(m[12], m[13], m[14]); }

    matrix4 operator*(const matrix4& o) const;  // this * o: o applied first
    vec4 operator*(const vec4& v) const;
    vec3 operator*(const vec3& p) const;  // point, divided by w

    float determinant() const;
    // Cofactors over the determinant; a singular matrix gives identity.
    matrix4 inverted() const;

    // Inverse of the constructor from rotation, translation and scale.
    // A zero scale column leaves `rotation` (or `angles`) unchanged.
    void decompose(quat& rotation, vec3& translation, vec3& scale) const;
    void decompose(ypr& angles, vec3& translation, vec3& scale) const;
};

struct bbox {
    vec3 center;
    vec3 half;
    bbox() = default;
    bbox(const vec3& c, const vec3& h) : center(c), half(h) {}
    vec3 getMin() const { return center - half; }
    vec3 getMax() const { return center + half; }
    // Grows to the union of this box and the given one.
    void add(const vec3& centre, const vec3& halfExtents);
};

// Distance from `point` to the ray (unit `direction`), t clamped at 0.
float RayPointDist(const vec3& origin, const vec3& direction, const vec3& point);
// Distance between the ray (unit `direction`) and the segment a..b.
float RayLineDist(const vec3& origin, const vec3& direction, const vec3& a, const vec3& b);
// 2D distance from `point` to the segment a..b.
float PointLineDist(const vec2& point, const vec2& a, const vec2& b);

// Inverse of a 4x4 matrix of 16 floats by cofactors (the storage order does not
// matter); false, with `out` untouched, when the determinant is 0 or not finite.
// The renderer's matrices use it too.
bool invertMatrix16(const float* m, float* out);

constexpr float kPi = 3.14159265358979323846f;

}  // namespace Orvo
