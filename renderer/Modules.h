// The renderer's module set: one pointer to each renderer subsystem, the
// renderer's error state through which every C API function reports bad
// arguments, and the render device pointer gRDI.
#pragma once

#include <string>

namespace h3dBgfx {
class Scene;
}

namespace Heron3D {

class ExtensionManager;
class EngineLog;
class EngineConfig;
class SceneManager;
class ResourceManager;
class PipelineManager;
class RenderDevice;
class Renderer;
class StatManager;

class Modules {
public:
    static const char* versionString;

    // Builds every missing module in a fixed order, starts the renderer on the device, registers the
    // resource types and the draw functions, installs the extensions and makes the default textures.
    // False when the renderer cannot start (the modules made so far stay).
    static bool init(void* device);
    // Tears every module down; all pointers are null afterwards.
    static void release();
    // After a loss of the GL context: the renderer, the extensions and the default textures rebuild
    // their GPU objects; every CPU-side object stays.
    static void handleContextReset();
    static void installExtensions();

    // Error state: the text is `message` followed by `name` (each only when
    // not null); it is also written to the engine log as debug information.
    static void setError(const char* message = nullptr, const char* name = nullptr);
    // The error flag; the read clears it.
    static bool getError();
    // The text of the last error (kept after the flag is read).
    static const std::string& getErrorText() { return _errorText; }

    // The small services are made on first use when the module set has not
    // made them yet, so that nothing reaches a null log, config or statistics.
    static ExtensionManager& extMan();
    static EngineLog& log();
    static EngineConfig& config();
    static StatManager& stats();

    static SceneManager& sceneMan() { return *_sceneManager; }
    static h3dBgfx::Scene& visScene() { return *_visManager; }
    static ResourceManager& resMan() { return *_resourceManager; }
    static PipelineManager& pipeMan() { return *_pipelineManager; }
    static RenderDevice& renderDevice() { return *_renderDevice; }
    static Renderer& renderer() { return *_renderer; }

    // Deletes the log, config, statistics and extension manager (extensions
    // released first) and sets their pointers to null.
    static void releaseServices();

    static ExtensionManager* _extensionManager;
    static EngineLog* _engineLog;
    static EngineConfig* _engineConfig;
    static SceneManager* _sceneManager;
    static h3dBgfx::Scene* _visManager;
    static ResourceManager* _resourceManager;
    static PipelineManager* _pipelineManager;
    static RenderDevice* _renderDevice;
    static Renderer* _renderer;
    static StatManager* _statManager;
    static bool _errorFlag;

private:
    static std::string _errorText;
};

}  // namespace Heron3D
