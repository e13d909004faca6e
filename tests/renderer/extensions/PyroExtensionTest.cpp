// The particle-effect extension on Mesa: effect resources, particle nodes and their parameters, the
// C functions, frames with textured and untextured emitters, and the recovery after a context loss.
#include "ExtTestSupport.h"

#include "renderer/device/GLTestSupport.h"  // tests/renderer/device

#include <algorithm>
#include <cmath>

namespace {

using namespace exttest;
using Heron3D::Vec3f;

// Expected pixel colours. kBlack is what a place no particle covers must show, and kGreen also
// fills the window before a frame when leftover pixels must not pass for a drawn result.
const framefix::Color kRed = {1, 0, 0, 1}, kGreen = {0, 1, 0, 1}, kBlack = {0, 0, 0, 1};

// Each frame test follows one order: addEmitter puts a node into the scene, run advances that
// node's own time, h3dRender draws, and pixelAt or the statistics read the result. A node just
// added has no particles, so a frame drawn before run shows nothing of it. The harness, the
// resource store and the handles are shared with the base fixture, and restartScene replaces them
// in the middle of a test.
class PyroTest : public ExtFrameTest {
protected:
    // The base has to run first because loading the scene needs its renderer. A fatal failure here
    // keeps the test body from running, so the bodies use effect and camera without checking them
    // again.
    void SetUp() override {
        ExtFrameTest::SetUp();
        loadParticleScene();
        ASSERT_TRUE(h3dIsResLoaded(effect));
        ASSERT_NE(camera, 0);
    }
    // A new renderer and resource store with the particle scene loaded again; false when the
    // renderer did not start.
    bool restartScene() {
        // The old renderer is destroyed before the new one is built. With the second reset alone,
        // the new harness would be constructed while the old one was still alive.
        harness.reset();
        harness.reset(new framefix::RendererHarness(W, H));
        // On this return the scene has not been loaded again, so the handles still belong to the
        // renderer that is gone. Callers must check the result before they use any of them.
        if (!harness->ok()) return false;
        // A fresh store forgets the resources of the old renderer, so a later reuploadAll handles
        // only those of the new scene.
        store = framefix::ResourceStore();
        loadParticleScene();
        return true;
    }
    // Empties the log queue and returns the lines up to maxLevel. Lines above that level are taken
    // out of the queue as well, so a second call does not find them, and a bare call serves to
    // discard what came before.
    std::vector<std::string> messages(int maxLevel = 4) {
        std::vector<std::string> out;
        int level = 0;
        // An empty string marks the end of the queue. Each call fills in the level together with
        // its text, so the test in the body judges the line just fetched.
        for (const char* m = h3dGetMessage(&level, nullptr); m[0] != '\0'; m = h3dGetMessage(&level, nullptr))
            if (level <= maxLevel) out.push_back(m);
        return out;
    }
    // Counts lines that contain the text, not occurrences: a line that holds it twice still adds
    // one.
    static int countOf(const std::vector<std::string>& lines, const std::string& text) {
        int n = 0;
        for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

// The pixel at x = 2 must be red and the one at x = -2 black, which shows both that the emitter
// draws and that it draws at its node's place.
TEST_F(PyroTest, TexturedEmitterDrawsWhereItStandsAlsoAfterAContextLoss) {
    const H3DNode node = addEmitter("Spark", 2.0f);
    ASSERT_NE(node, 0);
    run(node, 0.2f);
    EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTPyro::HasParticlesI), 1);
    // Reading with true also sets the counter back, so these two discarded reads make the values
    // below cover the next frame alone.
    h3dGetStat(H3DStats::BatchCount, true);
    h3dGetStat(H3DStats::TriCount, true);
    h3dRender(camera);
    const int particles = pyroNode(node)->getEmitter()->GetNumParticles();
    EXPECT_GT(particles, 0);
    EXPECT_EQ(h3dGetStat(H3DStats::BatchCount, true), 1.0f);
    // A particle is drawn as one quad of two triangles, so 10 particles would give 20 triangles,
    // still in a single batch.
    EXPECT_EQ(h3dGetStat(H3DStats::TriCount, true), float(2 * particles));
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(2, 0, 0)), kRed, 3)) << describe(pixelAt(Vec3f(2, 0, 0)));
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(-2, 0, 0)), kBlack, 3)) << describe(pixelAt(Vec3f(-2, 0, 0)));
    // Kept for the comparison after the context loss. Nothing calls run in between, so the
    // emitter's time stands still and both frames have to show the same particles.
    const std::vector<uint8_t> before = harness->readWindow();
    EXPECT_TRUE(errors().empty());

    // The kit's vertex buffer lives in client memory here: its handle stays.
    const uint32_t vb = adaptor()->getVertexBuffers().at(0)->getDeviceBuffer();
    ASSERT_TRUE(harness->loseContext());
    store.reuploadAll();
    EXPECT_EQ(adaptor()->getVertexBuffers().at(0)->getDeviceBuffer(), vb);
    h3dRender(camera);
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(2, 0, 0)), kRed, 3)) << describe(pixelAt(Vec3f(2, 0, 0)));
    EXPECT_EQ(framefix::compareImages(before, harness->readWindow(), 2).differing, 0);
    EXPECT_TRUE(errors().empty());
}

