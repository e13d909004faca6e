// Shader and code resources on Mesa's GLES: the PARAMETERS and CONTEXTS grammars and their errors,
// flag masks that split context lists and GPU programs, real GLSL compiles (and compile errors reaching
// the log), late includes, preloaded masks, include cycles and recompiling after a context loss.
#include "renderer/resources/ResourceTestSupport.h"

#include "renderer/resources/DefaultTextures.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace Heron3D;

namespace {

// Both matrices feed gl_Position, so they stay active in the linked program and the flags test can
// demand real locations for them. This code names no flag, so the flag mask of a VS + FS program
// comes from the fragment code alone.
const char* const kVertexCode =
    "attribute vec3 vertPos;\n"
    "uniform mat4 viewProjMat;\n"
    "uniform mat4 worldMat;\n"
    "void main() { gl_Position = viewProjMat * worldMat * vec4(vertPos, 1.0); }\n";

// The flag _F05_ uses the diffuse colour and both samplers; without it the program uses none of them.
const char* const kFragmentCode =
    "precision mediump float;\n"
    "uniform vec4 matDiffuseCol;\n"
    "uniform sampler2D albedoMap;\n"
    "uniform samplerCube envMap;\n"
    "void main() {\n"
    "#ifdef _F05_Tinted\n"
    "  gl_FragColor = matDiffuseCol * texture2D(albedoMap, vec2(0.5)) + textureCube(envMap, vec3(1.0));\n"
    "#else\n"
    "  gl_FragColor = vec4(1.0);\n"
    "#endif\n"
    "}\n";

std::string shaderFile(const std::string& contexts, const std::string& extraCode = "") {
    return std::string(
               "Text before the first section is ignored.\n"
               "[[PARAMETERS]]\n"
               "float4 matDiffuseCol <string desc = \"colour\";> = {1.0, 0.5, 0.25, 1.0};\n"
               "float shininess = 0.5; // comment\n"
               "sampler2D albedoMap = sampler_state {\n"
               "  Texture = \"textures/white.png\"; Address = Clamp; Filter = Bilinear; MaxAnisotropy = 3;\n"
               "};\n"
               "/* block\n comment */ samplerCube envMap;\n"
               "[[CONTEXTS]]\n") +
           contexts + "\n[[VS]]\n" + kVertexCode + "[[FS]]\n" + kFragmentCode + extraCode;
}

// The flag here changes a context state and not the GLSL, while _F05_ changes only the GLSL. As
// the two do not overlap, a test can tell which mask was cut to which flags.
const char* const kAmbient =
    "context AMBIENT {\n"
    "  VertexShader = compile VS;\n"
    "  PixelShader = compile FS;\n"
    "#ifdef _F07_Translucent\n"
    "  BlendMode = Blend;\n"
    "#endif\n"
    "}\n";

// Loading a shader only parses it. The tests then drive the later stages by hand: getContextList
// or getContext compiles the CONTEXTS text, and getCombination compiles GLSL. Reading the log also
// consumes it, so the order of errors(), compiles() and messages() calls within a test matters.
class ShaderTest : public restest::ResourceGLTest {
protected:
    // The default textures come after the base set-up and before any shader, because samplers
    // without a texture of their own refer to them. Dropping the log last means that a test's
    // first read holds only its own lines.
    void SetUp() override {
        restest::ResourceGLTest::SetUp();
        createDefaultTextures();
        messages();
    }

