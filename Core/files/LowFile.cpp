/*
 * Gives one read interface over an Android asset, a C stdio file or a heap block, and tests them
 * in that order in each operation. A path is opened at construction, so callers learn of failure
 * from IsValid() rather than from an error code. Each source keeps its own position, which Seek,
 * Read and Tell share; reads therefore depend on the calls made before them.
 */
#include "Core/files/LowFile.h"

#include "Core/files/FileManager.h"

#include <android/asset_manager.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Orvo {

cLowFile::cLowFile(const char* path) : mPath(path ? path : "") { Open(); }

// With null data or a size of zero or less the length becomes 0. The path stays empty, which makes
// Open() a no-op here.
cLowFile::cLowFile(const void* data, int size)
    : mMemory(static_cast<unsigned char*>(const_cast<void*>(data))), mMemorySize(data && size > 0 ? size : 0) {
    mCursor = mMemory;
}

cLowFile::~cLowFile() {
    Close();
    std::free(mMemory);
}

void cLowFile::Open() {
    if (mAsset || mFile || mPath.empty()) return;
    if (AAssetManager* assets = cFileManager::getAssetManager()) {
        mAsset = AAssetManager_open(assets, mPath.c_str(), AASSET_MODE_RANDOM);
        if (mAsset) return;
    }
    mFile = std::fopen(mPath.c_str(), "rb");
    if (!mFile) return;
    // A directory opens too, but is no file.
    struct stat st;
    if (fstat(fileno(mFile), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(mFile);
        mFile = nullptr;
    }
}

// Leaves the memory block alone, so a memory file still reads after Close(); only the destructor
// frees it. Nulling both handles makes repeated calls harmless and lets Open() work again.
void cLowFile::Close() {
    if (mAsset) AAsset_close(mAsset);
    mAsset = nullptr;
    if (mFile) std::fclose(mFile);
    mFile = nullptr;
}

bool cLowFile::Seek(int offset) {
    if (mAsset) return AAsset_seek(mAsset, offset, SEEK_SET) >= 0;
    if (mFile) return offset >= 0 && std::fseek(mFile, offset, SEEK_SET) == 0;
    if (mMemory) {
        if (offset < 0) offset = 0;
        if (offset > mMemorySize) offset = mMemorySize;
        mCursor = mMemory + offset;
        return true;
    }
    return false;
}

bool cLowFile::Read(void* buffer, int length) {
    if (length < 0 || (!buffer && length > 0)) return false;
    if (length == 0) return IsValid();
    if (mAsset) {
        // An asset may deliver fewer bytes per call than asked for: read until complete.
        unsigned char* p = static_cast<unsigned char*>(buffer);
        int left = length;
        while (left > 0) {
            int r = AAsset_read(mAsset, p, static_cast<size_t>(left));
            if (r <= 0) return false;
            p += r;
            left -= r;
        }
        return true;
    }
    if (mFile) return std::fread(buffer, 1, static_cast<size_t>(length), mFile) == static_cast<size_t>(length);
    if (mMemory) {
        // All or nothing: with 3 bytes left, a request for 4 fails and the cursor stays put.
        if (mMemory + mMemorySize - mCursor < length) return false;
        std::memcpy(buffer, mCursor, static_cast<size_t>(length));
        mCursor += length;
        return true;
    }
    return false;
}

int cLowFile::GetSize() {
    if (mAsset) {
        off_t n = AAsset_getLength(mAsset);
        return n > INT_MAX ? -1 : static_cast<int>(n);
    }
    if (mFile) {
        // The size is found by seeking to the end, so the caller's position is saved and put back.
        long here = std::ftell(mFile);
        if (here < 0 || std::fseek(mFile, 0, SEEK_END) != 0) return -1;
        long end = std::ftell(mFile);
        std::fseek(mFile, here, SEEK_SET);
        return (end < 0 || end > INT_MAX) ? -1 : static_cast<int>(end);
    }
    if (mMemory) return mMemorySize;
    return 0;
}

int cLowFile::Tell() {
    // The position is length minus remainder: 100 bytes with 30 left gives 70.
    if (mAsset) return static_cast<int>(AAsset_getLength(mAsset) - AAsset_getRemainingLength(mAsset));
    if (mFile) return static_cast<int>(std::ftell(mFile));
    if (mMemory) return static_cast<int>(mCursor - mMemory);
    return 0;
}

}  // namespace Orvo
