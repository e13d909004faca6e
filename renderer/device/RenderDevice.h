// The renderer's only path to the GPU: OpenGL ES 2.0 and its optional
// extensions behind small integer handles (buffers, textures, programs,
// render targets), the capability record, and the state cache that applies
// only what changed right before each clear or draw. One instance, gRDI,
// lives on the GL thread; after a context loss it forgets every GL name.
#pragma once

#include "renderer/device/GLDispatch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Heron3D {

// ---------------------------------------------------------------------------
// Enumerations shared with the texture, shader and pipeline code
// ---------------------------------------------------------------------------

struct TextureTypes {
    enum List { Tex2D = 0x0DE1, TexCube = 0x8513, Tex3D = 0x806F };
};

struct TextureFormats {
    enum List {
        Unknown = 0,
        RGBA8 = 1,
        DXT1 = 2,
        DXT3 = 3,
        DXT5 = 4,
        RGBA16F = 5,
        RGBA32F = 6,
        DEPTH = 7,
        PVRTCI_2BPP = 8,
        PVRTCI_A2BPP = 9,
        PVRTCI_4BPP = 10,
        PVRTCI_A4BPP = 11,
        ETC1 = 12,
    };
};

struct RDIShaderConstType {
    enum List { CONST_FLOAT = 0, CONST_FLOAT2, CONST_FLOAT3, CONST_FLOAT4, CONST_FLOAT44, CONST_FLOAT33 };
};

// The GL primitive constants themselves.
struct RDIPrimType {
    enum List { PRIM_POINTS = 0x0000, PRIM_LINES = 0x0001, PRIM_TRILIST = 0x0004, PRIM_TRISTRIP = 0x0005 };
};

struct RDIIndexFormat {
    enum List { IDXFMT_16 = 0x1403, IDXFMT_32 = 0x1405 };  // GL_UNSIGNED_SHORT, GL_UNSIGNED_INT
};

// Sampler state words: filter, anisotropy, address modes, depth compare.
struct RDISamplerState {
    enum Flags {
        FILTER_BILINEAR = 0x0,
        FILTER_TRILINEAR = 0x1,
        FILTER_POINT = 0x2,
        ANISO1 = 0x0,
        ANISO2 = 0x4,
        ANISO4 = 0x8,
        ANISO8 = 0xC,
        ANISO16 = 0x10,
        ADDRU_CLAMP = 0x0,
        ADDRU_WRAP = 0x20,
        ADDRV_CLAMP = 0x0,
        ADDRV_WRAP = 0x80,
        ADDRW_CLAMP = 0x0,
        ADDRW_WRAP = 0x200,
        ADDR_CLAMP = ADDRU_CLAMP | ADDRV_CLAMP | ADDRW_CLAMP,
        ADDR_WRAP = ADDRU_WRAP | ADDRV_WRAP | ADDRW_WRAP,
        COMP_LEQUAL = 0x800,
    };
    enum Masks {
        FILTER_MASK = 0x3,
        ANISO_MASK = 0x1C,
        ADDRU_MASK = 0x60,
        ADDRV_MASK = 0x180,
        ADDRW_MASK = 0x600,
        ADDR_MASK = 0x7E0,
    };
    enum Shifts {
        FILTER_START = 0,
        ANISO_START = 2,
        ADDRU_START = 5,
        ADDRV_START = 7,
        ADDRW_START = 9,
        COMP_START = 11
    };
};

struct RDIFillMode {
    enum List { RS_FILL_SOLID = 0, RS_FILL_WIREFRAME = 1 };
};

struct RDICullMode {
    enum List { RS_CULL_BACK = 0, RS_CULL_FRONT = 1, RS_CULL_NONE = 2 };
};

struct RDIBlendFunc {
    enum List {
        BS_BLEND_ZERO = 0,
        BS_BLEND_ONE,
        BS_BLEND_SRC_ALPHA,
        BS_BLEND_INV_SRC_ALPHA,
        BS_BLEND_DEST_COLOR,
        BS_BLEND_DEST_ALPHA
    };
};

