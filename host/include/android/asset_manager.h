// The NDK asset manager as the library sees it on a phone (libandroid):
// read-only access to the files packed in the application package.
// On Linux this is our own small layer in host/android over a directory that
// plays the package's assets (see asset_manager_jni.h for how it is found).
#pragma once

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AAssetManager AAssetManager;
typedef struct AAsset AAsset;

enum {
    AASSET_MODE_UNKNOWN = 0,
    AASSET_MODE_RANDOM = 1,
    AASSET_MODE_STREAMING = 2,
    AASSET_MODE_BUFFER = 3,
};

// Opens an asset by relative, case-sensitive name; null when there is no such
// file (directories are not assets).
AAsset* AAssetManager_open(AAssetManager* mgr, const char* filename, int mode);

// Reads at most count bytes: the number read, 0 at the end, negative on error.
// Like a compressed asset on a phone it may deliver fewer bytes than asked
// for before the end: callers loop.
int AAsset_read(AAsset* asset, void* buf, size_t count);

// Moves the read position (whence SEEK_SET, SEEK_CUR or SEEK_END); the new
// position, or -1 when it would leave the asset.
off_t AAsset_seek(AAsset* asset, off_t offset, int whence);

off_t AAsset_getLength(AAsset* asset);
off_t AAsset_getRemainingLength(AAsset* asset);
void AAsset_close(AAsset* asset);

#ifdef __cplusplus
}
#endif
