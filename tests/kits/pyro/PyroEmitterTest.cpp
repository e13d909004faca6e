// The simulation and drawing: emission counts, life, facing, colours, blend
// pairs, batching, textures, and the guards against bad host input.
#include "tests/kits/pyro/PyroRig.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace pyrotest;
using PyroParticles::IPyroParticleEmitter;
using L = pf::eLayerCurve;
using E = pf::eEmitterCurve;

namespace {

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Gives the vector from one corner to another. Corners run 0 = uv (0, 0), 1 = (1, 0), 2 = (1, 1),
// 3 = (0, 1), so 0 to 1 is the top edge and 3 to 0 the left one.
void Edge(const sQuad& q, int from, int to, float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = q.pos[to][i] - q.pos[from][i];
}

}  // namespace

TEST(PyroLibrary, VersionFlagsAndTheVertexBuffer) {
    testsupport::LogCapture log;
    EXPECT_EQ(nullptr, PyroParticles::CreateParticleLibrary(0x10100, 0));
    EXPECT_TRUE(log.contains("Pyro: library version 0x10100 asked for")) << log.dump();
    // Unknown flags are refused as well as foreign versions: the factory returns null and makes no
    // library.
    EXPECT_EQ(nullptr, PyroParticles::CreateParticleLibrary(PyroParticles::kVersion, 0x2));
    EXPECT_EQ(nullptr, PyroParticles::CreateParticleLibrary(PyroParticles::kVersion, 0x8));  // no position

    struct {
        uint32_t flags, format, size;
    } cases[] = {{0, 0x1000D, 28}, {0x1 | 0x8, 0x9, 16}, {0x1 | 0x4 | 0x10 | 0x8 | 0x10000, 0x1001D, 40}};
    for (const auto& c : cases) {
        // Declared before the library so that it is destroyed after it; the library still works
        // with the device in Done.
        cRecordingDevice device;
        std::unique_ptr<PyroParticles::IPyroParticleLibrary> library(
            PyroParticles::CreateParticleLibrary(PyroParticles::kVersion, c.flags));
        ASSERT_TRUE(library);
        ASSERT_EQ(0, library->Init(&device, nullptr));
        ASSERT_TRUE(device.vertexBuffer);
        // 2048 vertices hold 512 quads of four corners, whatever the vertex size. That is the
        // batch limit the drawing tests count on.
        EXPECT_EQ(2048u, device.vertexBuffer->GetVertexCount());
        EXPECT_EQ(c.size, device.vertexBuffer->GetVertexSize());
        EXPECT_EQ(c.format, device.vertexBuffer->GetFormat());
        EXPECT_EQ(-1, library->Init(&device, nullptr));  // once only
        library->Done();
        EXPECT_EQ(0, device.buffersAlive);
    }
    cRecordingDevice failing;
    failing.failVertexBuffer = true;
    std::unique_ptr<PyroParticles::IPyroParticleLibrary> library(
        PyroParticles::CreateParticleLibrary(PyroParticles::kVersion, 0));
    // A device that cannot supply the vertex buffer makes Init fail, as a null device does.
    EXPECT_EQ(-1, library->Init(&failing, nullptr));
    EXPECT_EQ(-1, library->Init(nullptr, nullptr));
}

TEST(PyroEmitter, EmissionCountsFollowTheRateOverTime) {
    struct {
        float rate, dt;
        int steps;
        int expected;
    } cases[] = {{10, 0.05f, 20, 10}, {10, 1.0f / 60, 60, 10}, {30, 0.1f, 10, 30}, {7, 0.5f, 4, 14}, {0, 0.1f, 10, 0}};
    for (const auto& c : cases) {
        // The layer's life of 100 s outlasts the runs, so nothing dies and the particle count
        // equals the number of births.
        sRig rig(MakeFile({MakeEmitter("e", 0, false, {MakeLayer("l", c.rate, 100)})}));
        auto e = rig.emitter("e");
        sClock clock;
        // Steps may carry fractions of a birth: 10 per second at 0.05 s is half a particle a step,
        // and 20 steps must still give 10. At 7 per second and 0.5 s, 3.5 a step adds up to 14.
        clock.run(*e, c.dt, c.steps);
        EXPECT_EQ(c.expected, e->GetNumParticles()) << c.rate << " per s, dt " << c.dt;
    }
    // A rate curve over the emitter's time: 0 .. 20 per second over 2 s gives 20.
    pf::sEmitter ramp = MakeEmitter("ramp", 0, false, {MakeLayer("l", 0, 100)});
    ramp.layers[0].curves[L::Rate] = Keys({{0, 0}, {2, 20}});
    sRig rig(MakeFile({ramp}));
    auto e = rig.emitter("ramp");
    sClock clock;
    // The rate averages 10 over the 2 s, hence 20 births. Small steps keep the sum close to the
    // area under the curve.
    clock.run(*e, 0.01f, 200);
    EXPECT_EQ(20, e->GetNumParticles());
    // The emitter's rate multiplier (E1) and a stopped emission.
    ramp.layers[0].curves[L::Rate] = Const(10);
    ramp.curves[E::RateScale] = Const(3);
    sRig rig2(MakeFile({ramp}));
    auto e2 = rig2.emitter("ramp");
    sClock clock2;
    clock2.run(*e2, 0.1f, 10);
    // 10 per second times 3 over 1 s.
    EXPECT_EQ(30, e2->GetNumParticles());
    // The last argument turns emission off. The 30 particles are far from their end of life, so
    // the count must neither grow nor shrink.
    clock2.run(*e2, 0.1f, 10, 0, 0, 0, false);
    EXPECT_EQ(30, e2->GetNumParticles());
}