struct RDIDepthFunc {
    enum List {
        DSS_DEPTHFUNC_LESS_EQUAL = 0,
        DSS_DEPTHFUNC_LESS,
        DSS_DEPTHFUNC_EQUAL,
        DSS_DEPTHFUNC_GREATER,
        DSS_DEPTHFUNC_GREATER_EQUAL,
        DSS_DEPTHFUNC_ALWAYS
    };
};

// Attribute value types of a vertex layout.
struct RDIVertexType {
    enum List { FLOAT = 0, UBYTE = 1, UBYTE_NORMALIZED = 2 };
};

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

struct RenderDeviceCaps {
    bool dxtSupported = false;
    bool pvrtcSupported = false;
    bool etc1Supported = false;
    bool floatTexSupported = false;
    bool depthTexSupported = false;
    bool shadowCompareSupported = false;
    bool tex3DSupported = false;
    bool npotSupported = false;
    uint32_t textureUnits = 1;
    bool rtMultisampleSupported = false;
    uint32_t maxColorBuffers = 1;
    bool occlusionQuerySupported = false;
    bool timerQuerySupported = false;
    uint32_t depthBufferFormat = 0x81A5;  // GL_DEPTH_COMPONENT16
};

struct VertexLayoutAttrib {
    std::string semanticName;
    uint32_t vbSlot = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    uint32_t type = RDIVertexType::FLOAT;
};

struct RDIVertexLayout {
    uint32_t numAttribs = 0;
    VertexLayoutAttrib attribs[16];
};

struct RDIBuffer {
    uint32_t target = 0;
    uint32_t glName = 0;
    uint32_t size = 0;
    uint8_t* clientData = nullptr;
    bool ownsClientData = true;  // false: the caller's memory, drawn from in place
};

struct RDITexture {
    uint32_t glName = 0;
    uint32_t glInternalFormat = 0;
    int target = 0;
    int format = 0;
    int width = 0, height = 0, depth = 0;
    int byteSize = 0;
    uint32_t appliedSamplerState = 0;
    bool srgb = false;
    bool mipmapped = false;
    bool autoMipmaps = false;
};

struct RDIInputLayout {
    bool valid = false;
    int8_t attribLocations[16];
};

struct RDIShader {
    uint32_t glProgramName = 0;
    RDIInputLayout inputLayouts[16];
};

struct RDIRenderBuffer {
    static const uint32_t MaxColorAttachmentCount = 4;

    uint32_t framebuffer = 0, msFramebuffer = 0;
    uint32_t width = 0, height = 0;
    uint32_t samples = 0;
    uint32_t depthTexture = 0, depthRenderbuffer = 0;
    uint32_t colorTextures[MaxColorAttachmentCount] = {0, 0, 0, 0};
    uint32_t msDepthRenderbuffer = 0;
    uint32_t msColorRenderbuffers[MaxColorAttachmentCount] = {0, 0, 0, 0};
};

struct RDIVertBufSlot {
    uint32_t vbObj = 0;
    uint32_t offset = 0;
    uint32_t stride = 0;
};

struct RDITexSlot {
    uint32_t texObj = 0;
    uint32_t samplerState = 0;
};

// Records by 1-based handle; freed indices are reused last in, first out.
template <class T>
class RDIObjects {
public:
    uint32_t add(const T& obj) {
        if (!_freeList.empty()) {
            const uint32_t index = _freeList.back();
            _freeList.pop_back();
            _objects[index] = obj;
            _alive[index] = 1;
            return index + 1;
        }
        _objects.push_back(obj);
        _alive.push_back(1);
        return static_cast<uint32_t>(_objects.size());
    }

    // Zeroes the record and frees its handle; handles that are not live are ignored.
    void remove(uint32_t handle) {
        if (!isValid(handle)) return;
        _objects[handle - 1] = T();
        _alive[handle - 1] = 0;
        _freeList.push_back(handle - 1);
    }

