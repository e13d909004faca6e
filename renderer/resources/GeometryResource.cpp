/*
 * Loads "H3DG" geometry files into CPU arrays of indices, positions, tangent records and static
 * records, together with a skeleton and morph targets, and mirrors the arrays in GPU buffers. The
 * CPU copy is the source: clones, reuploads and mapped writes all fill the GPU buffers from it.
 * Resources without data of their own share two empty default buffers, which must be created
 * before the first resource and are never destroyed through one. Parsing checks counts and indices
 * before using them, and an error returns the resource to its empty state.
 */
#include "renderer/resources/GeometryResource.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/resources/ByteReader.h"
#include "renderer/resources/ResourceManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Heron3D {

// The stream mapped for writing, 0 for none. It is shared by all geometry resources, so a mapped
// stream must be unmapped before another is mapped, on whichever resource.
int GeometryResource::_mappedWriteStream = 0;
// Empty buffers that stand in wherever a resource has no data, so its handles still name existing
// buffers.
uint32_t GeometryResource::_defVertBuffer = 0;
uint32_t GeometryResource::_defIndexBuffer = 0;

namespace {

const char* const kEndOfData = "Unexpected end of geometry data";

}  // namespace

void GeometryResource::initializationFunc() {
    if (gRDI == nullptr) return;
    _defVertBuffer = gRDI->createVertexBuffer(0, nullptr);
    _defIndexBuffer = gRDI->createIndexBuffer(0, nullptr);
}

void GeometryResource::handleContextReset() {
    if (gRDI == nullptr) return;
    // Kept before initializationFunc overwrites the statics, because the loop below finds the
    // resources to repoint by these old handles.
    const uint32_t oldVert = _defVertBuffer, oldIndex = _defIndexBuffer;
    // The old records lost their GL objects with the context: no GL call here.
    gRDI->destroyBuffer(oldVert);
    gRDI->destroyBuffer(oldIndex);
    initializationFunc();
    if (Modules::_resourceManager == nullptr) return;
    for (Resource* r = Modules::resMan().getNextResource(ResourceTypes::Geometry, 0); r != nullptr;
         r = Modules::resMan().getNextResource(ResourceTypes::Geometry, r->getHandle())) {
        GeometryResource* geo = static_cast<GeometryResource*>(r);
        // Only handles that named a default buffer are changed. A resource with buffers of its own
        // needs reupload to get them back.
        if (geo->_gpuIndexBuffer == oldIndex) geo->_gpuIndexBuffer = _defIndexBuffer;
        uint32_t* vertexBuffers[3] = {&geo->_gpuPositionBuffer, &geo->_gpuTangentBuffer, &geo->_gpuStaticBuffer};
        for (uint32_t* buf : vertexBuffers) {
            if (*buf == oldVert) *buf = _defVertBuffer;
        }
    }
}

void GeometryResource::releaseFunc() {
    if (gRDI != nullptr) {
        gRDI->destroyBuffer(_defVertBuffer);
        gRDI->destroyBuffer(_defIndexBuffer);
    }
    // Zero marks the defaults as gone, and destroyBuffers passes over zero handles.
    _defVertBuffer = 0;
    _defIndexBuffer = 0;
}

GeometryResource::GeometryResource(const std::string& name, int flags)
    : Resource(ResourceTypes::Geometry, name, flags) {
    initDefault();
}

GeometryResource::~GeometryResource() { release(); }

Resource* GeometryResource::clone() {
    // The constructor gives the copy default buffer handles. The source's handles are not copied,
    // since both objects would then destroy the same buffers; the copy makes its own from the
    // copied arrays below. The cached range boxes are left out and worked out again on demand.
    GeometryResource* res = new GeometryResource(_name, _flags);
    res->_loaded = _loaded;
    res->_skipQuery = _skipQuery;
    res->_indexTotal = _indexTotal;
    res->_vertexTotal = _vertexTotal;
    res->_shortIndices = _shortIndices;
    res->_cpuIndices = _cpuIndices;
    res->_cpuPositions = _cpuPositions;
    res->_cpuTangentRecords = _cpuTangentRecords;
    res->_cpuStaticRecords = _cpuStaticRecords;
    res->_skeleton = _skeleton;
    res->_skeletonBox = _skeletonBox;
    res->_morphTargetList = _morphTargetList;
    res->_morphRangeFirst = _morphRangeFirst;
    res->_morphRangeLast = _morphRangeLast;
    if (res->_vertexTotal != 0 && res->_indexTotal != 0) res->createBuffers();
    return res;
}