TEST(PyroEmitter, FiniteLifeEndsAndLoopingLifeRepeats) {
    // The emitter's second argument is its life in seconds and the third says whether it loops. A
    // life of 0 never ends, even without looping, which is why "always" reports an infinite life.
    sRig rig(MakeFile({MakeEmitter("once", 1, false, {MakeLayer("l", 10, 0.5f)}),
                       MakeEmitter("loop", 1, true, {MakeLayer("l", 10, 0.5f)}),
                       MakeEmitter("always", 0, false, {MakeLayer("l", 10, 0.5f)})}));
    auto once = rig.emitter("once");
    auto loop = rig.emitter("loop");
    auto always = rig.emitter("always");
    EXPECT_FALSE(once->HasInfiniteLife());
    EXPECT_TRUE(loop->HasInfiniteLife());
    EXPECT_TRUE(always->HasInfiniteLife());
    EXPECT_FALSE(once->HasParticles());

    sClock a, b, c;
    // Twenty steps of 0.05 s reach exactly the end of the one-second life.
    a.run(*once, 0.05f, 20);
    b.run(*loop, 0.05f, 20);
    c.run(*always, 0.05f, 20);
    EXPECT_TRUE(once->HasParticles());
    EXPECT_EQ(5, once->GetNumParticles());  // the last half second's worth
    // Another 0.55 s is longer than the 0.5 s a particle lives. The last birth of "once", at 0.95
    // s, is over by 1.45 s, before this run ends at 1.55 s.
    a.run(*once, 0.05f, 11);
    b.run(*loop, 0.05f, 40);
    c.run(*always, 0.05f, 40);
    EXPECT_FALSE(once->HasParticles());
    EXPECT_EQ(0, once->GetNumParticles());
    // At a steady 10 per second and 0.5 s of life, births and deaths balance at 5. The loop has to
    // emit across its restarts to hold that number.
    EXPECT_EQ(5, loop->GetNumParticles());
    EXPECT_EQ(5, always->GetNumParticles());

    // Over 3 s a 1 s loop emits three cycles' worth: count births through the cap.
    pf::sEmitter capped = MakeEmitter("capped", 1, true, {MakeLayer("l", 10, 100)});
    sRig rig2(MakeFile({capped}));
    auto e = rig2.emitter("capped");
    sClock clock;
    // 150 steps of 0.02 s make 3 s. With lives of 100 s every birth is still counted at the end.
    clock.run(*e, 0.02f, 150);
    EXPECT_EQ(30, e->GetNumParticles());
}

TEST(PyroEmitter, CycleCurvesRestartWithTheLoop) {
    // Emits only in the first tenth of each 1 s cycle.
    pf::sEmitter pulse = MakeEmitter("pulse", 1, true, {MakeLayer("l", 0, 100)});
    // The rate stays at 100 for 0.1 s, about ten births, then drops to 0 within a ten-thousandth
    // of a second. After the last key its value holds, so the rest of the cycle is silent.
    pulse.layers[0].curves[L::Rate] = Keys({{0, 100}, {0.1f, 100}, {0.1001f, 0}});
    sRig rig(MakeFile({pulse}));
    auto e = rig.emitter("pulse");
    sClock clock;
    clock.run(*e, 0.01f, 50);
    const int first = e->GetNumParticles();
    // One birth either way is allowed, since the drop falls next to a step boundary.
    EXPECT_NEAR(10, first, 1);
    clock.run(*e, 0.01f, 50);
    // This half second finishes the first cycle and lies wholly in the silent part.
    EXPECT_EQ(first, e->GetNumParticles());
    clock.run(*e, 0.01f, 50);
    // From 1.0 to 1.5 s the curve is read from its start again, which brings a second pulse. Read
    // over total time it would stay at 0.
    EXPECT_NEAR(2 * first, e->GetNumParticles(), 1);
}

TEST(PyroEmitter, QuadsFaceTheCamera) {
    // The layer emits 20 per second with a life of 10 s, a size of 2 and a speed of 3, in kit
    // units.
    sRig rig(MakeFile({MakeEmitter("e", 0, false, {MakeLayer("l", 20, 10, 2, 3)})}));
    auto e = rig.emitter("e");
    e->SetScale(0.5f);
    sClock clock;
    clock.run(*e, 0.1f, 10, 4, 5, 6);
    // A camera turned 90 degrees about y: right = (0, 0, -1), up = (0, 1, 0), back = (1, 0, 0),
    // with a scale in its transform that the kit must not pass on.
    const float camera[12] = {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0};
    // The twelve floats are taken in rows of four whose first three are the right, up and back
    // axes. Here (0, 0, -2) is the right axis with a length of 2.
    e->SetCameraMatrix(camera);
    e->Render();
    ASSERT_EQ(20u, rig.device.quads.size());
    const float right[3] = {0, 0, -1}, up[3] = {0, 1, 0}, back[3] = {1, 0, 0};
    for (const sQuad& q : rig.device.quads) {
        float top[3], side[3];
        Edge(q, 0, 1, top);                          // uv (0,0) -> (1,0): along the right axis
        Edge(q, 3, 0, side);                         // uv (0,1) -> (0,0): along the up axis
        // If the camera's length of 2 were passed on, the edge would measure 2 and not 1.
        EXPECT_NEAR(1.0f, Dot3(top, right), 1e-4f);  // size 2 x scale 0.5
        EXPECT_NEAR(1.0f, Dot3(side, up), 1e-4f);
        EXPECT_NEAR(0.0f, Dot3(top, back), 1e-4f);
        EXPECT_NEAR(0.0f, Dot3(side, back), 1e-4f);
        EXPECT_EQ(0.0f, q.uv[0][0]);
        EXPECT_EQ(1.0f, q.uv[2][1]);
    }
    // Emitted at (4, 5, 6) kit units, moving along the default z image (0, -1, 0): x and z
    // stay at 4 and 6 times the scale.
    EXPECT_NEAR(2.0f, rig.device.quads[0].centre(0), 1e-4f);
    EXPECT_NEAR(3.0f, rig.device.quads[0].centre(2), 1e-4f);
    // The start is y = 5 * 0.5 = 2.5, and the emission runs towards smaller y.
    EXPECT_LT(rig.device.quads[0].centre(1), 2.5f);
}

TEST(PyroEmitter, WithoutCameraQuadsAre2DWithYDown) {
    sRig rig(MakeFile({MakeEmitter("e", 0, false, {MakeLayer("l", 10, 10, 2, 5)})}));
    auto e = rig.emitter("e");
    sClock clock;
    clock.run(*e, 0.1f, 10, 100, 200, 0);
    // No camera matrix was set, which selects the 2D drawing: quads lie in the plane z = 0 with
    // their edges along the screen axes.
    e->Render();
    ASSERT_EQ(10u, rig.device.quads.size());
    for (const sQuad& q : rig.device.quads) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(0.0f, q.pos[k][2]);
        EXPECT_LT(q.pos[0][1], q.pos[3][1]);  // the image's top row is higher on a y-down screen
        EXPECT_LT(q.pos[0][0], q.pos[1][0]);
        EXPECT_LE(q.centre(1), 200.0f);  // emitted "up" the screen
    }
    // Quads come out in order of birth, so the first is the oldest. It was born in the middle of
    // the first step, at 0.05 s, and is 0.95 s old after 1 s.
    const sQuad& oldest = rig.device.quads[0];
    EXPECT_NEAR(100.0f, oldest.centre(0), 1e-3f);
    // At speed 5 it has risen 4.75, to y = 195.25.
    EXPECT_NEAR(200.0f - 5 * 0.95f, oldest.centre(1), 1e-2f);
}

