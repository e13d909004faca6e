// Host-only controls of the asset layer, for tests and tools (there is no
// such thing on a phone).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The most bytes one AAsset_read delivers (0 restores the default of 4,000).
void AAssetHost_setReadChunk(size_t bytes);

#ifdef __cplusplus
}
#endif
