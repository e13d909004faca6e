// Writes the seed corpus of the .pyro reader's fuzz target into a directory.
#include "tests/kits/pyro/PyroWriter.h"

#include <cstdio>
#include <string>

using namespace pyrotest;

namespace {
// Returns true only when the open, the full write and the close all succeed. The directory must
// exist already, since opening a file does not create one.
bool Save(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so that it happens after a short write too, and its result counts
    // because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    using L = pf::eLayerCurve;
    pf::sLayer spark = MakeLayer("spark", 30, 1, 0.5f, 4);
    spark.curves[L::Spread] = Const(25);
    spark.curves[L::Weight] = Const(3);
    pf::sFile small = MakeFile({MakeEmitter("fountain", 2, true, {spark})});
    pf::sFile old = MakeFile({MakeEmitter("old", 1, false, {MakeLayer("l", 5, 1)})});
    // One below 0x16000, the version of the third rich file.
    old.version = 0x15FFF;
    // The && chain stops at the first failed save, so later files stay unwritten and the exit code
    // is 1.
    bool ok = Save(dir, "rich-28000.pyro", WritePyro(MakeRichFile(0x28000))) &&
              Save(dir, "rich-24fff.pyro", WritePyro(MakeRichFile(0x24FFF))) &&
              Save(dir, "rich-16000.pyro", WritePyro(MakeRichFile(0x16000))) &&
              Save(dir, "small.pyro", WritePyro(small)) && Save(dir, "old-15fff.pyro", WritePyro(old));
    return ok ? 0 : 1;
}
