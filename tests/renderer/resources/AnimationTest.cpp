/*
 * Checks how animation files are read and how a controller blends them onto nodes. AnimationWriter
 * builds the bytes of a file, the fixture's load() parses them into an AnimationResource that it
 * owns, and the controller takes that resource into a numbered stage. A test then sets time and
 * weight, calls animate() and reads the result from the node's relative matrix. The log, the error
 * state and the fastAnimation switch belong to Modules and are shared, so each test resets them
 * first. The controller must drop its animations before the fixture destroys them.
 */
#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/fixtures/H3DWriters.h"
#include "renderer/resources/AnimationResource.h"
#include "renderer/scene/AnimationController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Heron3D;
using h3dfix::AnimationWriter;
using h3dfix::AnimFrame;

namespace {

// Takes messages until the queue is empty. They are gone from the log afterwards, so a call whose
// result is ignored serves as a reset.
std::vector<std::string> drainLog() {
    std::vector<std::string> out;
    LogMessage m;
    while (Modules::log().getMessage(m)) out.push_back(m.text);
    return out;
}

// Searches for the exact text and empties the log while doing so, found or not. A second call for
// the same message would therefore fail.
bool logged(const std::string& text) {
    for (const std::string& line : drainLog())
        if (line == text) return true;
    return false;
}

// Frames whose translation x is the frame number: a blend shows up as a fractional x.
std::vector<AnimFrame> countingFrames(int count, float y = 0.0f) {
    std::vector<AnimFrame> frames(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) frames[size_t(i)].trans = Vec3f(float(i), y, 0.0f);
    return frames;
}

// A minimal node for the controller, without a scene behind it. The controller writes through the
// reference from getANRelTransRef(), so its result can be read from rel. The parent is not owned
// and must outlive the node.
class AnimNode : public IAnimatableNode {
public:
    AnimNode(const std::string& name, AnimNode* parent = nullptr) : name(name), parent(parent) {}
    const std::string& getANName() override { return name; }
    IAnimatableNode* getANParent() override { return parent; }
    Matrix4f& getANRelTransRef() override { return rel; }
    // The translation is in column 3 of the matrix, rows 0 to 2.
    Vec3f trans() const { return Vec3f(rel.c[3][0], rel.c[3][1], rel.c[3][2]); }

    std::string name;
    AnimNode* parent;
    Matrix4f rel;
};

class AnimationTest : public ::testing::Test {
protected:
    // Messages, errors and the interpolation mode outlive a single test. Clearing the first two
    // and setting the third keeps the tests independent of their order.
    void SetUp() override {
        drainLog();
        Modules::getError();
        Modules::config().fastAnimation = true;
    }
    void TearDown() override {
        // The animations are destroyed while the renderer's services still exist.
        anims.clear();
        Modules::releaseServices();
    }

    AnimationResource* load(const AnimationWriter& w, const std::string& name = "anim") {
        // The fixture keeps ownership and hands out a plain pointer. It stays valid when the
        // vector grows, because only the unique_ptr moves and not the resource, and it ends with
        // TearDown().
        anims.emplace_back(new AnimationResource(name, 0));
        const std::string bytes = w.bytes();
        EXPECT_TRUE(anims.back()->load(bytes.data(), int(bytes.size())));
        return anims.back().get();
    }