TEST(PyroEmitter, ColourCurveTimesTintAndOpacity) {
    pf::sLayer l = MakeLayer("l", 10, 2);
    pf::sColourKey a, b;
    // Key times run from 0 to 1 over a particle's life, not in seconds.
    a.time = 0, a.r = 1, a.g = 1, a.b = 1, a.a = 1;
    b.time = 1, b.r = 0, b.g = 1, b.b = 0.5f, b.a = 0;
    l.colour.keys = {a, b};
    pf::sEmitter em = MakeEmitter("e", 0, false, {l});
    sRig rig(MakeFile({em}));
    auto e = rig.emitter("e");
    sClock clock;
    clock.run(*e, 0.1f, 1);                   // one particle, born half a step ago
    // Emission is off for this long step, which would otherwise add younger particles and spoil
    // the single quad.
    clock.run(*e, 0.95f, 1, 0, 0, 0, false);  // now 1 s old of 2: the middle of its colours
    e->SetTintColor(1, 0.5f, 1, 0.5f);
    e->Render();
    ASSERT_EQ(1u, rig.device.quads.size());
    // Half way between the keys the colour is (0.5, 1, 0.75, 0.5); the tint is multiplied in per
    // channel. Bytes are rounded to the nearest: 0.5 * 255 = 127.5 gives 128 and 0.25 * 255 =
    // 63.75 gives 64.
    const uint8_t* c = rig.device.quads[0].colour[0];
    EXPECT_EQ(128, c[0]);  // 0.5 x 1
    EXPECT_EQ(128, c[1]);  // 1 x 0.5
    EXPECT_EQ(191, c[2]);  // 0.75 x 1
    EXPECT_EQ(64, c[3]);   // 0.5 x 0.5
    for (int k = 1; k < 4; ++k) EXPECT_EQ(0, std::memcmp(c, rig.device.quads[0].colour[k], 4));

    // A device that is not RGBA gets BGRA vertex colours.
    sRig bgra(MakeFile({em}), 2048, false);
    auto e2 = bgra.emitter("e");
    sClock clock2;
    clock2.run(*e2, 0.1f, 1);
    clock2.run(*e2, 0.95f, 1, 0, 0, 0, false);
    e2->SetTintColor(1, 0.5f, 1, 0.5f);
    e2->Render();
    ASSERT_EQ(1u, bgra.device.quads.size());
    // The first byte is now blue, 191, and the third is red, 128. Green and alpha keep their
    // places.
    EXPECT_EQ(191, bgra.device.quads[0].colour[0][0]);
    EXPECT_EQ(128, bgra.device.quads[0].colour[0][2]);

    // The emitter's opacity curve scales alpha.
    em.curves[E::Opacity] = Const(0.5f);
    // Without colour keys the layer adds no fade of its own, so the alpha comes from the opacity
    // alone: 0.5 * 255 is 127.5, and either neighbour will do.
    em.layers[0].colour.keys.clear();
    sRig faded(MakeFile({em}));
    auto e3 = faded.emitter("e");
    sClock clock3;
    clock3.run(*e3, 0.1f, 1);
    e3->Render();
    ASSERT_EQ(1u, faded.device.quads.size());
    EXPECT_NEAR(127, faded.device.quads[0].colour[0][3], 1);
}

TEST(PyroEmitter, EachLayerDrawsWithItsBlendPair) {
    pf::sLayer additive = MakeLayer("add", 10, 5);
    pf::sLayer alpha = MakeLayer("alpha", 10, 5);
    alpha.blendSource = 4, alpha.blendDest = 5;
    pf::sLayer off = MakeLayer("off", 10, 5);
    off.flags = 0x37;
    // A blend pair no other layer uses, so that drawing this layer by mistake would show in the
    // recorded calls.
    off.blendSource = 1, off.blendDest = 1;
    pf::sLayer half = MakeLayer("half", 10, 5);
    half.flags = 0x07;  // bit 4 missing
    sRig rig(MakeFile({MakeEmitter("e", 0, false, {additive, off, alpha, half})}));
    auto e = rig.emitter("e");
    sClock clock;
    clock.run(*e, 0.1f, 5);
    // Half a second at 10 per second gives 5 particles a layer. The total of 10 shows that "off"
    // and "half" do not even simulate, let alone draw.
    EXPECT_EQ(10, e->GetNumParticles());
    e->Render();
    const auto blends = rig.device.of(sCall::Blend);
    ASSERT_EQ(2u, blends.size());
    EXPECT_EQ(4, blends[0].a);
    EXPECT_EQ(1, blends[0].b);
    EXPECT_EQ(4, blends[1].a);
    EXPECT_EQ(5, blends[1].b);
    // Layers draw in file order: quads 0 to 4 belong to "add" and 5 to 9 to "alpha".
    ASSERT_EQ(10u, rig.device.quads.size());
    EXPECT_EQ(1, rig.device.quads[0].blendDest);
    EXPECT_EQ(5, rig.device.quads[9].blendDest);
    // Each run: texture, copy, draw, in that order; the second layer's quads follow the first's.
    std::vector<sCall::Kind> kinds;
    for (const sCall& c : rig.device.calls) kinds.push_back(c.kind);
    const std::vector<sCall::Kind> expected = {sCall::Blend, sCall::Texture, sCall::Copy, sCall::Draw,
                                               sCall::Blend, sCall::Texture, sCall::Copy, sCall::Draw};
    // The whole call list is compared, so a repeated or extra state change fails too.
    EXPECT_EQ(expected, kinds);
    const auto draws = rig.device.of(sCall::Draw);
    EXPECT_EQ(0, draws[0].a);
    // A draw's first value is its starting quad and its second the number of quads. The second
    // layer starts at quad 5, behind the vertices the first draw reads.
    EXPECT_EQ(5, draws[1].a);
    const auto copies = rig.device.of(sCall::Copy);
    // A copy's first value is the byte offset and its second the size. Five quads of four 28-byte
    // vertices make 560 bytes for both.
    EXPECT_EQ(5 * 4 * 28, copies[1].a);
    EXPECT_EQ(5 * 4 * 28, copies[1].b);
}

