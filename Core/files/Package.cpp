/*
 * Opens an archive by one of three routes, each of which puts a cLowFile in mFile, and reads its
 * header and table into a map of names. loadFile then looks a name up there, reads the stored
 * bytes, unmasks them, unpacks them if flagged and fills the caller's cFile. It relies on
 * mProperties, mSourceSize and mEntries as the header pass left them, so that pass must come
 * first. In download mode a separate object links the HTTP request to the package; the two point
 * at each other, and the link is cut by whichever of completion, time-out or destruction comes
 * first.
 */
#include "Core/files/Package.h"

#include "Core/GameEngine.h"
#include "Core/SmartPtr.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/File.h"
#include "Core/files/FileSettings.h"
#include "Core/files/LowFile.h"
#include "Core/files/Lzma.h"
#include "Core/loop/EventQueue.h"
#include "Core/network/HttpRequest.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Orvo {

namespace {

const unsigned kMagicSize = 4;
const unsigned kPropertiesOffset = 12;
const unsigned kTableOffset = 21;  // after the table size word

// Assembled byte by byte, so the result depends neither on the host's byte order nor on alignment.
// The bytes 15 00 00 00 (hex) give 21.
uint32_t readLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void writeLE32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// A block from the C allocator with one zero byte after size bytes.
unsigned char* allocBlock(size_t size) {
    // The extra byte is not counted in any size passed on: a block of 5 takes 6 bytes, with the
    // zero at index 5. A size of 0 still allocates, so null means only that memory ran out.
    // Release with std::free.
    unsigned char* p = static_cast<unsigned char*>(std::malloc(size + 1));
    if (p) p[size] = 0;
    return p;
}

// Shared by all packages. startDownload reads it, so a change affects only downloads started
// later.
float gDownloadTimeout = cPackage::kDefaultDownloadTimeout;

}  // namespace

// The completion handler's object: it outlives a package that is destroyed
// while its download is under way, and then delivers nothing. It also ends
// the wait when the time-out has passed on the main thread's clock, so that
// a server that stops answering leaves a loaded package without entries.
struct cPackage::sDownload : public cWeakPtrBase {
    // Null once the package is destroyed or the time-out has passed; both handlers check it before
    // touching the package.
    cPackage* package = nullptr;

    void onDone(cHttpRequest* request) {
        if (package) {
            package->mDownload = nullptr;
            package->onPackageDowloaded(request);
        }
        // The object ends here and not in onTimeout, because the request still holds a delegate to
        // it until completion.
        delete this;
    }

    void onTimeout(float) {
        if (!package) return;
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: the download of %s timed out",
                             package->mName.c_str());
        package->mDownload = nullptr;
        package->mLoaded = true;
        package = nullptr;
    }
};

void cPackage::setDownloadTimeout(float seconds) {
    // NaN, infinities and negative values all become 0, for which startDownload schedules no
    // time-out call.
    gDownloadTimeout = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

float cPackage::getDownloadTimeout() { return gDownloadTimeout; }

cPackage::cPackage(const char* name, ePackageMode::Enum mode)
    : mName(name ? name : ""), mMask(fileSettings().packageMask), mMaxUnpackedSize(fileSettings().maxUnpackedSize) {
    switch (mode) {
        case ePackageMode::Stream: {
            mFile = new cLowFile(mName.c_str());
            // A source that does not open leaves mFile null: loadHeader then finds nothing to read
            // and loadFile returns 0 for every name.
            if (!mFile->IsValid()) {
                delete mFile;
                mFile = nullptr;
            }
            break;
        }
        case ePackageMode::Memory: {
            cLowFile source(mName.c_str());
            if (source.IsValid()) {
                int size = source.GetSize();
                // A negative size yields no block and so ends in the same error branch as a failed
                // allocation or read; freeing null there does nothing.
                unsigned char* block = size >= 0 ? allocBlock(static_cast<size_t>(size)) : nullptr;
                if (block && source.Seek(0) && source.Read(block, size)) {
                    mFile = new cLowFile(block, size);
                } else {
                    std::free(block);
                    cLogger::logInternal(eLogSeverity::AssetError, "cPackage: cannot read %s", mName.c_str());
                }
            }
            break;
        }
        case ePackageMode::Download:
            startDownload();
            // Leaves before loadHeader and mLoaded, since there is no source yet; the download's
            // outcome sets both.
            return;
        default:
            cLogger::logInternal(eLogSeverity::CodeError, "cPackage: unknown mode %d for %s", static_cast<int>(mode),
                                 mName.c_str());
            break;
    }
    loadHeader();
    // Set even when the header was rejected: loaded means that nothing more will come, not that
    // there are entries.
    mLoaded = true;
}

cPackage::~cPackage() {
    // The download object is not deleted here, as its request may still call it; with the pointer
    // cleared it delivers nothing and deletes itself on completion.
    if (mDownload) mDownload->package = nullptr;
    delete mFile;
}

void cPackage::startDownload() {
    cHttpRequest* request = new cHttpRequest();
    sDownload* download = new sDownload();
    download->package = this;
    if (!request->setURL(mName.c_str(), "data.opk", 0, eHttpRequestMethod::Get) ||
        !request->sendAsync(cHttpRequest::DoneDelegate(download, &sDownload::onDone), gDownloadTimeout)) {
        // The request stayed ours; nothing will come, so nothing may wait.
        delete request;
        delete download;
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: cannot download %s", mName.c_str());
        mLoaded = true;
        return;
    }
    mDownload = download;
    // Dropped unmade once the download object is gone.
    if (gDownloadTimeout > 0.0f && cGameEngine::getSingleton()) {
        // The queue fires once the gathered time exceeds the interval: at 0.5 s per processing, a
        // limit of 30 s is reached at the 61st, not the 60th.
        cGameEngine::getSingleton()->getFirstQueue().schedule(cEventQueue::Call(download, &sDownload::onTimeout), download,
                                                          gDownloadTimeout, true);
    }
}

void cPackage::onPackageDowloaded(cHttpRequest* request) {
    if (mLoaded || !request) return;
    // Set before the checks, so that every early return below leaves the package loaded without
    // entries, and a repeated call does nothing.
    mLoaded = true;
    const int status = request->getResponseStatus();
    if (status != 200) {
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: cannot download %s: status %d", mName.c_str(),
                             status);
        return;
    }
    const unsigned size = request->getResponseBodySize();
    if (size > static_cast<unsigned>(INT_MAX)) {
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: the download is too large", mName.c_str());
        return;
    }
    unsigned char* block = allocBlock(size);
    if (!block) {
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: no memory for the download", mName.c_str());
        return;
    }
    // An empty body is not copied; it becomes a source of 0 bytes, which readHeader rejects as too
    // short.
    if (size) std::memcpy(block, request->getResponseBody(), size);
    delete mFile;
    mFile = new cLowFile(block, static_cast<int>(size));
    loadHeader();
}