    std::vector<std::unique_ptr<AnimationResource>> anims;
};

TEST_F(AnimationTest, ResourceReadsEntitiesSortedByNameHash) {
    AnimationWriter w;
    w.entity("hip", countingFrames(4)).entity("knee", countingFrames(1), true).entity("foot", countingFrames(4));
    AnimationResource* anim = load(w);
    EXPECT_EQ(anim->getElemCount(300), 3);
    EXPECT_EQ(anim->getElemParamI(300, 2, 301), 4);
    // The count is that of the whole animation, although the compressed "knee" holds a single
    // frame.
    EXPECT_EQ(anim->getFrameCount(), 4u);
    for (size_t i = 1; i < anim->getEntities().size(); ++i)
        EXPECT_LT(anim->getEntities()[i - 1].nameHash, anim->getEntities()[i].nameHash);

    const AnimResEntity* knee = anim->findEntity(AnimationResource::hashName("knee"));
    ASSERT_NE(knee, nullptr);
    EXPECT_EQ(knee->frames.size(), 1u) << "a compressed entity holds one frame";
    const AnimResEntity* foot = anim->findEntity(AnimationResource::hashName("foot"));
    ASSERT_NE(foot, nullptr);
    EXPECT_EQ(foot->frames[3].bakedTransMat.c[3][0], 3.0f);
    EXPECT_EQ(anim->findEntity(AnimationResource::hashName("nose")), nullptr);
    EXPECT_EQ(AnimationResource::hashName(""), 0u);
    // Each step multiplies the hash by 65599 and adds the next character: "ab" gives 97 * 65599 +
    // 98 = 6363201. The empty name stays at 0.
    EXPECT_EQ(AnimationResource::hashName("ab"), uint32_t('a') * 65599u + uint32_t('b'));

    std::unique_ptr<Resource> copy(anim->clone());
    AnimationResource* c = static_cast<AnimationResource*>(copy.get());
    EXPECT_EQ(c->getFrameCount(), 4u);
    EXPECT_EQ(c->getEntities().size(), 3u);
    // The copy has entities of its own, so the same name leads to a different address and the copy
    // does not depend on the original.
    EXPECT_NE(c->findEntity(AnimationResource::hashName("knee")), knee);

    // Version 2 has no compressed byte.
    AnimationWriter v2;
    v2.version = 2;
    v2.entity("a", countingFrames(3));
    // Reading the last frame proves the layout: a reader that expected the extra byte would be off
    // by one for every value after it.
    EXPECT_EQ(load(v2)->findEntity(AnimationResource::hashName("a"))->frames[2].transVec.x, 2.0f);
}

TEST_F(AnimationTest, LongNamesAreHashedOverTheWholeField) {
    const std::string longName(300, 'q');
    AnimationWriter w;
    w.entity(longName, countingFrames(1));
    AnimationResource* anim = load(w);
    // The name field holds 256 bytes and a longer name fills it without a closing NUL. The hash
    // then covers all 256 characters; stopping at 255 to leave room for a NUL would give the other
    // hash, which must not be found.
    EXPECT_NE(anim->findEntity(AnimationResource::hashName(longName.substr(0, 256))), nullptr);
    EXPECT_EQ(anim->findEntity(AnimationResource::hashName(longName.substr(0, 255))), nullptr);
}

TEST_F(AnimationTest, MalformedFilesFailCleanly) {
    AnimationWriter good;
    good.entity("a", countingFrames(3)).entity("b", countingFrames(1), true);
    const std::string bytes = good.bytes();
    struct Case {
        std::string bytes, message;
    };
    // The byte strings contain NULs, so their length is passed explicitly; otherwise they would
    // end at the first one.
    std::vector<Case> cases = {
        {"H3D", "Invalid animation resource"},
        {std::string("H3DG\x03\0\0\0", 8), "Invalid animation resource"},
        {std::string("H3DA\x04\0\0\0\0\0\0\0\0\0\0\0", 16), "Unsupported version of animation resource"}};
    // Overwrites one 32-bit field of a valid file. Offset 8 holds the entity count and offset 12
    // the frame count.
    auto patched = [&](size_t offset, int32_t value) {
        std::string b = bytes;
        b.replace(offset, 4, reinterpret_cast<const char*>(&value), 4);
        return b;
    };
    cases.push_back({patched(8, -1), "Invalid entity count"});
    cases.push_back({patched(12, -5), "Invalid frame count"});
    // The largest positive count passes the sign check, so it must be stopped by comparing it with
    // the data that is there.
    cases.push_back({patched(8, 0x7FFFFFFF), "Unexpected end of animation data"});
    cases.push_back({patched(12, 0x7FFFFFFF), "Unexpected end of animation data"});
    // Cuts the valid file at each length from 8 up to one byte short. The message depends on where
    // the cut falls, so an empty text means that it is not checked.
    for (size_t len = 8; len < bytes.size(); ++len) cases.push_back({bytes.substr(0, len), ""});

    for (const Case& c : cases) {
        AnimationResource anim("broken", 0);
        // The buffer is exactly as long as the data, so a read past the end leaves the allocation
        // and a memory checker can notice it.
        std::vector<char> data(c.bytes.begin(), c.bytes.end());
        drainLog();
        EXPECT_FALSE(anim.load(data.data(), int(data.size()))) << c.message << " " << data.size();
        if (!c.message.empty()) {
            EXPECT_TRUE(logged("Animation resource 'broken': " + c.message)) << c.message;
        }
        // A failed load must leave nothing half read, even when the first entity was complete.
        EXPECT_TRUE(anim.getEntities().empty());
        EXPECT_EQ(anim.getFrameCount(), 0u);
    }
}

// Adds a controller with two nodes, "root" and its child "bone", and a ten-frame animation for
// both. The frame number appears as x, and the bone also has y = 5, so the two tracks can be told
// apart.
class ControllerTest : public AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        AnimationWriter w;
        w.entity("root", countingFrames(10)).entity("bone", countingFrames(10, 5.0f));
        anim = load(w);
        ctrl.registerNode(&root);
        ctrl.registerNode(&bone);
    }
    void TearDown() override {
        ctrl = AnimationController();  // drops the stages' references before the animations go
        AnimationTest::TearDown();
    }

    AnimationResource* anim = nullptr;
    AnimNode root{"root"};
    AnimNode bone{"bone", &root};
    AnimationController ctrl;
};

