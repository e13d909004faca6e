// The one GUI object: owns the root of the widget tree, the 2D renderer, the
// resource loader, the queue of scheduled widget and action calls, the window
// metrics and the registry of GUI resources by name. Each frame the engine
// calls update (scheduled calls and actions, then deferred widget deletion)
// and draw; platform input arrives through GuiPushEvent.
#pragma once

#include "Core/Event.h"
#include "Core/Singleton.h"
#include "Core/SmartPtr.h"
#include "Core/loop/EngineServices.h"
#include "Core/loop/EventQueue.h"
#include "gui/GuiEvent.h"
#include "gui/GuiResourceType.h"
#include "gui/GuiValues.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct AppEvent;

namespace PyroParticles {
class CGraphics_OGL;
class IPyroParticleLibrary;
}  // namespace PyroParticles

namespace Orvo {

class cGuiRenderer;
class cGuiResource;
class cGuiResourceLoader;
class cImage;
class cWidget;

// The focus cursor's face towards widgets.
class cGuiFocusHandler {
public:
    virtual ~cGuiFocusHandler() = default;
    virtual void setFocusedWidget(cWidget* widget) = 0;
    virtual void setEnabled(bool enabled) = 0;
};

class cGuiManager : public cSingleton<cGuiManager>, public IEngineGui {
public:
    static const char* const kWhiteImageName;  // "__white4x4__"

    cGuiManager();
    ~cGuiManager() override;
    cGuiManager(const cGuiManager&) = delete;
    cGuiManager& operator=(const cGuiManager&) = delete;

    // Registers the widget classes with the class registry.
    void registerWidgets();

    // Owns the renderer from now on (the previous one is deleted) and makes the
    // built-in white image with it.
    void setRenderer(cGuiRenderer* renderer);
    cGuiRenderer* getRenderer() const { return mRenderer; }
    // Owns the loader from now on (the previous one is deleted).
    void setResourceLoader(cGuiResourceLoader* loader);
    cGuiResourceLoader* getResourceLoader() const { return mLoader; }
    void setFocusHandler(cGuiFocusHandler* handler) { mFocusHandler = handler; }
    cGuiFocusHandler* getFocusHandler() const { return mFocusHandler; }
    // The particle kit's library for the 2D particles and the device it draws through (both owned).
    PyroParticles::IPyroParticleLibrary* getParticleLibrary() const { return mParticleLibrary; }
    PyroParticles::CGraphics_OGL* getParticleDevice() const { return mParticleDevice; }

    void setRootWidget(cWidget* root);
    cWidget* getRootWidget() const;

    void setWindow(const sGuiVec2& size, eGuiViewportOrientation::Enum orientation, int dpi);
    // Stores the values and raises the window-changed event.
    void setWindow(const sGuiVec2& size, const sGuiVec2& insets, eGuiViewportOrientation::Enum orientation, int dpi);
    const sGuiVec2& getWindowSize() const { return mWindowSize; }
    const sGuiVec2& getSafeInsets() const { return mSafeInsets; }
    eGuiViewportOrientation::Enum getOrientation() const { return mOrientation; }
    int getDpi() const { return mDpi; }
    cEvent<void>& getWindowChangedEvent() { return mWindowChanged; }

    cEventQueue& getQueue() { return mQueue; }

    void update(float dt) override;
    void draw() override;
    void clearScreen();

    // --- Resources (main thread) ---
    // The resource registered under the name, whatever its type, or null.
    cGuiResource* findResource(eGuiResourceType::Enum type, const char* name) const;
    // A new unloaded resource of the type registered under the name; null for
    // a type that makes none. A name already registered logs and returns the
    // resource registered under it.
    cGuiResource* addResource(eGuiResourceType::Enum type, const char* name);
    // The registered resource of the name, or a new one loaded through the loader.
    cGuiResource* loadResource(eGuiResourceType::Enum type, const char* name, bool mustLoad);
    bool loadResource(cGuiResource* resource);
    // loadResource for callers that cast the result: a registered resource of
    // another type logs and gives null (type 1 accepts fixed and bitmap fonts).
    cGuiResource* loadTypedResource(eGuiResourceType::Enum type, const char* name, bool mustLoad);
    bool reloadResource(const char* name);
    // Frees the resources only the registry holds, again until none is freed.
    void releaseUnusedResources();
    void releaseUnusedResourcesWithPrefix(const char* prefix);
    void reloadGraphicsResources();
    float getStat(int stat) const;
    cGuiResource* getResource(unsigned n) const;
    cGuiResource* queryUnloadedResource(unsigned n) const;
    size_t getResourceCount() const { return mResources.size(); }
    cImage* getWhiteImage() const;

    // The type's prefix for the file loader ("" outside 0-6).
    const std::string& getPathPrefix(eGuiResourceType::Enum type) const;
    void setPathPrefix(eGuiResourceType::Enum type, const std::string& prefix);

    // --- Events ---
    void pushEvent(sGuiEvent& event);
    const std::vector<std::pair<int32_t, int32_t>>& getJoysticks() const { return mJoysticks; }

private:
    bool isExpectedType(eGuiResourceType::Enum wanted, eGuiResourceType::Enum actual) const;
    void releaseWhere(const std::string* prefix);

    shared_ptr<cWidget> mRoot;
    cGuiRenderer* mRenderer = nullptr;
    cGuiResourceLoader* mLoader = nullptr;
    cGuiFocusHandler* mFocusHandler = nullptr;
    cEventQueue mQueue;
    cEvent<void> mWindowChanged;
    sGuiVec2 mWindowSize{1024, 768};
    sGuiVec2 mSafeInsets;
    eGuiViewportOrientation::Enum mOrientation = eGuiViewportOrientation::Orientation0;
    int32_t mDpi = 0;
    // Ordered by name; looked up by a plain name without making a string of it.
    using tResources = std::map<std::string, shared_ptr<cGuiResource>, std::less<>>;
    tResources mResources;
    std::string mPathPrefixes[eGuiResourceType::Count];
    shared_ptr<cImage> mWhiteImage;
    std::vector<std::pair<int32_t, int32_t>> mJoysticks;
    PyroParticles::CGraphics_OGL* mParticleDevice = nullptr;
    PyroParticles::IPyroParticleLibrary* mParticleLibrary = nullptr;
};

// Turns one platform input event into a GUI event and passes it to the manager.
void GuiPushEvent(AppEvent& event);
// The mapping alone: false for codes that make no GUI event.
bool GuiTranslateEvent(const AppEvent& in, sGuiEvent& out);

}  // namespace Orvo
