// The render root: search paths, finding and preparing resource files, the budgeted
// per-frame loader, reloads, the log relay and the small forwarding operations.
#include "renderer/render_layer/RenderLayerFixture.h"
#include "renderer/render_layer/RenderResource.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvo;
using rltest::RenderLayerTest;

namespace {

const char* const kMaterialFile =
    "<Material>\n  <Uniform name=\"matDiffuseCol\" a=\"1\" b=\"0\" c=\"0\" d=\"1\"/>\n</Material>\n";

// Runs the path macros over a text (with its NUL, as the loader does) and returns the result.
std::string macros(const std::string& path, const std::string& text, unsigned int* outSize = nullptr) {
    char* out = nullptr;
    unsigned int size = 0;
    cRenderRoot::processPathMacro(path, text.c_str(), static_cast<unsigned int>(text.size() + 1), out, size);
    std::string result(out, size);
    delete[] out;
    if (outSize) *outSize = size;
    return result;
}

}  // namespace

TEST(RenderRootPaths, AddingAPathAgainMovesItToTheEnd) {
    // Paths need no renderer: a root made without a context only logs that it could not start it.
    testsupport::LogCapture log;
    {
        cRenderRoot root(nullptr);
        root.addResourcePath(eRenderResourceType::Material, "a/");
        root.addResourcePath(eRenderResourceType::Material, "b/");
        root.addResourcePath(eRenderResourceType::Material, "a/");
        EXPECT_EQ(root.getResourcePaths(eRenderResourceType::Material), (std::vector<std::string>{"b/", "a/"}));
        root.removeResourcePath(eRenderResourceType::Material, "b/");
        root.removeResourcePath(eRenderResourceType::Material, "never/");
        EXPECT_EQ(root.getResourcePaths(eRenderResourceType::Material), std::vector<std::string>{"a/"});
        root.addResourcePath(static_cast<eRenderResourceType::Enum>(102), "x/");  // past the table: ignored
        EXPECT_TRUE(root.getResourcePaths(static_cast<eRenderResourceType::Enum>(102)).empty());
        EXPECT_EQ(cRenderRoot::getSingleton(), &root);
        EXPECT_EQ(root.windowWidth, 320u);
        EXPECT_EQ(root.windowHeight, 240u);
        EXPECT_EQ(root.loadingBudget, -1.0f);
    }
    EXPECT_EQ(cRenderRoot::getSingleton(), nullptr);
    EXPECT_EQ(log.count("h3dInit Failed"), 1u);
    h3dRelease();  // the next test starts the renderer on a context
}

TEST(RenderRootText, PathMacros) {
    EXPECT_EQ(macros("models/cars/car1.h3d", "g=\"$path$/x\" m=\"$path_and_name$#paint\" $path_and_name$"),
              std::string("g=\"models/cars/x\" m=\"models/cars/car1#paint\" models/cars/car1") + '\0');
    // No directory: no leading "/", so the macro names the model's own embedded materials.
    EXPECT_EQ(macros("car1.h3d", "$path$|$path_and_name$"), std::string("|car1") + '\0');
    // The base name ends at the first dot of the file name.
    EXPECT_EQ(macros("a.b/c.lod.h3d", "$path_and_name$"), std::string("a.b/c") + '\0');
    // Without macros the text passes unchanged, with its NUL, at the size plus one.
    unsigned int size = 0;
    EXPECT_EQ(macros("m/x.h3d", "<Model/>", &size), std::string("<Model/>") + '\0');
    EXPECT_EQ(size, 9u);
    // A half macro and a text ending in "$" are copied as they are.
    EXPECT_EQ(macros("m/x.h3d", "$pat $path$_$"), std::string("$pat m_$") + '\0');
}

TEST_F(RenderLayerTest, EmbeddedMaterialsAreCutOutAndLoadedUnderTheModelName) {
    // A stray closing tag before the block (in a comment) must not be taken for the block's end.
    const std::string text =
        "<Model><!-- </Materials> --><Mesh material=\"x/y#paint\"/>"
        "<Materials><Material name=\"paint\"><Uniform name=\"u\" a=\"1\" b=\"2\" c=\"3\" d=\"4\"/></Material>"
        "<Material name=\"trim\"></Material></Materials></Model>";
    unsigned int size = static_cast<unsigned int>(text.size() + 1);
    char* data = new char[size];
    std::memcpy(data, text.c_str(), size);
    cRenderRoot::processEmbeddedMaterials("x/y", data, size);
    EXPECT_EQ(std::string(data, size),
              std::string("<Model><!-- </Materials> --><Mesh material=\"x/y#paint\"/></Model>") + '\0');
    delete[] data;

    const int paint = h3dFindResource(eRenderResourceType::Material, "x/y#paint");
    ASSERT_NE(paint, 0);
    EXPECT_TRUE(h3dIsResLoaded(paint));
    cRenderResMaterial material(paint);
    float b = 0;
    EXPECT_TRUE(material.getUniform("u", nullptr, &b, nullptr, nullptr));
    EXPECT_EQ(b, 2.0f);
    EXPECT_NE(h3dFindResource(eRenderResourceType::Material, "x/y#trim"), 0);
}

