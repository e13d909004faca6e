// A chunk stream of arbitrary bytes, walked the way game objects read their
// blobs: values chosen by each chunk's id, nested chunks, strings used at once.
#include "Core/files/ChunkStream.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstring>

namespace {

void walk(Orvo::cChunkReader& r, int depth) {
    unsigned id = 0, size = 0;
    while (r.readChunkBegin(&id, &size)) {
        for (unsigned step = 0; step < 8; ++step) {
            switch ((id >> (step * 3)) & 7) {
                case 0:
                    r.readInt32();
                    break;
                case 1:
                    r.readUInt32();
                    break;
                case 2:
                    r.readFloat();
                    break;
                case 3:
                    r.readUInt64();
                    break;
                case 4: {
                    const char* s = r.readString();
                    volatile size_t n = std::strlen(s);  // must be terminated inside the block
                    (void)n;
                    break;
                }
                case 5:
                    r.readData(static_cast<int>(id & 31));
                    break;
                case 6:
                    if (depth < 8) walk(r, depth + 1);
                    break;
                default:
                    r.getChunkSizeFromPos();
                    break;
            }
        }
        r.readChunkEnd();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Orvo::cChunkReader r(data, static_cast<unsigned>(size));
    r.readInt32();
    walk(r, 0);
    // Closing past the whole block must stay harmless.
    r.readChunkEnd();
    r.readChunkEnd();
    r.readString();
    return 0;
}
