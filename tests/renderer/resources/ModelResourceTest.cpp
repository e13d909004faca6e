/*
 * Model text in two forms, XML and a JSON-like one, is loaded here and checked through the
 * template tree the resource keeps and the scene nodes made from it. A test builds a
 * ModelNodeDesc, writes it with toXml or toJson (or gives literal text), passes it to loadModel,
 * and then reads getTemplateRoot or calls ModelNode::addNodes. For comparing whole trees,
 * instantiate turns the nodes into indented text. Resources and nodes live in the managers behind
 * rm() and sm(), so reference counts and lookups by name see what earlier loads in the same test
 * left there.
 */
#include "renderer/fixtures/H3DWriters.h"
#include "renderer/fixtures/SceneFixture.h"
#include "renderer/scene/MeshNode.h"
#include "renderer/scene/ModelNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace Heron3D;
using h3dfix::ModelNodeDesc;

namespace {

// Printing a tree as text lets one string comparison cover structure, attributes and transforms
// together, and a failed check can show the whole tree.
class ModelResourceTest : public h3dfix::SceneTest {
protected:
    // Loads text into a newly named entry and checks the result against expectOk, printing the
    // text on a mismatch. The resource is returned after a failed load as well, which lets callers
    // inspect the state it was left in. The pointer comes from the manager's handle, and callers
    // must not delete it.
    ModelResource* loadModel(const std::string& name, const std::string& text, bool expectOk = true) {
        ModelResource* res =
            static_cast<ModelResource*>(rm().resolveResHandle(rm().addResource(ResourceTypes::Model, name, 0, true)));
        EXPECT_EQ(res->load(text.data(), int(text.size())), expectOk) << text;
        return res;
    }
    // Instantiates the model and describes the node tree it made, one line per node.
    std::string instantiate(ModelResource& res) {
        const NodeHandle h = ModelNode::addNodes(nullptr, res);
        SceneNode* node = sm().resolveNodeHandle(h);
        // An empty string means that no node was made. Two failed instantiations would therefore
        // compare equal, so a caller has to check one of the results for emptiness too.
        if (node == nullptr) return "";
        sm().updateNodes();
        std::string out;
        describe(*node, 0, out);
        return out;
    }
    // Walks the tree in pre-order: a node writes its own line, then its children follow at depth +
    // 1. Sibling order thus counts in a comparison. A node type without a case below still gets
    // its type number and transform, with empty params.
    static void describe(SceneNode& node, int depth, std::string& out) {
        char line[512];
        Vec3f t, r, s;
        node.getTransform(t, r, s);
        std::string params;
        switch (node.getType()) {
            case SceneNodeTypes::Model: {
                ModelNode& m = static_cast<ModelNode&>(node);
                // The source geometry wins when the node has one, so the printed name is that of
                // the source. A dash stands for a node with neither.
                const GeometryResource* geo =
                    m.getSourceGeometry() != nullptr ? m.getSourceGeometry() : m.getGeometryResource();
                // std::to_string prints a float with six decimals, so a lodDist1 of 20 appears as
                // lod1=20.000000.
                params = "geo=" + (geo != nullptr ? geo->getName() : std::string("-")) +
                         " sw=" + std::to_string(m.getParamI(201)) + " lod1=" + std::to_string(m.getParamF(202, 0)) +
                         " lod4=" + std::to_string(m.getParamF(205, 0));
                break;
            }
            case SceneNodeTypes::Mesh: {
                MeshNode& m = static_cast<MeshNode&>(node);
                params = std::string("name=") + m.getParamStr(1) +
                         " mat=" + (m.getMaterialRes() != nullptr ? m.getMaterialRes()->getName() : "-") +
                         " prim=" + std::to_string(m.getPrimType());
                // These five follow the order of the meshNode arguments, with lodLevel last:
                // glass, made with 36, 12, 24, 31 and no lodLevel, prints 36 12 24 31 0.
                for (int p = 301; p <= 305; ++p) params += " " + std::to_string(m.getParamI(p));
                break;
            }
            case SceneNodeTypes::Joint:
                params = std::string("name=") + node.getParamStr(1) + " index=" + std::to_string(node.getParamI(400));
                break;
        }
        // The width argument pads an empty string to two spaces per level. The wheel joint is at
        // depth 2 (car, root, wheel), so its line starts with four spaces before the type number.
        // A line is cut at 511 characters, so very long names would push the transform out of the
        // comparison.
        std::snprintf(line, sizeof(line), "%*s%d %s t(%.3f %.3f %.3f) r(%.2f %.2f %.2f) s(%.3f %.3f %.3f)\n", depth * 2,
                      "", node.getType(), params.c_str(), t.x, t.y, t.z, r.x, r.y, r.z, s.x, s.y, s.z);
        out += line;
        std::vector<SceneNode*>* children = getChildNodes(node);
        // A null list is treated like an empty one and ends the recursion.
        if (children != nullptr)
            for (SceneNode* child : *children) describe(*child, depth + 1, out);
    }

