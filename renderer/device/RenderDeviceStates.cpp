// The render device's state cache: setters store the wanted state, the
// commit applies what changed in a fixed order right before a clear or draw.
#include "renderer/device/RenderDevice.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/device/GLExtensions.h"

namespace Heron3D {

using h3dGL::gl;

namespace {

// State word fields.
const uint32_t kRasterFillMode = 0x1;
// The raster word packs its switches into single bits, apart from the cull code, which takes bits
// 1 and 2. Setters and applyRenderStates must agree on these positions, since the words are
// compared as whole numbers.
const uint32_t kRasterCullShift = 1, kRasterCullMask = 0x6;
const uint32_t kRasterScissor = 0x8;
const uint32_t kRasterColorWrite = 0x20;
const uint32_t kBlendAlphaToCoverage = 0x1;
const uint32_t kBlendEnable = 0x2;
// Four 4-bit factor codes lie side by side: colour source in bits 2-5, colour destination in 6-9,
// alpha source in 10-13, alpha destination in 14-17.
const uint32_t kBlendSrcShift = 2, kBlendDstShift = 6, kBlendSrcAlphaShift = 10, kBlendDstAlphaShift = 14;
// Covers those 16 bits in one go, so a blend setter can drop the old factors and leave the
// alpha-to-coverage bit alone.
const uint32_t kBlendFactorsMask = 0xFFFFu << 2;
const uint32_t kDepthWrite = 0x1;
const uint32_t kDepthTest = 0x2;
// The compare code takes bits 2-5, just above the write and test bits.
const uint32_t kDepthFuncShift = 2, kDepthFuncMask = 0xF << 2;

// Masks its argument to four bits, so callers may pass the blend word merely shifted, with higher
// fields still in it. Codes without a case become GL_ZERO.
GLenum blendFactor(uint32_t code) {
    switch (code & 0xF) {
        case RDIBlendFunc::BS_BLEND_ONE:
            return GL_ONE;
        case RDIBlendFunc::BS_BLEND_SRC_ALPHA:
            return GL_SRC_ALPHA;
        case RDIBlendFunc::BS_BLEND_INV_SRC_ALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case RDIBlendFunc::BS_BLEND_DEST_COLOR:
            return GL_DST_COLOR;
        case RDIBlendFunc::BS_BLEND_DEST_ALPHA:
            return GL_DST_ALPHA;
        default:
            return GL_ZERO;
    }
}

// Unlike blendFactor this does not mask, so the caller must isolate the field first. Codes without
// a case let every fragment pass.
GLenum depthFunc(uint32_t code) {
    switch (code) {
        case RDIDepthFunc::DSS_DEPTHFUNC_LESS_EQUAL:
            return GL_LEQUAL;
        case RDIDepthFunc::DSS_DEPTHFUNC_LESS:
            return GL_LESS;
        case RDIDepthFunc::DSS_DEPTHFUNC_EQUAL:
            return GL_EQUAL;
        case RDIDepthFunc::DSS_DEPTHFUNC_GREATER:
            return GL_GREATER;
        case RDIDepthFunc::DSS_DEPTHFUNC_GREATER_EQUAL:
            return GL_GEQUAL;
        default:
            return GL_ALWAYS;
    }
}

// Both byte types map to GL_UNSIGNED_BYTE; whether the values are scaled to 0..1 is passed to GL
// separately, as the normalized flag in applyVertexLayout.
GLenum glVertexType(uint32_t type) { return type == RDIVertexType::FLOAT ? GL_FLOAT : GL_UNSIGNED_BYTE; }

// Cuts the code to its field width; a larger value would otherwise spill into the neighbouring
// factor when it is shifted into the word.
uint32_t factorCode(int func) { return static_cast<uint32_t>(func) & 0xF; }

}  // namespace

// ---------------------------------------------------------------------------
// Vertex layouts
// ---------------------------------------------------------------------------

uint32_t RenderDevice::registerVertexLayout(uint32_t numAttribs, const VertexLayoutAttrib* attribs) {
    // Returns a handle counted from 1, and 0 on failure, which is also the handle for "no layout".
    // A full table is refused without a log entry.
    if (_numVertexLayouts >= MaxVertexLayouts) return 0;
    if (numAttribs > 16 || (numAttribs > 0 && attribs == nullptr)) {
        Modules::log().writeError("Vertex layout with %u attributes refused", numAttribs);
        return 0;
    }
    // All attributes are checked before anything is stored, so a refused layout leaves the table
    // as it was.
    for (uint32_t i = 0; i < numAttribs; ++i) {
        const VertexLayoutAttrib& attrib = attribs[i];
        // applyVertexLayout later indexes _vertBufSlots with vbSlot and hands size to GL without
        // checking again, so bad values have to be stopped here.
        if (attrib.vbSlot >= MaxSlots || attrib.size < 1 || attrib.size > 4 ||
            attrib.type > RDIVertexType::UBYTE_NORMALIZED) {
            Modules::log().writeError("Vertex layout attribute '%s' refused: slot %u, size %u, type %u",
                                      attrib.semanticName.c_str(), attrib.vbSlot, attrib.size, attrib.type);
            return 0;
        }
    }
    RDIVertexLayout& layout = _vertexLayouts[_numVertexLayouts];
    layout.numAttribs = numAttribs;
    for (uint32_t i = 0; i < numAttribs; ++i) layout.attribs[i] = attribs[i];
    // The incremented count doubles as the handle: the layout stored at index 0 gets handle 1, and
    // users subtract 1 to find it again.
    return ++_numVertexLayouts;
}

// ---------------------------------------------------------------------------
// Setters
// ---------------------------------------------------------------------------

void RenderDevice::setViewport(int x, int y, int width, int height) {
    // The comparison is with the last wanted rectangle, not with what GL holds, so repeated calls
    // cost nothing. The stored values also give setRenderBuffer the window's size.
    if (_vpState[0] == x && _vpState[1] == y && _vpState[2] == width && _vpState[3] == height) return;
    _vpState[0] = x;
    _vpState[1] = y;
    _vpState[2] = width;
    _vpState[3] = height;
    _pendingMask |= PM_VIEWPORT;
}

// Stores the rectangle only; it has no effect on drawing until setScissorTest switches the test
// on.
void RenderDevice::setScissorRect(int x, int y, int width, int height) {
    if (_scState[0] == x && _scState[1] == y && _scState[2] == width && _scState[3] == height) return;
    _scState[0] = x;
    _scState[1] = y;
    _scState[2] = width;
    _scState[3] = height;
    _pendingMask |= PM_SCISSOR;
}

void RenderDevice::setIndexBuffer(uint32_t bufObj, int idxFmt) {
    // The format needs no pending bit because drawIndexed passes it with the draw call. It is
    // stored before the early return, so the same buffer can be reused with another index size.
    _indexFormat = idxFmt == RDIIndexFormat::IDXFMT_32 ? RDIIndexFormat::IDXFMT_32 : RDIIndexFormat::IDXFMT_16;
    if (_newIndexBuf == bufObj) return;
    _newIndexBuf = bufObj;
    _pendingMask |= PM_INDEXBUF;
}

void RenderDevice::setVertexBuffer(uint32_t slot, uint32_t vbObj, uint32_t offset, uint32_t stride) {
    if (slot >= MaxSlots) {
        Modules::log().writeError("Vertex buffer slot %u out of range", slot);
        return;
    }
    RDIVertBufSlot& s = _vertBufSlots[slot];
    if (s.vbObj == vbObj && s.offset == offset && s.stride == stride) return;
    s.vbObj = vbObj;
    s.offset = offset;
    s.stride = stride;
    // GL records buffer, offset and stride in the attribute pointers, so a changed slot means the
    // vertex layout must be applied again, even if the layout handle is the same.
    _pendingMask |= PM_VERTLAYOUT;
}

void RenderDevice::setVertexLayout(uint32_t vlObj) {
    _newVertLayout = vlObj;
    // Compared with the layout last committed, not the last one requested: switching away and back
    // between two draws needs no new work from this setter.
    if (vlObj != _prevVertLayout) _pendingMask |= PM_VERTLAYOUT;
}

void RenderDevice::setTexture(uint32_t slot, uint32_t texObj, uint32_t samplerState) {
    if (slot >= MaxSlots) {
        Modules::log().writeError("Texture slot %u out of range", slot);
        return;
    }
    RDITexSlot& s = _texSlots[slot];
    if (s.texObj == texObj && s.samplerState == samplerState) return;
    s.texObj = texObj;
    s.samplerState = samplerState;
    // Texture changes are tracked per slot in this separate mask. No bit in _pendingMask is
    // raised, so commitStates reaches them through other bits that are still set there.
    _textureSlotMask |= 1u << slot;
}

void RenderDevice::setFillMode(int fillMode) {
    // The code is cut to one bit so that it cannot disturb the cull field next to it.
    _newRasterState = (_newRasterState & ~kRasterFillMode) | (static_cast<uint32_t>(fillMode) & 1u);
    _pendingMask |= PM_RENDERSTATES;
}

void RenderDevice::setCullMode(int cullMode) {
    // The old cull code is cleared before the new one is merged in. Code 2, for example, is stored
    // as 2 << 1 = 4.
    _newRasterState =
        (_newRasterState & ~kRasterCullMask) | ((static_cast<uint32_t>(cullMode) & 3u) << kRasterCullShift);
    _pendingMask |= PM_RENDERSTATES;
}

void RenderDevice::setScissorTest(bool enabled) {
    _newRasterState = enabled ? (_newRasterState | kRasterScissor) : (_newRasterState & ~kRasterScissor);
    _pendingMask |= PM_RENDERSTATES;
}

void RenderDevice::setColorWriteMask(bool enabled) {
    _newRasterState = enabled ? (_newRasterState | kRasterColorWrite) : (_newRasterState & ~kRasterColorWrite);
    _pendingMask |= PM_RENDERSTATES;
}

void RenderDevice::setAlphaToCoverage(bool enabled) {
    _newBlendState = enabled ? (_newBlendState | kBlendAlphaToCoverage) : (_newBlendState & ~kBlendAlphaToCoverage);
    _pendingMask |= PM_RENDERSTATES;
}

void RenderDevice::setBlendMode(bool enabled, int srcBlendFunc, int destBlendFunc) {
    // The same pair serves colour and alpha, which lets applyRenderStates use the shorter
    // BlendFunc call.
    setBlendModeSeparate(enabled, srcBlendFunc, destBlendFunc, srcBlendFunc, destBlendFunc);
}

void RenderDevice::setBlendModeSeparate(bool enabled, int srcBlendFunc, int destBlendFunc, int srcAlphaBlendFunc,
                                        int destAlphaBlendFunc) {
    // Starts from the current word to keep the alpha-to-coverage bit. With blending on, source
    // code 3 and destination code 4 for both pairs, the added bits are 0x2 | 0xC | 0x100 | 0xC00 |
    // 0x10000 = 0x10D0E.
    uint32_t word = _newBlendState & ~(kBlendEnable | kBlendFactorsMask);
    if (enabled) word |= kBlendEnable;
    word |= factorCode(srcBlendFunc) << kBlendSrcShift;
    word |= factorCode(destBlendFunc) << kBlendDstShift;
    word |= factorCode(srcAlphaBlendFunc) << kBlendSrcAlphaShift;
    word |= factorCode(destAlphaBlendFunc) << kBlendDstAlphaShift;
    _newBlendState = word;
    _pendingMask |= PM_RENDERSTATES;
}

void RenderDevice::setDepthMask(bool enabled) {
    _newDepthState = enabled ? (_newDepthState | kDepthWrite) : (_newDepthState & ~kDepthWrite);
    _pendingMask |= PM_RENDERSTATES;
}

void RenderDevice::setDepthTest(bool enabled) {
    _newDepthState = enabled ? (_newDepthState | kDepthTest) : (_newDepthState & ~kDepthTest);
    _pendingMask |= PM_RENDERSTATES;
}

void RenderDevice::setDepthFunc(int func) {
    // The mask keeps the code within its four bits; code 3 ends up as 3 << 2 = 12.
    _newDepthState = (_newDepthState & ~kDepthFuncMask) | ((static_cast<uint32_t>(func) & 0xFu) << kDepthFuncShift);
    _pendingMask |= PM_RENDERSTATES;
}

// ---------------------------------------------------------------------------
// Applying
// ---------------------------------------------------------------------------

void RenderDevice::applyRenderStates() {
    // Each of the three words is compared with the one last sent to GL, and a difference sends the
    // settings of that whole group. Setting a state and restoring it before the commit therefore
    // causes no GL calls.
    if (_newRasterState != _curRasterState) {
        const uint32_t cull = (_newRasterState & kRasterCullMask) >> kRasterCullShift;
        if (cull == RDICullMode::RS_CULL_BACK) {
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(GL_BACK);
        } else if (cull == RDICullMode::RS_CULL_FRONT) {
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(GL_FRONT);
        } else {
            gl.Disable(GL_CULL_FACE);
        }
        if (_newRasterState & kRasterScissor) {
            gl.Enable(GL_SCISSOR_TEST);
        } else {
            gl.Disable(GL_SCISSOR_TEST);
        }
        const GLboolean write = (_newRasterState & kRasterColorWrite) ? GL_TRUE : GL_FALSE;
        // One flag drives all four channels; separate channel masks are not supported by the state
        // word.
        gl.ColorMask(write, write, write, write);
        _curRasterState = _newRasterState;
    }

    if (_newBlendState != _curBlendState) {
        if (_newBlendState & kBlendAlphaToCoverage) {
            gl.Enable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        } else {
            gl.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        }
        // Factors are not sent while blending is off. Turning it on later changes the word, so
        // they are sent then.
        if (!(_newBlendState & kBlendEnable)) {
            gl.Disable(GL_BLEND);
        } else {
            gl.Enable(GL_BLEND);
            // Each pair is two adjacent 4-bit codes read as one byte. For the word 0x10D0E both
            // shifts give 0x43, so the pairs match and BlendFunc is enough.
            const uint32_t colorPair = (_newBlendState >> kBlendSrcShift) & 0xFF;
            const uint32_t alphaPair = (_newBlendState >> kBlendSrcAlphaShift) & 0xFF;
            const GLenum src = blendFactor(_newBlendState >> kBlendSrcShift);
            const GLenum dst = blendFactor(_newBlendState >> kBlendDstShift);
            if (colorPair == alphaPair) {
                gl.BlendFunc(src, dst);
            } else {
                gl.BlendFuncSeparate(src, dst, blendFactor(_newBlendState >> kBlendSrcAlphaShift),
                                     blendFactor(_newBlendState >> kBlendDstAlphaShift));
            }
        }
        _curBlendState = _newBlendState;
    }

    if (_newDepthState != _curDepthState) {
        gl.DepthMask((_newDepthState & kDepthWrite) ? GL_TRUE : GL_FALSE);
        // The compare function is skipped while the test is off. Enabling the test changes the
        // word, which brings the code back here to send it.
        if (_newDepthState & kDepthTest) {
            gl.Enable(GL_DEPTH_TEST);
            gl.DepthFunc(depthFunc((_newDepthState & kDepthFuncMask) >> kDepthFuncShift));
        } else {
            gl.Disable(GL_DEPTH_TEST);
        }
        _curDepthState = _newDepthState;
    }
}

// Works on the texture bound to the active unit and reads the wanted state from
// tex.appliedSamplerState, so the caller must bind the texture and store the new state first.
void RenderDevice::applySamplerState(RDITexture& tex) {
    const uint32_t state = tex.appliedSamplerState;
    const GLenum target = static_cast<GLenum>(tex.target);
    GLenum minFilter, magFilter;
    switch (state & RDISamplerState::FILTER_MASK) {
        case RDISamplerState::FILTER_TRILINEAR:
            magFilter = GL_LINEAR;
            // A mipmap filter on a texture without its mip levels would make it incomplete in GL,
            // and it would sample as black. Textures without mipmaps therefore get the plain
            // filter.
            minFilter = tex.mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
            break;
        case RDISamplerState::FILTER_POINT:
            magFilter = GL_NEAREST;
            minFilter = tex.mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
            break;
        default:
            // Default is bilinear: linear within a level, but the nearest mip level is picked
            // instead of blending two.
            magFilter = GL_LINEAR;
            minFilter = tex.mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
            break;
    }
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));

    // The parameter exists only with the extension; setting it elsewhere would raise a GL error.
    if (glExt::EXT_texture_filter_anisotropic) {
        // The sampler field is an index here: code 3 asks for 8x. Codes 5 to 7 fall back to 1x,
        // which keeps eight codes within the table.
        static const float anisotropy[8] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 1.0f, 1.0f, 1.0f};
        gl.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                         anisotropy[(state & RDISamplerState::ANISO_MASK) >> RDISamplerState::ANISO_START]);
    }

    // Code 1 repeats; any other code clamps to the edge.
    const auto wrap = [](uint32_t code) { return static_cast<GLint>(code == 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE); };
    gl.TexParameteri(target, GL_TEXTURE_WRAP_S,
                     wrap((state & RDISamplerState::ADDRU_MASK) >> RDISamplerState::ADDRU_START));
    gl.TexParameteri(target, GL_TEXTURE_WRAP_T,
                     wrap((state & RDISamplerState::ADDRV_MASK) >> RDISamplerState::ADDRV_START));
    // The third wrap axis is valid only where 3D textures are supported.
    if (_caps.tex3DSupported) {
        gl.TexParameteri(target, GL_TEXTURE_WRAP_R_OES,
                         wrap((state & RDISamplerState::ADDRW_MASK) >> RDISamplerState::ADDRW_START));
    }

    if (glExt::EXT_shadow_samplers && !Modules::config().noShadowCompare) {
        if (state & RDISamplerState::COMP_LEQUAL) {
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_EXT, GL_COMPARE_REF_TO_TEXTURE_EXT);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_EXT, GL_LEQUAL);
        } else {
            // The compare mode stays with the texture object, so it has to be switched off
            // explicitly when the sampler state no longer asks for it.
            gl.TexParameteri(target, GL_TEXTURE_COMPARE_MODE_EXT, GL_NONE);
        }
    }
}