TEST_F(ControllerTest, FrameSelectionAndInterpolation) {
    ASSERT_TRUE(ctrl.setupAnimStage(0, anim, 0, "", false));
    // With ten frames, time 12 wraps to frame 2 and -12 to frame 8. Without fast mode 2.5 blends
    // frames 2 and 3, but 9.5 stays at 9: the last frame is not blended with the first, which
    // would give 4.5. Fast mode drops the fraction.
    const struct {
        float time;
        bool fast;
        float x;
    } cases[] = {
        {2.5f, false, 2.5f},
        {2.5f, true, 2.0f},
        {9.5f, false, 9.0f},
        {12.0f, false, 2.0f},
        {0.0f, true, 0.0f},
        // Negative, NaN and infinite times stay inside the animation.
        {-0.5f, false, 9.0f},
        {-12.0f, true, 8.0f},
        {-0.25f, true, 9.0f},
        {std::numeric_limits<float>::quiet_NaN(), false, 0.0f},
        {std::numeric_limits<float>::infinity(), true, 0.0f},
        {-std::numeric_limits<float>::infinity(), false, 0.0f},
        {1e30f, true, 0.0f},
    };
    for (const auto& c : cases) {
        Modules::config().fastAnimation = c.fast;
        // Setting the parameters is what gives animate() something to do; it returns false when
        // called again without a change, as checked after the loop.
        ASSERT_TRUE(ctrl.setAnimParams(0, c.time, 1.0f));
        ASSERT_TRUE(ctrl.animate());
        EXPECT_NEAR(root.trans().x, c.x, 1e-5f) << c.time << (c.fast ? " fast" : " slow");
        EXPECT_NEAR(bone.trans().y, 5.0f, 1e-5f);
    }
    EXPECT_FALSE(ctrl.animate()) << "nothing changed since the last animate";
}

