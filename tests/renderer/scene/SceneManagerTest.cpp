/*
 * Drives the scene manager with box nodes and checks the handles, queues, ray hits, transforms and
 * error texts that come back. A box enters the visibility scene when it is attached; collect()
 * then marks which boxes each frustum sees, and updateRenderableQueue() filters and sorts one
 * frustum's share into the queue that queueNodes() reads. A second form of that method takes the
 * frustums themselves and needs no collection first. The managers are built anew for each test, so
 * handles and slots start over.
 */
#include "SceneTestNodes.h"

#include "renderer/ModulesConfig.h"
#include "renderer/ModulesStats.h"

#include <cmath>

using namespace Heron3D;
using namespace scenetest;

namespace {

class SceneManagerTest : public SceneOnlyTest {
protected:
    // A frustum looking down -z from the origin, 90 degrees wide, reaching to z = -100.
    static Frustum forwardFrustum() {
        Frustum f;
        f.buildViewFrustum(Matrix4f(), 90.0f, 1.0f, 0.1f, 100.0f);
        return f;
    }
    void collect(const std::vector<Frustum>& frustums) {
        h3dBgfx::sFrustumList list;
        // The first frustum has no parent (-1); the others name frustum 0 and so can only see what
        // it sees.
        for (size_t i = 0; i < frustums.size(); ++i) list.add(frustums[i], i == 0 ? -1 : 0);
        sm().collectRenderables(list, Vec3f());
    }
    std::vector<SceneNode*> queueNodes() {
        std::vector<SceneNode*> out;
        for (const RenderQueueItem& item : sm().getRenderQueue()) out.push_back(item.sceneNode);
        return out;
    }
};

TEST_F(SceneManagerTest, HandlesStartAtTwoAndFreedHandlesComeBackLastInFirstOut) {
    BoxNode* first = addBox(unitBoxAt(Vec3f()));
    EXPECT_EQ(first->getHandle(), 2);
    EXPECT_EQ(sm().resolveNodeHandle(RootNode), nullptr);
    EXPECT_EQ(sm().resolveNodeHandle(0), nullptr);
    EXPECT_EQ(sm().resolveNodeHandle(2), first);
    EXPECT_EQ(sm().resolveNodeHandle(3), nullptr);

    std::vector<BoxNode*> nodes = {first};
    for (int i = 0; i < 6; ++i) nodes.push_back(addBox(unitBoxAt(Vec3f())));  // handles 3 to 8
    sm().removeNode(*sm().resolveNodeHandle(5));
    EXPECT_EQ(sm().resolveNodeHandle(5), nullptr);
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(addBox(unitBoxAt(Vec3f()))->getHandle(), 5);

    // Handle 5 is freed before 7, so 7 is handed out first. The root level still counts 7 nodes: 1
    // + 6 added, then three removals each made good by a new box.
    sm().removeNode(*sm().resolveNodeHandle(5));
    sm().removeNode(*sm().resolveNodeHandle(7));
    EXPECT_EQ(addBox(unitBoxAt(Vec3f()))->getHandle(), 7);
    EXPECT_EQ(addBox(unitBoxAt(Vec3f()))->getHandle(), 5);
    EXPECT_EQ(sm().getTopLevelNodes().size(), 7u);
}

// A box does not take another box as its child. addNode() owns the node even when it refuses it,
// so the caller must neither delete nor use the pointer after a result of 0.
TEST_F(SceneManagerTest, RefusedAttachmentDestroysTheNewNode) {
    BoxNode* parent = addBox(unitBoxAt(Vec3f()));
    drainLog();
    EXPECT_EQ(sm().addNode(new BoxNode(unitBoxAt(Vec3f())), parent), 0);
    EXPECT_TRUE(logged("Can't attach node to parent"));
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(sm().resolveNodeHandle(3), nullptr);
    EXPECT_EQ(sm().getTopLevelNodes().size(), 1u);
    EXPECT_EQ(sm().addNode(nullptr, nullptr), 0);
}

TEST_F(SceneManagerTest, QueueOrders) {
    // Slot order: far (10 units), near (2 units), and one around the camera.
    BoxNode* far = addBox(unitBoxAt(Vec3f(0, 0, -10)));
    BoxNode* near = addBox(unitBoxAt(Vec3f(0, 0, -2)));
    // Holds the camera at the origin, so its distance is 0 and it leads the front-to-back order;
    // its centre lies at z = 1.
    BoxNode* around = addBox(box(Vec3f(-1, -1, -1), Vec3f(1, 1, 3)));
    collect({forwardFrustum()});

    const struct {
        RenderingOrder::List order;
        std::vector<SceneNode*> expected;
    } cases[] = {
        {RenderingOrder::None, {far, near, around}},
        {RenderingOrder::FrontToBack, {around, near, far}},
        {RenderingOrder::BackToFront, {far, near, around}},
        // Box centres: far 10, near 2, around 1 unit away.
        {RenderingOrder::BackToFrontCenter, {far, near, around}},
    };
    for (const auto& c : cases) {
        sm().updateRenderableQueue(0, 0, Vec3f(), c.order);
        EXPECT_EQ(queueNodes(), c.expected) << "order " << c.order;
    }

    // The camera position is part of the queue's key. Moving it from x = 1 to x = 2 forces a
    // rebuild, without which the new SkipDraw flag on the near box would go unnoticed.
    sm().updateRenderableQueue(0, SceneNodeFlags::SkipDraw, Vec3f(1, 0, 0), RenderingOrder::None);
    near->setFlags(SceneNodeFlags::SkipDraw, false);
    sm().updateRenderableQueue(0, SceneNodeFlags::SkipDraw, Vec3f(2, 0, 0), RenderingOrder::None);
    EXPECT_EQ(queueNodes(), (std::vector<SceneNode*>{far, around}));

    // Frustum indices run from 0 to 31, one per bit of the visibility mask, so 32 selects nothing.
    sm().updateRenderableQueue(32, 0, Vec3f(), RenderingOrder::None);
    EXPECT_TRUE(sm().getRenderQueue().empty());
}

// Both world boxes are centred at z = -9: -8 - 1 and 3 - 12. The translations lie 1 and 12 units
// from the camera, so back to front puts farPivot first although it was added second.
TEST_F(SceneManagerTest, PivotOrderUsesTheNodeTranslation) {
    // Equal boxes in world space, different pivots.
    BoxNode* nearPivot = addBox(unitBoxAt(Vec3f(0, 0, -8)));
    nearPivot->setTransform(Vec3f(0, 0, -1), Vec3f(), Vec3f(1, 1, 1));
    BoxNode* farPivot = addBox(unitBoxAt(Vec3f(0, 0, 3)));
    farPivot->setTransform(Vec3f(0, 0, -12), Vec3f(), Vec3f(1, 1, 1));
    collect({forwardFrustum()});
    sm().updateRenderableQueue(0, 0, Vec3f(), RenderingOrder::BackToFrontPivot);
    EXPECT_EQ(queueNodes(), (std::vector<SceneNode*>{farPivot, nearPivot}));
}

TEST_F(SceneManagerTest, QueueIsKeptForTheSameKeyUntilAShadowQueueReplacesIt) {
    BoxNode* a = addBox(unitBoxAt(Vec3f(0, 0, -5)));
    BoxNode* b = addBox(unitBoxAt(Vec3f(0, 0, -8)));
    collect({forwardFrustum()});
    sm().updateRenderableQueue(0, SceneNodeFlags::SkipDraw, Vec3f(), RenderingOrder::FrontToBack);
    ASSERT_EQ(queueNodes(), (std::vector<SceneNode*>{a, b}));

    // A flag change alone does not rebuild a cached queue: the same key returns it unchanged.
    a->setFlags(SceneNodeFlags::SkipDraw, false);
    // A camera move of 5e-7 still counts as the same position, so the cached queue comes back with
    // box a in it despite its new flag.
    sm().updateRenderableQueue(0, SceneNodeFlags::SkipDraw, Vec3f(5e-7f, 0, 0), RenderingOrder::FrontToBack);
    EXPECT_EQ(queueNodes(), (std::vector<SceneNode*>{a, b}));

    // A queue of the frustum form in between replaces the contents and the cache.
    sm().updateRenderableQueue(forwardFrustum(), nullptr, RenderingOrder::None, 0);
    EXPECT_EQ(queueNodes(), (std::vector<SceneNode*>{a, b}));
    // The same call as before the frustum form, but now the queue is rebuilt and a is dropped.
    sm().updateRenderableQueue(0, SceneNodeFlags::SkipDraw, Vec3f(5e-7f, 0, 0), RenderingOrder::FrontToBack);
    EXPECT_EQ(queueNodes(), (std::vector<SceneNode*>{b}));
}

TEST_F(SceneManagerTest, FrustumFormCullsAgainstBothFrustums) {
    BoxNode* ahead = addBox(unitBoxAt(Vec3f(0, 0, -5)));
    BoxNode* left = addBox(unitBoxAt(Vec3f(-20, 0, -5)));
    addBox(unitBoxAt(Vec3f(0, 0, 5)));  // behind
    Frustum wide;
    wide.buildBoxFrustum(Matrix4f(), -30, 30, -30, 30, 0, -50);
    sm().updateRenderableQueue(wide, nullptr, RenderingOrder::FrontToBack, 0);
    EXPECT_EQ(queueNodes(), (std::vector<SceneNode*>{ahead, left}));
    Frustum narrow = forwardFrustum();
    // At z = -5 the camera frustum reaches about 5 units to each side, so the box at x = -20 fails
    // the second frustum.
    sm().updateRenderableQueue(wide, &narrow, RenderingOrder::None, 0);
    EXPECT_EQ(queueNodes(), (std::vector<SceneNode*>{ahead}));
    left->setFlags(SceneNodeFlags::SkipShadow, false);
    sm().updateRenderableQueue(wide, nullptr, RenderingOrder::None, SceneNodeFlags::SkipShadow);
    EXPECT_EQ(queueNodes(), (std::vector<SceneNode*>{ahead}));
}

TEST_F(SceneManagerTest, RayCastsKeepTheNearestHits) {
    BoxNode* c = addBox(unitBoxAt(Vec3f(0, 0, -9)));
    BoxNode* a = addBox(unitBoxAt(Vec3f(0, 0, -3)));
    BoxNode* b = addBox(unitBoxAt(Vec3f(0, 0, -6)));
    addBox(unitBoxAt(Vec3f(5, 0, -6)));   // beside the ray
    addBox(unitBoxAt(Vec3f(0, 0, -30)));  // beyond the ray's end
    // BoxNode sets its world box in onUpdateTransform(), so the pass has to run before a ray can
    // meet it.
    sm().updateNodes();

    // The direction carries the ray's length: it ends at z = -20, short of the box at -30. The
    // last argument caps the hits kept, and 0 further down means no cap.
    EXPECT_EQ(sm().castRay(Vec3f(), Vec3f(0, 0, -20), 1), 1);
    CastRayResult r;
    ASSERT_TRUE(sm().getCastRayResult(0, r));
    EXPECT_EQ(r.hitNode, a);
    // The distance is 3 and not 2.5 because BoxNode reports its centre as the hit, not the face
    // the ray enters.
    EXPECT_FLOAT_EQ(r.hitDistance, 3.0f);
    EXPECT_FALSE(sm().getCastRayResult(1, r));
    EXPECT_FALSE(sm().getCastRayResult(-1, r));

    ASSERT_EQ(sm().castRay(Vec3f(), Vec3f(0, 0, -20), 0), 3);
    const SceneNode* expected[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sm().getCastRayResult(i, r));
        EXPECT_EQ(r.hitNode, expected[i]) << i;
        EXPECT_EQ(r.hitPoint, Vec3f(0, 0, -3.0f * float(i + 1)));
    }

