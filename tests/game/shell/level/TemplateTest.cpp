// The two template packages: ids, prefixes, groups, prefab nodes and links,
// dropped and redefined templates, and a package that does not parse.
#include "LevelFixture.h"

#include "game/shell/level/NodeTemplate.h"
#include "support/LogCapture.h"

namespace {

class Templates : public leveltest::LevelProject {
protected:
    // Template ids are counted from 1 as entries are read: checker 1, nameless 2, coin 3, tree 4
    // and the second coin 5. "nameless" uses up its number and is then dropped, while "odd" takes
    // none. The group "road" comes twice on purpose.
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
    // "pair" mixes good and bad entries: two usable nodes, one with an unknown template, a full
    // link and a link without target. "nested" has to come after "pair", because it looks that
    // prefab up while the file is being read.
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
    // checker, the first coin, tree and the second coin. A repeated name is logged but its
    // template is still listed.
    ASSERT_EQ(nodes->getTemplates().size(), 4u);
    // "nameless" has no class: dropped, its id stays used; "odd" has no known type: no id.
    EXPECT_EQ(idOf("checker"), 1u);
    EXPECT_EQ(idOf("coin"), 3u);
    EXPECT_EQ(idOf("tree"), 4u);
    EXPECT_EQ(nodes->getTemplates()[3]->getID(), 5u);  // the second "coin", found after the first
    EXPECT_EQ(project->getNodeTemplate("nameless"), nullptr);
    EXPECT_EQ(idOf("prefabs:pair"), cResourceProject::kPrefabsFirstID);
    // Lookup needs the full name with its prefix. The name without it can be had from the template
    // through getShortName(), but it finds nothing.
    EXPECT_EQ(project->getNodeTemplate("pair"), nullptr);
    EXPECT_EQ(project->getNodeTemplate(cResourceProject::kPrefabsFirstID)->getShortName(), "pair");
    EXPECT_EQ(project->getNodeTemplate(4u)->getName(), "tree");

    // The second "road" adds no third group, and the groups keep the order in which they first
    // appeared.
    EXPECT_EQ(nodes->getGroupNames(), std::vector<std::string>({"road", "more"}));
    EXPECT_STREQ(nodes->getGroupName(1), "more");
    // There are two groups, 0 and 1, so 2 and -1 are outside on either side and get the same
    // stand-by name.
    EXPECT_STREQ(nodes->getGroupName(2), "uncategorized");
    EXPECT_STREQ(nodes->getGroupName(-1), "uncategorized");
    EXPECT_EQ(project->getNodeTemplate("tree")->getGroupID(), 1);