// Overwrites the buffer handles without destroying what they name, so release must run first on a
// resource that owns buffers. The skeleton and the morph targets are not reset here; release
// clears them.
void GeometryResource::initDefault() {
    _rangeBoxes.clear();
    _indexTotal = 0;
    _vertexTotal = 0;
    _shortIndices = false;
    _cpuIndices.clear();
    _cpuPositions.clear();
    _cpuTangentRecords.clear();
    _cpuStaticRecords.clear();
    _gpuIndexBuffer = _defIndexBuffer;
    _gpuPositionBuffer = _defVertBuffer;
    _gpuTangentBuffer = _defVertBuffer;
    _gpuStaticBuffer = _defVertBuffer;
    _morphRangeFirst = 0;
    _morphRangeLast = 0;
    _skeletonBox.clear();
}

void GeometryResource::destroyBuffers() {
    const uint32_t buffers[4] = {_gpuIndexBuffer, _gpuPositionBuffer, _gpuTangentBuffer, _gpuStaticBuffer};
    for (uint32_t buf : buffers) {
        // The default buffers are spared because other resources still use them.
        if (buf != 0 && buf != _defVertBuffer && buf != _defIndexBuffer && gRDI != nullptr) gRDI->destroyBuffer(buf);
    }
    // Zeroed handles make a second call harmless, as when release follows an earlier release.
    _gpuIndexBuffer = _gpuPositionBuffer = _gpuTangentBuffer = _gpuStaticBuffer = 0;
}

// Overwrites the four handles, so they must hold zero or the defaults at this point. Without a
// device they stay as they are and the CPU arrays remain usable.
void GeometryResource::createBuffers() {
    if (gRDI == nullptr) return;
    // _cpuIndices is an array of bytes, so its size is already the buffer size, for 16-bit and
    // 32-bit indices alike.
    _gpuIndexBuffer = gRDI->createIndexBuffer(uint32_t(_cpuIndices.size()), _cpuIndices.data());
    _gpuPositionBuffer = gRDI->createVertexBuffer(_vertexTotal * uint32_t(sizeof(Vec3f)), _cpuPositions.data());
    _gpuTangentBuffer =
        gRDI->createVertexBuffer(_vertexTotal * uint32_t(sizeof(VertexTanData)), _cpuTangentRecords.data());
    _gpuStaticBuffer =
        gRDI->createVertexBuffer(_vertexTotal * uint32_t(sizeof(VertexStaticData)), _cpuStaticRecords.data());
}

// Leaves the buffer handles at zero and not at the defaults. A resource that lives on needs
// initDefault afterwards.
void GeometryResource::release() {
    _rangeBoxes.clear();
    destroyBuffers();
    _cpuIndices.clear();
    _cpuIndices.shrink_to_fit();
    _cpuPositions.clear();
    _cpuPositions.shrink_to_fit();
    _cpuTangentRecords.clear();
    _cpuTangentRecords.shrink_to_fit();
    _cpuStaticRecords.clear();
    _cpuStaticRecords.shrink_to_fit();
    _skeleton.clear();
    _morphTargetList.clear();
}

bool GeometryResource::raiseError(const char* msg) {
    // The order matters: release destroys the buffers through their handles, then initDefault
    // points the handles at the defaults. The other way round the owned buffers would be lost
    // without being destroyed.
    release();
    initDefault();
    Modules::log().writeError("Geometry resource '%s': %s", _name.c_str(), msg);
    return false;
}