    ShaderResource* loadShader(const std::string& name, const std::string& text) {
        return loadRes<ShaderResource>(ResourceTypes::Shader, name, text);
    }
    // The renderer log's error lines since the last call.
    std::vector<std::string> errors() { return messages(1); }
    // Counts the compile announcements since the log was last read. rfind with position 0 matches
    // only at the start of a line. Since the call uses the lines up, tests also call it for that
    // effect alone, to start counting afresh.
    int compiles() {
        int n = 0;
        for (const std::string& line : messages(3)) n += line.rfind("---- COMPILING SHADER", 0) == 0 ? 1 : 0;
        return n;
    }
};

// Reads the parsed parameters twice, through the numbered element interface and through the typed
// lists, so the two views have to agree.
TEST_F(ShaderTest, ParametersDeclareUniformsAndSamplers) {
    ShaderResource* shader = loadShader("s.shader", shaderFile(kAmbient));
    ASSERT_TRUE(errors().empty());
    // Element 601 is the uniforms, with 604 for the name, 605 for the number of components and 606
    // for the default values. Element 600 is the samplers, with 602 for the name and 603 for the
    // handle of the default texture.
    ASSERT_EQ(shader->getElemCount(601), 2);
    EXPECT_STREQ(shader->getElemParamStr(601, 0, 604), "matDiffuseCol");
    EXPECT_EQ(shader->getElemParamI(601, 0, 605), 4);
    const float expect[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(shader->getElemParamF(601, 0, 606, c), expect[c]);
    EXPECT_STREQ(shader->getElemParamStr(601, 1, 604), "shininess");
    EXPECT_EQ(shader->getElemParamI(601, 1, 605), 1);
    EXPECT_FLOAT_EQ(shader->getElemParamF(601, 1, 606, 0), 0.5f);
    // A plain float fills component 0 and leaves the others at 0. They still exist: component 2
    // can be written below although the uniform's size is 1.
    EXPECT_FLOAT_EQ(shader->getElemParamF(601, 1, 606, 1), 0.0f);
    shader->setElemParamF(601, 1, 606, 2, 7.0f);
    EXPECT_FLOAT_EQ(shader->getUniforms()[1].defaultValues[2], 7.0f);

    ASSERT_EQ(shader->getElemCount(600), 2);
    const ShaderSampler& albedo = shader->getSamplers()[0];
    EXPECT_STREQ(shader->getElemParamStr(600, 0, 602), "albedoMap");
    EXPECT_EQ(albedo.type, TextureTypes::Tex2D);
    // Parsing the sampler registers its texture by name but does not load it, so the handle is
    // valid before there is any image data.
    TextureResource* white = find<TextureResource>(ResourceTypes::Texture, "textures/white.png");
    ASSERT_NE(white, nullptr);
    EXPECT_FALSE(white->isLoaded());
    EXPECT_EQ(white->getFlags(), 0);
    EXPECT_EQ(shader->getElemParamI(600, 0, 603), white->getHandle());
    EXPECT_EQ(albedo.texUnit, 0);
    // MaxAnisotropy = 3 lies between two supported steps and is rounded up to 4.
    EXPECT_EQ(albedo.samplerState,
              uint32_t(RDISamplerState::FILTER_BILINEAR | RDISamplerState::ANISO4 | RDISamplerState::ADDR_CLAMP));
    const ShaderSampler& env = shader->getSamplers()[1];
    EXPECT_EQ(env.type, TextureTypes::TexCube);
    EXPECT_EQ(env.texUnit, 1);
    // envMap has no sampler_state block, so this pins the complete default state. It also gets the
    // next free unit and the default texture for its type.
    EXPECT_EQ(env.samplerState, 685u);
    EXPECT_EQ(shader->getElemParamI(600, 1, 603), find<Resource>(ResourceTypes::Texture, "$TexCube")->getHandle());

    // Out of range or unknown: the base errors.
    Modules::getError();
    // Index 2 is one past the last sampler, and 602 is a parameter number used as an element
    // number. The answer is compared as a string, so it has to be an empty string and not null.
    EXPECT_EQ(shader->getElemParamStr(600, 2, 602), std::string());
    EXPECT_TRUE(Modules::getError());
    EXPECT_EQ(shader->getElemCount(602), 0);
    EXPECT_TRUE(Modules::getError());
}

// Covers units given and left open, and how missing or out-of-step sampler settings are filled in.
TEST_F(ShaderTest, SamplerStatesAndUnits) {
    const std::string file =
        "[[PARAMETERS]]\n"
        "sampler2D first;\n"
        "sampler2D second = sampler_state { TexUnit = 0; Filter = None; Address = Wrap; MaxAnisotropy = 100; };\n"
        "sampler3D third = sampler_state { MaxAnisotropy = 1; Filter = Trilinear; };\n"
        "sampler2D fourth = sampler_state { TexUnit = -1; MaxAnisotropy = 8; };\n"
        "[[CONTEXTS]]\n";
    ShaderResource* shader = loadShader("units.shader", file);
    ASSERT_TRUE(errors().empty());
    const auto& s = shader->getSamplers();
    ASSERT_EQ(s.size(), 4u);
    // The explicit unit 0 is taken first; the others take the lowest free units in order.
    EXPECT_EQ(s[0].texUnit, 1);
    EXPECT_EQ(s[1].texUnit, 0);
    EXPECT_EQ(s[2].texUnit, 2);
    // TexUnit = -1 counts as not given, so this sampler queues for a free unit like the others:
    // second holds 0, first gets 1, third gets 2 and fourth gets 3.
    EXPECT_EQ(s[3].texUnit, 3);
    // Without a Texture entry the default texture follows the sampler's type, even when a
    // sampler_state block is present.
    EXPECT_EQ(s[0].defaultTexture, find<TextureResource>(ResourceTypes::Texture, "$Tex2D"));
    EXPECT_EQ(s[2].defaultTexture, find<TextureResource>(ResourceTypes::Texture, "$Tex3D"));
    // 100 is above the highest step and is held at 16. The third sampler names no Address and so
    // keeps the default, Wrap.
    EXPECT_EQ(s[1].samplerState,
              uint32_t(RDISamplerState::FILTER_POINT | RDISamplerState::ANISO16 | RDISamplerState::ADDR_WRAP));
    EXPECT_EQ(s[2].samplerState,
              uint32_t(RDISamplerState::FILTER_TRILINEAR | RDISamplerState::ANISO1 | RDISamplerState::ADDR_WRAP));
    // Only the anisotropy bits are compared, since this sampler leaves Filter and Address at their
    // defaults.
    EXPECT_EQ(s[3].samplerState & RDISamplerState::ANISO_MASK, uint32_t(RDISamplerState::ANISO8));
    // Keywords in any letter case; an empty CONTEXTS section has no contexts.
    ShaderContextList* list = shader->getContextList(0);
    // An empty list and a null one mean different things: null is the answer when the CONTEXTS
    // text fails to compile.
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->contexts.empty());
}

// Each text breaks one rule of the section or PARAMETERS grammar. The shader must report it once,
// drop whatever it had parsed and still count as loaded.
TEST_F(ShaderTest, FileErrorsLeaveALoadedEmptyShader) {
    // There are 12 units, 0 to 11. Thirteen samplers run out of them, and an explicit TexUnit = 12
    // in the cases below is just past the end.
    std::string thirteen = "[[PARAMETERS]]\n";
    for (int i = 0; i < 13; ++i) thirteen += "sampler2D s" + std::to_string(i) + ";\n";
    thirteen += "[[CONTEXTS]]\n";
    const std::string params = "[[PARAMETERS]]\nfloat a;\n";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"[[CONTEXTS]]\ncontext A {}\n", "Missing PARAMETERS section"},
        {"[[PARAMETERS]]\nfloat a;\n", "Missing CONTEXTS section"},
        {"[[PARAMETERS]\n[[CONTEXTS]]\n", "Error in section name"},
        {"[[PARAM\nETERS]]", "Error in section name"},
        {"[[CONTEXTS]]", "Missing PARAMETERS section"},
        {"[[PARAMETERS]][[PARAMETERS]][[CONTEXTS]]", "More than one PARAMETERS section"},
        {params + "[[CONTEXTS]][[CONTEXTS]]", "More than one CONTEXTS section"},
        {thirteen, "PARAMETERS: Too many samplers (not enough texture units available)"},
        {"[[PARAMETERS]]\n\nsampler2D s = sampler_state { TexUnit = 12; };",
         "PARAMETERS: texUnit exceeds limit (line 3)"},
        {"[[PARAMETERS]]\nfloat4 a = 1;", "PARAMETERS: expected '{' (line 2)"},
        {"[[PARAMETERS]]\nfloat4 a = {1, 2;", "PARAMETERS: expected '}' (line 2)"},
        {"[[PARAMETERS]]\nfloat a\n\n", "PARAMETERS: expected ';' (line 4)"},
        {"[[PARAMETERS]]\nfloat = 1;", "PARAMETERS: Invalid identifier (line 2)"},
        {"[[PARAMETERS]]\nfloat a <x = 1;", "PARAMETERS: expected '>' (line 2)"},
        {"[[PARAMETERS]]\nsampler2D s = { };", "PARAMETERS: expected 'sampler_state' (line 2)"},
        {"[[PARAMETERS]]\nsampler2D s = sampler_state ;", "PARAMETERS: expected '{' (line 2)"},
        {"[[PARAMETERS]]\nsampler2D s = sampler_state { Address Clamp; };", "PARAMETERS: expected '=' (line 2)"},
        {"[[PARAMETERS]]\nsampler2D s = sampler_state { Address = Mirror; };",
         "PARAMETERS: invalid enum value (line 2)"},
        {"[[PARAMETERS]]\nsampler2D s = sampler_state { Filter = Cubic; };", "PARAMETERS: invalid enum value (line 2)"},
        {"[[PARAMETERS]]\nsampler2D s = sampler_state { Colour = 1; };", "PARAMETERS: unexpected token (line 2)"},
        {"[[PARAMETERS]]\nsampler2D s = sampler_state { Texture = t;\n", "PARAMETERS: expected '}' (line 3)"},
        {"[[PARAMETERS]]\nfloat a;\nint b;", "PARAMETERS: unexpected token (line 3)"},
        {"[[PARAMETERS]]\n/* open", "PARAMETERS: Expected */"},
        {params + "[[CONTEXTS]]\n/* open", "CONTEXTS: Expected */"},
    };
    for (const auto& c : cases) {
        ShaderResource* shader = loadShader("bad.shader", c.text);
        const std::vector<std::string> lines = errors();
        // Comparing the whole list also shows that parsing stops at the first error and no
        // follow-up messages appear.
        EXPECT_EQ(lines, std::vector<std::string>{"Shader resource 'bad.shader': " + c.error}) << c.text;
        EXPECT_TRUE(shader->isLoaded());
        // Parts that were read correctly before the error go as well. With "float a;" followed by
        // "int b;", the uniform a was already parsed, yet the count is 0.
        EXPECT_EQ(shader->getElemCount(600), 0) << c.text;
        EXPECT_EQ(shader->getElemCount(601), 0) << c.text;
        EXPECT_EQ(shader->getCodeSectionCount(), 0u) << c.text;
        // The next case loads its text under the same name, so this one is unloaded first.
        shader->unload();
    }
}

