// The render device: capabilities, extension loading and the GPU object tables.
#include "renderer/device/RenderDevice.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/RendererUtils.h"
#include "renderer/device/GLExtensions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Heron3D {

using h3dGL::gl;

// Creates, fills, reads back and destroys the GPU objects of an OpenGL ES 2 renderer and keeps a
// record of each under a handle, where 0 stands for failure or no object. init must succeed first,
// as it fills the capability flags by which later calls refuse work the driver cannot do. Helpers
// that touch GL bindings directly either restore them or set bits in the pending masks, so that
// cached state is bound again later. Render targets are built on top of the texture methods and
// own the textures they create. After a lost context, handleContextReset drops the dead GL names
// while most records stay.
RenderDevice* gRDI = nullptr;

const char* defaultShaderVS =
    "uniform mat4 viewProjMat;\n"
    "uniform mat4 worldMat;\n"
    "attribute vec3 vertPos;\n"
    "void main() {\n"
    "\tgl_Position = viewProjMat * worldMat * vec4( vertPos, 1.0 );\n"
    "}\n";

// A fragment shader in GLSL ES has no default precision for floats, so the uniform must name one
// (mediump) or the source does not compile.
const char* defaultShaderFS =
    "uniform mediump vec4 color;\n"
    "void main() {\n"
    "\tgl_FragColor = color;\n"
    "}\n";

// A time of -1 marks a timer that cannot measure because the extension is missing; 0 means nothing
// has been measured yet. The flag must therefore be loaded before a reset gives a meaningful
// value.
void GPUTimer::reset() { _time = glExt::EXT_disjoint_timer_query ? 0.0f : -1.0f; }

namespace {

// GetString returns null when there is no current context or the name is unknown. Turning that
// into an empty text lets init pass the result to the log and to strcmp without a check.
const char* glText(GLenum name) {
    const GLubyte* text = gl.GetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Relies on the order of the format constants: whatever lies between DXT1 and DXT5, or between
// PVRTCI_2BPP and ETC1, is uploaded through the compressed path. A new uncompressed format must
// not be placed inside either range.
bool isCompressed(int format) {
    return (format >= TextureFormats::DXT1 && format <= TextureFormats::DXT5) ||
           (format >= TextureFormats::PVRTCI_2BPP && format <= TextureFormats::ETC1);
}

// ES 2 wants the internal format of an uncompressed texture to equal its upload format, so the
// float formats also give plain GL_RGBA and differ only in the upload type. The result 0 means
// unknown, but createTexture turns such formats away before it asks.
uint32_t glInternalFormatOf(int format) {
    switch (format) {
        case TextureFormats::RGBA8:
            return GL_RGBA;
        case TextureFormats::DXT1:
            return 0x83F1;
        case TextureFormats::DXT3:
            return 0x83F2;
        case TextureFormats::DXT5:
            return 0x83F3;
        case TextureFormats::RGBA16F:
        case TextureFormats::RGBA32F:
            return GL_RGBA;
        case TextureFormats::DEPTH:
            return GL_DEPTH_COMPONENT;
        case TextureFormats::PVRTCI_2BPP:
            return 0x8C01;
        case TextureFormats::PVRTCI_A2BPP:
            return 0x8C03;
        case TextureFormats::PVRTCI_4BPP:
            return 0x8C00;
        case TextureFormats::PVRTCI_A4BPP:
            return 0x8C02;
        case TextureFormats::ETC1:
            return 0x8D64;
        default:
            return 0;
    }
}

// A power of two has a single bit set, so clearing the lowest set bit leaves nothing: 64 & 63 is
// 0, while 48 & 47 is 32. Zero and negative values are excluded first, since 0 would pass the bit
// test.
bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

// Makes no GL call, so it can run before a context is current; init does the GL work. The device
// argument is ignored.
RenderDevice::RenderDevice(void* /*device*/) {
    _vpState[0] = 0;
    _vpState[1] = 0;
    // Placeholder size until a viewport is set. It is also what getRenderBufferSize reports for
    // target 0, and the scissor rectangle starts as a copy of it.
    _vpState[2] = 320;
    _vpState[3] = 240;
    for (int i = 0; i < 4; ++i) _scState[i] = _vpState[i];
    // The applied states start at a value that differs from the wanted ones below, and the masks
    // start with every bit set, so nothing counts as already applied to GL.
    _curRasterState = _curBlendState = _curDepthState = 0xFFFFFFFFu;
    _newRasterState = 32u;  // colour writes on, back faces culled
    _newBlendState = 0;
    _newDepthState = 0;
    _curIndexBuf = 1;
    _prevVertLayout = 1;
    _activeVertexAttribsMask = 0xFFFFFFFFu;
    _pendingMask = 0xFFFFFFFFu;
    _textureSlotMask = 0xFFFFFFFFu;
}

RenderDevice::~RenderDevice() {
    // Client-memory copies are ours; GL objects die with their context.
    _buffers.forEach([](uint32_t, RDIBuffer& buf) {
        // Memory handed in through createVertexBufferOver belongs to the caller and must not be
        // freed here.
        if (buf.ownsClientData) std::free(buf.clientData);
        buf.clientData = nullptr;
    });
}

// Needs a current context with the window's framebuffer bound. Both failure causes are checked
// before returning, so the log names each of them. The capability flags are written only on
// success.
bool RenderDevice::init() {
    EngineLog& log = Modules::log();
    const char* version = glText(GL_VERSION);
    const char* vendor = glText(GL_VENDOR);
    const char* renderer = glText(GL_RENDERER);
    const char* extensions = glText(GL_EXTENSIONS);
    log.writeInfo("Initializing GLES2 backend using OpenGL ES driver '%s' by '%s' on '%s'", version, vendor, renderer);
    log.writeInfo("extensions: %s", extensions);

    bool failed = false;
    if (!initOpenGLExtensions()) {
        log.writeError("Could not find all required OpenGL function entry points");
        failed = true;
    }
    // Compares the version as one number: 2.0 gives 20 and passes, 1.1 gives 11 and fails. A
    // version that could not be read is 0.0 and fails too.
    if (glExt::majorVersion * 10 + glExt::minorVersion <= 19) {
        log.writeError("OpenGL 2.0 not available");
        failed = true;
    }
    if (!glExt::EXT_texture_filter_anisotropic)
        log.writeWarning("Extension EXT_texture_filter_anisotropic not supported");
    if (failed) {
        log.writeError("Failed to init renderer backend, debug info following");
        log.writeInfo("Supported extensions: '%s'", extensions);
        return false;
    }

    // GetIntegerv leaves its output untouched when it fails, so the value is zeroed before each
    // query. Otherwise a failed query would take over the number of the one before.
    GLint value = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    _maxTextureSize = value;
    value = 0;
    gl.GetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &value);
    _maxCubeTextureSize = value;
    value = 0;
    gl.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &value);
    // At least one unit is assumed even if the query fails, and no more than MaxSlots, the size of
    // the slot table. A driver reporting 96 units is thus cut down to MaxSlots when that is
    // smaller.
    _caps.textureUnits = static_cast<uint32_t>(std::min(std::max(value, 1), static_cast<GLint>(MaxSlots)));
    value = 0;
    gl.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &value);
    // Capped at 16 to agree with matchInputLayouts, which rejects attribute locations of 16 and
    // above.
    _maxVertexAttribs = static_cast<uint32_t>(std::min(std::max(value, 0), 16));
    value = 0;
    // The window's framebuffer is not number 0 on every platform, so the one bound now is
    // remembered. Later code returns to this name after working on a framebuffer of its own.
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    _defaultFBO = static_cast<uint32_t>(value);
    // Matches the whole renderer text exactly. uploadTextureData uses the flag to switch off
    // mipmaps for certain textures on this GPU.
    _isPowerVRSGX540 = std::strcmp(renderer, "PowerVR SGX 540") == 0;

    // DXT counts as supported only when all three formats are available, either through the one
    // s3tc extension or through the separate ones for DXT1, DXT3 and DXT5. With just DXT1 the flag
    // stays false.
    _caps.dxtSupported = glExt::EXT_texture_compression_s3tc ||
                         (glExt::EXT_texture_compression_dxt1 && glExt::ANGLE_texture_compression_dxt3 &&
                          glExt::ANGLE_texture_compression_dxt5);
    _caps.pvrtcSupported = glExt::IMG_texture_compression_pvrtc;
    _caps.etc1Supported = glExt::OES_compressed_ETC1_RGB8_texture;
    // With this flag false, createTexture and createRenderBuffer refuse RGBA16F and RGBA32F,
    // whatever the driver offers.
    _caps.floatTexSupported = false;
    _caps.depthTexSupported = glExt::OES_depth_texture || glExt::ANGLE_depth_texture;
    _caps.shadowCompareSupported = glExt::EXT_shadow_samplers;
    _caps.tex3DSupported = glExt::OES_texture_3D;
    _caps.npotSupported = false;
    _caps.rtMultisampleSupported = glExt::EXT_multisampled_render_to_texture || glExt::ANGLE_framebuffer_multisample;
    // Core ES 2 has a single colour attachment. createRenderBuffer refuses a target with more, and
    // getRenderBufferTex answers 0 for a colour index of 1 or higher.
    _caps.maxColorBuffers = 1;
    _caps.occlusionQuerySupported = glExt::EXT_occlusion_query_boolean;
    _caps.timerQuerySupported = glExt::EXT_disjoint_timer_query;
    _caps.depthBufferFormat = GL_DEPTH_COMPONENT16;
    // The render-to-texture path is preferred over resolving by blits.
    if (glExt::EXT_multisampled_render_to_texture) glExt::ANGLE_framebuffer_blit = false;

    initStates();
    resetStates();
    return true;
}

