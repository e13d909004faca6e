/*
 * Holds the renderer's process-wide module pointers and its last error. The extension manager,
 * log, configuration and statistics are created by the first call of their getter and live until
 * releaseServices deletes them; the other pointers only start as null here. Nothing is locked, so
 * first calls from several threads at once must be avoided.
 */
#include "renderer/Modules.h"

#include "renderer/ModulesConfig.h"
#include "renderer/ModulesExtensions.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"

namespace Heron3D {

const char* Modules::versionString = "Heron3D 1.0.0 Beta5";

ExtensionManager* Modules::_extensionManager = nullptr;
EngineLog* Modules::_engineLog = nullptr;
EngineConfig* Modules::_engineConfig = nullptr;
SceneManager* Modules::_sceneManager = nullptr;
h3dBgfx::Scene* Modules::_visManager = nullptr;
ResourceManager* Modules::_resourceManager = nullptr;
PipelineManager* Modules::_pipelineManager = nullptr;
RenderDevice* Modules::_renderDevice = nullptr;
Renderer* Modules::_renderer = nullptr;
StatManager* Modules::_statManager = nullptr;
bool Modules::_errorFlag = false;
std::string Modules::_errorText;

// Either part may be null and is then left out; a new error replaces the previous text. Calling
// log() creates the log if this is its first use.
void Modules::setError(const char* message, const char* name) {
    _errorText.clear();
    if (message != nullptr) _errorText += message;
    if (name != nullptr) _errorText += name;
    _errorFlag = true;
    // The text goes in as an argument, so a percent sign in a name is not read as a format.
    log().writeDebugInfo("%s", _errorText.c_str());
}

// Reading clears the flag, so one error is reported once; the text stays until the next setError.
bool Modules::getError() {
    const bool flag = _errorFlag;
    _errorFlag = false;
    return flag;
}

ExtensionManager& Modules::extMan() {
    if (_extensionManager == nullptr) _extensionManager = new ExtensionManager();
    return *_extensionManager;
}

EngineLog& Modules::log() {
    if (_engineLog == nullptr) _engineLog = new EngineLog();
    return *_engineLog;
}

EngineConfig& Modules::config() {
    if (_engineConfig == nullptr) _engineConfig = new EngineConfig();
    return *_engineConfig;
}

StatManager& Modules::stats() {
    if (_statManager == nullptr) _statManager = new StatManager();
    return *_statManager;
}

// Each pointer is reset so that a later getter call builds a new object instead of returning a
// deleted one. References obtained earlier are dead after this.
void Modules::releaseServices() {
    delete _extensionManager;
    _extensionManager = nullptr;
    delete _statManager;
    _statManager = nullptr;
    delete _engineLog;
    _engineLog = nullptr;
    delete _engineConfig;
    _engineConfig = nullptr;
}

}  // namespace Heron3D
