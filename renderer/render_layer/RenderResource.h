// Render resource handles: value objects over the renderer's integer resource
// handles (0 = none), each counting as one API reference of its resource. Making a
// handle by name adds the resource (or shares the one of that name); copying adds a
// reference; destroying drops one. The resource is read from its file later by the
// render root's per-frame loader, or at once through loadFromFile. Also the two
// in-memory writers: geometry blobs ("H3DG" version 5) and model descriptions.
// Main thread only.
#pragma once

#include "renderer/render_layer/RenderRoot.h"

#include <string>

namespace Orvo {

// Streams of cRenderResGeometry::mapStream; any other value means positions.
struct eRenderResGeometryStream {
    enum Enum {
        Indices = 0,
        Positions = 1,
        Tangents = 2,
        Static = 3,
    };
};

struct eRenderPrimitiveType {
    enum Enum {
        TriangleList = 0,
        TriangleStrip = 1,
        LineList = 2,  // any other value also gives lines
    };
};

class cRenderResource {
public:
    // Takes the handle and one reference on it (none for 0).
    explicit cRenderResource(int handle = 0);
    cRenderResource(const cRenderResource& other);
    // Creates the resource of that type and name, or shares the existing one.
    cRenderResource(eRenderResourceType::Enum type, const char* name, int flags);
    // Drops the reference; the render root frees unreferenced resources later.
    ~cRenderResource();
    cRenderResource& operator=(const cRenderResource& other);

    int getHandle() const { return handle; }
    bool empty() const { return handle == 0; }
    // 0 for an empty handle.
    int getType() const;
    // "" for an empty handle.
    const char* getName() const;
    // A copy under the new name; the returned handle carries no reference of its own.
    int clone(const char* name);
    bool isLoaded() const;
    // Default content; the resource is no longer offered to the loader.
    void loadDefault();
    void load(const char* data, unsigned int size);
    // Loads the resource now through the render root when it is not loaded yet.
    void loadFromFile();
    // The loader offers the resource again.
    void unload();

protected:
    // A handle whose reference the caller hands over (no reference is added).
    struct sAdopt {};
    cRenderResource(int handle, sAdopt) : handle(handle) {}

    int handle;
};

class cRenderResGeometry;

// One mesh of a model description.
struct sRenderResModelMeshDesc {
    sRenderResModelMeshDesc() = default;
    sRenderResModelMeshDesc(const char* name, const char* material, int batchStart, int batchCount, int vertRStart,
                            int vertREnd, eRenderPrimitiveType::Enum primType)
        : name(name ? name : ""),
          material(material ? material : ""),
          batchStart(batchStart),
          batchCount(batchCount),
          vertRStart(vertRStart),
          vertREnd(vertREnd),
          primType(primType) {}

    // Logs "Not implemented" and returns 0.
    static int print(char* buffer, int size, const char* geometry, sRenderResModelMeshDesc* meshes, int count);

    std::string name;
    std::string material;  // the material resource's name
    int batchStart = 0;    // first index
    int batchCount = 0;    // number of indices
    int vertRStart = 0;    // first vertex used
    int vertREnd = 0;      // last vertex used
    eRenderPrimitiveType::Enum primType = eRenderPrimitiveType::TriangleList;
};

// One in-memory geometry blob in the geometry file format, written in place: the
// constructor allocates it and hands out where each requested stream's vertex data
// go. Positions and indices are always present. A count of 0 leaves the blob empty
// and every out pointer null. The streams follow each other as the file format
// lays them out, so with an odd vertex count the streams after the normals (or
// tangents) are not 4-byte aligned: write those through memcpy.
class cRenderResGeometryData {
public:
    // Tangents are written in the geometry reader's packed form: two int16 per
    // vertex (x and y of the unit tangent; bit 0 of x is set for a positive z,
    // bit 0 of y for a mirrored bitangent). `bitangents` is set to null: the
    // packed tangent carries the handedness.
    cRenderResGeometryData(int vertexCount, int indexCount, float** positions, unsigned int** indices, short** normals,
                           short** tangents, short** bitangents, float** texCoords0, float** texCoords1,
                           unsigned int** colours);
    ~cRenderResGeometryData();
    cRenderResGeometryData(const cRenderResGeometryData&) = delete;
    cRenderResGeometryData& operator=(const cRenderResGeometryData&) = delete;