TEST(PyroEmitter, DrawsInBatchesOf512Quads) {
    for (uint32_t indexQuads : {1024u, 2048u}) {  // the GUI's and the renderer's index buffers
        sRig rig(MakeFile({MakeEmitter("e", 0, false, {MakeLayer("a", 700, 10), MakeLayer("b", 500, 10)})}),
                 indexQuads);
        auto e = rig.emitter("e");
        sClock clock;
        // Two steps of 0.5 s emit a full second's worth, 700 and 500, and nobody has reached the
        // life of 10 s.
        clock.run(*e, 0.5f, 2);
        ASSERT_EQ(1200, e->GetNumParticles());
        e->Render();
        const auto draws = rig.device.of(sCall::Draw);
        // Layer a: 512 then 188 at 0; layer b: 324 after them, then 176 from the start.
        ASSERT_EQ(4u, draws.size());
        EXPECT_EQ(0, draws[0].a);
        EXPECT_EQ(512, draws[0].b);
        EXPECT_EQ(0, draws[1].a);
        EXPECT_EQ(188, draws[1].b);
        // The buffer is filled from where the previous layer stopped: 512 - 188 = 324 quads still
        // fit. The remaining 500 - 324 = 176 wrap round to the start.
        EXPECT_EQ(188, draws[2].a);
        EXPECT_EQ(324, draws[2].b);
        EXPECT_EQ(0, draws[3].a);
        EXPECT_EQ(176, draws[3].b);
        EXPECT_EQ(1200u, rig.device.quads.size());
        // The device counts draws and copies it finds out of range, and neither may occur with
        // either index buffer size.
        EXPECT_EQ(0, rig.device.badDraws);
        EXPECT_EQ(0, rig.device.badCopies);
        // Offset plus size must stay within the buffer's 2048 * 28 = 57344 bytes.
        for (const sCall& c : rig.device.of(sCall::Copy)) EXPECT_LE(c.a + c.b, 2048 * 28);
    }
}

TEST(PyroEmitter, OneTexturePerShapeFrame) {
    pf::sShape shape =
        MakeShape("anim", 7, {MakePng(2, 2, 0xFF000080), MakePng(2, 2, 0x00FF00FF), MakeTga(2, 2, 0x0000FFFF)});
    shape.frameRate = 10;  // frame k for ages in [k / 10, (k + 1) / 10)
    shape.loop = false;
    pf::sLayer l = MakeLayer("l", 10, 5);
    l.hasShape = true;
    l.shapeId = 7;
    // Makes a particle choose its frame by age, at the shape's frame rate, and not keep one for
    // life.
    l.animateFrames = true;
    // The emitter's life of 0.35 s ends emission before the fourth step is through, leaving three
    // particles of different ages.
    pf::sFile f = MakeFile({MakeEmitter("e", 0.35f, false, {l})}, {shape});

    sRig rig(f);
    EXPECT_EQ(3, rig.device.texturesMade);
    EXPECT_EQ(3, rig.device.texturesAlive);
    // Calling it again succeeds without making anything, so a host may call it without keeping
    // track.
    EXPECT_EQ(0, rig.file->CreateTextures());  // already made
    EXPECT_EQ(3, rig.device.texturesMade);
    auto e = rig.emitter("e");
    sClock clock;
    clock.run(*e, 0.1f, 4);  // births at 0.05, 0.15, 0.25; ages 0.35, 0.25, 0.15
    e->Render();
    ASSERT_EQ(3u, rig.device.quads.size());
    std::vector<cFakeTexture*> seen;
    for (const sQuad& q : rig.device.quads) seen.push_back(static_cast<cFakeTexture*>(q.texture));
    // Frames 3 (clamped to the last, 2), 2 and 1: three runs.
    ASSERT_TRUE(seen[0] && seen[1] && seen[2]);
    // The ages 0.35 and 0.25 both show the last frame, since a shape that does not loop stays on
    // it. Blue at byte 2 identifies the TGA.
    EXPECT_EQ(0xFF, seen[0]->pixels[2]);  // blue TGA
    EXPECT_EQ(0xFF, seen[2]->pixels[1]);  // green PNG
    EXPECT_EQ(seen[0], seen[1]);
    // Neighbouring particles with the same texture share one draw. A new run starts only where the
    // texture changes.
    EXPECT_EQ(2u, rig.device.of(sCall::Texture).size());  // two runs: (2, 2) and (1)
    EXPECT_EQ(2u, rig.device.of(sCall::Draw).size());

    // After a context loss: forget the names, destroy, make again.
    EXPECT_EQ(0, rig.file->InvalidateTextures());
    // Read before DestroyTextures, which ends the textures these pointers refer to.
    EXPECT_TRUE(seen[0]->invalidated && seen[2]->invalidated);
    EXPECT_EQ(0, rig.file->DestroyTextures());
    EXPECT_EQ(0, rig.device.texturesAlive);
    rig.device.clear();
    e->Render();  // a textured layer without its textures draws nothing
    EXPECT_TRUE(rig.device.calls.empty());
    EXPECT_EQ(0, rig.file->CreateTextures());
    EXPECT_EQ(3, rig.device.texturesAlive);
    // The emitter was not stepped or made anew: it finds the new textures by itself and draws the
    // same three particles.
    e->Render();
    EXPECT_EQ(3u, rig.device.quads.size());
}

TEST(PyroEmitter, TexturePixelsReachTheDeviceInItsByteOrder) {
    pf::sLayer l = MakeLayer("l", 10, 5);
    l.hasShape = true;
    l.shapeId = 1;
    // Width and height differ so that exchanging them would be noticed.
    const pf::sFile f = MakeFile({MakeEmitter("e", 0, false, {l})}, {MakeShape("s", 1, {MakePng(3, 2, 0x11223344)})});
    for (bool rgba : {true, false}) {
        sRig rig(f, 2048, rgba);
        EXPECT_EQ(1, rig.device.texturesAlive);
        auto e = rig.emitter("e");
        sClock clock;
        clock.run(*e, 0.1f, 1);
        e->Render();
        ASSERT_EQ(1u, rig.device.quads.size());
        const cFakeTexture* t = static_cast<const cFakeTexture*>(rig.device.quads[0].texture);
        ASSERT_TRUE(t);
        EXPECT_EQ(3u, t->width);
        EXPECT_EQ(2u, t->height);
        // Red and blue trade places for a device that is not RGBA: 11 22 33 44 becomes 33 22 11
        // 44.
        const uint8_t expected[4] = {uint8_t(rgba ? 0x11 : 0x33), 0x22, uint8_t(rgba ? 0x33 : 0x11), 0x44};
        EXPECT_EQ(0, std::memcmp(expected, t->pixels.data(), 4)) << rgba;
    }
}

