/*
 * Wraps the renderer's integer resource handles in counted references: a wrapper with a nonzero
 * handle holds one reference, which its destructor gives back, and handle 0 stands for no
 * resource. The typed wrappers add a resource by name, then fill, read or change it through the
 * h3d calls. Content comes from cRenderRoot, which loads by handle, or from memory: a model is
 * written as XML text, a geometry as a binary block laid out by cRenderResGeometryData.
 * Constructing and loading through the base class belong on the main thread.
 */
#include "renderer/render_layer/RenderResource.h"

#include "Core/diagnostics/Logger.h"
#include "Core/loop/TaskManager.h"
#include "renderer/api/Heron3D.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace Orvo {

namespace {

// Reports a call off the main thread; the call goes on all the same.
void checkMainThread(const char* message) {
    // Thread id 0 counts as the main thread. Without a task manager there is nothing to ask, and
    // the check stays silent.
    cTaskManager* tasks = cTaskManager::getSingleton();
    if (tasks && tasks->getThreadID() != 0) cLogger::logInternal(eLogSeverity::CodeError, "%s", message);
}

// Writes one word in the machine's byte order and moves the caller's cursor past it. It uses
// memcpy because the cursor may be off a 4-byte boundary, for instance after 3 normals of 6 bytes
// each.
void putWord(unsigned char*& w, uint32_t v) {
    std::memcpy(w, &v, 4);
    w += 4;
}

}  // namespace

// ---------------------------------------------------------------------------
// Base handle
// ---------------------------------------------------------------------------

cRenderResource::cRenderResource(int handle) : handle(handle) {
    checkMainThread("cRenderResource(H3DRes) can be called only on main thread");
    // The caller keeps whatever reference it had; this one belongs to the wrapper and is paid back
    // by the destructor.
    if (handle != 0) h3dAddResourceRef(handle);
}

cRenderResource::cRenderResource(const cRenderResource& other) : handle(other.handle) {
    checkMainThread("cRenderResource(cRenderResource&) can be called only on main thread");
    if (handle != 0) h3dAddResourceRef(handle);
}

cRenderResource::cRenderResource(eRenderResourceType::Enum type, const char* name, int flags) : handle(0) {
    checkMainThread("cRenderResource(type,name,flags) can be called only on main thread");
    // The reference that comes with h3dAddResource becomes the wrapper's own. Adding another here
    // would leave the count one too high after the destructor.
    handle = h3dAddResource(type, name ? name : "", flags);
}

cRenderResource::~cRenderResource() {
    if (handle != 0) h3dRemoveResource(handle);
}

cRenderResource& cRenderResource::operator=(const cRenderResource& other) {
    // Take the new reference first: assigning a handle to itself keeps its count.
    const int next = other.handle;
    if (next != 0) h3dAddResourceRef(next);
    if (handle != 0) h3dRemoveResource(handle);
    handle = next;
    return *this;
}

int cRenderResource::getType() const { return handle != 0 ? h3dGetResType(handle) : 0; }

// Gives an empty string instead of null, so the result can go straight into a "%s", as
// cRenderResModel::load does.
const char* cRenderResource::getName() const {
    if (handle == 0) return "";
    const char* name = h3dGetResName(handle);
    return name ? name : "";
}

// Returns a bare handle that carries no reference, since the one that came with the copy is given
// back here. To hold on to the copy, put the handle in a wrapper, whose constructor adds a
// reference. 0 means that there was nothing to clone or that no copy was made.
int cRenderResource::clone(const char* name) {
    if (handle == 0) return 0;
    const int copy = h3dCloneResource(handle, name ? name : "");
    if (copy != 0) h3dRemoveResource(copy);
    return copy;
}

bool cRenderResource::isLoaded() const { return h3dIsResLoaded(handle); }

void cRenderResource::loadDefault() {
    checkMainThread("cRenderResource::loadDefault() can be called only on main thread");
    if (handle != 0) h3dLoadResource(handle, nullptr, 0);
}

