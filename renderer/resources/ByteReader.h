// A bounded little-endian reader over a file's bytes for the binary resource loaders: every read
// checks the bytes left first (in 64-bit arithmetic), so that no count from a file can lead a loader
// past the end of its data.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace Heron3D {

class ByteReader {
public:
    ByteReader(const char* data, uint32_t size) : _data(data), _size(size), _pos(0) {}

    uint64_t remaining() const { return uint64_t(_size) - _pos; }
    // Whether `count` elements of `elemSize` bytes are left.
    bool has(uint64_t count, uint64_t elemSize) const {
        if (elemSize != 0 && count > remaining() / elemSize) return false;
        return count * elemSize <= remaining();
    }

    bool read(void* dst, uint64_t bytes) {
        if (bytes > remaining()) return false;
        if (bytes != 0) std::memcpy(dst, _data + _pos, size_t(bytes));
        _pos += bytes;
        return true;
    }
    bool skip(uint64_t bytes) {
        if (bytes > remaining()) return false;
        _pos += bytes;
        return true;
    }
    template <class T>
    bool get(T& value) {
        return read(&value, sizeof(T));
    }
    // A fixed field of `fieldSize` bytes whose text runs to the first zero byte or to the field's end.
    bool getName(std::string& name, uint32_t fieldSize) {
        if (fieldSize > remaining()) return false;
        const char* field = _data + _pos;
        size_t len = 0;
        while (len < fieldSize && field[len] != '\0') ++len;
        name.assign(field, len);
        _pos += fieldSize;
        return true;
    }
    const char* current() const { return _data + _pos; }

private:
    const char* _data;
    uint32_t _size;
    uint64_t _pos;
};

}  // namespace Heron3D
