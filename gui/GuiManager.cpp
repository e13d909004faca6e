/*
 * Holds what the whole GUI shares: the widget tree's root, the registry of resources by name, the
 * renderer, the loader and the particle library. Each update() runs the scheduled calls and then
 * deletes unreferenced widgets, while draw() walks the tree between the renderer's begin and end.
 * Resources are created by kind, registered and then filled by the loader, so images and shaders
 * need a renderer first and loading needs a loader. Platform events enter through GuiPushEvent(),
 * are translated, get their coordinates adapted to the GUI in pushEvent() and go to the root
 * widget.
 */
#include "gui/GuiManager.h"

#include "Core/diagnostics/Logger.h"
#include "Core/diagnostics/Profiler.h"
#include "Core/files/FileManager.h"
#include "Core/loop/TaskManager.h"
#include "gui/GuiRenderer.h"
#include "gui/GuiShader.h"
#include "gui/Widget.h"
#include "gui/particles/GraphicsOGL.h"
#include "gui/particles/Particle2D.h"
#include "kits/pyro/Pyro.h"
#include "gui/widgets/StandardWidgets.h"
#include "gui/resources/Font.h"
#include "gui/resources/GuiResource.h"
#include "gui/resources/Image.h"
#include "platform/android/jni/AppEvent.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>

