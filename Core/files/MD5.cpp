/*
 * Computes MD5 digests of data fed in pieces of any length. Bytes pass through update() into a
 * 64-byte buffer, and transform() folds each full block into the four state words. finalize() then
 * pads the message, appends its bit length and writes out the digest, which hexdigest() turns into
 * text. The order matters: data added after finalize() is ignored, and hexdigest() gives an empty
 * string before it.
 */
#include "Core/files/MD5.h"

#include <cstring>

namespace {

// Needs c from 1 to 31, since a shift by 32 is undefined; the steps use 4 to 23. For example,
// rotl(0x80000001, 4) is 0x00000018, the top bits re-entering at the bottom.
inline uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// The constants floor(abs(sin(i + 1)) * 2^32); the per-step shifts are written into the steps.
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The four round functions and one step: a = b + rotl(a + f(b, c, d) + x + t, s).
#define ORVO_MD5_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
// Bitwise choice like F, but here z selects: x where its bit is set, y elsewhere.
#define ORVO_MD5_G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define ORVO_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define ORVO_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// The ## pastes the letter f onto the macro prefix, so f must be a literal F, G, H or I. The
// argument a is both read and assigned, so it must be a plain variable.
#define ORVO_MD5_STEP(f, a, b, c, d, x, s, t) (a) = (b) + rotl((a) + ORVO_MD5_##f((b), (c), (d)) + (x) + (t), (s))

}  // namespace

MD5::MD5() {
    mState[0] = 0x67452301;
    mState[1] = 0xefcdab89;
    mState[2] = 0x98badcfe;
    mState[3] = 0x10325476;
    std::memset(mBuffer, 0, sizeof(mBuffer));
    std::memset(mDigest, 0, sizeof(mDigest));
}

// The delegated constructor sets the state before any data arrives. The object comes out
// finalized, so hexdigest() works at once and later updates do nothing.
MD5::MD5(const std::string& text) : MD5() {
    update(text.data(), text.size());
    finalize();
}