bool GeometryResource::load(const char* data, int size) {
    // The cached boxes belong to the old positions, so they go even if the base class refuses the
    // data.
    _rangeBoxes.clear();
    if (!Resource::load(data, size)) return false;
    return parse(data, uint32_t(size));
}

bool GeometryResource::parse(const char* data, uint32_t size) {
    if (size < 8 || data[0] != 'H' || data[1] != '3' || data[2] != 'D' || data[3] != 'G')
        return raiseError("Invalid geometry resource");
    // The reader starts behind the four magic bytes. As size is at least 8, the version read that
    // follows cannot fail.
    ByteReader in(data + 4, size - 4);
    int32_t version = 0;
    in.get(version);
    if (version != 5 && version != 6) return raiseError("Unsupported version of geometry file");

    // Skeleton
    int32_t numJoints = 0;
    if (!in.get(numJoints)) return raiseError(kEndOfData);
    if (numJoints < 0) return raiseError("Invalid joint count");
    // A bind matrix takes 64 bytes, 16 floats. The check comes before the resize, so a false count
    // is refused before memory is taken for it.
    if (!in.has(uint64_t(numJoints), 64)) return raiseError(kEndOfData);
    if (numJoints > 15)
        Modules::log().writeWarning(
            "Geometry resource '%s': Model has more than 15 joints; this may cause defective behavior", _name.c_str());
    _skeleton.resize(size_t(numJoints));
    for (Joint& joint : _skeleton) in.read(joint.invBindMat.x, 64);

    // Vertex streams
    int32_t numStreams = 0, numVerts = 0;
    if (!in.get(numStreams) || !in.get(numVerts)) return raiseError(kEndOfData);
    if (numStreams < 0) return raiseError("Invalid vertex stream count");
    // Every vertex costs at least one byte of some stream: more vertices than bytes is no geometry.
    if (numVerts < 0 || uint64_t(numVerts) > size || uint64_t(numVerts) * sizeof(VertexStaticData) > UINT32_MAX)
        return raiseError("Invalid vertex count");
    _vertexTotal = uint32_t(numVerts);
    const uint64_t nv = _vertexTotal;
    _cpuPositions.assign(nv, Vec3f());
    _cpuTangentRecords.assign(nv, VertexTanData{});
    VertexStaticData staticDefault{};
    // Vertices without a weight stream get full weight on their first joint, which is joint 0 when
    // there is no joint stream either.
    staticDefault.weightVec[0] = 255;
    _cpuStaticRecords.assign(nv, staticDefault);

    // A file without joints may still use joint index 0, because one default joint is added at the
    // end of parsing. With 3 joints the indices 0 to 2 pass.
    const uint32_t jointLimit = std::max<uint32_t>(uint32_t(numJoints), 1);
    for (int32_t s = 0; s < numStreams; ++s) {
        int32_t streamId = 0, elemSize = 0;
        if (!in.get(streamId) || !in.get(elemSize)) return raiseError(kEndOfData);
        // The switch only picks the message, so one test below refuses a wrong element size for
        // every known stream.
        const char* sizeError = nullptr;
        switch (streamId) {
            case 0:
                if (elemSize != 12) sizeError = "Invalid position base stream";
                break;
            case 1:
                if (elemSize != 6) sizeError = "Invalid normal base stream";
                break;
            case 2:
                if (elemSize != 4) sizeError = "Invalid tangent base stream";
                break;
            case 4:
                if (elemSize != 4) sizeError = "Invalid joint stream";
                break;
            case 5:
                if (elemSize != 4) sizeError = "Invalid weight stream";
                break;
            case 6:
                if (elemSize != 8 && elemSize != 4) sizeError = "Invalid texCoord1 stream";
                break;
            case 7:
                if (elemSize != 8 && elemSize != 4) sizeError = "Invalid texCoord2 stream";
                break;
            case 8:
                if (elemSize != 4 && elemSize != 3) sizeError = "Invalid color stream";
                break;
            default:
                Modules::log().writeWarning("Geometry resource '%s': Ignoring unsupported vertex base stream",
                                            _name.c_str());
                // The sign is tested first: a negative size converted to uint64_t would become a
                // huge one.
                if (elemSize < 0 || !in.has(nv, uint64_t(elemSize))) return raiseError(kEndOfData);
                in.skip(nv * uint64_t(elemSize));
                // Goes on with the next stream, past the decoding loop, since the data has just
                // been skipped.
                continue;
        }
        if (sizeError != nullptr) return raiseError(sizeError);
        // Covers the whole stream at once, which is why the reads for each vertex below ignore
        // their results.
        if (!in.has(nv, uint64_t(elemSize))) return raiseError(kEndOfData);

        for (uint32_t i = 0; i < _vertexTotal; ++i) {
            VertexTanData& tan = _cpuTangentRecords[i];
            VertexStaticData& st = _cpuStaticRecords[i];
            switch (streamId) {
                case 0:
                    in.read(&_cpuPositions[i], 12);
                    break;
                case 1: {
                    int16_t n[3] = {0, 0, 0};
                    in.read(n, 6);
                    // Signed 16-bit values scaled so that 32767 becomes 1.0.
                    tan.normal = Vec3f(n[0] / 32767.0f, n[1] / 32767.0f, n[2] / 32767.0f);
                    break;
                }
                case 2: {
                    int16_t t[2] = {0, 0};
                    in.read(t, 4);
                    const float x = t[0] / 32767.0f, y = t[1] / 32767.0f;
                    // Only x and y are stored. The length of 1 gives the size of z, and the lowest
                    // bit of x gives its sign: odd is positive, even negative. The values {1, 0}
                    // decode to a tangent of about (0, 0, 1) with handedness 1.
                    const float sign = (t[0] & 1) ? 1.0f : -1.0f;
                    // Rounding can bring x * x + y * y slightly above 1; the maximum keeps the
                    // square root away from a negative number.
                    tan.tangent = Vec3f(x, y, sign * std::sqrt(std::max(0.0f, 1.0f - x * x - y * y)));
                    // The lowest bit of y carries the handedness: odd means -1, even 1.
                    tan.handedness = (t[1] & 1) ? -1.0f : 1.0f;
                    break;
                }
                case 4:
                    in.read(st.jointVec, 4);
                    // All four indices are checked, even those whose weight is zero, so unused
                    // slots in a file must hold a valid index as well.
                    for (uint8_t j : st.jointVec)
                        if (j >= jointLimit) return raiseError("Joint index out of range");
                    break;
                case 5:
                    in.read(st.weightVec, 4);
                    break;
                case 6:
                case 7: {
                    float uv[2] = {0.0f, 0.0f};
                    if (elemSize == 8) {
                        in.read(uv, 8);
                    } else {
                        // The four-byte form packs each coordinate into 16 bits and covers just 0
                        // to 1: 65535 becomes 1.0. Coordinates outside that range need the
                        // eight-byte float form.
                        uint16_t q[2] = {0, 0};
                        in.read(q, 4);
                        uv[0] = q[0] / 65535.0f;
                        uv[1] = q[1] / 65535.0f;
                    }
                    if (streamId == 6) {
                        st.u0 = uv[0];
                        st.v0 = uv[1];
                    } else {
                        st.u1 = uv[0];
                        st.v1 = uv[1];
                    }
                    break;
                }
                case 8:
                    in.read(st.color, uint64_t(elemSize));
                    // Three-byte colours carry no alpha, so it is set to opaque.
                    if (elemSize == 3) st.color[3] = 255;
                    break;
            }
        }
    }

    // Indices
    int32_t numIndices = 0;
    if (!in.get(numIndices)) return raiseError(kEndOfData);
    if (numIndices < 0) return raiseError("Invalid index count");
    bool fileShortIndices = false;
    if (version == 6) {
        int32_t indexElemSize = 0;
        if (!in.get(indexElemSize)) return raiseError(kEndOfData);
        // Version 5 has no size field and uses four bytes per index. In version 6 any size other
        // than 2 is read as four bytes.
        fileShortIndices = indexElemSize == 2;
    }
    const uint64_t fileIndexSize = fileShortIndices ? 2 : 4;
    if (!in.has(uint64_t(numIndices), fileIndexSize)) return raiseError(kEndOfData);
    _indexTotal = uint32_t(numIndices);
    // fileShortIndices is the width in the file, _shortIndices the width in memory. A mesh of 1000
    // vertices with four-byte indices is narrowed to two bytes; one of 70000 vertices keeps four,
    // unless the file itself stores two.
    _shortIndices = fileShortIndices || _vertexTotal < 65536;
    _cpuIndices.resize(size_t(_indexTotal) * (_shortIndices ? 2 : 4));
    if (fileShortIndices) {
        uint16_t* dst = reinterpret_cast<uint16_t*>(_cpuIndices.data());
        in.read(dst, uint64_t(_indexTotal) * 2);
        // The indices are read in one block and checked afterwards; a bad one makes raiseError
        // throw the whole array away.
        for (uint32_t i = 0; i < _indexTotal; ++i)
            if (dst[i] >= _vertexTotal) return raiseError("Vertex index out of range");
    } else {
        if (!_shortIndices && _indexTotal != 0)
            Modules::log().writeError("32bit indices not supported : %s", _name.c_str());
        for (uint32_t i = 0; i < _indexTotal; ++i) {
            uint32_t index = 0;
            in.get(index);
            // Tested at full width before the cast below, as narrowing first could turn 65537 into
            // a valid-looking 1.
            if (index >= _vertexTotal) return raiseError("Vertex index out of range");
            if (_shortIndices)
                reinterpret_cast<uint16_t*>(_cpuIndices.data())[i] = uint16_t(index);
            else
                reinterpret_cast<uint32_t*>(_cpuIndices.data())[i] = index;
        }
    }

    // Morph targets
    int32_t numTargets = 0;
    if (!in.get(numTargets)) return raiseError(kEndOfData);
    if (numTargets < 0) return raiseError("Invalid morph target count");
    // The least a target can take: a 256-byte name, its vertex count and its stream count.
    if (!in.has(uint64_t(numTargets), 256 + 4 + 4)) return raiseError(kEndOfData);
    _morphTargetList.resize(size_t(numTargets));
    for (MorphTarget& target : _morphTargetList) {
        int32_t numTargetVerts = 0;
        if (!in.getName(target.name, 256) || !in.get(numTargetVerts)) return raiseError(kEndOfData);
        if (numTargetVerts < 0) return raiseError("Invalid morph target vertex count");
        if (!in.has(uint64_t(numTargetVerts), 4)) return raiseError(kEndOfData);
        target.diffs.resize(size_t(numTargetVerts));
        for (MorphDiff& diff : target.diffs) {
            // The vertex indices come first as one list. Each morph stream after it holds one
            // entry per index, in the same order.
            in.get(diff.vertIndex);
            if (diff.vertIndex >= _vertexTotal) return raiseError("Morph target vertex index out of range");
        }
        int32_t numMorphStreams = 0;
        if (!in.get(numMorphStreams)) return raiseError(kEndOfData);
        if (numMorphStreams < 0) return raiseError("Invalid morph stream count");
        const uint64_t ntv = target.diffs.size();
        for (int32_t s = 0; s < numMorphStreams; ++s) {
            int32_t streamId = 0, elemSize = 0;
            if (!in.get(streamId) || !in.get(elemSize)) return raiseError(kEndOfData);
            // Only ids 0 to 2 get past this block, which keeps the index into kMorphErrors within
            // its three entries.
            if (streamId < 0 || streamId > 2) {
                Modules::log().writeWarning("Geometry resource '%s': Ignoring unsupported vertex morph stream",
                                            _name.c_str());
                if (elemSize < 0 || !in.has(ntv, uint64_t(elemSize))) return raiseError(kEndOfData);
                in.skip(ntv * uint64_t(elemSize));
                continue;
            }
            static const char* const kMorphErrors[3] = {"Invalid position morph stream", "Invalid normal morph stream",
                                                        "Invalid tangent morph stream"};
            if (elemSize != 12) return raiseError(kMorphErrors[streamId]);
            if (!in.has(ntv, 12)) return raiseError(kEndOfData);
            for (MorphDiff& diff : target.diffs) {
                Vec3f& dst = streamId == 0 ? diff.posDiff : (streamId == 1 ? diff.normDiff : diff.tanDiff);
                in.read(&dst, 12);
            }
        }
    }

    // Range of morphed vertices
    _morphRangeFirst = _vertexTotal;
    _morphRangeLast = 0;
    for (const MorphTarget& target : _morphTargetList) {
        for (const MorphDiff& diff : target.diffs) {
            _morphRangeFirst = std::min(_morphRangeFirst, diff.vertIndex);
            _morphRangeLast = std::max(_morphRangeLast, diff.vertIndex);
        }
    }
    // Still inverted means that no target moves a vertex. The result 0 to 0 is the same as when
    // only vertex 0 is morphed, so it does not tell the two cases apart.
    if (_morphRangeFirst > _morphRangeLast) _morphRangeFirst = _morphRangeLast = 0;

    // Box around the joints' bind positions (the origin always lies inside)
    for (const Joint& joint : _skeleton) {
        // Inverting the inverse bind matrix gives the joint's bind transform, and the origin sent
        // through it is the joint's position.
        const Vec3f pos = joint.invBindMat.inverted() * Vec3f(0.0f, 0.0f, 0.0f);
        for (unsigned k = 0; k < 3; ++k) {
            _skeletonBox.min[k] = std::min(_skeletonBox.min[k], pos[k]);
            _skeletonBox.max[k] = std::max(_skeletonBox.max[k], pos[k]);
        }
    }
    // After a successful load the skeleton has at least one joint, which makes joint index 0 valid
    // for unskinned geometry. It is added after the box is built and so takes no part in it.
    if (_skeleton.empty()) _skeleton.push_back(Joint());

    // If either count is zero the handles keep the default buffers set by initDefault.
    if (_vertexTotal != 0 && _indexTotal != 0) createBuffers();
    return true;
}