// Repeats the context loss for the path on which the vertex buffer is a GL object, where its
// contents have to be created anew and a kept handle proves nothing.
TEST_F(PyroTest, GLVertexBufferOfTheMaliPathIsRebuiltAfterAContextLoss) {
    gltest::GLQueryOverride query;
    // The renderer name has to be overridden before the restart, because the adaptor that is
    // checked below is created along with the new renderer.
    query.setString(GL_RENDERER, "Mali-400 MP");
    ASSERT_TRUE(restartScene());
    // On the client-memory path the rest of the test would pass without touching a GL buffer, so
    // it stops here if the override had no effect.
    ASSERT_FALSE(adaptor()->getVertexBuffers().at(0)->isClientMemory());

    const H3DNode node = addEmitter("Spark", -2.0f);
    run(node, 0.2f);
    h3dRender(camera);
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(-2, 0, 0)), kRed, 3)) << describe(pixelAt(Vec3f(-2, 0, 0)));
    ASSERT_TRUE(harness->loseContext());
    store.reuploadAll();
    // Green covers whatever the window held before. Red at x = -2 and black at x = 2 can then only
    // come from the frame drawn after the loss.
    fillWindow(kGreen);
    h3dRender(camera);
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(-2, 0, 0)), kRed, 3)) << describe(pixelAt(Vec3f(-2, 0, 0)));
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(2, 0, 0)), kBlack, 3));
    EXPECT_TRUE(errors().empty());
}

TEST_F(PyroTest, UntexturedLayerAfterATexturedOneDrawsInItsOwnColour) {
    // One emitter: a small textured red layer, then a big untextured green one. The green layer asks
    // the adaptor for no texture; the red texture must not tint it (green x red would be black).
    const H3DNode node = addEmitter("Mixed", 0.0f);
    run(node, 0.2f);
    h3dRender(camera);
    // At x = 1 only the big green layer reaches the pixel. At the centre both layers overlap and
    // add up, red plus green giving yellow, and x = 3 lies outside both.
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(1.0f, 0, 0)), kGreen, 3)) << describe(pixelAt(Vec3f(1.0f, 0, 0)));
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(0, 0, 0)), {1, 1, 0, 1}, 3)) << describe(pixelAt(Vec3f(0, 0, 0)));
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(3.0f, 0, 0)), kBlack, 3));

    // Two emitters drawn one after the other: each starts from its own material's binding.
    const H3DNode spark = addEmitter("Spark", -3.0f);
    const H3DNode plain = addEmitter("Plain", 3.0f);
    h3dSetNodeTransform(node, 0, 5, 0, 0, 0, 0, 1, 1, 1);  // out of the way
    // Time is kept by node, so both emitters are advanced separately. A single run would leave the
    // other one without particles.
    run(spark, 0.2f);
    run(plain, 0.2f);
    h3dRender(camera);
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(-3, 0, 0)), kRed, 3)) << describe(pixelAt(Vec3f(-3, 0, 0)));
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(3, 0, 0)), kGreen, 3)) << describe(pixelAt(Vec3f(3, 0, 0)));
}

// The emitter must go on working when its resource is unloaded under it: first advancing and
// drawing, then surviving a context loss.
TEST_F(PyroTest, UnloadedEffectKeepsTheTexturesOfItsLiveEmitters) {
    const H3DNode node = addEmitter("Spark", 2.0f);
    run(node, 0.2f);
    h3dUnloadResource(effect);
    EXPECT_FALSE(h3dIsResLoaded(effect));
    // Advancing after the unload makes the emitter itself work without the resource, not merely
    // redraw the particles it already had.
    run(node, 0.1f);
    h3dRender(camera);
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(2, 0, 0)), kRed, 3)) << describe(pixelAt(Vec3f(2, 0, 0)));

    // No resource holds that file any more: its textures are rebuilt by the extension itself.
    ASSERT_TRUE(harness->loseContext());
    store.reuploadAll();
    h3dRender(camera);
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(2, 0, 0)), kRed, 3)) << describe(pixelAt(Vec3f(2, 0, 0)));
    // Removes the last user of the unloaded effect. The error check comes after it so that
    // messages from the release are caught too.
    h3dRemoveNode(node);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PyroTest, AddingNodesChecksParentEffectAndMaterial) {
    messages();  // the log queue is bounded: start from an empty one
    const H3DNode good = h3dextAddPyroNode(H3DRootNode, "good", effect, "Spark", particleMaterial);
    EXPECT_NE(good, 0);
    EXPECT_EQ(h3dGetNodeType(good), int(H3DNodeTypes::Pyro));
    // The node must hang directly below the root, so it is looked up by pointer in the scene
    // manager's list of top-level nodes.
    const auto& top = Heron3D::Modules::sceneMan().getTopLevelNodes();
    EXPECT_NE(std::find(top.begin(), top.end(), pyroNode(good)), top.end());
    const auto info = messages();
    EXPECT_EQ(countOf(info, "Adding Pyro node 'good'"), 1);
    // Clears a flag that may be left over, so that the checks in the loop speak of the refused
    // calls alone.
    h3dGetError();

    // One refused call: what is wrong with it, and the three handles that vary.
    struct Case {
        const char* what;
        H3DNode parent;
        H3DRes effectRes, material;
    };
    // Each row spoils one argument and leaves the others valid, so a refusal can only come from
    // the check for that argument.
    const Case cases[] = {
        {"parent is another node", good, effect, particleMaterial},
        {"parent 0", 0, effect, particleMaterial},
        {"effect is a material", H3DRootNode, particleMaterial, particleMaterial},
        {"no effect", H3DRootNode, 0, particleMaterial},
        {"material is the effect", H3DRootNode, effect, effect},
        {"no material", H3DRootNode, effect, 0},
    };
    for (const Case& c : cases) {
        // A refused call is told by the returned 0 alone. The error flag stays clear, and as the
        // count after the loop shows, no "Adding" line is written either.
        EXPECT_EQ(h3dextAddPyroNode(c.parent, "bad", c.effectRes, "Spark", c.material), 0) << c.what;
        EXPECT_FALSE(h3dGetError()) << c.what;
    }
    EXPECT_EQ(countOf(messages(), "Adding Pyro node"), 0);
    // A null name is allowed.
    EXPECT_NE(h3dextAddPyroNode(H3DRootNode, nullptr, effect, nullptr, particleMaterial), 0);
    // The null name is logged as an empty one. The queue was emptied by the count before, so the
    // single line found belongs to this call.
    EXPECT_EQ(countOf(messages(), "Adding Pyro node ''"), 1);
}