TEST_F(ControllerTest, LayersAreBlendedByPriority) {
    AnimationWriter w1, w2, w3;
    w1.entity("root", {AnimFrame{Quaternion(0, 0, 0, 1), Vec3f(2, 0, 0), Vec3f(1, 1, 1)}});
    w2.entity("root", {AnimFrame{Quaternion(0, 0, 0, 1), Vec3f(4, 0, 0), Vec3f(1, 1, 1)}});
    w3.entity("root", {AnimFrame{Quaternion(0, 0, 0, 1), Vec3f(0, 8, 0), Vec3f(1, 1, 1)}});
    AnimationResource* a = load(w1, "a");
    AnimationResource* b = load(w2, "b");
    AnimationResource* top = load(w3, "top");
    // No parameters are set for these stages, so the first result relies on the values that setup
    // gives them: weight 1 for each.
    ctrl.setupAnimStage(0, a, 0, "", false);
    ctrl.setupAnimStage(1, b, 0, "", false);
    ASSERT_TRUE(ctrl.animate());
    EXPECT_NEAR(root.trans().x, 3.0f, 1e-5f) << "weights 1 and 1 on one layer: half and half";

    ctrl.setupAnimStage(2, top, 1, "", false);
    ASSERT_TRUE(ctrl.animate());
    EXPECT_EQ(root.trans(), Vec3f(0, 8, 0)) << "a full-weight higher layer hides the lower one";

    // A weight of 0.25 on the upper layer leaves 0.75 for the layer below, which its two equal
    // stages share.
    ctrl.setAnimParams(2, 0.0f, 0.25f);
    ASSERT_TRUE(ctrl.animate());
    // The layer-1 pose first, then b (the later stage of layer 0) with 1/2 * 0.75, then a likewise.
    const float w = 0.375f;
    // The first step gives (1.5, 5, 0), the second (1.6875, 3.125, 0). Each step blends into the
    // result so far, so swapping the two lower stages would change x.
    Vec3f expected = Vec3f(0, 8, 0).lerp(Vec3f(4, 0, 0), w).lerp(Vec3f(2, 0, 0), w);
    EXPECT_NEAR(root.trans().x, expected.x, 1e-5f);
    EXPECT_NEAR(root.trans().y, expected.y, 1e-5f);
    // The higher layer comes first, and within one layer the later stage comes before the earlier
    // one.
    EXPECT_EQ(ctrl.getBlendOrder(), (std::vector<uint32_t>{2, 1, 0}));
}

TEST_F(ControllerTest, ALoneStageWeightedOrZero) {
    for (bool fast : {true, false}) {
        Modules::config().fastAnimation = fast;
        // The 7 on z is a mark that the animation does not contain. It vanishes when the node is
        // written and survives when the node is left alone.
        root.rel = Matrix4f::TransMat(0, 0, 7);
        ctrl.setupAnimStage(0, anim, 0, "", false);
        ctrl.setAnimParams(0, 3.0f, 0.3f);
        ASSERT_TRUE(ctrl.animate());
        EXPECT_EQ(root.trans(), Vec3f(3, 0, 0)) << "the first contribution is not weighted";

        root.rel = Matrix4f::TransMat(0, 0, 7);
        ctrl.setAnimParams(0, 3.0f, 0.0f);
        ASSERT_TRUE(ctrl.animate());
        EXPECT_EQ(root.trans(), Vec3f(0, 0, 7)) << "a weightless stage leaves the pose" << fast;
    }
}

TEST_F(ControllerTest, AdditiveStages) {
    AnimationWriter addW;
    std::vector<AnimFrame> frames(3);
    frames[1].trans = Vec3f(0, 0, 2);                    // 2 units along z relative to frame 0
    frames[2].scale = Vec3f(2, 2, 2);                    // doubled scale relative to frame 0
    frames[2].rot = Quaternion(0.0f, 1.5707964f, 0.0f);  // 90 degrees about y
    addW.entity("root", frames);
    AnimationWriter zeroW;
    std::vector<AnimFrame> zeroFrames(2);
    // The change in scale is relative to frame 0, so a plain division on x would be 3 / 0 and put
    // an infinite value into the matrix.
    zeroFrames[0].scale = Vec3f(0, 1, 1);  // a reference scale of zero on x
    zeroFrames[1].scale = Vec3f(3, 1, 1);
    zeroW.entity("root", zeroFrames);
    AnimationResource* add = load(addW, "add");
    AnimationResource* zero = load(zeroW, "zero");

    for (bool fast : {true, false}) {
        Modules::config().fastAnimation = fast;
        // Alone it has nothing to add to: the node keeps its transform.
        ctrl.setupAnimStage(0, nullptr, 0, "", false);
        root.rel = Matrix4f::TransMat(0, 0, 7);
        // The last argument makes the stage additive: it applies the difference between its
        // current frame and its frame 0.
        ctrl.setupAnimStage(1, add, 0, "", true);
        ctrl.setAnimParams(1, 1.0f, 1.0f);
        ASSERT_TRUE(ctrl.animate());
        EXPECT_EQ(root.trans(), Vec3f(0, 0, 7)) << (fast ? "fast" : "slow");

        // On top of a base pose (frame 3 of the counting animation: x = 3).
        ctrl.setupAnimStage(0, anim, 0, "", false);
        ctrl.setAnimParams(0, 3.0f, 1.0f);
        // Frame 1 differs from frame 0 by 2 on z. Half the weight adds 1, and x stays at the 3 of
        // the base pose.
        ctrl.setAnimParams(1, 1.0f, 0.5f);
        ASSERT_TRUE(ctrl.animate());
        EXPECT_NEAR(root.trans().x, 3.0f, 1e-5f);
        EXPECT_NEAR(root.trans().z, 1.0f, 1e-5f);

        ctrl.setAnimParams(1, 2.0f, 1.0f);
        ASSERT_TRUE(ctrl.animate());
        Vec3f t, r, s;
        root.rel.decompose(t, r, s);
        EXPECT_NEAR(s.x, 2.0f, 1e-4f);
        EXPECT_NEAR(r.y, 1.5707964f, 1e-3f);

        ctrl.setupAnimStage(1, zero, 0, "", true);
        ctrl.setAnimParams(1, 1.0f, 1.0f);
        ASSERT_TRUE(ctrl.animate());
        for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(root.rel.x[i])) << i;
        root.rel.decompose(t, r, s);
        EXPECT_NEAR(s.x, 1.0f, 1e-4f) << "no scale change on the axis whose reference is zero";
        // Clears the additive stage, so that the second round, in the other mode, starts without
        // it.
        ctrl.setupAnimStage(1, nullptr, 0, "", true);
    }
}

