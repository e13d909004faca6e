// GUI manager: platform events to GUI events (codes, kinds, payloads, the y
// flip and the x/y swap, the text byte count), joysticks, the resource
// registry (type by extension, typed loading, releases, context loss), the
// built-in white image and the frame calls.
#include "gui/GuiManager.h"

#include "Core/loop/TaskManager.h"
#include "gui/Widget.h"
#include "gui/resources/Font.h"
#include "gui/support/RecordingGuiRenderer.h"
#include "platform/android/jni/AppEvent.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace Orvo;
using guitest::CountingGuiResourceLoader;
using guitest::FakeImage;
using guitest::FakeShader;
using guitest::RecordingGuiRenderer;

namespace {

// Root widget that keeps a copy of each event reaching it, so a test can check both whether an
// event got through and what it held.
class EventRecorder : public cWidget {
public:
    // The event is stored by value, so the record stays readable after the manager's own event has
    // gone. Returning false leaves the event unhandled.
    bool handleEvent(sGuiEvent& e) override {
        events.push_back(e);
        return false;
    }
    std::vector<sGuiEvent> events;
};

// Float payloads travel in 32-bit integer words as their bit pattern. A cast would convert the
// value instead: 100.0f has to become 0x42C80000, not 100. Copying the bytes also keeps clear of
// the aliasing rules.
uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

AppEvent makeEvent(int32_t type, uint32_t w1, uint32_t w2, uint32_t w3) { return AppEvent::make(type, w1, w2, w3); }

// Gives each test a new manager with a recording renderer, a counting loader and a recording root.
// The manager owns all three, and the raw pointers below only borrow them: they must not be used
// once the manager is reset or the object behind them has been replaced.
class GuiManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.reset(new cGuiManager());
        renderer = new RecordingGuiRenderer();
        loader = new CountingGuiResourceLoader();
        // Setting the renderer also makes the built-in white image, so a test starts with one
        // resource already registered.
        manager->setRenderer(renderer);
        manager->setResourceLoader(loader);
        root = new EventRecorder();
        manager->setRootWidget(root);
    }
    void TearDown() override {
        // The manager goes before the sweep: widgets it still holds through the root are not
        // unreferenced, so the sweep would pass them over.
        manager.reset();
        cWidget::deleteUnreferencedWidgets();
    }

    // One event through GuiPushEvent; the event the root saw, if any.
    bool push(const AppEvent& in, sGuiEvent* out) {
        AppEvent e = in;
        // Comparing the count before and after tells a delivered event from a dropped one. This
        // works because GuiPushEvent hands the event to the root within the call, not at a later
        // frame.
        const size_t before = root->events.size();
        GuiPushEvent(e);
        if (root->events.size() == before) return false;
        if (out) *out = root->events.back();
        return true;
    }

    // A pointer rather than a plain member, so that TearDown can end the manager at a chosen
    // moment, ahead of the widget sweep.
    std::unique_ptr<cGuiManager> manager;
    RecordingGuiRenderer* renderer = nullptr;
    CountingGuiResourceLoader* loader = nullptr;
    EventRecorder* root = nullptr;
};

}  // namespace