// First a file with good contexts, then one broken context at a time. The good text mixes letter
// cases to show that keywords and bool values ignore case.
TEST_F(ShaderTest, ContextStatesAndTheirErrors) {
    const std::string good =
        "context A <string x = \"y\";> {\n"
        "  ZWriteEnable = false; ZEnable = FALSE; ZFunc = Greater; BlendMode = AddBlended;\n"
        "  CullMode = None; AlphaToCoverage = 1; VertexShader = compile VS; PixelShader = compile FS;\n"
        "}\n"
        "CONTEXT B { alphatocoverage = 0; vertexshader = compile VS; pixelshader = compile FS; }\n";
    ShaderResource* shader = loadShader("ctx.shader", shaderFile(good));
    ShaderContext* a = shader->getContext("A", 0);
    ASSERT_NE(a, nullptr) << restest::ResourceGLTest::joined(errors());
    EXPECT_FALSE(a->zWriteEnable);
    EXPECT_FALSE(a->zEnable);
    EXPECT_EQ(a->zFunc, ShaderTestModes::Greater);
    EXPECT_EQ(a->blendMode, ShaderBlendModes::AddBlended);
    EXPECT_EQ(a->cullMode, ShaderCullModes::None);
    EXPECT_TRUE(a->alphaToCoverage);
    ShaderContext* b = shader->getContext("B", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->alphaToCoverage);
    // States that B leaves out take the defaults and do not carry over from A, which switched
    // depth testing off and set a blend mode.
    EXPECT_TRUE(b->zEnable);
    EXPECT_EQ(b->blendMode, ShaderBlendModes::Replace);
    // The same pair of code sections shares one program.
    EXPECT_EQ(a->programIndex, b->programIndex);
    EXPECT_EQ(shader->getPrograms().size(), 1u);
    EXPECT_EQ(shader->getContext("C", 0), nullptr);

    // The bool values differ by state: AlphaToCoverage accepts 0 and 1, while ZEnable = 1 is an
    // error. A missing shader section is found only after the grammar has passed, so those
    // messages name the context and have no line.
    const struct {
        std::string contexts;
        std::string error;
    } cases[] = {
        {"context A { AlphaToCoverage = maybe; }", "CONTEXTS: invalid bool value (line 2)"},
        {"context A { ZEnable = 1; }", "CONTEXTS: invalid bool value (line 2)"},
        {"context A { ZFunc = Never; }", "CONTEXTS: invalid enum value (line 2)"},
        {"context A { CullMode Back; }", "CONTEXTS: expected '=' (line 2)"},
        {"context A { VertexShader = VS; }", "CONTEXTS: expected '= compile' (line 2)"},
        {"context A { VertexShader = compile ; }", "CONTEXTS: Invalid name (line 2)"},
        {"context A { Stencil = 1; }", "CONTEXTS: unexpected token (line 2)"},
        {"context A { CullMode = Back }", "CONTEXTS: expected ';' (line 2)"},
        {"context A\n {\n CullMode = Back;\n", "CONTEXTS: expected '}' (line 6)"},
        {"context { }", "CONTEXTS: Invalid identifier (line 2)"},
        {"context A <x { }", "CONTEXTS: expected '>' (line 3)"},  // seeks '>' to the text's end
        {"context A ;", "CONTEXTS: expected '{' (line 2)"},
        {"pass A { }", "CONTEXTS: unexpected token (line 2)"},
        {"context A { VertexShader = compile VS_MISSING; PixelShader = compile FS; }",
         "CONTEXTS: Vertex shader referenced by context 'A' not found"},
        {"context A { VertexShader = compile VS; }", "CONTEXTS: Pixel shader referenced by context 'A' not found"},
        {"#else\ncontext A { }", "CONTEXTS preprocess error: unexpected #else"},
    };
    for (const auto& c : cases) {
        ShaderResource* bad = loadShader("bad.shader", shaderFile(c.contexts));
        ASSERT_TRUE(errors().empty()) << c.contexts;  // contexts are compiled only when asked for
        // This request compiles the CONTEXTS text for the first time, and null reports the
        // failure. The error line must therefore be read after it.
        EXPECT_EQ(bad->getContextList(0), nullptr) << c.contexts;
        EXPECT_EQ(errors(), std::vector<std::string>{"Shader resource 'bad.shader': " + c.error}) << c.contexts;
        // The failure reset the resource: still loaded, nothing left.
        EXPECT_TRUE(bad->isLoaded());
        EXPECT_EQ(bad->getElemCount(600), 0);
        EXPECT_TRUE(bad->getContextLists().empty());
        EXPECT_TRUE(bad->getPrograms().empty());
        // This lookup must also log nothing, because the next case begins by requiring an empty
        // error log.
        EXPECT_EQ(bad->getContext("A", 0), nullptr);
        bad->unload();
    }
}

