/*
 * Drives a renderer camera through its node handle: the wrapper keeps the lens and viewport
 * values, turns them into frustum planes and a pixel rectangle, and reads the node's matrices back
 * to project points and build rays. Field of view, aspect and shift reach the renderer through
 * setupProjection, and setViewport may feed a new aspect into it before it resizes the pipeline's
 * buffers. A window size change enters again at setViewport with the stored fractions, which is
 * why both constructors subscribe and the destructor unsubscribes. The flags choose which of these
 * steps run, so they must precede setViewport.
 */
#include "renderer/render_layer/RenderCamera.h"

#include "renderer/api/Heron3D.h"

#include <cmath>

namespace Orvo {

namespace {

const float kDegToRad = 0.017453292f;
// A camera parameter the renderer's camera node does not handle (its set ends in the
// invalid-parameter report).
const int kCameraStartViewIDI = 613;

template <class T>
void put(T* out, T value) {
    if (out) *out = value;
}

// Columns 0 to 2 hold the camera's axes in world space and elements 12 to 14 its position; without
// a matrix from the renderer the identity stands in.
matrix4 absoluteMatrix(int handle) {
    const float* abs = nullptr;
    h3dGetNodeTransMats(handle, nullptr, &abs);
    return abs ? matrix4(abs) : matrix4();
}

matrix4 projectionMatrix(int handle) {
    float p[16];
    const matrix4 identity;
    for (int i = 0; i < 16; ++i) p[i] = identity.m[i];
    h3dGetCameraProjMat(handle, p);
    return matrix4(p);
}

}  // namespace

cRenderNodeCamera::cRenderNodeCamera(cRenderWorld* world, const cRenderResPipeline& pipeline, unsigned int flags)
    : cRenderNode(world) {
    // While the flags are 0, setProjection stores the 4/3 it is given; with AspectFromViewport
    // already set it would skip the aspect.
    this->flags = 0;
    adoptHandle(h3dAddCameraNode(world ? world->getParentNode() : H3DRootNode, "", pipeline.getHandle()));
    setProjection(90.0f, 4.0f / 3.0f, 1.0f, 1000.0f, 0.0f, 0.0f);
    this->flags = flags;
    subscribe();
    setViewport(0.0f, 0.0f, 1.0f, 1.0f);
}

cRenderNodeCamera::cRenderNodeCamera(int handle) : cRenderNode(handle) {
    // Someone else's camera keeps its frustum: the projection values are read back from it.
    const float left = h3dGetNodeParamF(handle, H3DCamera::LeftPlaneF, 0);
    const float right = h3dGetNodeParamF(handle, H3DCamera::RightPlaneF, 0);
    const float bottom = h3dGetNodeParamF(handle, H3DCamera::BottomPlaneF, 0);
    const float top = h3dGetNodeParamF(handle, H3DCamera::TopPlaneF, 0);
    const float n = h3dGetNodeParamF(handle, H3DCamera::NearPlaneF, 0);
    const float f = h3dGetNodeParamF(handle, H3DCamera::FarPlaneF, 0);
    const float a = (top - bottom) * 0.5f, d = (right - left) * 0.5f;
    if (a > 0.0f && d > 0.0f && n > 0.0f && f > n) {
        nearPlane = n;
        farPlane = f;
        // Undoes setupProjection: planes at -1 and 1 with near 1 give a = 1 and 90 degrees.
        // Sideways, left -0.5 and right 1.5 give d = 1 and shiftX = 1.0 / 2.0 = 0.5.
        fov = 2.0f * std::atan(a / n) / kDegToRad;
        aspect = d / a;
        shiftX = (right + left) / (right - left);
        shiftY = (top + bottom) / (top - bottom);
    }
    // With these flags the setViewport below replaces the aspect just read by the window's and
    // writes the frustum again.
    flags = eRenderCameraFlags::RelativeViewport | eRenderCameraFlags::AspectFromViewport;
    subscribe();
    setViewport(0.0f, 0.0f, 1.0f, 1.0f);
}

cRenderNodeCamera::~cRenderNodeCamera() {
    // The event holds a plain pointer to this object, so the handler has to go before the object
    // does.
    if (cRenderRoot* root = cRenderRoot::getSingleton()) {
        root->windowSizeEvent.removeHandler(this, &cRenderNodeCamera::onWindowSizeChanged);
    }
}

void cRenderNodeCamera::subscribe() {
    if (cRenderRoot* root = cRenderRoot::getSingleton()) {
        root->windowSizeEvent.addNonManagedHandler(
            fastdelegate::MakeDelegate(this, &cRenderNodeCamera::onWindowSizeChanged));
    }
}

void cRenderNodeCamera::setProjection(float fovDeg, float aspectRatio, float nearDist, float farDist, float lensX,
                                      float lensY) {
    fov = fovDeg;
    if (!(flags & eRenderCameraFlags::AspectFromViewport)) aspect = aspectRatio;
    nearPlane = nearDist;
    farPlane = farDist;
    shiftX = lensX;
    shiftY = lensY;
    setupProjection();
}

void cRenderNodeCamera::setAspect(float aspectRatio) {
    aspect = aspectRatio;
    setupProjection();
}

void cRenderNodeCamera::setAov(float fovDeg) {
    fov = fovDeg;
    setupProjection();
}

void cRenderNodeCamera::setupProjection() {
    // Half the height and half the width of the view at the near plane. With 90 degrees, near 1
    // and aspect 4/3, a is 1 and d 1.333; a shiftX of 0.5 then gives left -0.667 and right 2.0.
    const float a = std::tan(fov * 0.5f * kDegToRad) * nearPlane;
    const float d = a * aspect;
    h3dSetNodeParamF(handle, H3DCamera::LeftPlaneF, 0, d * shiftX - d);
    h3dSetNodeParamF(handle, H3DCamera::RightPlaneF, 0, d + d * shiftX);
    h3dSetNodeParamF(handle, H3DCamera::BottomPlaneF, 0, a * shiftY - a);
    h3dSetNodeParamF(handle, H3DCamera::TopPlaneF, 0, a + a * shiftY);
    h3dSetNodeParamF(handle, H3DCamera::NearPlaneF, 0, nearPlane);
    h3dSetNodeParamF(handle, H3DCamera::FarPlaneF, 0, farPlane);
}

void cRenderNodeCamera::setViewport(float x, float y, float width, float height) {
    // Kept as passed, before any rounding, so that onWindowSizeChanged can work out the pixels
    // anew from the same fractions.
    viewportX = x;
    viewportY = y;
    viewportWidth = width;
    viewportHeight = height;
    int px, py, pw, ph;
    if (flags & eRenderCameraFlags::RelativeViewport) {
        const cRenderRoot* root = cRenderRoot::getSingleton();
        const float ww = root ? static_cast<float>(root->windowWidth) : 320.0f;
        const float wh = root ? static_cast<float>(root->windowHeight) : 240.0f;
        // Rounded to the nearest pixel: 0.25 of a 1366 pixel window is 341.5 and becomes 342.
        px = static_cast<int>(std::floor(0.5f + x * ww));
        py = static_cast<int>(std::floor(0.5f + y * wh));
        pw = static_cast<int>(std::floor(0.5f + width * ww));
        ph = static_cast<int>(std::floor(0.5f + height * wh));
    } else {
        px = static_cast<int>(x);
        py = static_cast<int>(y);
        pw = static_cast<int>(width);
        ph = static_cast<int>(height);
    }
    h3dSetNodeParamI(handle, H3DCamera::ViewportXI, px);
    h3dSetNodeParamI(handle, H3DCamera::ViewportYI, py);
    h3dSetNodeParamI(handle, H3DCamera::ViewportWidthI, pw);
    h3dSetNodeParamI(handle, H3DCamera::ViewportHeightI, ph);
    // An empty viewport keeps the aspect it had.
    if ((flags & eRenderCameraFlags::AspectFromViewport) && ph != 0) {
        setAspect(static_cast<float>(pw) / static_cast<float>(ph));
    }
    if (flags & eRenderCameraFlags::ResizePipelineBuffers) {
        h3dResizePipelineBuffers(h3dGetNodeParamI(handle, H3DCamera::PipeResI), pw, ph);
    }
}

void cRenderNodeCamera::onWindowSizeChanged() {
    if (flags & eRenderCameraFlags::RelativeViewport) setViewport(viewportX, viewportY, viewportWidth, viewportHeight);
}

void cRenderNodeCamera::setPipeline(const cRenderResPipeline& pipeline) {
    h3dSetNodeParamI(handle, H3DCamera::PipeResI, pipeline.getHandle());
    if (flags & eRenderCameraFlags::ResizePipelineBuffers) {
        // The size is read back from the node because the members may hold fractions, not pixels.
        h3dResizePipelineBuffers(pipeline.getHandle(), h3dGetNodeParamI(handle, H3DCamera::ViewportWidthI),
                                 h3dGetNodeParamI(handle, H3DCamera::ViewportHeightI));
    }
}

void cRenderNodeCamera::setStartViewID(int id) { h3dSetNodeParamI(handle, kCameraStartViewIDI, id); }

void cRenderNodeCamera::setOutputTexture(const cRenderResTexture* texture) {
    h3dSetNodeParamI(handle, H3DCamera::OutTexResI, texture ? texture->getHandle() : 0);
}

void cRenderNodeCamera::setFrustumPlaneOffset(int plane, float offset) {
    h3dSetNodeParamF(handle, H3DCamera::PlaneOffsetsF, plane, offset);
}

void cRenderNodeCamera::setViewTransform(const matrix4& matrix) { h3dSetNodeTransMat(handle, matrix.m); }

void cRenderNodeCamera::render() { h3dRender(handle); }

bool cRenderNodeCamera::project(float x, float y, float z, float* sx, float* sy) {
    put(sx, 0.0f), put(sy, 0.0f);
    const matrix4 m = absoluteMatrix(handle);
    const matrix4 p = projectionMatrix(handle);
    // Dotting the offset from the eye with each axis replaces the inverse of the camera matrix,
    // which relies on perpendicular axes of unit length.
    const vec3 q = vec3(x, y, z) - vec3(m[12], m[13], m[14]);
    const float vx = q.dot(vec3(m[0], m[1], m[2]));
    const float vy = q.dot(vec3(m[4], m[5], m[6]));
    const float vz = q.dot(vec3(m[8], m[9], m[10]));
    const float w = p[3] * vx + p[7] * vy + p[11] * vz + p[15];
    // Only zero is caught. A negative w is divided as well, so the result does not tell whether
    // the point lies in view.
    if (w == 0.0f) return true;
    put(sx, 0.5f + 0.5f * (p[0] * vx + p[4] * vy + p[8] * vz + p[12]) / w);
    put(sy, 0.5f + 0.5f * (p[1] * vx + p[5] * vy + p[9] * vz + p[13]) / w);
    return true;
}

void cRenderNodeCamera::pickRay(float sx, float sy, float* ox, float* oy, float* oz, float* dx, float* dy, float* dz) {
    const float cx = 2.0f * sx - 1.0f, cy = 2.0f * sy - 1.0f;
    const matrix4 m = absoluteMatrix(handle);
    const matrix4 p = projectionMatrix(handle);
    const matrix4 v = m.inverted();
    // The inverse of world-to-clip takes clip points back to the world; depths -1 and 1 become
    // points on the near and far planes once divided by w.
    const matrix4 u = (p * v).inverted();
    vec4 p0 = u * vec4(cx, cy, -1.0f, 1.0f);
    vec4 p1 = u * vec4(cx, cy, 1.0f, 1.0f);
    if (p0.w != 0.0f) p0 = vec4(p0.x / p0.w, p0.y / p0.w, p0.z / p0.w, 1.0f);
    if (p1.w != 0.0f) p1 = vec4(p1.x / p1.w, p1.y / p1.w, p1.z / p1.w, 1.0f);
    // Not normalised: the length is the distance between the two planes at this screen point.
    put(dx, p1.x - p0.x), put(dy, p1.y - p0.y), put(dz, p1.z - p0.z);
    vec3 origin(m[12], m[13], m[14]);
    // Parallel rays do not meet at the eye, so the origin slides across the camera's plane. With
    // left -10 and right 10, sx = 1 moves it 10 units along the camera's x axis.
    if (h3dGetNodeParamI(handle, H3DCamera::OrthoI) == 1) {
        const float left = h3dGetNodeParamF(handle, H3DCamera::LeftPlaneF, 0);
        const float right = h3dGetNodeParamF(handle, H3DCamera::RightPlaneF, 0);
        const float bottom = h3dGetNodeParamF(handle, H3DCamera::BottomPlaneF, 0);
        const float top = h3dGetNodeParamF(handle, H3DCamera::TopPlaneF, 0);
        matrix4 rotation = v;
        rotation[12] = rotation[13] = rotation[14] = 0.0f;
        const vec4 offset =
            rotation.inverted() * vec4(cx * (right - left) * 0.5f, cy * (top - bottom) * 0.5f, 0.0f, 1.0f);
        origin += vec3(offset.x, offset.y, offset.z);
    }
    put(ox, origin.x), put(oy, origin.y), put(oz, origin.z);
}

void cRenderNodeCamera::unproject(float sx, float sy, float* ox, float* oy, float* oz, float* dx, float* dy,
                                  float* dz) {
    if (handle != 0) {
        pickRay(sx, sy, ox, oy, oz, dx, dy, dz);
        return;
    }
    put(ox, 0.0f), put(oy, 0.0f), put(oz, 0.0f), put(dx, 0.0f), put(dy, 0.0f), put(dz, 0.0f);
}

cRenderNode* cRenderNodeCamera::pickNode(float sx, float sy, float* x, float* y, float* z) {
    if (!world) return nullptr;
    float o[3], d[3];
    pickRay(sx, sy, &o[0], &o[1], &o[2], &d[0], &d[1], &d[2]);
    return world->pickNode(o[0], o[1], o[2], d[0], d[1], d[2], nullptr, x, y, z);
}

vec3 cRenderNodeCamera::getEyePos() const {
    const matrix4 m = absoluteMatrix(handle);
    return vec3(m[12], m[13], m[14]);
}

vec3 cRenderNodeCamera::getEyeDir() const {
    const matrix4 m = absoluteMatrix(handle);
    // The camera's z axis unchanged; in a matrix from matrix4SetLookAtTransform it points from the
    // target to the eye.
    return vec3(m[8], m[9], m[10]);
}

bool cRenderNodeCamera::frustumTest(float x0, float y0, float x1, float y1) {
    const float left = h3dGetNodeParamF(handle, H3DCamera::LeftPlaneF, 0);
    const float right = h3dGetNodeParamF(handle, H3DCamera::RightPlaneF, 0);
    const float bottom = h3dGetNodeParamF(handle, H3DCamera::BottomPlaneF, 0);
    const float top = h3dGetNodeParamF(handle, H3DCamera::TopPlaneF, 0);
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    // Cuts the frustum down to the rectangle: with left -1 and right 1, x0 = 0.25 puts the left
    // plane at -0.5. The stored lens values are not touched.
    h3dSetNodeParamF(handle, H3DCamera::LeftPlaneF, 0, left + (right - left) * clamp01(x0));
    h3dSetNodeParamF(handle, H3DCamera::RightPlaneF, 0, left + (right - left) * clamp01(x1));
    h3dSetNodeParamF(handle, H3DCamera::BottomPlaneF, 0, bottom + (top - bottom) * clamp01(y0));
    h3dSetNodeParamF(handle, H3DCamera::TopPlaneF, 0, bottom + (top - bottom) * clamp01(y1));
    const int result = h3dFrustumTest(handle, 0, 0);
    // The full planes go back before returning, or later rendering and picking would use the cut
    // frustum.
    h3dSetNodeParamF(handle, H3DCamera::LeftPlaneF, 0, left);
    h3dSetNodeParamF(handle, H3DCamera::RightPlaneF, 0, right);
    h3dSetNodeParamF(handle, H3DCamera::BottomPlaneF, 0, bottom);
    h3dSetNodeParamF(handle, H3DCamera::TopPlaneF, 0, top);
    return result > 0;
}

cRenderNode* cRenderNodeCamera::getFrustumTestResult(int) { return nullptr; }

void matrix4SetLookAtTransform(matrix4& m, float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                               float targetZ, float upX, float upY, float upZ) {
    const vec3 eye(eyeX, eyeY, eyeZ);
    vec3 z = eye - vec3(targetX, targetY, targetZ);
    // A target at the eye leaves z at zero instead of dividing by zero. Callers need a real view
    // direction and an up vector that is not parallel to it.
    if (z.length() > 0.0f) z.normalize();
    vec3 x = vec3(upX, upY, upZ).cross(z);
    if (x.length() > 0.0f) x.normalize();
    // Recomputed rather than taken from up, which need not be perpendicular. Eye (0, 0, 5), target
    // at the origin and up (0, 1, 0) give x = (1, 0, 0) and y = (0, 1, 0).
    const vec3 y = z.cross(x);
    m.setIdentity();
    m[0] = x.x, m[1] = x.y, m[2] = x.z, m[3] = 0.0f;
    m[4] = y.x, m[5] = y.y, m[6] = y.z, m[7] = 0.0f;
    m[8] = z.x, m[9] = z.y, m[10] = z.z, m[11] = 0.0f;
    m[12] = eye.x, m[13] = eye.y, m[14] = eye.z, m[15] = 1.0f;
}

void matrix4SetObjectViewTransform(matrix4& m, float targetX, float targetY, float targetZ, float distance, float yaw,
                                   float pitch) {
    matrix4 toTarget, yawRotation, pitchRotation, back;
    toTarget.setTranslation(targetX, targetY, targetZ);
    yawRotation.setRotation(vec3(0.0f, 1.0f, 0.0f), -yaw * kDegToRad);
    pitchRotation.setRotation(vec3(1.0f, 0.0f, 0.0f), -pitch * kDegToRad);
    back.setTranslation(0.0f, 0.0f, distance);
    // Applied from the right: back along z by the distance, then pitch, then yaw, then out to the
    // target. With both angles 0, distance 5 and target (1, 2, 3), the eye ends at (1, 2, 8).
    m = toTarget * yawRotation * pitchRotation * back;
}

}  // namespace Orvo