    a->setFlags(SceneNodeFlags::SkipRayCast, false);
    ASSERT_EQ(sm().castRay(Vec3f(), Vec3f(0, 0, -20), 2), 2);
    ASSERT_TRUE(sm().getCastRayResult(0, r));
    EXPECT_EQ(r.hitNode, b);
}

// A filter matches whole dotted parts from the start of the path: car takes car.body but not
// carpet. A leading ~ inverts the result, and an empty filter takes every class.
TEST_F(SceneManagerTest, ClassFilters) {
    SceneNode node(SceneNodeTypes::Light);
    const struct {
        const char *classPath, *filter;
        bool matches;
    } cases[] = {
        {"car", "car", true},        {"car.body", "car", true},
        {"carpet", "car", false},    {"ca", "car", false},
        {"car.body", "~car", false}, {"cars", "~car", true},
        {"car", "~car", false},      {"", "", true},
        {"anything", "", true},      {"car.body.door", "car.body", true},
    };
    for (const auto& c : cases) {
        node.setParamStr(SceneNodeParams::ClassStr, c.classPath);
        EXPECT_EQ(node.isOfClass(c.filter), c.matches) << c.classPath << " / " << c.filter;
    }
    EXPECT_STREQ(node.getParamStr(SceneNodeParams::ClassStr), "car.body.door");
}

