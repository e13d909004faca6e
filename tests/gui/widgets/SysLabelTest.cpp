// The system label against the ShellBitmap stand-in in a real JVM
// (-Xcheck:jni): scripted bitmaps (sizes, byte order, refused input, a Java
// failure), the label's image resources, its quad, the class registry, and
// text drawn by Java2D.
#include "gui/widgets/SysLabel.h"

#include "Core/ClassManager.h"
#include "gui/GuiManager.h"
#include "gui/resources/Image.h"
#include "gui/support/RecordingGuiRenderer.h"
#include "gui/widgets/SysLabelTestSupport.h"
#include "gui/widgets/TextImage.h"

#include <cstdio>
#include <cstring>
#include <memory>

using namespace Orvo;
using namespace syslabeltest;

namespace {

// Keeps the vertices of the last draw.
class VertexRecorder : public guitest::RecordingGuiRenderer {
public:
    using RecordingGuiRenderer::draw;
    // Reads each vertex as four floats whatever the format says, so it fits only draws laid out as
    // x, y, u, v. The call goes to the base class first, which keeps the draw line in the log that
    // the tests compare.
    void draw(eGuiPrimitive::Enum primitive, const void* vertices, unsigned count, int format) override {
        RecordingGuiRenderer::draw(primitive, vertices, count, format);
        const float* f = static_cast<const float*>(vertices);
        // The copy is needed because the caller's array may be gone once the draw returns. Four
        // vertices give 16 floats, and each draw replaces those of the one before.
        last.assign(f, f + count * 4);
    }
    std::vector<float> last;
};

// Rebuilds the resource name a label is expected to give its image: a fixed prefix and the label's
// own address. Two labels alive at once therefore have different names, and the text must match
// the label's formatting to the letter for the lookups to work.
std::string imageName(const cSysLabel* label) {
    char name[64];
    std::snprintf(name, sizeof name, "SysLabelImage_%p", static_cast<const void*>(label));
    return name;
}

// Gives each test a fresh GUI manager with a recording renderer and a counting loader, on top of
// the JVM that the base fixture provides. Bitmaps are scripted on the Java side, and the tests
// then look at the label, at the manager's resources and at the renderer's log.
class SysLabelTest : public testsupport::JvmTest {
protected:
    // False for the runs whose class path lacks ShellBitmap.
    virtual bool withBitmapClass() const { return true; }

    // The base set-up comes first because the Java helpers need its JVM. A failed bind returns at
    // once and leaves the manager null, which TearDown tolerates.
    void SetUp() override {
        JvmTest::SetUp();
        if (withBitmapClass()) {
            ASSERT_TRUE(bindNative());
            resetCalls();
            clearScript();
        }
        gui = std::make_unique<cGuiManager>();
        renderer = new VertexRecorder();
        gui->setRenderer(renderer);
        loader = new guitest::CountingGuiResourceLoader();
        loader->files["premul.gmt"] = "material";
        gui->setResourceLoader(loader);
    }
    // Widgets go before the manager, because a dying label still releases its image from it. The
    // bitmap buffer is shared by the whole process, so it is emptied here to keep pixels from
    // reaching the next test.
    void TearDown() override {
        if (withBitmapClass()) clearScript();
        cWidget::deleteUnreferencedWidgets();
        gui.reset();
        TextBitmapBuffer::get().clear();
        JvmTest::TearDown();
    }
    // Counts the manager's resources whose name starts with the 14 characters of the label image
    // prefix, so materials and other images do not disturb the result. Empty slots are skipped.
    size_t labelImages() const {
        size_t n = 0;
        for (unsigned i = 0; i < gui->getResourceCount(); ++i) {
            cGuiResource* r = gui->getResource(i);
            if (r && r->getName().compare(0, 14, "SysLabelImage_") == 0) ++n;
        }
        return n;
    }