void MD5::transform(const unsigned char block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Words are assembled low byte first, whatever the host's byte order or the block's
        // alignment: bytes 01 02 03 04 give 0x04030201. Widening before the shift keeps a high
        // byte from overflowing a signed int.
        m[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
    }
    uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
    // Instead of moving values between the variables, the argument order rotates, so the steps
    // write a, d, c, b in turn. Every step uses the result of the one before it, so they can't be
    // reordered. This round takes the words in sequence.
    ORVO_MD5_STEP(F, a, b, c, d, m[0], 7, kSine[0]);
    ORVO_MD5_STEP(F, d, a, b, c, m[1], 12, kSine[1]);
    ORVO_MD5_STEP(F, c, d, a, b, m[2], 17, kSine[2]);
    ORVO_MD5_STEP(F, b, c, d, a, m[3], 22, kSine[3]);
    ORVO_MD5_STEP(F, a, b, c, d, m[4], 7, kSine[4]);
    ORVO_MD5_STEP(F, d, a, b, c, m[5], 12, kSine[5]);
    ORVO_MD5_STEP(F, c, d, a, b, m[6], 17, kSine[6]);
    ORVO_MD5_STEP(F, b, c, d, a, m[7], 22, kSine[7]);
    ORVO_MD5_STEP(F, a, b, c, d, m[8], 7, kSine[8]);
    ORVO_MD5_STEP(F, d, a, b, c, m[9], 12, kSine[9]);
    ORVO_MD5_STEP(F, c, d, a, b, m[10], 17, kSine[10]);
    ORVO_MD5_STEP(F, b, c, d, a, m[11], 22, kSine[11]);
    ORVO_MD5_STEP(F, a, b, c, d, m[12], 7, kSine[12]);
    ORVO_MD5_STEP(F, d, a, b, c, m[13], 12, kSine[13]);
    ORVO_MD5_STEP(F, c, d, a, b, m[14], 17, kSine[14]);
    ORVO_MD5_STEP(F, b, c, d, a, m[15], 22, kSine[15]);
    // In this round step i takes word (5i + 1) mod 16: step 18 gives 91 mod 16 = 11.
    ORVO_MD5_STEP(G, a, b, c, d, m[1], 5, kSine[16]);
    ORVO_MD5_STEP(G, d, a, b, c, m[6], 9, kSine[17]);
    ORVO_MD5_STEP(G, c, d, a, b, m[11], 14, kSine[18]);
    ORVO_MD5_STEP(G, b, c, d, a, m[0], 20, kSine[19]);
    ORVO_MD5_STEP(G, a, b, c, d, m[5], 5, kSine[20]);
    ORVO_MD5_STEP(G, d, a, b, c, m[10], 9, kSine[21]);
    ORVO_MD5_STEP(G, c, d, a, b, m[15], 14, kSine[22]);
    ORVO_MD5_STEP(G, b, c, d, a, m[4], 20, kSine[23]);
    ORVO_MD5_STEP(G, a, b, c, d, m[9], 5, kSine[24]);
    ORVO_MD5_STEP(G, d, a, b, c, m[14], 9, kSine[25]);
    ORVO_MD5_STEP(G, c, d, a, b, m[3], 14, kSine[26]);
    ORVO_MD5_STEP(G, b, c, d, a, m[8], 20, kSine[27]);
    ORVO_MD5_STEP(G, a, b, c, d, m[13], 5, kSine[28]);
    ORVO_MD5_STEP(G, d, a, b, c, m[2], 9, kSine[29]);
    ORVO_MD5_STEP(G, c, d, a, b, m[7], 14, kSine[30]);
    ORVO_MD5_STEP(G, b, c, d, a, m[12], 20, kSine[31]);
    // Here the word is (3i + 5) mod 16: step 34 gives 107 mod 16 = 11.
    ORVO_MD5_STEP(H, a, b, c, d, m[5], 4, kSine[32]);
    ORVO_MD5_STEP(H, d, a, b, c, m[8], 11, kSine[33]);
    ORVO_MD5_STEP(H, c, d, a, b, m[11], 16, kSine[34]);
    ORVO_MD5_STEP(H, b, c, d, a, m[14], 23, kSine[35]);
    ORVO_MD5_STEP(H, a, b, c, d, m[1], 4, kSine[36]);
    ORVO_MD5_STEP(H, d, a, b, c, m[4], 11, kSine[37]);
    ORVO_MD5_STEP(H, c, d, a, b, m[7], 16, kSine[38]);
    ORVO_MD5_STEP(H, b, c, d, a, m[10], 23, kSine[39]);
    ORVO_MD5_STEP(H, a, b, c, d, m[13], 4, kSine[40]);
    ORVO_MD5_STEP(H, d, a, b, c, m[0], 11, kSine[41]);
    ORVO_MD5_STEP(H, c, d, a, b, m[3], 16, kSine[42]);
    ORVO_MD5_STEP(H, b, c, d, a, m[6], 23, kSine[43]);
    ORVO_MD5_STEP(H, a, b, c, d, m[9], 4, kSine[44]);
    ORVO_MD5_STEP(H, d, a, b, c, m[12], 11, kSine[45]);
    ORVO_MD5_STEP(H, c, d, a, b, m[15], 16, kSine[46]);
    ORVO_MD5_STEP(H, b, c, d, a, m[2], 23, kSine[47]);
    // Here the word is 7i mod 16: step 50 gives 350 mod 16 = 14.
    ORVO_MD5_STEP(I, a, b, c, d, m[0], 6, kSine[48]);
    ORVO_MD5_STEP(I, d, a, b, c, m[7], 10, kSine[49]);
    ORVO_MD5_STEP(I, c, d, a, b, m[14], 15, kSine[50]);
    ORVO_MD5_STEP(I, b, c, d, a, m[5], 21, kSine[51]);
    ORVO_MD5_STEP(I, a, b, c, d, m[12], 6, kSine[52]);
    ORVO_MD5_STEP(I, d, a, b, c, m[3], 10, kSine[53]);
    ORVO_MD5_STEP(I, c, d, a, b, m[10], 15, kSine[54]);
    ORVO_MD5_STEP(I, b, c, d, a, m[1], 21, kSine[55]);
    ORVO_MD5_STEP(I, a, b, c, d, m[8], 6, kSine[56]);
    ORVO_MD5_STEP(I, d, a, b, c, m[15], 10, kSine[57]);
    ORVO_MD5_STEP(I, c, d, a, b, m[6], 15, kSine[58]);
    ORVO_MD5_STEP(I, b, c, d, a, m[13], 21, kSine[59]);
    ORVO_MD5_STEP(I, a, b, c, d, m[4], 6, kSine[60]);
    ORVO_MD5_STEP(I, d, a, b, c, m[11], 10, kSine[61]);
    ORVO_MD5_STEP(I, c, d, a, b, m[2], 15, kSine[62]);
    ORVO_MD5_STEP(I, b, c, d, a, m[9], 21, kSine[63]);
    // Adding to the old state, modulo 2^32, chains the blocks, so the digest depends on all
    // earlier ones and on their order.
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
}

// Tops up a partly filled buffer first, then hashes whole blocks straight from the input and keeps
// the rest. With 10 bytes buffered and 150 arriving, 54 complete the buffer, 64 are hashed
// directly and 32 are stored.
void MD5::update(const unsigned char* data, size_t length) {
    if (mFinalized || !data) return;
    // The fill level is derived from the running bit count, so it must be read before the count
    // grows.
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
    // The length is captured before padding, because the update() calls below also advance the bit
    // count.
    unsigned char bits[8];
    for (int i = 0; i < 8; ++i) bits[i] = static_cast<unsigned char>(mBitCount >> (8 * i));
    const size_t index = static_cast<size_t>((mBitCount / 8) % 64);
    // Padding reaches 56 modulo 64, leaving 8 bytes for the length. An index of 3 pads 53 bytes;
    // an index of 60 pads 60 and spills into a second block. The result is 1 to 64, so the table
    // suffices and the 0x80 marker is always added.
    const size_t padLength = index < 56 ? 56 - index : 120 - index;
    static const unsigned char padding[64] = {0x80};
    update(padding, padLength);
    update(bits, 8);
    for (int i = 0; i < 4; ++i) {
        // State words go out low byte first, mirroring how transform() reads its input.
        for (int j = 0; j < 4; ++j) mDigest[4 * i + j] = static_cast<unsigned char>(mState[i] >> (8 * j));
    }
    // Set only after the padding has gone through, since update() rejects data once this is true.
    mFinalized = true;
    return *this;
}

std::string MD5::hexdigest() const {
    if (!mFinalized) return "";
    static const char hex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        // High nibble first: byte 0x3f becomes "3f".
        out[2 * i] = hex[mDigest[i] >> 4];
        out[2 * i + 1] = hex[mDigest[i] & 15];
    }
    return out;
}

std::string md5(const std::string& text) { return MD5(text).hexdigest(); }
