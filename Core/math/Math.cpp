/*
 * Builds and takes apart rotations and transforms, and measures distances between rays, points and
 * segments for the 3D code. Rotations are composed as quaternions, turned into column-major
 * matrices by the rotation, translation and scale constructor, and recovered by the two decompose
 * methods, which undo that layout column by column. Determinant and inverse share one cofactor
 * routine, so they agree on when a matrix is singular. The functions keep no shared state. The
 * rotation formulas expect unit quaternions, and the ray functions expect unit directions.
 */
#include "Core/math/Math.h"

#include <algorithm>

namespace Orvo {

// Works on a copy because the caller's axis is const. The axis must have a length, since
// normalising a zero vector divides 0 by 0.
quat::quat(const vec3& axis, float angle) {
    vec3 a = axis;
    a.normalize();
    float s = std::sin(angle * 0.5f);
    x = a.x * s;
    y = a.y * s;
    z = a.z * s;
    w = std::cos(angle * 0.5f);
}

// With pitch, yaw and roll passed as ax, ay and az, this is the same order that decompose into ypr
// assumes, so the two must change together.
quat::quat(float ax, float ay, float az) {
    quat qx(std::sin(ax * 0.5f), 0, 0, std::cos(ax * 0.5f));
    quat qy(0, std::sin(ay * 0.5f), 0, std::cos(ay * 0.5f));
    quat qz(0, 0, std::sin(az * 0.5f), std::cos(az * 0.5f));
    *this = qy * qx * qz;
}

// Rotates without building a matrix: 2(u.v)u + (ww - u.u)v + 2w(u x v), with u the vector part.
// For 90 degrees about Z, u is (0, 0, 0.707) and w is 0.707; v = (1, 0, 0) makes the first two
// terms zero and the cross term gives (0, 1, 0). A quaternion of length n also scales the result
// by n * n.
vec3 quat::operator*(const vec3& v) const {
    vec3 u(x, y, z);
    return u * (2.0f * u.dot(v)) + v * (w * w - u.dot(u)) + u.cross(v) * (2.0f * w);
}

quat operator*(const quat& a, const quat& b) {
    return quat(a.x * b.w + a.w * b.x + a.y * b.z - a.z * b.y, a.y * b.w + a.w * b.y + a.z * b.x - a.x * b.z,
                a.z * b.w + a.w * b.z + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

quat Slerp(const quat& a, const quat& b, float t) {
    float d = a.dot(b);
    float ad = std::fabs(d);
    float wa, wb;
    // Close quaternions take the linear branch, because sin(theta) nears 0 and would be a poor
    // divisor. Rounding that lifts ad just above 1 also lands there, which keeps acos within its
    // domain.
    if (1.0f - ad > 0.001f) {
        float theta = std::acos(ad);
        float st = std::sin(theta);
        // The weights give constant angular speed. With ad = 0.5, theta is 60 degrees, and at t =
        // 0.5 both weights are 0.5 / 0.866 = 0.577.
        wa = std::sin((1.0f - t) * theta) / st;
        wb = std::sin(t * theta) / st;
    } else {
        // The result is not renormalised. At the 0.001 limit the halfway point of two unit inputs
        // has length of about 0.99975.
        wa = 1.0f - t;
        wb = t;
    }
    if (d < 0) wb = -wb;  // the shorter arc
    return quat(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
}

quat Nlerp(const quat& a, const quat& b0, float t) {
    quat b = b0;
    // q and -q are the same rotation, so flipping b keeps the blend on the shorter arc. It also
    // keeps the sum away from zero length when b is nearly -a, which normalize could not handle.
    if (a.dot(b) < 0) b = quat(-b.x, -b.y, -b.z, -b.w);
    quat r(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
    r.normalize();
    return r;
}

matrix4::matrix4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
                 float m10, float m11, float m12, float m13, float m14, float m15) {
    const float v[16] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15};
    setArray(v);
}

matrix4::matrix4(const quat& r) : matrix4(r, vec3(0, 0, 0), vec3(1, 1, 1)) {}

// Scale multiplies whole columns because it is applied before the rotation; multiplying rows
// instead would scale after it. The quaternion must be unit length for the columns to be
// perpendicular axes.
matrix4::matrix4(const quat& q, const vec3& t, const vec3& s) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // column 0
    m[0] = (1 - 2 * (y * y + z * z)) * s.x;
    // For 90 degrees about Z, z * w is 0.5, so m[0] is 0 and this is s.x: the X axis turns onto Y.
    m[1] = (2 * (x * y + z * w)) * s.x;
    m[2] = (2 * (x * z - y * w)) * s.x;
    m[3] = 0;
    // column 1
    m[4] = (2 * (x * y - z * w)) * s.y;
    m[5] = (1 - 2 * (x * x + z * z)) * s.y;
    m[6] = (2 * (y * z + x * w)) * s.y;
    m[7] = 0;
    // column 2
    m[8] = (2 * (x * z + y * w)) * s.z;
    m[9] = (2 * (y * z - x * w)) * s.z;
    m[10] = (1 - 2 * (x * x + y * y)) * s.z;
    m[11] = 0;
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    m[15] = 1;
}

void matrix4::setIdentity() {
    m[0] = 1.0f, m[1] = 0.0f, m[2] = 0.0f, m[3] = 0.0f;
    m[4] = 0.0f, m[5] = 1.0f, m[6] = 0.0f, m[7] = 0.0f;
    m[8] = 0.0f, m[9] = 0.0f, m[10] = 1.0f, m[11] = 0.0f;
    m[12] = 0.0f, m[13] = 0.0f, m[14] = 0.0f, m[15] = 1.0f;
}

void matrix4::setArray(const float* v) {
    for (int i = 0; i < 16; ++i) m[i] = v[i];
}

void matrix4::getArray(float* v) const {
    for (int i = 0; i < 16; ++i) v[i] = m[i];
}

void matrix4::setTranslation(float x, float y, float z) {
    setIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

// Unlike the quaternion constructor, this does not normalise, so the axis must already be unit
// length or the matrix is no longer a pure rotation.
void matrix4::setRotation(const vec3& axis, float angle) {
    float s = std::sin(angle * 0.5f);
    *this = matrix4(quat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)));
}

matrix4 matrix4::operator*(const matrix4& o) const {
    // Collected in a separate matrix, since both operands are still read while the result is being
    // filled.
    matrix4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += m[4 * k + row] * o.m[4 * c + k];
            r.m[4 * c + row] = sum;
        }
    }
    return r;
}

