/*
 * Finds out which OpenGL ES extensions the driver offers and fetches the entry points of those
 * that need them. initOpenGLExtensions reads the version and extension strings through the
 * h3dGL::gl table, then sets the glExt flags and the h3dGL function pointers, which are shared
 * globals. It needs a current GL context, since the strings describe that context. While a flag is
 * false, the pointers of its extension must not be relied on, as some may be null.
 */
#include "renderer/device/GLExtensions.h"

#include <EGL/egl.h>

#include <cstdlib>
#include <cstring>

namespace glExt {
bool OES_texture_3D = false;
bool EXT_multisampled_render_to_texture = false;
bool ANGLE_framebuffer_multisample = false;
bool ANGLE_framebuffer_blit = false;
bool EXT_occlusion_query_boolean = false;
bool OES_rgb8_rgba8 = false;
bool EXT_texture_filter_anisotropic = false;
bool IMG_texture_compression_pvrtc = false;
bool EXT_texture_compression_s3tc = false;
bool EXT_texture_compression_dxt1 = false;
bool ANGLE_texture_compression_dxt3 = false;
bool ANGLE_texture_compression_dxt5 = false;
bool OES_compressed_ETC1_RGB8_texture = false;
bool EXT_shadow_samplers = false;
bool OES_depth_texture = false;
bool ANGLE_depth_texture = false;
bool EXT_discard_framebuffer = false;
bool EXT_disjoint_timer_query = false;
bool OES_fbo_render_mipmap = false;

// 1.0 stands only until getOpenGLVersion runs; a version string that cannot be parsed then leaves
// 0.0.
int majorVersion = 1;
int minorVersion = 0;
}  // namespace glExt

namespace h3dGL {
// These stay null until their extension is found. A later initialisation that does not find it
// leaves the old addresses in place, so test the flag, not the pointer.
PFNGLTEXIMAGE3DOESPROC glTexImage3DOES = nullptr;
PFNGLTEXSUBIMAGE3DOESPROC glTexSubImage3DOES = nullptr;
PFNGLCOPYTEXSUBIMAGE3DOESPROC glCopyTexSubImage3DOES = nullptr;
PFNGLCOMPRESSEDTEXIMAGE3DOESPROC glCompressedTexImage3DOES = nullptr;
PFNGLCOMPRESSEDTEXSUBIMAGE3DOESPROC glCompressedTexSubImage3DOES = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC glFramebufferTexture2DMultisampleEXT = nullptr;
PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC glRenderbufferStorageMultisampleEXT = nullptr;
PFNGLBLITFRAMEBUFFERANGLEPROC glBlitFramebufferANGLE = nullptr;
PFNGLRENDERBUFFERSTORAGEMULTISAMPLEANGLEPROC glRenderbufferStorageMultisampleANGLE = nullptr;
PFNGLGENQUERIESEXTPROC glGenQueriesEXT = nullptr;
PFNGLDELETEQUERIESEXTPROC glDeleteQueriesEXT = nullptr;
PFNGLISQUERYEXTPROC glIsQueryEXT = nullptr;
PFNGLBEGINQUERYEXTPROC glBeginQueryEXT = nullptr;
PFNGLENDQUERYEXTPROC glEndQueryEXT = nullptr;
PFNGLGETQUERYIVEXTPROC glGetQueryivEXT = nullptr;
PFNGLGETQUERYOBJECTUIVEXTPROC glGetQueryObjectuivEXT = nullptr;
PFNGLDISCARDFRAMEBUFFEREXTPROC glDiscardFramebufferEXT = nullptr;
}  // namespace h3dGL

