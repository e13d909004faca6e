// The base of every GUI resource (images, fonts, shader materials, 2D
// particle files): a counted object with a type, a name and a loaded flag,
// registered by name in the GUI manager and filled by the resource loader.
#pragma once

#include "Core/SmartPtr.h"

#include <cstdint>
#include <string>

namespace Orvo {

namespace eGuiResourceType {
enum Enum : int32_t {
    Image = 0,
    Font = 1,  // resolved to FixFont or BMFont by the name's extension when loading
    FixFont = 2,
    BMFont = 3,
    Shader = 4,
    Particle2D = 5,
    Count = 7,  // path prefixes are kept for types 0..6
};
}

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

}  // namespace Orvo