void cRenderResource::load(const char* data, unsigned int size) {
    checkMainThread("cRenderResource::load(char*,int) can be called only on main thread");
    if (handle != 0) h3dLoadResource(handle, data, static_cast<int>(size));
}

// Does nothing for a resource that is already loaded; unload it first to read it again. Without a
// render root the resource stays unloaded and no error is logged.
void cRenderResource::loadFromFile() {
    checkMainThread("cRenderResource::loadFromFile() can be called only on main thread");
    if (h3dIsResLoaded(handle)) return;
    if (cRenderRoot* root = cRenderRoot::getSingleton()) root->loadResource(handle);
}

void cRenderResource::unload() {
    checkMainThread("cRenderResource::unload() can be called only on main thread");
    h3dUnloadResource(handle);
}

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------

int sRenderResModelMeshDesc::print(char*, int, const char*, sRenderResModelMeshDesc*, int) {
    cLogger::logInternal(eLogSeverity::CodeError, "Not implemented");
    return 0;
}

// Lays out a zeroed geometry block and points the requested outputs into it for the caller to
// fill. A null argument leaves its stream out, except that positions and indices are written in
// any case. The pointers are good only while this object lives. If a count is zero or less, or the
// block would be too large, no block is made and the outputs stay null.
cRenderResGeometryData::cRenderResGeometryData(int vertexCount, int indexCount, float** positions,
                                               unsigned int** indices, short** normals, short** tangents,
                                               short** bitangents, float** texCoords0, float** texCoords1,
                                               unsigned int** colours) {
    float** const floatOuts[] = {positions, texCoords0, texCoords1};
    for (float** p : floatOuts) {
        if (p) *p = nullptr;
    }
    short** const shortOuts[] = {normals, tangents, bitangents};
    for (short** p : shortOuts) {
        if (p) *p = nullptr;
    }
    if (indices) *indices = nullptr;
    if (colours) *colours = nullptr;
    if (vertexCount <= 0 || indexCount <= 0) return;

    // Both arguments are needed, because a vertex stores one packed tangent of two shorts in which
    // the bitangent survives only as a sign. So *bitangents stays null, and *tangents has room for
    // 2 shorts per vertex, not 3; packTangent shows the packing.
    const bool withTangents = tangents && bitangents;
    const uint64_t n = static_cast<uint64_t>(vertexCount);
    // The 28 bytes are the seven words written up to the positions; each further stream adds two
    // words before its data. This sum must match the writes below byte for byte. The wire cube (8
    // vertices, 24 indices, one set of texture coordinates) needs 28 + 96 + 72 + 104 = 300 bytes
    // and 2 streams.
    uint64_t total = 28 + 12 * n;
    uint32_t streams = 1;
    if (normals) total += 6 * n + 8, ++streams;
    if (withTangents) total += 4 * n + 8, ++streams;
    if (texCoords0) total += 8 * n + 8, ++streams;
    if (texCoords1) total += 8 * n + 8, ++streams;
    if (colours) total += 4 * n + 8, ++streams;
    total += 4 + 4 * static_cast<uint64_t>(indexCount) + 4;
    // The size is kept as an int. Summing in 64 bits keeps a huge count from wrapping round to a
    // small size before this test.
    if (total > 0x7FFFFFFF) {
        cLogger::logInternal(eLogSeverity::CodeError, "cRenderResGeometryData: %d vertices and %d indices are too many",
                             vertexCount, indexCount);
        return;
    }

    size = static_cast<int>(total);
    data = new unsigned char[total];
    // A stream that the caller leaves unfilled then reads as zeros, not as stray memory.
    std::memset(data, 0, total);
    unsigned char* w = data;
    std::memcpy(w, "H3DG", 4);
    w += 4;
    putWord(w, 5);
    putWord(w, 0);
    putWord(w, streams);
    putWord(w, static_cast<uint32_t>(vertexCount));
    // A stream opens with two words, its kind and its bytes per vertex: 0 and 12 for positions, 1
    // and 6 for normals. A new stream needs both words here, its share in the total and its step
    // in the stream count.
    putWord(w, 0);
    putWord(w, 12);
    if (positions) *positions = reinterpret_cast<float*>(w);
    w += 12 * n;
    if (normals) {
        putWord(w, 1);
        putWord(w, 6);
        *normals = reinterpret_cast<short*>(w);
        w += 6 * n;
    }
    if (withTangents) {
        putWord(w, 2);
        putWord(w, 4);
        *tangents = reinterpret_cast<short*>(w);
        w += 4 * n;
    }
    if (texCoords0) {
        putWord(w, 6);
        putWord(w, 8);
        *texCoords0 = reinterpret_cast<float*>(w);
        w += 8 * n;
    }
    if (texCoords1) {
        putWord(w, 7);
        putWord(w, 8);
        *texCoords1 = reinterpret_cast<float*>(w);
        w += 8 * n;
    }
    if (colours) {
        putWord(w, 8);
        putWord(w, 4);
        *colours = reinterpret_cast<unsigned int*>(w);
        w += 4 * n;
    }
    putWord(w, static_cast<uint32_t>(indexCount));
    if (indices) *indices = reinterpret_cast<unsigned int*>(w);
    w += 4 * static_cast<uint64_t>(indexCount);
    putWord(w, 0);  // morph targets
}