// Runs each platform code through GuiPushEvent and compares the GUI kind and all three payload
// words. The window is 640 high, so a y of 100 becomes 640 - 100 = 540 and 600 becomes 40. The
// lowest integer would give 640 + 2147483648, which does not fit, so it stays at 0x7FFFFFFF. Kinds
// expected with zero words show that the incoming 1, 2, 3 is dropped.
TEST_F(GuiManagerTest, EventCodesKindsAndPayloads) {
    manager->setWindow(sGuiVec2(960, 640), eGuiViewportOrientation::Orientation0, 160);
    // Kept as bits because the table compares whole words: the touch rows flip y as a float, while
    // the mouse rows flip it as an integer.
    const uint32_t fx = bitsOf(100.0f), fy = bitsOf(100.0f), fz = bitsOf(-0.5f);
    struct Case {
        int32_t code;
        uint32_t in[3];
        int32_t kind;
        uint32_t out[3];
    } cases[] = {
        {4, {65, 0, 0}, eGuiEventType::Char, {65, 0, 0}},
        {5, {279, 0x00010100u, 0}, eGuiEventType::KeyDown, {279, 0x00010100u, 0}},  // modifiers in bytes 8-10
        {6, {279, 0, 0}, eGuiEventType::KeyUp, {279, 0, 0}},
        {7, {static_cast<uint32_t>(-3), 0, 0}, eGuiEventType::MouseWheel, {static_cast<uint32_t>(-3), 0, 0}},
        {8, {1, 30, 100}, eGuiEventType::MouseDown, {1, 30, 540}},  // integer y flipped
        {9, {1, 30, 600}, eGuiEventType::MouseUp, {1, 30, 40}},
        {10, {30, 100, 0}, eGuiEventType::MouseMove, {30, 540, 0}},
        // A y far outside the window stays at the integer's end rather than overflowing.
        {8, {1, 30, 0x80000000u}, eGuiEventType::MouseDown, {1, 30, 0x7FFFFFFFu}},
        {10, {30, 0x80000000u, 0}, eGuiEventType::MouseMove, {30, 0x7FFFFFFFu, 0}},
        {11, {1, 2, 3}, 7, {0, 0, 0}},
        {12, {1, 2, 3}, 8, {0, 0, 0}},
        {13, {3, 1, 0}, eGuiEventType::JoyButtonDown, {3, 1, 0}},
        {14, {3, 2, 0}, eGuiEventType::JoyButtonUp, {3, 2, 0}},
        {15, {3, 1, fz}, eGuiEventType::JoyAxis, {3, 1, fz}},
        {16, {7, 99, 0}, eGuiEventType::JoyConnected, {7, 99, 0}},
        {17, {7, 99, 0}, eGuiEventType::JoyDisconnected, {7, 99, 0}},
        {18, {fz, fz, fz}, eGuiEventType::Acceleration, {fz, fz, fz}},
        {19, {0, fx, fy}, eGuiEventType::TouchBegin, {0, fx, bitsOf(540.0f)}},  // float y flipped
        {20, {1, fx, fy}, eGuiEventType::TouchEnd, {1, fx, bitsOf(540.0f)}},
        {21, {1, fx, fy}, eGuiEventType::TouchCancel, {1, fx, bitsOf(540.0f)}},
        {22, {4, fx, fy}, eGuiEventType::TouchMove, {4, fx, bitsOf(540.0f)}},
        {23, {1, 2, 3}, eGuiEventType::ImeShown, {0, 0, 0}},
        {24, {1, 2, 3}, eGuiEventType::ImeHidden, {0, 0, 0}},
        {26, {1, 2, 3}, eGuiEventType::DeleteBackward, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        sGuiEvent got;
        // An assertion that ends the test, since the checks below would otherwise read an event
        // that was never filled in.
        ASSERT_TRUE(push(makeEvent(c.code, c.in[0], c.in[1], c.in[2]), &got));
        EXPECT_EQ(got.type, c.kind);
        // No code in the table comes out as kind 19, not even platform code 19 itself, which
        // becomes TouchBegin.
        EXPECT_NE(got.type, 19);
        for (int w = 0; w < 3; ++w) EXPECT_EQ(got.word[w], c.out[w]) << "word " << (w + 1);
    }
    // Codes with no GUI counterpart, among them 27, just past the last translated one, and a
    // negative one. They must be dropped before they reach the root.
    for (int32_t code : {0, 1, 3, 27, 100, -5}) {
        EXPECT_FALSE(push(makeEvent(code, 1, 2, 3), nullptr)) << "code " << code;
    }
}

// The same touch at (10, 100) is sent under each orientation. Orientation 0 flips y to 640 - 100 =
// 540, orientations 1 and 2 pass the point through, and orientation 3 swaps the axes to (100, 10)
// without a flip.
TEST_F(GuiManagerTest, TouchesSwapAtOrientation3AndStayAtOthers) {
    struct Case {
        eGuiViewportOrientation::Enum orientation;
        float wantX, wantY;
    } cases[] = {
        {eGuiViewportOrientation::Orientation0, 10, 540},
        {eGuiViewportOrientation::Orientation1, 10, 100},
        {eGuiViewportOrientation::Orientation2, 10, 100},
        {eGuiViewportOrientation::Orientation3, 100, 10},
    };
    for (const Case& c : cases) {
        // The orientation is part of the window settings, so it has to be set before each push.
        // The size stays the same, so only the orientation can explain a different result.
        manager->setWindow(sGuiVec2(960, 640), c.orientation, 160);
        sGuiEvent got;
        ASSERT_TRUE(push(makeEvent(19, 2, bitsOf(10), bitsOf(100)), &got));
        EXPECT_EQ(got.getTouchSlot(), 2);
        EXPECT_FLOAT_EQ(got.getTouchPosition().x, c.wantX) << "orientation " << c.orientation;
        EXPECT_FLOAT_EQ(got.getTouchPosition().y, c.wantY) << "orientation " << c.orientation;
    }
}

// A text event carries its characters in words 1 and 2 and their number in word 3. The number is
// held within 0 to 8: 9 and 1000 become 8, and -1 becomes 0, so a reader trusting it stays inside
// the two words.
TEST_F(GuiManagerTest, TextInputCarriesAtMostEightBytes) {
    struct Case {
        int32_t count;
        int32_t want;
    } cases[] = {{3, 3}, {8, 8}, {0, 0}, {9, 8}, {1000, 8}, {-1, 0}};
    for (const Case& c : cases) {
        AppEvent e = makeEvent(25, 0, 0, static_cast<uint32_t>(c.count));
        // The characters are copied in memory order, so the byte sequence is the same whatever the
        // machine's byte order.
        std::memcpy(&e.word1, "abcd", 4);
        std::memcpy(&e.word2, "efgh", 4);
        sGuiEvent got;
        ASSERT_TRUE(push(e, &got));
        EXPECT_EQ(got.type, eGuiEventType::TextInput);
        EXPECT_EQ(got.getInt(3), c.want) << "count " << c.count;
        // The length is passed explicitly because a full payload of eight characters has no room
        // for a terminating zero.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.bytes()), static_cast<size_t>(c.want)),
                  std::string("abcdefgh", static_cast<size_t>(c.want)));
        // Bytes past the count are cleared even though the sender filled them: with a count of 3,
        // "abc" is followed by five zeros.
        for (int k = c.want; k < 8; ++k) EXPECT_EQ(got.bytes()[k], 0) << "byte " << k << " of count " << c.count;
    }
}