namespace Heron3D {

// Searches for the name as a substring and accepts only a hit that is a whole word. Looking for
// GL_OES_depth_texture in "GL_OES_depth_texture_cube_map GL_OES_depth_texture", the first hit is
// followed by '_' and passed over, the second ends the string and counts. A null list, null name
// or empty name gives false.
bool isExtensionInList(const char* extensions, const char* extName) {
    if (extensions == nullptr || extName == nullptr || extName[0] == '\0') return false;
    const size_t nameLength = std::strlen(extName);
    const char* pos = extensions;
    while ((pos = std::strstr(pos, extName)) != nullptr) {
        // A whole word only: a blank or the start before, a blank or the end after.
        const bool startOk = pos == extensions || pos[-1] == ' ';
        // The whole name has just matched, so this index reaches the terminator at the furthest.
        const char after = pos[nameLength];
        if (startOk && (after == ' ' || after == '\0')) return true;
        // Skipping the full length loses no match as long as extName holds no blank, because a
        // whole word cannot then begin inside the rejected hit.
        pos += nameLength;
    }
    return false;
}

bool isExtensionSupported(const char* extName) {
    const GLubyte* extensions = h3dGL::gl.GetString(GL_EXTENSIONS);
    return isExtensionInList(reinterpret_cast<const char*>(extensions), extName);
}

namespace {

// The digit test comes first because strtol would also take leading blanks or a sign, and returns
// 0 for text without a number. On failure the value is left as it was.
bool parseNumber(const char* text, int& value) {
    if (*text < '0' || *text > '9') return false;
    value = static_cast<int>(std::strtol(text, nullptr, 10));
    return true;
}

}  // namespace

// For "OpenGL ES 2.0 build 1.4" the first dot is the one in 2.0 and the last blank before it
// precedes the 2, giving major 2 and minor 0. Without a dot, as in "OpenGL ES 3", the last word is
// the major number. Both results are 0 when it returns false.
bool parseOpenGLVersion(const char* version, int& major, int& minor) {
    major = 0;
    minor = 0;
    if (version == nullptr) return false;
    const char* dot = std::strchr(version, '.');
    const char* end = dot != nullptr ? dot : version + std::strlen(version);
    // The major number starts after the last blank before the dot.
    const char* start = version;
    for (const char* p = version; p < end; ++p) {
        if (*p == ' ') start = p + 1;
    }
    if (!parseNumber(start, major)) return false;
    // A missing minor number is no failure: "3." yields 3 and 0.
    if (dot != nullptr) parseNumber(dot + 1, minor);
    return true;
}

void getOpenGLVersion() {
    const GLubyte* version = h3dGL::gl.GetString(GL_VERSION);
    parseOpenGLVersion(reinterpret_cast<const char*>(version), glExt::majorVersion, glExt::minorVersion);
}

void* platGetProcAddress(const char* funcName) { return reinterpret_cast<void*>(eglGetProcAddress(funcName)); }

namespace {

// T is deduced from the pointer variable, so the cast takes that variable's own function type. A
// failed lookup stores null.
template <typename T>
bool loadProc(T& pointer, const char* name) {
    pointer = reinterpret_cast<T>(platGetProcAddress(name));
    return pointer != nullptr;
}

}  // namespace

bool initOpenGLExtensions() {
    using namespace h3dGL;
    getOpenGLVersion();

    glExt::OES_texture_3D = false;
    // The extension string is asked first because eglGetProcAddress may return an address even for
    // a function the driver does not support.
    if (isExtensionSupported("GL_OES_texture_3D")) {
        bool ok = loadProc(glTexImage3DOES, "glTexImage3DOES");
        // Unlike &&, the &= still calls loadProc after a failure, so each pointer is assigned and
        // one null clears the flag.
        ok &= loadProc(glTexSubImage3DOES, "glTexSubImage3DOES");
        ok &= loadProc(glCopyTexSubImage3DOES, "glCopyTexSubImage3DOES");
        ok &= loadProc(glCompressedTexImage3DOES, "glCompressedTexImage3DOES");
        ok &= loadProc(glCompressedTexSubImage3DOES, "glCompressedTexSubImage3DOES");
        glExt::OES_texture_3D = ok;
    }

    glExt::EXT_multisampled_render_to_texture = false;
    if (isExtensionSupported("GL_EXT_multisampled_render_to_texture")) {
        bool ok = loadProc(glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT");
        ok &= loadProc(glRenderbufferStorageMultisampleEXT, "glRenderbufferStorageMultisampleEXT");
        glExt::EXT_multisampled_render_to_texture = ok;
    }

    glExt::ANGLE_framebuffer_multisample = false;
    glExt::ANGLE_framebuffer_blit = false;
    // Both are required together, since a multisampled renderbuffer is resolved by a framebuffer
    // blit.
    if (isExtensionSupported("GL_ANGLE_framebuffer_multisample") && isExtensionSupported("GL_ANGLE_framebuffer_blit")) {
        glExt::ANGLE_framebuffer_blit = true;
        bool ok = loadProc(glBlitFramebufferANGLE, "glBlitFramebufferANGLE");
        ok &= loadProc(glRenderbufferStorageMultisampleANGLE, "glRenderbufferStorageMultisampleANGLE");
        glExt::ANGLE_framebuffer_multisample = ok;
    }

    glExt::EXT_occlusion_query_boolean = false;
    if (isExtensionSupported("GL_EXT_occlusion_query_boolean")) {
        bool ok = loadProc(glGenQueriesEXT, "glGenQueriesEXT");
        ok &= loadProc(glDeleteQueriesEXT, "glDeleteQueriesEXT");
        ok &= loadProc(glIsQueryEXT, "glIsQueryEXT");
        ok &= loadProc(glBeginQueryEXT, "glBeginQueryEXT");
        ok &= loadProc(glEndQueryEXT, "glEndQueryEXT");
        ok &= loadProc(glGetQueryivEXT, "glGetQueryivEXT");
        ok &= loadProc(glGetQueryObjectuivEXT, "glGetQueryObjectuivEXT");
        glExt::EXT_occlusion_query_boolean = ok;
    }

    // From here to the mipmap flag, the string alone decides, as no entry points are loaded for
    // these extensions.
    glExt::OES_rgb8_rgba8 = isExtensionSupported("GL_OES_rgb8_rgba8");
    glExt::EXT_texture_filter_anisotropic = isExtensionSupported("GL_EXT_texture_filter_anisotropic");
    glExt::IMG_texture_compression_pvrtc = isExtensionSupported("GL_IMG_texture_compression_pvrtc");
    glExt::EXT_texture_compression_s3tc = isExtensionSupported("GL_EXT_texture_compression_s3tc");
    glExt::EXT_texture_compression_dxt1 = isExtensionSupported("GL_EXT_texture_compression_dxt1");
    glExt::ANGLE_texture_compression_dxt3 = isExtensionSupported("GL_ANGLE_texture_compression_dxt3");
    glExt::ANGLE_texture_compression_dxt5 = isExtensionSupported("GL_ANGLE_texture_compression_dxt5");
    glExt::OES_compressed_ETC1_RGB8_texture = isExtensionSupported("GL_OES_compressed_ETC1_RGB8_texture");
    glExt::EXT_shadow_samplers = isExtensionSupported("GL_EXT_shadow_samplers");
    glExt::OES_depth_texture = isExtensionSupported("GL_OES_depth_texture");
    glExt::ANGLE_depth_texture = isExtensionSupported("GL_ANGLE_depth_texture");
    glExt::OES_fbo_render_mipmap = isExtensionSupported("GL_OES_fbo_render_mipmap");

    glExt::EXT_discard_framebuffer = false;
    if (isExtensionSupported("GL_EXT_discard_framebuffer")) {
        glExt::EXT_discard_framebuffer = loadProc(glDiscardFramebufferEXT, "glDiscardFramebufferEXT");
    }

    // The disjoint timer query is never used: GPU times stay unmeasured.
    glExt::EXT_disjoint_timer_query = false;
    return true;
}

}  // namespace Heron3D
