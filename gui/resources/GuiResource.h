// The base of every GUI resource (images, fonts, shader materials, 2D
// particle files): a counted object with a type, a name and a loaded flag,
// registered by name in the GUI manager and filled by the resource loader.
// Also the loader interface.
#pragma once

#include "Core/SmartPtr.h"
#include "gui/GuiResourceType.h"

#include <cstdint>
#include <string>

namespace Orvo {

class cGuiResource : public cSmartPtrBase {
public:
    cGuiResource(eGuiResourceType::Enum type, const char* name) : mType(type), mName(name ? name : "") {}
    ~cGuiResource() override = default;

    // Fills the resource from file bytes; false (logged) when it cannot.
    virtual bool load(void* data, unsigned size) = 0;
    virtual bool unload() = 0;
    // After a loss of the graphics context: true when the resource restored its
    // GPU objects itself; false asks the GUI manager to unload and load it again.
    virtual bool reuploadDeviceResources() { return true; }
    virtual cGuiResource* clone(const char* /*name*/) { return nullptr; }

    eGuiResourceType::Enum getType() const { return mType; }
    const std::string& getName() const { return mName; }
    bool isLoaded() const { return mLoaded; }

protected:
    eGuiResourceType::Enum mType;
    std::string mName;
    bool mLoaded = false;
};

// Fills GUI resources from their files (cGuiResourceLoader_cFile) or from
// anywhere else (tests count the calls).
class cGuiResourceLoader {
public:
    virtual ~cGuiResourceLoader() = default;
    virtual void loadResource(cGuiResource* resource) = 0;
};

}  // namespace Orvo