TEST(PyroEmitter, FramesThatAreNoImageAreReportedAndSkipped) {
    std::vector<uint8_t> dds = {'D', 'D', 'S', ' ', 124, 0, 0, 0};  // a header cut short
    std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
    std::vector<uint8_t> brokenPng = MakePng(4, 4, 0xFFFFFFFF);
    // Twenty bytes keep the 8-byte signature, so the frame is still recognised as a PNG and fails
    // inside its first chunk.
    brokenPng.resize(20);
    pf::sLayer l = MakeLayer("l", 10, 5);
    l.hasShape = true;
    l.shapeId = 3;
    // Each particle picks one of the four frames, and three of those have no texture.
    l.randomFrame = true;
    pf::sFile f = MakeFile({MakeEmitter("e", 0, false, {l})},
                           {MakeShape("mixed", 3, {dds, MakePng(2, 2, 0xFFFFFFFF), junk, brokenPng})});
    testsupport::LogCapture log;
    sRig rig(f);
    EXPECT_TRUE(log.contains("Pyro: shape 'mixed' frame 0 has no texture: DDS image unreadable")) << log.dump();
    EXPECT_TRUE(log.contains("Pyro: shape 'mixed' frame 2 has no texture: not an image")) << log.dump();
    EXPECT_TRUE(log.contains("Pyro: shape 'mixed' frame 3 has no texture: PNG image unreadable")) << log.dump();
    // The bad frames keep their places in the shape, so frame 1 remains frame 1 and holds the one
    // texture.
    EXPECT_EQ(1, rig.device.texturesAlive);
    auto e = rig.emitter("e");
    sClock clock;
    clock.run(*e, 0.1f, 20);
    ASSERT_EQ(20, e->GetNumParticles());
    e->Render();
    // A particle on a frame without a texture is simulated and counted but left out of the
    // drawing, not drawn plain.
    EXPECT_GT(rig.device.quads.size(), 0u);
    EXPECT_LT(rig.device.quads.size(), 20u);  // only those showing the good frame
    for (const sQuad& q : rig.device.quads) EXPECT_TRUE(q.texture);
}

TEST(PyroEmitter, LayersWithoutShapeDrawUntextured) {
    pf::sLayer plain = MakeLayer("plain", 10, 5);
    pf::sLayer dangling = MakeLayer("dangling", 10, 5);
    dangling.hasShape = true;
    dangling.shapeId = 42;  // no such shape: a null link
    sRig rig(MakeFile({MakeEmitter("e", 0, false, {plain, dangling})}));
    auto e = rig.emitter("e");
    sClock clock;
    clock.run(*e, 0.1f, 3);
    e->Render();
    const auto textures = rig.device.of(sCall::Texture);
    // Both layers bind a null texture explicitly. Otherwise a texture left over from an earlier
    // draw could show on them.
    ASSERT_EQ(2u, textures.size());
    EXPECT_EQ(nullptr, textures[0].texture);
    EXPECT_EQ(0, textures[0].a);
    EXPECT_EQ(6u, rig.device.quads.size());
}