// Flag n is bit n - 1 of a mask. A requested mask is cut down twice, to the flags CONTEXTS uses
// for the context list and to the flags the program's code uses for the combination, so requests
// that differ only in unused bits share their results.
TEST_F(ShaderTest, FlagsSplitContextListsAndCombinations) {
    ShaderResource* shader = loadShader("flags.shader", shaderFile(kAmbient));
    // Only _F07_ counts here. The _F05_ in the fragment code belongs to the program's mask.
    EXPECT_EQ(shader->getContextFlagsMask(), 1u << 6);
    // Flag names in the CONTEXTS text are cut to "_Fnn_".
    EXPECT_NE(shader->getContextsText().find("#ifdef _F07_\n"), std::string::npos);
    EXPECT_EQ(shader->getContextsText().find("Translucent"), std::string::npos);

    // Flag 5 is used only by the code, flag 7 only by CONTEXTS: a mask of bits 4 and 6 (and an unused
    // bit 0) gives a context list of bit 6 and a combination of bit 4.
    const uint32_t mask = (1u << 4) | (1u << 6) | 1u;
    ShaderContextList* list = shader->getContextList(mask);
    ASSERT_NE(list, nullptr) << joined(errors());
    // The request is 16 + 64 + 1 = 81, and 81 & 64 leaves 64.
    EXPECT_EQ(list->combMask, 1u << 6);
    ASSERT_EQ(list->contexts.size(), 1u);
    EXPECT_EQ(list->contexts[0].blendMode, ShaderBlendModes::Blend);
    // Mask 0 needs a context list of its own, which makes the second one counted below.
    EXPECT_EQ(shader->getContext("AMBIENT", 0)->blendMode, ShaderBlendModes::Replace);
    EXPECT_EQ(shader->getContextLists().size(), 2u);
    EXPECT_EQ(shader->getContextList(1u << 6), list);  // the same list again

    const ShaderProgram& program = shader->getPrograms()[0];
    EXPECT_TRUE(program.compiled);
    EXPECT_EQ(program.flagMask, 1u << 4);
    // Empties the log so that the exact comparison below sees only the compile that follows.
    compiles();
    ShaderCombination* tinted = shader->getCombination(list->contexts[0], mask);
    ASSERT_NE(tinted, nullptr);
    EXPECT_EQ(tinted->combMask, 1u << 4);
    // The streamed errors() runs only if the assertion fails, so on success the log is still
    // unread for the next check.
    ASSERT_NE(tinted->deviceShader, 0u) << joined(errors());
    // The number in brackets is the cut mask, 81 & 16 = 16, and not the mask that was asked for.
    EXPECT_EQ(messages(3), std::vector<std::string>{"---- COMPILING SHADER flags.shader@VS+FS[16] ----"});
    // The tinted program uses both samplers and the colour; the plain one none of them.
    ASSERT_EQ(tinted->customSamplerLocs.size(), 2u);
    // The location lists have one entry for each declared sampler or uniform, in the order of
    // PARAMETERS, with -1 where the linked program does not use it. Positions therefore match
    // getSamplers() and getUniforms().
    EXPECT_GE(tinted->customSamplerLocs[0], 0);
    EXPECT_GE(tinted->customSamplerLocs[1], 0);
    ASSERT_EQ(tinted->customUniformLocs.size(), 2u);
    EXPECT_GE(tinted->customUniformLocs[0], 0);
    EXPECT_EQ(tinted->customUniformLocs[1], -1);  // shininess is not in the code
    EXPECT_GE(tinted->uni_worldMat, 0);
    EXPECT_GE(tinted->uni_viewProjMat, 0);
    EXPECT_EQ(tinted->uni_olayColor, -1);
    // Each found sampler points at its unit.
    const GLuint program0 = device->getShader(tinted->deviceShader)->glProgramName;
    // The second sampler is the telling one: its unit is 1, while 0 is what GL gives a sampler
    // uniform nobody has set. Starting from -1 exposes a query that wrote nothing.
    GLint unit = -1;
    glGetUniformiv(program0, tinted->customSamplerLocs[1], &unit);
    EXPECT_EQ(unit, 1);

    ShaderCombination* plain = shader->getCombination(list->contexts[0], 1u << 6);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->combMask, 0u);
    EXPECT_NE(plain->deviceShader, 0u);
    EXPECT_EQ(plain->customSamplerLocs, (std::vector<int>{-1, -1}));
    // Asking again compiles nothing; combinations handed out stay where they are.
    compiles();
    // Mask 16 and the earlier 81 both cut to 16, so the same combination comes back.
    EXPECT_EQ(shader->getCombination(list->contexts[0], 1u << 4), tinted);
    EXPECT_EQ(compiles(), 0);
}