// Points the shader's attributes at the buffers in their slots and returns false if the layout
// cannot be drawn with. The enable calls come last, so an early failure leaves
// _activeVertexAttribsMask in step with GL.
bool RenderDevice::applyVertexLayout() {
    uint32_t newVertexAttribMask = 0;

    if (_newVertLayout != 0) {
        if (_newVertLayout > _numVertexLayouts) return false;
        const RDIShader* shader = _shaders.get(_curShaderId);
        if (shader == nullptr) return false;
        // Attribute locations differ between shaders, so each shader keeps its own table per
        // layout, indexed like _vertexLayouts by handle minus 1.
        const RDIInputLayout& inputLayout = shader->inputLayouts[_newVertLayout - 1];
        if (!inputLayout.valid) return false;

        const RDIVertexLayout& layout = _vertexLayouts[_newVertLayout - 1];
        for (uint32_t i = 0; i < layout.numAttribs; ++i) {
            const int8_t loc = inputLayout.attribLocations[i];
            // A negative location marks an attribute with no place in this shader; it is skipped
            // and its array ends up disabled.
            if (loc < 0) continue;
            const VertexLayoutAttrib& attrib = layout.attribs[i];
            const RDIVertBufSlot& slot = _vertBufSlots[attrib.vbSlot];
            // Without a buffer the attribute array stays off: the shader reads the constant value.
            if (slot.vbObj == 0) continue;
            const RDIBuffer* buf = _buffers.get(slot.vbObj);
            // A destroyed buffer, or one whose GL object died with a lost context, is never drawn from.
            if (buf == nullptr || (buf->glName == 0 && buf->clientData == nullptr)) return false;

            const GLboolean normalized = attrib.type == RDIVertexType::UBYTE_NORMALIZED ? GL_TRUE : GL_FALSE;
            // The slot's offset picks the start within the buffer and the attribute's offset the
            // place within a vertex: 64 and 16 give byte 80.
            const uintptr_t offset = static_cast<uintptr_t>(slot.offset) + attrib.offset;
            if (buf->glName != 0) {
                gl.BindBuffer(GL_ARRAY_BUFFER, buf->glName);
                gl.VertexAttribPointer(static_cast<GLuint>(loc), static_cast<GLint>(attrib.size),
                                       glVertexType(attrib.type), normalized, static_cast<GLsizei>(slot.stride),
                                       reinterpret_cast<const void*>(offset));
            } else {
                // For vertex data in client memory, GL takes the last argument as a real address
                // only while no array buffer is bound. With one bound it would be read as an
                // offset.
                gl.BindBuffer(GL_ARRAY_BUFFER, 0);
                gl.VertexAttribPointer(static_cast<GLuint>(loc), static_cast<GLint>(attrib.size),
                                       glVertexType(attrib.type), normalized, static_cast<GLsizei>(slot.stride),
                                       buf->clientData + offset);
            }
            newVertexAttribMask |= 1u << loc;
        }
    }

    // Compares the wanted arrays with the enabled ones bit by bit and touches only those that
    // differ. Layout 0 leaves the wanted mask empty, so it disables everything that was on.
    for (uint32_t i = 0; i < _maxVertexAttribs; ++i) {
        const uint32_t bit = 1u << i;
        if ((newVertexAttribMask & bit) == (_activeVertexAttribsMask & bit)) continue;
        if (newVertexAttribMask & bit) {
            gl.EnableVertexAttribArray(i);
        } else {
            gl.DisableVertexAttribArray(i);
        }
    }
    _activeVertexAttribsMask = newVertexAttribMask;
    return true;
}

