// A GUI shader material over OpenGL ES 2.0, read from a small relaxed-JSON
// description:
//     AlphaBlend = { enabled = true, src = "one", dst = "one_minus_src_alpha" }
//     VertexShader = @"...", FragmentShader = @"..."
// Attributes are bound before linking: aPosition 0, aColor 2, aTexCoord0 3,
// aTexCoord1 4; uniforms uTransform (mat4), uColor and uColor2 (vec4);
// samplers uSampler0 and uSampler1 are set once to units 0 and 1.
#pragma once

#include "gui/GuiShader.h"

#include <GLES2/gl2.h>

#include <string>

namespace Orvo {

// What a description says, read without GL (tests and fuzzers use it alone).
struct sGuiShaderDescription {
    bool parsed = false;  // false: the text is no description (nothing else is set)
    int errorLine = 0;
    std::string error;
    bool blend = true;
    GLenum src = GL_SRC_ALPHA;
    GLenum dst = GL_ONE_MINUS_SRC_ALPHA;
    bool hasVertex = false, hasFragment = false;
    std::string vertex, fragment;
};

class cGuiShaderGLES20 : public cGuiShader {
public:
    explicit cGuiShaderGLES20(const char* name) : cGuiShader(name) {}
    ~cGuiShaderGLES20() override;

    bool load(void* data, unsigned size) override;
    bool unload() override;
    // The context is gone: forgets the program and asks to be loaded again.
    bool reuploadDeviceResources() override;

    // Blending as described and the program in use.
    void begin();
    // Blending off.
    static void end();
    bool isValid() const { return mProgram != 0; }
    // Compiles and links both texts into this material's program (0 when either fails).
    void createShader(const char* vertexText, const char* fragmentText);

    // A blend factor by name, ignoring case; unknown names give GL_ZERO.
    static GLenum parseBlendFunc(const char* text);
    static sGuiShaderDescription parseDescription(const char* text, unsigned size);

    bool isBlending() const { return mBlend; }
    GLenum getSrcFactor() const { return mSrc; }
    GLenum getDstFactor() const { return mDst; }
    GLuint getProgram() const { return mProgram; }
    GLint getTransformLocation() const { return mTransformLoc; }
    GLint getColorLocation() const { return mColorLoc; }
    GLint getColor2Location() const { return mColor2Loc; }

private:
    bool mBlend = true;
    GLenum mSrc = GL_SRC_ALPHA;
    GLenum mDst = GL_ONE_MINUS_SRC_ALPHA;
    GLuint mProgram = 0;
    GLint mTransformLoc = -1, mColorLoc = -1, mColor2Loc = -1;
};

}  // namespace Orvo