// An empty or null emitter name picks the effect's first emitter, "Spark". An unknown name still
// gives a valid node, but one without an emitter, and the rest of the test calls the node
// functions on it.
TEST_F(PyroTest, EmitterNamesPickTheFirstOrNone) {
    const H3DNode first = addEmitter("", 0.0f);
    ASSERT_NE(pyroNode(first)->getEmitter(), nullptr);
    EXPECT_STREQ(pyroNode(first)->getEmitter()->GetName(), "Spark");
    EXPECT_STREQ(pyroNode(addEmitter(nullptr, 0.0f))->getEmitter()->GetName(), "Spark");
    EXPECT_STREQ(pyroNode(addEmitter("Jet", 0.0f))->getEmitter()->GetName(), "Jet");

    const H3DNode missing = addEmitter("Nothing", 0.0f);
    ASSERT_NE(missing, 0);
    EXPECT_EQ(pyroNode(missing)->getEmitter(), nullptr);
    // Without an emitter the update does not move the node's time on either.
    h3dextUpdatePyro(missing, 1.0f);
    EXPECT_EQ(pyroNode(missing)->getTime(), 0.0f);
    EXPECT_EQ(h3dGetNodeParamI(missing, H3DEXTPyro::HasParticlesI), 0);
    EXPECT_EQ(h3dGetNodeParamI(missing, H3DEXTPyro::InfiniteLifeI), 0);
    // With no emitter there is no scale to report, so the getter returns NaN and sets the error
    // flag. Reading the flag on the next line also clears it, which lets the check after the
    // setter stand for the setter alone.
    EXPECT_TRUE(std::isnan(h3dGetNodeParamF(missing, H3DEXTPyro::ScaleF, 0)));
    EXPECT_TRUE(h3dGetError());
    h3dSetNodeParamF(missing, H3DEXTPyro::ScaleF, 0, 2.0f);  // nothing to scale
    EXPECT_FALSE(h3dGetError());
    h3dRender(camera);
    EXPECT_TRUE(errors().empty());
}