// Applies the pending groups selected by filter and clears their bits as it goes; bits outside the
// filter wait for a later commit. False means the vertex layout could not be applied, and the draw
// must be skipped.
bool RenderDevice::commitStates(uint32_t filter) {
    const uint32_t mask = _pendingMask & filter;
    if (mask == 0) return true;

    if (mask & PM_VIEWPORT) {
        gl.Viewport(_vpState[0], _vpState[1], _vpState[2], _vpState[3]);
        _pendingMask &= ~PM_VIEWPORT;
    }
    if (mask & PM_RENDERSTATES) {
        applyRenderStates();
        _pendingMask &= ~PM_RENDERSTATES;
    }
    if (mask & PM_SCISSOR) {
        gl.Scissor(_scState[0], _scState[1], _scState[2], _scState[3]);
        _pendingMask &= ~PM_SCISSOR;
    }
    if ((mask & PM_INDEXBUF) && _newIndexBuf != _curIndexBuf) {
        const RDIBuffer* buf = _buffers.get(_newIndexBuf);
        // An unknown handle, or a buffer kept in client memory, binds 0. drawIndexed checks for
        // that case before it draws.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf != nullptr ? buf->glName : 0);
        _curIndexBuf = _newIndexBuf;
        _pendingMask &= ~PM_INDEXBUF;
    }

    // This block depends on the slot mask, not on the filter, so any commit that gets past the
    // early return also binds waiting textures.
    if (_textureSlotMask != 0) {
        for (uint32_t i = 0; i < _caps.textureUnits && _textureSlotMask != 0; ++i) {
            const uint32_t bit = 1u << i;
            if (!(_textureSlotMask & bit)) continue;
            gl.ActiveTexture(GL_TEXTURE0 + i);
            const RDITexSlot& slot = _texSlots[i];
            RDITexture* tex = _textures.get(slot.texObj);
            if (tex != nullptr) {
                // Remembers that this unit has held a texture. setRenderBuffer and resetStates use
                // the mask to unbind just those units.
                _texUnitsInUse |= bit;
                gl.BindTexture(static_cast<GLenum>(tex->target), tex->glName);
                // Filter and wrap settings belong to the texture object, so the cache compares per
                // texture, not per unit. The state is stored first because applySamplerState reads
                // it from there.
                if (tex->appliedSamplerState != slot.samplerState) {
                    tex->appliedSamplerState = slot.samplerState;
                    applySamplerState(*tex);
                }
            } else {
                // Which target the unit's previous texture used is not recorded, so every target
                // the device uses is unbound.
                gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
                if (_caps.tex3DSupported) gl.BindTexture(GL_TEXTURE_3D_OES, 0);
                gl.BindTexture(GL_TEXTURE_2D, 0);
            }
            _textureSlotMask &= ~bit;
        }
        // Drops bits for slots beyond the available texture units, which the loop never visits.
        _textureSlotMask = 0;
    }

    if (mask & PM_VERTLAYOUT) {
        // On failure the pending bit stays set, so the layout is tried again at the next commit,
        // perhaps with a different shader or buffer.
        if (!applyVertexLayout()) return false;
        _prevVertLayout = _newVertLayout;
        _prevShaderId = _curShaderId;
        _pendingMask &= ~PM_VERTLAYOUT;
    }
    return true;
}

