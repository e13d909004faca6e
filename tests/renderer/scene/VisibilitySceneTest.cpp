/*
 * Checks how the visibility scene hands out slots and what its collecting passes report. Frustums
 * go into a list, each with the index of a parent or -1; one pass over the renderables then gives
 * every visible one a mask with a bit per frustum, which maskOf() reads back. Lights are collected
 * separately, against one frustum and a set of flags to skip. Adding or removing a renderable
 * empties the collected result, so a new collection must follow before it is read.
 */
#include "SceneTestNodes.h"

using namespace Heron3D;
using namespace scenetest;

namespace {

class VisibilitySceneTest : public SceneOnlyTest {
protected:
    // An axis-aligned box frustum around [lo, hi].
    static Frustum boxFrustum(const Vec3f& lo, const Vec3f& hi) {
        Frustum f;
        // The high z goes in before the low one because the view looks down -z, which makes the
        // larger z the front.
        f.buildBoxFrustum(Matrix4f(), lo.x, hi.x, lo.y, hi.y, hi.z, lo.z);
        return f;
    }
    uint32_t maskOf(const SceneNode* node) {
        for (const h3dBgfx::VisibleRenderableItem& v : vis().getVisibleRenderables())
            if (v.item->node == node) return v.mask;
        return 0;
    }
};

TEST_F(VisibilitySceneTest, FreedRenderableSlotsAreReused) {
    SceneNode a(SceneNodeTypes::Mesh), b(SceneNodeTypes::Mesh), c(SceneNodeTypes::Mesh);
    const uint32_t h = vis().addRenderableNode(&a);
    EXPECT_EQ(h, 1u);
    vis().removeRenderableNode(h);
    EXPECT_EQ(vis().addRenderableNode(&a), h);
    vis().removeRenderableNode(h);
    // The second removal must not put the slot on the free list again, or b and c below would both
    // be given slot 1.
    vis().removeRenderableNode(h);  // an empty slot: nothing
    vis().removeRenderableNode(0);
    vis().removeRenderableNode(99);
    EXPECT_EQ(vis().addRenderableNode(&b), h);
    EXPECT_EQ(vis().addRenderableNode(&c), 2u) << "one free entry only";
    vis().updateRenderableNode(0, BoundingBox());
    vis().updateRenderableNode(99, BoundingBox());
}

TEST_F(VisibilitySceneTest, OnePassMarksEveryFrustumThatSeesARenderable) {
    const Frustum camera = boxFrustum(Vec3f(-10, -10, -10), Vec3f(10, 10, 10));
    BoxNode* seen = addBox(unitBoxAt(Vec3f(0, 0, 0)));
    BoxNode* outside = addBox(unitBoxAt(Vec3f(20, 0, 0)));
    BoxNode* edge = addBox(unitBoxAt(Vec3f(5, 5, 5)));
    sm().updateNodes();

    h3dBgfx::sFrustumList list;
    EXPECT_EQ(list.add(camera, -1), 0u);
    list.add(boxFrustum(Vec3f(-1, -1, -1), Vec3f(1, 1, 1)), 0);    // 1: sees `seen`
    list.add(boxFrustum(Vec3f(4, 4, 4), Vec3f(6, 6, 6)), 0);       // 2: sees `edge`
    list.add(boxFrustum(Vec3f(-2, -2, -2), Vec3f(2, 2, 2)), 0);    // 3: sees `seen`
    list.add(boxFrustum(Vec3f(15, -5, -5), Vec3f(25, 5, 5)), 0);   // 4: would see `outside`
    list.add(boxFrustum(Vec3f(15, -5, -5), Vec3f(25, 5, 5)), -1);  // 5: no parent: sees `outside`
    sm().collectRenderables(list, Vec3f());

    // A frustum's index is its bit. The box at the origin lies in 0, 1 and 3, giving 1 + 2 + 8 =
    // 0b1011; the one at 5 lies in 0 and 2, giving 1 + 4 = 0b0101.
    EXPECT_EQ(maskOf(seen), 0b1011u);
    EXPECT_EQ(maskOf(edge), 0b0101u);
    // Outside the camera: bit 4 is never tested (its parent does not see it); bit 5 has no parent.
    EXPECT_EQ(maskOf(outside), 0b100000u);

    // With the camera as its parent, frustum 5 is no longer tested for the outside box, which then
    // has no bit left and gets no entry.
    list.parents[5] = 0;
    sm().collectRenderables(list, Vec3f());
    EXPECT_EQ(vis().getVisibleRenderables().size(), 2u) << "no entry for what only light frustums see";

    list.reset();
    sm().collectRenderables(list, Vec3f());
    EXPECT_TRUE(vis().getVisibleRenderables().empty());
}

TEST_F(VisibilitySceneTest, AddingOrRemovingARenderableEmptiesTheResult) {
    BoxNode* a = addBox(unitBoxAt(Vec3f()));
    addBox(unitBoxAt(Vec3f()));
    h3dBgfx::sFrustumList list;
    list.add(boxFrustum(Vec3f(-5, -5, -5), Vec3f(5, 5, 5)), -1);
    sm().collectRenderables(list, Vec3f());
    ASSERT_EQ(vis().getVisibleRenderables().size(), 2u);
    sm().removeNode(*a);
    EXPECT_TRUE(vis().getVisibleRenderables().empty());
    // The queue is built from the collected result, so without a new collection the box that is
    // still in the scene is missing too.
    sm().updateRenderableQueue(0, 0, Vec3f(), RenderingOrder::None);
    EXPECT_TRUE(sm().getRenderQueue().empty());

    sm().collectRenderables(list, Vec3f());
    ASSERT_EQ(vis().getVisibleRenderables().size(), 1u);
    addBox(unitBoxAt(Vec3f()));
    EXPECT_TRUE(vis().getVisibleRenderables().empty());
}

TEST_F(VisibilitySceneTest, FrustumsPastTheThirtySecondMarkNothing) {
    BoxNode* a = addBox(unitBoxAt(Vec3f()));
    sm().updateNodes();
    const Frustum all = boxFrustum(Vec3f(-5, -5, -5), Vec3f(5, 5, 5));
    h3dBgfx::sFrustumList list;
    // The mask has 32 bits, so frustums 0 to 31 fill it and the last two, 32 and 33, have none;
    // they are reported in the log.
    for (int i = 0; i < 34; ++i) list.add(all, i == 0 ? -1 : 0);
    drainLog();
    sm().collectRenderables(list, Vec3f());
    EXPECT_EQ(maskOf(a), 0xFFFFFFFFu);
    EXPECT_TRUE(logged("Visibility: 34 frustums; those past the 32-th see nothing"));
}

TEST_F(VisibilitySceneTest, LightsAreCollectedByFrustumAndFlags) {
    const Frustum camera = boxFrustum(Vec3f(-10, -10, -10), Vec3f(10, 10, 10));
    LightStandIn* plain = new LightStandIn(boxFrustum(Vec3f(-1, -1, -1), Vec3f(1, 1, 1)));
    LightStandIn* hidden = new LightStandIn(boxFrustum(Vec3f(-1, -1, -1), Vec3f(1, 1, 1)));
    LightStandIn* noLightPass = new LightStandIn(boxFrustum(Vec3f(-1, -1, -1), Vec3f(1, 1, 1)));
    LightStandIn* shadowless = new LightStandIn(boxFrustum(Vec3f(-1, -1, -1), Vec3f(1, 1, 1)));
    LightStandIn* far = new LightStandIn(boxFrustum(Vec3f(50, 50, 50), Vec3f(60, 60, 60)));
    for (LightStandIn* l : {plain, hidden, noLightPass, shadowless, far}) sm().addNode(l, nullptr);
    hidden->setFlags(SceneNodeFlags::SkipDraw, false);
    noLightPass->setFlags(SceneNodeFlags::SkipLightPass, false);
    shadowless->setFlags(SceneNodeFlags::SkipShadow, false);

    // Two lights drop out by flag and the far one by position. The shadowless light stays, as
    // SkipShadow is not among the flags passed.
    sm().collectLights(camera, SceneNodeFlags::SkipDraw | SceneNodeFlags::SkipLightPass);
    std::vector<SceneNode*> found;
    for (const h3dBgfx::VisibleLightItem& l : vis().getVisibleLights()) {
        found.push_back(l.node);
        EXPECT_EQ(l.frustumIndex, -1);
    }
    EXPECT_EQ(found, (std::vector<SceneNode*>{plain, shadowless}));

    // A removed light empties the result and frees its slot for the next light.
    const uint32_t slot = plain->slot;
    sm().removeNode(*plain);
    EXPECT_TRUE(vis().getVisibleLights().empty());
    LightStandIn* next = new LightStandIn(camera);
    sm().addNode(next, nullptr);
    EXPECT_EQ(next->slot, slot);
}

}  // namespace