cRenderResGeometryData::~cRenderResGeometryData() { delete[] data; }

// ---------------------------------------------------------------------------
// Kinds
// ---------------------------------------------------------------------------

cRenderResModel::cRenderResModel(const char* name, int flags)
    : cRenderResource(h3dAddResource(eRenderResourceType::Model, name ? name : "", flags), sAdopt()) {}

// Loads the model first, as its content names the geometry, then loads the unloaded geometries the
// renderer lists. These may include geometries of other models.
void cRenderResModel::loadWithGeometry() {
    loadFromFile();
    cRenderRoot* root = cRenderRoot::getSingleton();
    if (!root) return;
    int index = 0;
    // A loaded geometry drops out of the list, so the same index then gives the next entry; index
    // moves on only past what stays. With a material, geometry A and geometry B waiting, index 0
    // skips the material and index 1 yields A, then B.
    for (int res = h3dQueryUnloadedResource(index); res != 0; res = h3dQueryUnloadedResource(index)) {
        if (h3dGetResType(res) == eRenderResourceType::Geometry) {
            root->loadResource(res);
            if (h3dQueryUnloadedResource(index) == res) ++index;  // never ask for the same one forever
        } else {
            ++index;
        }
    }
}

void cRenderResModel::loadWithGeometryUnlessLoaded() {
    // The geometry is asked for only once the model is loaded; before that the first test already
    // decides.
    if (!isLoaded() || !getGeometry().isLoaded()) loadWithGeometry();
}

cRenderResGeometry cRenderResModel::getGeometry() const {
    if (handle == 0) return cRenderResGeometry();
    return cRenderResGeometry(h3dGetResParamI(handle, H3DModelRes::ModelElem, 0, H3DModelRes::ModelGeoResI));
}

// Describes the model as XML, one Mesh element per description, and loads that text as if it came
// from a file. Null meshes give a model without any. The geometry is tied in by name alone, so the
// name must be that of the geometry resource meant.
void cRenderResModel::load(const char* geometryName, sRenderResModelMeshDesc* meshes, int count) {
    std::string text;
    char piece[1024];
    std::snprintf(piece, sizeof(piece), "<Model name=\"%s\" geometry=\"%s\">", getName(),
                  geometryName ? geometryName : "");
    text += piece;
    for (int i = 0; meshes && i < count; ++i) {
        const sRenderResModelMeshDesc& m = meshes[i];
        std::snprintf(piece, sizeof(piece),
                      "<Mesh name=\"%s\" primType=\"%d\" material=\"%s\" batchStart=\"%d\" batchCount=\"%d\" "
                      "vertRStart=\"%d\" vertREnd=\"%d\"/>",
                      m.name.c_str(), static_cast<int>(m.primType), m.material.c_str(), m.batchStart, m.batchCount,
                      m.vertRStart, m.vertREnd);
        text += piece;
    }
    text += "</Model>";
    // The size counts the terminating zero, so the reader gets a closed string.
    if (handle != 0) h3dLoadResource(handle, text.c_str(), static_cast<int>(text.size() + 1));
}