    std::unique_ptr<cGuiManager> gui;
    VertexRecorder* renderer = nullptr;                   // owned by gui
    guitest::CountingGuiResourceLoader* loader = nullptr;  // owned by gui
};

TEST_F(SysLabelTest, ABitmapBecomesTheLabelsImageAndItsEvenSize) {
    // Both sides are odd on purpose: the image keeps 101 x 33 while the label's content size is
    // rounded down to 100 x 32.
    script(101, 33, argbPixels(101, 33, 0xffffffffu));
    shared_ptr<cSysLabel> label(new cSysLabel("Hi", 20));
    // The record holds one single call, so construction renders once. A plain label goes through
    // the shadow and stroke call too, with both switched off and their values zero.
    EXPECT_EQ(calls(),
              "ShellBitmap.createTextBitmapShadowStroke:Hi,,20,1.0,1.0,1.0,51,0,0,false,0.0,0.0,0.0,false,0.0,0.0,"
              "0.0,0.0");
    cImage* image = label->getImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getName(), imageName(label.get()));
    // The manager must know the very same object under that name, not merely an equal one.
    EXPECT_EQ(gui->findResource(eGuiResourceType::Image, imageName(label.get()).c_str()), image);
    EXPECT_EQ(image->getWidth(), 101);
    EXPECT_EQ(image->getHeight(), 33);
    EXPECT_EQ(image->getFormat(), eImageFormat::RGBA8);
    EXPECT_TRUE(image->isBuffered());
    EXPECT_EQ(label->getContentSize(), sGuiVec2(100, 32));
    // The common set-up.
    EXPECT_EQ(label->getAnchorPoint(), sGuiVec2(0.5f, 0.5f));
    EXPECT_FALSE(label->getActive());
    EXPECT_TRUE(label->getVisible());
    ASSERT_NE(label->getMaterial(), nullptr);
    EXPECT_EQ(label->getMaterial()->getName(), "premul.gmt");

    // A new text loads the same image again with the new size.
    script(8, 6, argbPixels(8, 6, 0xff000000u));
    label->setText("Other");
    EXPECT_EQ(label->getImage(), image);
    EXPECT_EQ(image->getWidth(), 8);
    EXPECT_EQ(label->getContentSize(), sGuiVec2(8, 6));
    // One unload together with the unchanged pointer shows that the new pixels were loaded into
    // the existing object, and that no second resource was added under the name.
    EXPECT_EQ(static_cast<guitest::FakeImage*>(image)->unloads, 1);
    EXPECT_EQ(labelImages(), 1u);
}

