// 2D particles on Mesa: effect files from the particle kit's test writer,
// seeded, played by the widget through the GUI's particle device; the device
// alone with a counting GL table; the in-memory reader's positions.
#include "gui/gles2/GuiGLFixture.h"
#include "gui/particles/GraphicsOGL.h"
#include "gui/particles/Particle2D.h"
#include "kits/pyro/PyroGraphics.h"
#include "support/LogCapture.h"
#include "tests/kits/pyro/PyroWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvo;
using namespace guitest;
namespace pf = PyroParticles::PyroFile;

namespace {

// A power of two, so steps add up exactly: 8 updates are 0.25 s, which is also the lifetime of one
// dot in effect().
const float kDt = 1.0f / 32;

// Global because GL entry points are plain function pointers and can carry no state of their own.
// The three functions below only count and never reach GL, so nothing is drawn while they are
// installed.
struct sGlCounts {
    int draws = 0, enables = 0, pointers = 0;
} gCounts;
void GL_APIENTRY countDraw(GLenum, GLsizei, GLenum, const void*) { ++gCounts.draws; }
void GL_APIENTRY countEnable(GLuint) { ++gCounts.enables; }
void GL_APIENTRY countPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) { ++gCounts.pointers; }

class Particle2DTest : public GuiGLTest {
protected:
    // The base set-up creates gui and has to run first. Every test then starts with an empty root
    // widget that play() adds to.
    void SetUp() override {
        GuiGLTest::SetUp();
        ASSERT_NE(gui->getParticleLibrary(), nullptr);
        root = new cWidget();
        gui->setRootWidget(root);
    }
    // A file resource of the effect bytes, registered under the name.
    cParticle2DFile* file(const char* name, const std::vector<uint8_t>& bytes) {
        auto* f = static_cast<cParticle2DFile*>(gui->addResource(eGuiResourceType::Particle2D, name));
        // load() is given a writable copy because the caller's bytes are const. The copy is gone
        // once this returns, before play() creates an emitter. The check is an EXPECT since ASSERT
        // macros need a function returning void.
        std::vector<uint8_t> copy = bytes;
        EXPECT_TRUE(f->load(copy.data(), static_cast<unsigned>(copy.size())));
        return f;
    }
    // One emitter "Fx" of `life` seconds (<= 0: endless) with a layer of 8-unit dots living 0.25 s.
    std::vector<uint8_t> effect(float life, bool loop, float rate = 40, bool textured = false) {
        pf::sLayer layer = pyrotest::MakeLayer("dots", rate, 0.25f, 8);
        std::vector<pf::sShape> shapes;
        // The id 7 ties the layer to the shape and must be the same in both. Without a shape the
        // dots are drawn untextured.
        if (textured) {
            shapes.push_back(pyrotest::MakeShape("red", 7, {pyrotest::MakePng(4, 4, 0xff0000ffu)}));
            layer.hasShape = true;
            layer.shapeId = 7;
        }
        return pyrotest::WritePyro(pyrotest::MakeFile({pyrotest::MakeEmitter("Fx", life, loop, {layer})}, shapes));
    }
    cParticle2D* play(cParticle2DFile* f) {
        auto* p = new cParticle2D(f, nullptr);
        EXPECT_NE(p->getEmitter(), nullptr);
        // Seeded before any update, so that two runs emit the same dots. The null test lets a
        // missing emitter count as a failed check and not as a crash.
        if (p->getEmitter()) p->getEmitter()->SetRandomSeed(5);
        p->setPosition(sGuiVec2(32, 32));
        root->addChild(p, 0);
        return p;
    }
    void updates(int n) {
        for (int i = 0; i < n; ++i) gui->update(kDt);
    }
    // Draws the tree as it stands without moving time on, so two calls with no update between them
    // can be compared byte for byte.
    std::vector<uint8_t> draw() {
        beginFrame();
        root->drawHier(renderer);
        renderer->end();
        return frame();
    }
    // Counts pixels with any red, green or blue. Alpha is left out, so an opaque black pixel of 0,
    // 0, 0, 255 is not lit; the count relies on a black background.
    static int lit(const std::vector<uint8_t>& f) {
        int n = 0;
        for (size_t i = 0; i + 3 < f.size(); i += 4) n += (f[i] | f[i + 1] | f[i + 2]) != 0;
        return n;
    }

    cWidget* root = nullptr;
};

}  // namespace

