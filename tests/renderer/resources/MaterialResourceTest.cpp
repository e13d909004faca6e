// Material resources and the XML wrapper: the XML and JSON readers (flags, samplers and their texture
// flags, uniforms, links), every error leaving a loaded, empty material, link chains that would loop,
// run-time flag, sampler and uniform changes, the element table and cloning.
#include "renderer/resources/ResourceTestSupport.h"

#include "Core/files/JsonDoc.h"
#include "renderer/resources/XMLDoc.h"

#include <cmath>
#include <cstring>

using namespace Heron3D;

namespace {

// A shader whose code uses flag 20, so that turning it on compiles a second program.
const char* const kShader =
    "[[PARAMETERS]]\nfloat4 matDiffuseCol;\nsampler2D albedoMap;\n"
    "[[CONTEXTS]]\ncontext LIGHTING { VertexShader = compile VS; PixelShader = compile FS; }\n"
    "[[VS]]\nattribute vec3 vertPos;\nvoid main() { gl_Position = vec4(vertPos, 1.0); }\n"
    "[[FS]]\nprecision mediump float;\nuniform vec4 matDiffuseCol;\n"
    "void main() {\n#ifdef _F20_GreyAlbedo\n gl_FragColor = vec4(0.5);\n#else\n gl_FragColor = matDiffuseCol;\n"
    "#endif\n}\n";

// Adds two loading paths, XML text and parsed JSON, to the shared GL fixture, together with one
// check for what a failed load must leave behind.
class MaterialTest : public restest::ResourceGLTest {
protected:
    MaterialResource* loadMaterial(const std::string& name, const std::string& text) {
        return loadRes<MaterialResource>(ResourceTypes::Material, name, text);
    }
    MaterialResource* loadJson(const std::string& name, const std::string& text) {
        MaterialResource* mat = add<MaterialResource>(ResourceTypes::Material, name);
        // The parser takes a writable buffer, so it gets a private copy. Both that copy and the
        // document stay in scope until load has finished with the value.
        std::string copy = text;
        JsonDoc doc;
        const JsonValue value = doc.parse(&copy[0], int(copy.size()));
        EXPECT_FALSE(value.isNull()) << doc.getErrorText();
        // The result of load is ignored, because the error cases come through here too and judge
        // the material by its state and its message.
        mat->load(value);
        return mat;
    }
    static void expectEmpty(MaterialResource* mat, const std::string& what) {
        // A failed material still counts as loaded, which keeps it from being loaded a second
        // time. The other checks make sure that nothing read before the error survives.
        EXPECT_TRUE(mat->isLoaded()) << what;
        EXPECT_EQ(mat->getShader(), nullptr) << what;
        EXPECT_EQ(mat->getLink(), nullptr) << what;
        EXPECT_EQ(mat->getCombMask(), 0u) << what;
        EXPECT_TRUE(mat->getSamplers().empty()) << what;
        EXPECT_TRUE(mat->getUniforms().empty()) << what;
        EXPECT_TRUE(mat->getFlagNames().empty()) << what;
    }
};

TEST_F(MaterialTest, XmlFileReadsFlagsShaderSamplersAndUniforms) {
    // The text mixes valid entries with edge cases: a flag number of 0, a second shader, a sampler
    // without a map, a repeated texture in other letter case, and a uniform without attributes.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<!-- a car -->\n"
        "<Material link=\"materials/base.xml\">\n"
        "  <ShaderFlag name=\"_F01_Skinning\"/>\n"
        "  <ShaderFlag name=\"_F00_Invalid\"/>\n"
        "  <ShaderFlag name=\"_F05_Tinted\"></ShaderFlag>\n"
        "  <Shader source=\"shaders/model.shader\"/>\n"
        "  <Shader source=\"shaders/ignored.shader\"/>\n"
        "  <Sampler name=\"albedoMap\" map=\"textures/car.dds\" minLOD=\"2\"/>\n"
        "  <Sampler name=\"envMap\" map=\"textures/env.dds\" mipmaps=\"FALSE\" sRGB=\"True\"/>\n"
        "  <Sampler name=\"noMap\"/>\n"
        "  <Sampler name=\"again\" map=\"TEXTURES/CAR.DDS\" mipmaps=\"0\"/>\n"
        "  <Sampler name=\"mips\" map=\"textures/x.dds\" mipmaps=\"no\" sRGB=\"yes\"/>\n"
        "  <Uniform name=\"matDiffuseCol\" a=\"1\" b=\"0.5\" c=\"0.25\"/>\n"
        "  <Uniform/>\n"
        "</Material>\n";
    MaterialResource* mat = loadMaterial("car.material.xml", xml);
    ASSERT_TRUE(messages(1).empty());

    MaterialResource* base = find<MaterialResource>(ResourceTypes::Material, "materials/base.xml");
    ASSERT_NE(base, nullptr);
    // Reading a link only registers the target under its name. Its own file is loaded separately,
    // so it is still unloaded here.
    EXPECT_FALSE(base->isLoaded());
    EXPECT_EQ(mat->getLink(), base);

    EXPECT_EQ(mat->getFlagNames(), (std::vector<std::string>{"_F01_Skinning", "_F00_Invalid", "_F05_Tinted"}));
    // Flag number n sets bit n - 1: 1 gives bit 0 and 5 gives bit 4, so the mask is 1 + 16 = 17.
    // Number 0 has no bit, yet its name stays in the list.
    EXPECT_EQ(mat->getCombMask(), (1u << 0) | (1u << 4));
    ShaderResource* shader = find<ShaderResource>(ResourceTypes::Shader, "shaders/model.shader");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(mat->getShader(), shader);
    // Only the first Shader element counts in XML. The second is not even registered as a
    // resource.
    EXPECT_EQ(find<ShaderResource>(ResourceTypes::Shader, "shaders/ignored.shader"), nullptr);
    // The material leaves its mask with the shader, which is not loaded yet, so that this
    // combination can be compiled once the code arrives.
    EXPECT_EQ(shader->getPreloadMasks().count(mat->getCombMask()), 1u);

    const auto& s = mat->getSamplers();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].name, "albedoMap");
    EXPECT_EQ(s[0].minLOD, 2);
    ASSERT_NE(s[0].texture, nullptr);
    EXPECT_EQ(s[0].texture->getName(), "textures/car.dds");
    EXPECT_EQ(s[0].texture->getFlags(), 0);
    EXPECT_EQ(s[1].minLOD, -1);
    // The words for off and on are matched without regard to case, as "FALSE" and "True" show.
    EXPECT_EQ(s[1].texture->getFlags(), TextureFlags::NoTexMipmaps | TextureFlags::TexSRGB);
    EXPECT_EQ(s[2].texture, nullptr);
    // A sampler without a texture reports handle 0 instead of failing.
    EXPECT_EQ(mat->getElemParamI(401, 2, 406), 0);
    // Resource names also match without regard to case, so TEXTURES/CAR.DDS finds the first
    // texture. Its mipmaps="0" has no effect, as the flags were fixed when the texture was added.
    EXPECT_EQ(s[3].texture, s[0].texture);   // the same file shares the first one's resource and flags
    EXPECT_EQ(s[4].texture->getFlags(), 0);  // "no" and "yes" are neither off nor on

    const auto& u = mat->getUniforms();
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0].name, "matDiffuseCol");
    EXPECT_FLOAT_EQ(u[0].values[1], 0.5f);
    // The element has no d attribute, and a component left out is 0.
    EXPECT_FLOAT_EQ(u[0].values[3], 0.0f);
    EXPECT_EQ(u[1].name, "");

    // The element table.
    EXPECT_EQ(mat->getElemCount(400), 1);
    EXPECT_EQ(mat->getElemCount(401), 5);
    EXPECT_EQ(mat->getElemCount(402), 2);
    EXPECT_EQ(mat->getElemParamI(400, 0, 403), base->getHandle());
    EXPECT_EQ(mat->getElemParamI(400, 0, 404), shader->getHandle());
    EXPECT_STREQ(mat->getElemParamStr(401, 1, 405), "envMap");
    EXPECT_EQ(mat->getElemParamI(401, 0, 406), s[0].texture->getHandle());
    EXPECT_STREQ(mat->getElemParamStr(402, 0, 407), "matDiffuseCol");
    EXPECT_FLOAT_EQ(mat->getElemParamF(402, 0, 408, 2), 0.25f);
    // The reference taken above points into the material, so the new value shows up in it without
    // fetching the uniforms again.
    mat->setElemParamF(402, 0, 408, 3, 9.0f);
    EXPECT_FLOAT_EQ(u[0].values[3], 9.0f);
    Modules::getError();
    // A uniform has components 0 to 3. Asking for the fifth gives NaN and sets the error flag, and
    // reading that flag clears it for the next check.
    EXPECT_TRUE(std::isnan(mat->getElemParamF(402, 0, 408, 4)));
    EXPECT_TRUE(Modules::getError());
    mat->setElemParamStr(401, 0, 405, "x");
    EXPECT_TRUE(Modules::getError());
    EXPECT_EQ(Modules::getErrorText(), "Invalid elem or param in h3dSetResParamStr");

    // Unloading drops every reference it held.
    const unsigned texRefs = s[0].texture->getInternalRefCount();
    // The pointer is copied out before unload, which empties the sampler list that the reference
    // looks into.
    TextureResource* car = s[0].texture;
    mat->unload();
    // Two samplers share this texture, the first and the fourth, and each held its own reference,
    // so the count falls by 2.
    EXPECT_EQ(car->getInternalRefCount(), texRefs - 2);
    // Reaching a count of 0 does not delete a resource at once, so the shader and the linked
    // material can still be read here.
    EXPECT_EQ(shader->getInternalRefCount(), 0u);
    EXPECT_EQ(base->getInternalRefCount(), 0u);
}