namespace Orvo {

const char* const cGuiManager::kWhiteImageName = "__white4x4__";

cGuiManager::cGuiManager() : cSingleton<cGuiManager>(this) {
    mParticleDevice = new PyroParticles::CGraphics_OGL(1024);
    mParticleLibrary = PyroParticles::CreateParticleLibrary(PyroParticles::kVersion, 0);
    // The library works on the device given here, so the device is made before it. A null library
    // is tolerated: the manager runs on without it and the destructor skips its shutdown.
    if (mParticleLibrary) mParticleLibrary->Init(mParticleDevice, nullptr);
    registerWidgets();
}

cGuiManager::~cGuiManager() {
    // The widget class's global font and material are cleared first, so that they do not point at
    // resources freed further down.
    cWidget::setGlobalFont(static_cast<cFont*>(nullptr));
    cWidget::setGlobalMaterial(static_cast<cGuiMaterial*>(nullptr));
    // The widgets go first, while the queue they unschedule from and the
    // resources they hold still exist; then the resources, then the renderer
    // that made them.
    mRoot = nullptr;
    cWidget::deleteUnreferencedWidgets();
    mWhiteImage = nullptr;
    while (!mResources.empty()) {
        tResources resources;
        // The map is swapped out before it is cleared, so a resource whose destructor reaches the
        // registry meets a valid, empty map. The loop then picks up whatever was added meanwhile.
        resources.swap(mResources);
        resources.clear();  // a resource's end may register nothing new, but be safe
    }
    // The particle widgets' emitters and the effect files went with the
    // widgets and the resources; the library ends while its device lives.
    if (mParticleLibrary) mParticleLibrary->Done();
    delete mParticleLibrary;
    mParticleLibrary = nullptr;
    delete mParticleDevice;
    mParticleDevice = nullptr;
    delete mRenderer;
    mRenderer = nullptr;
    delete mLoader;
    mLoader = nullptr;
}

void cGuiManager::registerWidgets() {
    cWidget::registerClass();
    RegisterStandardWidgets();
}

// Takes ownership of the renderer and deletes the previous one. Passing the current renderer again
// keeps it but makes the white image anew; passing null leaves the manager without either.
void cGuiManager::setRenderer(cGuiRenderer* renderer) {
    // The built-in white image belongs to the renderer that made it: it leaves
    // the registry with it, and the new renderer makes a new one.
    if (mWhiteImage) {
        auto it = mResources.find(kWhiteImageName);
        // The pointers are compared so that only the built-in image is erased, not some other
        // resource registered under its name.
        if (it != mResources.end() && it->second.get() == static_cast<cGuiResource*>(mWhiteImage.get())) {
            mResources.erase(it);
        }
    }
    mWhiteImage = nullptr;
    if (renderer != mRenderer) delete mRenderer;
    mRenderer = renderer;
    if (!mRenderer) return;
    cGuiResource* r = addResource(eGuiResourceType::Image, kWhiteImageName);
    // If the name is already taken, addResource() returns that entry whatever its kind, so the
    // type is checked before the cast.
    if (!r || r->getType() != eGuiResourceType::Image) return;
    cImage* image = static_cast<cImage*>(r);
    mWhiteImage = image;
    image->setBuffered(true);
    // 4 by 4 pixels of 4 bytes each make 64 bytes; all of them at 0xFF give opaque white.
    uint8_t pixels[64];
    std::memset(pixels, 0xFF, sizeof pixels);
    image->load(pixels, sizeof pixels, 4, 4, eImageFormat::RGBA8);
}

void cGuiManager::setResourceLoader(cGuiResourceLoader* loader) {
    // The loader is owned, and setting the same one again must not delete it.
    if (loader != mLoader) delete mLoader;
    mLoader = loader;
}

void cGuiManager::setRootWidget(cWidget* root) {
    // Taking this reference can bring back a widget whose count had already reached 0, so the
    // revival runs at once. A null root is allowed; draw() then shows no widgets and pushEvent()
    // drops its events.
    mRoot = root;
    cWidget::reviveReferencedWidgets();
}

cWidget* cGuiManager::getRootWidget() const { return mRoot.get(); }

void cGuiManager::setWindow(const sGuiVec2& size, eGuiViewportOrientation::Enum orientation, int dpi) {
    setWindow(size, sGuiVec2(0, 0), orientation, dpi);
}

void cGuiManager::setWindow(const sGuiVec2& size, const sGuiVec2& insets, eGuiViewportOrientation::Enum orientation,
                            int dpi) {
    mWindowSize = size;
    mSafeInsets = insets;
    mOrientation = orientation;
    mDpi = dpi;
    // Raised only after all the fields are stored, so handlers already read the new values. It is
    // raised on every call, even when nothing differs.
    mWindowChanged.raiseNow();
}

void cGuiManager::update(float dt) {
    // Widgets referenced again since their count reached 0 get their calls back first.
    cWidget::reviveReferencedWidgets();
    // The queue runs before the deletion, so widgets let go by a scheduled call are cleared away
    // in the same update.
    mQueue.process(dt);
    cWidget::deleteUnreferencedWidgets();
}

void cGuiManager::draw() {
    if (!mRenderer) return;
    mRenderer->begin(sGuiRectanglei(0, 0, static_cast<int32_t>(mWindowSize.x), static_cast<int32_t>(mWindowSize.y)),
                     mWindowSize, mOrientation);
    if (mRoot) {
        // The local reference keeps the tree alive to the end of the walk even if a widget
        // replaces the root while drawing.
        shared_ptr<cWidget> root = mRoot;
        root->drawHier(mRenderer);
    }
    mRenderer->end();
}

void cGuiManager::clearScreen() {
    if (!mRenderer) return;
    mRenderer->begin(sGuiRectanglei(0, 0, static_cast<int32_t>(mWindowSize.x), static_cast<int32_t>(mWindowSize.y)),
                     mWindowSize, mOrientation);
    mRenderer->clearScreen(0, 0, 0, 0);
    mRenderer->end();
}

// ---------------------------------------------------------------------------
// Resources

cGuiResource* cGuiManager::findResource(eGuiResourceType::Enum, const char* name) const {
    // The registry is keyed by name alone and the type is ignored, so an image asked for by a
    // font's name yields the font; loadTypedResource() catches that. The registry keeps ownership
    // of the result.
    if (!name) return nullptr;
    auto it = mResources.find(name);
    return it == mResources.end() ? nullptr : it->second.get();
}

// Creates and registers a resource but does not load it. The result is null without a name, for
// images and shaders without a renderer, and for kinds not listed below, such as the general Font,
// which loadResource() resolves to a concrete kind beforehand.
cGuiResource* cGuiManager::addResource(eGuiResourceType::Enum type, const char* name) {
    if (!name) return nullptr;
    auto it = mResources.find(name);
    if (it != mResources.end()) {
        cLogger::logInternal(eLogSeverity::CodeError, "Resource({0}) already exists");
        return it->second.get();  // the registry keeps its entry
    }
    cGuiResource* r = nullptr;
    switch (type) {
        case eGuiResourceType::Image:
            if (mRenderer) r = mRenderer->createImage(name);
            break;
        case eGuiResourceType::Shader:
            if (mRenderer) r = mRenderer->createShader(name);
            break;
        case eGuiResourceType::FixFont:
            r = new cFixFont(name);
            break;
        case eGuiResourceType::BMFont:
            r = new cBMFont(name);
            break;
        case eGuiResourceType::Particle2D:
            r = new cParticle2DFile(name);
            break;
        default:
            break;
    }
    if (!r) return nullptr;
    // From here on the registry holds one reference, and releaseWhere() takes a count of 1 to mean
    // that nobody else uses the resource.
    mResources.emplace(name, shared_ptr<cGuiResource>(r));
    return r;
}

bool cGuiManager::loadResource(cGuiResource* resource) {
    // Also false when the loader ran but the resource did not end up loaded.
    if (!resource || !mLoader) return false;
    mLoader->loadResource(resource);
    return resource->isLoaded();
}

cGuiResource* cGuiManager::loadResource(eGuiResourceType::Enum type, const char* name, bool mustLoad) {
    cTaskManager* tasks = cTaskManager::getSingleton();
    // Meant for the main thread, whose id is 0; a call from another thread is logged and still
    // carried out.
    if (tasks && tasks->getThreadID() != 0) {
        cLogger::logInternal(eLogSeverity::CodeError, "cGuiManager::loadResource can be called only on main thread");
    }
    if (!name) return nullptr;
    if (type == eGuiResourceType::Font) {
        // The extension: what follows the first dot of the file name (after the last slash).
        const char* slash = std::strrchr(name, '/');
        const char* dot = std::strchr(slash ? slash : name, '.');
        type = strcasecmp(dot ? dot + 1 : "", "fixfnt") == 0 ? eGuiResourceType::FixFont : eGuiResourceType::BMFont;
    }
    // A registered name is returned as it stands, loaded or not, so an earlier failed load is not
    // tried again here.
    if (cGuiResource* existing = findResource(type, name)) return existing;
    cGuiResource* r = addResource(type, name);
    if (r && mLoader) {
        // With this second reference the count is above 1, so a release of unused resources during
        // the load cannot free the one being loaded.
        shared_ptr<cGuiResource> hold(r);
        mLoader->loadResource(r);
    }
    // mustLoad only decides whether a failure is logged. The resource is returned either way, so
    // callers must expect null or an unloaded one.
    if (!mustLoad || (r && r->isLoaded())) return r;
    cLogger::logInternal(eLogSeverity::CodeError, "Resource(%s) cannot be loaded.", name);
    return r;
}

bool cGuiManager::isExpectedType(eGuiResourceType::Enum wanted, eGuiResourceType::Enum actual) const {
    // Font stands for both concrete font kinds, as a loaded font never reports the general one
    // after the choice made in loadResource().
    if (wanted == eGuiResourceType::Font) {
        return actual == eGuiResourceType::FixFont || actual == eGuiResourceType::BMFont;
    }
    return wanted == actual;
}

cGuiResource* cGuiManager::loadTypedResource(eGuiResourceType::Enum type, const char* name, bool mustLoad) {
    cGuiResource* r = loadResource(type, name, mustLoad);
    // On a mismatch the caller gets null, but the resource stays registered under its name.
    if (r && !isExpectedType(type, r->getType())) {
        cLogger::logInternal(eLogSeverity::CodeError, "Resource(%s) is not of the expected type", name);
        return nullptr;
    }
    return r;
}

bool cGuiManager::reloadResource(const char* name) {
    // The kind passed here has no effect on the search, so any registered resource can be
    // reloaded. The result says that the name was found, not that the load succeeded.
    cGuiResource* r = findResource(eGuiResourceType::Image, name);
    if (!r) return false;
    shared_ptr<cGuiResource> hold(r);
    r->unload();
    loadResource(r);
    return true;
}

void cGuiManager::releaseWhere(const std::string* prefix) {
    // Freeing one resource can leave another held by the registry alone (a
    // font's page image), so the sweep repeats until it frees nothing.
    while (true) {
        std::vector<shared_ptr<cGuiResource>> freed;
        for (auto it = mResources.begin(); it != mResources.end();) {
            // A count of 1 is the registry's own reference. A page image used by a font has more,
            // so the first pass frees the font, the second the image, and the third finds nothing
            // and ends the loop.
            bool match = it->second && it->second->getRefCount() == 1;
            if (match && prefix) {
                const std::string& name = it->first;
                const size_t n = std::min(name.size(), prefix->size());
                match = name.compare(0, n, *prefix, 0, n) == 0;
            }
            if (match) {
                freed.push_back(std::move(it->second));
                it = mResources.erase(it);
            } else {
                ++it;
            }
        }
        if (freed.empty()) return;
        freed.clear();  // the last references go here, outside the walk of the registry
    }
}

void cGuiManager::releaseUnusedResources() { releaseWhere(nullptr); }

void cGuiManager::releaseUnusedResourcesWithPrefix(const char* prefix) {
    const std::string clean = cFileManager::cleanPath(prefix ? prefix : "");
    releaseWhere(&clean);
}

void cGuiManager::reloadGraphicsResources() {
    // The renderer recovers first, because the resources below upload through it.
    if (mRenderer) mRenderer->onDeviceReset();
    // A snapshot in name order: loading may register more resources (a font's
    // page image), which load fresh and need no second pass.
    std::vector<shared_ptr<cGuiResource>> all;
    all.reserve(mResources.size());
    for (auto& e : mResources) all.push_back(e.second);
    for (shared_ptr<cGuiResource>& r : all) {
        // Resources that can upload again from what they hold do so; the others are emptied and go
        // through the loader. The snapshot's references keep each one alive meanwhile.
        if (!r->reuploadDeviceResources()) {
            r->unload();
            loadResource(r.get());
        }
    }
}

// Stat 0 is the size of all image textures in units of 1048576 bytes, counted at 4 bytes per
// texel: one texture of 1024 by 1024 gives 4. Other numbers give 0.
float cGuiManager::getStat(int stat) const {
    if (stat != 0) return 0;
    double bytes = 0;
    for (auto& e : mResources) {
        if (e.second && e.second->getType() == eGuiResourceType::Image) {
            const cImage* image = static_cast<const cImage*>(e.second.get());
            bytes += 4.0 * image->getTextureWidth() * image->getTextureHeight();
        }
    }
    return static_cast<float>(bytes * (1.0 / 1048576.0));
}

cGuiResource* cGuiManager::getResource(unsigned n) const {
    for (auto& e : mResources) {
        // The index counts entries in registry order from 0, and one past the end gives null, so a
        // caller can step up until null.
        if (n-- == 0) return e.second.get();
    }
    return nullptr;
}

cGuiResource* cGuiManager::queryUnloadedResource(unsigned n) const {
    for (auto& e : mResources) {
        // The countdown stands last in the condition, so loaded entries do not use up the index.
        // Once an entry is loaded the later ones move down by one, and asking for index 0
        // repeatedly walks through what is left.
        if (e.second && !e.second->isLoaded() && n-- == 0) return e.second.get();
    }
    return nullptr;
}

cImage* cGuiManager::getWhiteImage() const { return mWhiteImage.get(); }

const std::string& cGuiManager::getPathPrefix(eGuiResourceType::Enum type) const {
    // A reference is returned, so the empty answer for an unknown kind needs a string that
    // outlives the call.
    static const std::string empty;
    if (type < 0 || type >= eGuiResourceType::Count) return empty;
    return mPathPrefixes[type];
}

void cGuiManager::setPathPrefix(eGuiResourceType::Enum type, const std::string& prefix) {
    if (type < 0 || type >= eGuiResourceType::Count) return;
    mPathPrefixes[type] = prefix;
}

// ---------------------------------------------------------------------------
// Events

void cGuiManager::pushEvent(sGuiEvent& event) {
    if (!mRoot) return;
    cWidget::reviveReferencedWidgets();
    const int32_t height = static_cast<int32_t>(mWindowSize.y);
    // y runs downwards on the platform; a coordinate far outside any window
    // stays at the nearest integer end instead of overflowing.
    auto flipY = [height](int32_t y) {
        // Computed in 64 bits and then clamped: with a height of 640, y = 100 becomes 540, while
        // the lowest 32-bit y would give 2147484288 and is held at 2147483647.
        const int64_t flipped = static_cast<int64_t>(height) - y;
        return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, flipped)));
    };
    switch (event.type) {
        case eGuiEventType::MouseDown:
        case eGuiEventType::MouseUp:
            // The event is changed in place, so it may be pushed only once; a second push would
            // flip y back.
            event.setInt(3, flipY(event.getInt(3)));
            break;
        case eGuiEventType::MouseMove:
            event.setInt(2, flipY(event.getInt(2)));
            break;
        case eGuiEventType::JoyConnected: {
            const int32_t id = event.getInt(1);
            auto it = std::find_if(mJoysticks.begin(), mJoysticks.end(),
                                   [id](const std::pair<int32_t, int32_t>& j) { return j.first == id; });
            // A repeated connect for a known id is ignored and the first record stays, so each id
            // is listed once.
            if (it == mJoysticks.end()) mJoysticks.emplace_back(id, event.getInt(2));
            break;
        }
        case eGuiEventType::JoyDisconnected: {
            const int32_t id = event.getInt(1);
            auto it = std::find_if(mJoysticks.begin(), mJoysticks.end(),
                                   [id](const std::pair<int32_t, int32_t>& j) { return j.first == id; });
            // An id that was never recorded is simply passed over.
            if (it != mJoysticks.end()) mJoysticks.erase(it);
            break;
        }
        case eGuiEventType::TouchBegin:
        case eGuiEventType::TouchEnd:
        case eGuiEventType::TouchCancel:
        case eGuiEventType::TouchMove:
            // Touch positions are floats. Orientation0 flips y, so y = 100 in a height of 640
            // becomes 540; Orientation3 exchanges x and y, so 100, 30 becomes 30, 100. The
            // exchange moves the raw words, which keeps the floats bit for bit. The other
            // orientations pass unchanged.
            if (mOrientation == eGuiViewportOrientation::Orientation0) {
                event.setFloat(3, mWindowSize.y - event.getFloat(3));
            } else if (mOrientation == eGuiViewportOrientation::Orientation3) {
                const uint32_t x = event.word[1];
                event.word[1] = event.word[2];
                event.word[2] = x;
            }
            break;
        default:
            break;
    }
    // Holds the root through the whole dispatch, since a handler may set another one.
    shared_ptr<cWidget> root = mRoot;
    root->handleEventHier(event);
}