// Rows of pixel data are taken as tightly packed. With GL's default alignment of 4, a row of three
// 16-bit depth texels (6 bytes) would be read as if it took 8, shifting each later row.
void RenderDevice::initStates() { gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1); }

// To be called once the old context is gone. GL names are zeroed rather than deleted, because in a
// new context the same numbers could belong to other objects. Handles of buffers, textures and
// shaders stay valid but refer to records with no GL object, which is why other methods test
// glName for 0.
void RenderDevice::handleContextReset() {
    _texUnitsUnknown = 0xFFFFFFFFu;
    _buffers.forEach([](uint32_t, RDIBuffer& buf) { buf.glName = 0; });
    _textures.forEach([](uint32_t, RDITexture& tex) { tex.glName = 0; });
    _shaders.forEach([](uint32_t, RDIShader& shader) { shader.glProgramName = 0; });
    // The textures of render targets are the targets' own: their records go
    // with the GL objects (no GL call, as their names are 0 now), so that
    // re-created targets do not leave the old records behind.
    std::vector<uint32_t> ownedTextures;
    // Handles are only collected in this pass and destroyed after it, once each target record has
    // been cleared. Sample count and size survive, so a target can be created again with the same
    // settings.
    _rendBufs.forEach([&ownedTextures](uint32_t, RDIRenderBuffer& rb) {
        if (rb.depthTexture != 0) ownedTextures.push_back(rb.depthTexture);
        for (uint32_t& tex : rb.colorTextures) {
            if (tex != 0) ownedTextures.push_back(tex);
        }
        const uint32_t samples = rb.samples, width = rb.width, height = rb.height;
        rb = RDIRenderBuffer();
        rb.samples = samples;
        rb.width = width;
        rb.height = height;
    });
    // Besides removing the record, this takes the texture's bytes off the memory counter.
    for (uint32_t tex : ownedTextures) destroyTexture(tex);
}

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

uint32_t RenderDevice::createVertexBuffer(uint32_t size, const void* data, bool clientMemory) {
    // With clientMemory the bytes live in ordinary memory and glName stays 0, which is how
    // updateBufferData tells the two kinds apart. Without initial data a client buffer starts
    // zeroed, while the contents of a GL buffer are undefined.
    RDIBuffer buf;
    buf.target = GL_ARRAY_BUFFER;
    buf.size = size;
    if (clientMemory) {
        // calloc may return null for zero bytes, which would look like running out of memory.
        // Asking for at least one byte keeps an empty buffer valid.
        buf.clientData = static_cast<uint8_t*>(std::calloc(std::max<uint32_t>(size, 1), 1));
        if (buf.clientData == nullptr) {
            Modules::log().writeError("Out of memory for a vertex buffer of %u bytes", size);
            return 0;
        }
        if (data != nullptr) std::memcpy(buf.clientData, data, size);
    } else {
        gl.GenBuffers(1, &buf.glName);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf.glName);
        gl.BufferData(GL_ARRAY_BUFFER, size, data, GL_DYNAMIC_DRAW);
        // Attribute pointers remember the buffer that was bound when they were set, so clearing
        // this binding does not disturb a vertex layout already in place.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    }
    _bufferMemBytes += static_cast<int>(size);
    return _buffers.add(buf);
}

// Wraps memory the caller keeps owning; it must stay valid as long as the buffer is used, and
// destroyBuffer does not free it. Null is accepted only together with size 0.
uint32_t RenderDevice::createVertexBufferOver(uint32_t size, uint8_t* memory) {
    if (memory == nullptr && size != 0) {
        Modules::log().writeError("A vertex buffer of %u bytes over no memory", size);
        return 0;
    }
    RDIBuffer buf;
    buf.target = GL_ARRAY_BUFFER;
    buf.size = size;
    buf.clientData = memory;
    buf.ownsClientData = false;
    _bufferMemBytes += static_cast<int>(size);
    return _buffers.add(buf);
}