// Each list entry pairs the id from word 1 with the value from word 2. Connecting id 7 again with
// 2 keeps the first pair (7, 1), and removing 7 moves 8 and 9 up without changing their order.
TEST_F(GuiManagerTest, JoysticksAreListedOncePerIdAndRemovedInOrder) {
    push(makeEvent(16, 7, 1, 0), nullptr);
    push(makeEvent(16, 7, 2, 0), nullptr);  // already listed: unchanged
    push(makeEvent(16, 8, 3, 0), nullptr);
    push(makeEvent(16, 9, 4, 0), nullptr);
    push(makeEvent(17, 42, 0, 0), nullptr);  // not listed: nothing
    ASSERT_EQ(manager->getJoysticks().size(), 3u);
    EXPECT_EQ(manager->getJoysticks()[0], std::make_pair(7, 1));
    push(makeEvent(17, 7, 0, 0), nullptr);
    ASSERT_EQ(manager->getJoysticks().size(), 2u);
    EXPECT_EQ(manager->getJoysticks()[0].first, 8);
    EXPECT_EQ(manager->getJoysticks()[1].first, 9);
}

TEST_F(GuiManagerTest, WithoutRootEventsAreSwallowed) {
    // The manager held the recorder, so from here on the fixture's root pointer must not be read.
    // That is why the event goes straight to GuiPushEvent and not through push(), which looks at
    // root->events.
    manager->setRootWidget(nullptr);
    AppEvent e = makeEvent(19, 0, 0, 0);
    GuiPushEvent(e);  // nothing to reach, nothing to crash
    cWidget::deleteUnreferencedWidgets();
    SUCCEED();
}

