// The LZMA adapter of the data packages: one-shot decoding of a raw LZMA
// stream (no header) with the 5-byte properties of the LZMA SDK's form.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Decodes src into exactly dstLen bytes and stops there: 0 when the
// destination was filled, -1 otherwise (bad properties, corrupt or short stream).
int LzmaDecompress(const unsigned char* src, int srcLen, unsigned char* dst, int dstLen, const unsigned char* props,
                   int propsSize);
// Releases with the C allocator.
void LzmaFree(void* p);

#ifdef __cplusplus
}
#endif
