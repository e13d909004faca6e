// OpenGL ES extension detection: the flags the device reads, the GL version
// and the entry points of the optional extensions (loaded with eglGetProcAddress).
#pragma once

#include "renderer/device/GLDispatch.h"

namespace glExt {
extern bool OES_texture_3D;
extern bool EXT_multisampled_render_to_texture;
extern bool ANGLE_framebuffer_multisample;
extern bool ANGLE_framebuffer_blit;
extern bool EXT_occlusion_query_boolean;
extern bool OES_rgb8_rgba8;
extern bool EXT_texture_filter_anisotropic;
extern bool IMG_texture_compression_pvrtc;
extern bool EXT_texture_compression_s3tc;
extern bool EXT_texture_compression_dxt1;
extern bool ANGLE_texture_compression_dxt3;
extern bool ANGLE_texture_compression_dxt5;
extern bool OES_compressed_ETC1_RGB8_texture;
extern bool EXT_shadow_samplers;
extern bool OES_depth_texture;
extern bool ANGLE_depth_texture;
extern bool EXT_discard_framebuffer;
extern bool EXT_disjoint_timer_query;
// Texture read-back of mip levels above 0 attaches them to a framebuffer.
extern bool OES_fbo_render_mipmap;

extern int majorVersion;
extern int minorVersion;
}  // namespace glExt

namespace h3dGL {
extern PFNGLTEXIMAGE3DOESPROC glTexImage3DOES;
extern PFNGLTEXSUBIMAGE3DOESPROC glTexSubImage3DOES;
extern PFNGLCOPYTEXSUBIMAGE3DOESPROC glCopyTexSubImage3DOES;
extern PFNGLCOMPRESSEDTEXIMAGE3DOESPROC glCompressedTexImage3DOES;
extern PFNGLCOMPRESSEDTEXSUBIMAGE3DOESPROC glCompressedTexSubImage3DOES;
extern PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC glFramebufferTexture2DMultisampleEXT;
extern PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC glRenderbufferStorageMultisampleEXT;
extern PFNGLBLITFRAMEBUFFERANGLEPROC glBlitFramebufferANGLE;
extern PFNGLRENDERBUFFERSTORAGEMULTISAMPLEANGLEPROC glRenderbufferStorageMultisampleANGLE;
extern PFNGLGENQUERIESEXTPROC glGenQueriesEXT;
extern PFNGLDELETEQUERIESEXTPROC glDeleteQueriesEXT;
extern PFNGLISQUERYEXTPROC glIsQueryEXT;
extern PFNGLBEGINQUERYEXTPROC glBeginQueryEXT;
extern PFNGLENDQUERYEXTPROC glEndQueryEXT;
extern PFNGLGETQUERYIVEXTPROC glGetQueryivEXT;
extern PFNGLGETQUERYOBJECTUIVEXTPROC glGetQueryObjectuivEXT;
extern PFNGLDISCARDFRAMEBUFFEREXTPROC glDiscardFramebufferEXT;
}  // namespace h3dGL

namespace Heron3D {

// True when GL_EXTENSIONS lists `extName` as a whole word.
bool isExtensionSupported(const char* extName);
// The same test on a given extension list (null: false).
bool isExtensionInList(const char* extensions, const char* extName);
// Parses GL_VERSION into glExt::majorVersion and minorVersion (0.0 when absent).
void getOpenGLVersion();
// Parses a version text such as "OpenGL ES 2.0 build 1.9"; false when it has no number.
bool parseOpenGLVersion(const char* version, int& major, int& minor);
void* platGetProcAddress(const char* funcName);
// Version, flags and entry points; true (a missing optional extension never fails).
bool initOpenGLExtensions();

}  // namespace Heron3D