vec4 matrix4::operator*(const vec4& v) const {
    return vec4(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
}

vec3 matrix4::operator*(const vec3& p) const {
    // A w of 1 lets the translation column act on the point. For a matrix of rotation, translation
    // and scale the resulting w is 1 and the divide changes nothing; it matters for projections.
    vec4 r = *this * vec4(p, 1.0f);
    return vec3(r.x / r.w, r.y / r.w, r.z / r.w);
}

namespace {
// Cofactor expansion of a 4x4 matrix (storage order does not matter: the
// inverse of the transpose is the transpose of the inverse).
void cofactors(const float* m, float* inv) {
    // Fills inv with the transposed cofactors, not yet divided by the determinant. The two arrays
    // must not overlap, because m is read until the last entry is written.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
}
}  // namespace

float matrix4::determinant() const {
    float inv[16];
    cofactors(m, inv);
    // Expands along the first four elements. Their cofactors sit at 0, 4, 8 and 12 because inv is
    // stored transposed.
    return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

bool invertMatrix16(const float* m, float* out) {
    float inv[16];
    cofactors(m, inv);
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Compares with exactly 0 rather than a tolerance, so small but valid scales still invert: a
    // uniform scale of 0.001 has a determinant near 1e-9.
    if (det == 0.0f || !std::isfinite(det)) return false;
    const float invDet = 1.0f / det;
    // Written only after the determinant test and from the local array, so out may be the same
    // array as m.
    for (int i = 0; i < 16; ++i) out[i] = inv[i] * invDet;
    return true;
}

matrix4 matrix4::inverted() const {
    matrix4 r;  // identity for a singular matrix
    invertMatrix16(m, r.m);
    return r;
}

namespace {
// Rotation columns have length 1, so each column's length is its scale. The lengths carry no sign,
// and they are stored even when the result is false.
bool scaleOf(const float* m, vec3& scale) {
    scale.x = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    scale.y = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
    scale.z = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
    return scale.x != 0 && scale.y != 0 && scale.z != 0;
}
}  // namespace

void matrix4::decompose(quat& rotation, vec3& translation, vec3& scale) const {
    translation = vec3(m[12], m[13], m[14]);
    // Translation and scale are already set when this returns early; a zero column would otherwise
    // be a divisor below.
    if (!scaleOf(m, scale)) return;
    const float s[3] = {scale.x, scale.y, scale.z};
    float R[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) R[r][c] = m[4 * c + r] / s[c];
    float T = 1 + R[0][0] + R[1][1] + R[2][2];
    // T is 4 * w * w. When it is near zero, dividing by w would lose precision, so the branches
    // below solve for the largest of x, y and z first. A half turn about X has diagonal 1, -1, -1:
    // T is 0, the next branch gets S = 4 and x = 1.
    if (T > 1e-7f) {
        float S = 2 * std::sqrt(T);
        rotation = quat((R[2][1] - R[1][2]) / S, (R[0][2] - R[2][0]) / S, (R[1][0] - R[0][1]) / S, S / 4);
    } else if (R[0][0] > R[1][1] && R[0][0] > R[2][2]) {
        float S = 2 * std::sqrt(1 + R[0][0] - R[1][1] - R[2][2]);
        rotation = quat(S / 4, (R[0][1] + R[1][0]) / S, (R[0][2] + R[2][0]) / S, (R[2][1] - R[1][2]) / S);
    } else if (R[1][1] > R[2][2]) {
        float S = 2 * std::sqrt(1 + R[1][1] - R[0][0] - R[2][2]);
        rotation = quat((R[0][1] + R[1][0]) / S, S / 4, (R[1][2] + R[2][1]) / S, (R[0][2] - R[2][0]) / S);
    } else {
        float S = 2 * std::sqrt(1 + R[2][2] - R[0][0] - R[1][1]);
        rotation = quat((R[0][2] + R[2][0]) / S, (R[1][2] + R[2][1]) / S, S / 4, (R[1][0] - R[0][1]) / S);
    }
}

void matrix4::decompose(ypr& angles, vec3& translation, vec3& scale) const {
    translation = vec3(m[12], m[13], m[14]);
    if (!scaleOf(m, scale)) return;
    // A negative determinant means the matrix mirrors. Column lengths cannot show this, so the
    // flip is put on X, leaving a proper rotation to read angles from. A mirror along Y therefore
    // comes back as a negative X scale with different angles.
    if (determinant() < 0) scale.x = -scale.x;
    const float s[3] = {scale.x, scale.y, scale.z};
    float R[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) R[r][c] = m[4 * c + r] / s[c];
    // Rounding can push the sine just past 1: clamp before asin.
    float sp = std::max(-1.0f, std::min(1.0f, -R[1][2]));
    angles.pitch = std::asin(sp);
    float a = std::fabs(R[1][2]);
    // Near straight up or down, from about 87.4 degrees of pitch, yaw and roll turn about almost
    // the same axis and cannot be told apart. Yaw is set to 0 and roll takes the whole turn.
    if (a > 0.999f && a < 1.001f) {
        angles.yaw = 0;
        angles.roll = std::atan2(-R[0][1], R[0][0]);
    } else {
        // Both arguments carry the same factor cos(pitch), which is positive here, so it cancels
        // in atan2.
        angles.yaw = std::atan2(R[0][2], R[2][2]);
        angles.roll = std::atan2(R[1][0], R[1][1]);
    }
}

// Merges through corners, then converts back. On X, centre 0 half 1 with centre 3 half 1 spans -1
// to 4, giving centre 1.5 and half 2.5. A default box counts as a point at the origin, so start
// from the first real box to avoid including the origin.
void bbox::add(const vec3& c, const vec3& h) {
    vec3 amin = getMin(), amax = getMax();
    vec3 bmin = c - h, bmax = c + h;
    vec3 lo(std::min(amin.x, bmin.x), std::min(amin.y, bmin.y), std::min(amin.z, bmin.z));
    vec3 hi(std::max(amax.x, bmax.x), std::max(amax.y, bmax.y), std::max(amax.z, bmax.z));
    center = (lo + hi) * 0.5f;
    half = (hi - lo) * 0.5f;
}

float RayPointDist(const vec3& origin, const vec3& direction, const vec3& point) {
    float t = std::max(0.0f, direction.dot(point - origin));
    return (point - (origin + direction * t)).length();
}

// Minimises the squared distance between origin + s0 * direction and segCenter + s1 * segDir, with
// s0 >= 0 and s1 within -ext..ext. The branches sort the unconstrained minimum by which of these
// limits it breaks.
float RayLineDist(const vec3& origin, const vec3& direction, const vec3& a, const vec3& b) {
    vec3 segCenter = (a + b) * 0.5f;
    vec3 seg = b - a;
    float segLen = seg.length();
    // Too short to give a direction, so the segment is treated as the point a.
    if (segLen < 1e-12f) return RayPointDist(origin, direction, a);
    vec3 segDir = seg / segLen;
    float ext = segLen * 0.5f;

    vec3 diff = origin - segCenter;
    float a01 = -direction.dot(segDir);
    float b0 = diff.dot(direction);
    float b1 = -diff.dot(segDir);
    float c = diff.dot(diff);
    // Squared sine of the angle between the lines, 0 when parallel. Rounding can take it slightly
    // negative, hence fabs.
    float det = std::fabs(1.0f - a01 * a01);
    float s0, s1, sqr;
    auto clampSeg = [ext](float v) { return std::max(-ext, std::min(ext, v)); };

    if (det >= 1e-10f) {
        s0 = a01 * b1 - b0;
        s1 = a01 * b0 - b1;
        // s0 and s1 are still multiplied by det, so the segment limit is scaled as well and the
        // division waits until the inner case needs it.
        float extDet = ext * det;
        if (s0 >= 0) {
            if (s1 >= -extDet) {
                if (s1 <= extDet) {
                    float inv = 1.0f / det;
                    s0 *= inv;
                    s1 *= inv;
                    sqr = s0 * (s0 + a01 * s1 + 2 * b0) + s1 * (a01 * s0 + s1 + 2 * b1) + c;
                } else {
                    s1 = ext;
                    // With s1 fixed at an end, this is the best point on the ray, held at the
                    // origin if it falls behind. Either way the squared distance reduces to the
                    // form below.
                    s0 = std::max(0.0f, -(a01 * s1 + b0));
                    sqr = -s0 * s0 + s1 * (s1 + 2 * b1) + c;
                }
            } else {
                s1 = -ext;
                s0 = std::max(0.0f, -(a01 * s1 + b0));
                sqr = -s0 * s0 + s1 * (s1 + 2 * b1) + c;
            }
        } else {
            if (s1 <= -extDet) {
                s0 = -(-a01 * ext + b0);
                if (s0 > 0) {
                    s1 = -ext;
                    sqr = -s0 * s0 + s1 * (s1 + 2 * b1) + c;
                } else {
                    // The nearest ray point is the origin itself, so s1 is the origin's projection
                    // on the segment, clamped to its ends.
                    s1 = clampSeg(-b1);
                    sqr = s1 * (s1 + 2 * b1) + c;
                }
            } else if (s1 <= extDet) {
                s1 = clampSeg(-b1);
                sqr = s1 * (s1 + 2 * b1) + c;
            } else {
                s0 = -(a01 * ext + b0);
                if (s0 > 0) {
                    s1 = ext;
                    sqr = -s0 * s0 + s1 * (s1 + 2 * b1) + c;
                } else {
                    s1 = clampSeg(-b1);
                    sqr = s1 * (s1 + 2 * b1) + c;
                }
            }
        }
    } else {
        // Parallel lines have no single minimum. This picks the segment end farthest along the
        // ray, so s0 is clamped to 0 only when the whole segment lies behind the origin.
        s1 = (a01 > 0) ? -ext : ext;
        s0 = std::max(0.0f, -(a01 * s1 + b0));
        sqr = -s0 * s0 + s1 * (s1 + 2 * b1) + c;
    }
    // Rounding can leave a tiny negative square when the ray touches the segment; fabs keeps sqrt
    // from returning NaN.
    return std::sqrt(std::fabs(sqr));
}

float PointLineDist(const vec2& p, const vec2& a, const vec2& b) {
    vec2 ab = b - a;
    float len = ab.length();
    if (len < 1e-7f) return (p - a).length();
    // Fraction of the way from a to b, clamped next so that points beyond an end measure to that
    // end. For a = (0, 0), b = (4, 0), p = (7, 4), t is 28 / 16 = 1.75, clamped to 1, and the
    // distance is 5.
    float t = (p - a).dot(ab) / (len * len);
    t = std::max(0.0f, std::min(1.0f, t));
    return (p - (a + ab * t)).length();
}

}  // namespace Orvo