// The BROKEN section exists, so the context itself compiles and only the GLSL step fails.
TEST_F(ShaderTest, CompileErrorsReachTheLogAndAreTriedOnce) {
    const std::string file =
        shaderFile("context A { VertexShader = compile VS; PixelShader = compile BROKEN; }",
                   "[[BROKEN]]\nprecision mediump float;\nvoid main() { gl_FragColor = vec4(undefinedThing); }\n");
    ShaderResource* shader = loadShader("broken.shader", file);
    // The dumps go to the working directory (the test's own, which it never changes).
    std::remove("shdDumpFS.txt");
    // Leftover dumps from an earlier run would let the checks below pass without a new dump.
    std::remove("shdDumpVS.txt");
    Modules::config().setOption(EngineOptions::DumpFailedShaders, 1);

    ShaderContext* context = shader->getContext("A", 0);
    ASSERT_NE(context, nullptr);
    ShaderCombination* comb = shader->getCombination(*context, 0);
    // Reading the log consumes it, so the lines are kept for the several checks that follow.
    const std::vector<std::string> lines = errors();
    ASSERT_NE(comb, nullptr);
    // A failed compile still yields a combination, with device shader 0. That kept entry is what
    // stops a second attempt. A null combination means something else: the program is still
    // waiting for an include.
    EXPECT_EQ(comb->deviceShader, 0u);
    ASSERT_EQ(lines.size(), 2u) << joined(lines);
    EXPECT_EQ(lines[0], "Shader resource 'broken.shader': Failed to compile shader program: VS + BROKEN (comb 0)");
    EXPECT_EQ(lines[1].rfind("Shader resource 'broken.shader': ShaderLog: [Fragment Shader]", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("undefinedThing"), std::string::npos) << lines[1];  // Mesa's own words

    std::ifstream fs("shdDumpFS.txt", std::ios::binary);
    std::stringstream dumped;
    dumped << fs.rdbuf();
    EXPECT_NE(dumped.str().find("vec4(undefinedThing)"), std::string::npos);
    std::ifstream vs("shdDumpVS.txt", std::ios::binary);
    EXPECT_TRUE(vs.good());
    // Both streams are closed before the files are removed, as some platforms refuse to delete an
    // open file.
    fs.close();
    vs.close();
    std::remove("shdDumpFS.txt");
    std::remove("shdDumpVS.txt");

    // A broken combination is not compiled again.
    EXPECT_EQ(shader->getCombination(*context, 0), comb);
    EXPECT_TRUE(errors().empty());
}

// Loading the shader registers the include by name without its text. Later the include's own load
// finishes the waiting program, with no further call on the shader.
TEST_F(ShaderTest, LateIncludesCompileWhenTheyArrive) {
    const std::string file = shaderFile("context A { VertexShader = compile VS; PixelShader = compile FSI; }",
                                        "[[FSI]]\nprecision mediump float;\n#include \"lib/colour.glsl\"\n"
                                        "void main() { gl_FragColor = colour(); }\n");
    ShaderResource* shader = loadShader("late.shader", file);
    CodeResource* lib = find<CodeResource>(ResourceTypes::Code, "lib/colour.glsl");
    ASSERT_NE(lib, nullptr);
    EXPECT_FALSE(lib->isLoaded());

    // The context is there; its program waits for the include.
    const uint32_t mask = 1u << 8;
    shader->preLoadCombination(mask);
    ShaderContext* context = shader->getContext("A", mask);
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(shader->getPrograms()[0].compiled);
    // Null here means not yet possible, and nothing is compiled. The preloaded mask is remembered
    // meanwhile.
    EXPECT_EQ(shader->getCombination(*context, mask), nullptr);
    EXPECT_EQ(shader->getPreloadMasks().count(mask), 1u);

    const std::string libText =
        "vec4 colour() {\n#ifdef _F09_Red\n return vec4(1.0, 0.0, 0.0, 1.0);\n#else\n return vec4(0.0);\n#endif\n}\n";
    // This single call supplies the text, links the program and builds the remembered mask.
    lib->load(libText.data(), int(libText.size()));
    ASSERT_TRUE(errors().empty());
    const ShaderProgram& program = shader->getPrograms()[0];
    EXPECT_TRUE(program.compiled);
    EXPECT_EQ(program.flagMask, 1u << 8);        // the include's flag counts for the program
    ASSERT_EQ(program.combinations.size(), 1u);  // the preloaded mask, built by the include's load
    EXPECT_EQ(program.combinations[0].combMask, mask);
    EXPECT_NE(program.combinations[0].deviceShader, 0u);
    // The same address shows that the request found the combination already built and did not add
    // another.
    EXPECT_EQ(shader->getCombination(*context, mask), &program.combinations[0]);
}

// A mask can be preloaded while the shader has no text at all. It then waits through the load
// until a context list creates the program it applies to.
TEST_F(ShaderTest, MasksPreloadedBeforeLoadingCompileWithTheFirstContextList) {
    ShaderResource* shader = add<ShaderResource>(ResourceTypes::Shader, "pre.shader");
    shader->preLoadCombination(1u << 4);
    const std::string text = shaderFile(kAmbient);
    shader->load(text.data(), int(text.size()));
    EXPECT_TRUE(shader->getPrograms().empty());  // nothing compiled at load
    ASSERT_NE(shader->getContextList(0), nullptr);
    const ShaderProgram& program = shader->getPrograms()[0];
    ASSERT_EQ(program.combinations.size(), 1u);
    EXPECT_EQ(program.combinations[0].combMask, 1u << 4);
    EXPECT_NE(program.combinations[0].deviceShader, 0u);
    // Unloading keeps the preloaded masks.
    shader->unload();
    EXPECT_EQ(shader->getPreloadMasks().count(1u << 4), 1u);
}

// The file works only with the preambles in place: context B exists only if CTX_B is defined, and
// the fragment code has neither a precision nor PREAMBLE_COLOUR of its own. The settings are
// static members, so they apply to the class and not to one shader.
TEST_F(ShaderTest, PreamblesAndIncludeCodeGoInFront) {
    CodeResource* common = loadRes<CodeResource>(ResourceTypes::Code, "common.glsl", "// common\n");
    ShaderResource::_includeCode = common->getHandle();
    ShaderResource::_fragPreamble = "precision mediump float;\n#define PREAMBLE_COLOUR vec4(0.5)\n";
    ShaderResource::_ctxPreamble = "#define CTX_B\n";
    const std::string file =
        "[[PARAMETERS]]\n[[CONTEXTS]]\n"
        "#ifdef CTX_B\ncontext B { VertexShader = compile VS; PixelShader = compile FS; }\n#endif\n"
        "[[VS]]\n" +
        std::string(kVertexCode) + "[[FS]]\nvoid main() { gl_FragColor = PREAMBLE_COLOUR; }\n";
    ShaderResource* shader = loadShader("pre.shader", file);
    ShaderContext* context = shader->getContext("B", 0);
    ASSERT_NE(context, nullptr) << joined(errors());
    ShaderCombination* comb = shader->getCombination(*context, 0);
    ASSERT_NE(comb, nullptr);
    EXPECT_NE(comb->deviceShader, 0u) << joined(errors());
    // Handles 0 and -1 name no include code.
    ShaderResource::_includeCode = -1;
    // The combinations are compiled again with the changed setting. The context pointer is used
    // afterwards, so reupload must leave the context lists in place, while the combination is
    // fetched anew.
    shader->reupload();
    EXPECT_NE(shader->getCombination(*context, 0)->deviceShader, 0u);
}

// The two requests cut to masks 16 and 0, so the program has two combinations to rebuild.
TEST_F(ShaderTest, ReuploadAfterAContextLossRebuildsEveryCombination) {
    ShaderResource* shader = loadShader("re.shader", shaderFile(kAmbient));
    ShaderContextList* list = shader->getContextList(1u << 6);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(shader->getCombination(list->contexts[0], 1u << 4), nullptr);
    ASSERT_NE(shader->getCombination(list->contexts[0], 0), nullptr);

    // Here context is the fixture's GL context. The order matters: the new GL context comes first,
    // then the device is told that its old objects are gone, and only then can the shader create
    // programs again.
    ASSERT_TRUE(context.recreate());
    device->handleContextReset();
    EXPECT_TRUE(shader->reupload());
    const ShaderProgram& program = shader->getPrograms()[0];
    // Still two: reupload refills the existing combinations and adds none. The location lists
    // below likewise keep one entry per parameter and do not grow.
    ASSERT_EQ(program.combinations.size(), 2u);
    for (const ShaderCombination& comb : program.combinations) {
        ASSERT_NE(device->getShader(comb.deviceShader), nullptr);
        EXPECT_NE(device->getShader(comb.deviceShader)->glProgramName, 0u);
        EXPECT_EQ(comb.customSamplerLocs.size(), 2u);
        EXPECT_EQ(comb.customUniformLocs.size(), 2u);
    }
    // The first combination is the tinted one, which uses both samplers, so its locations were
    // looked up again in the new program.
    EXPECT_GE(program.combinations[0].customSamplerLocs[0], 0);
    EXPECT_TRUE(errors().empty());
}

// A valid name is "_F", two digits from 01 to 32 and a closing underscore, in exactly that letter
// case; what follows is ignored. Anything else gives 0, so _F20_ is bit 19 and _F33_ is no flag.
TEST(ShaderFlags, FlagMasksFromNames) {
    const struct {
        const char* name;
        uint32_t mask;
    } cases[] = {
        {"_F01_Skinning", 1u}, {"_F20_GreyAlbedo", 1u << 19},
        {"_F32_", 1u << 31},   {"_F01_", 1u},
        {"_F00_Zero", 0},      {"_F33_Big", 0},
        {"_F1_X", 0},          {"_F01", 0},
        {"F01_X", 0},          {"_f01_X", 0},
        {"_F0a_X", 0},         {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ShaderResource::getFlagMask(c.name), c.mask) << c.name;
    // The masks are combined with OR: 1 | 4 | 0 | 1 = 5. Adding them would count _F01_ twice and
    // give 6.
    EXPECT_EQ(ShaderResource::calcCombMask({"_F01_A", "_F03_B", "_F00_C", "_F01_D"}), 5u);
}

// Follows one code resource from parsing through linking to cloning, with flags and includes both
// inside and outside comments.
TEST_F(ShaderTest, CodeResourcesTrackIncludesAndFlags) {
    CodeResource* code = loadRes<CodeResource>(ResourceTypes::Code, "main.glsl",
                                               "A\n#include \"inc.glsl\"\nB _F03_Fog C\n"
                                               "// #include \"no\" _F04_InComment\n/* _F05_X */ #if defined(_F06_Y)\n");
    ASSERT_TRUE(errors().empty());
    // Only _F03_ and _F06_ count, 4 + 32 = 36. Names inside comments add nothing and keep their
    // full text, while the counted ones are cut to their short form.
    EXPECT_EQ(code->getFlagMask(), (1u << 2) | (1u << 5));
    EXPECT_EQ(code->getCode(), "A\n\nB _F03_ C\n// #include \"no\" _F04_InComment\n/* _F05_X */ #if defined(_F06_)\n");
    ASSERT_EQ(code->getIncludes().size(), 1u);
    // The directive is taken out but its line end stays. Position 2 is the offset just after "A"
    // and its line end, where the include's text goes in later.
    EXPECT_EQ(code->getIncludes()[0].position, 2u);
    EXPECT_EQ(find<CodeResource>(ResourceTypes::Code, "no"), nullptr);
    CodeResource* inc = find<CodeResource>(ResourceTypes::Code, "inc.glsl");
    ASSERT_NE(inc, nullptr);
    uint32_t mask = 0;
    // Linking fails while an include has no text. assembleCode still answers, leaving that include
    // out.
    EXPECT_FALSE(code->tryLinking(&mask));  // the include is not loaded
    EXPECT_EQ(code->assembleCode().find("INC"), std::string::npos);
    inc->load("INC\n", 4);
    mask = 0;
    EXPECT_TRUE(code->tryLinking(&mask));
    // "INC" brings its own line end and the directive's line end is still there, hence the empty
    // line after it.
    EXPECT_EQ(code->assembleCode(),
              "A\nINC\n\nB _F03_ C\n// #include \"no\" _F04_InComment\n/* _F05_X */ #if defined(_F06_)\n");
    EXPECT_TRUE(code->hasDependency(inc));
    EXPECT_FALSE(inc->hasDependency(code));

    // A clone shares the includes, counted once more.
    const unsigned refs = inc->getInternalRefCount();
    // The count is compared with its value just before the copy, so the test does not depend on
    // how many references already exist.
    const ResHandle copy = rm().cloneResource(*code, "");
    ASSERT_NE(copy, 0);
    EXPECT_EQ(inc->getInternalRefCount(), refs + 1);
    EXPECT_EQ(static_cast<CodeResource*>(rm().resolveResHandle(copy))->assembleCode(), code->assembleCode());

    CodeResource* bad = loadRes<CodeResource>(ResourceTypes::Code, "bad.glsl", "x\n#include inc.glsl\n");
    EXPECT_EQ(errors(), std::vector<std::string>{"Code resource 'bad.glsl': Invalid #include syntax"});
    EXPECT_TRUE(bad->isLoaded());
    // As with shaders, a syntax error empties the resource but leaves it loaded: the "x" line
    // before the bad directive is gone too.
    EXPECT_TRUE(bad->getCode().empty());
    EXPECT_TRUE(bad->getIncludes().empty());
}

// A cycle can close only when its last member gets its text. Loading a merely registers b, and c
// may include a because b is still empty at that point.
TEST_F(ShaderTest, IncludeCyclesAreRefused) {
    CodeResource* a = loadRes<CodeResource>(ResourceTypes::Code, "a.glsl", "a1\n#include \"b.glsl\"\na2\n");
    CodeResource* b = find<CodeResource>(ResourceTypes::Code, "b.glsl");
    ASSERT_NE(b, nullptr);
    CodeResource* c = loadRes<CodeResource>(ResourceTypes::Code, "c.glsl", "c\n#include \"a.glsl\"\n");
    // b closes the cycle a -> b -> c -> a.
    const std::string bText = "b\n#include \"c.glsl\"\n";
    b->load(bText.data(), int(bText.size()));
    EXPECT_EQ(errors(), std::vector<std::string>{"Code resource 'b.glsl': Cyclic #include of 'c.glsl'"});
    EXPECT_TRUE(b->getIncludes().empty());
    // Dependencies are followed through other resources: c reaches b by way of a. The refused b
    // keeps no includes, so the way back is cut.
    EXPECT_TRUE(c->hasDependency(b));
    EXPECT_FALSE(b->hasDependency(c));
    uint32_t mask = 0;
    // b counts as loaded although it is empty, so a still links and b adds nothing to the text.
    EXPECT_TRUE(a->tryLinking(&mask));
    EXPECT_EQ(a->assembleCode(), "a1\n\na2\n");
    // c's own line, then a's assembled text, then the line end left by c's directive.
    EXPECT_EQ(c->assembleCode(), "c\na1\n\na2\n\n");

    // The resource is registered under its name before its text is parsed, so the include finds
    // the resource itself.
    CodeResource* self = loadRes<CodeResource>(ResourceTypes::Code, "self.glsl", "#include \"self.glsl\"\n");
    EXPECT_EQ(errors(), std::vector<std::string>{"Code resource 'self.glsl': Cyclic #include of 'self.glsl'"});
    EXPECT_EQ(self->assembleCode(), "");
}

}  // namespace