TEST(PyroEmitter, SameSeedSameEffect) {
    pf::sEmitter em = MakeEmitter("e", 0, false, {MakeLayer("l", 50, 2, 1, 4)});
    // Spread, the two variations and the region width give the random numbers something to act on.
    // Without them two seeds could draw the same picture.
    em.layers[0].curves[L::Spread] = Const(45);
    em.layers[0].curves[L::SpeedVariation] = Const(2);
    em.layers[0].curves[L::WidthVariation] = Const(1);
    em.curves[E::RegionWidth] = Const(3);
    const pf::sFile f = MakeFile({em});
    auto quads = [&](uint32_t seed) {
        // A new rig for each call keeps one run from influencing the next.
        sRig rig(f);
        auto e = rig.emitter("e");
        // Set before the first step, so that the first births use the seed already.
        e->SetRandomSeed(seed);
        sClock clock;
        clock.run(*e, 1.0f / 30, 30);
        e->Render();
        std::vector<float> out;
        for (const sQuad& q : rig.device.quads)
            for (int k = 0; k < 4; ++k) out.insert(out.end(), q.pos[k], q.pos[k] + 3);
        return out;
    };
    const std::vector<float> a = quads(7), b = quads(7), c = quads(8);
    // 50 births in one second, each with four corners of three floats.
    EXPECT_EQ(50u * 12, a.size());
    // The floats are compared exactly: the same seed and the same steps must repeat to the last
    // bit.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// A restarted emitter plays as the library's next new emitter would: every
// setting a host made, its particles and its clock are gone, it takes the seed
// a new emitter would take, and the emitter made after it takes the next one.
TEST(PyroEmitter, RestartedEmitterPlaysAsTheNextNewOne) {
    pf::sEmitter em = MakeEmitter("e", 0, false, {MakeLayer("l", 50, 2, 1, 4)});
    em.layers[0].curves[L::Spread] = Const(45);
    em.layers[0].curves[L::SpeedVariation] = Const(2);
    em.layers[0].curves[L::WidthVariation] = Const(1);
    em.curves[E::RegionWidth] = Const(3);
    em.layers[0].curves[L::AirInfluence] = Const(1);
    // The file's own wind blows along x. With an air influence of 1 the drawing shows whether a
    // restart brings it back after the host's wind.
    em.air[0] = 1;
    const pf::sFile f = MakeFile({em});
    // What an emitter draws after a second at (1, 2, 3): corners and colours.
    auto play = [](sRig& rig, IPyroParticleEmitter& e) {
        // Quads of earlier plays would otherwise mix into this one, since the rig's device
        // collects from its emitters.
        rig.device.quads.clear();
        sClock clock;
        clock.run(e, 1.0f / 30, 30, 100, 200, 300);
        e.Render();
        std::vector<float> out;
        for (const sQuad& q : rig.device.quads) {
            for (int k = 0; k < 4; ++k) {
                out.insert(out.end(), q.pos[k], q.pos[k] + 3);
                out.insert(out.end(), q.colour[k], q.colour[k] + 4);
            }
        }
        return out;
    };

    sRig renewed(f);
    std::unique_ptr<IPyroParticleEmitter> used(renewed.file->CreateEmitter("e"));
    ASSERT_TRUE(used);
    used->SetScale(3);
    // The rows are a valid matrix, so the setter accepts it and Restart really has something to
    // undo.
    const float rows[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    used->SetDirectionMatrix(rows);
    used->SetAirVector(0, 5, 0);
    used->SetTintColor(0.5f, 0.25f, 1, 0.5f);
    const float camera[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
    used->SetCameraMatrix(camera);
    sClock earlier;
    earlier.run(*used, 0.1f, 5, 500, 500, 500);
    // Ensures that there are particles for Restart to remove.
    ASSERT_TRUE(used->HasParticles());
    used->Restart();
    EXPECT_FALSE(used->HasParticles());
    EXPECT_EQ(0, used->GetNumParticles());
    EXPECT_FLOAT_EQ(1.0f, used->GetScale());
    // Creating "used" took the library's first seed and Restart took the second, so this must
    // match the second emitter of a fresh library.
    const std::vector<float> restarted = play(renewed, *used);
    std::unique_ptr<IPyroParticleEmitter> after(renewed.file->CreateEmitter("e"));
    const std::vector<float> afterRestart = play(renewed, *after);

    sRig fresh(f);
    // Never played. It only takes the first seed, as "used" did on its creation.
    std::unique_ptr<IPyroParticleEmitter> first(fresh.file->CreateEmitter("e"));
    std::unique_ptr<IPyroParticleEmitter> second(fresh.file->CreateEmitter("e"));
    const std::vector<float> made = play(fresh, *second);
    std::unique_ptr<IPyroParticleEmitter> third(fresh.file->CreateEmitter("e"));
    const std::vector<float> next = play(fresh, *third);

    // Two empty drawings would be equal as well, so the comparison needs something in it.
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made, restarted);
    EXPECT_EQ(next, afterRestart);
    EXPECT_NE(made, next);  // the seeds differ, so the comparisons above see them
}

TEST(PyroEmitter, ScaleMapsKitUnitsAndRefusesZero) {
    sRig rig(MakeFile({MakeEmitter("e", 0, false, {MakeLayer("l", 10, 5, 4)})}));
    auto e = rig.emitter("e");
    testsupport::LogCapture log;
    e->SetScale(0.01f);
    e->SetScale(0);
    e->SetScale(std::nanf(""));
    // A refused value leaves the last good scale in force. NaN needs its own check, as it compares
    // unequal even to zero.
    EXPECT_FLOAT_EQ(0.01f, e->GetScale());
    EXPECT_EQ(2, log.count("Pyro: emitter 'e' refuses scale")) << log.dump();
    sClock clock;
    // The renderer passes node translation / scale: (3, 4, 5) node units.
    clock.run(*e, 0.1f, 1, 300, 400, 500);
    // The position is given in kit units and the scale applies on drawing: 300 * 0.01 = 3. Births,
    // sizes and speeds go through the same factor.
    e->Render();
    ASSERT_EQ(1u, rig.device.quads.size());
    const sQuad& q = rig.device.quads[0];
    EXPECT_NEAR(3.0f, q.centre(0), 1e-4f);
    EXPECT_NEAR(4.0f, q.centre(1), 1e-4f);
    EXPECT_NEAR(5.0f, q.centre(2), 1e-4f);
    EXPECT_NEAR(0.04f, q.pos[1][0] - q.pos[0][0], 1e-5f);  // size 4 kit units
}

TEST(PyroEmitter, DirectionMatrixSteersEmissionAndRefusesDegenerateOnes) {
    pf::sEmitter em = MakeEmitter("e", 0, false, {MakeLayer("l", 10, 5, 1, 2)});
    sRig rig(MakeFile({em}));
    auto e = rig.emitter("e");
    const float renderer[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};  // the 3D host's start
    // The third row is the emission direction, here (0, 1, 0).
    e->SetDirectionMatrix(renderer);
    testsupport::LogCapture log;
    const float zero[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}};
    const float parallel[3][3] = {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const float nan[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, std::nanf(""), 0}};
    // Each refused matrix has one fault: a row of length 0, two parallel rows, or a NaN. The
    // accepted one stays in use, as the upward motion below shows.
    e->SetDirectionMatrix(zero);
    e->SetDirectionMatrix(parallel);
    e->SetDirectionMatrix(nan);
    EXPECT_EQ(3, log.count("refuses a degenerate direction matrix")) << log.dump();
    sClock clock;
    clock.run(*e, 0.5f, 2);
    e->Render();
    ASSERT_EQ(10u, rig.device.quads.size());
    for (const sQuad& q : rig.device.quads) {
        EXPECT_NEAR(0.0f, q.centre(0), 1e-4f);
        EXPECT_NEAR(0.0f, q.centre(2), 1e-4f);
        EXPECT_GT(q.centre(1), 0.0f);  // up in a y-up world
    }
    EXPECT_NEAR(2 * 0.95f, rig.device.quads[0].centre(1), 1e-4f);  // born at 0.05 s, at 2 units/s

    // Rows are taken normalised: a direction of length 3 emits at the file's speed.
    auto e2 = rig.emitter("e");
    const float longer[3][3] = {{0, 0, -3}, {0, 2, 0}, {3, 0, 0}};
    e2->SetDirectionMatrix(longer);
    rig.device.clear();
    sClock clock2;
    clock2.run(*e2, 0.5f, 1);
    e2->Render();
    ASSERT_EQ(5u, rig.device.quads.size());
    // The first birth at 0.05 s is 0.45 s old, and at speed 2 it has gone 0.9 along x. Without
    // normalising, the length of 3 would carry it to 2.7.
    EXPECT_NEAR(2 * 0.45f, rig.device.quads[0].centre(0), 1e-4f);
}

TEST(PyroKit, DirectionMatrixFromVector) {
    struct {
        float d[3];
        bool ok;
    } cases[] = {{{0, 1, 0}, true},        {{0, 0, 1}, true},  {{0, 0, 0.5f}, true},  // parallel to (0, 0, 1)
                 {{0.3f, -2, 0.1f}, true}, {{0, 0, 0}, false}, {{std::nanf(""), 1, 0}, false},
                 {{INFINITY, 0, 0}, false}};
    for (const auto& c : cases) {
        float rows[3][3] = {};
        ASSERT_EQ(c.ok, PyroParticles::DirectionMatrixFromVector(c.d, rows))
            << c.d[0] << " " << c.d[1] << " " << c.d[2];
        if (!c.ok) continue;
        const float len = std::sqrt(Dot3(c.d, c.d));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(1.0f, Dot3(rows[i], rows[i]), 1e-5f);
            // Taking the next row modulo 3 covers the pairs 0-1, 1-2 and 2-0, so together with the
            // lengths above the rows are orthonormal.
            EXPECT_NEAR(0.0f, Dot3(rows[i], rows[(i + 1) % 3]), 1e-5f);
            // The third row is the input direction brought to length 1. The other two may turn
            // freely around it.
            EXPECT_NEAR(c.d[i] / len, rows[2][i], 1e-6f);
        }
    }
    // The renderer's start direction (0, 1, 0): rows (0, 0, -1), (-1, 0, 0), (0, 1, 0).
    const float up[3] = {0, 1, 0};
    float rows[3][3];
    // Row 0 crossed with row 1 gives row 2: (0, 0, -1) x (-1, 0, 0) = (0, 1, 0).
    ASSERT_TRUE(PyroParticles::DirectionMatrixFromVector(up, rows));
    EXPECT_FLOAT_EQ(-1, rows[0][2]);
    EXPECT_FLOAT_EQ(-1, rows[1][0]);
    EXPECT_FLOAT_EQ(1, rows[2][1]);
}

