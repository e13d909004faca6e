// MD5 message digests (RFC 1321), as 32 lowercase hexadecimal characters.
// Used for integrity checks (the config store's trailer, cloud-save blobs,
// request signatures), not for security.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MD5 {
public:
    MD5();
    // Digests the text at once (finalized).
    explicit MD5(const std::string& text);

    void update(const unsigned char* data, size_t length);
    void update(const char* data, size_t length);
    // Completes the digest; later updates are ignored.
    MD5& finalize();
    // The digest in hex; "" before finalize.
    std::string hexdigest() const;

private:
    void transform(const unsigned char block[64]);

    uint32_t mState[4];
    uint64_t mBitCount = 0;
    unsigned char mBuffer[64];
    unsigned char mDigest[16];
    bool mFinalized = false;
};

// The hex digest of a text.
std::string md5(const std::string& text);
