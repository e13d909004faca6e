#include "Core/files/MD5.h"

#include <cstring>

namespace {

inline uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Per-round shift amounts and the constants floor(abs(sin(i + 1)) * 2^32).
const int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                        14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                        4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

MD5::MD5() {
    mState[0] = 0x67452301;
    mState[1] = 0xefcdab89;
    mState[2] = 0x98badcfe;
    mState[3] = 0x10325476;
    std::memset(mBuffer, 0, sizeof(mBuffer));
    std::memset(mDigest, 0, sizeof(mDigest));
}

MD5::MD5(const std::string& text) : MD5() {
    update(text.data(), text.size());
    finalize();
}

void MD5::transform(const unsigned char block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
    }
    uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
}

void MD5::update(const unsigned char* data, size_t length) {
    if (mFinalized || !data) return;
    size_t index = static_cast<size_t>((mBitCount / 8) % 64);
    mBitCount += static_cast<uint64_t>(length) * 8;
    size_t i = 0;
    const size_t room = 64 - index;
    if (length >= room) {
        std::memcpy(mBuffer + index, data, room);
        transform(mBuffer);
        for (i = room; i + 64 <= length; i += 64) transform(data + i);
        index = 0;
    }
    std::memcpy(mBuffer + index, data + i, length - i);
}

void MD5::update(const char* data, size_t length) { update(reinterpret_cast<const unsigned char*>(data), length); }

MD5& MD5::finalize() {
    if (mFinalized) return *this;
    unsigned char bits[8];
    for (int i = 0; i < 8; ++i) bits[i] = static_cast<unsigned char>(mBitCount >> (8 * i));
    const size_t index = static_cast<size_t>((mBitCount / 8) % 64);
    const size_t padLength = index < 56 ? 56 - index : 120 - index;
    static const unsigned char padding[64] = {0x80};
    update(padding, padLength);
    update(bits, 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) mDigest[4 * i + j] = static_cast<unsigned char>(mState[i] >> (8 * j));
    }
    mFinalized = true;
    return *this;
}

std::string MD5::hexdigest() const {
    if (!mFinalized) return "";
    static const char hex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = hex[mDigest[i] >> 4];
        out[2 * i + 1] = hex[mDigest[i] & 15];
    }
    return out;
}

std::string md5(const std::string& text) { return MD5(text).hexdigest(); }