uint32_t RenderDevice::createIndexBuffer(uint32_t size, const void* data) {
    RDIBuffer buf;
    buf.target = GL_ELEMENT_ARRAY_BUFFER;
    buf.size = size;
    gl.GenBuffers(1, &buf.glName);
    // The element array binding is what indexed draws read from, so binding here replaces the
    // index buffer in use. That is why the cached one is forgotten below.
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf.glName);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, size, data, GL_DYNAMIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // GL has no index buffer bound now: the next indexed draw binds again.
    _curIndexBuf = 0;
    _pendingMask |= PM_INDEXBUF;
    _bufferMemBytes += static_cast<int>(size);
    return _buffers.add(buf);
}

// An unknown handle is ignored. After a context reset glName is 0, so only the record and its
// share of the memory counter go.
void RenderDevice::destroyBuffer(uint32_t bufObj) {
    RDIBuffer* buf = _buffers.get(bufObj);
    if (buf == nullptr) return;
    if (buf->glName != 0) gl.DeleteBuffers(1, &buf->glName);
    if (buf->ownsClientData) std::free(buf->clientData);
    _bufferMemBytes -= static_cast<int>(buf->size);
    _buffers.remove(bufObj);

    // The handle may come back for another buffer: make the cache bind anew.
    for (const RDIVertBufSlot& slot : _vertBufSlots) {
        if (slot.vbObj == bufObj) _pendingMask |= PM_VERTLAYOUT;
    }
    if (_curIndexBuf == bufObj) {
        _curIndexBuf = 0;
        _pendingMask |= PM_INDEXBUF;
    }
}

