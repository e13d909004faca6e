/*
 * Reads "H3DA" animation files into a table of entities, one per animated node, each holding its
 * frames and the hash of its name. Loading goes through the base class first, then parse walks the
 * bytes with a bounded reader and finally sorts the table by hash. That order is what the
 * bisection in findEntity relies on, so code that changes the table must sort it again. An error
 * found in parsing empties the resource, logs a message and makes the load return false.
 */
#include "renderer/resources/AnimationResource.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/resources/ByteReader.h"

#include <algorithm>

namespace Heron3D {

namespace {

const char* const kEndOfData = "Unexpected end of animation data";
const uint32_t kNameField = 256;
const uint32_t kFrameBytes = 40;

}  // namespace

uint32_t AnimationResource::hashName(const char* name, size_t length) {
    uint32_t h = 0;
    // Stops at a zero byte even before length. "ab" gives 97 after the first byte, then 97 * 65599
    // + 98 = 6363201.
    for (size_t i = 0; i < length && name[i] != '\0'; ++i) h = h * 65599u + uint8_t(name[i]);
    return h;
}

AnimationResource::AnimationResource(const std::string& name, int flags)
    : Resource(ResourceTypes::Animation, name, flags) {
    initDefault();
}

AnimationResource::~AnimationResource() { release(); }

Resource* AnimationResource::clone() {
    AnimationResource* res = new AnimationResource(_name, _flags);
    res->_loaded = _loaded;
    res->_skipQuery = _skipQuery;
    res->_frameTotal = _frameTotal;
    res->_entityTable = _entityTable;
    return res;
}

void AnimationResource::initDefault() { _frameTotal = 0; }

void AnimationResource::release() {
    _entityTable.clear();
    _entityTable.shrink_to_fit();
}

bool AnimationResource::raiseError(const char* msg) {
    release();
    initDefault();
    Modules::log().writeError("Animation resource '%s': %s", _name.c_str(), msg);
    return false;
}

bool AnimationResource::load(const char* data, int size) {
    if (!Resource::load(data, size)) return false;
    return parse(data, uint32_t(size));
}

bool AnimationResource::parse(const char* data, uint32_t size) {
    if (size < 8 || data[0] != 'H' || data[1] != '3' || data[2] != 'D' || data[3] != 'A')
        return raiseError("Invalid animation resource");
    // The size test above leaves at least four bytes after the magic, so reading the version
    // cannot fail and its result is not checked.
    ByteReader in(data + 4, size - 4);
    int32_t version = 0;
    in.get(version);
    if (version != 2 && version != 3) return raiseError("Unsupported version of animation resource");

    int32_t numEntities = 0, numFrames = 0;
    if (!in.get(numEntities) || !in.get(numFrames)) return raiseError(kEndOfData);
    if (numEntities < 0) return raiseError("Invalid entity count");
    if (numFrames < 0) return raiseError("Invalid frame count");
    const uint32_t headerBytes = kNameField + (version == 3 ? 1 : 0);
    // A count is held against the bytes left before the table is resized, so a corrupt count
    // cannot cause a huge allocation.
    if (!in.has(uint64_t(numEntities), headerBytes)) return raiseError(kEndOfData);
    _frameTotal = uint32_t(numFrames);

    _entityTable.resize(size_t(numEntities));
    for (AnimResEntity& entity : _entityTable) {
        std::string name;
        if (!in.getName(name, kNameField)) return raiseError(kEndOfData);
        entity.nameHash = hashName(name);
        uint8_t compressed = 0;
        if (version == 3 && !in.get(compressed)) return raiseError(kEndOfData);
        // A compressed entity stores a single frame, whatever _frameTotal says, so index its
        // frames by frames.size() and not by getFrameCount().
        const uint32_t frameCount = compressed != 0 ? 1 : _frameTotal;
        if (!in.has(frameCount, kFrameBytes)) return raiseError(kEndOfData);
        entity.frames.resize(frameCount);
        for (Frame& frame : entity.frames) {
            float v[10];
            // Ten floats are the 40 bytes that the check above has already covered for all frames
            // of the entity.
            in.read(v, sizeof(v));
            frame.rotQuat = Quaternion(v[0], v[1], v[2], v[3]);
            frame.transVec = Vec3f(v[4], v[5], v[6]);
            frame.scaleVec = Vec3f(v[7], v[8], v[9]);
            frame.bakedTransMat =
                Matrix4f::TransMat(v[4], v[5], v[6]) * Matrix4f(frame.rotQuat) * Matrix4f::ScaleMat(v[7], v[8], v[9]);
        }
    }

    // Must stay the last step: findEntity bisects by hash.
    std::sort(_entityTable.begin(), _entityTable.end(),
              [](const AnimResEntity& a, const AnimResEntity& b) { return a.nameHash < b.nameHash; });
    return true;
}

int AnimationResource::getElemCount(int elem) {
    if (elem == AnimationResData::EntityElem) return int(_entityTable.size());
    return Resource::getElemCount(elem);
}

int AnimationResource::getElemParamI(int elem, int elemIdx, int param) {
    // The file's frame count is reported for any elemIdx, even for a compressed entity with one
    // frame.
    if (elem == AnimationResData::EntityElem && param == AnimationResData::EntFrameCountI) return int(_frameTotal);
    return Resource::getElemParamI(elem, elemIdx, param);
}

const AnimResEntity* AnimationResource::findEntity(uint32_t nameHash) const {
    auto it = std::lower_bound(_entityTable.begin(), _entityTable.end(), nameHash,
                               [](const AnimResEntity& e, uint32_t h) { return e.nameHash < h; });
    // lower_bound gives the first entry not below the hash, which may be a larger one, hence the
    // second test.
    if (it == _entityTable.end() || it->nameHash != nameHash) return nullptr;
    return &*it;
}

}  // namespace Heron3D
