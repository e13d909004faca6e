// The geometry resource: vertex and index data of models read from "H3DG" files, kept on the CPU
// (for skinning, morphing, ray casts and rebuilding after a context loss) and in four GPU buffers,
// with the skeleton's inverse bind matrices and the morph targets.
#pragma once

#include "renderer/math/Math.h"
#include "renderer/resources/Resource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Heron3D {

// The C API's H3DGeoRes numbers (api/Heron3DNumbers.cpp checks them).
struct GeometryResData {
    enum List {
        GeometryElem = 200,
        GeoIndexCountI = 201,
        GeoVertexCountI = 202,
        GeoIndices16I = 203,
        GeoIndexStream = 204,
        GeoVertPosStream = 205,
        GeoVertTanStream = 206,
        GeoVertStaticStream = 207,
    };
};

// Buffer 1 of the model vertex layout (stride 28).
struct VertexTanData {
    Vec3f normal;
    Vec3f tangent;
    float handedness;  // +1 or -1; 0 when no tangent stream was read
};

// Buffer 2 of the model vertex layout (stride 28).
struct VertexStaticData {
    float u0, v0;          // bytes 0-7
    uint8_t jointVec[4];   // bytes 8-11
    uint8_t weightVec[4];  // bytes 12-15, 255 = 1.0
    float u1, v1;          // bytes 16-23
    uint8_t color[4];      // bytes 24-27, RGBA
};

static_assert(sizeof(Vec3f) == 12, "positions are 12 bytes");
static_assert(sizeof(VertexTanData) == 28, "tangent records are 28 bytes");
static_assert(sizeof(VertexStaticData) == 28, "static records are 28 bytes");

struct Joint {
    Matrix4f invBindMat;
};

struct MorphDiff {
    uint32_t vertIndex;
    Vec3f posDiff, normDiff, tanDiff;
};

struct MorphTarget {
    std::string name;
    std::vector<MorphDiff> diffs;
};

class GeometryResource : public Resource {
public:
    static void initializationFunc();  // creates the shared empty default buffers
    // After a loss of the GL context (the device forgot its GL names): makes
    // the default buffers again and hands them to every geometry that used
    // the old ones.
    static void handleContextReset();
    static void releaseFunc();         // destroys them
    static Resource* factoryFunc(const std::string& resName, int flags) { return new GeometryResource(resName, flags); }

    GeometryResource(const std::string& name, int flags);
    ~GeometryResource() override;

    Resource* clone() override;
    void initDefault() override;
    void release() override;
    bool load(const char* data, int size) override;
    bool reupload() override;

    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;
    void* mapStream(int elem, int elemIdx, int stream, bool read, bool write) override;
    void unmapStream() override;

    // Copies the position and tangent arrays into their GPU buffers (after CPU skinning and morphing).
    void updateDynamicVertData();

    uint32_t getIndexCount() const { return _indexTotal; }
    uint32_t getVertCount() const { return _vertexTotal; }
    bool useShortIndices() const { return _shortIndices; }
    // Index `i` of the index array, whatever its element size; the caller keeps i below the count.
    uint32_t getIndex(uint32_t i) const {
        return _shortIndices ? reinterpret_cast<const uint16_t*>(_cpuIndices.data())[i]
                             : reinterpret_cast<const uint32_t*>(_cpuIndices.data())[i];
    }
    const void* getIndexData() const { return _cpuIndices.empty() ? nullptr : _cpuIndices.data(); }
    // A writable pointer may change the positions: the kept range boxes are forgotten.
    Vec3f* getVertPosData() {
        _rangeBoxes.clear();
        return _cpuPositions.empty() ? nullptr : _cpuPositions.data();
    }
    const Vec3f* getVertPosData() const { return _cpuPositions.empty() ? nullptr : _cpuPositions.data(); }
    VertexTanData* getVertTanData() { return _cpuTangentRecords.empty() ? nullptr : _cpuTangentRecords.data(); }
    const VertexTanData* getVertTanData() const {
        return _cpuTangentRecords.empty() ? nullptr : _cpuTangentRecords.data();
    }
    VertexStaticData* getVertStaticData() { return _cpuStaticRecords.empty() ? nullptr : _cpuStaticRecords.data(); }
    const VertexStaticData* getVertStaticData() const {
        return _cpuStaticRecords.empty() ? nullptr : _cpuStaticRecords.data();
    }
    // The box around the positions of vertices `first` to `last` (a mesh's vertex range), each side
    // at least 1e-6 long; false, with the box cleared, when the range is not within the vertices.
    // Worked out once per range and kept until the positions may change (a load, a release, the
    // position stream mapped for writing, a writable pointer handed out), so that every node of a
    // shared geometry reads it instead of going over the vertices again.
    bool getRangeBox(uint32_t first, uint32_t last, BoundingBox& box) const;
    const std::vector<Joint>& getJoints() const { return _skeleton; }
    const BoundingBox& getSkeletonBox() const { return _skeletonBox; }
    const std::vector<MorphTarget>& getMorphTargets() const { return _morphTargetList; }
    uint32_t getMorphRangeFirst() const { return _morphRangeFirst; }
    uint32_t getMorphRangeLast() const { return _morphRangeLast; }

    uint32_t getIndexBuf() const { return _gpuIndexBuffer; }
    uint32_t getPosVBuf() const { return _gpuPositionBuffer; }
    uint32_t getTanVBuf() const { return _gpuTangentBuffer; }
    uint32_t getStaticVBuf() const { return _gpuStaticBuffer; }

    static uint32_t getDefaultVertBuffer() { return _defVertBuffer; }
    static uint32_t getDefaultIndexBuffer() { return _defIndexBuffer; }

private:
    bool raiseError(const char* msg);
    bool parse(const char* data, uint32_t size);
    void createBuffers();
    void destroyBuffers();

    // Shared by every geometry: the stream mapped for writing (0 when none); only one geometry stream
    // can be mapped for writing at a time.
    static int _mappedWriteStream;
    static uint32_t _defVertBuffer;
    static uint32_t _defIndexBuffer;

    uint32_t _gpuIndexBuffer = 0, _gpuPositionBuffer = 0, _gpuTangentBuffer = 0, _gpuStaticBuffer = 0;
    uint32_t _indexTotal = 0, _vertexTotal = 0;
    bool _shortIndices = false;
    std::vector<uint8_t> _cpuIndices;  // _indexTotal elements of 2 or 4 bytes
    std::vector<Vec3f> _cpuPositions;
    std::vector<VertexTanData> _cpuTangentRecords;
    std::vector<VertexStaticData> _cpuStaticRecords;
    std::vector<Joint> _skeleton;
    BoundingBox _skeletonBox;
    std::vector<MorphTarget> _morphTargetList;
    uint32_t _morphRangeFirst = 0, _morphRangeLast = 0;

    struct RangeBox {
        uint32_t first, last;
        BoundingBox box;
    };
    // The range boxes worked out since the positions last changed, in the order first asked for.
    mutable std::vector<RangeBox> _rangeBoxes;
};

}  // namespace Heron3D