void RenderDevice::updateBufferData(uint32_t bufObj, uint32_t offset, uint32_t size, const void* data) {
    RDIBuffer* buf = _buffers.get(bufObj);
    if (buf == nullptr || data == nullptr) return;
    // Written as a subtraction because offset + size could wrap around in 32 bits. For a buffer of
    // 100 bytes, offset 90 with size 20 fails as 20 > 10, and an offset of 4294967290 already
    // fails the first test, so the subtraction cannot go below zero.
    if (offset > buf->size || size > buf->size - offset) {
        Modules::log().writeError("Buffer update of %u bytes at %u exceeds the buffer's %u bytes", size, offset,
                                  buf->size);
        return;
    }
    // No GL name means client memory, or a GL buffer whose context was lost. The latter has no
    // clientData either, so its update is dropped.
    if (buf->glName == 0) {
        // The caller may have written the bytes in place already.
        if (buf->clientData != nullptr && buf->clientData + offset != data)
            std::memcpy(buf->clientData + offset, data, size);
        return;
    }
    gl.BindBuffer(buf->target, buf->glName);
    // Replacing the whole buffer with BufferData lets the driver hand out fresh storage instead of
    // waiting for draws that still read the old one. A partial update must keep the other bytes
    // and so uses BufferSubData.
    if (offset == 0 && size == buf->size) {
        gl.BufferData(buf->target, size, data, GL_DYNAMIC_DRAW);
    } else {
        gl.BufferSubData(buf->target, offset, size, data);
    }
    gl.BindBuffer(buf->target, 0);
    if (buf->target == GL_ELEMENT_ARRAY_BUFFER) {
        _curIndexBuf = 0;
        _pendingMask |= PM_INDEXBUF;
    }
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

void RenderDevice::bindSlot0Texture() {
    const RDITexture* tex = _textures.get(_texSlots[0].texObj);
    if (tex != nullptr) gl.BindTexture(tex->target, tex->glName);
}

// Makes the GL object and its record but gives the texture no storage: that comes with
// uploadTextureData for each level and face. All checks run before GenTextures, so a refused
// texture leaves nothing to clean up.
uint32_t RenderDevice::createTexture(int type, int width, int height, int depth, int format, bool hasMips, bool genMips,
                                     bool sRGB) {
    EngineLog& log = Modules::log();
    if (type != TextureTypes::Tex2D && type != TextureTypes::TexCube && type != TextureTypes::Tex3D) {
        log.writeWarning("Unknown texture type %d", type);
        return 0;
    }
    if (type == TextureTypes::Tex3D && !_caps.tex3DSupported) {
        log.writeWarning("3D textures are not supported on the GPU");
        return 0;
    }
    switch (format) {
        case TextureFormats::DXT1:
        case TextureFormats::DXT3:
        case TextureFormats::DXT5:
            if (!_caps.dxtSupported) {
                log.writeWarning("Unsupported texture formats: DXT1,3,5");
                return 0;
            }
            break;
        case TextureFormats::RGBA16F:
        case TextureFormats::RGBA32F:
            if (!_caps.floatTexSupported) {
                log.writeWarning("Unsupported texture formats: RGBA16F and RGBA32F");
                return 0;
            }
            break;
        case TextureFormats::DEPTH:
            if (!_caps.depthTexSupported) {
                log.writeWarning("Depth texture format is unsupported");
                return 0;
            }
            break;
        case TextureFormats::PVRTCI_2BPP:
        case TextureFormats::PVRTCI_A2BPP:
        case TextureFormats::PVRTCI_4BPP:
        case TextureFormats::PVRTCI_A4BPP:
            if (!_caps.pvrtcSupported) {
                log.writeWarning("Unsupported texture format: PVRTCI");
                return 0;
            }
            break;
        case TextureFormats::ETC1:
            if (!_caps.etc1Supported) {
                log.writeWarning("Unsupported texture format: ETC1");
                return 0;
            }
            break;
        case TextureFormats::RGBA8:
            break;
        default:
            log.writeWarning("Unknown texture format %d", format);
            return 0;
    }
    if (width <= 0 || height <= 0 || depth <= 0) {
        log.writeWarning("Invalid texture size %dx%dx%d", width, height, depth);
        return 0;
    }
    // The byte size must be describable (the memory counters are int): a texture too large for that is
    // refused before any GL object is made.
    const int levelBytes = calcTextureSize(format, width, height, depth);
    // The mip chain is estimated as a third of the base level. A base of 262144 bytes adds 87381,
    // giving 349525, and a cube map takes six times that, 2097150. The sum is kept in 64 bits so
    // that exceeding the int range can be detected instead of overflowing.
    int64_t byteSize = levelBytes;
    if (hasMips || genMips) byteSize += static_cast<int64_t>(levelBytes / 3.0f + 0.5f);
    if (type == TextureTypes::TexCube) byteSize *= 6;
    // A level size of 0 is an error for every format but DEPTH, which is let through.
    if ((levelBytes == 0 && format != TextureFormats::DEPTH) || byteSize > INT32_MAX) {
        log.writeWarning("Invalid texture size %dx%dx%d", width, height, depth);
        return 0;
    }
    // Such a texture is still created; the log entry is the only consequence here. Without
    // mipmaps, core ES 2 accepts these sizes with clamped addressing, so no warning is given then.
    if ((!isPowerOfTwo(width) || !isPowerOfTwo(height)) && (hasMips || genMips)) {
        log.writeWarning("Texture has non-power-of-two dimensions although NPOT is not supported by GPU");
    }

    RDITexture tex;
    // The type constants double as GL texture targets: this value goes straight into BindTexture.
    tex.target = type;
    tex.format = format;
    tex.glInternalFormat = glInternalFormatOf(format);
    tex.width = width;
    tex.height = height;
    tex.depth = depth;
    // Marked as sRGB only if the configuration asks for linearization as well, so a caller's
    // request alone has no effect.
    tex.srgb = sRGB && Modules::config().sRGBLinearization;
    tex.mipmapped = hasMips;
    tex.autoMipmaps = genMips;
    tex.appliedSamplerState = 0;

    gl.GenTextures(1, &tex.glName);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(tex.target, tex.glName);
    applySamplerState(tex);
    gl.BindTexture(tex.target, 0);
    bindSlot0Texture();

    tex.byteSize = static_cast<int>(byteSize);
    _textureMemBytes += tex.byteSize;
    return _textures.add(tex);
}

// Fills one mip level of one face and allocates its storage; null pixels allocate without filling,
// which createRenderBuffer relies on. For a cube map with automatic mipmaps, face 5 must be
// uploaded last.
bool RenderDevice::uploadTextureData(uint32_t texObj, int slice, int mipLevel, const void* pixels) {
    RDITexture* tex = _textures.get(texObj);
    if (tex == nullptr || tex->glName == 0) return false;
    // Cube maps take slices 0 to 5 for their faces, other textures only 0. The limit of 30 on the
    // level keeps the right shifts below within the width of an int.
    const int maxSlice = tex->target == TextureTypes::TexCube ? 5 : 0;
    if (slice < 0 || slice > maxSlice || mipLevel < 0 || mipLevel > 30) {
        Modules::log().writeError("Invalid texture slice %d or mip level %d", slice, mipLevel);
        return false;
    }

    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(tex->target, tex->glName);

    // Each level halves the size, rounding down, and never drops below 1: a 300x5 texture has
    // level 3 at 37x1, as 5 >> 3 would be 0.
    const int width = std::max(tex->width >> mipLevel, 1);
    const int height = std::max(tex->height >> mipLevel, 1);
    const int depth = std::max(tex->depth >> mipLevel, 1);
    bool ok = true;
    bool skip = false;
    // A level larger than the GPU's limit is not sent to GL at all; cube maps have a limit of
    // their own.
    if (tex->target == TextureTypes::Tex2D && (width > _maxTextureSize || height > _maxTextureSize)) skip = true;
    if (tex->target == TextureTypes::TexCube && (width > _maxCubeTextureSize || height > _maxCubeTextureSize))
        skip = true;

    if (!skip) {
        const GLenum target =
            tex->target == TextureTypes::TexCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice : tex->target;
        // ANGLE's depth textures accept no initial data and raise an error for a non-null pointer,
        // so only the storage is allocated.
        if (tex->format == TextureFormats::DEPTH && glExt::ANGLE_depth_texture) pixels = nullptr;

        // GetError reports the oldest pending errors first. Clearing them here makes the check
        // after the upload speak for this upload only.
        drainGLErrors();
        if (isCompressed(tex->format)) {
            if (tex->target == TextureTypes::Tex3D) {
                if (h3dGL::glCompressedTexImage3DOES != nullptr) {
                    h3dGL::glCompressedTexImage3DOES(target, mipLevel, tex->glInternalFormat, width, height, depth, 0,
                                                     calcTextureSize(tex->format, width, height, depth), pixels);
                }
            } else {
                gl.CompressedTexImage2D(target, mipLevel, tex->glInternalFormat, width, height, 0,
                                        calcTextureSize(tex->format, width, height, 1), pixels);
            }
        } else {
            GLenum uploadFormat = GL_RGBA, uploadType = GL_UNSIGNED_BYTE;
            if (tex->format == TextureFormats::RGBA16F || tex->format == TextureFormats::RGBA32F) uploadType = GL_FLOAT;
            if (tex->format == TextureFormats::DEPTH) {
                uploadFormat = GL_DEPTH_COMPONENT;
                uploadType = GL_UNSIGNED_SHORT;
            }
            if (tex->target == TextureTypes::Tex3D) {
                if (h3dGL::glTexImage3DOES != nullptr) {
                    h3dGL::glTexImage3DOES(target, mipLevel, tex->glInternalFormat, width, height, depth, 0,
                                           uploadFormat, uploadType, pixels);
                }
            } else {
                gl.TexImage2D(target, mipLevel, tex->glInternalFormat, width, height, 0, uploadFormat, uploadType,
                              pixels);
            }
        }
        ok = gl.GetError() == GL_NO_ERROR;

        // A cube map's mipmaps can be generated only when all six faces have their base level,
        // hence the wait for the last face. This runs after the error check, so a failure here
        // does not change the result.
        if (tex->autoMipmaps && (tex->target != TextureTypes::TexCube || slice == 5)) gl.GenerateMipmap(tex->target);

        // This GPU samples non-square RGBA8 textures with mipmaps wrongly: they go without.
        if (mipLevel == 0 && tex->target == TextureTypes::Tex2D && tex->format == TextureFormats::RGBA8 &&
            tex->width != tex->height && _isPowerVRSGX540) {
            tex->mipmapped = false;
            tex->autoMipmaps = false;
        }
    }

    gl.BindTexture(tex->target, 0);
    bindSlot0Texture();
    return ok;
}

void RenderDevice::destroyTexture(uint32_t texObj) {
    RDITexture* tex = _textures.get(texObj);
    if (tex == nullptr) return;
    // The name is 0 after a context reset, and then only the record and the byte count are
    // dropped.
    if (tex->glName != 0) gl.DeleteTextures(1, &tex->glName);
    _textureMemBytes -= tex->byteSize;
    _textures.remove(texObj);
    // A slot that held it binds anew at the next commit (the handle may come back).
    for (uint32_t i = 0; i < MaxSlots; ++i) {
        if (_texSlots[i].texObj == texObj) _textureSlotMask |= 1u << i;
    }
}

// ES 2 has no call to read a texture directly, so the level is attached to a temporary framebuffer
// and read with ReadPixels. Rows come out tightly packed at four bytes per pixel, and nothing is
// written when a check fails before the read.
bool RenderDevice::getTextureData(uint32_t texObj, int slice, int mipLevel, void* buffer, uint32_t bufferSize) {
    const RDITexture* tex = _textures.get(texObj);
    if (tex == nullptr || tex->glName == 0 || buffer == nullptr) return false;
    if (tex->format != TextureFormats::RGBA8 || tex->target == TextureTypes::Tex3D) {
        Modules::log().writeWarning("getTextureData supports only 2D and cube textures of 8-bit RGBA");
        return false;
    }
    const int maxSlice = tex->target == TextureTypes::TexCube ? 5 : 0;
    if (slice < 0 || slice > maxSlice || mipLevel < 0 || mipLevel > 30) return false;
    // Mip levels above 0 can be framebuffer attachments with this extension (or ES 3).
    if (mipLevel > 0 && !glExt::OES_fbo_render_mipmap && glExt::majorVersion < 3) {
        Modules::log().writeWarning("getTextureData cannot read mip level %d on this GPU", mipLevel);
        return false;
    }
    const int width = std::max(tex->width >> mipLevel, 1);
    const int height = std::max(tex->height >> mipLevel, 1);
    // The product is formed in 64 bits because 32 could wrap: 65536 x 65536 x 4 would come out as
    // 0 and any buffer would seem large enough.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u > bufferSize) return false;

    GLint previous = 0;
    // The caller may be in the middle of rendering to a target, so its framebuffer binding is
    // saved here and put back before returning.
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    const GLenum target = tex->target == TextureTypes::TexCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice : GL_TEXTURE_2D;
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, tex->glName, mipLevel);
    bool ok = false;
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        drainGLErrors();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
        ok = gl.GetError() == GL_NO_ERROR;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gl.DeleteFramebuffers(1, &fbo);
    if (!ok) Modules::log().writeWarning("getTextureData could not read the texture back");
    return ok;
}

