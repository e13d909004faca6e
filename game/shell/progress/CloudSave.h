// The game's side of a cloud store of named data blocks. Every block leaves
// signed (the bytes, then 32 hexadecimal characters of MD5 over the salt, the
// bytes and the cloud-save key) and a received block is raised only when its
// signature holds. The platform store itself is empty here: sending and
// synchronising only log and nothing arrives by itself; a store can be
// attached (ICloudStore), which then gets every signed block, and tells of
// changes and delivers blocks through onStoreChanged and onBlockReceived.
// Main thread only (a store that answers on other threads hands its answers
// to the main thread first).
#pragma once

#include "Core/Event.h"
#include "Core/Singleton.h"
#include "Core/SmartPtr.h"

#include <cstdint>
#include <string>

// One named block (reference counted).
class cCloudSaveData : public Orvo::cSmartPtrBase {
public:
    // Copies `size` bytes from `data` when it is not null; otherwise the
    // array is left for the caller to fill.
    cCloudSaveData(const char* name, const void* data, int size);
    ~cCloudSaveData() override;
    cCloudSaveData(const cCloudSaveData&) = delete;
    cCloudSaveData& operator=(const cCloudSaveData&) = delete;

    const std::string& getName() const { return mName; }
    unsigned char* getData() const { return mData; }
    int32_t getSize() const { return mSize; }

private:
    std::string mName;
    unsigned char* mData = nullptr;  // owned
    int32_t mSize = 0;
};

// The cloud-save key: a value of the application, the same for every version
// that shares saved blocks; its first 8 characters enter the signature. A
// tool or test may change it before blocks are signed. Never logged.
struct sCloudSaveSettings {
    static constexpr const char* kDefaultKey = "mW4pZr8Kd";  // 9 characters
    std::string key = kDefaultKey;
};
sCloudSaveSettings& cloudSaveSettings();

// A cloud store of named blocks under cCloudSave; the blocks it gets and
// delivers are signed.
class ICloudStore {
public:
    virtual ~ICloudStore() = default;
    virtual void send(const char* name, const void* signedBlock, unsigned size) = 0;
    virtual void synchronize() = 0;
    // Asks for a block; it comes back through cCloudSave::onBlockReceived.
    virtual void request(const char* name) = 0;
};

class cCloudSave : public cSingleton<cCloudSave> {
public:
    static constexpr unsigned kSignatureLength = 32;

    explicit cCloudSave(const char* salt);
    ~cCloudSave();

    // Signs the bytes and hands the block (size + 32 bytes) to the store.
    void setData(const char* name, const void* data, unsigned size);
    // The store's send: only logs here.
    void _setData(const char* name, const void* data, unsigned size);
    // The store's refresh: only logs here.
    void synchronize();
    // The store's request for a block: nothing arrives here.
    void getData(const char* name);

    // A new block holding the signed bytes.
    cCloudSaveData* _encryptData(const char* name, const void* data, unsigned size);
    // The payload of a signed block whose signature holds; null otherwise
    // (shorter than 33 bytes, or a signature that does not match).
    cCloudSaveData* _decryptData(const char* name, const void* data, unsigned size);

    // What a store calls for every block it delivers: the block is checked
    // and, when its name is not empty and its signature holds, its payload is
    // raised on the data-received event. True when it was raised; a refused
    // block is logged and changes nothing.
    bool onBlockReceived(const char* name, const void* data, unsigned size);
    // What a store calls when its blocks changed: raises the data-changed event.
    void onStoreChanged();

    // The store under this cloud save (not owned); null: none, the sends only log.
    void setStore(ICloudStore* store) { mStore = store; }
    ICloudStore* getStore() const { return mStore; }

    Orvo::cEvent<void>& getDataChangedEvent() { return mDataChanged; }
    Orvo::cEvent<cCloudSaveData*>& getDataReceivedEvent() { return mDataReceived; }
    const std::string& getSalt() const { return mSalt; }

private:
    std::string signature(const void* data, unsigned size) const;

    Orvo::cEvent<void> mDataChanged;
    Orvo::cEvent<cCloudSaveData*> mDataReceived;
    std::string mSalt;
    ICloudStore* mStore = nullptr;
};
