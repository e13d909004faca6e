/*
 * Ties the Pyro particle kit into the renderer as a resource type, a scene node type and a set of
 * C functions. ExtPyro::init registers both types and creates the library, with which
 * PyroResource::load turns file data into an effect file. A PyroNode creates its emitter from that
 * file and shares ownership of it, so a file can outlive its resource; such files are tracked in
 * _orphans to get their textures back after a context reset. The caller advances a node through
 * h3dextUpdatePyro, and renderFunc draws what that step prepared.
 */
#include "renderer/extensions/pyro/ExtPyro.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"
#include "renderer/api/ApiSupport.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/extensions/pyro/Heron3DPyro.h"
#include "renderer/extensions/pyro/PyroGraphicsH3D.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/scene/CameraNode.h"
#include "renderer/scene/SceneManager.h"
#include "renderer/scene/VisibilityScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Heron3DPyro {

using namespace Heron3D;

namespace {

// The kit's units are hundredths of the scene's at node scale 1.
const float kScaleUnit = 0.01f;

}  // namespace

// ---------------------------------------------------------------------------
// cParticleFileIO
// ---------------------------------------------------------------------------

int32_t cParticleFileIO::Read(void* destination, int32_t count) {
    // Returns the number of bytes copied, which is less than asked for near the end: with 20 bytes
    // left, a request for 32 gives 20. Bad arguments and the end of the data give 0.
    if (destination == nullptr || count <= 0) return 0;
    const int32_t n = std::min(count, _size - _pos);
    if (n <= 0) return 0;
    std::memcpy(destination, _data + _pos, size_t(n));
    _pos += n;
    return n;
}

// The data is read-only, so nothing is stored and zero bytes are reported as written.
int32_t cParticleFileIO::Write(const void*, int32_t) { return 0; }

// Origin 0 counts from the start, 1 from the current position and 2 backwards from the end: with
// 100 bytes, offset 10 and origin 2 lead to 90. An unknown origin leaves the position alone, and
// the result is 0 in all cases.
int32_t cParticleFileIO::Seek(int32_t offset, int32_t origin) {
    int64_t pos = _pos;
    switch (origin) {
        case 0:
            pos = offset;
            break;
        case 1:
            pos = int64_t(_pos) + offset;
            break;
        case 2:
            pos = int64_t(_size) - offset;
            break;
        default:
            return 0;
    }
    // Clamping keeps _pos within 0.._size, which Read relies on. The sums are made in 64 bits so
    // that a large offset cannot overflow before it is clamped.
    _pos = int32_t(std::max<int64_t>(0, std::min<int64_t>(_size, pos)));
    return 0;
}

// ---------------------------------------------------------------------------
// ExtPyro
// ---------------------------------------------------------------------------

PyroParticles::IPyroParticleLibrary* ExtPyro::mParticleLibrary = nullptr;

ExtPyro::~ExtPyro() { release(); }

bool ExtPyro::init() {
    Modules::resMan().registerResType(ResourceTypes::ParticleEffect, "Pyro", nullptr, nullptr,
                                      PyroResource::factoryFunc);
    Modules::renderer().registerRenderFunc(SceneNodeTypes::Pyro, &PyroNode::renderFunc, nullptr);

    // One vertex takes 28 bytes: four floats at 0, four colour bytes at 16 and two floats at 20.
    // The layout must match the vertices the kit writes.
    VertexLayoutAttrib attribs[3];
    attribs[0].semanticName = "vertPos";
    attribs[0].size = 4;
    attribs[0].offset = 0;
    attribs[0].type = RDIVertexType::FLOAT;
    attribs[1].semanticName = "color0";
    attribs[1].size = 4;
    attribs[1].offset = 16;
    attribs[1].type = RDIVertexType::UBYTE_NORMALIZED;
    attribs[2].semanticName = "texCoords0";
    attribs[2].size = 2;
    attribs[2].offset = 20;
    attribs[2].type = RDIVertexType::FLOAT;
    PyroNode::vlPyro = gRDI->registerVertexLayout(3, attribs);

    // The adaptor has to exist before the library, which receives it in Init.
    _device = new PyroParticles::CGraphics_H3D();
    mParticleLibrary = PyroParticles::CreateParticleLibrary(PyroParticles::kVersion, 0);
    // Without a library the extension still starts; PyroResource::load then leaves its resources
    // without a file, and their nodes get no emitter.
    if (mParticleLibrary != nullptr) mParticleLibrary->Init(_device, nullptr);
    return true;
}

