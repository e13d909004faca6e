// Small helpers of the renderer that the device and the texture code share:
// the byte size of one texture level, the renderer's scratch block and the
// millisecond clock.
#pragma once

#include <cstdint>

namespace Heron3D {

// Byte size of one mip level of a texture of the given format
// (Heron3D::TextureFormats::List); 0 for depth and unknown formats.
// Block-compressed formats count partial blocks as whole ones.
int calcTextureSize(int format, int width, int height, int depth);

// The number of mip levels below level 0 of a full chain: the integer part
// of log2 of the larger side, counted exactly (8192 gives 13); 0 for sizes below 2.
int calcMipCount(int width, int height);

// A scratch block of at least `size` bytes, 16-byte aligned. The block is
// reused (and so overwritten) by the next call; it only grows.
uint8_t* useScratchBuf(uint32_t size);
// Frees the scratch block (the renderer does this when it is destroyed).
void releaseScratchBuf();

// Time of day in milliseconds: seconds x 1000 + microseconds / 1000.
double getTimeMS();

}  // namespace Heron3D