// The size estimated at creation, including mip levels and cube faces. An unknown handle gives 0.
uint32_t RenderDevice::getTextureMem(uint32_t texObj) const {
    const RDITexture* tex = _textures.get(texObj);
    return tex != nullptr ? static_cast<uint32_t>(tex->byteSize) : 0u;
}

// ---------------------------------------------------------------------------
// Shaders
// ---------------------------------------------------------------------------

namespace {

// The reported length counts the terminating zero, so a length of 1 is an empty log. The text is
// cut to the number of characters written, which leaves the terminator out.
std::string shaderInfoLog(GLuint shader) {
    GLint length = 0;
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    gl.GetShaderInfoLog(shader, length, &written, &text[0]);
    text.resize(static_cast<size_t>(std::max(written, 0)));
    return text;
}

// Same method as shaderInfoLog, but for a program's link log; programs need their own GL calls.
std::string programInfoLog(GLuint program) {
    GLint length = 0;
    gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    gl.GetProgramInfoLog(program, length, &written, &text[0]);
    text.resize(static_cast<size_t>(std::max(written, 0)));
    return text;
}

// Returns the shader object even when compiling fails, because the caller still needs it to fetch
// the log. The caller must delete it in both cases. The source must be zero-terminated, as no
// length is passed.
GLuint compileShader(GLenum type, const char* source, bool& ok) {
    GLuint shader = gl.CreateShader(type);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint status = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    ok = status != 0;
    return shader;
}

}  // namespace

// Compiles both stages and attaches them, but does not link; the result is a raw GL program name,
// not a handle of the shader table. On failure it returns 0, with the compiler's messages in
// _shaderLog under the stage's heading.
uint32_t RenderDevice::createShaderProgram(const char* vertexShaderSrc, const char* fragmentShaderSrc) {
    _shaderLog.clear();
    if (vertexShaderSrc == nullptr || fragmentShaderSrc == nullptr) return 0;

    bool ok = false;
    const GLuint vs = compileShader(GL_VERTEX_SHADER, vertexShaderSrc, ok);
    if (!ok) {
        _shaderLog += "[Vertex Shader]\n";
        _shaderLog += shaderInfoLog(vs);
        gl.DeleteShader(vs);
        return 0;
    }
    const GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentShaderSrc, ok);
    if (!ok) {
        _shaderLog += "[Fragment Shader]\n";
        _shaderLog += shaderInfoLog(fs);
        gl.DeleteShader(vs);
        gl.DeleteShader(fs);
        return 0;
    }
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    // An attached shader is only marked for deletion and lives until its program is deleted.
    // Deleting now means that nobody has to keep track of the two shaders.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    return program;
}

// Linker messages are kept even on success, since drivers put warnings there. A failed program is
// not deleted here; createShader does that.
bool RenderDevice::linkShaderProgram(uint32_t programObj) {
    _shaderLog.clear();
    gl.LinkProgram(programObj);
    const std::string log = programInfoLog(programObj);
    if (!log.empty()) {
        _shaderLog += "[Linking]\n";
        _shaderLog += log;
    }
    GLint status = 0;
    gl.GetProgramiv(programObj, GL_LINK_STATUS, &status);
    return status != 0;
}

