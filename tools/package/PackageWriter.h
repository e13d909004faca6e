// Writes data packages ("OPAK") that the engine's cPackage reads: a masked
// header with the LZMA properties, an LZMA-packed entry table, then every
// entry stored plain or LZMA-packed, the first words of each block masked.
// LZMA streams are raw LZMA1 without end marker; their unpacked size is
// stored beside them, so the reader stops exactly when its output is full.
#pragma once

#include "Core/files/FileSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace opak {

typedef std::vector<unsigned char> Bytes;

struct sWriterOptions {
    uint32_t mask = Orvo::sFileSettings::kDefaultPackageMask;
    uint32_t preset = 6;     // LZMA preset level 0..9
    uint32_t dictSize = 0;   // 0: the preset's, shrunk to the largest entry
    uint32_t reserved0 = 1;  // the two reserved header words (format version, 0)
    uint32_t reserved1 = 0;
};

struct sEntry {
    std::string name;  // stored as given: the reader looks names up lower-cased
    Bytes data;
    bool packed = true;
};

// XOR of the first min(size / 4, 4) little-endian words with mask.
void maskBlock(unsigned char* data, size_t size, uint32_t mask);

// The 5 property bytes (lc/lp/pb byte, little-endian dictionary size) of the options.
bool lzmaProperties(uint32_t preset, uint32_t dictSize, unsigned char props[5]);
// A raw LZMA1 stream of data, without end marker, coded with those properties.
bool lzmaPack(const unsigned char* data, size_t size, uint32_t preset, uint32_t dictSize, Bytes& out);

class cPackageWriter {
public:
    explicit cPackageWriter(const sWriterOptions& options = sWriterOptions());

    void add(const std::string& name, const Bytes& data, bool packed);
    void add(const sEntry& entry) { mEntries.push_back(entry); }
    const std::vector<sEntry>& entries() const { return mEntries; }

    // The whole package; false (with a reason) when packing failed or it would exceed 4 GB.
    bool write(Bytes& out, std::string* error = nullptr) const;
    bool writeFile(const std::string& path, std::string* error = nullptr) const;

private:
    sWriterOptions mOptions;
    std::vector<sEntry> mEntries;
};

}  // namespace opak
