// A loaded file: its bytes, their count and how the load went. Always held by
// Orvo::shared_ptr<cFile>; the file manager's load never returns null.
#pragma once

#include "Core/SmartPtr.h"

#include <cstdint>

namespace Orvo {

struct eFileStatus {
    enum Enum {
        NotAttempted = -1,  // just constructed
        Missing = 0,        // missing or unreadable
        Loaded = 2,
    };
};

class cFile : public cSmartPtrBase {
public:
    cFile();
    ~cFile() override;
    cFile(const cFile&) = delete;
    cFile& operator=(const cFile&) = delete;

    // Frees the old block and takes ownership of data, a block from the C
    // allocator (malloc), holding size bytes. Blocks that the file manager and
    // the packages fill have one zero byte after the last one, not counted in
    // size, so text parsers may rely on a terminator.
    void setData(void* data, unsigned size);

    unsigned char* getData() const { return mData; }
    unsigned getSize() const { return mSize; }
    int32_t getStatus() const { return mStatus; }
    void setStatus(int32_t status) { mStatus = status; }
    bool isLoaded() const { return mStatus == eFileStatus::Loaded; }

private:
    unsigned char* mData = nullptr;  // owned; null when nothing was loaded
    unsigned mSize = 0;
    int32_t mStatus = eFileStatus::NotAttempted;
};

}  // namespace Orvo