TEST_F(MaterialTest, TexturesAreHiddenFromTheLoaderWhenTexturesAreOff) {
    Modules::config().setOption(EngineOptions::LoadTextures, 0);
    MaterialResource* mat = loadMaterial("m.xml", "<Material><Sampler name=\"a\" map=\"off.dds\"/></Material>");
    TextureResource* tex = mat->getSamplers()[0].texture;
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->getFlags() & ResourceFlags::NoQuery, ResourceFlags::NoQuery);
    // The query lists the resources waiting to be loaded and ends with 0. A loader that walks this
    // list must never be handed the hidden texture.
    for (int i = 0; rm().queryUnloadedResource(i) != 0; ++i) EXPECT_NE(rm().queryUnloadedResource(i), tex->getHandle());
}

TEST_F(MaterialTest, EveryErrorLeavesALoadedEmptyMaterial) {
    // The shader is registered up front, so the lookup after the loop finds it whether or not a
    // failing material got as far as asking for it.
    rm().addResource(ResourceTypes::Shader, "s.shader", 0, false);
    const std::string body = "<Shader source=\"s.shader\"/><Sampler name=\"a\" map=\"t.dds\"/><Uniform name=\"u\"/>";
    // The NUL case passes its length, 10 + 1 + 11 = 22, because a plain literal would end at the
    // zero byte. The root name is compared exactly, so "material" is refused, whereas the self
    // link is found even in capitals.
    const struct {
        std::string name, text, error;
    } cases[] = {
        {"open.xml", "<Material>" + body, "XML parsing error"},
        {"mismatch.xml", "<Material>" + body + "</Materia>", "XML parsing error"},
        {"text.xml", "just some text", "XML parsing error"},
        {"attr.xml", "<Material link=\"x>" + body + "</Material>", "XML parsing error"},
        {"comment.xml", "<!-- only a comment -->", "XML parsing error"},
        {"nul.xml", std::string("<Material>\0</Material>", 22), "XML parsing error"},
        {"pipe.xml", "<Pipeline>" + body + "</Pipeline>", "Not a material resource file"},
        {"lower.xml", "<material>" + body + "</material>", "Not a material resource file"},
        {"self.xml", "<Material link=\"SELF.XML\">" + body + "</Material>",
         "Illegal self link in material, causing infinite link loop"},
    };
    for (const auto& c : cases) {
        MaterialResource* mat = loadMaterial(c.name, c.text);
        // Comparing the whole list demands exactly one error per file. Each call returns only what
        // was logged since the last one, so the cases do not see each other's messages.
        EXPECT_EQ(messages(1), std::vector<std::string>{"Material resource '" + c.name + "': " + c.error}) << c.name;
        expectEmpty(mat, c.name);
        // Loading again is refused because the failed attempt already marked the material as
        // loaded.
        EXPECT_FALSE(mat->load(c.text.data(), int(c.text.size()))) << "loaded once only";
    }
    // Nothing any of them made is held any more.
    EXPECT_EQ(find<ShaderResource>(ResourceTypes::Shader, "s.shader")->getInternalRefCount(), 0u);
    // The texture may never have been created, if the error came before the samplers were read.
    // Both outcomes are accepted so long as no reference is left.
    TextureResource* tex = find<TextureResource>(ResourceTypes::Texture, "t.dds");
    EXPECT_TRUE(tex == nullptr || tex->getInternalRefCount() == 0u);
}