TEST_F(SysLabelTest, ArgbFromJavaArrivesAsRgba) {
    struct Case {
        const char* what;
        uint32_t argb;
        uint8_t rgba[4];
    };
    // In the last case every byte differs, so any swapped pair shows: 0x11223344 is A 11, R 22, G
    // 33, B 44 and must arrive as 22 33 44 11.
    const Case cases[] = {
        {"opaque red", 0xffff0000u, {0xff, 0x00, 0x00, 0xff}},
        {"half-transparent green, premultiplied", 0x80008000u, {0x00, 0x80, 0x00, 0x80}},
        {"every channel apart", 0x11223344u, {0x22, 0x33, 0x44, 0x11}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels = argbPixels(2, 1, c.argb);
        // One script answers all three renderings of a case: the plain text image, the label and
        // the styled text image. Two pixels let the check at offset 4 catch a conversion that
        // stops or slips after the first.
        script(2, 1, pixels);
        TextImage text;
        ASSERT_TRUE(text.initWithString("x", 0, 0, 51, "", 10, 1, 1, 1)) << c.what;
        EXPECT_EQ(text.getWidth(), 2);
        EXPECT_EQ(text.getHeight(), 1);
        EXPECT_EQ(text.getBitsPerComponent(), 8);
        EXPECT_TRUE(text.hasAlpha());
        EXPECT_TRUE(text.isPremultiplied());
        EXPECT_EQ(std::memcmp(text.getData(), c.rgba, 4), 0) << c.what;
        EXPECT_EQ(std::memcmp(text.getData() + 4, c.rgba, 4), 0) << c.what;
        // The buffer forgot them: the image owns them now.
        EXPECT_EQ(TextBitmapBuffer::get().pixels, nullptr);

        // The label's image gets the same bytes.
        shared_ptr<cSysLabel> label(new cSysLabel("x", 10));
        ASSERT_NE(label->getImage(), nullptr);
        // The pointer is checked before the comparison, since memcmp on a null buffer would crash
        // the run instead of failing the test.
        ASSERT_NE(label->getImage()->getBuffer(), nullptr);
        EXPECT_EQ(std::memcmp(label->getImage()->getBuffer(), c.rgba, 4), 0) << c.what;

        // The shadow and stroke variant hands out the same RGBA pixels.
        TextImage styled;
        ASSERT_TRUE(styled.initWithStringShadowStroke("x", 0, 0, 51, "", 10, 1, 1, 1, true, 2, 3, 1, 0.5f, true, 0,
                                                      0, 1, 2))
            << c.what;
        EXPECT_EQ(std::memcmp(styled.getData(), c.rgba, 4), 0) << c.what;
    }
}

TEST_F(SysLabelTest, ShadowAndStrokeArgumentsReachJava) {
    script(2, 2, argbPixels(2, 2, 0xffffffffu));
    TextImage styled;
    // Java takes the arguments in another order: 40, 20, 17 stand before the font here and arrive
    // as 17, 40, 20 after the colour. The three differ so that a mix-up shows.
    ASSERT_TRUE(styled.initWithStringShadowStroke("S", 40, 20, 17, "Serif", 12, 0.25f, 0.5f, 0.75f, true, 2, 3, 1.5f,
                                                  0.5f, true, 1, 0, 0.5f, 2));
    // Shadow dy goes negated (the bitmap's y points down); the shadow opacity is not sent.
    EXPECT_EQ(calls(),
              "ShellBitmap.createTextBitmapShadowStroke:S,Serif,12,0.25,0.5,0.75,17,40,20,true,2.0,-3.0,1.5,true,1.0,"
              "0.0,0.5,2.0");
    TextImage none;
    // A null text is refused with a plain false.
    EXPECT_FALSE(none.initWithString(nullptr, 0, 0, 51, "", 10, 1, 1, 1));
}

// The native's input checks, called by Java as a bitmap would be sent.
TEST_F(SysLabelTest, TheNativeRefusesBadSizesAndShortArrays) {
    struct Case {
        const char* what;
        int w, h;
        int bytes;  // -1: null array
    };
    // The bad sizes come with 64 bytes, so the size alone must cause the refusal; the short array
    // has 23 bytes where 3 x 2 x 4 = 24 are needed. The last two aim at the arithmetic: 65536 x
    // 65536 wraps to 0 in 32 bits, which 16 bytes would satisfy. 0x7fffffff squared times 4 wraps
    // to 4 in 32 bits and passes the signed 64-bit range as well.
    const Case cases[] = {
        {"zero width", 0, 4, 64},
        {"zero height", 4, 0, 64},
        {"negative width", -2, 4, 64},
        {"negative height", 4, -2, 64},
        {"array one byte short", 3, 2, 3 * 2 * 4 - 1},
        {"null array", 2, 2, -1},
        {"overflowing size", 65536, 65536, 16},
        {"overflowing 32 bits", 0x7fffffff, 0x7fffffff, 16},
    };
    for (const Case& c : cases) {
        // A good bitmap first: a refused one must not leave it behind.
        script(1, 1, argbPixels(1, 1, 0xffffffffu));
        TextImage good;
        ASSERT_TRUE(good.initWithString("g", 0, 0, 51, "", 10, 1, 1, 1));

        jbyteArray a = c.bytes < 0 ? nullptr : bytes(std::vector<uint8_t>(static_cast<size_t>(c.bytes), 0xff));
        // First the native is called directly with the bad input, to look at the buffer it leaves
        // behind.
        testsupport::Jvm::callStaticVoid(kBitmap, "nativeInitBitmapDC", "(II[B)V", c.w, c.h, a);
        if (a) env->DeleteLocalRef(a);
        EXPECT_EQ(TextBitmapBuffer::get().pixels, nullptr) << c.what;
        EXPECT_EQ(TextBitmapBuffer::get().width, 0) << c.what;

        // Through the label: no image, nothing pending.
        jbyteArray b = c.bytes < 0 ? nullptr : bytes(std::vector<uint8_t>(static_cast<size_t>(c.bytes), 0xff));
        clearScript();
        // Calls the Java method itself because the script helper takes a vector, which cannot
        // stand for a null array.
        testsupport::Jvm::callStaticVoid(kBitmap, "script", "(II[B)V", c.w, c.h, b);
        if (b) env->DeleteLocalRef(b);
        shared_ptr<cSysLabel> label(new cSysLabel("bad", 10));
        EXPECT_EQ(label->getImage(), nullptr) << c.what;
        // A label that never had a bitmap has no earlier size to keep, so it stays at zero.
        EXPECT_EQ(label->getContentSize(), sGuiVec2(0, 0)) << c.what;
        EXPECT_FALSE(env->ExceptionCheck()) << c.what;
        clearScript();
    }
    EXPECT_EQ(labelImages(), 0u);
}

// Two sends without a reader in between: the buffer must hold only the second bitmap, with its own
// size, and ignore the 60 surplus bytes of 0x77.
TEST_F(SysLabelTest, ALongerArrayGivesItsFirstBytesAndASecondCallReplacesTheFirst) {
    std::vector<uint8_t> first = argbPixels(2, 2, 0xff0000ffu);
    std::vector<uint8_t> second = argbPixels(1, 1, 0x40102030u);
    second.resize(64, 0x77);  // more than 1 x 1 x 4
    jbyteArray a = bytes(first);
    jbyteArray b = bytes(second);
    testsupport::Jvm::callStaticVoid(kBitmap, "nativeInitBitmapDC", "(II[B)V", 2, 2, a);
    ASSERT_NE(TextBitmapBuffer::get().pixels, nullptr);
    testsupport::Jvm::callStaticVoid(kBitmap, "nativeInitBitmapDC", "(II[B)V", 1, 1, b);
    env->DeleteLocalRef(a);
    env->DeleteLocalRef(b);
    const TextBitmapBuffer& buffer = TextBitmapBuffer::get();
    ASSERT_NE(buffer.pixels, nullptr);
    EXPECT_EQ(buffer.width, 1);
    EXPECT_EQ(buffer.height, 1);
    // 0x40102030 is A 40, R 10, G 20, B 30, so the alpha moves from the front to the end.
    const uint8_t want[4] = {0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(std::memcmp(buffer.pixels.get(), want, 4), 0);
}

TEST_F(SysLabelTest, NothingSentOrAJavaFailureLeavesNoImageAndKeepsTheSize) {
    script(6, 4, argbPixels(6, 4, 0xffffffffu));
    shared_ptr<cSysLabel> label(new cSysLabel("Six", 10));
    ASSERT_NE(label->getImage(), nullptr);
    ASSERT_EQ(label->getContentSize(), sGuiVec2(6, 4));

    clearScript();
    scriptNothing();
    label->setText("none");
    EXPECT_EQ(label->getImage(), nullptr);
    // The size stays that of the last good bitmap, although the image is gone from both the label
    // and the manager.
    EXPECT_EQ(label->getContentSize(), sGuiVec2(6, 4));
    EXPECT_EQ(labelImages(), 0u);

    // Pixels sent, then an exception: the call failed, and the exception is cleared.
    clearScript();
    scriptThrow();
    label->setText("throws");
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(label->getImage(), nullptr);
    EXPECT_EQ(TextBitmapBuffer::get().pixels, nullptr);

    // Emptied first, so that whatever is in the log afterwards comes from this draw. A label
    // without an image must not touch the renderer at all, not even to set a shader.
    renderer->log.clear();
    label->draw(renderer);
    EXPECT_TRUE(renderer->log.empty());
}

TEST_F(SysLabelTest, TwoLabelsOwnTwoImagesAndAnEmptyTextReleasesOnlyItsOwn) {
    script(4, 4, argbPixels(4, 4, 0xffffffffu));
    shared_ptr<cSysLabel> a(new cSysLabel("A", 10));
    shared_ptr<cSysLabel> b(new cSysLabel("B", 10));
    ASSERT_NE(a->getImage(), nullptr);
    ASSERT_NE(b->getImage(), nullptr);
    EXPECT_NE(a->getImage(), b->getImage());
    EXPECT_NE(a->getImage()->getName(), b->getImage()->getName());
    EXPECT_EQ(labelImages(), 2u);

    // Drops the two constructor calls from the record, so the empty string below speaks for the
    // empty text alone.
    resetCalls();
    a->setText("");
    EXPECT_EQ(calls(), "");  // nothing to render
    EXPECT_EQ(a->getImage(), nullptr);
    EXPECT_EQ(gui->findResource(eGuiResourceType::Image, imageName(a.get()).c_str()), nullptr);
    EXPECT_NE(gui->findResource(eGuiResourceType::Image, imageName(b.get()).c_str()), nullptr);
    EXPECT_EQ(labelImages(), 1u);
    renderer->log.clear();
    a->draw(renderer);
    EXPECT_TRUE(renderer->log.empty());

    // A null text counts as empty.
    b->setText(nullptr);
    EXPECT_EQ(b->getText(), "");
    EXPECT_EQ(labelImages(), 0u);

    // The image comes back with a text; destroying the label releases it.
    a->setText("again");
    EXPECT_EQ(labelImages(), 1u);
    // Taken after the image has come back, so the drop by one below is this label's image being
    // destroyed and not just removed from the manager's list.
    const int liveImages = guitest::FakeImage::liveCount;
    a = nullptr;
    // The sweep has to run before the counts are read, so that they see the label's destruction.
    cWidget::deleteUnreferencedWidgets();
    EXPECT_EQ(labelImages(), 0u);
    EXPECT_EQ(guitest::FakeImage::liveCount, liveImages - 1);
}

TEST_F(SysLabelTest, DrawsOneStripWithPremultipliedOpacity) {
    script(10, 7, argbPixels(10, 7, 0xffffffffu));
    shared_ptr<cSysLabel> label(new cSysLabel("Quad", 10));
    ASSERT_NE(label->getImage(), nullptr);
    struct Case {
        sGuiColor3f color;
        float opacity;
        const char* line;
    };
    // The opacity multiplies the colour as well as being the alpha: (1, 0.5, 0) at 0.5 gives 0.5
    // 0.25 0 0.5. At full opacity the colour passes unchanged.
    const Case cases[] = {
        {sGuiColor3f{1, 1, 1}, 0.5f, "setColor 0.5 0.5 0.5 0.5"},
        {sGuiColor3f{1, 0.5f, 0}, 0.5f, "setColor 0.5 0.25 0 0.5"},
        {sGuiColor3f{0.2f, 0.4f, 0.8f}, 1.0f, "setColor 0.2 0.4 0.8 1"},
    };
    for (const Case& c : cases) {
        label->setColor(c.color);
        label->setOpacity(c.opacity);
        renderer->log.clear();
        label->draw(renderer);
        // The whole log is compared, so the order counts too: shader, image and colour have to be
        // set before the draw that uses them.
        const std::vector<std::string> want = {"setShader premul.gmt", "setLayerImage 0 " + imageName(label.get()),
                                               c.line, "draw 4 4 10"};
        EXPECT_EQ(renderer->log, want);
    }
    // (0, 0, 0, V), (W, 0, U, V), (0, H, 0, 0), (W, H, U, 0): the image upright, its full size.
    const std::vector<float> quad = {0, 0, 0, 1, 10, 0, 1, 1, 0, 7, 0, 0, 10, 7, 1, 0};
    EXPECT_EQ(renderer->last, quad);
    // The size on screen is the bitmap's; the content size is rounded down to even.
    EXPECT_EQ(label->getContentSize(), sGuiVec2(10, 6));
}

// Nothing in the same process may have registered the class before this test, and the test does
// not undo its own registration at the end.
TEST_F(SysLabelTest, TheClassMayBeUnregisteredAndRegistersAsCSysLabel) {
    shared_ptr<cWidget> parent(new cWidget());
    cSysLabel* label = new cSysLabel();
    parent->addChild(label, 0, 7);
    EXPECT_EQ(label->getFontSize(), 10);
    EXPECT_EQ(label->getText(), "");
    EXPECT_EQ(label->getImage(), nullptr);
    EXPECT_EQ(calls(), "");  // the default label renders nothing

    // Nothing registers the class: everything that reads it copes with null.
    ASSERT_EQ(label->getClass(), nullptr);
    EXPECT_STREQ(label->getClassName(), "");
    EXPECT_EQ(label->getProperty("Position"), nullptr);
    // The typed lookup by tag has to find the child even while its class information is null; tag
    // 8 shows that a miss gives null and not some other child.
    EXPECT_EQ(parent->getChildByTag<cSysLabel>(7), label);
    EXPECT_EQ(parent->getChildByTag<cSysLabel>(8), nullptr);
    EXPECT_EQ(parent->getChildByTagRec(7), label);

    // The parent class is registered only if it is not there yet, as another test in the process
    // may have done so.
    if (!cClassManager::getClassInfo("cWidget")) cWidget::registerClass();
    cSysLabel::registerClass();
    ASSERT_NE(label->getClass(), nullptr);
    EXPECT_STREQ(label->getClassName(), "cSysLabel");
    EXPECT_STREQ(label->getClass()->getParentName(), "cWidget");
    // An object created by name must have the same defaults as one built with the default
    // constructor.
    shared_ptr<cObject> made(cClassManager::create("cSysLabel"));
    cSysLabel* fresh = dynamic_cast<cSysLabel*>(made.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getFontSize(), 10);
    EXPECT_EQ(fresh->getText(), "");
    EXPECT_EQ(fresh->getAnchorPoint(), sGuiVec2(0.5f, 0.5f));
}

TEST_F(SysLabelTest, HelloDrawnByJava2D) {
    shared_ptr<cSysLabel> label(new cSysLabel("Hello", 24));
    cImage* image = label->getImage();
    ASSERT_NE(image, nullptr);
    const int w = image->getWidth(), h = image->getHeight();
    EXPECT_GT(w, 24);
    EXPECT_GT(h, 12);
    EXPECT_LT(w, 200);
    EXPECT_LT(h, 60);
    // The integer division drops the odd pixel: a width of 101 would give 50 * 2 = 100.
    EXPECT_EQ(label->getContentSize(), sGuiVec2(static_cast<float>(w / 2 * 2), static_cast<float>(h / 2 * 2)));
    const uint8_t* p = image->getBuffer();
    ASSERT_NE(p, nullptr);
    // White premultiplied text: every pixel has R = G = B = A; there are opaque
    // glyph interiors and a clear background.
    int opaque = 0, clear = 0, mismatched = 0;
    // Four bytes per pixel with the alpha last. Edge pixels are partly covered and count as
    // neither opaque nor clear, but their channels must still agree.
    for (int i = 0; i < w * h; ++i) {
        const uint8_t* q = p + 4 * i;
        if (q[0] != q[3] || q[1] != q[3] || q[2] != q[3]) ++mismatched;
        opaque += q[3] == 255;
        clear += q[3] == 0;
    }
    EXPECT_EQ(mismatched, 0);
    EXPECT_GT(opaque, 20);
    EXPECT_GT(clear, w * h / 3);
    // The same text at a larger size gives a larger bitmap.
    shared_ptr<cSysLabel> large(new cSysLabel("Hello", 48));
    ASSERT_NE(large->getImage(), nullptr);
    EXPECT_GT(large->getImage()->getWidth(), w);
    EXPECT_GT(large->getImage()->getHeight(), h);
}

// Run with a class path without ShellBitmap.
class SysLabelWithoutJavaTest : public SysLabelTest {
protected:
    // Makes SetUp skip the bind and TearDown skip the script reset, both of which need the Java
    // class.
    bool withBitmapClass() const override { return false; }
};

TEST_F(SysLabelWithoutJavaTest, TheLabelHasNoImage) {
    shared_ptr<cSysLabel> label(new cSysLabel("Hello", 24));
    EXPECT_EQ(label->getImage(), nullptr);
    EXPECT_EQ(label->getContentSize(), sGuiVec2(0, 0));
    // A failed class lookup leaves a Java exception pending, and most JNI calls are not allowed in
    // that state, so it must have been cleared by the time the constructor returns.
    EXPECT_FALSE(env->ExceptionCheck());
    TextImage text;
    EXPECT_FALSE(text.initWithString("x", 0, 0, 51, "", 10, 1, 1, 1));
    renderer->log.clear();
    label->draw(renderer);
    EXPECT_TRUE(renderer->log.empty());
}

}  // namespace
