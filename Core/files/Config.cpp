/*
 * Holds floats, integers, strings and blobs under text keys and turns them into one file image: a
 * header with a save counter, the records, and a digest over both. serialize writes that form;
 * checkFile verifies digest and header, and readRecords parses only what has passed it. Saves go
 * in turn to the plain file name and to the name with "B" added, so the previous generation
 * survives while a new one is written. loadAsync picks the valid copy with the higher counter and
 * sets mSaveCounter and mSaveToAlternate, from which save carries on. Setters change memory only,
 * until save is called.
 */
#include "Core/files/Config.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/ChunkStream.h"
#include "Core/files/File.h"
#include "Core/files/FileManager.h"
#include "Core/files/FileSettings.h"
#include "Core/files/MD5.h"

#include <cstring>

namespace Orvo {

namespace {

const char kMagic[4] = {'2', 'C', 'F', 'G'};
const char kOldMagic[4] = {'O', 'C', 'F', 'G'};  // no counter word; read, never written
const char kFloatTag[4] = {'F', 'L', 'O', 'T'};
const char kIntTag[4] = {'I', 'N', 'T', 'R'};
const char kStringTag[4] = {'S', 'T', 'R', 'G'};
const char kBlobTag[4] = {'B', 'L', 'O', 'B'};

uint32_t getLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void writeLE32(cWriter& w, uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    w.write(b, 4);
}

// The length counts the whole record, head included, so a reader can step from one record to the
// next without knowing the type.
void writeRecordHead(cWriter& w, const char tag[4], uint64_t length, const std::string& key) {
    w.write(tag, 4);
    writeLE32(w, static_cast<uint32_t>(length));
    w.write(key.c_str(), static_cast<unsigned>(key.size() + 1));
}

// Records must fit their 32-bit length word.
bool fits(uint64_t length, const std::string& key) {
    if (length <= 0xffffffffu) return true;
    cLogger::logInternal(eLogSeverity::CodeError, "cConfig: entry %s is too large to save", key.c_str());
    return false;
}

}  // namespace

// A null digestKey selects the shared setting, while the suffix always comes from there. Nothing
// is read from disk yet.
cConfig::cConfig(const char* fileName, const char* digestKey)
    : cSingleton<cConfig>(this),
      mDigestKey(digestKey ? digestKey : fileSettings().digestKey),
      mDigestSuffix(fileSettings().digestSuffix),
      mFileName(fileName ? fileName : "") {}

cConfig::~cConfig() {
    clear();
}

void cConfig::clear() {
    mFloats.clear();
    mInts.clear();
    mStrings.clear();
    mBlobs.clear();
    // The save rotation is reset with the entries: without a load, the next save writes counter 1
    // to the plain name.
    mSaveToAlternate = false;
    mSaveCounter = 0;
}

std::string cConfig::digest(const unsigned char* body, size_t size) const {
    MD5 md5;
    // Saving and checking both come through here. Another order of key, body and suffix would make
    // existing files fail their check.
    md5.update(mDigestKey.data(), mDigestKey.size());
    md5.update(body, size);
    md5.update(mDigestSuffix.data(), mDigestSuffix.size());
    return md5.finalize().hexdigest();
}

bool cConfig::checkFile(cFile* file, unsigned* counter) const {
    if (counter) *counter = 0;
    // At least one byte must precede the digest, which also keeps the subtraction below from
    // wrapping.
    if (!file || !file->getData() || file->getSize() <= kDigestLength) return false;
    const unsigned char* data = file->getData();
    const size_t body = file->getSize() - kDigestLength;
    // The digest is compared before any header byte is interpreted.
    if (digest(data, body) != std::string(reinterpret_cast<const char*>(data + body), kDigestLength)) return false;
    // The header must lie in the body, before the digest.
    if (body >= 4 && std::memcmp(data, kOldMagic, 4) == 0) return true;
    // The older header above has no counter and reports 0, so a valid current copy with a higher
    // counter wins over it in loadAsync.
    if (body >= 8 && std::memcmp(data, kMagic, 4) == 0) {
        if (counter) *counter = getLE32(data + 4);
        return true;
    }
    return false;
}

bool cConfig::processFile(cFile* file) {
    unsigned counter = 0;
    const bool valid = checkFile(file, &counter);
    // A file that fails the check sets the counter to 0. The entries are not cleared here, so
    // records of a valid file are merged over those already held.
    mSaveCounter = counter;
    if (!valid) return false;
    readRecords(file);
    return true;
}

// Needs a file that checkFile has accepted: the size subtraction and the header test depend on it.
void cConfig::readRecords(cFile* file) {
    const unsigned char* data = file->getData();
    const size_t end = file->getSize() - kDigestLength;
    // Records start after the tag and counter in the current form, and right after the tag in the
    // old one.
    size_t pos = std::memcmp(data, kMagic, 4) == 0 ? 8 : 4;
    // pos never passes end, since each length is tested against the remainder, so the difference
    // cannot wrap. The smallest useful record has more than 8 bytes, because even an empty key has
    // its terminator.
    while (end - pos > 8) {
        const unsigned char* record = data + pos;
        const uint32_t length = getLE32(record + 4);
        if (length < 8 || length > end - pos) break;  // would not advance, or runs into the digest
        const unsigned char* recordEnd = record + length;
        const unsigned char* keyStart = record + 8;
        // An unknown tag is not an error; its record is skipped by its length.
        const bool known = !std::memcmp(record, kFloatTag, 4) || !std::memcmp(record, kIntTag, 4) ||
                           !std::memcmp(record, kStringTag, 4) || !std::memcmp(record, kBlobTag, 4);
        if (known) {
            // Key and value must both lie inside their record.
            const unsigned char* keyEnd =
                static_cast<const unsigned char*>(std::memchr(keyStart, 0, static_cast<size_t>(recordEnd - keyStart)));
            // A record of exactly 8 bytes leaves no room for a key: the search covers zero bytes
            // and finds nothing.
            bool ok = keyEnd != nullptr;
            if (ok) {
                const std::string key(reinterpret_cast<const char*>(keyStart), keyEnd - keyStart);
                const unsigned char* value = keyEnd + 1;
                const size_t left = static_cast<size_t>(recordEnd - value);
                if (!std::memcmp(record, kFloatTag, 4) || !std::memcmp(record, kIntTag, 4)) {
                    ok = left >= 4;
                    if (ok) {
                        const uint32_t bits = getLE32(value);
                        // Only the float and integer tags get here, and their first letters
                        // differ. If a key occurs twice, the later record wins.
                        if (record[0] == 'F') {
                            float f;
                            std::memcpy(&f, &bits, 4);
                            mFloats[key] = f;
                        } else {
                            mInts[key] = static_cast<int32_t>(bits);
                        }
                    }
                } else if (!std::memcmp(record, kStringTag, 4)) {
                    const void* zero = left ? std::memchr(value, 0, left) : nullptr;
                    ok = zero != nullptr;
                    if (ok) {
                        mStrings[key] = std::string(reinterpret_cast<const char*>(value),
                                                    static_cast<const unsigned char*>(zero) - value);
                    }
                } else {
                    // The first test keeps left - 4 from wrapping; the second keeps the stored
                    // blob size inside the record. With 10 bytes left, a size of up to 6 is
                    // accepted.
                    ok = left >= 4 && getLE32(value) <= left - 4;
                    if (ok) {
                        const uint32_t size = getLE32(value);
                        mBlobs[key].bytes.assign(value + 4, value + 4 + size);
                    }
                }
            }
            if (!ok) {
                // The tag has no terminator, so its print width is limited to 4.
                cLogger::logInternal(eLogSeverity::AssetError, "cConfig: %s: a %.4s record does not fit its length",
                                     mFileName.c_str(), reinterpret_cast<const char*>(record));
            }
        }
        // A bad record costs only its own entry; reading goes on with the next one.
        pos += length;
    }
}

// Does all its work before returning, the callback included. Existing entries are dropped first,
// even if no valid copy turns up.
void cConfig::loadAsync(LoadedDelegate onLoaded) {
    clear();
    cFileManager* files = cFileManager::getSingleton();
    shared_ptr<cFile> a, b;
    if (files) {
        a = files->loadPersistentData(mFileName.c_str());
        b = files->loadPersistentData((mFileName + "B").c_str());
    } else {
        cLogger::logInternal(eLogSeverity::CodeError, "cConfig: no file manager to load %s", mFileName.c_str());
    }
    unsigned counterA = 0, counterB = 0;
    const bool validA = checkFile(a.get(), &counterA);
    const bool validB = checkFile(b.get(), &counterB);
    // With A at 7 and B at 8, B is taken; at equal counters A is; an invalid A loses to any valid
    // B. An invalid copy's counter is not trusted on its own, hence the validity tests.
    const bool chooseB = validB && (counterB > counterA || !validA);
    // The chosen copy was just checked: take its counter and records.
    const bool result = validA || validB;
    // Continuing from the loaded counter makes the next save rank above both copies.
    mSaveCounter = result ? (chooseB ? counterB : counterA) : 0;
    if (result) readRecords(chooseB ? b.get() : a.get());
    // The next save overwrites the copy that was not loaded (B when neither
    // was valid), never the generation just read.
    mSaveToAlternate = !chooseB;
    // Called last, so a callback that saves at once finds the counter and the rotation already
    // set.
    if (!onLoaded.empty()) onLoaded(result);
}

std::vector<unsigned char> cConfig::serialize(uint32_t counter) const {
    cWriter w(4096);
    w.write(kMagic, 4);
    writeLE32(w, counter);
    for (const auto& e : mFloats) {
        // 13 is 4 for the tag, 4 for the length, 1 for the key's terminator and 4 for the value:
        // the key "vol" gives a 16-byte record.
        const uint64_t length = e.first.size() + 13;
        // An oversized entry is left out whole, head included, so the records after it can still
        // be read.
        if (!fits(length, e.first)) continue;
        writeRecordHead(w, kFloatTag, length, e.first);
        uint32_t bits;
        std::memcpy(&bits, &e.second, 4);
        writeLE32(w, bits);
    }
    for (const auto& e : mInts) {
        const uint64_t length = e.first.size() + 13;
        if (!fits(length, e.first)) continue;
        writeRecordHead(w, kIntTag, length, e.first);
        writeLE32(w, static_cast<uint32_t>(e.second));
    }
    for (const auto& e : mStrings) {
        // 10 is the 8 head bytes and two terminators: key "name" with value "Bob" gives 4 + 3 + 10
        // = 17.
        const uint64_t length = e.first.size() + e.second.size() + 10;
        if (!fits(length, e.first)) continue;
        writeRecordHead(w, kStringTag, length, e.first);
        w.write(e.second.c_str(), static_cast<unsigned>(e.second.size() + 1));
    }
    for (const auto& e : mBlobs) {
        // As for a float, but the 4 bytes after the key hold the blob's size and its bytes follow
        // them.
        const uint64_t length = e.second.bytes.size() + e.first.size() + 13;
        if (!fits(length, e.first)) continue;
        writeRecordHead(w, kBlobTag, length, e.first);
        writeLE32(w, static_cast<uint32_t>(e.second.bytes.size()));
        w.write(e.second.bytes.data(), static_cast<unsigned>(e.second.bytes.size()));
    }
    // Taken before the digest is appended, so it covers exactly the header and records that
    // checkFile hashes. It is stored without a terminator.
    const std::string hex = digest(w.getData(), w.getLength());
    w.write(hex.data(), kDigestLength);
    return std::vector<unsigned char>(w.getData(), w.getData() + w.getLength());
}

bool cConfig::save() {
    // Raised before serializing, so the new file outranks the one on disk: after loading B at 8,
    // this save writes 9 to the plain name.
    ++mSaveCounter;
    const std::vector<unsigned char> bytes = serialize(mSaveCounter);
    const std::string name = mSaveToAlternate ? mFileName + "B" : mFileName;
    mSaveToAlternate = !mSaveToAlternate;
    cFileManager* files = cFileManager::getSingleton();
    if (!files) {
        cLogger::logInternal(eLogSeverity::CodeError, "cConfig: no file manager to save %s", name.c_str());
        return false;
    }
    return files->savePersistentData(name.c_str(), bytes.data(), static_cast<unsigned>(bytes.size()));
}

float cConfig::getFloat(const char* key, float defaultValue) const {
    float v;
    // v has no initial value and is read only when the lookup has filled it.
    return getFloat(key, &v) ? v : defaultValue;
}

bool cConfig::getFloat(const char* key, float* out) const {
    if (!key) return false;
    auto it = mFloats.find(key);
    if (it == mFloats.end()) return false;
    // out may be null, which turns the call into a test for the key.
    if (out) *out = it->second;
    return true;
}

int cConfig::getInt(const char* key, int defaultValue) const {
    int v;
    return getInt(key, &v) ? v : defaultValue;
}

bool cConfig::getInt(const char* key, int* out) const {
    if (!key) return false;
    auto it = mInts.find(key);
    if (it == mInts.end()) return false;
    if (out) *out = it->second;
    return true;
}

bool cConfig::getString(const char* key, const char** out) const {
    if (!key) return false;
    auto it = mStrings.find(key);
    if (it == mStrings.end()) return false;
    // The text belongs to the map entry, so the pointer is good only until that entry is changed,
    // removed or cleared.
    if (out) *out = it->second.c_str();
    return true;
}

bool cConfig::getBlob(const char* key, void** data, unsigned* size) const {
    if (!key) return false;
    auto it = mBlobs.find(key);
    if (it == mBlobs.end()) return false;
    // Points at the stored bytes, not at a copy: writing through it changes the entry, and setting
    // or removing the blob invalidates it. For an empty blob the pointer may be null although the
    // call returns true.
    if (data) *data = const_cast<unsigned char*>(it->second.bytes.data());
    if (size) *size = static_cast<unsigned>(it->second.bytes.size());
    return true;
}

void cConfig::setFloat(const char* key, float value) {
    // Each type has its own map, so one key can hold a float and an integer side by side.
    if (key) mFloats[key] = value;
}

void cConfig::setInt(const char* key, int value) {
    if (key) mInts[key] = value;
}

void cConfig::setString(const char* key, const char* value) {
    // A null value stores an empty string; it does not remove the entry.
    if (key) mStrings[key] = value ? value : "";
}

void cConfig::setBlob(const char* key, const void* data, unsigned size) {
    if (!key) return;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    sConfigBlob& blob = mBlobs[key];
    if (p) {
        blob.bytes.assign(p, p + size);
    } else {
        // Null data leaves an empty blob under the key whatever the size says, and getBlob still
        // finds it.
        blob.bytes.clear();
    }
}

void cConfig::removeFloat(const char* key) {
    // Erasing an absent key does nothing. An entry of another type under the same key stays.
    if (key) mFloats.erase(key);
}

void cConfig::removeInt(const char* key) {
    if (key) mInts.erase(key);
}

void cConfig::removeString(const char* key) {
    if (key) mStrings.erase(key);
}

void cConfig::removeBlob(const char* key) {
    if (key) mBlobs.erase(key);
}

}  // namespace Orvo