// A request for a Font is narrowed by the name: ".FixFnt" gives a FixFont and ".fnt" a BMFont.
// That choice is made only for a name not yet registered, because the registry is keyed by name
// alone and an existing entry is returned whatever its type.
TEST_F(GuiManagerTest, FontTypeFollowsTheExtensionAndRegisteredNamesWin) {
    cGuiResource* fix = manager->loadResource(eGuiResourceType::Font, "fonts/rpg.FixFnt", false);
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix->getType(), eGuiResourceType::FixFont);
    cGuiResource* bm = manager->loadResource(eGuiResourceType::Font, "fonts/a.fnt", false);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->getType(), eGuiResourceType::BMFont);
    EXPECT_EQ(loader->requests("fonts/a.fnt"), 1);

    // Registers an image under a name that ends like a font's, to set the extension against the
    // registered type.
    cGuiResource* image = manager->loadResource(eGuiResourceType::Image, "images/x.fnt", false);
    ASSERT_NE(image, nullptr);
    // Untyped: the registered image comes back unchanged, with no second load.
    EXPECT_EQ(manager->loadResource(eGuiResourceType::Font, "images/x.fnt", false), image);
    EXPECT_EQ(loader->requests("images/x.fnt"), 1);
    // Typed: another type counts as missing, with a log line.
    testsupport::LogCapture log;
    // The typed call returns null here so that its caller cannot cast an image to a font.
    EXPECT_EQ(manager->loadTypedResource(eGuiResourceType::Font, "images/x.fnt", false), nullptr);
    EXPECT_TRUE(log.contains("Resource(images/x.fnt) is not of the expected type")) << log.dump();
    EXPECT_EQ(manager->loadTypedResource(eGuiResourceType::Image, "images/x.fnt", false), image);
    // A FixFont satisfies a request for a Font, so the type check accepts the narrowed kinds and
    // not just an equal value.
    EXPECT_EQ(manager->loadTypedResource(eGuiResourceType::Font, "fonts/rpg.FixFnt", false), fix);
    // A widget asking for that name as its global font gets none.
    cWidget::setGlobalFont("images/x.fnt");
    EXPECT_EQ(cWidget::getGlobalFont(), nullptr);
}

// A resource that fails to load is still returned and stays registered, so callers must check
// isLoaded() and not only the pointer. The lookup below asks for a Font and still gets the image,
// because findResource goes by name.
TEST_F(GuiManagerTest, MustLoadFailuresAreLoggedButRegistered) {
    testsupport::LogCapture log;
    cGuiResource* r = manager->loadResource(eGuiResourceType::Image, "images/missing.png", true);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->isLoaded());
    EXPECT_TRUE(log.contains("Resource(images/missing.png) cannot be loaded.")) << log.dump();
    EXPECT_EQ(manager->findResource(eGuiResourceType::Font, "images/missing.png"), r);

    // The counting loader serves what is in its files map, so this entry is what makes the second
    // load succeed. The log count staying at 1 shows that a success adds no failure line.
    loader->files["images/there.png"] = "bytes";
    cGuiResource* ok = manager->loadResource(eGuiResourceType::Image, "images/there.png", true);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isLoaded());
    EXPECT_EQ(log.count("cannot be loaded"), 1u);

    EXPECT_EQ(manager->addResource(eGuiResourceType::Image, "images/there.png"), ok);  // registry keeps its entry
    EXPECT_TRUE(log.contains("Resource({0}) already exists"));
    // 6 is not a type the manager can create, so it returns null and leaves no entry under the
    // name.
    EXPECT_EQ(manager->addResource(static_cast<eGuiResourceType::Enum>(6), "other"), nullptr);
    EXPECT_EQ(manager->findResource(eGuiResourceType::Image, "other"), nullptr);
}

// Calling from another thread is only reported, not refused: the resource is loaded and returned
// all the same.
TEST_F(GuiManagerTest, LoadingOffTheMainThreadIsReportedAndCarriedOut) {
    // The task manager is made on the test's thread, which then counts as the main one for the
    // check in loadResource.
    cTaskManager tasks(0);
    loader->files["images/t.png"] = "bytes";
    testsupport::LogCapture log;
    cGuiResource* r = nullptr;
    std::thread t([&] { r = manager->loadResource(eGuiResourceType::Image, "images/t.png", true); });
    // The join comes before any look at r or the log, so the plain pointer written by the other
    // thread can be read without a lock.
    t.join();
    EXPECT_TRUE(log.contains("cGuiManager::loadResource can be called only on main thread")) << log.dump();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->isLoaded());
    EXPECT_EQ(log.count("only on main thread"), 1u);
    manager->loadResource(eGuiResourceType::Image, "images/t.png", true);  // on the main thread: quiet
    EXPECT_EQ(log.count("only on main thread"), 1u);
}

