// The renderer's extension registry: extensions install themselves once,
// are told about a GL context reset and are released in installation order.
#pragma once

#include <string>
#include <vector>

namespace Heron3D {

class IExtension {
public:
    virtual ~IExtension() {}
    virtual const char* getName() = 0;
    virtual bool init() = 0;
    virtual void release() = 0;
    virtual void handleContextReset() {}
};

class ExtensionManager {
public:
    ExtensionManager() = default;
    ~ExtensionManager();
    ExtensionManager(const ExtensionManager&) = delete;
    ExtensionManager& operator=(const ExtensionManager&) = delete;

    // Takes ownership, then returns the extension's init().
    bool installExtension(IExtension* extension);
    bool checkExtension(const std::string& name);
    IExtension* getExtension(const std::string& name);
    void handleContextReset();

private:
    std::vector<IExtension*> _extensions;
};

}  // namespace Heron3D