TEST_F(MaterialTest, LinkChainsThatLoopAreRefused) {
    // a -> b -> c; c linking back to a would never end.
    MaterialResource* a = loadMaterial("a.xml", "<Material link=\"b.xml\"/>");
    MaterialResource* b = find<MaterialResource>(ResourceTypes::Material, "b.xml");
    // Loading the first material only registered this one, so it is loaded by hand to extend the
    // chain. The length 24 is that of the literal.
    b->load("<Material link=\"c.xml\"/>", 24);
    MaterialResource* c = find<MaterialResource>(ResourceTypes::Material, "c.xml");
    const std::string back = "<Material link=\"a.xml\"><Uniform name=\"u\"/></Material>";
    c->load(back.data(), int(back.size()));
    EXPECT_EQ(messages(1), std::vector<std::string>{
                               "Material resource 'c.xml': Illegal self link in material, causing infinite link loop"});
    // The loop is found by following the links from the target back to this material. The whole
    // file is refused, its uniform included, while the two links made earlier stay.
    expectEmpty(c, "c");
    EXPECT_EQ(a->getLink(), b);
    EXPECT_EQ(b->getLink(), c);

    // The same through the element setter: refused with the C API error, nothing changed.
    Modules::getError();
    // Taking this link would close the circle a, b, c, a. The setter keeps the old value, here
    // none, and reports through the error flag instead of the log.
    c->setElemParamI(400, 0, 403, a->getHandle());
    EXPECT_TRUE(Modules::getError());
    EXPECT_EQ(Modules::getErrorText(), "Invalid handle in h3dSetResParamI for H3DMatRes::MatLinkI");
    EXPECT_EQ(c->getLink(), nullptr);
    c->setElemParamI(400, 0, 403, c->getHandle());
    EXPECT_TRUE(Modules::getError());
    EXPECT_EQ(c->getLink(), nullptr);
    // A link that does not loop is taken; 0 clears it.
    MaterialResource* d = add<MaterialResource>(ResourceTypes::Material, "d.xml");
    // The new target has not been loaded, which is no obstacle: the check needs only a material
    // handle whose chain does not lead back.
    c->setElemParamI(400, 0, 403, d->getHandle());
    EXPECT_FALSE(Modules::getError());
    EXPECT_EQ(c->getLink(), d);
    c->setElemParamI(400, 0, 403, 0);
    EXPECT_EQ(c->getLink(), nullptr);
}

