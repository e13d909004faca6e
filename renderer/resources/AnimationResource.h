// The animation resource: skeletal and node animation read from "H3DA" files. For each animated
// node, found by the hash of its name, a sequence of frames of rotation, translation and scale with
// the frame's matrix baked at load. The animation controller of a model plays it.
#pragma once

#include "renderer/math/Math.h"
#include "renderer/resources/Resource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Heron3D {

struct AnimationResData {
    enum List {
        EntityElem = 300,
        EntFrameCountI = 301,
    };
};

struct Frame {
    Quaternion rotQuat;
    Vec3f transVec;
    Vec3f scaleVec;
    Matrix4f bakedTransMat;  // T(transVec) * R(rotQuat) * S(scaleVec)
};

struct AnimResEntity {
    uint32_t nameHash;
    std::vector<Frame> frames;
};

class AnimationResource : public Resource {
public:
    static Resource* factoryFunc(const std::string& resName, int flags) {
        return new AnimationResource(resName, flags);
    }
    // The sdbm hash of a name (h = h * 65599 + byte, wrapping at 32 bits); 0 for the empty name.
    static uint32_t hashName(const char* name, size_t length);
    static uint32_t hashName(const std::string& name) { return hashName(name.data(), name.size()); }

    AnimationResource(const std::string& name, int flags);
    ~AnimationResource() override;

    Resource* clone() override;
    void initDefault() override;
    void release() override;
    bool load(const char* data, int size) override;

    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;

    // The entity with this name hash (bisection over the sorted table); null when none.
    const AnimResEntity* findEntity(uint32_t nameHash) const;
    uint32_t getFrameCount() const { return _frameTotal; }
    const std::vector<AnimResEntity>& getEntities() const { return _entityTable; }

private:
    bool raiseError(const char* msg);
    bool parse(const char* data, uint32_t size);

    uint32_t _frameTotal = 0;
    std::vector<AnimResEntity> _entityTable;  // sorted by nameHash
};

}  // namespace Heron3D