TEST_F(ControllerTest, StartNodeLimitsTheStageToASubtree) {
    AnimNode tip("tip", &bone);
    ctrl.registerNode(&tip);
    AnimationWriter w;
    w.entity("root", countingFrames(2)).entity("bone", countingFrames(2)).entity("tip", countingFrames(2));
    AnimationResource* all = load(w, "all");
    root.rel = bone.rel = tip.rel = Matrix4f::TransMat(0, 0, 9);
    // The named node itself belongs to the subtree, so "bone" and "tip" are animated and "root"
    // keeps its transform although the animation has a track for it.
    ASSERT_TRUE(ctrl.setupAnimStage(0, all, 0, "bone", false));
    ctrl.setAnimParams(0, 1.0f, 1.0f);
    ASSERT_TRUE(ctrl.animate());
    EXPECT_EQ(root.trans(), Vec3f(0, 0, 9)) << "above the start node";
    EXPECT_EQ(bone.trans(), Vec3f(1, 0, 0));
    EXPECT_EQ(tip.trans(), Vec3f(1, 0, 0));
}

TEST_F(ControllerTest, InvalidStagesAreReported) {
    EXPECT_FALSE(ctrl.setupAnimStage(16, anim, 0, "", false));
    EXPECT_EQ(Modules::getErrorText(), "Invalid stage in h3dSetupModelAnimStage");
    EXPECT_FALSE(ctrl.setupAnimStage(-1, anim, 0, "", false));
    EXPECT_FALSE(ctrl.setAnimParams(16, 0.0f, 1.0f));
    EXPECT_EQ(Modules::getErrorText(), "Invalid stage in h3dSetModelAnimParams");
    EXPECT_FALSE(ctrl.setAnimParams(-1, 0.0f, 1.0f));
    // Reading the error also clears it. That makes the check two lines below meaningful: a valid
    // stage without an animation returns false but raises no error.
    EXPECT_TRUE(Modules::getError());
    EXPECT_FALSE(ctrl.setAnimParams(3, 0.0f, 1.0f)) << "a stage without animation";
    EXPECT_FALSE(Modules::getError());
    EXPECT_FALSE(ctrl.animate()) << "no active stage";
}

TEST_F(ControllerTest, AReloadedAnimationIsNeverReadThroughStaleEntities) {
    ctrl.setupAnimStage(0, anim, 0, "", false);
    anim->unload();  // what the manager's unload does while the stage still holds the animation
    root.rel = Matrix4f::TransMat(0, 0, 7);
    ctrl.setAnimParams(0, 1.0f, 1.0f);
    // Unloading removed the entities while the stage still refers to the animation. The update
    // runs, finds no track for the node and leaves its transform alone; entity pointers kept from
    // the setup would now be dangling.
    EXPECT_TRUE(ctrl.animate());
    EXPECT_EQ(root.trans(), Vec3f(0, 0, 7));
}

}  // namespace
