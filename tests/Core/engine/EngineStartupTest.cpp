// The engine object's start-up and shutdown, traced: every allocation and
// release of the program goes through the operator new and delete below while a
// trace runs, so the order in which the singletons were made and deleted can be
// read back from their addresses.
#include "Core/ClassManager.h"
#include "Core/GameEngine.h"
#include "Core/audio/AudioEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/diagnostics/Memory.h"
#include "Core/engine/EngineStartup.h"
#include "Core/files/FileManager.h"
#include "Core/files/FileWatcher.h"
#include "Core/loop/TaskManager.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "gui/GuiManager.h"
#include "gui/gles2/GuiRendererGLES20.h"
#include "gui/resources/GuiResourceLoaderFile.h"
#include "gui/resources/Image.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderRoot.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Room for 1048576 addresses per list. The lists are static arrays because a growing container
// would allocate and so call operator new again from inside the trace.
constexpr size_t kTraceSize = 1u << 20;
// Atomic because any thread of the program may allocate while a trace runs. The initial values are
// constants, so allocations made by static constructors before main already find tracing off.
std::atomic<bool> gTracing{false};
std::atomic<size_t> gNewCount{0}, gDeleteCount{0};
void* gNews[kTraceSize];
void* gDeletes[kTraceSize];

// A request for 0 bytes still gets a block of its own, since operator new has to return a distinct
// non-null pointer. When malloc fails the program aborts; nothing is thrown.
void* allocate(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) std::abort();
    if (gTracing.load(std::memory_order_relaxed)) {
        // fetch_add gives each thread a slot of its own without a lock. Once the list is full the
        // count goes on rising but nothing more is stored, so readers have to limit the count to
        // kTraceSize.
        const size_t i = gNewCount.fetch_add(1);
        if (i < kTraceSize) gNews[i] = p;
    }
    return p;
}

// The address is noted before the block is freed. Afterwards another thread could receive the same
// address and release it too, and the two entries could land in the wrong order.
void release(void* p) {
    if (!p) return;
    if (gTracing.load(std::memory_order_relaxed)) {
        const size_t i = gDeleteCount.fetch_add(1);
        if (i < kTraceSize) gDeletes[i] = p;
    }
    std::free(p);
}

}  // namespace

// These replace the operators for the whole program, not just for this file. They belong together:
// memory from allocate() comes from malloc and has to end in release(), which calls free.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
// These never return null, as allocate() aborts first.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The compiler may pick the sized forms, so they have to be replaced as well; free does not need
// the size.
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

using namespace Orvo;

namespace {

// The counts are reset before tracing is switched on. Old addresses stay in the arrays, but the
// searches stop at the count. Starting a second trace discards the first, so its positions must be
// read before that.
void startTrace() {
    gNewCount = 0;
    gDeleteCount = 0;
    gTracing = true;
}

// Position of the object's allocation among the traced ones (its last, as
// freed blocks are handed out again), or -1.
long madeAt(const void* p) {
    const size_t n = std::min(gNewCount.load(), kTraceSize);
    // Walks backwards with an unsigned index: the test comes before the decrement, so n = 3 visits
    // 2, 1, 0 and n = 0 visits nothing.
    for (size_t i = n; i-- > 0;) {
        if (gNews[i] == p) return static_cast<long>(i);
    }
    return -1;
}

// Position of the first release of the address, or -1 if the trace has none. It searches forwards,
// unlike madeAt(): once the object is gone its block may be handed out and released again, and
// only the first entry is then the object's own.
long deletedAt(const void* p) {
    const size_t n = std::min(gDeleteCount.load(), kTraceSize);
    for (size_t i = 0; i < n; ++i) {
        if (gDeletes[i] == p) return static_cast<long>(i);
    }
    return -1;
}

// A label and an address. The object may already be deleted when order() runs, so the pointer is
// compared but never dereferenced. The name is not copied and has to outlive the entry; the tests
// use literals.
struct sNamed {
    const char* name;
    const void* object;
};

// Names in the order of their positions; objects that were not traced are left out.
std::string order(const std::vector<sNamed>& objects, long (*at)(const void*)) {
    std::vector<std::pair<long, const char*>> found;
    for (const sNamed& o : objects) {
        const long i = at(o.object);
        if (i >= 0) found.emplace_back(i, o.name);
    }
    // Pairs sort by position first. Different addresses cannot share a position, so the name
    // pointers do not decide the order. Positions 7 for "files" and 3 for "timer" give "timer
    // files".
    std::sort(found.begin(), found.end());
    std::string text;
    for (const auto& f : found) text += std::string(text.empty() ? "" : " ") + f.second;
    return text;
}

// Checks, when its state ends, that no singleton has gone yet.
struct cLastState : IBaseState {
    void onEnter(const char*, const char*) override {}
    void update(float) override { ++updates; }
    // Runs while the engine is being deleted. It stores what it sees, and the test checks the
    // fields once the engine is gone.
    void onExit(const char* next) override {
        exitedTo = next;
        allAlive = cLogger::getSingleton() && cTimer::getSingleton() && cFileManager::getSingleton() && cTaskManager::getSingleton() &&
                   cRenderRoot::getSingleton() && cPhysicsMeshManager::getSingleton() && cAudioEngine::getSingleton() &&
                   cGuiManager::getSingleton();
    }
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    std::string exitedTo;
    bool allAlive = false;
    int updates = 0;
};

}  // namespace

