// The content set from "data.opk" on a GLES2 context (Mesa): every model a
// template or preset names loads with its geometry and has the sub-meshes the
// game looks for, every preset sets up the shared materials, and each theme's
// segments load and create as a whole in a world (mesh nodes get render nodes,
// groups their marker, links their prism).
#include "Core/files/FileManager.h"
#include "Core/world/GameWorld.h"
#include "game/shell/level/EnvironmentParams.h"
#include "game/shell/level/Level.h"
#include "game/shell/level/Node.h"
#include "game/shell/level/NodeTemplate.h"
#include "game/shell/level/ResourceProject.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"
#include "renderer/render_layer/RenderRoot.h"
#include "support/LogCapture.h"
#include "tools/content/ContentSet.h"
#include "tools/content/LevelsContent.h"

#include "ContentPackageFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

using namespace Orvo;
using namespace orvocontent;

namespace {

// The two tests take their packages and project from the base fixture. The first collects model
// names into one set, then loads each model, hangs it in a world, measures its box and compares
// its sub-mesh names with a table. The second builds a level from each segment text, compares its
// links with the separately parsed table, then takes nodes out and reads node flags to see markers
// and prisms hide. Both keep one world and one log capture for the whole run and search the log at
// the end, so a complaint from any round fails the test.
class LevelPackage : public ContentPackageFixture {
protected:
    // The set drops duplicates, so count() on the result is 0 or 1: it tells that a name is
    // present, not how many sub-meshes carry it.
    static std::set<std::string> meshNames(cRenderNodeModel& node) {
        std::set<std::string> names;
        for (int m : node.getSubMeshIDs(node.getHandle(), true)) names.insert(node.getMeshName(m));
        return names;
    }
};

TEST_F(LevelPackage, EveryNamedModelLoadsWithTheSubMeshesTheGameLooksFor) {
    ASSERT_TRUE(files->isAllPackageLoaded());
    std::set<std::string> models;
    // A model shared by several templates enters the set once and is loaded once.
    for (cNodeTemplate* t : project->getNodesPackage()->getTemplates()) {
        if (t->getType() == eNodeTemplateType::Mesh) models.insert(static_cast<cNodeTemplate_Mesh*>(t)->mRenderModelFilename);
        if (t->getType() == eNodeTemplateType::Actor) {
            // An actor keeps its model as a text property. The "" default stands for an actor
            // without one, which is skipped.
            const std::string model =
                static_cast<cNodeTemplate_Actor*>(t)->getPropertyValue("RenderModelFilename", "");
            if (!model.empty()) models.insert(model);
        }
    }
    // This list is written by hand, so a new preset is covered only once its name is added here.
    const std::vector<std::string> presets = {"default", "mainmenu", "menu", "garage", "raffle", "collections",
                                              "theme_green", "theme_desert"};
    for (const std::string& name : presets) {
        sEnvironmentParams* p = project->getEnvironmentParams(name.c_str());
        // Must stop the test, since the next line reads through the pointer.
        ASSERT_NE(p, nullptr) << name;
        if (!p->skydomeMesh.empty()) models.insert(p->skydomeMesh);
    }
    // Named sub-meshes the game's code relies on.
    const std::map<std::string, std::vector<std::string>> wanted = {
        {"models/effects/speed_lines_car.h3d", {"speed_lines_car"}},
        {"models/car_win_box.h3d", {"collection_box", "collection_box_0"}},
        {"models/trailer_car/trailer_truck.h3d", {"body", "body_", "soft_shadow", "brake_left", "arrow", "ribbon"}},
        {"models/helicpter/heli.h3d", {"heli_prop001", "heli_prop_2", "arrow"}},
        {"models/road_work/bouy.h3d", {"flare"}},
        {"models/editor/group.h3d", {"group"}},
    };
    // Adding the table's own models means they are loaded even if no template or preset names
    // them, so each row of the table is really checked.
    for (const auto& w : wanted) models.insert(w.first);
    // Made before the log capture, so messages from building the world itself stay out of the
    // check at the end.
    cGameWorld world;
    testsupport::LogCapture log;
    for (const std::string& m : models) {
        cRenderResModel model(m.c_str());
        model.loadWithGeometry();
        ASSERT_TRUE(model.isLoaded()) << m;
        // Declared after the model, so it is destroyed first in each round, while the resource it
        // was built from still exists.
        cRenderNodeModel node(world.getRenderWorld(), model);
        ASSERT_NE(node.getHandle(), 0) << m;
        float lo[3], hi[3];
        node.getWorldAABB(&lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]);
        // The Y extent must be above zero, so a model lying perfectly flat would fail here as well
        // as one without geometry.
        EXPECT_GT(hi[1] - lo[1], 0.0f) << m;
        auto it = wanted.find(m);
        if (it == wanted.end()) continue;
        const std::set<std::string> names = meshNames(node);
        // Names are compared whole: "collection_box_0" does not stand in for "collection_box", nor
        // "body_" for "body".
        for (const std::string& n : it->second) EXPECT_EQ(names.count(n), 1u) << m << " " << n;
    }
    EXPECT_FALSE(log.contains("Missing File")) << log.dump();
}

