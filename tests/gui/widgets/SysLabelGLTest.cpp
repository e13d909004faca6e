// The system label's quad on Mesa through the GLES2 GUI renderer and the
// generated "premul.gmt", its pixels scripted on the ShellBitmap stand-in in
// an in-process JVM: placement around its centre, the bitmap upright, and the
// opacity reaching the material premultiplied.
#include "gui/widgets/SysLabel.h"

#include "gui/gles2/GuiGLFixture.h"
#include "gui/widgets/SysLabelTestSupport.h"

using namespace Orvo;
using namespace syslabeltest;
using hostegl::pixelsNear;
using hostegl::rgba;

namespace {

class SysLabelGLTest : public guitest::GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        env = testsupport::Jvm::env();
        ASSERT_NE(env, nullptr);
        ASSERT_EQ(env->PushLocalFrame(64), JNI_OK);
        framePushed = true;
        ASSERT_TRUE(bindNative());
        clearScript();
    }
    void TearDown() override {
        if (framePushed) {
            clearScript();
            EXPECT_EQ(testsupport::Jvm::takeException(), "");
            env->PopLocalFrame(nullptr);
        }
        cWidget::deleteUnreferencedWidgets();
        GuiGLTest::TearDown();
        EXPECT_EQ(testsupport::Jvm::ourJniWarnings(), 0);
    }
    // Draws the label alone over black and leaves the frame in the context.
    void drawAlone(cSysLabel* label) {
        beginFrame(0, 0, 0, 1);
        label->drawHier(renderer);
    }
    JNIEnv* env = nullptr;
    bool framePushed = false;
};

TEST_F(SysLabelGLTest, TheQuadSitsAroundItsCentreUpright) {
    // 8 x 8: the top two rows red, the rest blue (A, R, G, B from Java).
    std::vector<uint8_t> pixels = argbPixels(8, 2, 0xffff0000u);
    std::vector<uint8_t> blue = argbPixels(8, 6, 0xff0000ffu);
    pixels.insert(pixels.end(), blue.begin(), blue.end());
    script(8, 8, pixels);
    shared_ptr<cSysLabel> label(new cSysLabel("W", 10));
    ASSERT_NE(label->getImage(), nullptr);
    ASSERT_NE(label->getMaterial(), nullptr);
    EXPECT_EQ(label->getMaterial()->getName(), "premul.gmt");
    label->setPosition(sGuiVec2(32, 32));
    drawAlone(label.get());
    renderer->end();
    // x and y 28 to 35: red at the top (y grows upwards), blue below.
    EXPECT_TRUE(pixelsNear(pixel(32, 35), rgba(255, 0, 0, 255))) << std::hex << pixel(32, 35);
    EXPECT_TRUE(pixelsNear(pixel(32, 29), rgba(0, 0, 255, 255))) << std::hex << pixel(32, 29);
    EXPECT_TRUE(pixelsNear(pixel(28, 28), rgba(0, 0, 255, 255))) << std::hex << pixel(28, 28);
    EXPECT_TRUE(pixelsNear(pixel(35, 35), rgba(255, 0, 0, 255))) << std::hex << pixel(35, 35);
    const int outside[][2] = {{27, 32}, {36, 32}, {32, 27}, {32, 36}};
    for (const auto& xy : outside) {
        EXPECT_TRUE(pixelsNear(pixel(xy[0], xy[1]), rgba(0, 0, 0, 255))) << xy[0] << "," << xy[1];
    }
}

TEST_F(SysLabelGLTest, HalfOpacityReachesPremulGmtAsHalfOfEveryChannel) {
    script(8, 8, argbPixels(8, 8, 0xffffffffu));
    shared_ptr<cSysLabel> label(new cSysLabel("W", 10));
    ASSERT_NE(label->getImage(), nullptr);
    auto* premul = static_cast<cGuiShaderGLES20*>(label->getMaterial());
    ASSERT_TRUE(premul && premul->isValid());
    label->setPosition(sGuiVec2(32, 32));

    label->setOpacity(1.0f);
    drawAlone(label.get());
    EXPECT_TRUE(pixelsNear(pixel(32, 32), rgba(255, 255, 255, 255))) << std::hex << pixel(32, 32);

    label->setOpacity(0.5f);
    drawAlone(label.get());
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_NE(program, 0);
    const GLint location = glGetUniformLocation(static_cast<GLuint>(program), "uColor");
    ASSERT_GE(location, 0);
    GLfloat color[4] = {0, 0, 0, 0};
    glGetUniformfv(static_cast<GLuint>(program), location, color);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(color[i], 0.5f) << i;
    renderer->end();
    // A fainter grey over black, no colour cast, nothing outside the quad.
    const uint32_t p = pixel(32, 32);
    const int r = static_cast<int>(p & 0xff), g = static_cast<int>((p >> 8) & 0xff),
              b = static_cast<int>((p >> 16) & 0xff);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    EXPECT_GT(r, 0);
    EXPECT_LT(r, 200);
    EXPECT_TRUE(pixelsNear(pixel(26, 32), rgba(0, 0, 0, 255)));
}

}  // namespace
