// Shader materials: the description reader alone (no GL), then building,
// logging and reloading programs on Mesa.
#include "gui/gles2/GuiGLFixture.h"
#include "support/LogCapture.h"

#include <cstring>

using namespace Orvo;

namespace {

sGuiShaderDescription parse(const std::string& text) {
    return cGuiShaderGLES20::parseDescription(text.c_str(), static_cast<unsigned>(text.size()));
}

TEST(GuiShaderDescription, BlendingAndSourcesAsTheTextSays) {
    struct Case {
        const char* text;
        bool blend;
        GLenum src, dst;
    };
    // No AlphaBlend table means blending on with the default factors, while a table switches
    // blending off unless enabled is the boolean true, so 1 and "true" do not count. A factor left
    // out keeps its default, but an unknown or empty name becomes GL_ZERO. Keys may be bare or
    // quoted, with = or : after them.
    const Case cases[] = {
        {"{}", true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},  // no AlphaBlend: the defaults
        {"{ AlphaBlend = {} }", false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"{ AlphaBlend = { enabled = true } }", true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"{ AlphaBlend = { enabled = false, src = \"one\" } }", false, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {"{ AlphaBlend = { enabled = 1 } }", false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},       // not a boolean
        {"{ AlphaBlend = { enabled = \"true\" } }", false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},  // a string
        {"{ AlphaBlend: { enabled: true, src: \"SRC_ALPHA\", dst: \"One\" } }", true, GL_SRC_ALPHA, GL_ONE},
        {"{ AlphaBlend = { enabled = true, src = \"bogus\", dst = \"\" } }", true, GL_ZERO, GL_ZERO},
        {"{ \"AlphaBlend\": { \"enabled\": true, \"src\": \"dst_color\", \"dst\": \"zero\" } }", true,
         GL_DST_COLOR, GL_ZERO},
    };
    for (const Case& c : cases) {
        const sGuiShaderDescription d = parse(c.text);
        EXPECT_TRUE(d.parsed) << c.text;
        EXPECT_EQ(d.blend, c.blend) << c.text;
        EXPECT_EQ(d.src, c.src) << c.text;
        EXPECT_EQ(d.dst, c.dst) << c.text;
        EXPECT_FALSE(d.hasVertex || d.hasFragment) << c.text;
    }
}

TEST(GuiShaderDescription, BlendFactorNamesIgnoreCase) {
    struct Case {
        const char* name;
        GLenum factor;
    };
    // Letter case is the one freedom: a trailing space makes "src_alpha " a different name. Names
    // that are not known give GL_ZERO instead of a default factor, and null is accepted as well.
    const Case cases[] = {
        {"zero", GL_ZERO},
        {"ONE", GL_ONE},
        {"src_color", GL_SRC_COLOR},
        {"One_Minus_Src_Color", GL_ONE_MINUS_SRC_COLOR},
        {"SRC_ALPHA", GL_SRC_ALPHA},
        {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
        {"dst_color", GL_DST_COLOR},
        {"one_minus_dst_color", GL_ONE_MINUS_DST_COLOR},
        {"dst_alpha", GL_ZERO},  // not in the list
        {"src_alpha ", GL_ZERO},
        {"", GL_ZERO},
        {nullptr, GL_ZERO},
    };
    for (const Case& c : cases) EXPECT_EQ(cGuiShaderGLES20::parseBlendFunc(c.name), c.factor) << (c.name ? c.name : "null");
}

TEST(GuiShaderDescription, VerbatimSourcesAndTheGeneratedMaterials) {
    // One source is a verbatim string with real line breaks and the other an ordinary string; both
    // must come out without their delimiters.
    const sGuiShaderDescription d = parse("{ VertexShader = @\"void main() {\n  gl_Position = vec4(0.0);\n}\"@\n"
                                          "FragmentShader = \"void main() {}\" }");
    ASSERT_TRUE(d.parsed);
    EXPECT_TRUE(d.hasVertex && d.hasFragment);
    EXPECT_EQ(d.vertex, "void main() {\n  gl_Position = vec4(0.0);\n}");
    EXPECT_EQ(d.fragment, "void main() {}");

    struct Case {
        std::string text;
        GLenum src, dst;
    };
    const Case cases[] = {
        {guicontent::defaultMaterial(), GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {guicontent::premulMaterial(), GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {guicontent::particleMaterial(), GL_SRC_ALPHA, GL_ONE},
    };
    for (const Case& c : cases) {
        const sGuiShaderDescription m = parse(c.text);
        ASSERT_TRUE(m.parsed);
        EXPECT_TRUE(m.blend);
        EXPECT_EQ(m.src, c.src);
        EXPECT_EQ(m.dst, c.dst);
        // The names matter: loading ties aTexCoord0 to attribute 3 and uSampler0 to unit 0, as the
        // sampler test further down checks.
        EXPECT_NE(m.vertex.find("aTexCoord0"), std::string::npos);
        EXPECT_NE(m.fragment.find("uSampler0"), std::string::npos);
    }
}

TEST(GuiShaderDescription, TextsThatAreNoDescription) {
    // A table cut off after its key, an unclosed list, a stray brace and an empty text. The parsed
    // flag keeps them apart from "{}", which is a valid description made of defaults.
    for (const char* text : {"{ AlphaBlend = ", "[1, 2", "}", ""}) {
        const sGuiShaderDescription d = parse(text);
        EXPECT_FALSE(d.parsed) << text;
    }
    // The claimed length of 10 must not lead the reader to touch a null pointer.
    EXPECT_FALSE(cGuiShaderGLES20::parseDescription(nullptr, 10).parsed);
}

// Building programs needs a live context, which the fixture supplies; the description tests above
// use plain TEST and run without one.
class GuiShaderTest : public guitest::GuiGLTest {};

TEST_F(GuiShaderTest, ProgramsBuildAndFailuresNameTheirMaterial) {
    testsupport::LogCapture log;
    cGuiShaderGLES20* m = material("default.gmt");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->isLoaded());
    EXPECT_TRUE(m->isValid());
    EXPECT_GE(m->getTransformLocation(), 0);
    EXPECT_GE(m->getColorLocation(), 0);
    EXPECT_LT(m->getColor2Location(), 0);  // the default material has no second colour
    EXPECT_TRUE(log.lines().empty()) << log.dump();

    const std::string good = guicontent::defaultMaterial();
    // Taking the working sources apart lets a case below damage one stage while the other stays
    // good.
    const sGuiShaderDescription d = parse(good);
    struct Case {
        const char* name;
        std::string text;
        const char* logged;
    };
    // The cases fail at different steps: parsing, compiling either stage, linking, and a missing
    // fragment source. The last column is text the log must hold, a stage prefix for compile
    // errors and the file name otherwise.
    const Case cases[] = {
        {"broken_parse.gmt", "AlphaBlend = { enabled = ", "broken_parse.gmt"},
        {"broken_vertex.gmt", "{ VertexShader = \"void main() { nonsense }\"\nFragmentShader = @\"" + d.fragment + "\"@ }",
         "Gui Vertex Shader: "},
        {"broken_fragment.gmt", "{ VertexShader = @\"" + d.vertex + "\"@\nFragmentShader = \"void main() { nonsense }\" }",
         "Gui Fragment Shader: "},
        // Links only when the varyings match: this one reads one the vertex shader never writes.
        {"broken_link.gmt",
         "{ VertexShader = @\"" + d.vertex + "\"@\nFragmentShader = @\"precision mediump float;\nvarying vec3 vMissing;\n"
             "void main() { gl_FragColor = vec4(vMissing, 1.0); }\"@ }",
         "broken_link.gmt"},
        {"half.gmt", "{ VertexShader = @\"" + d.vertex + "\"@ }", "half.gmt"},
    };
    for (const Case& c : cases) {
        guitest::writeBytes(guitest::contentRoot() + "engine/gui-gles20/" + c.name, c.text);
        // A new capture per case, so a message from an earlier material cannot satisfy the check.
        testsupport::LogCapture caseLog;
        cGuiShaderGLES20* broken =
            static_cast<cGuiShaderGLES20*>(gui->loadTypedResource(eGuiResourceType::Shader, c.name, false));
        ASSERT_TRUE(broken) << c.name;
        EXPECT_TRUE(broken->isLoaded()) << c.name;  // loaded, but every draw with it is a no-op
        EXPECT_FALSE(broken->isValid()) << c.name;
        EXPECT_TRUE(caseLog.contains(c.logged)) << c.name << "\n" << caseLog.dump();
    }

    // A second load is refused; unload deletes the program.
    testsupport::LogCapture again;
    EXPECT_FALSE(m->load(const_cast<char*>(good.data()), static_cast<unsigned>(good.size())));
    EXPECT_TRUE(again.contains("Already loaded"));
    // Read before unload, as the deletion check needs the old name. No draw has made the program
    // current, so GL deletes it at once instead of marking it for later.
    const GLuint program = m->getProgram();
    EXPECT_TRUE(m->unload());
    EXPECT_FALSE(m->isLoaded());
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_TRUE(m->load(const_cast<char*>(good.data()), static_cast<unsigned>(good.size())));
    EXPECT_TRUE(m->isValid());
}

TEST_F(GuiShaderTest, SamplersAreSetToTheirUnitsOnce) {
    // Both samplers contribute to the result because a compiler may drop unused uniforms, and
    // their locations would then be -1.
    const std::string text = "{ VertexShader = @\"attribute vec4 aPosition;\nattribute vec2 aTexCoord0;\n"
                             "varying vec2 t;\nvoid main() { gl_Position = aPosition; t = aTexCoord0; }\"@\n"
                             "FragmentShader = @\"precision mediump float;\nuniform sampler2D uSampler0;\n"
                             "uniform sampler2D uSampler1;\nvarying vec2 t;\n"
                             "void main() { gl_FragColor = texture2D(uSampler0, t) + texture2D(uSampler1, t); }\"@ }";
    // Made on the stack without the GUI's loader, so it is destroyed before TearDown removes the
    // context.
    cGuiShaderGLES20 m("two_layers.gmt");
    ASSERT_TRUE(m.load(const_cast<char*>(text.data()), static_cast<unsigned>(text.size())));
    ASSERT_TRUE(m.isValid());
    GLint unit = -1;
    // uSampler1 is the telling one: uniforms start at 0 after linking, so a 1 must have been set
    // by load.
    glGetUniformiv(m.getProgram(), glGetUniformLocation(m.getProgram(), "uSampler1"), &unit);
    EXPECT_EQ(unit, 1);
    glGetUniformiv(m.getProgram(), glGetUniformLocation(m.getProgram(), "uSampler0"), &unit);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(glGetAttribLocation(m.getProgram(), "aTexCoord0"), 3);
    GLint current = -1;
    // Setting a sampler needs its program to be current, so load has to put the binding back to 0
    // afterwards.
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

}  // namespace
