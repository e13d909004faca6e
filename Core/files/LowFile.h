// A minimal reader over one of three sources: an application asset, a
// standard C file, or a memory block it owns. The file manager and the data
// packages read through it.
#pragma once

#include <cstdio>
#include <string>

struct AAsset;

namespace Orvo {

class cLowFile {
public:
    // Stores the path and opens it: as an application asset first, then as a C file.
    explicit cLowFile(const char* path);
    // A memory file over a block from the C allocator; the low file owns it from now on.
    cLowFile(const void* data, int size);
    ~cLowFile();
    cLowFile(const cLowFile&) = delete;
    cLowFile& operator=(const cLowFile&) = delete;

    // Nothing when already open; else asset (random access), then C file "rb".
    void Open();
    void Close();
    bool IsValid() const { return mFile || mAsset || mMemory; }

    // Absolute position; a memory file clamps to 0..size. False when refused.
    bool Seek(int offset);
    // True only when all length bytes were read.
    bool Read(void* buffer, int length);
    int GetSize();
    int Tell();

    const std::string& getPath() const { return mPath; }

private:
    FILE* mFile = nullptr;
    AAsset* mAsset = nullptr;
    std::string mPath;
    unsigned char* mMemory = nullptr;  // owned
    int mMemorySize = 0;
    unsigned char* mCursor = nullptr;
};

}  // namespace Orvo