// Decides for each registered vertex layout whether it can feed this shader, and at which
// locations. The program must be linked first, as locations do not exist before. Layouts
// registered after this call are not covered by its result.
void RenderDevice::matchInputLayouts(RDIShader& shader) {
    struct ActiveAttrib {
        std::string name;
        GLint location;
    };
    std::vector<ActiveAttrib> active;
    GLint count = 0, maxLength = 0;
    gl.GetProgramiv(shader.glProgramName, GL_ACTIVE_ATTRIBUTES, &count);
    gl.GetProgramiv(shader.glProgramName, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    // The maximum length already counts the terminating zero; the lower bound of 1 keeps the array
    // usable for a program without attributes.
    std::vector<char> name(static_cast<size_t>(std::max(maxLength, 1)) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveAttrib(shader.glProgramName, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length,
                           &size, &type, name.data());
        const std::string attribName(name.data(), static_cast<size_t>(std::max(length, 0)));
        active.push_back({attribName, gl.GetAttribLocation(shader.glProgramName, attribName.c_str())});
    }

    for (uint32_t i = 0; i < MaxVertexLayouts; ++i) {
        RDIInputLayout& input = shader.inputLayouts[i];
        input.valid = false;
        // -1 marks a layout attribute the shader does not read. If a layout offers vertPos and
        // normal and the shader uses only vertPos, the layout is valid and normal stays at -1.
        for (int8_t& loc : input.attribLocations) loc = -1;
        if (i >= _numVertexLayouts) continue;

        const RDIVertexLayout& layout = _vertexLayouts[i];
        bool valid = true;
        for (const ActiveAttrib& attrib : active) {
            bool found = false;
            for (uint32_t j = 0; j < layout.numAttribs; ++j) {
                if (layout.attribs[j].semanticName == attrib.name) {
                    // Locations past the attribute mask cannot be fed.
                    if (attrib.location < 0 || attrib.location >= 16) break;
                    input.attribLocations[j] = static_cast<int8_t>(attrib.location);
                    found = true;
                }
            }
            // One attribute without a usable source makes the whole layout invalid. The break
            // above for a location out of range ends up here too, because found is still false.
            if (!found) {
                valid = false;
                break;
            }
        }
        input.valid = valid;
    }
}

// Joins the steps that must run in this order: compile, link, match layouts, register. A program
// that fails to link is deleted at once, and the reason stays in _shaderLog.
uint32_t RenderDevice::createShader(const char* vertexShaderSrc, const char* fragmentShaderSrc) {
    const uint32_t program = createShaderProgram(vertexShaderSrc, fragmentShaderSrc);
    if (program == 0) return 0;
    if (!linkShaderProgram(program)) {
        gl.DeleteProgram(program);
        return 0;
    }
    RDIShader shader;
    shader.glProgramName = program;
    matchInputLayouts(shader);
    return _shaders.add(shader);
}

void RenderDevice::destroyShader(uint32_t shaderId) {
    RDIShader* shader = _shaders.get(shaderId);
    if (shader == nullptr) return;
    if (shader->glProgramName != 0) gl.DeleteProgram(shader->glProgramName);
    _shaders.remove(shaderId);
    // Forgets the handle so that a later shader given the same one is not taken for the one in
    // use.
    if (_curShaderId == shaderId) _curShaderId = 0;
}

// Takes effect in GL at once rather than at the next commit. An unknown handle unbinds the current
// program. The vertex layout has to be set again because attribute locations differ from program
// to program.
void RenderDevice::bindShader(uint32_t shaderId) {
    const RDIShader* shader = _shaders.get(shaderId);
    gl.UseProgram(shader != nullptr ? shader->glProgramName : 0);
    _curShaderId = shader != nullptr ? shaderId : 0;
    _pendingMask |= PM_VERTLAYOUT;
}

// Returns -1 for an unknown shader, a shader lost with its context or a name the linker has
// dropped as unused. setShaderConst and setShaderSampler ignore that value, so callers may pass it
// on unchecked.
int RenderDevice::getShaderConstLoc(uint32_t shaderId, const char* name) {
    const RDIShader* shader = _shaders.get(shaderId);
    if (shader == nullptr || shader->glProgramName == 0 || name == nullptr) return -1;
    return gl.GetUniformLocation(shader->glProgramName, name);
}

int RenderDevice::getShaderSamplerLoc(uint32_t shaderId, const char* name) { return getShaderConstLoc(shaderId, name); }

// Writes to the program currently in use, so bindShader must come first. count is the number of
// elements, not of floats: a count of 2 with CONST_FLOAT4 reads 8 floats, with CONST_FLOAT44 it
// reads 32.
void RenderDevice::setShaderConst(int loc, int type, const void* values, uint32_t count) {
    if (loc < 0 || values == nullptr) return;
    const GLfloat* data = static_cast<const GLfloat*>(values);
    const GLsizei n = static_cast<GLsizei>(count);
    switch (type) {
        case RDIShaderConstType::CONST_FLOAT:
            gl.Uniform1fv(loc, n, data);
            break;
        case RDIShaderConstType::CONST_FLOAT2:
            gl.Uniform2fv(loc, n, data);
            break;
        case RDIShaderConstType::CONST_FLOAT3:
            gl.Uniform3fv(loc, n, data);
            break;
        case RDIShaderConstType::CONST_FLOAT4:
            gl.Uniform4fv(loc, n, data);
            break;
        case RDIShaderConstType::CONST_FLOAT44:
            // ES 2 accepts only GL_FALSE for the transpose argument, so matrices must arrive in
            // column order.
            gl.UniformMatrix4fv(loc, n, GL_FALSE, data);
            break;
        case RDIShaderConstType::CONST_FLOAT33:
            gl.UniformMatrix3fv(loc, n, GL_FALSE, data);
            break;
        default:
            break;
    }
}

// Like setShaderConst, acts on the program in use. The bound on texUnit also keeps the shift
// within the mask.
void RenderDevice::setShaderSampler(int loc, uint32_t texUnit) {
    if (loc < 0) return;
    gl.Uniform1i(loc, static_cast<GLint>(texUnit));
    if (texUnit < MaxSlots && !(_texUnitsInUse & (1u << texUnit))) {
        // A unit a shader reads from now on: what the cache holds for it is bound at the next commit.
        _texUnitsInUse |= 1u << texUnit;
        _textureSlotMask |= 1u << texUnit;
    }
}

const char* RenderDevice::getDefaultVSCode() { return defaultShaderVS; }
const char* RenderDevice::getDefaultFSCode() { return defaultShaderFS; }

// ---------------------------------------------------------------------------
// Render targets
// ---------------------------------------------------------------------------

uint32_t RenderDevice::createRenderBuffer(uint32_t width, uint32_t height, int format, bool depth, uint32_t numColBufs,
                                          uint32_t samples) {
    // Builds one framebuffer that holds the textures and, for ANGLE multisampling, a second one
    // with multisampled renderbuffers that resolveRenderBuffer copies into the first. Returns 0
    // when the target is refused or incomplete.
    EngineLog& log = Modules::log();
    if ((format == TextureFormats::RGBA16F || format == TextureFormats::RGBA32F) && !_caps.floatTexSupported) return 0;
    if (numColBufs > _caps.maxColorBuffers) return 0;
    if (width == 0 || height == 0) return 0;

    // Stays 0 when neither multisampling extension is present, which turns a request for samples
    // into a plain target. With a limit of 4, a request for 8 is lowered to 4 with a warning
    // instead of failing.
    GLint maxSamples = 0;
    if (glExt::EXT_multisampled_render_to_texture) {
        gl.GetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
    } else if (glExt::ANGLE_framebuffer_multisample) {
        gl.GetIntegerv(GL_MAX_SAMPLES_ANGLE, &maxSamples);
    }
    if (samples > static_cast<uint32_t>(std::max(maxSamples, 0))) {
        log.writeWarning("GPU does not support desired multisampling quality for render target");
        samples = static_cast<uint32_t>(std::max(maxSamples, 0));
    }
    const bool extMS = samples > 0 && glExt::EXT_multisampled_render_to_texture;
    const bool angleMS = samples > 0 && glExt::ANGLE_framebuffer_multisample;
    const GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);

    RDIRenderBuffer rb;
    rb.width = width;
    rb.height = height;
    rb.samples = samples;
    gl.GenFramebuffers(1, &rb.framebuffer);
    if (angleMS) gl.GenFramebuffers(1, &rb.msFramebuffer);

    bool texturesOk = true;
    for (uint32_t j = 0; j < numColBufs; ++j) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, rb.framebuffer);
        const uint32_t texObj = createTexture(TextureTypes::Tex2D, w, h, 1, format, false, false, false);
        // Stored before the check, so that the record already names whatever must be cleaned up if
        // a later step fails.
        rb.colorTextures[j] = texObj;
        const RDITexture* tex = _textures.get(texObj);
        if (tex == nullptr) {
            texturesOk = false;
            break;
        }
        // Without storage the attachment would be incomplete; null pixels allocate it and leave
        // the contents undefined.
        uploadTextureData(texObj, 0, 0, nullptr);
        gl.BindFramebuffer(GL_FRAMEBUFFER, rb.framebuffer);
        // With this extension the driver resolves the samples into the texture by itself, so an
        // ordinary texture can be attached and no blit is needed.
        if (extMS) {
            h3dGL::glFramebufferTexture2DMultisampleEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + j, GL_TEXTURE_2D,
                                                        tex->glName, 0, static_cast<GLsizei>(samples));
        } else {
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + j, GL_TEXTURE_2D, tex->glName, 0);
        }
        if (angleMS) {
            if (format == TextureFormats::RGBA8 && glExt::OES_rgb8_rgba8) {
                gl.BindFramebuffer(GL_FRAMEBUFFER, rb.msFramebuffer);
                gl.GenRenderbuffers(1, &rb.msColorRenderbuffers[j]);
                gl.BindRenderbuffer(GL_RENDERBUFFER, rb.msColorRenderbuffers[j]);
                h3dGL::glRenderbufferStorageMultisampleANGLE(GL_RENDERBUFFER, static_cast<GLsizei>(samples),
                                                             GL_RGBA8_OES, w, h);
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + j, GL_RENDERBUFFER,
                                           rb.msColorRenderbuffers[j]);
            } else {
                log.writeError("GPU does not support multisampling for this format");
            }
        }
    }

    if (depth && texturesOk) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, rb.framebuffer);
        const bool depthTexExt = glExt::OES_depth_texture || glExt::ANGLE_depth_texture;
        // The EXT path needs a depth buffer with the same sample count as the colour, which a
        // plain depth texture cannot offer, so a renderbuffer is used. Such a target has no depth
        // texture, and getRenderBufferTex returns 0 for its depth.
        if (extMS || !depthTexExt) {
            gl.GenRenderbuffers(1, &rb.depthRenderbuffer);
            gl.BindRenderbuffer(GL_RENDERBUFFER, rb.depthRenderbuffer);
            if (extMS) {
                h3dGL::glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER, static_cast<GLsizei>(samples),
                                                           _caps.depthBufferFormat, w, h);
            } else {
                gl.RenderbufferStorage(GL_RENDERBUFFER, _caps.depthBufferFormat, w, h);
            }
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb.depthRenderbuffer);
        } else {
            rb.depthTexture = createTexture(TextureTypes::Tex2D, w, h, 1, TextureFormats::DEPTH, false, false, false);
            const RDITexture* tex = _textures.get(rb.depthTexture);
            if (tex != nullptr) {
                uploadTextureData(rb.depthTexture, 0, 0, nullptr);
                gl.BindFramebuffer(GL_FRAMEBUFFER, rb.framebuffer);
                gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex->glName, 0);
            } else {
                texturesOk = false;
            }
        }
        if (angleMS) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, rb.msFramebuffer);
            gl.GenRenderbuffers(1, &rb.msDepthRenderbuffer);
            gl.BindRenderbuffer(GL_RENDERBUFFER, rb.msDepthRenderbuffer);
            h3dGL::glRenderbufferStorageMultisampleANGLE(GL_RENDERBUFFER, static_cast<GLsizei>(samples),
                                                         _caps.depthBufferFormat, w, h);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb.msDepthRenderbuffer);
        }
    }

    // Registered before the completeness check so that destroyRenderBuffer can take apart a
    // half-built target in the same way as a finished one.
    const uint32_t handle = _rendBufs.add(rb);

    bool complete = texturesOk;
    gl.BindFramebuffer(GL_FRAMEBUFFER, rb.framebuffer);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) complete = false;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // The multisampled framebuffer has its own attachments and can be incomplete even when the
    // first one is fine, so it is checked separately.
    if (rb.msFramebuffer != 0) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, rb.msFramebuffer);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) complete = false;
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (!complete) {
        destroyRenderBuffer(handle);
        return 0;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);
    return handle;
}

