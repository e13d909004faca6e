// The render root: the engine's one render singleton over the renderer's C API.
// It starts the renderer, keeps the search directories of each resource type and is
// the only place where renderer resources are read from files: once per frame it
// loads the pending resources within a time budget and frees the unreferenced ones.
// It also relays the renderer's log, owns the window size that cameras follow and
// rebuilds every GPU object after a loss of the GL context. Main thread only.
#pragma once

#include "Core/Event.h"
#include "Core/Singleton.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvo {

class cRenderResource;
class cRenderResMaterial;

// The renderer's resource type numbers (those of the C API's H3DResTypes; RenderRoot.cpp checks
// this table and the two below against the API's).
struct eRenderResourceType {
    enum Enum {
        Undefined = 0,
        Model = 1,
        Geometry = 2,
        Animation = 3,
        Material = 4,
        Code = 5,
        Shader = 6,
        Texture = 7,
        Pipeline = 8,
        ParticleEffect = 101,
    };
};

// The renderer's option numbers.
struct eRenderOption {
    enum Enum {
        MaxLogLevel = 1,
        MaxNumMessages = 2,
        TrilinearFiltering = 3,
        MaxAnisotropy = 4,
        SRGBLinearization = 5,
        LoadTextures = 6,
        FastAnimation = 7,
        ShadowMapSize = 8,
        SampleCount = 9,
        WireframeMode = 10,
        DebugViewMode = 11,
        DumpFailedShaders = 12,
        GatherTimeStats = 13,
        SkipMipLevels = 14,
        NoShadowCompare = 15,
    };
};

// The renderer's statistic numbers (times in milliseconds).
struct eRenderStat {
    enum Enum {
        TriCount = 100,
        BatchCount = 101,
        LightPassCount = 102,
        FrameTime = 103,
        AnimationTime = 104,
        GeoUpdateTime = 105,
        ForwardLightsGPUTime = 106,
        DeferredLightsGPUTime = 107,
        ShadowsGPUTime = 108,
        TextureVMem = 109,
        GeometryVMem = 110,
        SceneCollectTime = 111,
    };
};

class cRenderRoot : public cSingleton<cRenderRoot> {
public:
    // Index range of the search-path table: resource types 0 to 101.
    static constexpr int kResourceTypeCount = 102;

    // Becomes the singleton and starts the renderer (the device argument goes to
    // h3dInit unchanged and means nothing on this platform). A failed start is
    // logged ("h3dInit Failed") and construction completes all the same.
    explicit cRenderRoot(void* device);
    // Clears the paths, the window-size handlers and the singleton. The renderer
    // stays initialised.
    ~cRenderRoot();
    cRenderRoot(const cRenderRoot&) = delete;
    cRenderRoot& operator=(const cRenderRoot&) = delete;

    // Appends a search directory (a plain prefix, so it ends in "/"); an equal
    // entry of that type moves to the end.
    void addResourcePath(eRenderResourceType::Enum type, const std::string& path);
    // Removes the first equal entry of that type.
    void removeResourcePath(eRenderResourceType::Enum type, const std::string& path);
    // The search directories of a type, in search order (empty for types past 101).
    const std::vector<std::string>& getResourcePaths(eRenderResourceType::Enum type) const;

    // Finds the resource's file and loads it now; a file found nowhere logs
    // "Missing File:%s" and leaves the resource with its default content, no
    // longer offered to the loader.
    void loadResource(int handle);
    void loadResource(const cRenderResource& res);
    // Reloads the resource of that name (or that name below a search directory)
    // from its file; false when no resource has it.
    bool reloadResource(const char* name);

    // Once per frame: finishes the renderer's frame, loads pending resources within
    // `loadingBudget` and releases the unreferenced ones.
    void update();
    // After a loss of the GL context: the renderer rebuilds its GPU objects, every
    // resource re-uploads its kept data, and those that cannot are read again.
    void reuploadDeviceResources();
    // Frees the models, geometries, animations, materials and textures that nothing
    // references (never shader code, shaders, pipelines or particle effects).
    void releaseUnusedResources();
    bool hasUnloadedResource();
    // Moves the renderer's queued messages into the engine log (errors only reach it).
    void printLog();

    // Stores the size and raises windowSizeEvent.
    void setWindowSize(unsigned int width, unsigned int height);
    // Reads and resets a statistic.
    float getStat(eRenderStat::Enum stat);
    void setOption(eRenderOption::Enum option, float value);
    void showOverlays(const float* vertices, int count, float r, float g, float b, float a,
                      const cRenderResMaterial& material);
    void clearOverlays();
    void setShaderPreambles(const char* vertex, const char* fragment, const char* contexts);
    // Not supported: logs "Not supported".
    void setPipelinePreamble(const char* text);
    // Writes the texture resources and their GPU memory to the log.
    void logResources();
    // A new material handle (the caller's) when a material of that name exists; null otherwise.
    cRenderResMaterial* findResource(eRenderResourceType::Enum type, const char* name);

    // --- Model text preparation, used by loadResource ---
    // Replaces "$path$" by the directory of `path` and "$path_and_name$" by the
    // directory, "/" and the base name (just the base name when the directory is
    // empty). `size` counts the terminating NUL; `out` is new[]'d, NUL-terminated
    // inside `outSize`.
    static void processPathMacro(const std::string& path, const char* data, unsigned int size, char*& out,
                                 unsigned int& outSize);
    // Cuts the "<Materials>" block out of an XML model (`data` is new[]'d and
    // replaced) and loads each of its materials as "<model name>#<material name>".
    static void processEmbeddedMaterials(const char* modelName, char*& data, unsigned int& size);
    // True for a name that may be used as a file path: not absolute and without ".." components.
    static bool isSafeResourceName(const std::string& name);

    // Seconds per update() for loading; 0 or less means no limit.
    float loadingBudget = -1.0f;
    // The window that cameras with relative viewports follow.
    uint32_t windowWidth = 320;
    uint32_t windowHeight = 240;
    // Raised by setWindowSize.
    cEvent<void> windowSizeEvent;

private:
    std::vector<std::string> resourcePaths[kResourceTypeCount];
};

}  // namespace Orvo