// Two played particle nodes go and two of the same emitters come, once by removing and adding them
// and once by keeping and reusing them, each on a renderer of its own: the nodes that come back take
// the same handles and visibility slots, read as new nodes do and draw the same frame.
TEST_F(PyroTest, AKeptNodeComesBackAsANewOne) {
    // What one phase observed, in the order of the nodes that came back. Readings holds 18 floats
    // a node: the scale, the time and the 16 values of the relative matrix. Particles holds four
    // entries: the two HasParticles flags first, then the two counts after the nodes have run.
    struct sRecord {
        std::vector<int> handles, slots, flags, emitting, material, particles;
        std::vector<float> readings;
        std::vector<std::string> classes;
        std::vector<uint8_t> window;
    };
    // Plays the whole scene once and returns what it saw. It uses EXPECT throughout because the
    // fatal ASSERT macros need a function that returns void.
    auto phase = [&](bool keep) {
        // Both phases start from a new renderer and scene, so that handles, visibility slots and
        // particles can be compared directly between them.
        EXPECT_TRUE(restartScene());
        const H3DRes other = load(H3DResTypes::Material, "other.material.xml",
                                  "<Material>\n  <Shader source=\"pyro_particle.shader\"/>\n</Material>\n");
        // This node is added first and outlives the exchange, so the handles and slots of the
        // other two are freed beside one that stays in use.
        const H3DNode before = addEmitter("Plain", 0.0f, 2.0f);  // stays, drawn beside the others
        const H3DNode spark = addEmitter("Spark", -3.0f, 1.0f);
        const H3DNode jet = addEmitter("Jet", 3.0f, -1.0f);
        // Everything a node's user may change.
        for (H3DNode n : {spark, jet}) {
            // These values differ from those of a new node, whose scale is 1, whose direction is
            // (0, 1, 0) and which emits. Anything a reused node carried over would therefore show
            // up in the record or the frame.
            h3dSetNodeParamF(n, H3DEXTPyro::ScaleF, 0, 2.5f);
            // The components go in the order 0, 1, 2 because the vector reaches the emitter only
            // when component 2 is set.
            h3dSetNodeParamF(n, H3DEXTPyro::DirectionF, 0, 1.0f);
            h3dSetNodeParamF(n, H3DEXTPyro::DirectionF, 1, 0.0f);
            h3dSetNodeParamF(n, H3DEXTPyro::DirectionF, 2, 0.0f);
            h3dSetNodeParamF(n, H3DEXTPyro::AirVectorF, 0, 0.0f);
            h3dSetNodeParamF(n, H3DEXTPyro::AirVectorF, 1, 3.0f);
            h3dSetNodeParamF(n, H3DEXTPyro::AirVectorF, 2, 0.0f);
            h3dSetNodeParamStr(n, H3DNodeParams::ClassStr, "smoke");
            h3dSetNodeFlags(n, 4, false);
            // The node runs before emission is switched off, because an emitter that does not emit
            // makes no particles and there would be nothing left over to clear.
            run(n, 0.4f);
            h3dSetNodeParamI(n, H3DEXTPyro::EmittingI, 0);
        }
        // The material is changed and set back, so at the moment of the exchange the node has the
        // one the new nodes are added with.
        h3dSetNodeParamI(jet, H3DEXTPyro::MatResI, other);
        h3dSetNodeParamI(jet, H3DEXTPyro::MatResI, particleMaterial);
        run(before, 0.2f);
        // The nodes are drawn once in their changed state before they go, so the exchange happens
        // to nodes that have already taken part in a frame.
        h3dRender(camera);
        H3DNode again[2] = {0, 0};
        if (keep) {
            // Keeping takes the nodes out of the scene and gives a positive key for each. They are
            // kept and taken again in the order Spark, Jet, the same as in the other branch, since
            // handles and slots are compared by position.
            const int keys[2] = {h3dextKeepPyroNode(spark), h3dextKeepPyroNode(jet)};
            EXPECT_GT(keys[0], 0);
            EXPECT_GT(keys[1], 0);
            EXPECT_EQ(Heron3D::Modules::sceneMan().getKeptNodeCount(), 2u);
            again[0] = h3dextReusePyroNode(keys[0]);
            again[1] = h3dextReusePyroNode(keys[1]);
            EXPECT_EQ(Heron3D::Modules::sceneMan().getKeptNodeCount(), 0u);
        } else {
            h3dRemoveNode(spark);
            h3dRemoveNode(jet);
            // Added directly, without a position. The matrices compared later therefore demand
            // that a reused node has lost its old place at x = -3 or 3.
            again[0] = h3dextAddPyroNode(H3DRootNode, "pyro", effect, "Spark", particleMaterial);
            again[1] = h3dextAddPyroNode(H3DRootNode, "pyro", effect, "Jet", particleMaterial);
        }
        sRecord r;
        for (H3DNode n : again) {
            Heron3DPyro::PyroNode* node = pyroNode(n);
            EXPECT_NE(node, nullptr);
            // Ends the phase before the null pointer would be used. The failed expectation above
            // has already marked the test.
            if (!node) return r;
            r.handles.push_back(n);
            r.slots.push_back(int(node->getVisibilitySlot()));
            r.flags.push_back(h3dGetNodeFlags(n));
            r.classes.push_back(node->getClassPath());
            r.emitting.push_back(h3dGetNodeParamI(n, H3DEXTPyro::EmittingI));
            r.material.push_back(h3dGetNodeParamI(n, H3DEXTPyro::MatResI));
            // Read before the node runs again: particles left over from the earlier life would
            // give 1 here, where a new node gives 0.
            r.particles.push_back(h3dGetNodeParamI(n, H3DEXTPyro::HasParticlesI));
            r.readings.push_back(h3dGetNodeParamF(n, H3DEXTPyro::ScaleF, 0));
            r.readings.push_back(node->getTime());
            const float* relative = nullptr;
            // The matrix comes back as a pointer, so its 16 values are copied at once, before the
            // transformation below changes the node.
            h3dGetNodeTransMats(n, &relative, nullptr);
            if (relative) r.readings.insert(r.readings.end(), relative, relative + 16);
        }
        // Moved only after the readings, so that the record holds the state in which the nodes
        // came back.
        h3dSetNodeTransform(again[0], -2.0f, 0, 0, 0, 0, 0, 1, 1, 1);
        h3dSetNodeTransform(again[1], 2.0f, 0, 0, 0, 0, 0, 1, 1, 1);
        for (H3DNode n : again) {
            run(n, 0.3f);
            // Equal counts after the same running time, together with the identical frame, show
            // that the emitters play the same way in both phases.
            r.particles.push_back(pyroNode(n)->getEmitter()->GetNumParticles());
        }
        h3dRender(camera);
        r.window = harness->readWindow();
        EXPECT_TRUE(errors().empty());
        return r;
    };
    // The kept phase runs last, so its renderer is the current one when the final pixel is read.
    const sRecord made = phase(false);
    const sRecord kept = phase(true);
    EXPECT_EQ(kept.handles, made.handles);
    EXPECT_EQ(kept.slots, made.slots);
    EXPECT_EQ(kept.flags, made.flags);
    EXPECT_EQ(kept.classes, made.classes);
    EXPECT_EQ(kept.emitting, made.emitting);
    EXPECT_EQ(kept.material, made.material);
    EXPECT_EQ(kept.particles, made.particles);
    EXPECT_EQ(kept.readings, made.readings);
    // Without an image the comparison that follows would prove nothing.
    ASSERT_FALSE(made.window.empty());
    // Compared with a tolerance of 0, so the two frames have to agree exactly.
    EXPECT_EQ(framefix::compareImages(made.window, kept.window, 0).differing, 0);
    // Both frames show the nodes that came back.
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(-2, 0, 0)), kRed, 3)) << describe(pixelAt(Vec3f(-2, 0, 0)));
}

// Nodes made ahead of their use and kept, with the seed count set back, leave the emitters made after
// (the kept ones taken again, then new ones) as they are without them: the same particles, frame and
// seed count; left as it is, the count moves on by one a node made.
TEST_F(PyroTest, NodesMadeAheadWithTheSeedCountSetBackLeaveTheLaterEmittersAsTheyWere) {
    // The outcome of one phase: particle counts in node order, the final frame and the seed count
    // at the end.
    struct sRecord {
        std::vector<int> particles;
        std::vector<uint8_t> window;
        int seeds = 0;
    };
    // With ahead set, two Spark nodes are made and kept before the scene proper. Otherwise they
    // are made when they are needed, and from there on both ways run the same steps.
    auto phase = [&](bool ahead) {
        EXPECT_TRUE(restartScene());
        int keys[2] = {0, 0};
        if (ahead) {
            // Suppose the count is 5 here. Making two nodes moves it to 7, and setting it back to
            // 5 lets the emitters that follow start from the count they would have found without
            // the preparation.
            const int seeds = h3dextGetPyroSeedCount();
            for (int& key : keys) key = h3dextKeepPyroNode(addEmitter("Spark", 0.0f));
            EXPECT_EQ(h3dextGetPyroSeedCount(), seeds + 2);
            h3dextSetPyroSeedCount(seeds);
            EXPECT_EQ(h3dextGetPyroSeedCount(), seeds);
        }
        sRecord r;
        H3DNode nodes[3] = {0, 0, 0};
        // Without preparation, making three nodes moves a count of 5 to 8. The prepared phase
        // starts from 5 again and makes only the Jet anew, so for the final counts to match,
        // taking a kept node again must move the count on by one, just as making one does.
        for (int i = 0; i < 2; ++i) nodes[i] = ahead ? h3dextReusePyroNode(keys[i]) : addEmitter("Spark", 0.0f);
        nodes[2] = addEmitter("Jet", 0.0f);
        const float x[3] = {-2.0f, 0.0f, 2.0f};
        // Places the nodes side by side, so that a difference in any of the three emitters shows
        // in the one frame compared.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NE(pyroNode(nodes[i]), nullptr);
            if (!pyroNode(nodes[i])) return r;
            h3dSetNodeTransform(nodes[i], x[i], 0, 0, 0, 0, 0, 1, 1, 1);
            run(nodes[i], 0.5f);
            r.particles.push_back(pyroNode(nodes[i])->getEmitter()->GetNumParticles());
        }
        h3dRender(camera);
        r.window = harness->readWindow();
        // Read at the end, when both kinds of nodes have been taken or made.
        r.seeds = h3dextGetPyroSeedCount();
        EXPECT_TRUE(errors().empty());
        return r;
    };
    const sRecord made = phase(false);
    const sRecord ahead = phase(true);
    EXPECT_EQ(ahead.particles, made.particles);
    EXPECT_EQ(ahead.seeds, made.seeds);
    ASSERT_FALSE(made.window.empty());
    EXPECT_EQ(framefix::compareImages(made.window, ahead.window, 0).differing, 0);
}