bool GeometryResource::reupload() {
    // Nothing to upload counts as success, and the default handles are kept.
    if (_vertexTotal == 0 || _indexTotal == 0) return true;
    destroyBuffers();
    createBuffers();
    return true;
}

int GeometryResource::getElemCount(int elem) {
    if (elem == GeometryResData::GeometryElem) return 1;
    return Resource::getElemCount(elem);
}

int GeometryResource::getElemParamI(int elem, int elemIdx, int param) {
    if (elem == GeometryResData::GeometryElem) {
        switch (param) {
            case GeometryResData::GeoIndexCountI:
                return int(_indexTotal);
            case GeometryResData::GeoVertexCountI:
                return int(_vertexTotal);
            case GeometryResData::GeoIndices16I:
                return _shortIndices ? 1 : 0;
        }
    }
    return Resource::getElemParamI(elem, elemIdx, param);
}

void* GeometryResource::mapStream(int elem, int elemIdx, int stream, bool read, bool write) {
    if (read || write) {
        // Each geometry mapping starts by forgetting the last one, so a stream mapped just for
        // reading causes no upload when it is unmapped.
        _mappedWriteStream = 0;
        if (elem == GeometryResData::GeometryElem) {
            void* array = nullptr;
            switch (stream) {
                case GeometryResData::GeoIndexStream:
                    // Callers get null for a resource without indices and must test for it.
                    array = _cpuIndices.empty() ? nullptr : _cpuIndices.data();
                    break;
                case GeometryResData::GeoVertPosStream:
                    array = getVertPosData();
                    break;
                case GeometryResData::GeoVertTanStream:
                    array = getVertTanData();
                    break;
                case GeometryResData::GeoVertStaticStream:
                    array = getVertStaticData();
                    break;
                default:
                    return Resource::mapStream(elem, elemIdx, stream, read, write);
            }
            // Set only after the switch has accepted the stream; an unknown one has already gone
            // to the base class.
            if (write) _mappedWriteStream = stream;
            return array;
        }
    }
    return Resource::mapStream(elem, elemIdx, stream, read, write);
}