    // The shared subset of the two forms: every kind, every attribute, nesting below meshes and joints.
    static ModelNodeDesc carDescription() {
        // The tree is car with the children body and root; glass hangs below body, wheel below
        // root and tyre below wheel. The batch and vertex ranges differ between the meshes, so a
        // mix-up of two meshes shows in the text.
        ModelNodeDesc model = h3dfix::modelNode("car", "models/car.geo");
        model.attr("tx", "1.5").attr("ry", "90").attr("sz", "2").attr("softwareSkinning", "true");
        model.attr("lodDist1", "20").attr("lodDist4", "400");
        ModelNodeDesc body = h3dfix::meshNode("body", "models/car.material", 0, 36, 0, 23);
        body.attr("primType", "1").attr("lodLevel", "2").attr("tz", "-0.25");
        body.child(h3dfix::meshNode("glass", "models/glass.material", 36, 12, 24, 31).attr("primType", "7"));
        ModelNodeDesc root = h3dfix::jointNode("root", 0);
        ModelNodeDesc wheel = h3dfix::jointNode("wheel", 1);
        wheel.attr("rx", "30").attr("sx", "0.5");
        wheel.child(h3dfix::meshNode("tyre", "models/car.material", 48, 6, 32, 35).attr("primType", "0"));
        root.child(wheel);
        model.child(body).child(root);
        return model;
    }
};

TEST_F(ModelResourceTest, XmlAndJsonBuildTheSameNodeTree) {
    const ModelNodeDesc car = carDescription();
    ModelResource* xml = loadModel("car.xml.h3d", h3dfix::toXml(car));
    ModelResource* json = loadModel("car.json.h3d", h3dfix::toJson(car));
    const std::string fromXml = instantiate(*xml);
    const std::string fromJson = instantiate(*json);
    // Needed beside the comparison below, which would also hold if both forms had failed to make
    // nodes.
    EXPECT_FALSE(fromXml.empty());
    EXPECT_EQ(fromXml, fromJson);
    // Spot checks of what the tree holds.
    EXPECT_NE(fromXml.find("geo=models/car.geo sw=1"), std::string::npos) << fromXml;
    // The primType written in the file is not the number printed: 7 gives prim=1, 1 gives prim=5
    // for body, and 0 gives prim=4 for tyre.
    EXPECT_NE(fromXml.find("name=glass mat=models/glass.material prim=1 36 12 24 31 0"), std::string::npos) << fromXml;
    EXPECT_NE(fromXml.find("name=body mat=models/car.material prim=5 0 36 0 23 2"), std::string::npos) << fromXml;
    EXPECT_NE(fromXml.find("name=tyre mat=models/car.material prim=4"), std::string::npos) << fromXml;
    EXPECT_NE(fromXml.find("    3 name=wheel index=1"), std::string::npos) << fromXml;
    // The model line is the one with sz 2. It also shows the defaults, since sx and sy were not
    // written and read 1.
    EXPECT_NE(fromXml.find(" 90.00 0.00) s(1.000 1.000 2.000)"), std::string::npos) << fromXml;

    // Named resources the manager did not know were added unloaded, with flags 0, and are shared.
    Resource* geo = rm().findResource(ResourceTypes::Geometry, "models/car.geo");
    ASSERT_NE(geo, nullptr);
    EXPECT_FALSE(geo->isLoaded());
    EXPECT_EQ(geo->getFlags(), 0);
    EXPECT_EQ(xml->getElemParamI(100, 0, 101), geo->getHandle()) << "even before the geometry loads";
    EXPECT_EQ(json->getElemParamI(100, 0, 101), geo->getHandle());
    Modules::getError();
    // Index 0 is the valid geometry element, so index 1 is one past the end. The read returns the
    // smallest int and leaves the error text checked next.
    EXPECT_EQ(xml->getElemParamI(100, 1, 101), std::numeric_limits<int>::min());
    EXPECT_EQ(Modules::getErrorText(), "Invalid elem or param in h3dGetResParamI");
}

TEST_F(ModelResourceTest, JsonEmbeddedMaterialsAndLocalNames) {
    ModelNodeDesc model = h3dfix::modelNode("car", "car.geo");
    // A material name starting with # is local to the model: it resolves to the model's own
    // resource name followed by the #name, here models/car.h3d#chrome.
    model.child(h3dfix::meshNode("chromed", "#chrome", 0, 3, 0, 2));
    const std::string text = h3dfix::toJson(model, {{"chrome", "{ float4 tint = [1, 0.5, 0, 1] }"}});
    // The writer names materials by key; the model form allows an id too.
    const std::string withId = text + "Materials { Material paint { float4 tint = [0, 0, 1, 1] } }\n";
    ModelResource* res = loadModel("models/car.h3d", withId);
    MaterialResource* chrome =
        static_cast<MaterialResource*>(rm().findResource(ResourceTypes::Material, "models/car.h3d#chrome"));
    ASSERT_NE(chrome, nullptr);
    EXPECT_TRUE(chrome->isLoaded());
    ASSERT_EQ(chrome->getUniforms().size(), 1u);
    // The second component of the tint [1, 0.5, 0, 1], which shows that the embedded text was
    // really parsed.
    EXPECT_EQ(chrome->getUniforms()[0].values[1], 0.5f);
    MaterialResource* paint =
        static_cast<MaterialResource*>(rm().findResource(ResourceTypes::Material, "models/car.h3d#paint"));
    ASSERT_NE(paint, nullptr);
    EXPECT_TRUE(paint->isLoaded());

    ModelNode* node = static_cast<ModelNode*>(sm().resolveNodeHandle(ModelNode::addNodes(nullptr, *res)));
    sm().updateNodes();
    ASSERT_EQ(node->getMeshList().size(), 1u);
    // Comparing pointers proves that the mesh uses the embedded material itself and not another
    // resource of that name.
    EXPECT_EQ(node->getMeshList()[0]->getMaterialRes(), chrome);
}

TEST_F(ModelResourceTest, TheFormsDifferInAttributeText) {
    // JSON numbers become "%f" text: softwareSkinning 1 is the text 1.000000, which is not on;
    // the word true is. XML "1" and "TRUE" are on.
    const struct {
        // Quoting matters in the JSON form: a quoted "1" stays the text 1 and is on, while a bare
        // 1 is turned into 1.000000 first.
        std::string text;
        int expected;
    } cases[] = {
        {"Model m { geometry = \"g\" softwareSkinning = 1 }", 0},
        {"Model m { geometry = \"g\" softwareSkinning = true }", 1},
        {"Model m { geometry = \"g\" softwareSkinning = \"1\" }", 1},
        {"<Model geometry=\"g\" softwareSkinning=\"1\" />", 1},
        {"<Model geometry=\"g\" softwareSkinning=\"TRUE\" />", 1},
        {"<Model geometry=\"g\" softwareSkinning=\"yes\" />", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        ModelResource* res = loadModel("sw" + std::to_string(n++), c.text);
        // Type 1 is the model template. The cast below is valid for that type alone, hence the
        // assertion before it.
        ASSERT_EQ(res->getTemplateRoot()->type, 1) << c.text;
        EXPECT_EQ(static_cast<ModelNodeTpl*>(res->getTemplateRoot())->softwareSkinning, c.expected != 0) << c.text;
    }
    // Batch numbers written as JSON numbers still read back through atoi; a base attribute that is no
    // number reads as NaN.
    ModelResource* res = loadModel("nums",
                                   "Model { geometry = \"g\" tx = \"left\" Mesh { material = \"m\" "
                                   "batchStart = 6 batchCount = 12 vertRStart = 0 vertREnd = 9 } }");
    ModelNodeBaseTpl* root = res->getTemplateRoot();
    EXPECT_TRUE(std::isnan(root->trans.x));
    ASSERT_EQ(root->children.size(), 1u);
    // The number 12 reaches the reader as 12.000000, and atoi stops at the point, giving 12.
    EXPECT_EQ(static_cast<MeshNodeTpl*>(root->children[0])->batchCount, 12u);
}

TEST_F(ModelResourceTest, NodesLackingRequiredAttributesAreLeftOut) {
    ModelNodeDesc model = h3dfix::modelNode("m", "g");
    ModelNodeDesc broken = h3dfix::meshNode("broken", "mat", 0, 3, 0, 2);
    // Relies on meshNode adding vertREnd as its last attribute.
    broken.attrs.pop_back();  // no vertREnd
    ModelNodeDesc orphan = h3dfix::meshNode("orphan", "mat", 0, 3, 0, 2);
    broken.child(orphan);
    model.child(broken).child(h3dfix::meshNode("kept", "mat", 0, 3, 0, 2));
    ModelNodeDesc noIndex = h3dfix::jointNode("j", 0);
    // Without attributes the joint has no index, which it requires.
    noIndex.attrs.clear();
    model.child(noIndex).child(ModelNodeDesc{"Light", "l", {}, {}});

    // Both forms must drop the same nodes. The first character tells them apart, since XML text
    // begins with an angle bracket.
    for (const std::string& text : {h3dfix::toXml(model), h3dfix::toJson(model)}) {
        ModelResource* res = loadModel(text[0] == '<' ? "left.xml" : "left.json", text);
        const ModelNodeBaseTpl* root = res->getTemplateRoot();
        ASSERT_EQ(root->type, 1);
        // The orphan of the left-out mesh hangs below the nearest template, the model.
        ASSERT_EQ(root->children.size(), 2u) << text;
        // The orphan takes the place its parent had, so it comes before kept.
        EXPECT_EQ(root->children[0]->name, "orphan");
        EXPECT_EQ(root->children[1]->name, "kept");
    }
}

TEST_F(ModelResourceTest, TopNodes) {
    // An unknown top node hands its children over as top nodes: the last one stands.
    ModelResource* group =
        loadModel("group", "<Group><Model name=\"a\" geometry=\"g\" /><Model name=\"b\" geometry=\"g\" /></Group>");
    EXPECT_EQ(group->getTemplateRoot()->name, "b");

    // A file whose first member is "Materials" makes no nodes (but its materials load).
    ModelResource* matsFirst =
        loadModel("mats", "Materials { Material x { float4 c = [1, 1, 1, 1] } } Model m { geometry = \"g\" }");
    // Type 0 marks a root that stands for no node. The root pointer itself is still there, and
    // addNodes answers 0 for it.
    EXPECT_EQ(matsFirst->getTemplateRoot()->type, 0);
    EXPECT_EQ(ModelNode::addNodes(nullptr, *matsFirst), 0);
    EXPECT_NE(rm().findResource(ResourceTypes::Material, "mats#x"), nullptr);

    // A mesh at the top cannot be instantiated at the root: nothing is made.
    ModelResource* meshTop = loadModel("meshtop", h3dfix::toXml(h3dfix::meshNode("m", "mat", 0, 3, 0, 2)));
    EXPECT_EQ(meshTop->getTemplateRoot()->type, 2);
    // The count is taken before the attempt to show that a refused mesh leaves no stray top-level
    // node behind.
    const size_t before = sm().getTopLevelNodes().size();
    EXPECT_EQ(ModelNode::addNodes(nullptr, *meshTop), 0);
    EXPECT_EQ(sm().getTopLevelNodes().size(), before);

    // An XML rotation of 90 degrees about x.
    ModelResource* rotated = loadModel("rot", "<Model geometry=\"g\" rx=\"90\"/>");
    SceneNode* node = sm().resolveNodeHandle(ModelNode::addNodes(nullptr, *rotated));
    ASSERT_NE(node, nullptr);
    // Turning (0, 1, 0) by 90 degrees about x gives (0, 0, 1); the opposite sense of rotation
    // would give z = -1. The tolerance is needed because the cosine of 90 degrees is not exactly 0
    // in float.
    const Vec3f y = node->getAbsTrans().mult33Vec(Vec3f(0, 1, 0));
    EXPECT_NEAR(y.z, 1.0f, 1e-5f);
    EXPECT_NEAR(y.y, 0.0f, 1e-5f);
}

TEST_F(ModelResourceTest, MalformedFilesFailAndUnloadDropsReferences) {
    // badjson lacks its closing brace, and colon uses a colon where this form wants an equals
    // sign. For noelem the message stops after the prefix, so the reason is left open.
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"badxml", "<Model geometry=\"g\"><Mesh></Model>", "Model resource 'badxml': XML parsing error"},
        {"noelem", "<!-- nothing -->", "Model resource 'noelem': "},
        {"badjson", "Model m { geometry = \"g\" ", "Model resource 'badjson': JSON parsing error"},
        {"colon", "Model m { geometry: \"g\" }", "Model resource 'colon': JSON parsing error"},
    };
    for (const auto& c : cases) {
        logMessages();
        ModelResource* res = loadModel(c.name, c.text, false);
        EXPECT_TRUE(logged(c.message)) << c.name;
        // A failed load leaves a type 0 root named after the resource, so getTemplateRoot can be
        // followed without a null check.
        ASSERT_NE(res->getTemplateRoot(), nullptr);
        EXPECT_EQ(res->getTemplateRoot()->type, 0) << c.name;
        EXPECT_EQ(res->getTemplateRoot()->name, c.name);
    }