TEST_F(MaterialTest, ElementSettersCheckTheKindOfHandle) {
    MaterialResource* mat = loadMaterial("m.xml",
                                         "<Material><Shader source=\"s.shader\"/>"
                                         "<Sampler name=\"a\" map=\"t.dds\"/></Material>");
    ShaderResource* shader = mat->getShader();
    TextureResource* tex = mat->getSamplers()[0].texture;
    MaterialResource* other = add<MaterialResource>(ResourceTypes::Material, "other.xml");
    Modules::getError();

    // A handle must resolve to a resource of the right kind, and -1 resolves to none. Zero is
    // refused for a sampler's texture, although it clears the shader and the link. The last row
    // tries to set a name as an integer.
    const struct {
        int elem, param, value;
        const char* error;
    } refused[] = {
        {400, 404, tex->getHandle(), "Invalid handle in h3dSetResParamI for H3DMatRes::MatShaderI"},
        {400, 404, -1, "Invalid handle in h3dSetResParamI for H3DMatRes::MatShaderI"},
        {400, 403, -1, "Invalid handle in h3dSetResParamI for H3DMatRes::MatLinkI"},
        {400, 403, shader->getHandle(), "Invalid handle in h3dSetResParamI for H3DMatRes::MatLinkI"},
        {401, 406, 0, "Invalid handle in h3dSetResParamI for H3DMatRes::SampTexResI"},
        {401, 406, -1, "Invalid handle in h3dSetResParamI for H3DMatRes::SampTexResI"},
        {401, 406, other->getHandle(), "Invalid handle in h3dSetResParamI for H3DMatRes::SampTexResI"},
        {402, 407, 1, "Invalid elem or param in h3dSetResParamI"},
    };
    for (const auto& c : refused) {
        mat->setElemParamI(c.elem, 0, c.param, c.value);
        EXPECT_TRUE(Modules::getError()) << c.elem << "/" << c.param << " = " << c.value;
        EXPECT_EQ(Modules::getErrorText(), c.error);
    }
    // After all the refusals the first values must still be in place, so a setter has to check the
    // handle before it lets go of the old resource.
    EXPECT_EQ(mat->getShader(), shader);
    EXPECT_EQ(mat->getSamplers()[0].texture, tex);

    TextureResource* other2 = add<TextureResource>(ResourceTypes::Texture, "t2.dds");
    mat->setElemParamI(401, 0, 406, other2->getHandle());
    EXPECT_EQ(mat->getSamplers()[0].texture, other2);
    mat->setElemParamI(400, 0, 404, 0);
    EXPECT_EQ(mat->getShader(), nullptr);
    // The shader's handle still resolves after the material dropped it, so it can be assigned
    // again.
    mat->setElemParamI(400, 0, 404, shader->getHandle());
    EXPECT_EQ(mat->getShader(), shader);
    // The loop read, and so cleared, the flag after its last refusal. It would be set here only if
    // one of the accepted calls had failed.
    EXPECT_FALSE(Modules::getError());
}