void ExtPyro::release() {
    // The library first: it deletes its vertex buffer and every file's textures through the adaptor.
    delete mParticleLibrary;
    // Both pointers are cleared so that release can run again from the destructor, and so that
    // code testing mParticleLibrary sees that it is gone.
    mParticleLibrary = nullptr;
    delete _device;
    _device = nullptr;
    PyroResource::clearOrphans();
}

void ExtPyro::handleContextReset() {
    // The adaptor handles the reset before any texture is created again through it.
    if (_device != nullptr) _device->handleContextReset();
    // Resources rebuild their own files' textures in their reupload; files that only nodes hold now
    // have no resource to do it for them.
    PyroResource::rebuildOrphanTextures();
}

// ---------------------------------------------------------------------------
// PyroResource
// ---------------------------------------------------------------------------

std::vector<std::weak_ptr<PyroParticles::IPyroFile>> PyroResource::_orphans;

PyroResource::PyroResource(const std::string& name, int flags) : Resource(ResourceTypes::ParticleEffect, name, flags) {
    initDefault();
}

PyroResource::~PyroResource() { release(); }

// Just drops the reference. Textures and orphans are dealt with in release, which therefore has to
// run first if a file is held.
void PyroResource::initDefault() { _file.reset(); }

void PyroResource::release() {
    if (!_file) return;
    // Nodes hold their own shared pointers to the file, so a count above 1 means it is still in
    // use. The orphan list keeps a weak pointer and does not prolong the file's life.
    if (_file.use_count() > 1) {
        // Emitters of this file still play: they keep it, textures included.
        _orphans.push_back(_file);
    } else {
        _file->DestroyTextures();
    }
    _file.reset();
}

// Leaves the resource empty and logs the message; a negative line means there is no line number to
// report. The result is false in all cases, but load ignores it.
bool PyroResource::raiseError(const std::string& message, int line) {
    release();
    initDefault();
    if (line < 0)
        Modules::log().writeError("Pyro resource '%s': %s", _name.c_str(), message.c_str());
    else
        Modules::log().writeError("Pyro resource '%s' in line %i: %s", _name.c_str(), line, message.c_str());
    return false;
}

bool PyroResource::load(const char* data, int size) {
    if (!Resource::load(data, size)) return false;
    // Having no library is not an error: the resource counts as loaded but holds no file.
    if (ExtPyro::mParticleLibrary == nullptr) return true;
    cParticleFileIO reader(data, size);
    PyroParticles::IPyroFile* file = ExtPyro::mParticleLibrary->LoadPyroFile(&reader);
    if (file == nullptr) {
        // Still loaded (a broken file is not offered again); its nodes have no emitter.
        raiseError("no effect file could be read from the data");
        return true;
    }
    // From here on the shared pointer owns the file; nodes created from this resource take copies
    // of it.
    _file.reset(file);
    _file->CreateTextures();
    return true;
}

bool PyroResource::reupload() {
    if (_file) {
        // The same three steps in the same order as in rebuildOrphanTextures; a change to one
        // belongs in the other as well.
        _file->InvalidateTextures();
        _file->DestroyTextures();
        _file->CreateTextures();
    }
    return true;
}

void PyroResource::rebuildOrphanTextures() {
    auto dead = [](const std::weak_ptr<PyroParticles::IPyroFile>& f) { return f.expired(); };
    // Files whose last emitter is gone are dropped from the list first, so it does not keep
    // growing across resets.
    _orphans.erase(std::remove_if(_orphans.begin(), _orphans.end(), dead), _orphans.end());
    for (const std::weak_ptr<PyroParticles::IPyroFile>& weak : _orphans) {
        // The locked pointer keeps the file alive while its textures are rebuilt.
        if (std::shared_ptr<PyroParticles::IPyroFile> file = weak.lock()) {
            file->InvalidateTextures();
            file->DestroyTextures();
            file->CreateTextures();
        }
    }
}