// Forces GL into a known state after other code may have changed it: the "current" values are made
// to differ from the wanted ones, then everything is committed.
void RenderDevice::resetStates() {
    // 1 is just a value different from the wanted 0; without the difference commitStates would
    // skip the bind.
    _curIndexBuf = 1;
    _newIndexBuf = 0;
    _newVertLayout = 0;
    _prevVertLayout = 1;
    // No setter can produce all ones, so each of the three words counts as changed and is sent in
    // full.
    _curRasterState = _curBlendState = _curDepthState = 0xFFFFFFFFu;
    _newRasterState = kRasterColorWrite;
    _newBlendState = 0;
    _newDepthState = 0;
    for (uint32_t i = 0; i < _caps.textureUnits; ++i) {
        _texSlots[i].texObj = 0;
        _texSlots[i].samplerState = 0;
    }
    // Raises every bit, including ones commitStates never clears. Those leftover bits let a later
    // unfiltered commit reach the texture block when nothing but a texture has changed.
    _pendingMask = 0xFFFFFFFFu;
    // Units that have held a texture, or whose content is unknown, are unbound; the rest are left
    // alone.
    _textureSlotMask = _texUnitsInUse | _texUnitsUnknown;
    _texUnitsUnknown = 0;
    // Claims that all arrays are enabled, so the commit below, with layout 0, disables each one
    // explicitly.
    _activeVertexAttribsMask = 0xFFFFFFFFu;
    commitStates();

    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);
    _curRendBuf = 0;
}

