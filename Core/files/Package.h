// A data package ("data.opk"): an archive of whole entries, each stored plain
// or LZMA-packed, with its header, table and the first words of each entry
// masked. The table is read once; entries are served to the file manager on
// demand. Read-only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Orvo {

class cFile;
class cLowFile;

struct ePackageMode {
    enum Enum {
        Stream = 0,    // entries are read from the opened source on demand
        Memory = 1,    // the whole file is read into memory first
        Download = 2,  // fetched over HTTP first (not available yet: see the constructor)
    };
};

class cPackage {
public:
    struct sFileInfo {
        uint32_t size = 0;    // bytes stored in the package
        uint32_t offset = 0;  // absolute position of the stored bytes
        uint8_t flags = 0;    // bit 7: LZMA-packed
    };
    static const uint8_t kFlagPacked = 0x80;
    static const unsigned kPropertiesSize = 5;

    cPackage(const char* name, ePackageMode::Enum mode);
    ~cPackage();
    cPackage(const cPackage&) = delete;
    cPackage& operator=(const cPackage&) = delete;

    // Reads magic, properties and table from the start of the source.
    void loadHeader();
    // 0: no source yet, or the name is unknown. 1: known; file has status 2
    // with the bytes, or status 0 when they could not be read or unpacked.
    int loadFile(cFile* file, const char* name);
    // Masks or unmasks a block in place with this package's masking word.
    void obfuscate(void* data, int size) const;
    // The same with any masking word: the first min(size / 4, 4) little-endian words.
    static void obfuscate(void* data, size_t size, uint32_t mask);

    const std::string& getName() const { return mName; }
    bool isLoaded() const { return mLoaded; }
    const std::map<std::string, sFileInfo>& getEntries() const { return mEntries; }

private:
    bool readHeader();

    std::string mName;
    cLowFile* mFile = nullptr;  // owned; null until available
    bool mLoaded = false;
    uint8_t mProperties[kPropertiesSize] = {};
    std::map<std::string, sFileInfo> mEntries;
    uint32_t mMask;
    uint32_t mMaxUnpackedSize;
    int64_t mSourceSize = 0;
};

}  // namespace Orvo