    bool isValid(uint32_t handle) const { return handle != 0 && handle <= _objects.size() && _alive[handle - 1] != 0; }
    // Null for handle 0, freed handles and handles never given out.
    T* get(uint32_t handle) { return isValid(handle) ? &_objects[handle - 1] : nullptr; }
    const T* get(uint32_t handle) const { return isValid(handle) ? &_objects[handle - 1] : nullptr; }

    uint32_t capacity() const { return static_cast<uint32_t>(_objects.size()); }

    // Calls f(handle, record) for every live record.
    template <class F>
    void forEach(F f) {
        for (size_t i = 0; i < _objects.size(); ++i) {
            if (_alive[i] != 0) f(static_cast<uint32_t>(i + 1), _objects[i]);
        }
    }

private:
    std::vector<T> _objects;
    std::vector<uint8_t> _alive;
    std::vector<uint32_t> _freeList;
};

// GPU time measurement, which this device does not support: the time reads -1.
class GPUTimer {
public:
    GPUTimer() { reset(); }
    void beginQuery(uint32_t frameID) {}
    void endQuery() {}
    bool updateResults() { return false; }
    void reset();
    float getTimeMS() const { return _time; }

private:
    float _time = -1.0f;
};

// ---------------------------------------------------------------------------
// The device
// ---------------------------------------------------------------------------

class RenderDevice {
public:
    // Pending state groups.
    enum PendingMask : uint32_t {
        PM_VIEWPORT = 0x01,
        PM_INDEXBUF = 0x02,
        PM_VERTLAYOUT = 0x04,
        PM_TEXTURES = 0x08,
        PM_SCISSOR = 0x10,
        PM_RENDERSTATES = 0x20,
    };
    enum ClearFlags : uint32_t {
        CLR_COLOR_RT0 = 0x1,
        CLR_COLOR_RT1 = 0x2,
        CLR_COLOR_RT2 = 0x4,
        CLR_COLOR_RT3 = 0x8,
        CLR_DEPTH = 0x10,
    };
    static const uint32_t MaxVertexLayouts = 16;
    static const uint32_t MaxSlots = 16;
    // getRenderBufferTex / getRenderBufferData index of the depth buffer.
    static const int DepthBufferIndex = 32;

    explicit RenderDevice(void* device = nullptr);
    ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    bool init();
    void initStates();
    // The old context is gone: every record forgets its GL names without a GL call.
    void handleContextReset();

    // --- Buffers ---
    uint32_t createVertexBuffer(uint32_t size, const void* data, bool clientMemory = false);
    // A client-memory vertex buffer over the caller's `size` bytes at `memory`, which must outlive
    // it: draws read them in place, so whatever the caller writes there is drawn without an update.
    uint32_t createVertexBufferOver(uint32_t size, uint8_t* memory);
    uint32_t createIndexBuffer(uint32_t size, const void* data);
    void destroyBuffer(uint32_t bufObj);
    void updateBufferData(uint32_t bufObj, uint32_t offset, uint32_t size, const void* data);
    uint32_t getBufferMem() const { return static_cast<uint32_t>(_bufferMemBytes); }

    // --- Textures ---
    uint32_t createTexture(int type, int width, int height, int depth, int format, bool hasMips, bool genMips,
                           bool sRGB);
    // False when the handle is not a live texture or GL refused the data.
    bool uploadTextureData(uint32_t texObj, int slice, int mipLevel, const void* pixels);
    void destroyTexture(uint32_t texObj);
    // Reads level `mipLevel` of an RGBA8 2D texture or cube face `slice` back
    // through a framebuffer; `buffer` needs calcTextureSize of that level.
    bool getTextureData(uint32_t texObj, int slice, int mipLevel, void* buffer, uint32_t bufferSize);
    uint32_t getTextureMem(uint32_t texObj) const;
    const RDITexture* getTexture(uint32_t texObj) const { return _textures.get(texObj); }
    const RDIBuffer* getBuffer(uint32_t bufObj) const { return _buffers.get(bufObj); }