TEST_F(RenderLayerTest, FindsFilesOnThePathsOfTheirType) {
    write("direct/m.material.xml", kMaterialFile);
    write("dirA/plain.material.xml", kMaterialFile);
    write("dirB/deep.material.xml", kMaterialFile);
    root->addResourcePath(eRenderResourceType::Material, at("dirA/"));
    root->addResourcePath(eRenderResourceType::Material, at("dirB/"));
    testsupport::LogCapture log;
    cRenderResMaterial direct(at("direct/m.material.xml").c_str());  // a name with "/" is a path of its own
    cRenderResMaterial plain("plain.material.xml");      // found in a directory
    cRenderResMaterial deep("sub/deep.material.xml");    // found as the directory plus its file part
    cRenderResMaterial missing("nowhere.material.xml");
    loadAll();
    EXPECT_TRUE(direct.isLoaded());
    EXPECT_TRUE(plain.isLoaded());
    EXPECT_TRUE(deep.isLoaded());
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(log.count("Missing File:"), 1u) << log.dump();
    EXPECT_EQ(log.count("Missing File:nowhere.material.xml"), 1u);
    // Not offered again: the next frames neither retry nor log.
    EXPECT_FALSE(root->hasUnloadedResource());
    root->update();
    root->update();
    EXPECT_EQ(log.count("Missing File:"), 1u);
}

TEST_F(RenderLayerTest, NamesFromFilesNeverLeaveTheDataTree) {
    // Files exist where each name points, but none may be read through such a name.
    write("secret.material.xml", kMaterialFile);
    write("data/inner.material.xml", kMaterialFile);
    write("data/mats/inner.material.xml", kMaterialFile);
    write("data/secret.material.xml", kMaterialFile);
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    const std::string absolute = std::string(cwd) + "/" + at("secret.material.xml");
    // Through the search directory data/mats/, "../" would reach data/ and "../../" the scratch directory.
    root->removeResourcePath(eRenderResourceType::Material, at(""));
    root->addResourcePath(eRenderResourceType::Material, at("data/mats/"));
    testsupport::LogCapture log;
    cRenderResMaterial up("../secret.material.xml");
    cRenderResMaterial abs(absolute.c_str());
    cRenderResMaterial inside("mats/../../secret.material.xml");
    cRenderResMaterial fine("inner.material.xml");
    loadAll();
    EXPECT_FALSE(up.isLoaded());
    EXPECT_FALSE(abs.isLoaded());
    EXPECT_FALSE(inside.isLoaded());
    EXPECT_TRUE(fine.isLoaded());
    EXPECT_EQ(log.count("Invalid resource name:"), 3u) << log.dump();
    EXPECT_EQ(log.count("Missing File:"), 0u);
    EXPECT_FALSE(root->hasUnloadedResource());
    EXPECT_TRUE(cRenderRoot::isSafeResourceName("a..b/c..d.xml"));
    EXPECT_FALSE(cRenderRoot::isSafeResourceName(".."));
    EXPECT_FALSE(cRenderRoot::isSafeResourceName("a/.."));
}

TEST_F(RenderLayerTest, AModelNameWithANumberReadsTheFileAndNamesItsMaterialsAfterIt) {
    write("x/y.h3d", orvocontent::modelXml("x/y.geo", 36, 24, {1.0f, 0.0f, 0.0f}));
    write("x/y.geo", orvocontent::boxGeometry(0.5f, 0.5f, 0.5f));
    testsupport::LogCapture log;
    // Named by its path: the found path is the name, which its macros expand.
    cRenderResModel model(at("x/y.h3d#3").c_str());
    model.loadWithGeometry();
    ASSERT_TRUE(model.isLoaded()) << log.dump();
    EXPECT_TRUE(model.getGeometry().isLoaded());
    const int paint = h3dFindResource(eRenderResourceType::Material, at("x/y#paint").c_str());
    ASSERT_NE(paint, 0);
    EXPECT_TRUE(h3dIsResLoaded(paint));
    // The mesh of a node of that model uses the embedded material.
    const int node = h3dAddModel(H3DRootNode, model.getHandle());
    ASSERT_NE(node, 0);
    const int mesh = h3dGetNodeChild(node, 0);
    EXPECT_EQ(h3dGetNodeParamI(mesh, H3DMesh::MatResI), paint);
    h3dRemoveNode(node);
}

