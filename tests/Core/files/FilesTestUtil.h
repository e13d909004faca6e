// Small helpers of the file tests: a temporary directory and whole-file I/O.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace filestest {

// Gives the file tests throwaway directories, whole-file reads and writes as byte vectors, and
// repeatable filler data. TempDir turns names into full paths for writeFile and readFile, and
// deletes its tree when it goes out of scope, so it must outlive the use of its files.
typedef std::vector<unsigned char> Bytes;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::current_path() / "tmp-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated
        // copy.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        if (made) mPath = made;
    }
    ~TempDir() {
        // The overload with an error code does not throw on a failed removal, which would end the
        // program from a destructor.
        std::error_code ec;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
    }
    const std::string& path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline void writeFile(const std::string& path, const Bytes& bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Deterministic filler bytes.
inline Bytes pattern(size_t n, unsigned seed = 1) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte is taken from
        // bits 16 to 23.
        b[i] = static_cast<unsigned char>(x >> 16);
    }
    return b;
}

}  // namespace filestest