TEST_F(MaterialTest, JsonMembersInDocumentOrder) {
    const std::string json =
        "ShaderFlag _F02_A = true\n"
        "ShaderFlag _F03_B = false\n"
        "Shader = \"first.shader\"\n"
        "Shader = \"second.shader\"\n"
        "Sampler albedoMap { map = \"t.dds\" minLOD = 2.7 mipmaps = false sRGB = true }\n"
        "Sampler neg { map = \"n.dds\" minLOD = -2.5 }\n"
        "Sampler plain { map = \"p.dds\" }\n"
        "float4 colour = [1, 2, null, 4, 5, 6]\n"
        "float4 short = [7]\n"
        "float4 scalar = 3\n"
        "Unknown = 1\n";
    MaterialResource* mat = loadJson("embedded", json);
    ASSERT_TRUE(messages(1).empty());
    EXPECT_TRUE(mat->isLoaded());
    // A flag set to false is left out of the list altogether, and number 2 alone gives the mask 2.
    EXPECT_EQ(mat->getFlagNames(), std::vector<std::string>{"_F02_A"});
    EXPECT_EQ(mat->getCombMask(), 2u);
    ASSERT_NE(mat->getShader(), nullptr);
    // Members are applied in order, so in JSON the last shader wins, unlike in XML where the first
    // one does. The preload mask goes to that shader.
    EXPECT_EQ(mat->getShader()->getName(), "second.shader");
    EXPECT_EQ(mat->getShader()->getPreloadMasks().count(2u), 1u);

    const auto& s = mat->getSamplers();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].minLOD, 2);
    EXPECT_EQ(s[0].texture->getFlags(), TextureFlags::NoTexMipmaps | TextureFlags::TexSRGB);
    // Fractions are cut towards zero: 2.7 becomes 2 and -2.5 becomes -2, where rounding down would
    // give -3.
    EXPECT_EQ(s[1].minLOD, -2);
    EXPECT_EQ(s[2].minLOD, -1);
    EXPECT_EQ(s[2].texture->getFlags(), 0);

    const auto& u = mat->getUniforms();
    // The unknown member is ignored without an error, which leaves the three float4 entries.
    ASSERT_EQ(u.size(), 3u);
    // The null counts as 0 but keeps its place, so 4 still lands in the last component. The fifth
    // and sixth numbers are dropped.
    const float colour[4] = {1, 2, 0, 4};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(u[0].values[i], colour[i]);
    EXPECT_FLOAT_EQ(u[1].values[0], 7.0f);
    EXPECT_FLOAT_EQ(u[1].values[3], 0.0f);
    // A single number is not an array, so the uniform is kept under its name with all components
    // 0.
    EXPECT_FLOAT_EQ(u[2].values[0], 0.0f);

    // In the first case a shader has been read before the nameless flag fails the load, so it
    // checks that earlier members are undone as well.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"Shader = \"s.shader\"\nShaderFlag = true", "Missing ShaderFlag id"},
        {"Sampler { map = \"x.dds\" }", "Missing Sampler id"},
        {"float4 = [1]", "Missing float4 id"},
    };
    for (const auto& c : cases) {
        MaterialResource* bad = loadJson(std::string("bad") + c.text, c.text);
        EXPECT_EQ(messages(1),
                  std::vector<std::string>{"Material resource 'bad" + std::string(c.text) + "': " + c.error});
        expectEmpty(bad, c.text);
    }
}