TEST_F(Particle2DTest, AnEffectPlaysAndAPausedOneKeepsItsLastParticles) {
    cParticle2DFile* f = file("fx.pyro", effect(0, true));
    EXPECT_EQ(f->getFileEmitterCount(), 1);
    EXPECT_STREQ(f->getFileEmitterName(0), "Fx");
    EXPECT_EQ(f->getFileEmitterName(1), nullptr);
    cParticle2D* p = play(f);
    EXPECT_FALSE(p->getActive()) << "particles take no input";
    EXPECT_STREQ(p->getClassName(), "cParticle2D");
    EXPECT_NE(p->getProperty("RemoveOnFinish"), nullptr);
    EXPECT_EQ(lit(draw()), 0) << "nothing emitted yet";

    // 0.25 s at 40 a second is about ten dots.
    updates(8);
    EXPECT_TRUE(p->getEmitter()->HasParticles());
    const std::vector<uint8_t> playing = draw();
    EXPECT_GT(lit(playing), 0);
    EXPECT_NE(pixel(32, 32), 0u) << "the dots stand at the widget's place";
    // The mask drops the alpha byte, so only the colour of the corner has to be black.
    EXPECT_EQ(pixel(2, 2) & 0xffffffu, 0u);

    p->setPaused(true);
    const float t = p->getTime();
    // One second is four lifetimes of a dot, so if the pause let time through, none of the dots in
    // the earlier frame would be left.
    updates(32);
    EXPECT_EQ(p->getTime(), t);
    EXPECT_EQ(draw(), playing) << "paused: the same particles in the same places";
    p->setPaused(false);
    updates(1);
    EXPECT_GT(p->getTime(), t);
}

TEST_F(Particle2DTest, RemoveOnFinishLeavesTheFrameAfterTheLastParticleDiedOnlyIfItHadAny) {
    cParticle2DFile* f = file("once.pyro", effect(0.25f, false));
    cParticle2D* p = play(f);
    // Holds a reference past the removal. Without it the widget could be deleted when it leaves
    // its parent, and the loop condition and the checks below would read freed memory.
    shared_ptr<cParticle2D> keep = p;
    p->setRemoveOnFinish(true);
    int frames = 0;
    bool hadAtPreviousFrame = false;
    while (p->getParent() && frames < 200) {
        // Taken before the update, so after the loop it tells the state just before the update
        // that removed the widget. Together with the check that no particles are left, it pins the
        // removal to the update in which the last one died.
        hadAtPreviousFrame = p->getEmitter()->HasParticles();
        updates(1);
        ++frames;
    }
    EXPECT_LT(frames, 200) << "removed";
    EXPECT_TRUE(hadAtPreviousFrame) << "the frame before still had particles";
    EXPECT_FALSE(p->getEmitter()->HasParticles());
    EXPECT_TRUE(p->getHadParticles());
    // Drops the last reference held here, and one more update has to run with the widget gone. p
    // must not be used after this.
    keep = nullptr;
    updates(1);

    // An emitter that never emits stays; so does an endless one.
    cParticle2D* silent = play(file("silent.pyro", effect(0.25f, false, 0)));
    silent->setRemoveOnFinish(true);
    cParticle2D* endless = play(file("endless.pyro", effect(0, true)));
    endless->setRemoveOnFinish(true);
    // 160 steps are 5 s, twenty times the silent emitter's life of 0.25 s.
    updates(32 * 5);
    EXPECT_EQ(silent->getParent(), root);
    EXPECT_FALSE(silent->getHadParticles());
    EXPECT_EQ(endless->getParent(), root);
    EXPECT_TRUE(endless->getEmitter()->HasInfiniteLife());
}

TEST_F(Particle2DTest, AContextLossRebuildsTheTexturesToTheSamePixels) {
    cParticle2DFile* f = file("red.pyro", effect(0, true, 40, true));
    cParticle2D* p = play(f);
    updates(8);
    // Paused so that both draws show the same particles; a difference could then come only from
    // the rebuilt resources. The effect is textured so that it has a texture to lose.
    p->setPaused(true);
    const std::vector<uint8_t> before = draw();
    ASSERT_GT(lit(before), 0);
    // The context goes and comes back: every GL name is gone.
    context.destroy();
    ASSERT_TRUE(context.create(kWidth, kHeight)) << context.error();
    // Needs the new context to be in place, since the textures are created again in it.
    gui->reloadGraphicsResources();
    EXPECT_EQ(draw(), before);
}

