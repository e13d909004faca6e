// Config copies of arbitrary bytes: once as they are (the digest check), and
// once sealed with a valid digest so that the records are parsed.
#include "Core/files/Config.h"
#include "Core/files/File.h"
#include "Core/files/FileSettings.h"
#include "Core/files/MD5.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kKey = "FuzzKey0123456789abcd";

void load(const unsigned char* bytes, size_t size) {
    Orvo::cFile file;
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(size + 1));
    if (!copy) return;
    if (size) std::memcpy(copy, bytes, size);
    file.setData(copy, static_cast<unsigned>(size));
    Orvo::cConfig config("config.dat", kKey);
    unsigned counter = 0;
    config.checkFile(&file, &counter);
    if (config.processFile(&file)) {
        // Whatever was read must write out again.
        config.serialize(counter + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    load(data, size);
    MD5 md5;
    md5.update(kKey, std::strlen(kKey));
    md5.update(data, size);
    const std::string& suffix = Orvo::fileSettings().digestSuffix;
    md5.update(suffix.data(), suffix.size());
    const std::string hex = md5.finalize().hexdigest();
    unsigned char* sealed = static_cast<unsigned char*>(std::malloc(size + hex.size()));
    if (!sealed) return 0;
    if (size) std::memcpy(sealed, data, size);
    std::memcpy(sealed + size, hex.data(), hex.size());
    load(sealed, size + hex.size());
    std::free(sealed);
    return 0;
}