cRenderResGeometry::cRenderResGeometry(const char* name, int flags)
    : cRenderResource(h3dAddResource(eRenderResourceType::Geometry, name ? name : "", flags), sAdopt()) {}

void cRenderResGeometry::load(cRenderResGeometryData& data) {
    if (handle != 0) h3dLoadResource(handle, reinterpret_cast<const char*>(data.data), data.size);
}

namespace {

// The geometry reader's packed tangent: x and y of the unit tangent as int16;
// bit 0 of x set for z >= 0, bit 0 of y set when the bitangent is mirrored
// against normal x tangent.
void packTangent(const short* t, const short* b, const short* n, short* out) {
    // Scaling to unit length lets z be dropped: its size follows from x and y, and only its sign
    // has to be stored. A zero tangent stays zero instead of dividing by zero.
    float tx = t[0] / 32767.0f, ty = t[1] / 32767.0f, tz = t[2] / 32767.0f;
    const float len = std::sqrt(tx * tx + ty * ty + tz * tz);
    if (len > 0.0f) tx /= len, ty /= len, tz /= len;
    bool mirrored = false;
    if (n) {
        const float nx = n[0] / 32767.0f, ny = n[1] / 32767.0f, nz = n[2] / 32767.0f;
        // (n x t) . b < 0: the bitangent points the other way.
        const float cx = ny * tz - nz * ty, cy = nz * tx - nx * tz, cz = nx * ty - ny * tx;
        // Only the sign matters, so b can stay in its raw int16 scale. Without normals the tangent
        // counts as not mirrored.
        mirrored = cx * b[0] + cy * b[1] + cz * b[2] < 0.0f;
    }
    int x = static_cast<int>(tx * 32767.0f), y = static_cast<int>(ty * 32767.0f);
    // Using the lowest bit as a flag shifts the value by at most one step in 32767, and the result
    // still fits a short: -32767 with the bit cleared is -32768. Tangent +x, normal +z and
    // bitangent -y give (32767, 1); with bitangent +y they give (32767, 0).
    x = tz >= 0.0f ? (x | 1) : (x & ~1);
    y = mirrored ? (y | 1) : (y & ~1);
    out[0] = static_cast<short>(x);
    out[1] = static_cast<short>(y);
}

}  // namespace

// Copies separate arrays into one block and loads it. Normals, tangents and bitangents come in as
// 3 shorts per vertex, texture coordinates as 2 floats. Null positions or indices leave the
// resource as it was, while counts that yield no block still load it, with empty data.
void cRenderResGeometry::load(int vertexCount, int indexCount, float* positions, unsigned int* indices, short* normals,
                              short* tangents, short* bitangents, float* texCoords0, float* texCoords1) {
    if (!positions || !indices) return;
    const bool withTangents = tangents && bitangents;
    float* outPositions = nullptr;
    unsigned int* outIndices = nullptr;
    short *outNormals = nullptr, *outTangents = nullptr, *outBitangents = nullptr;
    float *outUv0 = nullptr, *outUv1 = nullptr;
    cRenderResGeometryData blob(vertexCount, indexCount, &outPositions, &outIndices, normals ? &outNormals : nullptr,
                                withTangents ? &outTangents : nullptr, withTangents ? &outBitangents : nullptr,
                                texCoords0 ? &outUv0 : nullptr, texCoords1 ? &outUv1 : nullptr, nullptr);
    if (!blob.data) {
        load(blob);  // an empty blob: default content, no longer offered to the loader
        return;
    }
    const size_t n = static_cast<size_t>(vertexCount);
    std::memcpy(outPositions, positions, 12 * n);
    if (outNormals) std::memcpy(outNormals, normals, 6 * n);
    if (outTangents) {
        for (size_t i = 0; i < n; ++i) {
            short packed[2];
            packTangent(tangents + 3 * i, bitangents + 3 * i, normals ? normals + 3 * i : nullptr, packed);
            std::memcpy(outTangents + 2 * i, packed, 4);
        }
    }
    // The outputs are filled by memcpy, not as arrays: after normals of an odd vertex count, what
    // follows starts off a 4-byte boundary.
    if (outUv0) std::memcpy(outUv0, texCoords0, 8 * n);
    if (outUv1) std::memcpy(outUv1, texCoords1, 8 * n);
    std::memcpy(outIndices, indices, 4 * static_cast<size_t>(indexCount));
    load(blob);
}