TEST_F(Particle2DTest, AnUnreadableFileStaysLoadedAndEmpty) {
    testsupport::LogCapture log;
    const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'p', 'y', 'r', 'o', 0, 1, 2, 3};
    // Taken just before the load, so the difference of one is the load's own line. file() also
    // expects load() to return true for these bytes.
    const size_t linesBefore = log.lines().size();
    cParticle2DFile* f = file("junk.pyro", junk);
    EXPECT_EQ(log.lines().size(), linesBefore + 1) << "one line";
    EXPECT_TRUE(f->isLoaded());
    EXPECT_EQ(f->getFileEmitterCount(), 0);
    EXPECT_EQ(f->createEmitter(nullptr), nullptr);
    // Built by hand because play() expects an emitter. A widget without one must still take
    // updates and draws, with its time standing at 0.
    auto* p = new cParticle2D(f, nullptr);
    root->addChild(p, 0);
    EXPECT_EQ(p->getEmitter(), nullptr);
    updates(4);
    EXPECT_EQ(p->getTime(), 0.0f);
    EXPECT_EQ(lit(draw()), 0);
    // An emitter name the file lacks gives no emitter.
    cParticle2D missing(file("fx2.pyro", effect(0, true)), "Nope");
    EXPECT_EQ(missing.getEmitter(), nullptr);
    EXPECT_TRUE(f->unload());
    // The second call has nothing left to unload and says so.
    EXPECT_FALSE(f->unload());
}

TEST_F(Particle2DTest, DeviceDrawsOnlyQuadsInsideItsBuffers) {
    PyroParticles::CGraphics_OGL device(4);
    EXPECT_EQ(device.GetQuadCapacity(), 4u);
    PyroParticles::PyroGraphics::IVertexBuffer2* vb = nullptr;
    const uint32_t format = PyroParticles::PyroGraphics::eVertexFormat::kDefault;
    // 40 vertices are 10 quads, more than the 4 the device was made for, so the two limits can be
    // tested apart.
    ASSERT_EQ(device.CreateVertexBuffer2(&vb, 40, 28, format, 0), 0);
    std::vector<uint8_t> zeros(40 * 28, 0);
    EXPECT_EQ(vb->CopyBufferSubData(zeros.data(), 0, static_cast<uint32_t>(zeros.size()), 0), 0);

    gCounts = sGlCounts();
    // Replaces entries of the global GL table, which the device calls through. Only EXPECT checks
    // follow until the table is restored, so a failure there cannot leave the counters installed
    // for later tests.
    h3dGL::gl.DrawElements = countDraw;
    h3dGL::gl.EnableVertexAttribArray = countEnable;
    h3dGL::gl.VertexAttribPointer = countPointer;
    testsupport::LogCapture log;
    EXPECT_EQ(device.RenderQuads2(vb, 0, 0, 0), 0);
    EXPECT_EQ(gCounts.draws + gCounts.enables + gCounts.pointers, 0) << "0 quads make no GL call";
    // Quads 9 and 10 would need 44 vertices of the 40. The next call ends at quad 5, which is 20
    // vertices and fits the buffer, but passes the capacity of 4. Starting at 2 ends exactly at 4
    // and is drawn.
    EXPECT_EQ(device.RenderQuads2(vb, 9, 2, 0), -1) << "past the vertex buffer";
    EXPECT_EQ(device.RenderQuads2(vb, 3, 2, 0), -1) << "past the shared index list";
    EXPECT_EQ(gCounts.draws, 0);
    EXPECT_EQ(log.count("Pyro: draw of"), 2u);
    EXPECT_EQ(device.RenderQuads2(vb, 2, 2, 0), 0);
    EXPECT_EQ(gCounts.draws, 1);
    EXPECT_EQ(gCounts.pointers, 2) << "position and colour: no texture coordinates without a texture";
    h3dGL::gl = h3dGL::direct();
    delete vb;

    // The shared list: b, b + 2, b + 3, b, b + 1, b + 2 per quad.
    PyroParticles::PyroGraphics::IIndexBuffer* ib = nullptr;
    ASSERT_EQ(device.CreateIndexBuffer(&ib, 0, 12, 0), 0);
    EXPECT_EQ(ib->Lock(), 0);
    EXPECT_NE(ib->GetBuffer(), nullptr);
    delete ib;
}