    // The cast holds because the lookup finds the first "coin", an actor. The second one is a mesh
    // and is reached through its id or its place in the list.
    const cNodeTemplate_Actor* coin = static_cast<cNodeTemplate_Actor*>(project->getNodeTemplate("coin"));
    EXPECT_EQ(coin->mClassName, "cActor");
    EXPECT_FLOAT_EQ(coin->getDefaultScale(), 2.5f);
    // Values that are not text in the file become text: the number 10 turns into "10" and true
    // into "true".
    EXPECT_EQ(coin->getPropertyValue("Value", ""), "10");
    EXPECT_EQ(coin->getPropertyValue("On", ""), "true");
    // An object has no text form, so the property exists with an empty value. The default "x" is
    // given just for a name that is not there at all, as in the next check.
    EXPECT_EQ(coin->getPropertyValue("Nested", "x"), "");
    EXPECT_EQ(coin->getPropertyValue("Missing", "x"), "x");
    EXPECT_FLOAT_EQ(project->getNodeTemplate("checker")->getDefaultScale(), 1.0f);
}

TEST_F(Templates, PrefabNodesAndLinks) {
    const cNodeTemplate_Prefab* pair = static_cast<cNodeTemplate_Prefab*>(project->getNodeTemplate("prefabs:pair"));
    ASSERT_NE(pair, nullptr);
    // Of the three node entries, "missing" is dropped, and the entries with source and target are
    // kept apart in mLinks.
    ASSERT_EQ(pair->mNodes.size(), 2u);
    const cNodeTemplate_Prefab::sNode& a = pair->mNodes[0];
    EXPECT_EQ(a.templateID, idOf("coin"));
    // With [1, 2] taken as x and y the sum would be 3. A list of the wrong length is ignored as a
    // whole, and the position stays at zero.
    EXPECT_FLOAT_EQ(a.position.x + a.position.y + a.position.z, 0.0f);  // two entries: ignored
    EXPECT_FLOAT_EQ(a.orientation.w, 1.0f);                            // three entries: ignored
    EXPECT_FLOAT_EQ(a.scale, 2.0f);
    // Keys with a meaning of their own, such as node, position and scale, do not turn up here;
    // "ID" is what remains as an override.
    ASSERT_EQ(a.properties.size(), 1u);
    EXPECT_EQ(a.properties[0].name, "ID");
    const cNodeTemplate_Prefab::sNode& b = pair->mNodes[1];
    EXPECT_FLOAT_EQ(b.position.z, 3.0f);
    // Four entries are taken in the order x, y, z, w, so [0, 1, 0, 0] is a half turn about y with
    // w at 0.
    EXPECT_FLOAT_EQ(b.orientation.y, 1.0f);
    EXPECT_FLOAT_EQ(b.orientation.w, 0.0f);
    ASSERT_EQ(pair->mLinks.size(), 1u);
    // The numbers are kept as written in the file and are not template ids, which would be 3 and 4
    // for these two nodes.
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
    // Loads the same text into the package that already holds it. The templates are replaced, not
    // added: there are still four afterwards, and not eight.
    ASSERT_TRUE(nodes->loadFromMemory(again.data(), static_cast<unsigned>(again.size())));
    EXPECT_TRUE(log.contains("template name redefinition: 'coin' in " + root + "nodes.json")) << log.dump();
    // A second load keeps counting ids from where it stopped.
    EXPECT_EQ(idOf("checker"), 6u);

    const char broken[] = "{ \"road\": { \"checker\": { \"type\": ";
    // The size leaves out the closing NUL of the array, so the parser sees text that stops in the
    // middle of an object. The failure leaves the templates of the load before in place.
    EXPECT_FALSE(nodes->loadFromMemory(broken, sizeof(broken) - 1));
    EXPECT_TRUE(log.contains(root + "nodes.json: ")) << log.dump();
    EXPECT_EQ(nodes->getTemplates().size(), 4u);

    // The fixture had read its prefabs before the capture began. A package of its own repeats the
    // load, so the message about the unknown template falls into the log.
    cNodeTemplatePackage prefabs(root + "prefabs.json", cResourceProject::kPrefabsFirstID);
    prefabs.load();
    EXPECT_TRUE(log.contains("prefab error. template not found:missing"));
}

using Orvo::cClassInfo;
using Orvo::cClassManager;
using Orvo::cProperty_string;
using Orvo::cProperty_typed;
using Orvo::ePropertyType;

// Two classes with a property of one name in different kinds and places, and one the test
// adds a property to.
class cOverrideA : public Orvo::cObject {
public:
    static cClassInfo* mClassInfo;
    cClassInfo* getClass() const override { return mClassInfo; }
    float getSpeed() const { return speed; }
    void setSpeed(float v) { speed = v; }
    const char* getModel() const { return model.c_str(); }
    void setModel(const char* v) { model = v; }
    float speed = 0;
    std::string model;
};
cClassInfo* cOverrideA::mClassInfo = nullptr;

class cOverrideB : public Orvo::cObject {
public:
    static cClassInfo* mClassInfo;
    cClassInfo* getClass() const override { return mClassInfo; }
    int getCount() const { return count; }
    void setCount(int v) { count = v; }
    int getSpeed() const { return speed; }
    void setSpeed(int v) { speed = v; }
    int count = 0;
    int speed = 0;
};
cClassInfo* cOverrideB::mClassInfo = nullptr;

// Registers both classes once per process, since the class table outlives a single test. "Model"
// goes in before "Speed" in cOverrideA while "Speed" is first in cOverrideB, so a place remembered
// from one class is wrong for the other. Count is left out of cOverrideB until the test adds it.
void registerOverrideClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    typedef cProperty_typed<float, ePropertyType::Float, float> tFloat;
    typedef cProperty_typed<int, ePropertyType::Int, int> tInt;
    // Null pointers that are not followed here. They tell MakeDelegate the class, and const for
    // the getters; the object is the one an override is applied to later.
    const cOverrideA* ra = nullptr;
    cOverrideA* wa = nullptr;
    const cOverrideB* rb = nullptr;
    cOverrideB* wb = nullptr;
    cOverrideA::mClassInfo = cClassManager::addClass("cOverrideA", "cObject", nullptr);
    cOverrideA::mClassInfo->addProperty(new cProperty_string(
        "Model", 0, "", fastdelegate::MakeDelegate(ra, &cOverrideA::getModel), fastdelegate::MakeDelegate(wa, &cOverrideA::setModel)));
    cOverrideA::mClassInfo->addProperty(new tFloat("Speed", 0, "", fastdelegate::MakeDelegate(ra, &cOverrideA::getSpeed),
                                                   fastdelegate::MakeDelegate(wa, &cOverrideA::setSpeed)));
    cOverrideB::mClassInfo = cClassManager::addClass("cOverrideB", "cObject", nullptr);
    cOverrideB::mClassInfo->addProperty(new tInt("Speed", 0, "", fastdelegate::MakeDelegate(rb, &cOverrideB::getSpeed),
                                                 fastdelegate::MakeDelegate(wb, &cOverrideB::setSpeed)));
}