TEST_F(RenderLayerTest, AModelInTheTopDirectoryFindsItsEmbeddedMaterials) {
    // Found through an empty search directory: the path has no directory at all.
    // The files go to the working directory itself, under names of this process.
    const std::string base = "rl-top-" + std::to_string(getpid());
    ASSERT_TRUE(orvocontent::writeFile(base + ".h3d", orvocontent::modelXml(base + ".geo", 36, 24, {0.0f, 1.0f, 0.0f})));
    ASSERT_TRUE(orvocontent::writeFile(base + ".geo", orvocontent::boxGeometry(0.5f, 0.5f, 0.5f)));
    for (eRenderResourceType::Enum type : {eRenderResourceType::Model, eRenderResourceType::Geometry}) {
        root->removeResourcePath(type, at(""));
        root->addResourcePath(type, "");
    }
    cRenderResModel model((base + ".h3d").c_str());
    model.loadWithGeometry();
    std::remove((base + ".h3d").c_str());
    std::remove((base + ".geo").c_str());
    ASSERT_TRUE(model.isLoaded());
    const int node = h3dAddModel(H3DRootNode, model.getHandle());
    ASSERT_NE(node, 0);
    const int material = h3dGetNodeParamI(h3dGetNodeChild(node, 0), H3DMesh::MatResI);
    EXPECT_EQ(std::string(h3dGetResName(material)), base + "#paint");
    EXPECT_TRUE(h3dIsResLoaded(material));
    h3dRemoveNode(node);
}

TEST_F(RenderLayerTest, LoadingBudget) {
    // Every "big.h3d#n" reads the same model file, which the model reader
    // refuses: each load leaves nothing behind. The budget is measured on a
    // clock that moves 10 ms at every reading, and the loop reads it once per
    // resource: each load "takes" 10 ms, however fast the machine is.
    write("models/big.h3d", "<Model>" + std::string(4096, 'a'));
    auto makeModels = [](int from, int count) {
        std::vector<cRenderResModel> models;
        for (int i = from; i < from + count; ++i) models.emplace_back(("models/big.h3d#" + std::to_string(i)).c_str());
        return models;
    };
    auto loadedCount = [](const std::vector<cRenderResModel>& models) {
        int n = 0;
        for (const cRenderResModel& m : models) n += m.isLoaded() ? 1 : 0;
        return n;
    };
    testsupport::LogCapture log;
    testsupport::FakeClock clock(0.01);

    // No limit: everything waiting loads in one update.
    std::vector<cRenderResModel> all = makeModels(0, 10);
    root->loadingBudget = -1.0f;
    root->update();
    EXPECT_EQ(loadedCount(all), 10);

    // Any positive budget lets one through, then stops.
    std::vector<cRenderResModel> tiny = makeModels(100, 3);
    root->loadingBudget = 1e-7f;
    for (int update = 1; update <= 3; ++update) {
        root->update();
        EXPECT_EQ(loadedCount(tiny), update);
    }

    // 0.1 s: the loop stops after the first resource that ends beyond the
    // budget: ten loads spend it, the eleventh ends past it.
    const int count = 40;
    std::vector<cRenderResModel> many = makeModels(1000, count);
    root->loadingBudget = 0.1f;
    const unsigned long long t1 = cTimer::getPC();
    root->update();
    const double spent = cTimer::getPCDifference(t1, cTimer::getPC());
    const int first = loadedCount(many);
    EXPECT_EQ(first, 11);
    EXPECT_GT(spent, 0.1);
    int updates = 1;
    while (loadedCount(many) < count && updates < 1000) {
        root->update();
        ++updates;
    }
    EXPECT_EQ(loadedCount(many), count);
    EXPECT_EQ(updates, 4);  // 11 + 11 + 11 + 7
    EXPECT_EQ(log.count("Missing File"), 0u);
}

TEST_F(RenderLayerTest, TexturesAreNotReadWhileOption6IsOff) {
    write("tex/t.png", std::string("not a png"));
    write("mats/m.material.xml", kMaterialFile);
    root->setOption(eRenderOption::LoadTextures, 0.0f);
    testsupport::LogCapture log;
    cRenderResTexture texture("tex/t.png");
    cRenderResMaterial material("mats/m.material.xml");
    loadAll();
    EXPECT_TRUE(material.isLoaded());
    EXPECT_FALSE(texture.isLoaded());  // default content, never read
    EXPECT_FALSE(root->hasUnloadedResource());
    EXPECT_EQ(log.count("Heron3D"), 0u) << log.dump();  // an unreadable file was never parsed
    root->setOption(eRenderOption::LoadTextures, 1.0f);
}