TEST(PyroEmitter, WeightPullsAgainstTheEmitterAndAirPushes) {
    pf::sLayer falling = MakeLayer("l", 10, 5);
    falling.curves[L::Weight] = Const(10);
    pf::sEmitter em = MakeEmitter("e", 0, false, {falling});
    em.air[0] = 4;  // the file's wind, in the kit's frame
    // At 0 the wind must have no effect on the particle, which the check on x confirms.
    em.layers[0].curves[L::AirInfluence] = Const(0);
    sRig rig(MakeFile({em}));
    auto e = rig.emitter("e");
    sClock clock;
    clock.run(*e, 0.1f, 1);
    clock.run(*e, 0.1f, 9);
    e->Render();
    ASSERT_FALSE(rig.device.quads.empty());
    // 2D default frame: the kit's z is (0, -1, 0), so weight pulls towards +y.
    EXPECT_GT(rig.device.quads[0].centre(1), 1.0f);
    EXPECT_NEAR(0.0f, rig.device.quads[0].centre(0), 1e-4f);  // no air influence

    em.layers[0].curves[L::AirInfluence] = Const(100);  // takes up the wind at once
    em.layers[0].curves[L::Weight] = Const(0);
    sRig windy(MakeFile({em}));
    auto w = windy.emitter("e");
    sClock clock2;
    clock2.run(*w, 0.1f, 11);
    w->Render();
    ASSERT_FALSE(windy.device.quads.empty());
    // The oldest particle is born at 0.05 s and is 1.05 s old after 1.1 s. At the full wind speed
    // it would have gone 4.2.
    EXPECT_NEAR(4.0f, windy.device.quads[0].centre(0), 0.5f);  // ~1 s at 4 units/s
    windy.device.clear();
    w->SetAirVector(0, 0, -6);  // the host's wind replaces the file's
    clock2.run(*w, 0.5f, 1);
    w->Render();
    // Half a second at -6 comes to about -3 along z. The host's vector is used in world axes,
    // while the file's wind is turned by the emitter's frame.
    EXPECT_LT(windy.device.quads[0].centre(2), -2.0f);
    testsupport::LogCapture log;
    w->SetAirVector(std::nanf(""), 0, 0);
    EXPECT_TRUE(log.contains("refuses a non-finite air vector"));
}

TEST(PyroEmitter, MovingEmitterSpreadsBirthsAndDragsAttachedParticles) {
    pf::sLayer loose = MakeLayer("loose", 10, 5);
    pf::sLayer attached = MakeLayer("attached", 10, 5);
    attached.attached = true;
    sRig rig(MakeFile({MakeEmitter("e", 0, false, {loose, attached})}));
    auto e = rig.emitter("e");
    sClock clock;
    // The first placement has no earlier position to move from, so this particle is born at 0 and
    // not along a path.
    clock.run(*e, 0.1f, 1, 0, 0, 0);   // places it; one particle per layer
    clock.run(*e, 1.0f, 1, 10, 0, 0);  // ten births per layer along x = 0 .. 10
    // One and ten births in each of two layers.
    ASSERT_EQ(22, e->GetNumParticles());
    e->Render();
    ASSERT_EQ(22u, rig.device.quads.size());
    EXPECT_NEAR(0.0f, rig.device.quads[0].centre(0), 1e-4f);  // loose: stays where born
    // The ten births sit in the middle of equal parts of the step: at 0.05 of the way, x = 0.5,
    // and at 0.95, x = 9.5.
    EXPECT_NEAR(0.5f, rig.device.quads[1].centre(0), 1e-4f);  // born at the first twentieth of the way
    EXPECT_NEAR(9.5f, rig.device.quads[10].centre(0), 1e-4f);
    // A particle born at x = 0.5 is carried the remaining 9.5 along with the emitter, so all of
    // them end at 10, the early one included.
    for (int i = 11; i < 22; ++i)  // attached: moved along with the emitter, wherever born
        EXPECT_NEAR(10.0f, rig.device.quads[i].centre(0), 1e-4f) << i;
}