void RenderDevice::beginRendering() {
    // With a render target bound the current binding is not the window's.
    if (_rendBufs.get(_curRendBuf) == nullptr) {
        // The window's framebuffer is not name 0 on every platform, so its name is read from GL.
        // This must happen before resetStates, which binds _defaultFBO.
        GLint value = 0;
        gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
        _defaultFBO = static_cast<uint32_t>(value);
    }
    resetStates();
}

void RenderDevice::setRenderBuffer(uint32_t rbObj, int /*unused*/) {
    // The old target is resolved before _curRendBuf changes, while its handle is still known.
    if (_curRendBuf != 0) resolveRenderBuffer(_curRendBuf);

    const RDIRenderBuffer* rb = rbObj != 0 ? _rendBufs.get(rbObj) : nullptr;
    if (rbObj != 0 && (rb == nullptr || rb->framebuffer == 0)) {
        Modules::log().writeError("Render buffer %u has no framebuffer: drawing to the window", rbObj);
        rb = nullptr;
        rbObj = 0;
    }
    _curRendBuf = rbObj;

    if (rb != nullptr) {
        // No texture of the target stays bound while it is drawn into (the
        // device binds its textures only on units in use).
        for (uint32_t i = 0; i < _caps.textureUnits; ++i) {
            if (!(_texUnitsInUse & (1u << i))) continue;
            _texSlots[i].texObj = 0;
            _texSlots[i].samplerState = 0;
            _textureSlotMask |= 1u << i;
        }
        // The unbinding must reach GL before drawing into the target starts, since sampling a
        // texture that is also being rendered to gives undefined results.
        commitStates(PM_TEXTURES);
        // With multisampling, drawing goes to the multisample framebuffer; resolveRenderBuffer is
        // called for the target when another one is set.
        gl.BindFramebuffer(GL_FRAMEBUFFER, rb->msFramebuffer != 0 ? rb->msFramebuffer : rb->framebuffer);
        _fbWidth = static_cast<int>(rb->width);
        _fbHeight = static_cast<int>(rb->height);
    } else {
        GLint value = 0;
        gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
        if (static_cast<uint32_t>(value) != _defaultFBO) gl.BindFramebuffer(GL_FRAMEBUFFER, _defaultFBO);
        // The window's size is taken from the far corner of the wanted viewport: x 10 and width
        // 1270 give 1280.
        _fbWidth = _vpState[0] + _vpState[2];
        _fbHeight = _vpState[1] + _vpState[3];
    }
}