void GeometryResource::unmapStream() {
    // Positions written through the mapped stream: the boxes are worked out again from them.
    if (_mappedWriteStream == GeometryResData::GeoVertPosStream) _rangeBoxes.clear();
    // The whole array is sent, however little was written. Without a device the changes stay in
    // the CPU copy.
    if (_mappedWriteStream != 0 && gRDI != nullptr) {
        switch (_mappedWriteStream) {
            case GeometryResData::GeoIndexStream:
                if (!_cpuIndices.empty())
                    gRDI->updateBufferData(_gpuIndexBuffer, 0, uint32_t(_cpuIndices.size()), _cpuIndices.data());
                break;
            case GeometryResData::GeoVertPosStream:
                if (!_cpuPositions.empty())
                    gRDI->updateBufferData(_gpuPositionBuffer, 0, _vertexTotal * uint32_t(sizeof(Vec3f)),
                                           _cpuPositions.data());
                break;
            case GeometryResData::GeoVertTanStream:
                if (!_cpuTangentRecords.empty())
                    gRDI->updateBufferData(_gpuTangentBuffer, 0, _vertexTotal * uint32_t(sizeof(VertexTanData)),
                                           _cpuTangentRecords.data());
                break;
            case GeometryResData::GeoVertStaticStream:
                if (!_cpuStaticRecords.empty())
                    gRDI->updateBufferData(_gpuStaticBuffer, 0, _vertexTotal * uint32_t(sizeof(VertexStaticData)),
                                           _cpuStaticRecords.data());
                break;
        }
    }
    // Cleared so that a second unmap does not upload again.
    _mappedWriteStream = 0;
}