// Keeping takes only root particle nodes with an emitter; a key serves once; a discarded key holds nothing.
TEST_F(PyroTest, KeepingAndReusingRefuseWhatTheyCannotTake) {
    const H3DRes geo = load(H3DResTypes::Geometry, "box.geo", framefix::boxGeometry(Vec3f(1, 1, 1)));
    const H3DNode model = h3dAddModelNode(H3DRootNode, "model", geo);
    // The effect has no emitter of this name, so this is a particle node in the scene that has no
    // emitter.
    const H3DNode empty = addEmitter("Nothing", 0.0f);
    ASSERT_NE(empty, 0);
    // In turn: no node, an unknown handle, the root itself, a node of another type and a particle
    // node without an emitter. All of them give key 0.
    for (H3DNode bad : {H3DNode(0), H3DNode(12345), H3DRootNode, model, empty})
        EXPECT_EQ(h3dextKeepPyroNode(bad), 0) << bad;
    EXPECT_NE(pyroNode(empty), nullptr);  // still in the scene
    // Neither key was ever handed out, so no node comes back.
    EXPECT_EQ(h3dextReusePyroNode(0), 0);
    EXPECT_EQ(h3dextReusePyroNode(77), 0);

    const H3DNode node = addEmitter("Spark", 0.0f);
    const int key = h3dextKeepPyroNode(node);
    ASSERT_GT(key, 0);
    EXPECT_EQ(pyroNode(node), nullptr);  // its handle is free
    const H3DNode back = h3dextReusePyroNode(key);
    EXPECT_NE(back, 0);
    // The key was used up by the reuse above. The node can be kept once more, but only under the
    // key that the new call returns.
    EXPECT_EQ(h3dextReusePyroNode(key), 0);
    const int again = h3dextKeepPyroNode(back);
    ASSERT_GT(again, 0);
    // Discarding ends the kept node for good: the count drops to 0 and the key finds nothing.
    h3dextDiscardPyroNode(again);
    EXPECT_EQ(Heron3D::Modules::sceneMan().getKeptNodeCount(), 0u);
    EXPECT_EQ(h3dextReusePyroNode(again), 0);
    h3dRender(camera);
    EXPECT_TRUE(errors().empty());
}

// A model, handle 0, an unknown handle and the root are passed over in silence, so a caller may
// update a handle without knowing its type.
TEST_F(PyroTest, UpdateIgnoresOtherNodesAndBadHandles) {
    const H3DRes geo = load(H3DResTypes::Geometry, "box.geo", framefix::boxGeometry(Vec3f(1, 1, 1)));
    const H3DNode model = h3dAddModelNode(H3DRootNode, "model", geo);
    ASSERT_NE(model, 0);
    h3dextUpdatePyro(model, 1.0f);
    h3dextUpdatePyro(0, 1.0f);
    h3dextUpdatePyro(12345, 1.0f);
    h3dextUpdatePyro(H3DRootNode, 1.0f);
    EXPECT_FALSE(h3dGetError());
}