TEST_F(GuiManagerTest, WhiteImageIsBuiltInAndSurvivesReleases) {
    cImage* white = manager->getWhiteImage();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->getName(), "__white4x4__");
    EXPECT_TRUE(white->isLoaded());
    EXPECT_EQ(white->getTextureWidth(), 4);
    ASSERT_NE(white->getBuffer(), nullptr);
    // 4 x 4 pixels of four bytes make 64 bytes, all at full value: opaque white.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(white->getBuffer()[i], 0xFF);
    EXPECT_EQ(manager->findResource(eGuiResourceType::Image, "__white4x4__"), white);

    // Nothing in the test holds the white image, so by the usual rule both releases could free it,
    // the second one even naming its prefix. The manager has to exempt it.
    manager->releaseUnusedResources();
    manager->releaseUnusedResourcesWithPrefix("__white");
    EXPECT_EQ(manager->findResource(eGuiResourceType::Image, "__white4x4__"), white);

    // A second renderer makes its own white image, with no duplicate.
    testsupport::LogCapture log;
    // Changing the renderer deletes the old one and replaces its white image. The old entry must
    // leave the registry first, or adding the new one would log a duplicate. The earlier white and
    // renderer pointers are not to be used after this, so the test asks the manager again.
    RecordingGuiRenderer* second = new RecordingGuiRenderer();
    manager->setRenderer(second);
    EXPECT_FALSE(log.contains("already exists")) << log.dump();
    EXPECT_EQ(second->images, 1);
    ASSERT_NE(manager->getWhiteImage(), nullptr);
    EXPECT_TRUE(manager->getWhiteImage()->isLoaded());
    EXPECT_EQ(manager->findResource(eGuiResourceType::Image, "__white4x4__"), manager->getWhiteImage());
    EXPECT_EQ(RecordingGuiRenderer::liveCount, 1);  // the first one was deleted
}

// An unused resource is one that only the registry still holds, and freeing it can make another
// one unused, so a single pass is not enough. The registry runs in name order: "0.png" goes first
// and frees "b.png", but "a.png" is passed while "b.png" still holds it and is left for the next
// pass.
TEST_F(GuiManagerTest, ReleaseRepeatsUntilNothingIsFreed) {
    // "b" holds "a", and "z" holds "b": freeing the holders leaves the held
    // ones with the registry alone, whatever the name order.
    FakeImage* a = static_cast<FakeImage*>(manager->addResource(eGuiResourceType::Image, "a.png"));
    FakeImage* b = static_cast<FakeImage*>(manager->addResource(eGuiResourceType::Image, "b.png"));
    FakeImage* z = static_cast<FakeImage*>(manager->addResource(eGuiResourceType::Image, "0.png"));
    ASSERT_TRUE(a && b && z);
    b->held = a;
    z->held = b;
    // Counted just before the release, so the check depends only on the three images and not on
    // others that are alive.
    const int live = FakeImage::liveCount;
    manager->releaseUnusedResources();
    EXPECT_EQ(FakeImage::liveCount, live - 3);
    EXPECT_EQ(manager->getResourceCount(), 1u);  // the white image
}

// The name and the prefix are compared only over the length of the shorter one. "images/me" has 9
// characters and equals the first 9 of "images/menu", so it is released although it is shorter
// than the prefix. "images/other.png" differs at its eighth character and stays.
TEST_F(GuiManagerTest, ReleaseWithPrefixComparesOverTheShorterName) {
    const char* names[] = {"images/menu/a.png", "images/me", "images/other.png", "images/menu/held.png", "fonts/x.png"};
    for (const char* n : names) ASSERT_NE(manager->addResource(eGuiResourceType::Image, n), nullptr);
    // This second reference, beside the registry's, is what keeps the image although its name
    // matches the prefix.
    shared_ptr<cGuiResource> hold(manager->findResource(eGuiResourceType::Image, "images/menu/held.png"));

    manager->releaseUnusedResourcesWithPrefix(" images/menu/");  // cleaned to "images/menu"
    EXPECT_EQ(manager->findResource(eGuiResourceType::Image, "images/menu/a.png"), nullptr);
    EXPECT_EQ(manager->findResource(eGuiResourceType::Image, "images/me"), nullptr);
    EXPECT_NE(manager->findResource(eGuiResourceType::Image, "images/other.png"), nullptr);
    EXPECT_NE(manager->findResource(eGuiResourceType::Image, "images/menu/held.png"), nullptr);
    EXPECT_NE(manager->findResource(eGuiResourceType::Image, "fonts/x.png"), nullptr);
}

