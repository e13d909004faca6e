// Builds small DDS, KTX 1 and PVR3 files in memory for the container tests. Each level's bytes are a
// pattern that names its side and level, so a test can tell which level it was handed.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace testimage {

using Bytes = std::vector<uint8_t>;

// The cast wraps the sum modulo 256; writer and checker share this function, so both wrap alike.
// Side 1, level 2, byte 0 gives 37 + 22 + 0 + 1 = 60. Sides 0 to 5 and levels 0 to 4 all start on
// different values, so handing out the wrong one of these shows at the first byte.
inline uint8_t patternByte(uint32_t side, uint32_t lod, uint32_t i) {
    return uint8_t(side * 37 + lod * 11 + i * 3 + 1);
}

// 0x04030201 goes out as 01 02 03 04 by default and as 04 03 02 01 with bigEndian.
inline void put32(Bytes& b, uint32_t v, bool bigEndian = false) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
}
// Overwrites in place and in little-endian order only; b does not grow, so at + 3 must already lie
// inside it.
inline void set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline void putLevel(Bytes& b, uint32_t side, uint32_t lod, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i) b.push_back(patternByte(side, lod, i));
}
// The first character lands in the low byte, so a little-endian put32 writes the four in reading
// order.
inline uint32_t fourCC(const char* s) {
    return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
           (uint32_t(uint8_t(s[3])) << 24);
}

struct DdsSpec {
    uint32_t width = 4, height = 4, depth = 0, mips = 1;
    uint32_t pfFlags = 0x4;  // DDPF_FOURCC
    uint32_t fourCC = 0;
    uint32_t rgbBits = 0, rMask = 0, gMask = 0, bMask = 0, aMask = 0;
    uint32_t caps2 = 0;
    bool dx10 = false;
    uint32_t dxgi = 0, dimension = 3, misc = 0, arraySize = 1;
    // Decides the payload together with sides, while mips only fills the header. The two may
    // disagree on purpose, to build a file with a level missing.
    std::vector<uint32_t> levelBytes;  // per level, one side
    uint32_t sides = 1;
};

// Layout: per side, every level.
inline Bytes makeDds(const DdsSpec& s) {
    Bytes b;
    put32(b, fourCC("DDS "));
    put32(b, 124);
    put32(b, 0x1 | 0x2 | 0x4 | 0x1000 | (s.mips > 1 ? 0x20000 : 0) | (s.depth ? 0x800000 : 0));
    put32(b, s.height);
    put32(b, s.width);
    put32(b, 0);  // pitch
    put32(b, s.depth);
    put32(b, s.mips);
    for (int i = 0; i < 11; ++i) put32(b, 0);
    put32(b, 32);
    put32(b, s.pfFlags);
    put32(b, s.dx10 ? fourCC("DX10") : s.fourCC);
    put32(b, s.rgbBits);
    put32(b, s.rMask);
    put32(b, s.gMask);
    put32(b, s.bMask);
    put32(b, s.aMask);
    put32(b, 0x1000 | (s.mips > 1 ? 0x400008 : 0));
    put32(b, s.caps2);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    // These five words move the first level from byte 128 to byte 148.
    if (s.dx10) {
        put32(b, s.dxgi);
        put32(b, s.dimension);
        put32(b, s.misc);
        put32(b, s.arraySize);
        put32(b, 0);
    }
    for (uint32_t side = 0; side < s.sides; ++side)
        for (uint32_t lod = 0; lod < s.levelBytes.size(); ++lod) putLevel(b, side, lod, s.levelBytes[lod]);
    return b;
}

struct KtxSpec {
    uint32_t glType = 0, glTypeSize = 1, glFormat = 0, glInternalFormat = 0, glBaseInternalFormat = 0;
    uint32_t width = 4, height = 4, depth = 0, arrayElements = 0, faces = 1, mips = 1;
    // Copied without padding; a length that is not a multiple of four leaves the first size word
    // unaligned.
    Bytes keyValue;
    std::vector<uint32_t> levelBytes;  // per level, one side
    bool bigEndian = false;
};

inline Bytes makeKtx(const KtxSpec& s) {
    static const uint8_t id[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes b(id, id + 12);
    const bool be = s.bigEndian;
    put32(b, 0x04030201, be);
    for (uint32_t v : {s.glType, s.glTypeSize, s.glFormat, s.glInternalFormat, s.glBaseInternalFormat, s.width,
                       s.height, s.depth, s.arrayElements, s.faces, s.mips, uint32_t(s.keyValue.size())})
        put32(b, v, be);
    b.insert(b.end(), s.keyValue.begin(), s.keyValue.end());
    // A plain cube map's size word counts one face; any other file's counts the whole level, so
    // three layers of 32 bytes store 96.
    const bool faceSized = s.faces == 6 && s.arrayElements == 0;
    const uint32_t sides = (s.arrayElements ? s.arrayElements : 1) * s.faces;
    for (uint32_t lod = 0; lod < s.levelBytes.size(); ++lod) {
        const uint32_t level = s.levelBytes[lod];
        put32(b, faceSized ? level : level * sides, be);
        for (uint32_t side = 0; side < sides; ++side) {
            putLevel(b, side, lod, level);
            if (faceSized)
                while (b.size() % 4) b.push_back(0);
        }
        while (b.size() % 4) b.push_back(0);
    }
    return b;
}

// Tests also fill this by position, so reordering the fields silently changes what those
// initialisers mean.
struct PvrSpec {
    uint32_t formatLow = 0, formatHigh = 0, colourSpace = 0, channelType = 0;
    uint32_t width = 8, height = 8, depth = 1, surfaces = 1, faces = 1, mips = 1;
    Bytes meta;
    std::vector<uint32_t> levelBytes;  // per level, one side
};

// Layout: per level, every surface, every face.
inline Bytes makePvr(const PvrSpec& s) {
    Bytes b;
    put32(b, 0x03525650);
    put32(b, 0);  // flags
    put32(b, s.formatLow);
    put32(b, s.formatHigh);
    // Height goes before width here, the reverse of the KTX header.
    for (uint32_t v : {s.colourSpace, s.channelType, s.height, s.width, s.depth, s.surfaces, s.faces, s.mips,
                       uint32_t(s.meta.size())})
        put32(b, v);
    b.insert(b.end(), s.meta.begin(), s.meta.end());
    const uint32_t sides = s.surfaces * s.faces;
    // Levels follow one another with no size words or padding, so a reader has to work out each
    // offset from the format and dimensions.
    for (uint32_t lod = 0; lod < s.levelBytes.size(); ++lod)
        for (uint32_t side = 0; side < sides; ++side) putLevel(b, side, lod, s.levelBytes[lod]);
    return b;
}

}  // namespace testimage