// ---------------------------------------------------------------------------
// PyroNode
// ---------------------------------------------------------------------------

uint32_t PyroNode::vlPyro = 0;

namespace {

// The kit's x, y and z axes in the scene: z (the direction it emits along) is the scene's up.
void setSceneFrame(PyroParticles::IPyroParticleEmitter& emitter) {
    // Row by row, the kit's x stays x, its y becomes the scene's z, and its z becomes the scene's
    // y.
    const float rows[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    emitter.SetScale(kScaleUnit);
    emitter.SetDirectionMatrix(rows);
}

}  // namespace

// A missing file, unknown emitter name or failed creation leaves the node valid but without an
// emitter, so the other methods test _emitter before using it. The bounding box is a fixed 10
// units per side and does not follow the particles.
PyroNode::PyroNode(const char* emitterName, PyroResource* effect, MaterialResource* material)
    : SceneNode(SceneNodeTypes::Pyro), _materialRes(material), _pyroRes(effect) {
    _localBox.min = Vec3f(-5.0f, -5.0f, -5.0f);
    _localBox.max = Vec3f(5.0f, 5.0f, 5.0f);
    _worldBox.clear();

    const std::shared_ptr<PyroParticles::IPyroFile> file = effect != nullptr ? effect->getFile() : nullptr;
    if (!file) return;
    const char* name = emitterName;
    // Without a name, the file's first emitter is used.
    if (name == nullptr || name[0] == '\0') {
        PyroParticles::IPyroParticleEmitterPrototype* first = file->GetFileEmitter(0);
        name = first != nullptr ? first->GetName() : nullptr;
    }
    if (name == nullptr || file->FindEmitter(name) == nullptr) return;
    _emitter.reset(file->CreateEmitter(name));
    if (!_emitter) return;
    // Holding the file keeps it alive as long as the emitter, even if the resource is released or
    // reloaded meanwhile.
    _file = file;
    setSceneFrame(*_emitter);
    // Matches the frame just set, in which the emitter points along the scene's y axis.
    _direction[1] = 1.0f;
    _airVector[0] = 1.0f;
}

// Brings a kept node back to the state the constructor leaves, without creating a new emitter. The
// material is not touched. False means the node cannot be reused.
bool PyroNode::restartAsNew() {
    // After a reload the resource holds a different file, and an emitter of the old one would show
    // outdated effects.
    if (!_emitter || !_pyroRes || _pyroRes->getFile() != _file) return false;
    _worldTransform = Matrix4f();
    _nodeFlags = 0;
    _needsUpdate = true;
    _transformChanged = true;
    _classPath.clear();
    _localBox.min = Vec3f(-5.0f, -5.0f, -5.0f);
    _localBox.max = Vec3f(5.0f, 5.0f, 5.0f);
    _worldBox.clear();
    _emitter->Restart();
    // Scale and direction may have been changed by the node's previous use, so the defaults are
    // sent again.
    setSceneFrame(*_emitter);
    _time = 0.0f;
    _emitting = true;
    _direction[0] = 0.0f, _direction[1] = 1.0f, _direction[2] = 0.0f;
    _airVector[0] = 1.0f, _airVector[1] = 0.0f, _airVector[2] = 0.0f;
    return true;
}

PyroNode::~PyroNode() {
    // The emitter goes before the file it was made from. The file goes before the resource, so
    // this node no longer counts in the use count that PyroResource::release tests.
    _emitter.reset();
    _file.reset();
    _pyroRes.reset();
    _materialRes.reset();
}

int PyroNode::getParamI(int param) {
    switch (param) {
        case H3DEXTPyro::MatResI:
            return _materialRes != nullptr ? _materialRes->getHandle() : 0;
        case H3DEXTPyro::EmittingI:
            return _emitting ? 1 : 0;
        case H3DEXTPyro::HasParticlesI:
            return _emitter && _emitter->HasParticles() ? 1 : 0;
        case H3DEXTPyro::InfiniteLifeI:
            return _emitter && _emitter->HasInfiniteLife() ? 1 : 0;
        default:
            return SceneNode::getParamI(param);
    }
}

void PyroNode::setParamI(int param, int value) {
    switch (param) {
        case H3DEXTPyro::MatResI: {
            // The handle must resolve to a material; otherwise an error is set and the old
            // material stays.
            Resource* res = Modules::_resourceManager != nullptr ? Modules::resMan().resolveResHandle(value) : nullptr;
            if (res == nullptr || res->getType() != ResourceTypes::Material) {
                Modules::setError("Invalid handle in h3dSetNodeParamI for H3DEXTPyro::MatResI");
                return;
            }
            _materialRes = static_cast<MaterialResource*>(res);
            return;
        }
        case H3DEXTPyro::EmittingI:
            // Only stored here; the emitter learns of it in the next update, through Prepare.
            _emitting = value != 0;
            return;
        default:
            SceneNode::setParamI(param, value);
    }
}

float PyroNode::getParamF(int param, int compIdx) {
    // Undoes the conversion in setParamF, so callers see node scale: 2 is stored as 0.02 and read
    // back as 2. Without an emitter the base class answers.
    if (param == H3DEXTPyro::ScaleF && _emitter) return _emitter->GetScale() / kScaleUnit;
    return SceneNode::getParamF(param, compIdx);
}

void PyroNode::setParamF(int param, int compIdx, float value) {
    switch (param) {
        case H3DEXTPyro::ScaleF: {
            if (!_emitter) return;
            const float scale = value * kScaleUnit;
            // A scale of 0 would put the emitter at an infinite position (it is divided by the scale).
            if (!std::isfinite(scale) || scale == 0.0f) {
                Modules::setError("Invalid value in h3dSetNodeParamF for H3DEXTPyro::ScaleF");
                return;
            }
            _emitter->SetScale(scale);
            return;
        }
        // Components are collected one by one and sent when component 2 arrives, so callers must
        // set z last. Setting x or y alone has no effect on the emitter yet.
        case H3DEXTPyro::DirectionF:
            if (compIdx < 0 || compIdx > 2) return;
            _direction[compIdx] = value;
            if (compIdx == 2) sendDirection();
            return;
        // Follows the same rule as the direction: x and y wait until z is set.
        case H3DEXTPyro::AirVectorF:
            if (compIdx < 0 || compIdx > 2) return;
            _airVector[compIdx] = value;
            if (compIdx == 2 && _emitter) _emitter->SetAirVector(_airVector[0], _airVector[1], _airVector[2]);
            return;
        default:
            SceneNode::setParamF(param, compIdx, value);
    }
}

void PyroNode::sendDirection() {
    if (!_emitter) return;
    // Rows f, r, d around the direction; a zero, non-finite or helper-parallel direction has no such
    // frame, and the emitter keeps the one it has.
    float rows[3][3];
    // On failure the rejected values stay in _direction, and later calls overwrite them component
    // by component.
    if (!PyroParticles::DirectionMatrixFromVector(_direction, rows)) {
        Modules::setError("Invalid value in h3dSetNodeParamF for H3DEXTPyro::DirectionF");
        return;
    }
    _emitter->SetDirectionMatrix(rows);
}

void PyroNode::onDetach() {
    // The visibility manager may be gone already, for instance during shutdown, so it is tested
    // here and in the other visibility calls.
    if (Modules::_visManager != nullptr) Modules::visScene().removeRenderableNode(_visibilitySlot);
    _visibilitySlot = 0;
}

void PyroNode::onUpdateTransform() {
    // The box is rebuilt from the local one every time; transforming the previous world box would
    // let errors and growth pile up.
    _worldBox = _localBox;
    _worldBox.transform(_worldTransform);
    if (Modules::_visManager != nullptr) Modules::visScene().updateRenderableNode(_visibilitySlot, _worldBox);
}

void PyroNode::onAttach(SceneNode*) {
    // The parent is not needed, which lets the keep and reuse functions below call this with
    // nullptr.
    if (Modules::_visManager != nullptr) _visibilitySlot = Modules::visScene().addRenderableNode(this);
}

void PyroNode::update(float timeDelta) {
    // The transform is brought up to date first, because the emitter's position is read from it
    // below. This happens even for a node without an emitter.
    updateTransform();
    if (!_emitter) return;
    _time += timeDelta;
    _emitter->Move(_time, timeDelta);
    float s = _emitter->GetScale();
    if (!std::isfinite(s) || s == 0.0f) s = kScaleUnit;  // the kit refuses such scales; never divide by them
    const float* m = _worldTransform.x;
    // Elements 12 to 14 of the matrix are the translation. The kit expects it in its own units, so
    // 3 scene units at scale 0.01 become 300. The node's rotation is not passed on.
    _emitter->Prepare(_time, timeDelta, m[12] / s, m[13] / s, m[14] / s, _emitting);
}

void PyroNode::renderFunc(uint32_t firstItem, uint32_t lastItem, const std::string& shaderContext,
                          const std::string& theClass, bool debugView, const Frustum*, const Frustum*,
                          RenderingOrder::List) {
    if (gRDI == nullptr || Modules::_renderer == nullptr) return;
    Renderer& renderer = Modules::renderer();
    if (renderer.activeCamera == nullptr) return;
    const RenderQueue& queue = Modules::sceneMan().getRenderQueue();

    bool drawn = false;
    // lastItem is inclusive, and the queue's size bounds the loop as well.
    for (size_t i = firstItem; i <= lastItem && i < queue.size(); ++i) {
        PyroNode* node = static_cast<PyroNode*>(queue[i].sceneNode);
        if (!node->_emitter || !node->_emitter->HasParticles()) continue;
        // In the debug view neither class nor material is applied; the particles are drawn with
        // whatever shader is already set.
        if (!debugView) {
            if (!node->isOfClass(theClass)) continue;
            if (!renderer.setMaterial(node->_materialRes, nullptr, shaderContext)) continue;
        }
        // Overlapping transparent quads must not hide each other: no depth writes, whatever the
        // material's context says.
        gRDI->setDepthMask(false);
        gRDI->setDepthTest(true);
        gRDI->setColorWriteMask(true);
        if (!drawn) gRDI->setVertexLayout(vlPyro);
        drawn = true;

        node->_emitter->SetCameraMatrix(renderer.activeCamera->getAbsTrans().x);
        node->_emitter->Render();
        Modules::stats().incStat(EngineStats::BatchCount, 1.0f);
        // A particle is one quad, so it counts as two triangles.
        Modules::stats().incStat(EngineStats::TriCount, 2.0f * float(node->_emitter->GetNumParticles()));
    }
    if (drawn) {
        // Neither the particle layout nor the last particle texture should carry over into the
        // draws that follow. The device applies both changes at its next commit.
        gRDI->setVertexLayout(0);
        gRDI->setTexture(0, 0, 0);
    }
}

}  // namespace Heron3DPyro