// After a context loss each resource comes back the cheapest way open to it: the plain image is
// unloaded and read again through the loader, while the buffered one and the white image are
// restored from pixels kept in memory, with no loader request. The shader is loaded a second time.
TEST_F(GuiManagerTest, ContextLossReloadsWhatCannotReuploadItself) {
    loader->files["images/file.png"] = "bytes";
    manager->setPathPrefix(eGuiResourceType::Shader, "engine/gui-gles20/");
    EXPECT_EQ(manager->getPathPrefix(eGuiResourceType::Shader), "engine/gui-gles20/");
    // A type outside the known range gives an empty prefix.
    EXPECT_EQ(manager->getPathPrefix(static_cast<eGuiResourceType::Enum>(9)), "");

    FakeImage* file = static_cast<FakeImage*>(manager->loadResource(eGuiResourceType::Image, "images/file.png", true));
    FakeImage* kept = static_cast<FakeImage*>(manager->addResource(eGuiResourceType::Image, "images/kept.png"));
    // Buffering is switched on before the load, since the load is when the pixels are at hand to
    // be copied. 2 x 2 RGBA pixels fill the 16 bytes.
    kept->setBuffered(true);
    uint8_t px[16] = {};
    kept->load(px, sizeof px, 2, 2, eImageFormat::RGBA8);
    // The counting loader serves by resource name; the file loader adds the prefix.
    loader->files["shader.gmt"] = "{}";
    FakeShader* shader = static_cast<FakeShader*>(manager->loadResource(eGuiResourceType::Shader, "shader.gmt", true));
    ASSERT_TRUE(file && kept && shader);
    ASSERT_TRUE(shader->isLoaded());

    // Cleared so that the first entry belongs to the reload. The renderer has to hear of the reset
    // before any resource is made again on it.
    renderer->log.clear();
    manager->reloadGraphicsResources();
    EXPECT_EQ(renderer->log.front(), "onDeviceReset");
    EXPECT_EQ(loader->requests("images/file.png"), 2);  // read again
    EXPECT_EQ(file->unloads, 1);
    EXPECT_TRUE(file->isLoaded());
    EXPECT_EQ(loader->requests("images/kept.png"), 0);  // came back from its copy
    EXPECT_EQ(kept->unloads, 0);
    EXPECT_EQ(loader->requests("__white4x4__"), 0);
    EXPECT_EQ(shader->loads, 2);
    EXPECT_TRUE(shader->isLoaded());

    // Reloading by name reads the file again even though the image is loaded, and reports false
    // for a name that is not registered.
    EXPECT_TRUE(manager->reloadResource("images/file.png"));
    EXPECT_EQ(loader->requests("images/file.png"), 3);
    EXPECT_FALSE(manager->reloadResource("images/none.png"));
}

// Both calls wrap their work in begin and end, even when the root has nothing to draw. The size
// reaches the renderer as 960 x 640 under orientation 3 too: the axes are not swapped here, the
// orientation is passed along instead.
TEST_F(GuiManagerTest, DrawAndClearScreenFrameTheTree) {
    manager->setWindow(sGuiVec2(960, 640), eGuiViewportOrientation::Orientation3, 160);
    manager->draw();
    ASSERT_EQ(renderer->log.size(), 2u);
    EXPECT_EQ(renderer->log[0], "begin 0 0 960 640 size 960 640 o3");
    EXPECT_EQ(renderer->log[1], "end");
    renderer->log.clear();
    manager->clearScreen();
    ASSERT_EQ(renderer->log.size(), 3u);
    EXPECT_EQ(renderer->log[1], "clearScreen 0 0 0 0");

    // With no renderer both calls do nothing, and the white image is gone as well. The fixture's
    // renderer pointer is not to be used after this line.
    manager->setRenderer(nullptr);  // nothing to draw with
    manager->draw();
    manager->clearScreen();
    EXPECT_EQ(manager->getWhiteImage(), nullptr);
}

