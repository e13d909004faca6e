// orvo-pack: packs a directory tree into a data package.
//
//   orvo-pack [--mask 0xHEX] [--level 0-9] [--store .ext,.ext] -o out.opk <input-dir>
//
// Entry names are the paths below the input directory with '/' separators,
// in lower case (the engine looks names up lower-cased, so an entry with
// capitals could never be found); two files that differ only in case are an
// error. Files with a --store extension, and files that packing would not
// shrink, are stored plain. The output is the same for the same input.
#include "tools/package/PackageWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fprintf(stderr, "usage: orvo-pack [--mask 0xHEX] [--level 0-9] [--store .ext,...] -o out.opk <input-dir>\n");
    return 2;
}

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    opak::sWriterOptions options;
    std::string output, input;
    std::set<std::string> storeExts;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "-o") {
            const char* v = next();
            if (!v) return usage();
            output = v;
        } else if (a == "--mask") {
            const char* v = next();
            if (!v) return usage();
            options.mask = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
        } else if (a == "--level") {
            const char* v = next();
            if (!v) return usage();
            options.preset = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
            if (options.preset > 9) return usage();
        } else if (a == "--store") {
            const char* v = next();
            if (!v) return usage();
            std::stringstream ss(v);
            std::string ext;
            while (std::getline(ss, ext, ',')) {
                if (!ext.empty()) storeExts.insert(lower(ext[0] == '.' ? ext : "." + ext));
            }
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else if (input.empty()) {
            input = a;
        } else {
            return usage();
        }
    }
    if (output.empty() || input.empty()) return usage();
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
        std::fprintf(stderr, "orvo-pack: %s is not a directory\n", input.c_str());
        return 1;
    }

    std::vector<std::pair<std::string, fs::path>> files;
    for (auto it = fs::recursive_directory_iterator(input, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string rel = fs::relative(it->path(), input).generic_string();
        files.emplace_back(lower(rel), it->path());
    }
    if (ec) {
        std::fprintf(stderr, "orvo-pack: cannot list %s\n", input.c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (size_t i = 1; i < files.size(); ++i) {
        if (files[i].first == files[i - 1].first) {
            std::fprintf(stderr, "orvo-pack: %s and %s differ only in case\n", files[i - 1].second.c_str(),
                         files[i].second.c_str());
            return 1;
        }
    }

    opak::cPackageWriter writer(options);
    for (const auto& f : files) {
        std::ifstream in(f.second, std::ios::binary);
        opak::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "orvo-pack: cannot read %s\n", f.second.c_str());
            return 1;
        }
        bool pack = !storeExts.count(lower(f.second.extension().string()));
        if (pack) {
            opak::Bytes trial;
            pack = opak::lzmaPack(data.data(), data.size(), options.preset, 1u << 16, trial) &&
                   trial.size() + 4 < data.size();
        }
        writer.add(f.first, data, pack);
    }
    std::string error;
    if (!writer.writeFile(output, &error)) {
        std::fprintf(stderr, "orvo-pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("orvo-pack: %zu entries -> %s\n", files.size(), output.c_str());
    return 0;
}
