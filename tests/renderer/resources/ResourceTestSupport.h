// Fixture for the resource tests that need the GPU: a GLES context with the render device (from the
// device tests' harness), a resource manager with the texture, code, shader and material kinds
// registered, and helpers to load resources from bytes and to read the renderer log.
#pragma once

#include "renderer/device/GLTestSupport.h"

#include "renderer/ModulesConfig.h"
#include "renderer/resources/CodeResource.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/resources/ShaderResource.h"
#include "renderer/resources/TextureResource.h"

#include <string>
#include <vector>

namespace restest {

using Bytes = std::vector<uint8_t>;

class ResourceGLTest : public gltest::GLTest {
protected:
    void SetUp() override {
        gltest::GLTest::SetUp();
        ASSERT_TRUE(initDevice());
        Heron3D::Modules::_resourceManager = new Heron3D::ResourceManager();
        using namespace Heron3D;
        rm().registerResType(ResourceTypes::Material, "Material", nullptr, nullptr, MaterialResource::factoryFunc);
        rm().registerResType(ResourceTypes::Code, "Code", nullptr, nullptr, CodeResource::factoryFunc);
        rm().registerResType(ResourceTypes::Shader, "Shader", nullptr, nullptr, ShaderResource::factoryFunc);
        rm().registerResType(ResourceTypes::Texture, "Texture", TextureResource::initializationFunc,
                             TextureResource::releaseFunc, TextureResource::factoryFunc);
        logMessages();
        Heron3D::Modules::getError();
    }
    void TearDown() override {
        delete Heron3D::Modules::_resourceManager;
        Heron3D::Modules::_resourceManager = nullptr;
        Heron3D::ShaderResource::_vertPreamble.clear();
        Heron3D::ShaderResource::_fragPreamble.clear();
        Heron3D::ShaderResource::_ctxPreamble.clear();
        Heron3D::ShaderResource::_includeCode = 0;
        gltest::GLTest::TearDown();
    }

    static Heron3D::ResourceManager& rm() { return *Heron3D::Modules::_resourceManager; }

    template <class T>
    T* add(int type, const std::string& name, int flags = 0) {
        return static_cast<T*>(rm().resolveResHandle(rm().addResource(type, name, flags, false)));
    }
    template <class T>
    T* find(int type, const std::string& name) {
        return static_cast<T*>(rm().findResource(type, name));
    }
    // Adds the resource and loads it from the bytes.
    template <class T>
    T* loadRes(int type, const std::string& name, const std::string& text, int flags = 0) {
        T* res = add<T>(type, name, flags);
        res->load(text.data(), int(text.size()));
        return res;
    }
    Heron3D::TextureResource* loadTexture(const std::string& name, const Bytes& bytes, int flags = 0) {
        Heron3D::TextureResource* tex = add<Heron3D::TextureResource>(Heron3D::ResourceTypes::Texture, name, flags);
        tex->load(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
        return tex;
    }

    // Renderer log lines of one level (0: all) since the last call.
    std::vector<std::string> messages(int level = 0) {
        std::vector<std::string> out;
        Heron3D::LogMessage m;
        while (Heron3D::Modules::log().getMessage(m)) {
            if (level == 0 || m.level == level) out.push_back(m.text);
        }
        return out;
    }
    static bool contains(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    static std::string joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        return out;
    }
};

}  // namespace restest
