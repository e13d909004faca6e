// libhostegljni: the Java host's GL context. Makes, ends and reads back an
// OpenGL ES 2 context current on the calling thread (host/egl's EglContext),
// as the GL surface view's render thread owns its context on a phone. The
// game's library draws into whatever context is current on that thread.
#include "host/egl/EglContext.h"

#include <GLES2/gl2.h>
#include <jni.h>

#include <new>
#include <string>

namespace {

std::string& lastError() {
    static thread_local std::string error;
    return error;
}

hostegl::EglContext* fromHandle(jlong handle) {
    return reinterpret_cast<hostegl::EglContext*>(static_cast<intptr_t>(handle));
}

}  // namespace

extern "C" {

// A new context of width x height current on this thread; 0 on failure (see error()).
JNIEXPORT jlong JNICALL Java_org_orvo_host_Egl_create(JNIEnv*, jclass, jint width, jint height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        lastError() = "bad surface size";
        return 0;
    }
    auto* context = new (std::nothrow) hostegl::EglContext();
    if (!context) {
        lastError() = "out of memory";
        return 0;
    }
    if (!context->create(width, height)) {
        lastError() = context->error();
        delete context;
        return 0;
    }
    lastError().clear();
    return static_cast<jlong>(reinterpret_cast<intptr_t>(context));
}

// Ends the context (made on this thread); every GL object in it is gone.
JNIEXPORT void JNICALL Java_org_orvo_host_Egl_destroy(JNIEnv*, jclass, jlong handle) {
    delete fromHandle(handle);
}

// The surface's pixels as ARGB ints, top row first (as BufferedImage wants
// them); false when the array is too short or there is no context.
JNIEXPORT jboolean JNICALL Java_org_orvo_host_Egl_readPixels(JNIEnv* env, jclass, jlong handle, jintArray argb) {
    hostegl::EglContext* context = fromHandle(handle);
    if (!context || !context->isCurrent() || !argb) return JNI_FALSE;
    const int width = context->width(), height = context->height();
    const jsize count = env->GetArrayLength(argb);
    if (static_cast<long long>(count) < static_cast<long long>(width) * height) return JNI_FALSE;
    // The frame is in the window's framebuffer; whatever the library left
    // bound is bound again afterwards, so its state cache stays right.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (bound != 0) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const std::vector<uint8_t> rgba = context->readPixels(0, 0, width, height);
    if (bound != 0) glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    if (rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4u) return JNI_FALSE;
    std::vector<jint> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgba.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4u;
        jint* dst = out.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x, src += 4) {
            // The window is opaque, as a phone's surface is: alpha is not shown.
            const uint32_t pixel = 0xFF000000u | (static_cast<uint32_t>(src[0]) << 16) |
                                   (static_cast<uint32_t>(src[1]) << 8) | static_cast<uint32_t>(src[2]);
            dst[x] = static_cast<jint>(pixel);
        }
    }
    env->SetIntArrayRegion(argb, 0, static_cast<jsize>(out.size()), out.data());
    return JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_org_orvo_host_Egl_width(JNIEnv*, jclass, jlong handle) {
    hostegl::EglContext* context = fromHandle(handle);
    return context ? context->width() : 0;
}

JNIEXPORT jint JNICALL Java_org_orvo_host_Egl_height(JNIEnv*, jclass, jlong handle) {
    hostegl::EglContext* context = fromHandle(handle);
    return context ? context->height() : 0;
}

// Why the last create on this thread failed ("" after a success).
JNIEXPORT jstring JNICALL Java_org_orvo_host_Egl_error(JNIEnv* env, jclass) {
    return env->NewStringUTF(lastError().c_str());
}

}  // extern "C"
