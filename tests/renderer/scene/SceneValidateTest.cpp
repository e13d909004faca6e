// The scene graph's validator (validation builds only): it passes on graphs of models, meshes and
// joints as they are built and taken apart, names each kind of corruption of the node table and of
// the parent and child lists, and a corrupt graph stops the next change.
#include "SceneTestNodes.h"

#include "renderer/scene/MeshNode.h"
#include "renderer/scene/ModelNode.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Heron3D {

// The validation tests' hook into the node table.
struct SceneManagerProbe {
    static std::vector<SceneNode*>& table(SceneManager& sm) { return sm._nodeTable; }
    static std::vector<uint32_t>& freeSlots(SceneManager& sm) { return sm._freeSlots; }
    static std::vector<SceneNode*>& topLevel(SceneManager& sm) { return sm._topLevelNodes; }
};

}  // namespace Heron3D

using namespace Heron3D;
using namespace scenetest;

namespace {

class SceneValidate : public SceneOnlyTest {
protected:
    // A model (no geometry, no materials) with the mesh "body" carrying the mesh "badge", and the
    // joint chain j0 -> j1; and a box at the root whose removal leaves a free slot.
    void SetUp() override {
        SceneOnlyTest::SetUp();
        addBox(unitBoxAt(Vec3f()));
        ModelNodeTpl tpl("model", nullptr);
        MeshNodeTpl* body = new MeshNodeTpl("body", nullptr, 4, 0, 0, 0, 0);
        body->children.push_back(new MeshNodeTpl("badge", nullptr, 4, 0, 0, 0, 0));
        JointNodeTpl* j0 = new JointNodeTpl("j0", 0);
        j0->children.push_back(new JointNodeTpl("j1", 1));
        tpl.children.push_back(body);
        tpl.children.push_back(j0);
        model = static_cast<ModelNode*>(sm().resolveNodeHandle(ModelNode::parseNode(tpl, nullptr)));
        ASSERT_NE(model, nullptr);
        sm().updateNodes();
        ASSERT_EQ(model->getMeshList().size(), 2u);
        ASSERT_EQ(model->getJointList().size(), 2u);
        box = addBox(unitBoxAt(Vec3f()));
        sm().removeNode(*sm().resolveNodeHandle(2));  // the first box
    }
    MeshNode* mesh(size_t i) { return model->getMeshList()[i]; }
    JointNode* joint(size_t i) { return model->getJointList()[i]; }

    ModelNode* model = nullptr;
    BoxNode* box = nullptr;
};

TEST_F(SceneValidate, HealthyGraphsPassAsTheyAreBuiltAndTakenApart) {
    std::string why;
    EXPECT_TRUE(sm().validate(&why)) << why;
    // Adding and removing check the graph themselves; these would stop the test if it broke.
    MeshNodeTpl more("more", nullptr, 4, 0, 0, 0, 0);
    ASSERT_NE(ModelNode::parseNode(more, joint(1)), 0);
    EXPECT_TRUE(sm().validate(&why)) << why;
    sm().removeNode(*mesh(0));  // the body and its badge
    EXPECT_TRUE(sm().validate(&why)) << why;
    sm().removeNode(*model);
    EXPECT_TRUE(sm().validate(&why)) << why;
    EXPECT_EQ(sm().getTopLevelNodes().size(), 1u);
}

TEST_F(SceneValidate, EachCorruptionIsNamed) {
    using P = SceneManagerProbe;
    const struct {
        const char* name;
        std::function<void()> corrupt;
        std::function<void()> mend;
        const char* expected;
    } cases[] = {
        {"child lost from its parent's list", [this] { model->getChildList().pop_back(); },
         [this] { model->getChildList().push_back(joint(0)); }, "missing from its parent's child list"},
        {"child listed twice", [this] { mesh(0)->getChildList().push_back(mesh(1)); },
         [this] { mesh(0)->getChildList().pop_back(); }, "listed twice"},
        {"child listed below another parent", [this] { std::swap(mesh(0)->getChildList(), joint(0)->getChildList()); },
         [this] { std::swap(mesh(0)->getChildList(), joint(0)->getChildList()); }, "names another parent"},
        {"root node listed as a child", [this] { joint(1)->getChildList().push_back(box); },
         [this] { joint(1)->getChildList().pop_back(); }, "names another parent"},
        {"root node lost from the root level", [this] { P::topLevel(sm()).pop_back(); },
         [this] { P::topLevel(sm()).push_back(box); }, "missing from the root level"},
        {"child at the root level", [this] { P::topLevel(sm()).push_back(mesh(1)); },
         [this] { P::topLevel(sm()).pop_back(); }, "at the root level but names a parent"},
        {"free slot listed twice", [this] { P::freeSlots(sm()).push_back(P::freeSlots(sm()).back()); },
         [this] { P::freeSlots(sm()).pop_back(); }, "twice on the free list"},
        {"free slot holding a node", [this] { P::freeSlots(sm()).push_back(uint32_t(box->getHandle() - 1)); },
         [this] { P::freeSlots(sm()).pop_back(); }, "is free but holds a node"},
        {"empty slot not free", [this] { P::freeSlots(sm()).clear(); }, [this] { P::freeSlots(sm()).push_back(1); },
         "not on the free list"},
        {"nodes in each other's slots",
         [this] {
             std::swap(P::table(sm())[size_t(model->getHandle()) - 1], P::table(sm())[size_t(box->getHandle()) - 1]);
         },
         [this] {
             std::swap(P::table(sm())[size_t(model->getHandle()) - 1], P::table(sm())[size_t(box->getHandle()) - 1]);
         },
         "holds node"},
    };
    for (const auto& c : cases) {
        c.corrupt();
        std::string why;
        EXPECT_FALSE(sm().validate(&why)) << c.name;
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.name << ": " << why;
        c.mend();
        EXPECT_TRUE(sm().validate(&why)) << c.name << " (mended): " << why;
    }
}

TEST_F(SceneValidate, ACorruptGraphStopsTheNextChange) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            mesh(0)->getChildList().clear();  // the badge is left without a place
            addBox(unitBoxAt(Vec3f()));
        },
        "SceneManager: broken invariant: node [0-9]+ is missing from its parent's child list");
}

}  // namespace
