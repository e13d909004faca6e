// The game's one persistent key/value store: floats, ints, strings and blobs
// in memory, saved as one file ("config.dat") through the file manager's
// persistent data. Two copies are kept, under the file name and under the
// name with "B" appended; every save writes a new generation (an incremented
// counter and a digest trailer) to the copy that was not loaded last, so an
// interrupted save always leaves the previous generation readable. Loading
// keeps the newest valid copy. Main thread only; it never saves by itself.
#pragma once

#include "Core/FastDelegate.h"
#include "Core/Singleton.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Orvo {

class cFile;

struct sConfigBlob {
    std::vector<unsigned char> bytes;  // a private copy
};

class cConfig : public cSingleton<cConfig> {
public:
    typedef fastdelegate::FastDelegate1<bool, void> LoadedDelegate;

    static constexpr unsigned kDigestLength = 32;

    // A null digest key takes fileSettings().digestKey; the digest suffix is
    // fileSettings().digestSuffix at construction.
    cConfig(const char* fileName, const char* digestKey);
    virtual ~cConfig();

    // Clears the store, reads both copies, takes the newest valid one and
    // calls onLoaded(valid) before it returns.
    void loadAsync(LoadedDelegate onLoaded);
    // Writes the whole store as a new generation; false when the bytes did not
    // reach the Java side.
    bool save();
    void clear();

    // (key, default): the value or the default. (key, out): whether it exists; out may be null.
    // Write float literals as such (getFloat("k", 0.0f)): a plain 0 would also match the pointer form.
    float getFloat(const char* key, float defaultValue) const;
    bool getFloat(const char* key, float* out) const;
    int getInt(const char* key, int defaultValue) const;
    bool getInt(const char* key, int* out) const;
    // The text stays owned by the store.
    bool getString(const char* key, const char** out) const;
    // The bytes stay owned by the store, valid until the key is set or removed or the store cleared.
    bool getBlob(const char* key, void** data, unsigned* size) const;

    void setFloat(const char* key, float value);
    void setInt(const char* key, int value);
    void setString(const char* key, const char* value);
    void setBlob(const char* key, const void* data, unsigned size);

    void removeFloat(const char* key);
    void removeInt(const char* key);
    void removeString(const char* key);
    void removeBlob(const char* key);

    // Whether the copy is whole (digest) and of a known kind; its counter in *counter (0 when invalid).
    bool checkFile(cFile* file, unsigned* counter) const;
    // Checks the copy, takes its counter and reads its records into the maps.
    bool processFile(cFile* file);

    // The bytes the next save would write (with the counter it would write).
    std::vector<unsigned char> serialize(uint32_t counter) const;

    const std::string& getFileName() const { return mFileName; }
    uint32_t getSaveCounter() const { return mSaveCounter; }
    // Where the next save goes: the file name with "B" appended when true.
    bool getSaveToAlternate() const { return mSaveToAlternate; }

private:
    // The records of a copy that checkFile accepted.
    void readRecords(cFile* file);
    std::string digest(const unsigned char* body, size_t size) const;

    std::map<std::string, float> mFloats;
    std::map<std::string, int32_t> mInts;
    std::map<std::string, std::string> mStrings;
    std::map<std::string, sConfigBlob> mBlobs;
    std::string mDigestKey;     // never logged
    std::string mDigestSuffix;  // never logged
    std::string mFileName;
    bool mSaveToAlternate = false;
    uint32_t mSaveCounter = 0;
};

}  // namespace Orvo
