// The frame every progress blob shares: an int32 0, then chunks of a
// four-character id, a uint32 payload size and the payload padded to 4
// bytes, to the end of the blob. Unknown chunks are skipped; values read past
// a chunk's end read as 0. Counts read from a chunk are capped by the bytes
// the chunk still holds, so a damaged count never reads or allocates past it.
#pragma once

#include "Core/files/ChunkStream.h"
#include "Core/files/Config.h"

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