int cRenderResGeometry::getVertexCount() const { return handle != 0 ? h3dGetResParamI(handle, H3DGeoRes::GeometryElem, 0, H3DGeoRes::GeoVertexCountI) : 0; }

int cRenderResGeometry::getIndexCount() const { return handle != 0 ? h3dGetResParamI(handle, H3DGeoRes::GeometryElem, 0, H3DGeoRes::GeoIndexCountI) : 0; }

// Indices go in as 32-bit but may be held as 16-bit, so ask this before reading a mapped index
// stream.
bool cRenderResGeometry::isIndices16bit() const { return handle != 0 && h3dGetResParamI(handle, H3DGeoRes::GeometryElem, 0, H3DGeoRes::GeoIndices16I) != 0; }

void* cRenderResGeometry::mapStream(eRenderResGeometryStream::Enum stream, bool read, bool write) {
    if (handle == 0) return nullptr;
    int param = H3DGeoRes::GeoVertPosStream;
    switch (stream) {
        case eRenderResGeometryStream::Indices:
            param = H3DGeoRes::GeoIndexStream;
            break;
        case eRenderResGeometryStream::Tangents:
            param = H3DGeoRes::GeoVertTanStream;
            break;
        case eRenderResGeometryStream::Static:
            param = H3DGeoRes::GeoVertStaticStream;
            break;
        // Any stream not named above maps the positions.
        default:
            param = H3DGeoRes::GeoVertPosStream;
            break;
    }
    return h3dMapResStream(handle, H3DGeoRes::GeometryElem, 0, param, read, write);
}

void cRenderResGeometry::unmapStream() {
    if (handle != 0) h3dUnmapResStream(handle);
}

cRenderResAnimation::cRenderResAnimation(const char* name, int flags)
    : cRenderResource(h3dAddResource(eRenderResourceType::Animation, name ? name : "", flags), sAdopt()) {}

cRenderResMaterial::cRenderResMaterial(const char* name, int flags)
    : cRenderResource(h3dAddResource(eRenderResourceType::Material, name ? name : "", flags), sAdopt()) {}

void cRenderResMaterial::setTexture(int sampler, const cRenderResTexture& texture) {
    if (handle != 0) h3dSetResParamI(handle, H3DMatRes::SamplerElem, sampler, H3DMatRes::SampTexResI, texture.getHandle());
}

bool cRenderResMaterial::setTexture(const char* sampler, const cRenderResTexture& texture, int minLod, bool add) {
    if (handle == 0) return false;
    return h3dSetMaterialSampler(handle, sampler ? sampler : "", texture.getHandle(), minLod, add);
}

// Returns the handle of the first sampler with this name, without adding a reference, or 0 if
// there is none.
int cRenderResMaterial::getTexture(const char* sampler) const {
    if (handle == 0 || !sampler) return 0;
    const int count = h3dGetResElemCount(handle, H3DMatRes::SamplerElem);
    for (int i = 0; i < count; ++i) {
        const char* name = h3dGetResParamStr(handle, H3DMatRes::SamplerElem, i, H3DMatRes::SampNameStr);
        if (name && std::strcmp(name, sampler) == 0) return h3dGetResParamI(handle, H3DMatRes::SamplerElem, i, H3DMatRes::SampTexResI);
    }
    return 0;
}

