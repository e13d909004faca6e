// The renderer's scene modules for the fuzz targets of the geometry, animation and model readers:
// a render device whose GL buffer calls go to stand-ins (they read every byte handed to them, so that
// the sanitizers see an upload past an array), a resource manager with the scene's resource kinds, a
// scene manager and a visibility scene.
#pragma once

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/device/GLDispatch.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/resources/AnimationResource.h"
#include "renderer/resources/CodeResource.h"
#include "renderer/resources/GeometryResource.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/ModelResource.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/resources/ShaderResource.h"
#include "renderer/scene/SceneManager.h"
#include "renderer/scene/VisibilityScene.h"

#include <cstdint>

namespace scenefuzz {

inline GLuint gNextBuffer = 1;
inline volatile uint8_t gSink = 0;

inline void GL_APIENTRY genBuffers(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = gNextBuffer++;
}
inline void GL_APIENTRY deleteBuffers(GLsizei, const GLuint*) {}
inline void GL_APIENTRY bindBuffer(GLenum, GLuint) {}
inline void touch(const void* data, GLsizeiptr size) {
    if (data == nullptr) return;
    uint8_t sum = 0;
    for (GLsizeiptr i = 0; i < size; ++i) sum ^= static_cast<const uint8_t*>(data)[i];
    gSink = sum;
}
inline void GL_APIENTRY bufferData(GLenum, GLsizeiptr size, const void* data, GLenum) { touch(data, size); }
inline void GL_APIENTRY bufferSubData(GLenum, GLintptr, GLsizeiptr size, const void* data) { touch(data, size); }

// Sets the modules up once per process.
inline void init() {
    using namespace Heron3D;
    static bool done = false;
    if (done) return;
    done = true;
    h3dGL::gl.GenBuffers = genBuffers;
    h3dGL::gl.DeleteBuffers = deleteBuffers;
    h3dGL::gl.BindBuffer = bindBuffer;
    h3dGL::gl.BufferData = bufferData;
    h3dGL::gl.BufferSubData = bufferSubData;
    gRDI = new RenderDevice();
    Modules::_resourceManager = new ResourceManager();
    ResourceManager& rm = Modules::resMan();
    rm.registerResType(ResourceTypes::Model, "Model", nullptr, nullptr, ModelResource::factoryFunc);
    rm.registerResType(ResourceTypes::Geometry, "Geometry", GeometryResource::initializationFunc,
                       GeometryResource::releaseFunc, GeometryResource::factoryFunc);
    rm.registerResType(ResourceTypes::Animation, "Animation", nullptr, nullptr, AnimationResource::factoryFunc);
    rm.registerResType(ResourceTypes::Material, "Material", nullptr, nullptr, MaterialResource::factoryFunc);
    rm.registerResType(ResourceTypes::Code, "Code", nullptr, nullptr, CodeResource::factoryFunc);
    rm.registerResType(ResourceTypes::Shader, "Shader", nullptr, nullptr, ShaderResource::factoryFunc);
    Modules::_sceneManager = new SceneManager();
    Modules::_visManager = new h3dBgfx::Scene();
    Modules::log().setMaxNumMessages(16);
}

// Empties the engine log (the fuzzers never read it) and the unreferenced resources.
inline void endRun() {
    Heron3D::LogMessage m;
    while (Heron3D::Modules::log().getMessage(m)) {
    }
    Heron3D::Modules::resMan().releaseUnusedResources(0);
}

}  // namespace scenefuzz
