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
class cHttpRequest;
class cLowFile;

struct ePackageMode {
    enum Enum {
        Stream = 0,    // entries are read from the opened source on demand
        Memory = 1,    // the whole file is read into memory first
        Download = 2,  // fetched over HTTP first: "data.opk" from the host the package is named after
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
    static constexpr unsigned kPropertiesSize = 5;

    // Download mode: name is the host ("name", "name:port", "http://name:port");
    // the package has no source and is not loaded until the download has
    // completed on the main thread (needs the engine object). A failed
    // download leaves it loaded without entries.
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

    // Completion handler of download mode, on the main thread: a response of
    // status 200 becomes the source and its header is read; the package is
    // loaded in any case.
    void onPackageDowloaded(cHttpRequest* request);

    // Seconds a download may take, counted in frame time (the client also
    // gets it as its connection time-out); after it the package is loaded
    // without entries. 0 for none. Read when a package is constructed.
    static constexpr float kDefaultDownloadTimeout = 30.0f;
    static void setDownloadTimeout(float seconds);
    static float getDownloadTimeout();

    const std::string& getName() const { return mName; }
    bool isLoaded() const { return mLoaded; }
    const std::map<std::string, sFileInfo>& getEntries() const { return mEntries; }

private:
    struct sDownload;

    bool readHeader();
    void startDownload();

    std::string mName;
    cLowFile* mFile = nullptr;  // owned; null until available
    bool mLoaded = false;
    uint8_t mProperties[kPropertiesSize] = {};
    std::map<std::string, sFileInfo> mEntries;
    uint32_t mMask;
    uint32_t mMaxUnpackedSize;
    int64_t mSourceSize = 0;
    sDownload* mDownload = nullptr;  // the download under way, told when the package goes first
};

}  // namespace Orvo