// ---------------------------------------------------------------------------
// Clear, discard, draw
// ---------------------------------------------------------------------------

void RenderDevice::clear(uint32_t flags, const float* colorRGBA, float depth) {
    // A target without a depth attachment has nothing to clear, so the flag is dropped; if depth
    // was all that was asked for, the call ends without touching GL.
    if (_curRendBuf != 0 && (flags & CLR_DEPTH)) {
        const RDIRenderBuffer* rb = _rendBufs.get(_curRendBuf);
        if (rb == nullptr || (rb->depthTexture == 0 && rb->depthRenderbuffer == 0)) flags &= ~CLR_DEPTH;
    }
    GLbitfield mask = 0;
    if (flags & CLR_DEPTH) {
        gl.ClearDepthf(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    // Any of the four colour flags leads to the same single colour clear; the targets cannot be
    // cleared separately.
    if (flags & (CLR_COLOR_RT0 | CLR_COLOR_RT1 | CLR_COLOR_RT2 | CLR_COLOR_RT3)) {
        if (colorRGBA != nullptr) {
            gl.ClearColor(colorRGBA[0], colorRGBA[1], colorRGBA[2], colorRGBA[3]);
        } else {
            gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        }
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (mask == 0) return;
    // glClear obeys the scissor test, the colour mask and the depth mask, so these must be up to
    // date first. Depth is cleared only if depth writes are enabled at this point.
    commitStates(PM_VIEWPORT | PM_SCISSOR | PM_RENDERSTATES);
    gl.Clear(mask);
}

void RenderDevice::discard(bool color, bool depth, bool stencil) {
    // Discarding merely tells the driver that the contents need not be kept, so doing nothing is a
    // valid fallback without the extension.
    if (!glExt::EXT_discard_framebuffer || h3dGL::glDiscardFramebufferEXT == nullptr) return;
    GLenum attachments[3];
    GLsizei count = 0;
    if (color) attachments[count++] = GL_COLOR_ATTACHMENT0;
    if (depth) attachments[count++] = GL_DEPTH_ATTACHMENT;
    if (stencil) attachments[count++] = GL_STENCIL_ATTACHMENT;
    if (count > 0) h3dGL::glDiscardFramebufferEXT(GL_FRAMEBUFFER, count, attachments);
}

void RenderDevice::draw(int primType, uint32_t firstVert, uint32_t numVerts) {
    // A failed commit means the attributes do not match the shader and buffers, so the draw is
    // dropped.
    if (!commitStates()) return;
    gl.DrawArrays(static_cast<GLenum>(primType), static_cast<GLint>(firstVert), static_cast<GLsizei>(numVerts));
}

void RenderDevice::drawIndexed(int primType, uint32_t firstIndex, uint32_t numIndices, uint32_t /*firstVert*/,
                               uint32_t /*numVerts*/) {
    if (!commitStates()) return;
    // Without a live GL index buffer the offset would be read as a client pointer.
    const RDIBuffer* buf = _buffers.get(_curIndexBuf);
    if (buf == nullptr || buf->glName == 0) return;
    // GL wants a byte offset into the index buffer: first index 6 is byte 12 with 16-bit indices
    // and byte 24 with 32-bit ones.
    const uintptr_t offset = static_cast<uintptr_t>(firstIndex) * (_indexFormat == RDIIndexFormat::IDXFMT_16 ? 2u : 4u);
    gl.DrawElements(static_cast<GLenum>(primType), static_cast<GLsizei>(numIndices), _indexFormat,
                    reinterpret_cast<const void*>(offset));
}

}  // namespace Heron3D