// XOR undoes itself, so one call masks and the next unmasks. Bytes beyond the last whole word, or
// beyond the first 16, stay as they are: with size 5 only bytes 0 to 3 change.
void cPackage::obfuscate(void* data, size_t size, uint32_t mask) {
    if (!data) return;
    unsigned char* p = static_cast<unsigned char*>(data);
    size_t words = size / 4;
    if (words > 4) words = 4;
    for (size_t k = 0; k < words; ++k) writeLE32(p + 4 * k, readLE32(p + 4 * k) ^ mask);
}

void cPackage::obfuscate(void* data, int size) const {
    // A negative size must stop here, since the cast would turn it into a huge one.
    if (size > 0) obfuscate(data, static_cast<size_t>(size), mMask);
}

void cPackage::loadHeader() {
    mEntries.clear();
    if (!mFile) return;
    // readHeader adds entries as it goes, so a table found cut short would otherwise leave its
    // first part in the map.
    if (!readHeader()) mEntries.clear();
}

bool cPackage::readHeader() {
    mSourceSize = mFile->GetSize();
    if (mSourceSize < 0 || !mFile->Seek(0)) return false;
    // Magic at 0, properties at 12 to 16, table size at 17 to 20, table from 21. Bytes 4 to 11 are
    // read but not examined.
    unsigned char head[kTableOffset];
    if (mSourceSize < static_cast<int64_t>(sizeof(head)) || !mFile->Read(head, sizeof(head))) return false;
    if (std::memcmp(head, "OPAK", kMagicSize) != 0) return false;
    std::memcpy(mProperties, head + kPropertiesOffset, kPropertiesSize);
    obfuscate(mProperties, static_cast<int>(kPropertiesSize));
    // Masking restarts with each block, so the size word is unmasked apart from the properties,
    // whose fifth byte is stored plain.
    obfuscate(head + kPropertiesOffset + kPropertiesSize, 4);
    const uint32_t tableSize = readLE32(head + kPropertiesOffset + kPropertiesSize);
    // The smallest table is the 4-byte unpacked size and one packed byte.
    if (tableSize < 5) return false;

    // The source holds at least 21 bytes here, so the difference is not negative: 100 bytes allow
    // a table of 79. This also bounds the allocation and keeps the int casts below in range.
    if (tableSize > mSourceSize - kTableOffset) {
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: the table runs past the end of the package",
                             mName.c_str());
        return false;
    }
    std::vector<unsigned char> block(tableSize);
    if (!mFile->Read(block.data(), static_cast<int>(tableSize))) {
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: cannot read the table", mName.c_str());
        return false;
    }
    obfuscate(block.data(), static_cast<int>(tableSize));
    const uint32_t unpackedSize = readLE32(block.data());
    if (unpackedSize < 4 || unpackedSize > mMaxUnpackedSize) {
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: unpacked table size %u out of range",
                             mName.c_str(), unpackedSize);
        return false;
    }
    std::vector<unsigned char> table(unpackedSize);
    if (LzmaDecompress(block.data() + 4, static_cast<int>(tableSize - 4), table.data(), static_cast<int>(unpackedSize),
                       mProperties, kPropertiesSize) != 0) {
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: cannot unpack the table", mName.c_str());
        return false;
    }

    // Entries: length, name, stored size, flags; offsets follow the table in order.
    const unsigned char* p = table.data();
    const unsigned char* end = p + unpackedSize;
    const uint32_t count = readLE32(p);
    p += 4;
    // Entries store no position; it is the running sum of the sizes before them. With a table of
    // 100 bytes the first entry lies at 121, and if it takes 50 bytes the next lies at 171.
    uint64_t offset = static_cast<uint64_t>(kTableOffset) + tableSize;
    bool pastEnd = false;
    bool cut = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (end - p < 4) {
            cut = true;
            break;
        }
        const uint32_t nameLength = readLE32(p);
        p += 4;
        // The 5 bytes are the size word and the flags. The sum is made in 64 bits because a name
        // length of 0xffffffff would wrap to 4 in 32 and pass.
        if (static_cast<uint64_t>(end - p) < static_cast<uint64_t>(nameLength) + 5) {
            cut = true;
            break;
        }
        std::string name(reinterpret_cast<const char*>(p), nameLength);
        p += nameLength;
        sFileInfo info;
        info.size = readLE32(p);
        info.flags = p[4];
        p += 5;
        // A position too large for the field is clamped, not wrapped, so that loadFile's bounds
        // check still refuses the entry.
        info.offset = offset > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(offset);
        // Only reported after the loop: entries that do fit stay usable, and loadFile checks each
        // one again.
        if (offset + info.size > static_cast<uint64_t>(mSourceSize)) pastEnd = true;
        offset += info.size;
        // With a duplicate name the later entry wins, though both move the offset on.
        mEntries[name] = info;
    }
    if (cut) {
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: the table is cut short", mName.c_str());
        return false;
    }
    if (pastEnd) {
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: entries run past the end of the package",
                             mName.c_str());
    }
    return true;
}