    // --- Shaders ---
    uint32_t createShader(const char* vertexShaderSrc, const char* fragmentShaderSrc);
    void destroyShader(uint32_t shaderId);
    void bindShader(uint32_t shaderId);
    const std::string& getShaderLog() const { return _shaderLog; }
    int getShaderConstLoc(uint32_t shaderId, const char* name);
    int getShaderSamplerLoc(uint32_t shaderId, const char* name);
    void setShaderConst(int loc, int type, const void* values, uint32_t count = 1);
    void setShaderSampler(int loc, uint32_t texUnit);
    const char* getDefaultVSCode();
    const char* getDefaultFSCode();
    const RDIShader* getShader(uint32_t shaderId) const { return _shaders.get(shaderId); }

    // --- Render targets ---
    uint32_t createRenderBuffer(uint32_t width, uint32_t height, int format, bool depth, uint32_t numColBufs,
                                uint32_t samples);
    void destroyRenderBuffer(uint32_t rbObj);
    uint32_t getRenderBufferTex(uint32_t rbObj, uint32_t bufIndex);
    void setRenderBuffer(uint32_t rbObj, int unused = 0);
    void getRenderBufferSize(uint32_t rbObj, int* width, int* height);
    void resolveRenderBuffer(uint32_t rbObj);
    bool getRenderBufferData(uint32_t rbObj, int bufIndex, int* width, int* height, int* compCount, void* dataBuffer,
                             int bufferSize);
    const RDIRenderBuffer* getRenderBuffer(uint32_t rbObj) const { return _rendBufs.get(rbObj); }

    // --- Queries ---
    uint32_t createOcclusionQuery();
    void destroyQuery(uint32_t queryObj);
    void beginQuery(uint32_t queryObj);
    void endQuery(uint32_t queryObj);
    uint32_t getQueryResult(uint32_t queryObj);

    // --- Vertex layouts ---
    // The layout number (1-based), or 0 when 16 exist or the attributes are out of range.
    uint32_t registerVertexLayout(uint32_t numAttribs, const VertexLayoutAttrib* attribs);
    uint32_t getNumVertexLayouts() const { return _numVertexLayouts; }

    // --- State setters (store only) ---
    void setViewport(int x, int y, int width, int height);
    void setScissorRect(int x, int y, int width, int height);
    void setIndexBuffer(uint32_t bufObj, int idxFmt);
    void setVertexBuffer(uint32_t slot, uint32_t vbObj, uint32_t offset, uint32_t stride);
    void setVertexLayout(uint32_t vlObj);
    void setTexture(uint32_t slot, uint32_t texObj, uint32_t samplerState);

    void setFillMode(int fillMode);
    int getFillMode() const { return static_cast<int>(_newRasterState & 1u); }
    void setCullMode(int cullMode);
    int getCullMode() const { return static_cast<int>((_newRasterState >> 1) & 3u); }
    void setScissorTest(bool enabled);
    bool getScissorTest() const { return (_newRasterState & 8u) != 0; }
    void setColorWriteMask(bool enabled);
    bool getColorWriteMask() const { return (_newRasterState & 32u) != 0; }

    void setAlphaToCoverage(bool enabled);
    bool getAlphaToCoverage() const { return (_newBlendState & 1u) != 0; }
    // Blending with the same factors for colour and alpha.
    void setBlendMode(bool enabled, int srcBlendFunc = RDIBlendFunc::BS_BLEND_ZERO,
                      int destBlendFunc = RDIBlendFunc::BS_BLEND_ZERO);
    void setBlendModeSeparate(bool enabled, int srcBlendFunc, int destBlendFunc, int srcAlphaBlendFunc,
                              int destAlphaBlendFunc);
    bool getBlendMode() const { return (_newBlendState & 2u) != 0; }

    void setDepthMask(bool enabled);
    bool getDepthMask() const { return (_newDepthState & 1u) != 0; }
    void setDepthTest(bool enabled);
    bool getDepthTest() const { return (_newDepthState & 2u) != 0; }
    void setDepthFunc(int depthFunc);
    int getDepthFunc() const { return static_cast<int>((_newDepthState >> 2) & 15u); }

