// A resource manager with the renderer's file kinds registered, and no render device: what the
// resource fuzzers load into. GPU work fails (and is logged) as it would on a device that refuses it.
#pragma once

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/resources/CodeResource.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/resources/ShaderResource.h"
#include "renderer/resources/TextureResource.h"

#include <string>

namespace fuzzres {

class Resources {
public:
    Resources() {
        using namespace Heron3D;
        Modules::_resourceManager = new ResourceManager();
        ResourceManager& rm = *Modules::_resourceManager;
        rm.registerResType(ResourceTypes::Material, "Material", nullptr, nullptr, MaterialResource::factoryFunc);
        rm.registerResType(ResourceTypes::Code, "Code", nullptr, nullptr, CodeResource::factoryFunc);
        rm.registerResType(ResourceTypes::Shader, "Shader", nullptr, nullptr, ShaderResource::factoryFunc);
        rm.registerResType(ResourceTypes::Texture, "Texture", nullptr, nullptr, TextureResource::factoryFunc);
    }
    ~Resources() {
        delete Heron3D::Modules::_resourceManager;
        Heron3D::Modules::_resourceManager = nullptr;
        Heron3D::LogMessage m;
        while (Heron3D::Modules::log().getMessage(m)) {
        }
    }
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    template <class T>
    T* add(int type, const std::string& name) {
        Heron3D::ResourceManager& rm = *Heron3D::Modules::_resourceManager;
        return static_cast<T*>(rm.resolveResHandle(rm.addResource(type, name, 0, false)));
    }
};

}  // namespace fuzzres