// Creates an engine under one trace and deletes it under a second, comparing the order of
// allocations and releases with the expected text. In between it checks how the services are
// connected and runs frames, a resize and a device reset. The tracker outlives the engine, so
// "memory" appears in the creation order only if no engine was created earlier in this process.
TEST(EngineStartup, MakesAndDeletesEverySingletonInOrder) {
    // The context has to exist before the engine does, because creating the engine starts the
    // renderer on it.
    hostegl::EglContext context;
    ASSERT_TRUE(context.create(32, 32)) << context.error();
    // The physics description is read by its path (the working directory stays as it is).
    char dir[] = "/tmp/orvo_engine_XXXXXX";
    // mkdtemp writes the final name over the X characters, which is why dir is a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string boxFile = std::string(dir) + "/box.xml";
    FILE* f = std::fopen(boxFile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("<Body><Shape type=\"box\" mass=\"1\" a=\"1\" b=\"1\" c=\"1\"/></Body>", f);
    std::fclose(f);

    // The engine uses services that already exist. One left over from before would not be
    // allocated in the trace, and its name would be absent from the order.
    ASSERT_EQ(cLogger::getSingleton(), nullptr);
    ASSERT_EQ(cTaskManager::getSingleton(), nullptr);
    // Declared outside the engine's scope: the engine calls onExit() during its deletion, and the
    // results are read after that.
    cLastState state;
    std::vector<sNamed> made;
    cPhysicsMeshEntry* entry = nullptr;
    const void* engineAddress = nullptr;
    {
        startTrace();
        // The raw pointer lets the test put the deletion exactly between the start and the end of
        // the second trace.
        cGameEngine* engine = createGameEngine(eGameEngineFlags::Threaded).release();
        gTracing = false;
        engineAddress = engine;
        // Collected with tracing off, so the allocations of this vector do not enter the lists.
        made = {{"memory", cMemory::getSingleton()},
                {"logger", cLogger::getSingleton()},
                {"timer", cTimer::getSingleton()},
                {"files", cFileManager::getSingleton()},
                {"tasks", cTaskManager::getSingleton()},
                {"render", cRenderRoot::getSingleton()},
                {"meshes", cPhysicsMeshManager::getSingleton()},
                {"gui", cGuiManager::getSingleton()},
                {"audio", cAudioEngine::getSingleton()},
                {"watcher", engine->getFileWatcher()}};
        for (const sNamed& m : made) ASSERT_NE(m.object, nullptr) << m.name;
        cGuiManager* gui = cGuiManager::getSingleton();
        ASSERT_NE(gui, nullptr);
        ASSERT_NE(gui->getRenderer(), nullptr);
        ASSERT_NE(gui->getResourceLoader(), nullptr);
        // The shader directory is longer than a short string: its text is an allocation of its own.
        EXPECT_EQ(gui->getPathPrefix(eGuiResourceType::Shader), "engine/gui-gles20/");
        // data() points at the text's own heap block, which stands for the moment the prefix was
        // set.
        const std::vector<sNamed> guiParts = {{"gui-prefix", gui->getPathPrefix(eGuiResourceType::Shader).data()},
                                              {"gui-renderer", gui->getRenderer()},
                                              {"gui-loader", gui->getResourceLoader()}};
        std::vector<sNamed> all = made;
        all.insert(all.end(), guiParts.begin(), guiParts.end());
        // order() leaves out objects it cannot find, so this comparison also proves that each of
        // them was allocated while the engine was being created.
        EXPECT_EQ(order(all, madeAt),
                  "memory logger timer files tasks render meshes gui gui-prefix gui-renderer gui-loader audio watcher");
        EXPECT_NE(dynamic_cast<cGuiRendererGLES20*>(gui->getRenderer()), nullptr);
        auto* loader = dynamic_cast<cGuiResourceLoader_cFile*>(gui->getResourceLoader());
        ASSERT_NE(loader, nullptr);
        EXPECT_FALSE(loader->isHighResolution());
        EXPECT_EQ(engine->getGui(), static_cast<IEngineGui*>(gui)) << "the frame reaches the GUI manager";
        EXPECT_NE(gui->getWhiteImage(), nullptr);
        // The engine object is not in the list above. Its own block comes before the first
        // service, since the services are made while it is being constructed or later.
        EXPECT_LT(madeAt(engine), madeAt(cMemory::getSingleton()));
        // The calling thread counts as thread 0, with the Threaded flag too.
        EXPECT_EQ(cTaskManager::getSingleton()->getThreadID(), 0);
        EXPECT_TRUE(h3dInit(nullptr)) << "the render root started the renderer on the context";

        // The engine's resource directories and the render root's reload handler.
        cRenderRoot* root = cRenderRoot::getSingleton();
        EXPECT_EQ(root->getResourcePaths(eRenderResourceType::Texture), std::vector<std::string>{"engine/textures/"});
        EXPECT_EQ(root->getResourcePaths(eRenderResourceType::Code),
                  std::vector<std::string>{"engine/heron3d/shaders/"});
        EXPECT_EQ(root->getResourcePaths(eRenderResourceType::Material),
                  std::vector<std::string>{"engine/heron3d/materials/"});
        EXPECT_EQ(root->getResourcePaths(eRenderResourceType::Shader),
                  std::vector<std::string>{"engine/heron3d/shaders/"});
        EXPECT_EQ(root->getResourcePaths(eRenderResourceType::Pipeline),
                  std::vector<std::string>{"engine/heron3d/pipelines/"});
        EXPECT_TRUE(root->getResourcePaths(eRenderResourceType::Model).empty());
        // The GUI's reload handler, then the render root's.
        const auto& handlers = engine->getFileWatcher()->mChangedFileDelegates;
        // ASSERT, as both handlers are indexed below. The order matters as well: the GUI's comes
        // first.
        ASSERT_EQ(handlers.size(), 2u);
        EXPECT_TRUE(handlers[0] == cFileWatcher::ChangedFileDelegate(gui, &cGuiManager::reloadResource));
        EXPECT_TRUE(handlers[1] == cFileWatcher::ChangedFileDelegate(root, &cRenderRoot::reloadResource));
        // For a file neither of them knows, both handlers return false.
        EXPECT_FALSE(handlers[0]("nothing/known.xml"));
        EXPECT_FALSE(handlers[1]("nothing/known.xml"));
        EXPECT_NE(cClassManager::getClassInfo("cActorMesh"), nullptr);
        EXPECT_EQ(engine->getWindowWidth(), 960u);

        // Frames run with every service in place.
        ASSERT_TRUE(engine->getStateManager().registerState("last", &state));
        for (int i = 0; i < 5; ++i) {
            engine->beginFrame();
            engine->updateAndRender(1.0f / 60);
        }
        EXPECT_EQ(state.updates, 5);
        EXPECT_EQ(gui->getWindowSize().x, 1024.0f) << "the GUI keeps its own window until it is set";
        // One call on the engine reaches both the render root and the GUI, which until now had a
        // width of its own, 1024 against the engine's 960.
        engine->setWindowSize(800, 480);
        EXPECT_EQ(root->windowWidth, 800u);
        EXPECT_EQ(gui->getWindowSize().x, 800.0f);
        EXPECT_EQ(gui->getWindowSize().y, 480.0f);
        EXPECT_EQ(gui->getOrientation(), eGuiViewportOrientation::Orientation0);
        EXPECT_EQ(gui->getDpi(), 160);
        // A lost context: the GUI's kept pixels go up again under a new texture name.
        const unsigned whiteBefore = gui->getWhiteImage()->getTextureName();
        int resets = 0;
        // The handler's object lives in the same scope as the engine, which is deleted before that
        // scope ends, so the event never outlives its target.
        struct Counter : cWeakPtrBase {
            int* n;
            void on() { ++*n; }
        } counter;
        counter.n = &resets;
        engine->getDeviceResetEvent().addHandler(&counter, &Counter::on);
        engine->resetGraphicsDevice();
        EXPECT_EQ(resets, 1);
        // GL never gives a texture the name 0, so this rules out an image that lost its texture
        // and got no new one.
        EXPECT_NE(gui->getWhiteImage()->getTextureName(), 0u);
        EXPECT_NE(gui->getWhiteImage()->getTextureName(), whiteBefore) << "the GUI resources were not re-uploaded";

        // A cached physics mesh: the cache is flushed before it goes.
        entry = cPhysicsMeshManager::getSingleton()->loadMesh(boxFile.c_str(), 1.0f);
        ASSERT_NE(entry, nullptr);

        // Copied before the trace starts; from the deletion on, these are addresses of dead
        // objects. The expected order is not the reverse of creation: the render root goes before
        // the mesh manager, and the task manager goes last, even after the logger.
        std::vector<sNamed> gone = all;
        gone.push_back({"entry", entry});
        startTrace();
        delete engine;
        gTracing = false;
        // The GUI manager frees its renderer and loader, then itself goes.
        EXPECT_EQ(order(gone, deletedAt),
                  "watcher audio gui-renderer gui-loader gui-prefix gui render entry meshes files timer logger tasks");
        EXPECT_LT(deletedAt(cMemory::getSingleton()), 0);                    // never deleted
        // made[4] is the task manager, the last name in the order above, so an engine released
        // after it is released after all of them.
        EXPECT_GT(deletedAt(engineAddress), deletedAt(made[4].object));  // the engine object itself goes last
    }
    // The name handed to the last state when no other state follows it.
    EXPECT_EQ(state.exitedTo, "invalid state");
    EXPECT_TRUE(state.allAlive) << "a singleton went before the stacked states ended";
    EXPECT_EQ(cGameEngine::getSingleton(), nullptr);
    EXPECT_EQ(cLogger::getSingleton(), nullptr);
    EXPECT_EQ(cTimer::getSingleton(), nullptr);
    EXPECT_EQ(cFileManager::getSingleton(), nullptr);
    EXPECT_EQ(cTaskManager::getSingleton(), nullptr);
    EXPECT_EQ(cRenderRoot::getSingleton(), nullptr);
    EXPECT_EQ(cPhysicsMeshManager::getSingleton(), nullptr);
    EXPECT_EQ(cAudioEngine::getSingleton(), nullptr);
    EXPECT_EQ(cGuiManager::getSingleton(), nullptr);
    EXPECT_NE(cMemory::getSingleton(), nullptr);  // lives until the process ends

    // The renderer stays up after the render root: it is released here.
    h3dRelease();
    // Comes after the renderer's release, because the renderer's GL objects belong to this
    // context.
    context.destroy();
    EXPECT_EQ(std::system((std::string("rm -rf '") + dir + "'").c_str()), 0);
}

// The logger and the task manager are on the stack, so an engine that deleted them would free
// memory that never came from the heap. The engine has to find them through their singletons and
// leave them in place.
TEST(EngineStartup, ServicesThatExistAreUsedAndNotDeleted) {
    // A host that made its own task manager and logger keeps them.
    cLogger logger;
    cTaskManager tasks(0);
    // The tracker is expected to exist already, left by an engine from an earlier test, so this
    // test has to run after one in the same process.
    cMemory* memory = cMemory::getSingleton();
    {
        std::unique_ptr<cGameEngine> engine = createGameEngine(0);
        EXPECT_EQ(cLogger::getSingleton(), &logger);
        EXPECT_EQ(cTaskManager::getSingleton(), &tasks);
        EXPECT_EQ(cMemory::getSingleton(), memory);  // the tracker made by the first engine
        EXPECT_NE(cRenderRoot::getSingleton(), nullptr);
        ASSERT_NE(cGuiManager::getSingleton(), nullptr);
        // Frames run without a GL context too.
        engine->beginFrame();
        engine->updateAndRender(1.0f / 60);
        h3dRelease();  // no context in this test
    }
    EXPECT_EQ(cGuiManager::getSingleton(), nullptr);
    EXPECT_EQ(cLogger::getSingleton(), &logger);
    EXPECT_EQ(cTaskManager::getSingleton(), &tasks);
    EXPECT_EQ(cRenderRoot::getSingleton(), nullptr);
}

// With a GUI manager already present, the engine still sets its path prefixes and passes frames
// and window sizes to it, but installs no renderer and does not delete it.
TEST(EngineStartup, AGuiMadeByTheHostKeepsItsRendererAndStays) {
    cGuiManager gui;
    {
        std::unique_ptr<cGameEngine> engine = createGameEngine(0);
        EXPECT_EQ(cGuiManager::getSingleton(), &gui);
        // Still null, as the host left it.
        EXPECT_EQ(gui.getRenderer(), nullptr);
        EXPECT_EQ(gui.getPathPrefix(eGuiResourceType::Shader), "engine/gui-gles20/");
        EXPECT_EQ(engine->getGui(), static_cast<IEngineGui*>(&gui));
        engine->setWindowSize(640, 960);
        EXPECT_EQ(gui.getWindowSize().y, 960.0f);
        EXPECT_EQ(gui.getDpi(), 160);
        h3dRelease();
    }
    EXPECT_EQ(cGuiManager::getSingleton(), &gui);
}