    ModelResource* res = loadModel("ok", h3dfix::toXml(carDescription()));
    Resource* geo = rm().findResource(ResourceTypes::Geometry, "models/car.geo");
    Resource* mat = rm().findResource(ResourceTypes::Material, "models/car.material");
    // One reference for the model's geometry, two for the material shared by body and tyre. The
    // glass mesh uses another material and does not count here.
    EXPECT_EQ(geo->getInternalRefCount(), 1u);
    EXPECT_EQ(mat->getInternalRefCount(), 2u);
    // Nodes made from the model hold their own references and outlive the model's data.
    const NodeHandle node = ModelNode::addNodes(nullptr, *res);
    res->unload();
    // The templates' two references are gone with unload, and the two held by the body and tyre
    // nodes remain.
    EXPECT_EQ(mat->getInternalRefCount(), 2u) << "the two meshes";
    sm().removeNode(*sm().resolveNodeHandle(node));
    // Removing the model node takes its whole subtree along, so the last references to both
    // resources go and the counts reach 0.
    EXPECT_EQ(geo->getInternalRefCount(), 0u);
    EXPECT_EQ(mat->getInternalRefCount(), 0u);
    EXPECT_EQ(res->getTemplateRoot()->type, 0);
    EXPECT_EQ(res->clone(), nullptr) << "models are not cloned";
}

}  // namespace