TEST_F(Particle2DTest, DeviceBlendTableAndTheWhiteImageForUntexturedRuns) {
    PyroParticles::CGraphics_OGL& device = *gui->getParticleDevice();
    uint8_t red[16];
    // Four opaque red pixels in RGBA order. memcpy goes by the count, so the zero bytes inside the
    // literal do not end it.
    for (int i = 0; i < 4; ++i) std::memcpy(red + 4 * i, "\xff\x00\x00\xff", 4);
    PyroParticles::PyroGraphics::CBitmap bitmap(red, 2, 2, 0);
    PyroParticles::PyroGraphics::ITexture* texture = nullptr;
    ASSERT_EQ(device.CreateTexture(&texture, &bitmap, 0), 0);
    const GLuint white = gui->getWhiteImage()->getTextureName();
    device.SetWhiteTexture(white);
    GLint bound = 0;
    device.SetTexture(0, texture);
    h3dGL::gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), static_cast<PyroParticles::CTexture_OGL*>(texture)->GetName());
    // A null texture must bind the white image. Leaving the red one bound would colour the next
    // untextured run.
    device.SetTexture(0, nullptr);
    h3dGL::gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), white) << "not the last texture";
    delete texture;

    // In the rows with applied false, one factor, 9 or -1, is outside the table. Their src and dst
    // are not used, as the checks then expect the state set before the call.
    const struct {
        int source, destination;
        bool applied;
        GLint src, dst;
    } cases[] = {{4, 1, true, GL_SRC_ALPHA, GL_ONE},       {1, 5, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                 {8, 0, true, GL_SRC_ALPHA_SATURATE, GL_ZERO}, {2, 7, true, GL_DST_COLOR, GL_ONE_MINUS_DST_ALPHA},
                 {9, 1, false, 0, 0},                      {1, -1, false, 0, 0}};
    for (const auto& c : cases) {
        // Puts blending in a known state before each row, so a result left by the row before
        // cannot pass for this one's. A refused pair still returns 0 and must leave this state
        // untouched.
        h3dGL::gl.Disable(GL_BLEND);
        h3dGL::gl.BlendFunc(GL_ONE, GL_ZERO);
        EXPECT_EQ(device.SetBlendFunc(c.source, c.destination), 0);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.applied) << c.source << " " << c.destination;
        GLint src = 0, dst = 0;
        h3dGL::gl.GetIntegerv(GL_BLEND_SRC_RGB, &src);
        h3dGL::gl.GetIntegerv(GL_BLEND_DST_RGB, &dst);
        EXPECT_EQ(src, c.applied ? c.src : GL_ONE);
        EXPECT_EQ(dst, c.applied ? c.dst : GL_ZERO);
    }
}

TEST(ParticleFileIO, PositionsStayWithinTheData) {
    uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    cParticleFileIO io(data, 10);
    // Each row starts where the one before ended, so the order matters. Origin 0 counts from the
    // start, 1 from the current position, and 2 back from the end: 4 gives 10 - 4 = 6 and -4 would
    // give 14, held at 10. An unknown origin such as 7 leaves the position alone, here at 3, where
    // the reads below begin.
    const struct {
        int32_t offset, origin, position;
    } seeks[] = {{3, 0, 3},  {-5, 0, 0}, {20, 0, 10}, {5, 0, 5}, {-10, 1, 0}, {4, 1, 4},
                 {4, 2, 6},  {-4, 2, 10}, {20, 2, 0}, {3, 0, 3}, {2, 7, 3}};
    for (const auto& s : seeks) {
        EXPECT_EQ(io.Seek(s.offset, s.origin), 0);
        EXPECT_EQ(io.Tell(), s.position) << s.offset << " from " << s.origin;
    }
    uint8_t out[8] = {};
    EXPECT_EQ(io.Read(out, 4), 4);
    EXPECT_EQ(out[0], 3);
    // The first read took bytes 3 to 6, so only 7, 8 and 9 are left of the eight asked for.
    EXPECT_EQ(io.Read(out, 8), 3);
    EXPECT_EQ(io.Read(out, 8), 0) << "at the end";
    io.Seek(-3, 0);
    EXPECT_EQ(io.Read(out, 1), 1);
    // out[0] held 7 from the read before, so the 0 shows that the first byte was really read.
    EXPECT_EQ(out[0], 0) << "a negative seek stays at the start";
    const uint8_t in[2] = {42, 43};
    io.Seek(9, 0);
    // Only one byte fits at position 9, so 43 is dropped. The write lands in the caller's own
    // array, as the reader works on it directly and not on a copy.
    EXPECT_EQ(io.Write(in, 2), 1);
    EXPECT_EQ(data[9], 42);
}
