/*
 * Signs named blocks on their way to a cloud store and lets a received block through only if its
 * signature matches. setData signs a copy of the bytes and passes it to the attached store; a
 * store's answer enters at onBlockReceived, which strips the signature and raises the payload as
 * an event. Both directions share one signature method, so a block is accepted only under the same
 * salt and key characters it was signed with.
 */
#include "game/shell/progress/CloudSave.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/MD5.h"

#include <cstdlib>
#include <cstring>

using namespace Orvo;

cCloudSaveData::cCloudSaveData(const char* name, const void* data, int size)
    : mName(name ? name : ""), mSize(size > 0 ? size : 0) {
    // The extra byte keeps the request above zero for an empty block, so a null result means that
    // the allocation failed; getSize does not count it.
    mData = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(mSize) + 1));
    if (mData && data && mSize > 0) std::memcpy(mData, data, static_cast<size_t>(mSize));
}

cCloudSaveData::~cCloudSaveData() { std::free(mData); }

sCloudSaveSettings& cloudSaveSettings() {
    static sCloudSaveSettings settings;
    return settings;
}

cCloudSave::cCloudSave(const char* salt) : cSingleton<cCloudSave>(this), mSalt(salt ? salt : "") {}

cCloudSave::~cCloudSave() = default;

std::string cCloudSave::signature(const void* data, unsigned size) const {
    const std::string& key = cloudSaveSettings().key;
    MD5 md5;
    md5.update(mSalt.data(), mSalt.size());
    if (size) md5.update(static_cast<const unsigned char*>(data), size);
    md5.update(key.data(), key.size() < 8 ? key.size() : 8);
    return md5.finalize().hexdigest();
}

cCloudSaveData* cCloudSave::_encryptData(const char* name, const void* data, unsigned size) {
    // Null data signs as an empty payload; the resulting 32-byte block is one that _decryptData
    // refuses.
    if (!data) size = 0;
    cCloudSaveData* block = new cCloudSaveData(name, nullptr, static_cast<int>(size + kSignatureLength));
    if (size) std::memcpy(block->getData(), data, size);
    const std::string sig = signature(data, size);
    std::memcpy(block->getData() + size, sig.data(), kSignatureLength);
    return block;
}

cCloudSaveData* cCloudSave::_decryptData(const char* name, const void* data, unsigned size) {
    // The strict limit keeps the subtraction from wrapping: 32 bytes are refused, 33 leave a
    // payload of 1.
    if (!data || size <= kSignatureLength) return nullptr;
    const unsigned payload = size - kSignatureLength;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (signature(bytes, payload).compare(0, kSignatureLength, reinterpret_cast<const char*>(bytes + payload),
                                          kSignatureLength) != 0) {
        return nullptr;
    }
    return new cCloudSaveData(name, bytes, static_cast<int>(payload));
}

void cCloudSave::setData(const char* name, const void* data, unsigned size) {
    // The bytes are freed when this call returns, so a store that sends later needs its own copy.
    shared_ptr<cCloudSaveData> block(_encryptData(name, data, size));
    _setData(name, block->getData(), static_cast<unsigned>(block->getSize()));
}

void cCloudSave::_setData(const char* name, const void* data, unsigned size) {
    cLogger::logInternal(eLogSeverity::ImportantInfo, "cCloudSave::_setData - %d ", static_cast<int>(size));
    if (mStore && name) mStore->send(name, data, size);
}

void cCloudSave::synchronize() {
    cLogger::logInternal(eLogSeverity::ImportantInfo, "cCloudSave::synchronize()");
    if (mStore) mStore->synchronize();
}

void cCloudSave::getData(const char* name) {
    if (mStore && name) mStore->request(name);
}

bool cCloudSave::onBlockReceived(const char* name, const void* data, unsigned size) {
    if (!name || !*name) {
        cLogger::logInternal(eLogSeverity::AssetError, "cCloudSave: a block of %u bytes without a name: refused", size);
        return false;
    }
    shared_ptr<cCloudSaveData> block(_decryptData(name, data, size));
    if (!block) {
        cLogger::logInternal(eLogSeverity::AssetError, "cCloudSave: block \"%.64s\" of %u bytes refused: %s", name, size,
                             !data || size <= kSignatureLength ? "too short" : "its signature does not match");
        return false;
    }
    // Handlers get a bare pointer; one that keeps the payload needs a reference of its own.
    mDataReceived.raiseNow(block.get());
    return true;
}

void cCloudSave::onStoreChanged() { mDataChanged.raiseNow(); }