TEST_F(MaterialTest, ShaderFlagsChangeAtRunTime) {
    // The shader is loaded before the material, so the material's mask can be compiled while it
    // loads.
    ShaderResource* shader = loadRes<ShaderResource>(ResourceTypes::Shader, "car.shader", kShader);
    MaterialResource* mat = loadMaterial("car.xml",
                                         "<Material><ShaderFlag name=\"_F01_Skinning\"/>"
                                         "<Shader source=\"car.shader\"/></Material>");
    ASSERT_TRUE(messages(1).empty());
    EXPECT_EQ(mat->getCombMask(), 1u);
    // The material's mask was preloaded: flag 1 is not in the code, so the program has combination 0.
    ASSERT_EQ(shader->getPrograms().size(), 1u);
    ASSERT_EQ(shader->getPrograms()[0].combinations.size(), 1u);
    // Masks are reduced to the flags the code mentions. This code knows only flag 20, so mask 1
    // becomes 0 and shares the plain program.
    EXPECT_EQ(shader->getPrograms()[0].combinations[0].combMask, 0u);

    // The grey flag of computer-driven cars, on a clone.
    const ResHandle cloneHandle = rm().cloneResource(*mat, "");
    MaterialResource* grey = static_cast<MaterialResource*>(rm().resolveResHandle(cloneHandle));
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->getName(), "car.xml|" + std::to_string(cloneHandle));
    EXPECT_TRUE(grey->isLoaded());
    EXPECT_EQ(grey->getShader(), shader);
    EXPECT_TRUE(grey->setShaderFlag("_F20_GreyAlbedo", true));
    // Flag 20 is bit 19, added to the bit the clone inherited. The source keeps its mask of 1, so
    // clones do not share their flag lists.
    EXPECT_EQ(grey->getCombMask(), 1u | (1u << 19));
    EXPECT_EQ(mat->getCombMask(), 1u);
    ASSERT_EQ(shader->getPrograms()[0].combinations.size(), 2u);
    // Setting the flag asks the shared shader for the new mask at once. Bit 0 is again dropped, so
    // the second combination is bit 19 alone.
    EXPECT_EQ(shader->getPrograms()[0].combinations[1].combMask, 1u << 19);
    EXPECT_NE(shader->getPrograms()[0].combinations[1].deviceShader, 0u) << joined(messages(1));

    // Same bit under another name: not added; off removes the first name with the bit.
    EXPECT_TRUE(grey->setShaderFlag("_F20_Other", true));
    EXPECT_EQ(grey->getFlagNames(), (std::vector<std::string>{"_F01_Skinning", "_F20_GreyAlbedo"}));
    // Only the number identifies a flag, so a different suffix still removes "_F01_Skinning".
    EXPECT_TRUE(grey->setShaderFlag("_F01_AnySuffix", false));
    EXPECT_EQ(grey->getFlagNames(), std::vector<std::string>{"_F20_GreyAlbedo"});
    EXPECT_EQ(grey->getCombMask(), 1u << 19);
    EXPECT_TRUE(grey->setShaderFlag("_F03_Off", false));  // already off
    // False is kept for names that yield no bit: 0 is below the first flag, 33 does not fit a
    // 32-bit mask, and "Grey" lacks the prefix with the number. Switching off a flag that is
    // already off is a success.
    EXPECT_FALSE(grey->setShaderFlag("_F00_Invalid", true));
    EXPECT_FALSE(grey->setShaderFlag("_F33_Big", true));
    EXPECT_FALSE(grey->setShaderFlag("Grey", true));
    EXPECT_EQ(grey->getFlagNames(), std::vector<std::string>{"_F20_GreyAlbedo"});
}