// ---------------------------------------------------------------------------
// C functions
// ---------------------------------------------------------------------------

using namespace Heron3D;

H3DNode h3dextAddPyroNode(H3DNode parent, const char* name, H3DRes effectRes, const char* emitterName,
                          H3DRes materialRes) {
    // Pyro nodes can only be added directly below the root, which is why addNode gets no parent.
    if (parent != H3DRootNode || Modules::_sceneManager == nullptr) return 0;
    Resource* effect = api::resolveRes(effectRes);
    Resource* material = api::resolveRes(materialRes);
    // The types are checked before the static casts below, which would accept any resource.
    if (effect == nullptr || effect->getType() != ResourceTypes::ParticleEffect) return 0;
    if (material == nullptr || material->getType() != ResourceTypes::Material) return 0;
    Modules::log().writeInfo("Adding Pyro node '%s'", name != nullptr ? name : "");
    Heron3DPyro::PyroNode* node = new Heron3DPyro::PyroNode(
        emitterName, static_cast<Heron3DPyro::PyroResource*>(effect), static_cast<MaterialResource*>(material));
    return Modules::sceneMan().addNode(node, nullptr);
}

// Takes a node out of the scene without deleting it, so that its emitter can be used again.
// Returns a key for h3dextReusePyroNode or h3dextDiscardPyroNode, or 0 if the node does not
// qualify.
int h3dextKeepPyroNode(H3DNode node) {
    SceneNode* n = api::resolveNode(node);
    if (n == nullptr || n->getType() != SceneNodeTypes::Pyro) return 0;
    Heron3DPyro::PyroNode* pyro = static_cast<Heron3DPyro::PyroNode*>(n);
    if (pyro->getEmitter() == nullptr) return 0;
    SceneManager& scene = Modules::sceneMan();
    const std::vector<SceneNode*>& top = scene.getTopLevelNodes();
    // Only top-level nodes can be kept.
    if (std::find(top.begin(), top.end(), n) == top.end()) return 0;
    // As removeNode: out of the visibility scene first, then out of the scene and the handle table.
    pyro->onDetach();
    const uint32_t key = scene.keepNode(*n);
    // If the scene would not keep it, the node stays where it was and has to become visible again.
    if (key == 0) pyro->onAttach(nullptr);
    return int(key);
}