TEST_F(SceneManagerTest, TransformsAndDirtyFlags) {
    BoxNode* n = addBox(unitBoxAt(Vec3f()));
    // A new node starts with its transform flag set. Passing true clears the flag as it is read,
    // so the next call returns false.
    EXPECT_TRUE(n->checkTransformFlag(true));
    EXPECT_FALSE(n->checkTransformFlag(false));
    n->setTransform(Vec3f(1, 2, 3), Vec3f(0, 90, 0), Vec3f(2, 2, 2));
    EXPECT_TRUE(n->checkTransformFlag(true));
    EXPECT_TRUE(sm().isUpdatePending());
    Vec3f t, r, s;
    n->getTransform(t, r, s);
    EXPECT_EQ(t, Vec3f(1, 2, 3));
    EXPECT_NEAR(r.x, 0.0f, 1e-3f);
    EXPECT_NEAR(r.y, 90.0f, 1e-3f);
    EXPECT_NEAR(r.z, 0.0f, 1e-3f);
    EXPECT_NEAR(s.x, 2.0f, 1e-5f);
    EXPECT_NEAR(s.y, 2.0f, 1e-5f);
    EXPECT_NEAR(s.z, 2.0f, 1e-5f);

    const float *rel = nullptr, *abs = nullptr;
    // The matrix replaces the earlier scale too: the corner checked at the end is 4 - 0.5 = 3.5,
    // where a scale of 2 left over would give 3.
    n->setTransform(Matrix4f::TransMat(4, 5, 6));
    n->getTransMatrices(&rel, &abs);
    // The read brings the node's own tree up to date; the pass over the others stays due.
    EXPECT_FALSE(n->isDirty());
    EXPECT_TRUE(sm().isUpdatePending());
    sm().updateNodes();
    EXPECT_FALSE(sm().isUpdatePending());
    // Compares the pointers, not the numbers: a node at the root level has one matrix for both.
    // Element 12 is the x translation.
    EXPECT_EQ(rel, abs);
    EXPECT_EQ(abs[12], 4.0f);
    // The box followed the transform.
    EXPECT_EQ(n->getBBox().min, Vec3f(3.5f, 4.5f, 5.5f));
}

