/*
 * Builds a package in memory and then writes it to disk in one go. Entries gather in order;
 * write() picks one dictionary size, packs the entries, records their stored sizes in a table,
 * packs that table too, and masks each block last. The header carries a single set of LZMA
 * properties, so every stream must be coded with the same preset and dictionary.
 */
#include "tools/package/PackageWriter.h"

#include <lzma.h>

#include <cstdio>
#include <cstring>

namespace opak {

namespace {

void putLE32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// An explicit size wins but is raised to the LZMA minimum. Otherwise the minimum doubles until it
// covers the largest block, capped at the preset's size: at preset 6 (8 MiB), a largest block of
// 10000 bytes gives 4096, 8192, then 16384.
uint32_t effectiveDict(uint32_t preset, uint32_t dictSize, size_t largest) {
    if (dictSize) return dictSize < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : dictSize;
    lzma_options_lzma opt;
    // liblzma returns true here when the preset is not supported.
    if (lzma_lzma_preset(&opt, preset)) return LZMA_DICT_SIZE_MIN;
    uint32_t d = opt.dict_size;
    // A dictionary larger than the largest block helps nothing and costs the reader memory.
    uint32_t need = LZMA_DICT_SIZE_MIN;
    while (need < largest && need < d) need *= 2;
    return need < d ? need : d;
}

bool setOptions(uint32_t preset, uint32_t dictSize, lzma_options_lzma& opt) {
    if (lzma_lzma_preset(&opt, preset)) return false;
    opt.dict_size = dictSize;
    return true;
}

}  // namespace

// XOR undoes itself, so a second call with the same mask restores the data. Bytes after the last
// whole word stay plain: a 10-byte block has only its first 8 changed.
void maskBlock(unsigned char* data, size_t size, uint32_t mask) {
    size_t words = size / 4;
    if (words > 4) words = 4;
    for (size_t k = 0; k < words; ++k) {
        unsigned char* p = data + 4 * k;
        // Building the word from bytes keeps the result the same on any host byte order and needs
        // no alignment.
        uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        v ^= mask;
        for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

bool lzmaProperties(uint32_t preset, uint32_t dictSize, unsigned char props[5]) {
    lzma_options_lzma opt;
    if (!setOptions(preset, dictSize, opt)) return false;
    // With the usual lc 3, lp 0 and pb 2 this gives (2 * 5 + 0) * 9 + 3 = 93.
    props[0] = static_cast<unsigned char>((opt.pb * 5 + opt.lp) * 9 + opt.lc);
    for (int i = 0; i < 4; ++i) props[1 + i] = static_cast<unsigned char>(opt.dict_size >> (8 * i));
    return true;
}

bool lzmaPack(const unsigned char* data, size_t size, uint32_t preset, uint32_t dictSize, Bytes& out) {
    lzma_options_lzma opt;
    if (!setOptions(preset, dictSize, opt)) return false;
    opt.ext_flags = 0;  // no end marker: the unpacked size is stored beside the stream
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&strm, filters) != LZMA_OK) return false;
    out.assign(size + size / 3 + 128, 0);
    strm.next_in = data;
    strm.avail_in = size;
    strm.next_out = out.data();
    strm.avail_out = out.size();
    lzma_ret ret;
    for (;;) {
        // The whole input is supplied up front, so the first call can already ask to finish;
        // LZMA_OK then means there is more to come.
        ret = lzma_code(&strm, LZMA_FINISH);
        if (ret != LZMA_OK) break;
        if (strm.avail_out == 0) {
            size_t used = out.size();
            out.resize(used * 2);
            // Resizing may move the buffer, so the output pointer is set again from its new start.
            strm.next_out = out.data() + used;
            strm.avail_out = out.size() - used;
        }
    }
    out.resize(strm.total_out);
    lzma_end(&strm);
    return ret == LZMA_STREAM_END;
}

cPackageWriter::cPackageWriter(const sWriterOptions& options) : mOptions(options) {}

void cPackageWriter::add(const std::string& name, const Bytes& data, bool packed) {
    sEntry e;
    e.name = name;
    e.data = data;
    e.packed = packed;
    mEntries.push_back(e);
}

bool cPackageWriter::write(Bytes& out, std::string* error) const {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // One dictionary for the package, sized for its largest block (an entry or the table).
    size_t largest = 4;
    for (const sEntry& e : mEntries) {
        if (e.data.size() > largest) largest = e.data.size();
    }
    size_t tableSize = 4;
    // Per entry: name length (4), name, stored size (4) and flag (1). One entry named "a.png"
    // makes 4 + 4 + 5 + 5 = 18 bytes.
    for (const sEntry& e : mEntries) tableSize += 4 + e.name.size() + 5;
    if (tableSize > largest) largest = tableSize;
    if (tableSize > 0xffffffffu) return fail("table too large");
    const uint32_t dict = effectiveDict(mOptions.preset, mOptions.dictSize, largest);
    // The table, unpacked.
    Bytes table;
    putLE32(table, static_cast<uint32_t>(mEntries.size()));
    std::vector<Bytes> stored(mEntries.size());
    for (size_t i = 0; i < mEntries.size(); ++i) {
        const sEntry& e = mEntries[i];
        // Leaves room for the 4-byte unpacked size put before a packed stream.
        if (e.data.size() > 0xffffffffu - 4) return fail("entry too large: " + e.name);
        if (e.packed) {
            Bytes stream;
            if (!lzmaPack(e.data.data(), e.data.size(), mOptions.preset, dict, stream)) {
                return fail("cannot pack " + e.name);
            }
            putLE32(stored[i], static_cast<uint32_t>(e.data.size()));
            stored[i].insert(stored[i].end(), stream.begin(), stream.end());
        } else {
            stored[i] = e.data;
        }
        putLE32(table, static_cast<uint32_t>(e.name.size()));
        table.insert(table.end(), e.name.begin(), e.name.end());
        // Counts the size prefix as well. The table holds no offsets, so the blocks must later
        // follow in this same order.
        putLE32(table, static_cast<uint32_t>(stored[i].size()));
        table.push_back(e.packed ? 0x80 : 0x00);
    }
    unsigned char props[5];
    if (!lzmaProperties(mOptions.preset, dict, props)) return fail("bad LZMA options");
    Bytes tableStream;
    if (!lzmaPack(table.data(), table.size(), mOptions.preset, dict, tableStream)) return fail("cannot pack the table");

    Bytes block;
    putLE32(block, static_cast<uint32_t>(table.size()));
    block.insert(block.end(), tableStream.begin(), tableStream.end());

    // The output is first touched here, so earlier failures leave it as it was.
    out = Bytes{'O', 'P', 'A', 'K'};
    putLE32(out, mOptions.reserved0);
    putLE32(out, mOptions.reserved1);
    out.insert(out.end(), props, props + 5);
    // The properties start after three 4-byte words, at 12. Only four of the five bytes form a
    // word, so the last stays plain.
    maskBlock(out.data() + 12, 5, mOptions.mask);
    putLE32(out, static_cast<uint32_t>(block.size()));
    // Masked apart from the properties, at 12 + 5 = 17.
    maskBlock(out.data() + 17, 4, mOptions.mask);
    maskBlock(block.data(), block.size(), mOptions.mask);
    out.insert(out.end(), block.begin(), block.end());
    for (Bytes& s : stored) {
        maskBlock(s.data(), s.size(), mOptions.mask);
        out.insert(out.end(), s.begin(), s.end());
        if (out.size() > 0xffffffffu) return fail("package larger than 4 GB");
    }
    return true;
}

bool cPackageWriter::writeFile(const std::string& path, std::string* error) const {
    Bytes bytes;
    // Building comes before opening, so a failed build does not truncate an existing file.
    if (!write(bytes, error)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot create " + path;
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the expression so that it also happens after a short write; it can
    // also report buffered data that failed to reach the disk.
    ok = std::fclose(f) == 0 && ok;
    if (!ok && error) *error = "cannot write " + path;
    return ok;
}

}  // namespace opak
