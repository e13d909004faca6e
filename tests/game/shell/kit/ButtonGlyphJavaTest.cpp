// The standard button's controller glyph over the platform's real controller
// dispatcher and the GameControllerInput stand-in in an in-process JVM: the
// glyph appears within half a second of a connect, follows the first
// controller's type, and goes within half a second of the last disconnect.
#include "game/shell/kit/ButtonNormal.h"

#include "gui/GuiManager.h"
#include "gui/support/RecordingGuiRenderer.h"
#include "gui/widgets/Sprite.h"
#include "platform/android/jni/ControllerDispatcher.h"
#include "support/Jvm.h"
#include "tests/platform/android/jni/services/StandInsScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Orvo;
using testsupport::Jvm;

namespace {

class ButtonGlyphJavaTest : public testsupport::JvmTest {};

void addController(int id, int type) {
    Jvm::callStaticVoid(standins::kCls, "addController", "(II)V", static_cast<jint>(id), static_cast<jint>(type));
}
void removeController(int id) { Jvm::callStaticVoid(standins::kCls, "removeController", "(I)V", static_cast<jint>(id)); }

TEST_F(ButtonGlyphJavaTest, GlyphFollowsTheConnectedControllers) {
    standins::reset();
    ControllerDispatcher* dispatcher = new ControllerDispatcher();  // the director's, never destroyed
    ASSERT_EQ(ControllerDispatcher::sharedControllerDispatcher(), dispatcher);

    std::unique_ptr<cGuiManager> gui(new cGuiManager());
    gui->setRenderer(new guitest::RecordingGuiRenderer());
    gui->setWindow(sGuiVec2(960, 640), eGuiViewportOrientation::Orientation0, 160);
    cWidget* root = new cWidget();
    gui->setRootWidget(root);
    cImage* sheet = static_cast<cImage*>(gui->addResource(eGuiResourceType::Image, cButtonNormal::kGlyphSheet));
    std::vector<uint8_t> px(128 * 64 * 4, 0xFF);
    sheet->load(px.data(), 0, 128, 64, eImageFormat::RGBA8);

    cButtonNormal* back = new cButtonNormal();
    back->setControllerButton(2);
    root->addChild(back, 5);
    const float dt = 1.0f / 60.0f;
    float time = 0;
    auto step = [&] {
        gui->update(dt);
        time += dt;
    };
    auto glyph = [&] { return back->getChildByTag<cAnimSprite>(cButtonNormal::kGlyphTag); };
    auto shown = [&] { return glyph() && glyph()->getVisible(); };
    auto waitFor = [&](bool want) {
        const float from = time;
        while (shown() != want && time - from < 2.0f) step();
        return time - from;
    };
    for (int i = 0; i < 60; ++i) step();
    ASSERT_NE(glyph(), nullptr);
    EXPECT_FALSE(shown());

    addController(7, 1);
    EXPECT_LE(waitFor(true), 0.5f + 1e-4f);
    EXPECT_EQ(glyph()->getTileIndex(), sGuiVec2(1, 1));  // tile 5: type 1's back glyph
    addController(8, 0);
    removeController(7);
    for (int i = 0; i < 31; ++i) step();
    EXPECT_TRUE(shown());
    EXPECT_EQ(glyph()->getTileIndex(), sGuiVec2(1, 0));  // tile 1: the remaining controller's type
    removeController(8);
    EXPECT_LE(waitFor(false), 0.5f + 1e-4f);
    EXPECT_FALSE(shown());
    EXPECT_GT(standins::count("GameControllerInput.getControllerCountJ"), 0);
    gui.reset();
    cWidget::deleteUnreferencedWidgets();
}

}  // namespace