TEST_F(MaterialTest, SamplersAndUniformsChangeAtRunTime) {
    MaterialResource* mat = loadMaterial("m.xml",
                                         "<Material><Sampler name=\"a\" map=\"a.dds\"/><Sampler name=\"b\"/>"
                                         "<Uniform name=\"u\" a=\"1\"/><Uniform name=\"v\"/></Material>");
    TextureResource* tex = add<TextureResource>(ResourceTypes::Texture, "new.dds");
    // A null texture is refused even though the sampler exists and adding is allowed.
    EXPECT_FALSE(mat->setSampler("a", nullptr, 0, true));
    EXPECT_TRUE(mat->setSampler("b", tex, 3, false));
    EXPECT_EQ(mat->getSamplers()[1].texture, tex);
    EXPECT_EQ(mat->getSamplers()[1].minLOD, 3);
    // The last argument decides what happens to an unknown name: false reports failure, true
    // appends a new sampler.
    EXPECT_FALSE(mat->setSampler("c", tex, 0, false));
    EXPECT_TRUE(mat->setSampler("c", tex, 0, true));
    EXPECT_EQ(mat->getSamplers().size(), 3u);
    // The samplers "b" and "c" each hold their own reference to the same texture.
    EXPECT_EQ(tex->getInternalRefCount(), 2u);

    EXPECT_TRUE(mat->setUniform("v", 1, 2, 3, 4, false));
    EXPECT_FLOAT_EQ(mat->getUniforms()[1].values[3], 4.0f);
    EXPECT_FALSE(mat->setUniform("w", 1, 2, 3, 4, false));
    EXPECT_TRUE(mat->setUniform("w", 5, 6, 7, 8, true));
    EXPECT_EQ(mat->getUniforms().size(), 3u);

    EXPECT_TRUE(mat->removeSampler("b"));
    EXPECT_FALSE(mat->removeSampler("b"));
    ASSERT_EQ(mat->getSamplers().size(), 2u);
    // Removal closes the gap, so "c" moves from index 2 to 1. Indices kept from before a removal
    // may point at another sampler.
    EXPECT_EQ(mat->getSamplers()[1].name, "c");
    EXPECT_EQ(tex->getInternalRefCount(), 1u);
    EXPECT_TRUE(mat->removeUniform("u"));
    EXPECT_EQ(mat->getUniforms()[0].name, "v");

    // A clone counts every texture once more; deleting it gives them back.
    rm().addResourceRef(*mat);
    const ResHandle copy = rm().cloneResource(*mat, "copy.xml");
    ASSERT_NE(copy, 0);
    // One reference comes from the source's sampler "c" and one from its twin in the copy.
    EXPECT_EQ(tex->getInternalRefCount(), 2u);
    rm().removeResource(*rm().resolveResHandle(copy), true);
    // Giving up the user reference does not delete the copy; the release pass does, and the handle
    // then resolves to null. The source survives the same pass through the reference added above,
    // so its hold on the texture remains.
    rm().releaseUnusedResources(ResourceTypes::Material);
    EXPECT_EQ(rm().resolveResHandle(copy), nullptr);
    EXPECT_EQ(tex->getInternalRefCount(), 1u);
}