// What an override found and read for one object is kept for the next, and stays right when the
// object is of another class, the name or value text changes (in place too), the class gains the
// property it lacked, or the override is a copy.
TEST(PropertyOverride, KeptLookupsAndValuesFollowTheirTexts) {
    registerOverrideClasses();
    // One override goes to an A, a B and another A. The same text gives the float 2.5 in the first
    // and third and the int 2 in the second, so neither the property found nor the value read for
    // one class may be used for the other.
    cNode_Actor_Property speed("Speed", "2.5");
    cOverrideA a1, a2;
    cOverrideB b1;
    EXPECT_TRUE(speed.applyTo(&a1));
    EXPECT_TRUE(speed.applyTo(&b1));
    EXPECT_TRUE(speed.applyTo(&a2));
    EXPECT_EQ(a1.speed, 2.5f);
    EXPECT_EQ(b1.speed, 2);
    EXPECT_EQ(a2.speed, 2.5f);

    // Comparing the address or the length of the text would miss this change and set 2.5 again;
    // the characters themselves have to be compared.
    speed.value[0] = '7';  // the same length, the same buffer
    EXPECT_TRUE(speed.applyTo(&a1));
    EXPECT_EQ(a1.speed, 7.5f);
    // Taken after the change to "7.5", so it must go on giving 7.5 when the original is set to "1"
    // in the next line.
    const cNode_Actor_Property copy = speed;
    speed.value = "1";
    EXPECT_TRUE(copy.applyTo(&a2));
    EXPECT_TRUE(speed.applyTo(&b1));
    EXPECT_EQ(a2.speed, 7.5f);
    EXPECT_EQ(b1.speed, 1);

    // A class without the property: nothing set, until it has one.
    cNode_Actor_Property count("Count", "0x10");
    // Applied twice, so that the second call runs with a failed lookup already made. That result
    // may be kept, but it has to be dropped once the class gains the property, as it does below.
    EXPECT_FALSE(count.applyTo(&b1));
    EXPECT_FALSE(count.applyTo(&b1));
    EXPECT_EQ(b1.count, 0);
    cOverrideB::mClassInfo->addProperty(new cProperty_typed<int, ePropertyType::Int, int>(
        "Count", 0, "", fastdelegate::MakeDelegate((const cOverrideB*)nullptr, &cOverrideB::getCount),
        fastdelegate::MakeDelegate((cOverrideB*)nullptr, &cOverrideB::setCount)));
    EXPECT_TRUE(count.applyTo(&b1));
    EXPECT_EQ(b1.count, 16);
    // Now "Xount", changed in place. The property found for "Count" must not be used any longer.
    count.name[0] = 'X';
    EXPECT_FALSE(count.applyTo(&b1));

    // Texts, long ones and names beyond what is kept all the same.
    cNode_Actor_Property model("Model", "models/cars/a.h3d");
    EXPECT_TRUE(model.applyTo(&a1));
    // Place 12 is the letter of the file name, behind the 12 characters of "models/cars/", so
    // a.h3d becomes b.h3d.
    model.value[12] = 'b';
    EXPECT_TRUE(model.applyTo(&a1));
    EXPECT_EQ(a1.model, "models/cars/b.h3d");
    // Three blanks, 3.25 and sixty zeros make 67 characters. The blanks are skipped, and the zeros
    // do not change the number.
    cNode_Actor_Property longValue("Speed", "   3.25" + std::string(60, '0'));
    EXPECT_TRUE(longValue.applyTo(&a1));
    EXPECT_EQ(a1.speed, 3.25f);
    // Forty characters that name no property: a name this long is looked up like the others and
    // simply not found.
    EXPECT_FALSE(cNode_Actor_Property(std::string(40, 'S'), "1").applyTo(&a1));
    EXPECT_FALSE(speed.applyTo(nullptr));
}

TEST_F(Templates, AMissingPackageIsEmptyAndLevelsFallBack) {
    cNodeTemplatePackage none(root + "none.json", 1);
    // The file does not exist. load() leaves an empty package behind, which can still be searched
    // and added to.
    none.load();
    EXPECT_TRUE(none.getTemplates().empty());
    EXPECT_EQ(none.getTemplateByName("checker"), nullptr);
    cNodeTemplate_Prefab* p = none.addPrefab();
    // The first id is the number given to the constructor, and a failed load uses none up.
    EXPECT_EQ(p->getID(), 1u);
    EXPECT_EQ(none.getTemplateByID(1u), p);
}

}  // namespace