TEST_F(PyroTest, NodeParameters) {
    // The defaults come first: a new node emits, its emitter has no end, and it has no particles
    // until it is advanced.
    const H3DNode node = addEmitter("Spark", 0.0f);
    EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTPyro::MatResI), particleMaterial);
    EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTPyro::EmittingI), 1);
    EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTPyro::InfiniteLifeI), 1);
    EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTPyro::HasParticlesI), 0);
    // Any value other than zero switches emission on and reads back as 1.
    h3dSetNodeParamI(node, H3DEXTPyro::EmittingI, 7);
    EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTPyro::EmittingI), 1);
    h3dSetNodeParamI(node, H3DEXTPyro::EmittingI, 0);
    EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTPyro::EmittingI), 0);
    run(node, 0.5f);
    EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTPyro::HasParticlesI), 0);  // not emitting

    // Material: only material resources.
    const H3DRes other = load(H3DResTypes::Material, "other.material.xml",
                              "<Material>\n  <Shader source=\"pyro_particle.shader\"/>\n</Material>\n");
    h3dSetNodeParamI(node, H3DEXTPyro::MatResI, other);
    EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTPyro::MatResI), other);
    EXPECT_FALSE(h3dGetError());
    // Handle 0, a resource of another type and an unknown handle are refused alike, and the
    // material set before stays in place.
    for (int bad : {0, int(effect), 9999}) {
        h3dSetNodeParamI(node, H3DEXTPyro::MatResI, bad);
        EXPECT_TRUE(h3dGetError());
        // The text can still be read after h3dGetError has cleared the flag.
        EXPECT_EQ(Heron3D::Modules::getErrorText(),
                  std::string("Invalid handle in h3dSetNodeParamI for H3DEXTPyro::MatResI"));
        EXPECT_EQ(h3dGetNodeParamI(node, H3DEXTPyro::MatResI), other);
    }
    // Read-only parameters and 11002 go to the scene node's handling.
    h3dSetNodeParamI(node, H3DEXTPyro::HasParticlesI, 1);
    EXPECT_TRUE(h3dGetError());
    h3dSetNodeParamI(node, 11002, 1);
    EXPECT_TRUE(h3dGetError());

    // Scale: the kit's scale is the value in hundredths.
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(node, H3DEXTPyro::ScaleF, 0), 1.0f);
    EXPECT_FLOAT_EQ(pyroNode(node)->getEmitter()->GetScale(), 0.01f);
    // A value of 2.5 corresponds to a kit scale of 0.025. Reading it back must give 2.5 again.
    h3dSetNodeParamF(node, H3DEXTPyro::ScaleF, 0, 2.5f);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(node, H3DEXTPyro::ScaleF, 0), 2.5f);
    // Zero and values that are not finite are refused with an error, and the 2.5 from before
    // remains.
    for (float bad : {0.0f, NAN, INFINITY}) {
        h3dSetNodeParamF(node, H3DEXTPyro::ScaleF, 0, bad);
        EXPECT_TRUE(h3dGetError()) << bad;
        EXPECT_FLOAT_EQ(h3dGetNodeParamF(node, H3DEXTPyro::ScaleF, 0), 2.5f) << bad;
    }
    // Direction and air vector are set only; components outside 0..2 are ignored.
    h3dSetNodeParamF(node, H3DEXTPyro::DirectionF, 3, 1.0f);
    h3dSetNodeParamF(node, H3DEXTPyro::AirVectorF, -1, 1.0f);
    EXPECT_FALSE(h3dGetError());
    // There is no getter for the direction, so the read gives NaN and sets the flag.
    EXPECT_TRUE(std::isnan(h3dGetNodeParamF(node, H3DEXTPyro::DirectionF, 0)));
    EXPECT_TRUE(h3dGetError());
}

TEST_F(PyroTest, EmitterPositionIsTheNodeTranslationInKitUnits) {
    // Still particles sit where the node stood when they were emitted, whatever the scale.
    const H3DNode node = addEmitter("Spark", 3.0f, 1.0f, -2.0f);
    // Set before the node runs, so that the particles are emitted under this scale. Their centres
    // must still lie at the node's translation and not at twice its distance.
    h3dSetNodeParamF(node, H3DEXTPyro::ScaleF, 0, 2.0f);
    run(node, 0.2f);
    h3dRender(camera);
    const int n = pyroNode(node)->getEmitter()->GetNumParticles();
    // With no particles the loop below would check nothing and pass.
    ASSERT_GT(n, 0);
    // The centres come from the quads of the last render, which is why each check needs a frame
    // drawn just before it.
    for (const Vec3f& c : lastQuadCentres(n)) {
        EXPECT_NEAR(c.x, 3.0f, 1e-3f);
        EXPECT_NEAR(c.y, 1.0f, 1e-3f);
        EXPECT_NEAR(c.z, -2.0f, 1e-3f);
    }
    // The node's rotation does not turn the emitter's position.
    h3dSetNodeTransform(node, 3.0f, 1.0f, -2.0f, 0, 90, 0, 1, 1, 1);
    // New particles are emitted after the turn. Had the quarter turn been applied to the position
    // (3, 1, -2), x would come out as 2 or -2 instead of 3.
    run(node, 0.1f);
    h3dRender(camera);
    for (const Vec3f& c : lastQuadCentres(pyroNode(node)->getEmitter()->GetNumParticles()))
        EXPECT_NEAR(c.x, 3.0f, 1e-3f);
}

TEST_F(PyroTest, DirectionReachesTheEmitterWithItsThirdComponent) {
    // "Jet" particles fly along the emitter's direction at 2 units a second.
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> sets;  // component, value
        Vec3f expected;                           // the way the particles fly
        bool error;
    };
    // A direction is held back until component 2 arrives and is brought to length 1, so (0, 0, -3)
    // acts as (0, 0, -1). A zero vector or one that is not finite sets the error flag and leaves
    // the old direction, here the default (0, 1, 0).
    const Case cases[] = {
        {"default", {}, Vec3f(0, 1, 0), false},
        {"x and y only: not sent yet", {{0, 1.0f}, {1, 0.0f}}, Vec3f(0, 1, 0), false},
        {"all three", {{0, 1.0f}, {1, 0.0f}, {2, 0.0f}}, Vec3f(1, 0, 0), false},
        {"not normalised", {{0, 0.0f}, {1, 0.0f}, {2, -3.0f}}, Vec3f(0, 0, -1), false},
        {"along the helper axis", {{0, 0.0f}, {1, 0.0f}, {2, 0.5f}}, Vec3f(0, 0, 1), false},
        {"zero: the old one stays", {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}}, Vec3f(0, 1, 0), true},
        {"not finite: the old one stays", {{0, NAN}, {1, 0.0f}, {2, 1.0f}}, Vec3f(0, 1, 0), true},
    };
    // Seven cases stand 2 units apart, from x = -6 to x = 6.
    float x = -6.0f;
    for (const Case& c : cases) {
        // A new node for each case, so that the default direction is in force before its
        // components are set.
        const H3DNode node = addEmitter("Jet", x);
        h3dGetError();
        for (const auto& s : c.sets) h3dSetNodeParamF(node, H3DEXTPyro::DirectionF, s.first, s.second);
        EXPECT_EQ(h3dGetError(), c.error) << c.what;
        run(node, 0.5f);
        h3dRender(camera);
        const int n = pyroNode(node)->getEmitter()->GetNumParticles();
        ASSERT_GT(n, 0) << c.what;
        // The oldest particle has flown about 1 unit from the node.
        const std::vector<Vec3f> centres = lastQuadCentres(n);
        Vec3f farthest;
        for (const Vec3f& p : centres) {
            // Checked for each particle, because a NaN distance loses the comparison below and
            // would otherwise go unnoticed.
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.what;
            const Vec3f d = p - Vec3f(x, 0, 0);
            if (d.length() > farthest.length()) farthest = d;
        }
        // At 2 units a second for 0.5 seconds the oldest particle gets about 1 unit away. Half of
        // that is demanded, so that its direction can be told clearly.
        EXPECT_GT(farthest.length(), 0.5f) << c.what;
        const Vec3f way = farthest * (1.0f / farthest.length());
        // For two vectors of length 1 a dot product above 0.99 means that they differ by less than
        // about 8 degrees.
        EXPECT_GT(way.dot(c.expected), 0.99f) << c.what << ": " << way.x << ", " << way.y << ", " << way.z;
        // Removed so that the next frame holds only the quads of the next case.
        h3dRemoveNode(node);
        x += 2.0f;
    }
}