int cPackage::loadFile(cFile* file, const char* name) {
    if (!mFile || !file || !name) return 0;
    std::string key(name);
    // Folds ASCII letters only: "Gui/Main.PNG" is looked up as "gui/main.png". Table names are
    // kept as stored, so they match only when already in lower case.
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    auto it = mEntries.find(key);
    if (it == mEntries.end()) return 0;
    const sFileInfo& info = it->second;
    // From here the name is known. Emptying the file and marking it missing first lets every
    // failure below simply return 1.
    file->setData(nullptr, 0);
    file->setStatus(eFileStatus::Missing);

    // The stored bytes must lie inside the source: its size bounds the allocation.
    if (static_cast<uint64_t>(info.offset) + info.size > static_cast<uint64_t>(mSourceSize)) {
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: entry %s runs past the end of the package",
                             mName.c_str(), key.c_str());
        return 1;
    }
    unsigned char* stored = allocBlock(info.size);
    if (!stored || !mFile->Seek(static_cast<int>(info.offset)) || !mFile->Read(stored, static_cast<int>(info.size))) {
        std::free(stored);
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: cannot read entry %s", mName.c_str(),
                             key.c_str());
        return 1;
    }
    obfuscate(stored, static_cast<int>(info.size));

    if (!(info.flags & kFlagPacked)) {
        file->setData(stored, info.size);
        file->setStatus(eFileStatus::Loaded);
        return 1;
    }
    // Too short for the unpacked size word; without this check the length passed to the unpacker
    // would wrap.
    if (info.size < 4) {
        std::free(stored);
        return 1;
    }
    const uint32_t unpackedSize = readLE32(stored);
    if (unpackedSize > mMaxUnpackedSize) {
        std::free(stored);
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: entry %s: unpacked size %u out of range",
                             mName.c_str(), key.c_str(), unpackedSize);
        return 1;
    }
    unsigned char* unpacked = allocBlock(unpackedSize);
    const bool ok = unpacked && LzmaDecompress(stored + 4, static_cast<int>(info.size - 4), unpacked,
                                               static_cast<int>(unpackedSize), mProperties, kPropertiesSize) == 0;
    // The packed bytes are finished with whether or not unpacking worked, so they are freed before
    // the result is examined.
    std::free(stored);
    if (!ok) {
        std::free(unpacked);
        cLogger::logInternal(eLogSeverity::AssetError, "cPackage: %s: cannot unpack entry %s", mName.c_str(),
                             key.c_str());
        return 1;
    }
    file->setData(unpacked, unpackedSize);
    file->setStatus(eFileStatus::Loaded);
    return 1;
}

}  // namespace Orvo
