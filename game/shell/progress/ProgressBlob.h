// The frame every progress blob shares: an int32 0, then chunks of a
// four-character id, a uint32 payload size and the payload padded to 4
// bytes, to the end of the blob. Unknown chunks are skipped; values read past
// a chunk's end read as 0. Counts read from a chunk are capped by the bytes
// the chunk still holds, so a damaged count never reads or allocates past it.
#pragma once

#include "Core/files/ChunkStream.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/Config.h"

#include <initializer_list>
#include <vector>

namespace progressblob {

// Calls visit(id, reader) for every chunk of the blob, in order, and moves to
// the chunk's end after each, whatever the visitor read of it.
template <class Visit>
void forEachChunk(const void* data, unsigned size, Visit&& visit) {
    if (!data || size < 4) return;
    Orvo::cChunkReader reader(data, size);
    reader.readInt32();  // written as 0, ignored
    unsigned id = 0, chunkSize = 0;
    while (reader.readChunkBegin(&id, &chunkSize)) {
        visit(id, reader);
        reader.readChunkEnd();
    }
}

// `count` limited to the whole records of `recordBytes` left in the open
// chunk (0 for a negative count).
inline int boundedCount(const Orvo::cChunkReader& reader, int count, unsigned recordBytes) {
    if (count <= 0 || recordBytes == 0) return 0;
    const unsigned fit = reader.getChunkSizeFromPos() / recordBytes;
    return static_cast<unsigned>(count) > fit ? static_cast<int>(fit) : count;
}

// The bytes a finished writer holds (empty while a chunk is still open).
inline std::vector<unsigned char> bytesOf(const Orvo::cChunkWriter& writer) {
    const unsigned char* bytes = static_cast<const unsigned char*>(writer.getData());
    if (!bytes) return {};
    return std::vector<unsigned char>(bytes, bytes + writer.getDataSize());
}

// Stores a blob under `name` in the config store, when there is one.
inline void storeInConfig(const char* name, const std::vector<unsigned char>& blob) {
    if (Orvo::cConfig* config = Orvo::cConfig::getSingleton()) {
        config->setBlob(name, blob.data(), static_cast<unsigned>(blob.size()));
    }
}

}  // namespace progressblob

namespace progressblob {

// forEachChunk for a named blob whose chunks the caller knows: visit(id,
// reader) runs for the ids of `known` only. Logs what it cannot use: a blob
// under 4 bytes, a leading word that is not 0 (then ignored), an unknown
// chunk (skipped), bytes after the last whole chunk (a chunk whose size runs
// past the end, or a cut-off header), a blob without any chunk.
template <class Visit>
void readBlob(const char* name, const void* data, unsigned size, std::initializer_list<unsigned> known,
              Visit&& visit) {
    if (!data || size < 4) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::AssetError, "%s: a blob of %u bytes holds nothing", name,
                                   data ? size : 0u);
        return;
    }
    Orvo::cChunkReader reader(data, size);
    const int lead = reader.readInt32();
    if (lead != 0) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::AssetError, "%s: leading word %d is not 0 (ignored)", name,
                                   lead);
    }
    unsigned id = 0, chunkSize = 0, chunks = 0;
    while (reader.readChunkBegin(&id, &chunkSize)) {
        ++chunks;
        bool isKnown = false;
        for (unsigned k : known) isKnown = isKnown || k == id;
        if (isKnown) {
            visit(id, reader);
        } else {
            const char c[5] = {static_cast<char>(id & 0xff), static_cast<char>((id >> 8) & 0xff),
                               static_cast<char>((id >> 16) & 0xff), static_cast<char>(id >> 24), 0};
            bool printable = true;
            for (int i = 0; i < 4; ++i) printable = printable && c[i] >= 32 && c[i] < 127;
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::ImportantInfo, "%s: unknown chunk \"%s\" (%u bytes) skipped",
                                       name, printable ? c : "????", chunkSize);
        }
        reader.readChunkEnd();
    }
    if (const unsigned left = reader.getChunkSizeFromPos()) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::AssetError,
                                   "%s: %u bytes after the last whole chunk are not read", name, left);
    } else if (chunks == 0) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::AssetError, "%s: the blob holds no chunk", name);
    }
}

// boundedCount that logs when the chunk cannot hold the count it gives.
inline int boundedCount(const char* name, const Orvo::cChunkReader& reader, int count, unsigned recordBytes) {
    const int n = boundedCount(reader, count, recordBytes);
    if (n != count) {
        Orvo::cLogger::logInternal(Orvo::eLogSeverity::AssetError,
                                   "%s: a count of %d, the chunk holds at most %d entries", name, count, n);
    }
    return n;
}

}  // namespace progressblob