void RenderDevice::destroyRenderBuffer(uint32_t rbObj) {
    RDIRenderBuffer* rb = _rendBufs.get(rbObj);
    if (rb == nullptr) return;
    // Deleting the bound framebuffer makes GL fall back to number 0, which need not be the
    // window's. Binding the default one first avoids that. After a context reset both names are 0
    // and no GL call is needed.
    if (rb->framebuffer != 0 || rb->msFramebuffer != 0) gl.BindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);

    // The textures belong to the target, so handles obtained from getRenderBufferTex are no longer
    // valid after this.
    destroyTexture(rb->depthTexture);
    for (uint32_t& tex : rb->colorTextures) destroyTexture(tex);
    if (rb->depthRenderbuffer != 0) gl.DeleteRenderbuffers(1, &rb->depthRenderbuffer);
    if (rb->msDepthRenderbuffer != 0) gl.DeleteRenderbuffers(1, &rb->msDepthRenderbuffer);
    for (uint32_t& renderbuffer : rb->msColorRenderbuffers) {
        if (renderbuffer != 0) gl.DeleteRenderbuffers(1, &renderbuffer);
    }
    if (rb->framebuffer != 0) gl.DeleteFramebuffers(1, &rb->framebuffer);
    if (rb->msFramebuffer != 0) gl.DeleteFramebuffers(1, &rb->msFramebuffer);
    _rendBufs.remove(rbObj);
    if (_curRendBuf == rbObj) _curRendBuf = 0;
}

// The texture remains the property of the target and must not be destroyed by the caller. 0 also
// comes back for a depth buffer held in a renderbuffer.
uint32_t RenderDevice::getRenderBufferTex(uint32_t rbObj, uint32_t bufIndex) {
    const RDIRenderBuffer* rb = _rendBufs.get(rbObj);
    if (rb == nullptr) return 0;
    if (bufIndex < _caps.maxColorBuffers && bufIndex < RDIRenderBuffer::MaxColorAttachmentCount)
        return rb->colorTextures[bufIndex];
    if (bufIndex == DepthBufferIndex) return rb->depthTexture;
    return 0;
}

