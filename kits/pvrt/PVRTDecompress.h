// Software decoders for GPU-compressed textures the device cannot sample: PVRTC1 (2 and 4 bits per
// texel) and ETC1, expanded to RGBA8 one mip level at a time.
//
// Output is xDim x yDim RGBA8 texels, rows in the order of the compressed data. Levels smaller than a
// format's block minimum (PVRTC: 2x2 blocks, i.e. 16x8 texels at 2 bpp and 8x8 at 4 bpp; ETC1: one 4x4
// block) are decoded padded and cropped: nothing is ever written past xDim * yDim * 4 bytes.
// The source must hold the bytes that the matching ...DataSize function gives.
#pragma once

#include <cstdint>

// Bytes of PVRTC1 data that PVRTDecompressPVRTC reads for an image of xDim x yDim: sizes rounded up
// to powers of two, at least 2x2 blocks of 8 bytes (blocks of 8x4 texels at 2 bpp, 4x4 at 4 bpp).
// 0 for sizes below 1.
uint32_t PVRTGetPVRTCDataSize(int do2bitMode, int xDim, int yDim);

// Expands PVRTC1 data (64-bit little-endian blocks in Morton order: modulation word, then colour word)
// into RGBA8. `do2bitMode` non-zero selects 2 bpp. Returns the bytes read from `compressedData`, or 0
// (nothing written) for a null pointer or a size below 1.
uint32_t PVRTDecompressPVRTC(const void* compressedData, int do2bitMode, int xDim, int yDim, uint8_t* resultImage);

// Bytes of ETC1 data for an image of xDim x yDim: 8 bytes per 4x4 block, blocks rounded up.
uint32_t PVRTGetETCDataSize(uint32_t xDim, uint32_t yDim);

// Expands ETC1 data (8-byte big-endian blocks in rows) into RGBA8, alpha 255. `mode` must be 0 (RGBA8
// output; no other output layout is offered). Returns the bytes read, or 0 (nothing written) for a
// null pointer, a size of 0 or another mode.
uint32_t PVRTDecompressETC(const void* srcData, uint32_t xDim, uint32_t yDim, void* destData, int mode);