TEST_F(PyroTest, AirVectorIsSentWithItsThirdComponent) {
    // Wind is taken up by layers with air influence; Jet has none, so only the call is checked here:
    // the components are stored and a non-finite vector is refused by the kit without harm.
    const H3DNode node = addEmitter("Jet", 0.0f);
    h3dSetNodeParamF(node, H3DEXTPyro::AirVectorF, 0, 5.0f);
    // The NaN is only stored here. The whole vector goes to the emitter with component 2 on the
    // next line.
    h3dSetNodeParamF(node, H3DEXTPyro::AirVectorF, 1, NAN);
    h3dSetNodeParamF(node, H3DEXTPyro::AirVectorF, 2, 0.0f);
    run(node, 0.3f);
    h3dRender(camera);
    for (const Vec3f& p : lastQuadCentres(pyroNode(node)->getEmitter()->GetNumParticles()))
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // Unlike a direction that is not finite, the refused air vector does not set the error flag.
    EXPECT_FALSE(h3dGetError());
}

// Data that is no effect file still counts as loaded. It leaves one error line, and nodes made
// from it are valid but have no emitter.
TEST_F(PyroTest, BrokenEffectFileStaysLoadedWithAnErrorLine) {
    messages();
    const H3DRes broken = load(H3DResTypes::ParticleEffect, "broken.pyro", "not a particle effect");
    EXPECT_TRUE(h3dIsResLoaded(broken));
    const std::vector<std::string> errs = errors();
    // Stops here if there is no line, because the next check indexes into the list.
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0], "Pyro resource 'broken.pyro': no effect file could be read from the data");
    const H3DNode node = h3dextAddPyroNode(H3DRootNode, "broken", broken, "Spark", particleMaterial);
    ASSERT_NE(node, 0);
    EXPECT_EQ(pyroNode(node)->getEmitter(), nullptr);
    // Loaded once: a second load is refused by the base resource.
    EXPECT_FALSE(h3dLoadResource(broken, "x", 1));
    EXPECT_TRUE(h3dReuploadResource(broken));
}

TEST_F(PyroTest, BlendCodesTheRendererLacksAreReportedOncePerCode) {
    PyroParticles::CGraphics_H3D* dev = adaptor();
    ASSERT_NE(dev, nullptr);
    messages();
    // Puts a known source factor in place, which the unsupported code on the next call must leave
    // unchanged.
    EXPECT_EQ(dev->SetBlendFunc(4, 1), 0);
    EXPECT_EQ(dev->getSourceBlend(), int(Heron3D::RDIBlendFunc::BS_BLEND_SRC_ALPHA));
    // The two codes are handled separately: 3 is not available and keeps the old source factor,
    // while 5 is taken as the destination. The call still returns 0.
    EXPECT_EQ(dev->SetBlendFunc(3, 5), 0);
    EXPECT_EQ(dev->getSourceBlend(), int(Heron3D::RDIBlendFunc::BS_BLEND_SRC_ALPHA));  // kept
    EXPECT_EQ(dev->getDestBlend(), int(Heron3D::RDIBlendFunc::BS_BLEND_INV_SRC_ALPHA));
    for (int i = 0; i < 5; ++i) dev->SetBlendFunc(3, 5);  // as every frame would
    dev->SetBlendFunc(2, 8);
    dev->SetBlendFunc(8, 0);
    EXPECT_EQ(dev->getSourceBlend(), int(Heron3D::RDIBlendFunc::BS_BLEND_DEST_COLOR));
    EXPECT_EQ(dev->getDestBlend(), int(Heron3D::RDIBlendFunc::BS_BLEND_ZERO));
    // Code 3 is passed six times, and code 8 twice, once as destination and once as source. Each
    // of them still gets a single line.
    EXPECT_EQ(countOf(messages(), "H3D_Pyro: unsupported blend function"), 2);  // codes 3 and 8
}

