// The two template packages: ids, prefixes, groups, prefab nodes and links,
// dropped and redefined templates, and a package that does not parse.
#include "LevelFixture.h"

#include "game/shell/level/NodeTemplate.h"
#include "support/LogCapture.h"

namespace {

class Templates : public leveltest::LevelProject {
protected:
    std::string nodesJson() const override {
        return R"({
  // comments and unquoted names are part of the dialect
  road: {
    "checker": { "type": "mesh", "RenderModelFilename": "models/checker.h3d" },
    "nameless": { "type": "actor", "Radius": "3" },
    "odd": { "type": "light" },
    "coin": { "type": "actor", "class": "cActor", "Scale": "2.5", "Value": 10, "On": true, "Nested": { "a": 1 } }
  },
  "more": { "tree": { "type": "mesh" } },
  "road": { "coin": { "type": "mesh", "RenderModelFilename": "second.h3d" } }
})";
    }
    std::string prefabsJson() const override {
        return R"({
  "name_prefix": "prefabs:",
  "sets": {
    "pair": [
      { "node": "coin", "position": [1, 2], "orientation": [0, 1, 0], "scale": 2, "ID": "4" },
      { "node": "tree", "position": [1, 2, 3], "orientation": [0, 1, 0, 0] },
      { "node": "missing" },
      { "source": 1, "target": 0 },
      { "source": 1 }
    ],
    "nested": [ { "node": "prefabs:pair" } ]
  }
})";
    }
};

TEST_F(Templates, IdsPrefixesAndGroups) {
    cNodeTemplatePackage* nodes = project->getNodesPackage();
    ASSERT_EQ(nodes->getTemplates().size(), 4u);
    // "nameless" has no class: dropped, its id stays used; "odd" has no known type: no id.
    EXPECT_EQ(idOf("checker"), 1u);
    EXPECT_EQ(idOf("coin"), 3u);
    EXPECT_EQ(idOf("tree"), 4u);
    EXPECT_EQ(nodes->getTemplates()[3]->getID(), 5u);  // the second "coin", found after the first
    EXPECT_EQ(project->getNodeTemplate("nameless"), nullptr);
    EXPECT_EQ(idOf("prefabs:pair"), cResourceProject::kPrefabsFirstID);
    EXPECT_EQ(project->getNodeTemplate("pair"), nullptr);
    EXPECT_EQ(project->getNodeTemplate(cResourceProject::kPrefabsFirstID)->getShortName(), "pair");
    EXPECT_EQ(project->getNodeTemplate(4u)->getName(), "tree");

    EXPECT_EQ(nodes->getGroupNames(), std::vector<std::string>({"road", "more"}));
    EXPECT_STREQ(nodes->getGroupName(1), "more");
    EXPECT_STREQ(nodes->getGroupName(2), "uncategorized");
    EXPECT_STREQ(nodes->getGroupName(-1), "uncategorized");
    EXPECT_EQ(project->getNodeTemplate("tree")->getGroupID(), 1);

    const cNodeTemplate_Actor* coin = static_cast<cNodeTemplate_Actor*>(project->getNodeTemplate("coin"));
    EXPECT_EQ(coin->mClassName, "cActor");
    EXPECT_FLOAT_EQ(coin->getDefaultScale(), 2.5f);
    EXPECT_EQ(coin->getPropertyValue("Value", ""), "10");
    EXPECT_EQ(coin->getPropertyValue("On", ""), "true");
    EXPECT_EQ(coin->getPropertyValue("Nested", "x"), "");
    EXPECT_EQ(coin->getPropertyValue("Missing", "x"), "x");
    EXPECT_FLOAT_EQ(project->getNodeTemplate("checker")->getDefaultScale(), 1.0f);
}

TEST_F(Templates, PrefabNodesAndLinks) {
    const cNodeTemplate_Prefab* pair = static_cast<cNodeTemplate_Prefab*>(project->getNodeTemplate("prefabs:pair"));
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->mNodes.size(), 2u);
    const cNodeTemplate_Prefab::sNode& a = pair->mNodes[0];
    EXPECT_EQ(a.templateID, idOf("coin"));
    EXPECT_FLOAT_EQ(a.position.x + a.position.y + a.position.z, 0.0f);  // two entries: ignored
    EXPECT_FLOAT_EQ(a.orientation.w, 1.0f);                            // three entries: ignored
    EXPECT_FLOAT_EQ(a.scale, 2.0f);
    ASSERT_EQ(a.properties.size(), 1u);
    EXPECT_EQ(a.properties[0].name, "ID");
    const cNodeTemplate_Prefab::sNode& b = pair->mNodes[1];
    EXPECT_FLOAT_EQ(b.position.z, 3.0f);
    EXPECT_FLOAT_EQ(b.orientation.y, 1.0f);
    EXPECT_FLOAT_EQ(b.orientation.w, 0.0f);
    ASSERT_EQ(pair->mLinks.size(), 1u);
    EXPECT_EQ(pair->mLinks[0].source, 1u);
    EXPECT_EQ(pair->mLinks[0].target, 0u);
    // A prefab read later can use one read before it.
    const cNodeTemplate_Prefab* nested =
        static_cast<cNodeTemplate_Prefab*>(project->getNodeTemplate("prefabs:nested"));
    ASSERT_EQ(nested->mNodes.size(), 1u);
    EXPECT_EQ(nested->mNodes[0].templateID, cResourceProject::kPrefabsFirstID);
}

TEST_F(Templates, ErrorsAreLoggedAndABrokenPackageKeepsItsTemplates) {
    testsupport::LogCapture log;
    cNodeTemplatePackage* nodes = project->getNodesPackage();
    const std::string again = nodesJson();
    ASSERT_TRUE(nodes->loadFromMemory(again.data(), static_cast<unsigned>(again.size())));
    EXPECT_TRUE(log.contains("template name redefinition: 'coin' in " + root + "nodes.json")) << log.dump();
    // A second load keeps counting ids from where it stopped.
    EXPECT_EQ(idOf("checker"), 6u);

    const char broken[] = "{ \"road\": { \"checker\": { \"type\": ";
    EXPECT_FALSE(nodes->loadFromMemory(broken, sizeof(broken) - 1));
    EXPECT_TRUE(log.contains(root + "nodes.json: ")) << log.dump();
    EXPECT_EQ(nodes->getTemplates().size(), 4u);

    cNodeTemplatePackage prefabs(root + "prefabs.json", cResourceProject::kPrefabsFirstID);
    prefabs.load();
    EXPECT_TRUE(log.contains("prefab error. template not found:missing"));
}

TEST_F(Templates, AMissingPackageIsEmptyAndLevelsFallBack) {
    cNodeTemplatePackage none(root + "none.json", 1);
    none.load();
    EXPECT_TRUE(none.getTemplates().empty());
    EXPECT_EQ(none.getTemplateByName("checker"), nullptr);
    cNodeTemplate_Prefab* p = none.addPrefab();
    EXPECT_EQ(p->getID(), 1u);
    EXPECT_EQ(none.getTemplateByID(1u), p);
}

}  // namespace