TEST(XMLDoc, ElementsAttributesAndErrors) {
    XMLDoc doc;
    doc.parseString(
        "<?xml version=\"1.0\"?><!-- c --><Root a=\"1\" b=\"\" A=\"3\">text<Item n=\"x\"/><Other/>"
        "<Item n=\"y\">more</Item></Root>");
    ASSERT_FALSE(doc.hasError());
    XMLNode root = doc.getRootNode();
    EXPECT_STREQ(root.getName(), "Root");
    EXPECT_STREQ(root.getAttribute("a"), "1");
    EXPECT_STREQ(root.getAttribute("A"), "3");
    // The default stands in for a missing attribute only. One that is present but empty returns
    // its empty text.
    EXPECT_STREQ(root.getAttribute("b", "default"), "");
    EXPECT_EQ(root.getAttribute("c", nullptr), nullptr);
    // A null name returns the first attribute, here a.
    EXPECT_STREQ(root.getAttribute(nullptr), "1");
    EXPECT_STREQ(root.getFirstChild().getName(), "Item");  // the text is not an element
    EXPECT_TRUE(root.getFirstChild("item").isEmpty());     // names are exact
    XMLNode item = root.getFirstChild("Item");
    // Without a name the next element of any kind is returned. With one, those in between are
    // passed over, so "Other" is skipped to reach the second Item.
    EXPECT_STREQ(item.getNextSibling().getName(), "Other");
    EXPECT_STREQ(item.getNextSibling("Item").getAttribute("n"), "y");
    EXPECT_TRUE(item.getNextSibling("Item").getNextSibling("Item").isEmpty());
    EXPECT_EQ(root.countChildNodes("Item"), 2);
    EXPECT_EQ(root.countChildNodes(), 3);
    // An empty node answers with further empty nodes and an empty name, so calls can be chained
    // without checking each step.
    EXPECT_TRUE(XMLNode().getFirstChild().isEmpty());
    EXPECT_STREQ(XMLNode().getName(), "");

    for (const char* bad : {"<a><b></a>", "<a", "<a b=1/>", "", "<", "<a></a"}) {
        XMLDoc broken;
        broken.parseString(bad);
        EXPECT_TRUE(broken.hasError() || broken.getRootNode().isEmpty()) << bad;
        // Code that looks only at the root must not see half a tree, so broken input leaves it
        // empty. The empty string counts as broken too.
        EXPECT_TRUE(broken.getRootNode().isEmpty()) << bad;
    }
    XMLDoc mismatch;
    // parseBuffer takes its length from the caller, and 7 covers the whole text, so the error
    // comes from the mismatched end tag and not from a cut.
    mismatch.parseBuffer("<a></b>", 7);
    EXPECT_TRUE(mismatch.hasError());
    EXPECT_STRNE(mismatch.getErrorText(), "");
}

}  // namespace