TEST_F(GuiManagerTest, WindowChangesAreAnnouncedAndMemoryCounted) {
    struct Listener : cSmartPtrBase {
        void onChanged() { ++calls; }
        int calls = 0;
    };
    // The listener is reference counted, so it is made on the heap and held here for as long as
    // the manager may call it.
    shared_ptr<Listener> held(new Listener());
    Listener& listener = *held;
    manager->getWindowChangedEvent().addHandler(&listener, &Listener::onChanged);
    // The size in force before any setWindow call.
    EXPECT_EQ(manager->getWindowSize(), sGuiVec2(1024, 768));
    manager->setWindow(sGuiVec2(960, 640), sGuiVec2(30, 0), eGuiViewportOrientation::Orientation0, 320);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(manager->getSafeInsets(), sGuiVec2(30, 0));
    EXPECT_EQ(manager->getDpi(), 320);
    // The overload without insets sets them back to zero; it does not keep the earlier (30, 0).
    manager->setWindow(sGuiVec2(960, 640), eGuiViewportOrientation::Orientation0, 320);
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(manager->getSafeInsets(), sGuiVec2(0, 0));

    FakeImage* big = static_cast<FakeImage*>(manager->addResource(eGuiResourceType::Image, "big.png"));
    std::vector<uint8_t> px(512 * 512 * 4);
    big->load(px.data(), static_cast<unsigned>(px.size()), 512, 512, eImageFormat::RGBA8);
    // Stat 0 is the image memory in units of 1048576 bytes. The big image is exactly one unit and
    // the white image adds 64 bytes, about 0.000061, which the tolerance of 0.000001 is fine
    // enough to notice.
    EXPECT_NEAR(manager->getStat(0), (512.0 * 512 * 4 + 64) / 1048576.0, 1e-6);
    EXPECT_EQ(manager->getStat(1), 0);
    EXPECT_EQ(manager->getResource(0)->getName(), "__white4x4__");  // byte order: '_' before 'b'
    EXPECT_EQ(manager->getResource(1), big);
    // Both registered images are loaded, so there is no unloaded one to return even at index 0.
    EXPECT_EQ(manager->queryUnloadedResource(0), nullptr);
}

// Uses no fixture, because its manager would be a second one beside the local one and would blur
// the singleton check. The live counts are taken first and compared as differences, so objects
// left from elsewhere do not matter.
TEST(GuiManagerLifetime, OwnsRendererAndLoaderAndClearsTheGlobals) {
    const int renderers = RecordingGuiRenderer::liveCount;
    const int loaders = CountingGuiResourceLoader::liveCount;
    {
        cGuiManager manager;
        EXPECT_EQ(cGuiManager::getSingleton(), &manager);
        manager.setRenderer(new RecordingGuiRenderer());
        manager.setResourceLoader(new CountingGuiResourceLoader());
        manager.setResourceLoader(new CountingGuiResourceLoader());  // the first is deleted
        EXPECT_EQ(CountingGuiResourceLoader::liveCount, loaders + 1);
        // The material belongs to the manager's registry, while the global only points to it. The
        // destructor therefore has to clear the global, or later widgets would use a deleted
        // material.
        cWidget::setGlobalMaterial(static_cast<cGuiMaterial*>(manager.addResource(eGuiResourceType::Shader, "m")));
        EXPECT_NE(cWidget::getGlobalMaterial(), nullptr);
        manager.setRootWidget(new cWidget());
        EXPECT_NE(cClassManager::getClassInfo("cWidget"), nullptr);
    }
    EXPECT_EQ(cGuiManager::getSingleton(), nullptr);
    EXPECT_EQ(RecordingGuiRenderer::liveCount, renderers);
    EXPECT_EQ(CountingGuiResourceLoader::liveCount, loaders);
    EXPECT_EQ(cWidget::getGlobalMaterial(), nullptr);
    // There is no sweep in this test, so the manager's destructor must itself see to it that the
    // root widget is not left waiting.
    EXPECT_EQ(cWidget::getUnreferencedWidgetCount(), 0u);
}