TEST_F(LevelPackage, SegmentsCreateAsAWholeWithTheirThemesLook) {
    cGameWorld world;
    testsupport::LogCapture log;
    for (const sSegmentText& s : segmentTexts()) {
        cLevel level(&world, true);
        ASSERT_TRUE(level.loadFromFile(s.file)) << s.file;
        // The theme is named after loading but before create(), since the sun and skydome are
        // expected as soon as create() returns.
        level.setEnvironmentName(s.theme);
        level.create();
        ASSERT_NE(level.getSun(), nullptr) << s.file;
        ASSERT_NE(level.getSkydome(), nullptr) << s.file;
        size_t meshes = 0, links = 0;
        for (size_t i = 0; i < level.getNodeCount(); ++i) {
            cNode* n = level.getNodeAt(i);
            if (n->getType() == eNodeType::Mesh) {
                ++meshes;
                EXPECT_NE(static_cast<cNode_Mesh*>(n)->getRenderNode(), nullptr) << s.file;
                // Looks the node up backwards: its render node must lead to this same level node,
                // not just to some node.
                EXPECT_EQ(level.getNode(static_cast<cNode_Mesh*>(n)->getRenderNode()), n);
            } else if (n->getType() == eNodeType::ScriptLink) {
                ++links;
                cNode_ScriptLink* link = static_cast<cNode_ScriptLink*>(n);
                ASSERT_NE(link->getPrism(), nullptr) << s.file;
                // find() returning 0 means the name begins with "trigger"; a name such as
                // "my_trigger" would give 3 and fail.
                EXPECT_EQ(link->getSource()->getTemplate()->getName().find("trigger"), 0u) << s.file;
            }
        }
        // Without this, a segment that created no mesh nodes would pass the loop above unchecked.
        EXPECT_GE(meshes, 1u) << s.file;
        sSegmentTable table;
        std::string error;
        ASSERT_TRUE(parseSegment(s.table, table, error));
        // The expected count comes from parsing the segment's table apart from the level, so a
        // link lost while loading shows as a difference.
        EXPECT_EQ(links, table.links.size()) << s.file;
        // A group over the first two nodes gets its marker, shown while a member is in the level.
        cNode_Group* group = new cNode_Group(nullptr, {level.getNodeAt(0), level.getNodeAt(1)}, kNoNodeTemplate);
        // The members are still read at indexes 0 and 1 below, so adding the group must not move
        // the earlier nodes.
        level.addNode(group);
        // The level's create() has already run, so the late group needs its own call before it has
        // a marker.
        group->create();
        ASSERT_NE(group->getMarker(), nullptr);
        // The group sits at the top centre of the union of its members' boxes.
        {
            vec3 c0, s0, c1, s1, centre, size;
            level.getNodeAt(0)->getWorldBB(c0, s0);
            level.getNodeAt(1)->getWorldBB(c1, s1);
            group->refreshPosition();
            group->getWorldBB(centre, size);
            // Sizes are full extents, hence the halves. With centres at 1 and 3 and sizes 2 and 4,
            // the tops are 2 and 5 and the bottoms 0 and 1, so the union runs from 0 to 5 and is 5
            // high.
            const float top = std::max(c0.y + s0.y * 0.5f, c1.y + s1.y * 0.5f);
            const float bottom = std::min(c0.y - s0.y * 0.5f, c1.y - s1.y * 0.5f);
            EXPECT_NEAR(size.y, top - bottom, 1e-3f) << s.file;
            EXPECT_NEAR(group->getPosition().y, top, 1e-3f) << s.file;
            EXPECT_NEAR(group->getPosition().z, centre.z, 1e-3f) << s.file;
            vec3 local, localSize;
            group->getLocalBB(local, localSize);
            EXPECT_FLOAT_EQ(local.x + local.y + local.z, 0.0f);
            EXPECT_FLOAT_EQ(localSize.y, size.y);
        }
        // No flag is set while the marker shows; the same read gives 15 once it is hidden.
        EXPECT_EQ(h3dGetNodeFlags(group->getMarker()->getHandle()), 0);
        // Once its members have left the level it is hidden, and a link that lost an end too.
        cNode_ScriptLink* link = nullptr;
        // Stops at the first link. The pointer stays null in a segment without links, and the link
        // checks are then skipped.
        for (size_t i = 0; i < level.getNodeCount() && !link; ++i) {
            link = dynamic_cast<cNode_ScriptLink*>(level.getNodeAt(i));
        }
        // Both pointers are taken before either removal, because removing the first node can shift
        // what index 1 refers to.
        cNode* first = level.getNodeAt(0);
        cNode* second = level.getNodeAt(1);
        level.removeNode(first);
        level.removeNode(second);
        // The marker is read only after this update, so the test does not ask that removeNode()
        // hide it at once.
        group->updateTransform();
        EXPECT_EQ(h3dGetNodeFlags(group->getMarker()->getHandle()), 15);
        if (link) {
            EXPECT_EQ(h3dGetNodeFlags(link->getPrism()->getHandle()), 0);
            // Only the target goes in this step: one lost end has to be enough to hide the prism.
            level.removeNode(link->getTarget());
            link->updateTransform();
            EXPECT_EQ(h3dGetNodeFlags(link->getPrism()->getHandle()), 15);
        }
        // The next segment is built in the same world, so this level's nodes have to be gone
        // first.
        level.destroy(true);
    }
    EXPECT_FALSE(log.contains("Missing File")) << log.dump();
    EXPECT_FALSE(log.contains("Invalid")) << log.dump();
}

}  // namespace
