// The one table through which the render device reaches OpenGL ES 2.0.
// Each entry starts as the address of the library function itself, so a
// call costs one indirect jump, as a call through the PLT does. Tests may
// swap entries (to count calls or to give the device other strings and
// limits) and put `h3dGL::direct()` back afterwards.
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// Every core entry point the device uses, as X(name) for gl##name.
#define H3D_GL_CORE_FUNCS(X)    \
    X(ActiveTexture)            \
    X(AttachShader)             \
    X(BindAttribLocation)       \
    X(BindBuffer)               \
    X(BindFramebuffer)          \
    X(BindRenderbuffer)         \
    X(BindTexture)              \
    X(BlendFunc)                \
    X(BlendFuncSeparate)        \
    X(BufferData)               \
    X(BufferSubData)            \
    X(CheckFramebufferStatus)   \
    X(Clear)                    \
    X(ClearColor)               \
    X(ClearDepthf)              \
    X(ColorMask)                \
    X(CompileShader)            \
    X(CompressedTexImage2D)     \
    X(CreateProgram)            \
    X(CreateShader)             \
    X(CullFace)                 \
    X(DeleteBuffers)            \
    X(DeleteFramebuffers)       \
    X(DeleteProgram)            \
    X(DeleteRenderbuffers)      \
    X(DeleteShader)             \
    X(DeleteTextures)           \
    X(DepthFunc)                \
    X(DepthMask)                \
    X(Disable)                  \
    X(DisableVertexAttribArray) \
    X(DrawArrays)               \
    X(DrawElements)             \
    X(Enable)                   \
    X(EnableVertexAttribArray)  \
    X(Finish)                   \
    X(FramebufferRenderbuffer)  \
    X(FramebufferTexture2D)     \
    X(GenBuffers)               \
    X(GenFramebuffers)          \
    X(GenRenderbuffers)         \
    X(GenTextures)              \
    X(GenerateMipmap)           \
    X(GetActiveAttrib)          \
    X(GetAttribLocation)        \
    X(GetError)                 \
    X(GetIntegerv)              \
    X(GetProgramInfoLog)        \
    X(GetProgramiv)             \
    X(GetShaderInfoLog)         \
    X(GetShaderiv)              \
    X(GetString)                \
    X(GetUniformLocation)       \
    X(LineWidth)                \
    X(LinkProgram)              \
    X(PixelStorei)              \
    X(ReadPixels)               \
    X(RenderbufferStorage)      \
    X(Scissor)                  \
    X(ShaderSource)             \
    X(TexImage2D)               \
    X(TexParameterf)            \
    X(TexParameteri)            \
    X(Uniform1fv)               \
    X(Uniform1i)                \
    X(Uniform2fv)               \
    X(Uniform3fv)               \
    X(Uniform4fv)               \
    X(UniformMatrix3fv)         \
    X(UniformMatrix4fv)         \
    X(UseProgram)               \
    X(VertexAttrib4f)           \
    X(VertexAttribPointer)      \
    X(Viewport)

namespace h3dGL {

struct Dispatch {
#define H3D_GL_MEMBER(name) decltype(&::gl##name) name;
    H3D_GL_CORE_FUNCS(H3D_GL_MEMBER)
#undef H3D_GL_MEMBER
};

// The table the device calls through.
extern Dispatch gl;
// The table of the library's own functions (what `gl` holds at start).
const Dispatch& direct();

}  // namespace h3dGL
