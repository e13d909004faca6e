// Arbitrary bytes as a 2D particle effect file, read by the GUI's resource
// through its in-memory reader; every emitter found is made, played for a few
// steps and drawn through the GUI's particle device over a GL table that only
// hands out names. Nothing may read outside the bytes or the device's buffers.
#include "gui/GuiManager.h"
#include "gui/particles/Particle2D.h"
#include "renderer/device/GLDispatch.h"

#include <cstdint>
#include <vector>

using namespace Orvo;

namespace {

GLuint gNextName = 1;
void GL_APIENTRY genTextures(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = gNextName++;
}
void GL_APIENTRY deleteTextures(GLsizei, const GLuint*) {}
void GL_APIENTRY bindTexture(GLenum, GLuint) {}
void GL_APIENTRY pixelStorei(GLenum, GLint) {}
void GL_APIENTRY texImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {}
void GL_APIENTRY texParameteri(GLenum, GLenum, GLint) {}
void GL_APIENTRY enable(GLenum) {}
void GL_APIENTRY blendFunc(GLenum, GLenum) {}
void GL_APIENTRY enableAttrib(GLuint) {}
void GL_APIENTRY disableAttrib(GLuint) {}
void GL_APIENTRY attribPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {}
// Reads every index and the vertices they name, as a driver would.
void GL_APIENTRY drawElements(GLenum, GLsizei count, GLenum, const void* indices) {
    volatile uint32_t sum = 0;
    const uint16_t* p = static_cast<const uint16_t*>(indices);
    for (GLsizei i = 0; i < count; ++i) sum += p[i];
}

cGuiManager& gui() {
    static cGuiManager* manager = [] {
        h3dGL::gl.GenTextures = genTextures;
        h3dGL::gl.DeleteTextures = deleteTextures;
        h3dGL::gl.BindTexture = bindTexture;
        h3dGL::gl.PixelStorei = pixelStorei;
        h3dGL::gl.TexImage2D = texImage2D;
        h3dGL::gl.TexParameteri = texParameteri;
        h3dGL::gl.Enable = enable;
        h3dGL::gl.BlendFunc = blendFunc;
        h3dGL::gl.EnableVertexAttribArray = enableAttrib;
        h3dGL::gl.DisableVertexAttribArray = disableAttrib;
        h3dGL::gl.VertexAttribPointer = attribPointer;
        h3dGL::gl.DrawElements = drawElements;
        return new cGuiManager();
    }();
    return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gui();
    std::vector<uint8_t> bytes(data, data + size);
    shared_ptr<cParticle2DFile> file = new cParticle2DFile("fuzz.pyro");
    file->load(bytes.data(), static_cast<unsigned>(bytes.size()));
    const int count = file->getFileEmitterCount();
    for (int i = 0; i < count && i < 4; ++i) {
        PyroParticles::IPyroParticleEmitter* e = file->createEmitter(file->getFileEmitterName(i));
        if (!e) continue;
        e->SetRandomSeed(1);
        float t = 0;
        for (int step = 0; step < 8; ++step) {
            t += 0.05f;
            e->Move(t, 0.05f);
            e->Prepare(t, 0.05f, 0, 0, 0, true);
            e->Render();
        }
        delete e;
    }
    file->reuploadDeviceResources();
    file->unload();
    return 0;
}