TEST_F(RenderLayerTest, ReloadStripsOnlyADirectoryTheNameStartsWith) {
    write("mats/a.material.xml", kMaterialFile);
    root->removeResourcePath(eRenderResourceType::Material, at(""));
    root->addResourcePath(eRenderResourceType::Material, at("ab/"));  // shorter than the name, not its prefix
    root->addResourcePath(eRenderResourceType::Material, at("mats/"));
    cRenderResMaterial material("a.material.xml");
    loadAll();
    ASSERT_TRUE(material.isLoaded());
    material.setUniform("matDiffuseCol", 0, 1, 0, 1, false);
    // The watcher reports the file's path: the directory it starts with is stripped.
    EXPECT_TRUE(root->reloadResource(at("mats/a.material.xml").c_str()));
    float r = 0;
    EXPECT_TRUE(material.getUniform("matDiffuseCol", &r, nullptr, nullptr, nullptr));
    EXPECT_EQ(r, 1.0f);  // read again from the file
    // Three characters off a name that does not start with "ab/" would name a.material.xml.
    EXPECT_FALSE(root->reloadResource(at("xy/a.material.xml").c_str()));
    EXPECT_FALSE(root->reloadResource("other.xml"));
    EXPECT_FALSE(root->reloadResource(nullptr));
}

TEST_F(RenderLayerTest, RendererErrorsReachTheEngineLog) {
    write("mats/bad.material.xml", "<Material><Shader source=");
    testsupport::LogCapture log;
    cRenderResMaterial bad("mats/bad.material.xml");
    loadAll();
    EXPECT_TRUE(bad.isLoaded());  // loaded with default content, not retried
    EXPECT_GE(log.count("Heron3D "), 1u) << log.dump();
    for (const hostlog::Line& l : log.lines()) EXPECT_EQ(l.tag, "game");
}

TEST_F(RenderLayerTest, ForwardingOperations) {
    testsupport::LogCapture log;
    root->setPipelinePreamble("x");
    EXPECT_EQ(log.count("Not supported"), 1u);

    // A statistic reads and resets.
    h3dGetStat(eRenderStat::TriCount, true);
    EXPECT_EQ(root->getStat(eRenderStat::TriCount), 0.0f);

    const int texture = h3dCreateTexture("t1", 32, 32, 1, H3DResFlags::NoTexMipmaps);
    ASSERT_NE(texture, 0);
    root->logResources();
    EXPECT_EQ(log.count("---------- heron3d resources -----------"), 1u);
    EXPECT_EQ(log.count("tex:     4KB t1"), 1u) << log.dump();
    h3dRemoveResource(texture);

    write("m.material.xml", kMaterialFile);
    cRenderResMaterial material("m.material.xml");
    EXPECT_EQ(root->findResource(eRenderResourceType::Texture, "t1"), nullptr);  // not a material
    EXPECT_EQ(root->findResource(eRenderResourceType::Material, "none"), nullptr);
    cRenderResMaterial* found = root->findResource(eRenderResourceType::Material, "m.material.xml");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getHandle(), material.getHandle());
    delete found;

    int raised = 0;
    struct Counter : cWeakPtrBase {
        int* n;
        void on() { ++*n; }
    } counter;
    counter.n = &raised;
    root->windowSizeEvent.addHandler(&counter, &Counter::on);
    root->setWindowSize(800, 480);
    EXPECT_EQ(root->windowWidth, 800u);
    EXPECT_EQ(root->windowHeight, 480u);
    EXPECT_EQ(raised, 1);
}

TEST_F(RenderLayerTest, UnreferencedResourcesAreFreedButNeverShaders) {
    write("m.material.xml", kMaterialFile);
    write("shaders/forward.shader", orvocontent::forwardShader());
    root->addResourcePath(eRenderResourceType::Shader, at("shaders/"));
    int material = 0, shader = 0;
    {
        cRenderResMaterial a("m.material.xml");
        cRenderResMaterial b("m.material.xml");  // shares the resource: two references
        EXPECT_EQ(a.getHandle(), b.getHandle());
        cRenderResShader s("forward.shader");
        material = a.getHandle();
        shader = s.getHandle();
        loadAll();
        EXPECT_EQ(h3dGetResType(material), eRenderResourceType::Material);
    }
    root->update();
    EXPECT_EQ(h3dGetResType(material), 0);  // freed by the release step
    EXPECT_EQ(h3dGetResType(shader), eRenderResourceType::Shader);
    h3dGetError();
}