TEST_F(PyroTest, QuadDrawsAndCopiesOutsideTheBuffersAreRefused) {
    PyroParticles::CGraphics_H3D* dev = adaptor();
    PyroParticles::CVertexBuffer_H3D* vb = dev->getVertexBuffers().at(0);
    // 2048 vertices make 512 quads of four, and at 28 bytes a vertex the buffer holds 57,344
    // bytes. The limits tried below are derived from these two numbers.
    ASSERT_EQ(vb->GetVertexCount(), 2048u);
    ASSERT_EQ(vb->GetVertexSize(), 28u);
    const std::vector<uint8_t> ones(28 * 8, 1);
    // Counts from here to the end of the test, so the last check covers each of the draw calls
    // below.
    gltest::GLCallCounter calls;

    // Copies: inside, at the end, past the end, overflowing offsets.
    EXPECT_EQ(vb->CopyBufferSubData(ones.data(), 0, 28 * 4, 0), 0);
    EXPECT_EQ(vb->GetData()[0], 1);
    // The last vertex starts at byte 57,316 and ends exactly at 57,344. One byte further on, in
    // the next call, the copy would end at 57,345 and is refused.
    EXPECT_EQ(vb->CopyBufferSubData(ones.data(), 2048 * 28 - 28, 28, 0), 0);
    EXPECT_LT(vb->CopyBufferSubData(ones.data(), 2048 * 28 - 27, 28, 0), 0);
    // Added in 32 bits, this offset and size wrap round to 0x10, which would look like a place
    // inside the buffer.
    EXPECT_LT(vb->CopyBufferSubData(ones.data(), 0xFFFFFFF0u, 0x20, 0), 0);
    EXPECT_LT(vb->CopyBufferSubData(nullptr, 0, 28, 0), 0);

    // Draws: none for 0 quads (and no state touched), refused past the 512 quads.
    const uint32_t pending = Heron3D::gRDI->getPendingMask();
    // Drawing no quads counts as success and has to leave the renderer's pending state as it was.
    EXPECT_EQ(dev->RenderQuads2(vb, 0, 0, 0), 0);
    EXPECT_EQ(Heron3D::gRDI->getPendingMask(), pending);
    // Quads 510 to 512 would be needed, but the last one is 511. In the next call the sum of start
    // and count wraps round to 1 in 32 bits and has to be refused all the same.
    EXPECT_LT(dev->RenderQuads2(vb, 510, 3, 0), 0);
    EXPECT_LT(dev->RenderQuads2(vb, 0xFFFFFFFFu, 2, 0), 0);
    EXPECT_LT(dev->RenderQuads2(nullptr, 0, 1, 0), 0);
    EXPECT_EQ(calls.count("glDrawElements"), 0);
}

TEST_F(PyroTest, PointFilterAffectsTexturesMadeAfterwards) {
    PyroParticles::CGraphics_H3D* dev = adaptor();
    uint8_t pixels[4 * 4 * 4] = {};
    PyroParticles::PyroGraphics::CBitmap bitmap(pixels, 4, 4, 0);
    PyroParticles::PyroGraphics::ITexture* before = nullptr;
    // Made while the filter is off. It must keep its mipmaps after the switch, which acts only on
    // textures created later.
    ASSERT_EQ(dev->CreateTexture(&before, &bitmap, 0), 0);
    h3dextPyroUseTexturePointFilter(true);
    EXPECT_TRUE(dev->getPointFilter());
    PyroParticles::PyroGraphics::ITexture* after = nullptr;
    ASSERT_EQ(dev->CreateTexture(&after, &bitmap, 0), 0);
    // The mipmap setting is read from the device's own texture record, reached through the handle
    // that the kit's texture holds.
    const auto* t0 = Heron3D::gRDI->getTexture(static_cast<PyroParticles::CTexture_H3D*>(before)->getDeviceTexture());
    const auto* t1 = Heron3D::gRDI->getTexture(static_cast<PyroParticles::CTexture_H3D*>(after)->getDeviceTexture());
    ASSERT_TRUE(t0 != nullptr && t1 != nullptr);
    EXPECT_TRUE(t0->autoMipmaps);
    EXPECT_FALSE(t1->autoMipmaps);
    EXPECT_EQ(t0->width, 4);
    // The textures were created for this test, which therefore has to delete them itself.
    delete before;
    delete after;
    h3dextPyroUseTexturePointFilter(false);

    // Particles still draw with point sampling on.
    h3dextPyroUseTexturePointFilter(true);
    const H3DNode node = addEmitter("Spark", 2.0f);
    run(node, 0.2f);
    h3dRender(camera);
    EXPECT_TRUE(frametest::near(pixelAt(Vec3f(2, 0, 0)), kRed, 3));
}

// Needs no renderer: the object reads from a block of memory and keeps a position in it, so a
// plain test without the fixture is enough.
TEST(PyroFileIO, ReadsSeeksAndNeverWrites) {
    char data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    Heron3DPyro::cParticleFileIO io(data, 10);
    char buf[16] = {};
    EXPECT_EQ(io.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(io.Tell(), 4);
    // A write reports 0 bytes and changes neither the data nor the position.
    EXPECT_EQ(io.Write("abcd", 4), 0);
    EXPECT_EQ(std::string(data, 10), "0123456789");
    EXPECT_EQ(io.Tell(), 4);

    struct Case {
        int32_t offset, origin, expected;
    };
    // The rows run in order and share the position, which matters for origin 1: 2 plus 3 gives 5.
    // From the end, origin 2, the offset counts backwards, so 4 gives 6 and -5 stops at 10.
    // Results are held between 0 and 10, even where the sum would overflow 32 bits. The last row
    // leaves the position at 7 for the read that follows.
    const Case seeks[] = {
        {2, 0, 2},   {3, 1, 5},   {0, 2, 10}, {4, 2, 6},           {-1, 0, 0}, {11, 0, 10},
        {-20, 1, 0}, {-5, 2, 10}, {5, 7, 10}, {0x7FFFFFFF, 1, 10}, {7, 0, 7},
    };
    for (const Case& c : seeks) {
        // A seek returns 0 even when its target had to be held at one of the ends.
        EXPECT_EQ(io.Seek(c.offset, c.origin), 0);
        EXPECT_EQ(io.Tell(), c.expected) << c.offset << " from " << c.origin;
    }
    EXPECT_EQ(io.Read(buf, 16), 3);  // 7, 8, 9
    EXPECT_EQ(std::string(buf, 3), "789");
    // At the end of the data a read gives 0 bytes, and so does a negative count.
    EXPECT_EQ(io.Read(buf, 16), 0);
    EXPECT_EQ(io.Read(buf, -1), 0);

    // With no data the stated size of 5 does not count: the end lies at 0 and nothing can be read.
    Heron3DPyro::cParticleFileIO empty(nullptr, 5);
    EXPECT_EQ(empty.Read(buf, 4), 0);
    EXPECT_EQ(empty.Seek(0, 2), 0);
    EXPECT_EQ(empty.Tell(), 0);
}

}  // namespace