bool cRenderResMaterial::setUniform(const char* name, float a, float b, float c, float d, bool add) {
    if (handle == 0) return false;
    return h3dSetMaterialUniform(handle, name ? name : "", a, b, c, d, add);
}

// Each output may be null if that component is not wanted. When the name is not found, the outputs
// keep their old values and the result is false.
bool cRenderResMaterial::getUniform(const char* name, float* a, float* b, float* c, float* d) const {
    if (handle == 0 || !name) return false;
    const int count = h3dGetResElemCount(handle, H3DMatRes::UniformElem);
    for (int i = 0; i < count; ++i) {
        const char* uniform = h3dGetResParamStr(handle, H3DMatRes::UniformElem, i, H3DMatRes::UnifNameStr);
        if (!uniform || std::strcmp(uniform, name) != 0) continue;
        float* const outs[4] = {a, b, c, d};
        for (int k = 0; k < 4; ++k) {
            if (outs[k]) *outs[k] = h3dGetResParamF(handle, H3DMatRes::UniformElem, i, H3DMatRes::UnifValueF4, k);
        }
        return true;
    }
    return false;
}

bool cRenderResMaterial::setShaderFlag(const char* name, bool on) {
    if (handle == 0) return false;
    return h3dSetMaterialShaderFlag(handle, name ? name : "", on);
}

cRenderResShader::cRenderResShader(const char* name, int flags)
    : cRenderResource(h3dAddResource(eRenderResourceType::Shader, name ? name : "", flags), sAdopt()) {}

void cRenderResShader::preloadCombination(int flagMask) {
    if (handle != 0) h3dShaderPreLoadCombination(handle, flagMask);
}

cRenderResTexture::cRenderResTexture(const char* name, int flags)
    : cRenderResource(h3dAddResource(eRenderResourceType::Texture, name ? name : "", flags), sAdopt()) {}

// Makes the texture itself, width by height in RGBA8, instead of adding a name to be loaded later.
cRenderResTexture::cRenderResTexture(const char* name, int width, int height, int flags)
    : cRenderResource(h3dCreateTexture(name ? name : "", width, height, H3DFormats::TEX_RGBA8, flags), sAdopt()) {}

int cRenderResTexture::getWidth(int mip) const { return handle != 0 ? h3dGetResParamI(handle, H3DTexRes::ImageElem, mip, H3DTexRes::ImgWidthI) : 0; }

int cRenderResTexture::getHeight(int mip) const { return handle != 0 ? h3dGetResParamI(handle, H3DTexRes::ImageElem, mip, H3DTexRes::ImgHeightI) : 0; }

// Both flags are ignored: the image is mapped for writing and not for reading, so don't count on
// finding the present pixels in it. Call unmap when done.
void* cRenderResTexture::mapImage(int image, bool, bool) {
    if (handle == 0) return nullptr;
    return h3dMapResStream(handle, H3DTexRes::ImageElem, image, H3DTexRes::ImgPixelStream, false, true);
}

void cRenderResTexture::unmap() {
    if (handle != 0) h3dUnmapResStream(handle);
}

bool cRenderResTexture::getRenderTargetData(int* width, int* height, int* components, void* buffer, int bufferSize) {
    if (handle == 0) return false;
    return h3dGetTextureRenderTargetData(handle, 0, width, height, components, buffer, bufferSize);
}

cRenderResPipeline::cRenderResPipeline(const char* name, int flags)
    : cRenderResource(h3dAddResource(eRenderResourceType::Pipeline, name ? name : "", flags), sAdopt()) {}

cRenderResPyro::cRenderResPyro(const char* name, int flags)
    : cRenderResource(h3dAddResource(eRenderResourceType::ParticleEffect, name ? name : "", flags), sAdopt()) {}

}  // namespace Orvo