bool GuiTranslateEvent(const AppEvent& in, sGuiEvent& out) {
    // Cleared before the range check, so a rejected event leaves an empty result, and words not
    // filled below stay 0.
    out = sGuiEvent();
    const int32_t code = in.type;
    if (code < eAppEvent::Char || code > eAppEvent::DeleteBackward) return false;
    // Codes 4-18 map to kinds 0-14, codes 19-22 to 15-18, codes 23-26 to 20-23 (kind 19 is never made).
    out.type = code <= eAppEvent::TouchMoved ? code - 4 : code - 3;
    switch (code) {
        // Codes 11 and 12 become kinds 7 and 8, which carry no payload.
        case 11:
        case 12:
        case eAppEvent::KeyboardWillShow:
        case eAppEvent::KeyboardWillHide:
        case eAppEvent::DeleteBackward:
            break;  // no payload
        case eAppEvent::Text: {
            // A count outside 0-8 would copy past the payload's eight text bytes.
            int32_t n = static_cast<int32_t>(in.word3);
            if (n < 0) n = 0;
            if (n > 8) n = 8;
            const uint32_t text[2] = {in.word1, in.word2};
            std::memcpy(out.bytes(), text, static_cast<size_t>(n));
            // The count goes into word 3, which the copy of at most eight bytes cannot reach. With
            // a count of 3, the remaining five text bytes stay 0.
            out.setInt(3, n);
            break;
        }
        default:
            out.word[0] = in.word1;
            out.word[1] = in.word2;
            out.word[2] = in.word3;
            break;
    }
    return true;
}

void GuiPushEvent(AppEvent& event) {
    // Key code 313 or a touch beginning in pointer slot 2 toggles the profiler display. The event
    // is not used up by this and still goes on to the widgets.
    if ((event.type == eAppEvent::KeyDown && static_cast<int32_t>(event.word1) == 313) ||
        (event.type == eAppEvent::TouchBegan && static_cast<int32_t>(event.word1) == 2)) {
        ProfileScreenToggle();
    }
    sGuiEvent e;
    if (!GuiTranslateEvent(event, e)) return;
    // Events that arrive while no manager exists are dropped. pushEvent() alters only the local
    // copy, so the platform's event keeps its own coordinates.
    if (cGuiManager* m = cGuiManager::getSingleton()) m->pushEvent(e);
}

}  // namespace Orvo