// Target 0 is the window and takes its size from the viewport. An unknown handle gives 0x0, and
// either output pointer may be null.
void RenderDevice::getRenderBufferSize(uint32_t rbObj, int* width, int* height) {
    int w = 0, h = 0;
    if (rbObj == 0) {
        w = _vpState[2];
        h = _vpState[3];
    } else if (const RDIRenderBuffer* rb = _rendBufs.get(rbObj)) {
        w = static_cast<int>(rb->width);
        h = static_cast<int>(rb->height);
    }
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
}

// Copies the multisampled contents into the textures, so it must run after drawing and before the
// textures are read. It does nothing for targets without a second framebuffer. The default
// framebuffer is bound afterwards.
void RenderDevice::resolveRenderBuffer(uint32_t rbObj) {
    const RDIRenderBuffer* rb = _rendBufs.get(rbObj);
    if (rb == nullptr || rb->msFramebuffer == 0 || h3dGL::glBlitFramebufferANGLE == nullptr) return;

    gl.BindFramebuffer(GL_READ_FRAMEBUFFER_ANGLE, rb->msFramebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER_ANGLE, rb->framebuffer);
    const GLint w = static_cast<GLint>(rb->width), h = static_cast<GLint>(rb->height);
    // Depth is copied only if there is a texture to receive it, and not when ANGLE_depth_texture
    // is in use.
    const bool blitDepth = rb->msDepthRenderbuffer != 0 && rb->depthTexture != 0 && !glExt::ANGLE_depth_texture;
    bool depthResolved = false;
    for (uint32_t j = 0; j < RDIRenderBuffer::MaxColorAttachmentCount; ++j) {
        if (rb->msColorRenderbuffers[j] == 0) continue;
        GLbitfield mask = GL_COLOR_BUFFER_BIT;
        // Depth needs copying once only, so it travels with the first colour blit.
        if (blitDepth && !depthResolved) {
            mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
            depthResolved = true;
        }
        h3dGL::glBlitFramebufferANGLE(0, 0, w, h, 0, 0, w, h, mask, GL_NEAREST);
    }
    // Reached by a target that has depth but no multisampled colour buffer, where the loop made no
    // blit.
    if (blitDepth && !depthResolved) {
        h3dGL::glBlitFramebufferANGLE(0, 0, w, h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER_ANGLE, _defaultFBO);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER_ANGLE, _defaultFBO);
}

bool RenderDevice::getRenderBufferData(uint32_t rbObj, int bufIndex, int* width, int* height, int* compCount,
                                       void* dataBuffer, int bufferSize) {
    beginRendering();
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);

    int x = 0, y = 0, w = 0, h = 0;
    // The special index selects depth instead of a colour buffer, for the window as well as for a
    // target.
    const bool depth = bufIndex == DepthBufferIndex;
    if (rbObj == 0) {
        if (bufIndex != 0 && !depth) return false;
        x = _vpState[0];
        y = _vpState[1];
        w = _vpState[2];
        h = _vpState[3];
        gl.BindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);
    } else {
        const RDIRenderBuffer* rb = _rendBufs.get(rbObj);
        if (rb == nullptr || rb->framebuffer == 0) return false;
        // The pixels are read from the textures, so multisampled contents must be copied there
        // first. The resolve leaves the default framebuffer bound, which is why the target's own
        // is bound only after it.
        resolveRenderBuffer(rbObj);
        uint32_t texObj = 0;
        if (depth) {
            texObj = rb->depthTexture;
        } else if (bufIndex >= 0 && bufIndex < static_cast<int>(RDIRenderBuffer::MaxColorAttachmentCount)) {
            texObj = rb->colorTextures[bufIndex];
        }
        if (texObj == 0) return false;
        w = static_cast<int>(rb->width);
        h = static_cast<int>(rb->height);
        gl.BindFramebuffer(GL_FRAMEBUFFER, rb->framebuffer);
    }

    // The size is reported before the buffer is looked at. A caller can pass a null buffer to
    // learn the dimensions, allocate, and call again; the first call then returns false.
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    if (compCount != nullptr) *compCount = depth ? 1 : 4;

    bool ok = false;
    // Both kinds of data take four bytes per pixel, RGBA as four bytes and depth as one float. A
    // 640x480 read needs 1228800 bytes; a smaller buffer is left untouched.
    if (dataBuffer != nullptr && bufferSize >= 0 &&
        static_cast<int64_t>(bufferSize) >= static_cast<int64_t>(w) * static_cast<int64_t>(h) * 4) {
        gl.Finish();
        drainGLErrors();
        if (depth) {
            gl.ReadPixels(x, y, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, dataBuffer);
        } else {
            gl.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, dataBuffer);
        }
        // GLES may refuse the read (depth formats most of all): report it.
        ok = gl.GetError() == GL_NO_ERROR;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);
    return ok;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

uint32_t RenderDevice::createOcclusionQuery() {
    // The entry points are used only behind this flag, as they need not exist without the
    // extension. The resulting 0 is ignored by the other query methods, so callers need no check
    // of their own.
    if (!_caps.occlusionQuerySupported) return 0;
    GLuint query = 0;
    h3dGL::glGenQueriesEXT(1, &query);
    return query;
}

void RenderDevice::destroyQuery(uint32_t queryObj) {
    if (queryObj == 0 || !_caps.occlusionQuerySupported) return;
    h3dGL::glDeleteQueriesEXT(1, &queryObj);
}

// Asks whether any sample passed, not how many. GL allows one active query per target, so each one
// must be ended before the next begins.
void RenderDevice::beginQuery(uint32_t queryObj) {
    if (queryObj == 0 || !_caps.occlusionQuerySupported) return;
    h3dGL::glBeginQueryEXT(GL_ANY_SAMPLES_PASSED_EXT, queryObj);
}

// GL ends whichever query is active on the target; the handle is only tested for 0.
void RenderDevice::endQuery(uint32_t queryObj) {
    if (queryObj == 0 || !_caps.occlusionQuerySupported) return;
    h3dGL::glEndQueryEXT(GL_ANY_SAMPLES_PASSED_EXT);
}

// Blocks until the GPU has finished the query, so asking right after endQuery can stall the frame.
// The answer is a yes or no value, and 0 also stands for a missing query.
uint32_t RenderDevice::getQueryResult(uint32_t queryObj) {
    if (queryObj == 0 || !_caps.occlusionQuerySupported) return 0;
    GLuint result = 0;
    h3dGL::glGetQueryObjectuivEXT(queryObj, GL_QUERY_RESULT_EXT, &result);
    return result;
}

// Reading an error also clears it, so a second call does not report the same one again.
int RenderDevice::checkGLError() { return static_cast<int>(gl.GetError()); }

// Several errors can be pending at once, so one call is not enough. The limit of 32 ends the loop
// even if GetError keeps returning an error, as can happen without a current context.
void RenderDevice::drainGLErrors() {
    for (int i = 0; i < 32 && gl.GetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace Heron3D