H3DNode h3dextReusePyroNode(int key) {
    if (key <= 0 || Modules::_sceneManager == nullptr) return 0;
    SceneManager& scene = Modules::sceneMan();
    const H3DNode handle = scene.reuseNode(uint32_t(key));
    SceneNode* n = api::resolveNode(handle);
    if (n == nullptr) return 0;
    Heron3DPyro::PyroNode* pyro = static_cast<Heron3DPyro::PyroNode*>(n);
    // Attached before the restart is tried, so that on failure removeNode finds a normally
    // attached node.
    pyro->onAttach(nullptr);
    if (!pyro->restartAsNew()) {
        // The effect was reloaded or has gone, so the old node is useless; the caller gets 0 and
        // has to add a new one.
        scene.removeNode(*n);
        return 0;
    }
    return handle;
}

void h3dextDiscardPyroNode(int key) {
    // Keys start at 1, as 0 is what h3dextKeepPyroNode returns on failure.
    if (key > 0 && Modules::_sceneManager != nullptr) Modules::sceneMan().discardNode(uint32_t(key));
}

// Reads the library's count of emitters made, which h3dextSetPyroSeedCount can put back later.
// Without a library the result is 0.
int h3dextGetPyroSeedCount() {
    PyroParticles::IPyroParticleLibrary* library = Heron3DPyro::ExtPyro::mParticleLibrary;
    return library != nullptr ? int(library->GetEmittersMade()) : 0;
}

void h3dextSetPyroSeedCount(int count) {
    PyroParticles::IPyroParticleLibrary* library = Heron3DPyro::ExtPyro::mParticleLibrary;
    // A negative count would turn into a huge unsigned number, so it is ignored.
    if (library != nullptr && count >= 0) library->SetEmittersMade(uint32_t(count));
}

// Nodes do not advance by themselves here: the caller passes the elapsed time for each node,
// normally once per frame before rendering.
void h3dextUpdatePyro(H3DNode node, float timeDelta) {
    SceneNode* n = api::resolveNode(node);
    if (n == nullptr || n->getType() != SceneNodeTypes::Pyro) return;
    static_cast<Heron3DPyro::PyroNode*>(n)->update(timeDelta);
}

void h3dextPyroUseTexturePointFilter(bool enable) {
    if (Modules::_extensionManager == nullptr) return;
    auto* ext = static_cast<Heron3DPyro::ExtPyro*>(Modules::extMan().getExtension("Pyro"));
    // The adaptor exists between init and release; outside that span the setting is dropped and
    // not remembered.
    if (ext != nullptr && ext->getDevice() != nullptr) ext->getDevice()->setPointFilter(enable);
}
