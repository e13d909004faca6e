// The particle-effect extension: effect files of the particle kit as renderer resources (type 101),
// emitters as scene nodes (type 101) that the renderer's geometry passes draw through the kit and its
// graphics adaptor, and the recovery of the kit's GPU objects after a loss of the GL context.
#pragma once

#include "kits/pyro/Pyro.h"
#include "renderer/ModulesExtensions.h"
#include "renderer/frame/Renderer.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/Resource.h"
#include "renderer/scene/SceneNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PyroParticles {
class CGraphics_H3D;
}

namespace Heron3DPyro {

// Serves the kit an effect file held in memory. It only reads: the loaded bytes are never written.
class cParticleFileIO : public PyroParticles::IPyroFileIO {
public:
    cParticleFileIO(const char* data, int32_t size) : _data(data), _size(size > 0 && data != nullptr ? size : 0) {}

    int32_t Read(void* destination, int32_t count) override;
    // Refused: returns 0 and changes nothing.
    int32_t Write(const void* source, int32_t count) override;
    // origin 0: from the start, 1: from the position, 2: `offset` bytes before the end; any other origin
    // changes nothing. The position is clamped to 0..size. Always 0.
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override { return _pos; }

private:
    const char* _data;
    int32_t _size;
    int32_t _pos = 0;
};

class ExtPyro : public Heron3D::IExtension {
public:
    ~ExtPyro() override;
    const char* getName() override { return "Pyro"; }
    bool init() override;
    // The kit's library and the adaptor are freed here (the render device they drew through goes next).
    void release() override;
    void handleContextReset() override;

    PyroParticles::CGraphics_H3D* getDevice() const { return _device; }

    static PyroParticles::IPyroParticleLibrary* mParticleLibrary;

private:
    PyroParticles::CGraphics_H3D* _device = nullptr;
};

// A loaded ".pyro" effect file. The kit's file object is shared with the nodes whose emitters came
// from it, so that unloading the resource does not take the textures from emitters that still play.
class PyroResource : public Heron3D::Resource {
public:
    static Heron3D::Resource* factoryFunc(const std::string& name, int flags) { return new PyroResource(name, flags); }

    PyroResource(const std::string& name, int flags);
    ~PyroResource() override;

    void initDefault() override;
    void release() override;
    // True whenever the base load accepts the data, also when the kit made no effect file of them
    // (then logged; such a resource yields nodes without an emitter).
    bool load(const char* data, int size) override;
    // After a context loss: the file's textures are made anew from its kept images. Always true.
    bool reupload() override;

    const std::shared_ptr<PyroParticles::IPyroFile>& getFile() const { return _file; }

    // Files that their resource let go of while emitters still used them; their textures are rebuilt
    // after a context loss by the extension. Dead entries are dropped on the way.
    static void rebuildOrphanTextures();
    static void clearOrphans() { _orphans.clear(); }

protected:
    // Releases the resource, resets it to its default and logs "Pyro resource '<name>'[ in line n]: msg".
    bool raiseError(const std::string& message, int line = -1);

private:
    std::shared_ptr<PyroParticles::IPyroFile> _file;
    static std::vector<std::weak_ptr<PyroParticles::IPyroFile>> _orphans;
};

// One emitter of an effect placed in the scene, always at root level.
class PyroNode : public Heron3D::SceneNode {
public:
    PyroNode(const char* emitterName, PyroResource* effect, Heron3D::MaterialResource* material);
    ~PyroNode() override;

    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    float getParamF(int param, int compIdx) override;
    void setParamF(int param, int compIdx, float value) override;
    bool canAttach(Heron3D::SceneNode& parent) override { return false; }
    void onDetach() override;
    void onUpdateTransform() override;
    void onAttach(Heron3D::SceneNode* parentNode) override;

    // Advances the emitter by `timeDelta` seconds and emits at the node's world position.
    void update(float timeDelta);
    // Makes the node, in place, what the constructor makes of its effect, emitter and material:
    // identity transform, no flags or class, the default box, scale, direction and wind, emitting,
    // its clock at 0 and its emitter restarted (no particles, the library's next seed). False,
    // changing nothing, for a node without an emitter or whose effect now holds another file.
    bool restartAsNew();

    static void renderFunc(uint32_t firstItem, uint32_t lastItem, const std::string& shaderContext,
                           const std::string& theClass, bool debugView, const Heron3D::Frustum* frust1,
                           const Heron3D::Frustum* frust2, Heron3D::RenderingOrder::List order);

    PyroParticles::IPyroParticleEmitter* getEmitter() const { return _emitter.get(); }
    Heron3D::MaterialResource* getMaterial() const { return _materialRes; }
    PyroResource* getEffect() const { return _pyroRes; }
    float getTime() const { return _time; }
    bool isEmitting() const { return _emitting; }
    const Heron3D::BoundingBox& getWorldBox() const { return _worldBox; }
    uint32_t getVisibilitySlot() const { return _visibilitySlot; }

    static uint32_t vlPyro;

private:
    void sendDirection();

    Heron3D::SmartResPtr<Heron3D::MaterialResource> _materialRes;
    Heron3D::SmartResPtr<PyroResource> _pyroRes;
    std::shared_ptr<PyroParticles::IPyroFile> _file;  // the file the emitter came from
    std::unique_ptr<PyroParticles::IPyroParticleEmitter> _emitter;
    float _time = 0.0f;
    bool _emitting = true;
    float _direction[3] = {0.0f, 0.0f, 0.0f};
    float _airVector[3] = {0.0f, 0.0f, 0.0f};
    Heron3D::BoundingBox _localBox;
    Heron3D::BoundingBox _worldBox;
    uint32_t _visibilitySlot = 0;
};

}  // namespace Heron3DPyro