// Finds the box around vertices first to last, both included, and keeps it so that the positions
// are scanned once for each range. A reversed or out-of-bounds range clears the box and returns
// false.
bool GeometryResource::getRangeBox(uint32_t first, uint32_t last, BoundingBox& box) const {
    const uint32_t count = getVertCount();
    if (_cpuPositions.empty() || last < first || first >= count || last >= count) {
        box.clear();
        return false;
    }
    for (const RangeBox& kept : _rangeBoxes) {
        // Only an exact match is reused: the box of 0 to 99 does not serve 10 to 20, which gets an
        // entry of its own.
        if (kept.first == first && kept.last == last) {
            box = kept.box;
            return true;
        }
    }
    const Vec3f* pos = _cpuPositions.data();
    // Starting from the first vertex instead of zero keeps the origin out of the box unless the
    // range reaches it.
    box.min = box.max = pos[first];
    for (uint32_t v = first + 1; v <= last; ++v) {
        for (unsigned k = 0; k < 3; ++k) {
            box.min[k] = std::min(box.min[k], pos[v][k]);
            box.max[k] = std::max(box.max[k], pos[v][k]);
        }
    }
    // A flat range gets a little thickness: a floor with every y at 0 ends up with a maximum y of
    // 1e-6. The widened box is the one kept, so later calls return the same values.
    for (unsigned k = 0; k < 3; ++k)
        if (box.max[k] - box.min[k] == 0.0f) box.max[k] += 1e-6f;
    _rangeBoxes.push_back(RangeBox{first, last, box});
    return true;
}

void GeometryResource::updateDynamicVertData() {
    // Positions and tangent records have the same number of entries after a load, so one test for
    // emptiness serves both uploads.
    if (gRDI == nullptr || _cpuPositions.empty()) return;
    // Sends only the two arrays that hold positions, normals and tangents. Indices and static
    // records are left alone and go up through unmapStream or reupload.
    gRDI->updateBufferData(_gpuPositionBuffer, 0, _vertexTotal * uint32_t(sizeof(Vec3f)), _cpuPositions.data());
    gRDI->updateBufferData(_gpuTangentBuffer, 0, _vertexTotal * uint32_t(sizeof(VertexTanData)),
                           _cpuTangentRecords.data());
}

}  // namespace Heron3D