TEST(PyroEmitter, VolumeEmittersFillTheirRegionOthersUseItsSurface) {
    for (bool volume : {true, false}) {
        pf::sEmitter em = MakeEmitter("e", 0, false, {MakeLayer("l", 400, 5)});
        // Width, height and depth are full sizes around the emitter's position, so coordinates
        // reach 2, 1 and 3 either way.
        em.curves[E::RegionWidth] = Const(4);
        em.curves[E::RegionHeight] = Const(2);
        em.curves[E::RegionDepth] = Const(6);
        em.flags = volume ? 1 : 0;
        sRig rig(MakeFile({em}));
        auto e = rig.emitter("e");
        EXPECT_EQ(volume, e->IsVolumeEmitter());
        const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // Lines up the region's axes with x, y and z, so that the bounds can be checked directly.
        // The 2D default would turn them.
        e->SetDirectionMatrix(identity);
        sClock clock;
        clock.run(*e, 0.5f, 1);
        e->Render();
        ASSERT_EQ(200u, rig.device.quads.size());
        int onSurface = 0;
        for (const sQuad& q : rig.device.quads) {
            const float x = q.centre(0), y = q.centre(1), z = q.centre(2);
            EXPECT_LE(std::fabs(x), 2.0f + 1e-4f);
            EXPECT_LE(std::fabs(y), 1.0f + 1e-4f);
            EXPECT_LE(std::fabs(z), 3.0f + 1e-4f);
            // A point counts as on the surface when at least one coordinate lies on a face of the
            // box. Each quad is counted once, however many faces it touches.
            onSurface += std::fabs(std::fabs(x) - 2) < 1e-4f || std::fabs(std::fabs(y) - 1) < 1e-4f ||
                         std::fabs(std::fabs(z) - 3) < 1e-4f;
        }
        EXPECT_EQ(volume ? 0 : 200, onSurface);
    }
}

TEST(PyroEmitter, EmittersOutliveTheirFileAndLibrary) {
    pf::sLayer textured = MakeLayer("tex", 10, 5);
    textured.hasShape = true;
    textured.shapeId = 1;
    pf::sLayer plain = MakeLayer("plain", 10, 5);
    pf::sFile f = MakeFile({MakeEmitter("e", 0, false, {textured, plain})}, {MakeShape("s", 1, {MakePng(2, 2, ~0u)})});
    sRig rig(f);
    auto e = rig.emitter("e");
    sClock clock;
    clock.run(*e, 0.1f, 3);
    rig.file.reset();  // the effect goes; its textures with it
    EXPECT_EQ(0, rig.device.texturesAlive);
    clock.run(*e, 0.1f, 3);
    // Both layers keep emitting without the file, 6 particles each, although one can no longer be
    // drawn.
    EXPECT_EQ(12, e->GetNumParticles());
    // The emitter can still read its name, so it does not depend on the file object being alive.
    EXPECT_STREQ("e", e->GetName());
    e->Render();
    EXPECT_EQ(6u, rig.device.quads.size());  // the untextured layer only
    rig.device.clear();
    rig.library.reset();  // Done: the vertex buffer goes
    EXPECT_EQ(0, rig.device.buffersAlive);
    clock.run(*e, 0.1f, 3);
    // With the vertex buffer gone, Render returns without a single device call, while stepping
    // goes on as before.
    e->Render();
    EXPECT_TRUE(rig.device.calls.empty());
}

TEST(PyroEmitter, LibraryDoneDestroysTheTexturesOfItsFiles) {
    sRig rig(MakeFile({}, {MakeShape("s", 1, {MakePng(2, 2, ~0u), MakePng(2, 2, 0)})}));
    EXPECT_EQ(2, rig.device.texturesAlive);
    // The file object is still alive here, so the library itself reaches its files and destroys
    // their textures.
    rig.library->Done();
    EXPECT_EQ(0, rig.device.texturesAlive);
    testsupport::LogCapture log;
    EXPECT_EQ(-1, rig.file->CreateTextures());
    EXPECT_TRUE(log.contains("Pyro: textures need a library initialised with a device"));
    // Releases the file after its library has finished with the device, the reverse of the order
    // in the test before.
    rig.file.reset();
}

TEST(PyroGraphics, VertexBufferMemoryChecksRanges) {
    // Eight vertices of 28 bytes: 224 bytes, or two quads.
    pg::CVertexBufferMemory vb(8, 28, 0x1000D);
    uint8_t bytes[8 * 28] = {};
    testsupport::LogCapture log;
    EXPECT_EQ(0, vb.CopyBufferSubData(bytes, 0, sizeof(bytes), 0));
    EXPECT_EQ(0, vb.CopyBufferSubData(bytes, 4 * 28, 4 * 28, 0));
    // 112 + 113 = 225, one byte past the end.
    EXPECT_EQ(-1, vb.CopyBufferSubData(bytes, 4 * 28, 4 * 28 + 1, 0));
    // The 32-bit sum is 0x10 and would look valid, so the range check must not rely on it.
    EXPECT_EQ(-1, vb.CopyBufferSubData(bytes, 0xFFFFFFF0u, 0x20, 0));  // wraps in 32 bits
    EXPECT_EQ(-1, vb.CopyBufferSubData(nullptr, 0, 4, 0));
    // A null source is accepted when there is nothing to copy.
    EXPECT_EQ(0, vb.CopyBufferSubData(nullptr, 0, 0, 0));
    EXPECT_EQ(3, log.count("Pyro: vertex copy of")) << log.dump();
    EXPECT_TRUE(vb.HoldsQuads(0, 2));
    EXPECT_TRUE(vb.HoldsQuads(1, 1));
    EXPECT_FALSE(vb.HoldsQuads(1, 2));
    // The quad sum would wrap to 0 here, so this range is refused like the one above.
    EXPECT_FALSE(vb.HoldsQuads(0xFFFFFFFFu, 1));
    EXPECT_EQ(2, log.count("Pyro: draw of")) << log.dump();
}

TEST(PyroEmitter, BadHostValuesDoNotBreakTheSimulation) {
    sRig rig(MakeFile({MakeEmitter("e", 0, false, {MakeLayer("l", 10, 5, 1, 1)})}));
    auto e = rig.emitter("e");
    e->Move(0, std::nanf(""));
    e->Move(0, -1);
    // One non-finite coordinate makes the emitter ignore the call, even with emission requested.
    e->Prepare(0, 0, std::nanf(""), 0, 0, true);
    EXPECT_EQ(0, e->GetNumParticles());
    sClock clock;
    clock.run(*e, 0.1f, 5, INFINITY, 0, 0);  // a non-finite position keeps the last good one
    testsupport::LogCapture log;
    const float bad[12] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    e->SetCameraMatrix(bad);
    e->SetCameraMatrix(bad);
    // The first row has no length, so the matrix is refused both times but reported once, as a
    // host may set a camera every frame.
    EXPECT_EQ(1, log.count("degenerate camera matrix"));
    e->Render();
    // The refused calls left no trace: half a second at 10 per second still yields 5 particles,
    // with finite corners.
    ASSERT_EQ(5u, rig.device.quads.size());
    for (const sQuad& q : rig.device.quads)
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(q.pos[k][i]));
}
