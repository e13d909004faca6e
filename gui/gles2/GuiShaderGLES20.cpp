/*
 * Turns a material's text into a blend state and a linked GL program, and puts both in force for
 * drawing. load() has parseDescription() read the text without touching GL, copies the blend
 * settings into the members and hands the two shader texts to createShader(). begin() then applies
 * what load() stored, and end() switches blending off. Whatever calls GL here needs the context
 * that owns the program to be current. mLoaded blocks a second load(), so a material is unloaded
 * before its text is read again, also after a lost context.
 */
#include "gui/gles2/GuiShaderGLES20.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/JsonNode.h"
#include "renderer/device/GLDispatch.h"

#include <strings.h>

#include <vector>

namespace Orvo {

namespace {

using h3dGL::gl;

struct sBlendName {
    const char* name;
    GLenum factor;
};

// parseBlendFunc() searches this list; a factor that is not in it, such as dst_alpha, comes out as
// GL_ZERO.
const sBlendName kBlendNames[] = {
    {"zero", GL_ZERO},
    {"one", GL_ONE},
    {"src_color", GL_SRC_COLOR},
    {"one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
    {"src_alpha", GL_SRC_ALPHA},
    {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
    {"dst_color", GL_DST_COLOR},
    {"one_minus_dst_color", GL_ONE_MINUS_DST_COLOR},
};

// The info log of a shader or program, empty when GL has none worth showing.
std::string infoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program) gl.GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else gl.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the closing zero in the length, so 1 means an empty log.
    if (length <= 1) return std::string();
    std::vector<char> text(static_cast<size_t>(length) + 1, 0);
    if (program) gl.GetProgramInfoLog(object, length, nullptr, text.data());
    else gl.GetShaderInfoLog(object, length, nullptr, text.data());
    return std::string(text.data());
}

// Gives a compiled shader that the caller must delete, or 0 with nothing left to free.
GLuint compile(GLenum kind, const char* text, const char* what) {
    GLuint shader = gl.CreateShader(kind);
    if (shader == 0) return 0;
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        const std::string log = infoLog(shader, false);
        cLogger::logInternal(eLogSeverity::CodeError, "%s: %s", what, log.c_str());
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

cGuiShaderGLES20::~cGuiShaderGLES20() {
    if (mProgram) gl.DeleteProgram(mProgram);
}

GLenum cGuiShaderGLES20::parseBlendFunc(const char* text) {
    if (!text) return GL_ZERO;
    for (const sBlendName& b : kBlendNames)
        if (strcasecmp(text, b.name) == 0) return b.factor;
    return GL_ZERO;
}

sGuiShaderDescription cGuiShaderGLES20::parseDescription(const char* text, unsigned size) {
    sGuiShaderDescription d;
    if (!text) return d;
    cJsonText doc;
    const json_node root = doc.parse(text, size);
    if (!root) {
        d.errorLine = doc.errorLine();
        d.error = doc.errorDesc() ? doc.errorDesc() : "no document";
        return d;
    }
    d.parsed = true;
    json_node blend = root.child("AlphaBlend");
    // Without an AlphaBlend block the defaults stand: blending on, GL_SRC_ALPHA and
    // GL_ONE_MINUS_SRC_ALPHA. Inside one, an absent src or dst keeps its default, while a misspelt
    // name becomes GL_ZERO.
    if (blend) {
        d.blend = blend.child("enabled").value_bool();
        json_node src = blend.child("src");
        json_node dst = blend.child("dst");
        if (src) d.src = parseBlendFunc(src.value_string());
        if (dst) d.dst = parseBlendFunc(dst.value_string());
    }
    json_node vertex = root.child("VertexShader");
    json_node fragment = root.child("FragmentShader");
    if (vertex) {
        d.hasVertex = true;
        d.vertex = vertex.value_string();
    }
    if (fragment) {
        d.hasFragment = true;
        d.fragment = fragment.value_string();
    }
    return d;
}

bool cGuiShaderGLES20::load(void* data, unsigned size) {
    if (mLoaded) {
        cLogger::logInternal(eLogSeverity::CodeError, "Already loaded");
        return false;
    }
    const sGuiShaderDescription d = parseDescription(static_cast<const char*>(data), data ? size : 0);
    if (!d.parsed) {
        cLogger::logInternal(eLogSeverity::CodeError, "Gui material %s: line %d: %s", mName.c_str(), d.errorLine,
                             d.error.c_str());
    } else {
        mBlend = d.blend;
        mSrc = d.src;
        mDst = d.dst;
        if (d.hasVertex && d.hasFragment) {
            createShader(d.vertex.c_str(), d.fragment.c_str());
            if (!mProgram) cLogger::logInternal(eLogSeverity::CodeError, "Gui material %s has no program", mName.c_str());
        } else if (d.hasVertex || d.hasFragment) {
            cLogger::logInternal(eLogSeverity::CodeError, "Gui material %s needs both VertexShader and FragmentShader",
                                 mName.c_str());
        }
    }
    // Set after a bad description or a failed link too: the material then counts as loaded, and
    // isValid() tells whether it has a program.
    mLoaded = true;
    return true;
}

void cGuiShaderGLES20::createShader(const char* vertexText, const char* fragmentText) {
    if (mProgram) {
        gl.DeleteProgram(mProgram);
        mProgram = 0;
    }
    // GL ignores a uniform write to location -1, so -1 stands for "no such uniform" until a link
    // succeeds.
    mTransformLoc = mColorLoc = mColor2Loc = -1;
    GLuint vs = compile(GL_VERTEX_SHADER, vertexText, "Gui Vertex Shader");
    if (!vs) return;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentText, "Gui Fragment Shader");
    if (!fs) {
        gl.DeleteShader(vs);
        return;
    }
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    // GL only marks an attached shader for deletion; both go when the program does, so no later
    // path has to free them.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    // A binding counts only from the next link, so these precede LinkProgram.
    // CGraphics_OGL::RenderQuads2 feeds positions, colours and texture coordinates to the same
    // numbers 0, 2 and 3; change them together.
    gl.BindAttribLocation(program, 0, "aPosition");
    gl.BindAttribLocation(program, 2, "aColor");
    gl.BindAttribLocation(program, 3, "aTexCoord0");
    gl.BindAttribLocation(program, 4, "aTexCoord1");
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        const std::string log = infoLog(program, true);
        cLogger::logInternal(eLogSeverity::CodeError, "Gui material %s: link failed: %s", mName.c_str(), log.c_str());
        gl.DeleteProgram(program);
        return;
    }
    // Stored only after a good link, so mProgram stays 0 on the failing paths above.
    mProgram = program;
    mTransformLoc = gl.GetUniformLocation(program, "uTransform");
    mColorLoc = gl.GetUniformLocation(program, "uColor");
    mColor2Loc = gl.GetUniformLocation(program, "uColor2");
    // Uniform1i writes to the program in use, and the program keeps the values, so one write per
    // link is enough. The final UseProgram(0) means begin() has to select the program before a
    // draw.
    gl.UseProgram(program);
    const GLint s0 = gl.GetUniformLocation(program, "uSampler0");
    const GLint s1 = gl.GetUniformLocation(program, "uSampler1");
    if (s0 >= 0) gl.Uniform1i(s0, 0);
    if (s1 >= 0) gl.Uniform1i(s1, 1);
    gl.UseProgram(0);
}

void cGuiShaderGLES20::begin() {
    if (mBlend) {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(mSrc, mDst);
    } else {
        gl.Disable(GL_BLEND);
    }
    gl.UseProgram(mProgram);
}

void cGuiShaderGLES20::end() { gl.Disable(GL_BLEND); }

bool cGuiShaderGLES20::unload() {
    if (mProgram) gl.DeleteProgram(mProgram);
    mProgram = 0;
    mTransformLoc = mColorLoc = mColor2Loc = -1;
    // A load that follows reads the description afresh.
    mBlend = true;
    mSrc = GL_SRC_ALPHA;
    mDst = GL_ONE_MINUS_SRC_ALPHA;
    mLoaded = false;
    return true;
}

// No DeleteProgram here: in a new context the old number may name another object. False tells the
// caller that nothing was restored.
bool cGuiShaderGLES20::reuploadDeviceResources() {
    mProgram = 0;  // died with the context
    return false;
}

}  // namespace Orvo