TEST_F(SceneManagerTest, BaseParametersReport) {
    SceneNode node(SceneNodeTypes::Camera);
    EXPECT_EQ(node.getParamI(200), std::numeric_limits<int>::min());
    EXPECT_EQ(Modules::getErrorText(), "Invalid param in h3dGetNodeParamI");
    EXPECT_TRUE(std::isnan(node.getParamF(200, 0)));
    EXPECT_EQ(Modules::getErrorText(), "Invalid param in h3dGetNodeParamF");
    node.setParamI(1, 1);
    EXPECT_EQ(Modules::getErrorText(), "Invalid param in h3dSetNodeParamI");
    node.setParamF(1, 0, 1.0f);
    EXPECT_EQ(Modules::getErrorText(), "Invalid param in h3dSetNodeParamF");
    EXPECT_STREQ(node.getParamStr(1), "");
    EXPECT_EQ(Modules::getErrorText(), "Invalid param in h3dGetNodeParamStr");
    node.setParamStr(1, "x");
    EXPECT_EQ(Modules::getErrorText(), "Invalid param in h3dSetNodeParamStr");
    // Reading the text does not clear the error flag.
    EXPECT_TRUE(Modules::getError());
}

TEST_F(SceneManagerTest, VisibilityOfOneNode) {
    BoxNode* ahead = addBox(unitBoxAt(Vec3f(0, 0, -5)));
    BoxNode* behind = addBox(unitBoxAt(Vec3f(0, 0, 5)));
    // 0 means visible and -1 culled, so the result cannot serve as a truth value.
    EXPECT_EQ(sm().checkNodeVisibility(*ahead, forwardFrustum(), false, false), 0);
    EXPECT_EQ(sm().checkNodeVisibility(*behind, forwardFrustum(), true, true), -1);
}

TEST_F(SceneManagerTest, CollectionsRunTheStatisticsTimerWhenAsked) {
    addBox(unitBoxAt(Vec3f(0, 0, -5)));
    Modules::config().gatherTimeStats = true;
    collect({forwardFrustum()});
    sm().updateRenderableQueue(0, 0, Vec3f(), RenderingOrder::None);
    sm().collectLights(forwardFrustum(), 0);
    // Each collection has to stop the timer it started, or the time between collections would be
    // counted too.
    EXPECT_FALSE(Modules::stats().getTimer(EngineStats::SceneCollectTime)->isEnabled());
    EXPECT_GE(Modules::stats().getStat(EngineStats::SceneCollectTime, true), 0.0f);
    Modules::config().gatherTimeStats = false;
}

}  // namespace