    unsigned char* data = nullptr;  // owned (new[])
    int size = 0;                   // bytes
};

class cRenderResModel : public cRenderResource {
public:
    explicit cRenderResModel(const char* name, int flags = 0);
    explicit cRenderResModel(int handle = 0) : cRenderResource(handle) {}

    // Loads the model now, then every geometry still waiting (resources of other
    // types stay for the per-frame loader).
    void loadWithGeometry();
    // loadWithGeometry, unless the model and its geometry are loaded already (the common case
    // once a run's models are loaded at its start): then nothing, with no look through the
    // resources; geometries of others still waiting stay for the per-frame loader.
    void loadWithGeometryUnlessLoaded();
    cRenderResGeometry getGeometry() const;
    // Loads a model description: one model node on the geometry, the meshes its
    // direct children.
    void load(const char* geometryName, sRenderResModelMeshDesc* meshes, int count);
    using cRenderResource::load;
};

class cRenderResGeometry : public cRenderResource {
public:
    explicit cRenderResGeometry(const char* name, int flags = 0);
    explicit cRenderResGeometry(int handle = 0) : cRenderResource(handle) {}

    void load(cRenderResGeometryData& data);
    // Builds a blob from the arrays given (positions and indices required, tangents
    // only with bitangents) and loads it.
    void load(int vertexCount, int indexCount, float* positions, unsigned int* indices, short* normals, short* tangents,
              short* bitangents, float* texCoords0, float* texCoords1);
    using cRenderResource::load;
    int getVertexCount() const;
    int getIndexCount() const;
    bool isIndices16bit() const;
    void* mapStream(eRenderResGeometryStream::Enum stream, bool read, bool write);
    void unmapStream();
};

class cRenderResAnimation : public cRenderResource {
public:
    explicit cRenderResAnimation(const char* name, int flags = 0);
    explicit cRenderResAnimation(int handle = 0) : cRenderResource(handle) {}
};

class cRenderResTexture;

class cRenderResMaterial : public cRenderResource {
public:
    explicit cRenderResMaterial(const char* name, int flags = 0);
    explicit cRenderResMaterial(int handle = 0) : cRenderResource(handle) {}

    // The texture of the sampler with that index.
    void setTexture(int sampler, const cRenderResTexture& texture);
    // Texture and minimum level of detail of the named sampler (added when `add`).
    bool setTexture(const char* sampler, const cRenderResTexture& texture, int minLod, bool add);
    // The texture handle of the first sampler of that name; 0 when none.
    int getTexture(const char* sampler) const;
    bool setUniform(const char* name, float a, float b, float c, float d, bool add);
    // Writes the uniform's four values to the outputs that are not null; false when no uniform has that name.
    bool getUniform(const char* name, float* a, float* b, float* c, float* d) const;
    bool setShaderFlag(const char* name, bool on);
};

class cRenderResShader : public cRenderResource {
public:
    explicit cRenderResShader(const char* name, int flags = 0);
    explicit cRenderResShader(int handle = 0) : cRenderResource(handle) {}

    void preloadCombination(int flagMask);
};

class cRenderResTexture : public cRenderResource {
public:
    explicit cRenderResTexture(const char* name, int flags = 0);
    explicit cRenderResTexture(int handle = 0) : cRenderResource(handle) {}
    // An empty RGBA8 texture; the handle is 0 when the name is in use.
    cRenderResTexture(const char* name, int width, int height, int flags);

    int getWidth(int mip) const;
    int getHeight(int mip) const;
    // The pixels of an image, mapped for writing whatever the flags say.
    void* mapImage(int image, bool read, bool write);
    // Uploads the written pixels.
    void unmap();
    bool getRenderTargetData(int* width, int* height, int* components, void* buffer, int bufferSize);
};

class cRenderResPipeline : public cRenderResource {
public:
    explicit cRenderResPipeline(const char* name, int flags = 0);
    explicit cRenderResPipeline(int handle = 0) : cRenderResource(handle) {}
};

class cRenderResPyro : public cRenderResource {
public:
    explicit cRenderResPyro(const char* name, int flags = 0);
    explicit cRenderResPyro(int handle = 0) : cRenderResource(handle) {}
};

}  // namespace Orvo