    // --- Commit and drawing ---
    bool commitStates(uint32_t filter = 0xFFFFFFFFu);
    void resetStates();
    void beginRendering();
    void finishRendering() {}
    void clear(uint32_t flags, const float* colorRGBA = nullptr, float depth = 1.0f);
    void discard(bool color, bool depth, bool stencil);
    void draw(int primType, uint32_t firstVert, uint32_t numVerts);
    void drawIndexed(int primType, uint32_t firstIndex, uint32_t numIndices, uint32_t firstVert, uint32_t numVerts);

    int checkGLError();

    // --- Getters ---
    const RenderDeviceCaps& getCaps() const { return _caps; }
    RenderDeviceCaps& getCapsRef() { return _caps; }
    int getTextureMemBytes() const { return _textureMemBytes; }
    int getBufferMemBytes() const { return _bufferMemBytes; }
    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxCubeTextureSize() const { return _maxCubeTextureSize; }
    uint32_t getCurRenderBuffer() const { return _curRendBuf; }
    int getFbWidth() const { return _fbWidth; }
    int getFbHeight() const { return _fbHeight; }
    uint32_t getWindowFramebuffer() const { return _defaultFBO; }
    void getViewport(int* vp) const {
        for (int i = 0; i < 4; ++i) vp[i] = _vpState[i];
    }
    uint32_t getPendingMask() const { return _pendingMask; }

private:
    bool applyVertexLayout();
    void applySamplerState(RDITexture& tex);
    void applyRenderStates();
    void bindSlot0Texture();
    // The attributes that the program uses, matched against every registered layout.
    void matchInputLayouts(RDIShader& shader);
    uint32_t createShaderProgram(const char* vertexShaderSrc, const char* fragmentShaderSrc);
    bool linkShaderProgram(uint32_t programObj);
    void drainGLErrors();

    RenderDeviceCaps _caps;
    int _vpState[4];
    int _scState[4];
    int _fbWidth = 0, _fbHeight = 0;
    std::string _shaderLog;
    uint32_t _curRendBuf = 0;
    int _textureMemBytes = 0;
    int _bufferMemBytes = 0;
    int _maxTextureSize = 64;
    int _maxCubeTextureSize = 16;
    uint32_t _defaultFBO = 0;
    uint32_t _maxVertexAttribs = 16;
    bool _isPowerVRSGX540 = false;

    uint32_t _numVertexLayouts = 0;
    RDIVertexLayout _vertexLayouts[MaxVertexLayouts];

    RDIObjects<RDIBuffer> _buffers;
    RDIObjects<RDITexture> _textures;
    RDIObjects<RDIShader> _shaders;
    RDIObjects<RDIRenderBuffer> _rendBufs;

    RDIVertBufSlot _vertBufSlots[MaxSlots];
    RDITexSlot _texSlots[MaxSlots];
    uint32_t _curRasterState, _newRasterState;
    uint32_t _curBlendState, _newBlendState;
    uint32_t _curDepthState, _newDepthState;
    uint32_t _prevShaderId = 0, _curShaderId = 0;
    uint32_t _prevVertLayout = 0, _newVertLayout = 0;
    uint32_t _curIndexBuf = 0, _newIndexBuf = 0;
    uint32_t _indexFormat = RDIIndexFormat::IDXFMT_16;
    uint32_t _activeVertexAttribsMask = 0;
    uint32_t _pendingMask = 0;
    uint32_t _textureSlotMask = 0;
    // Units that may matter to what is drawn: those a shader of the device
    // samples and those the device ever bound a texture to. Only these (and,
    // once, every unit of a new context) are unbound when the states are
    // reset; a unit no shader samples and the device never bound cannot
    // change what is drawn.
    uint32_t _texUnitsInUse = 0;
    uint32_t _texUnitsUnknown = 0xFFFFFFFFu;  // units of a new context, not yet reset
};

// The render device, once the module set has made it.
extern RenderDevice* gRDI;

// The default shader's fragment source (the one-colour shader).
extern const char* defaultShaderFS;
extern const char* defaultShaderVS;

}  // namespace Heron3D
