// Loading every entry of a 20 MB package of packed and stored entries,
// beside the baseline: plain liblzma decoding of the same streams (and a copy
// of the stored bytes) from memory. Target: at most 1.1 times the baseline.
#include "Core/files/FileManager.h"
#include "Core/files/FileSettings.h"
#include "Core/files/Package.h"
#include "tools/package/PackageWriter.h"

#include <benchmark/benchmark.h>
#include <host/log_capture.h>
#include <lzma.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a package of generated entries, writes it to a temporary file and compares loading it
// through cFileManager with decoding the same streams directly. The shared Fixture makes the data,
// then reads the package's index to cut out and unmask each entry for the baseline. loadAll and
// baseline then go through the entries in the same order and produce the same bytes. One benchmark
// times each side alone, and another alternates them to get a ratio.
typedef std::vector<unsigned char> Bytes;

// names, stored, packed and unpackedSize run in parallel: index i is the same entry in each. They
// are filled together and not changed afterwards.
struct Fixture {
    std::string path;
    std::vector<std::string> names;
    // The baseline's input: for each entry, unmasked stored bytes and whether packed.
    std::vector<Bytes> stored;
    std::vector<bool> packed;
    std::vector<uint32_t> unpackedSize;
    // The LZMA properties, shared by all packed entries.
    unsigned char props[5];
    size_t packageSize = 0;

    Fixture() {
        // 64 MiB, far above the largest entry here, which is about 400 KB. Set before a package is
        // opened.
        Orvo::fileSettings().maxUnpackedSize = 64u << 20;
        opak::cPackageWriter writer;
        // A fixed seed, so every run packs the same bytes.
        uint32_t x = 12345;
        auto rnd = [&x]() {
            x = x * 1103515245u + 12345u;
            // Drops the low 8 bits, which repeat with short periods in this kind of generator; the
            // lowest one simply alternates.
            return x >> 8;
        };
        static const char* words[] = {"vertex", "normal", "texcoord", "0.125", "-1.5", "material", "<mesh>", "</mesh>",
                                      "joint",  "weight", "3",        "17",    "road", "segment",  "car"};
        // Packed: text-like data with noise (~1.5:1); stored: noise, as compressed media are.
        for (int i = 0; i < 36; ++i) {
            Bytes d;
            // The size is checked before each word, and a round adds at most 8 + 1 + 1 + 3 = 13
            // bytes, so an entry ends between 400,000 and 400,012 bytes.
            while (d.size() < 400000) {
                const char* w = words[rnd() % 15];
                d.insert(d.end(), w, w + std::strlen(w));
                d.push_back(rnd() % 7 ? ' ' : '\n');
                if (rnd() % 5 == 0) d.push_back(static_cast<unsigned char>('0' + rnd() % 10));
                // Three random bytes after about half of the words keep the text from packing too
                // well.
                if (rnd() % 2 == 0) {
                    for (int k = 0; k < 3; ++k) d.push_back(static_cast<unsigned char>(rnd()));
                }
            }
            writer.add("models/m" + std::to_string(i) + ".h3d", d, true);
        }
        for (int i = 0; i < 48; ++i) {
            // Sizes run from 300,000 to 347,000 bytes.
            Bytes d(300000 + 1000 * i);
            for (auto& b : d) b = static_cast<unsigned char>(rnd());
            writer.add("sounds/s" + std::to_string(i) + ".ogg", d, false);
        }
        Bytes pkg;
        if (!writer.write(pkg)) std::abort();
        packageSize = pkg.size();
        char tmpl[] = "/tmp/bench-package-XXXXXX";
        int fd = mkstemp(tmpl);
        // A short write counts as a failure too, since a cut package would spoil the measurement.
        if (fd < 0 || write(fd, pkg.data(), pkg.size()) != static_cast<ssize_t>(pkg.size())) std::abort();
        close(fd);
        path = tmpl;

        // The same streams, unmasked, in memory.
        Orvo::cPackage reader(path.c_str(), Orvo::ePackageMode::Memory);
        // The properties lie at byte 12 of the package and are masked there. The mask is undone on
        // the copy, starting from its own first byte, as is done for each entry below.
        std::memcpy(props, pkg.data() + 12, 5);
        opak::maskBlock(props, 5, Orvo::sFileSettings::kDefaultPackageMask);
        for (const auto& e : reader.getEntries()) {
            names.push_back(e.first);
            Bytes s(pkg.begin() + e.second.offset, pkg.begin() + e.second.offset + e.second.size);
            opak::maskBlock(s.data(), s.size(), Orvo::sFileSettings::kDefaultPackageMask);
            // The 0x80 flag marks a packed entry.
            const bool isPacked = (e.second.flags & 0x80) != 0;
            packed.push_back(isPacked);
            // A packed entry begins with its unpacked size in four bytes, lowest first: 80 1A 06
            // 00 is 400,000. They can be read only after unmasking. The top byte is widened first
            // so that the shift cannot overflow an int.
            unpackedSize.push_back(isPacked ? (s[0] | (s[1] << 8) | (s[2] << 16) | (uint32_t(s[3]) << 24))
                                            : static_cast<uint32_t>(s.size()));
            stored.push_back(std::move(s));
        }
    }
    ~Fixture() { std::remove(path.c_str()); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Loads each entry by name and drops it before the next, so one file is held at a time. Returns
// the total of unpacked bytes, the same total as baseline().
size_t loadAll(Orvo::cFileManager& files) {
    size_t total = 0;
    for (const std::string& n : fixture().names) {
        Orvo::shared_ptr<Orvo::cFile> f = files.load(n.c_str());
        if (!f->isLoaded()) std::abort();
        total += f->getSize();
    }
    return total;
}

// Allocates, fills and frees a buffer per entry, so the cost of memory is in the baseline as well.
size_t baseline() {
    Fixture& fx = fixture();
    size_t total = 0;
    for (size_t i = 0; i < fx.stored.size(); ++i) {
        unsigned char* out = static_cast<unsigned char*>(std::malloc(fx.unpackedSize[i] + 1));
        if (fx.packed[i]) {
            lzma_filter filter = {LZMA_FILTER_LZMA1, nullptr};
            // Allocates the options with malloc, as no allocator is given; they are freed below.
            if (lzma_properties_decode(&filter, nullptr, fx.props, 5) != LZMA_OK) std::abort();
            // The properties are decoded as plain LZMA1. The extended filter is then used because
            // it accepts the unpacked size, so the stream can end without an end marker.
            filter.id = LZMA_FILTER_LZMA1EXT;
            lzma_options_lzma* opt = static_cast<lzma_options_lzma*>(filter.options);
            lzma_set_ext_size(*opt, fx.unpackedSize[i]);
            lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
            // Decoding starts after the four size bytes.
            size_t inPos = 4, outPos = 0;
            lzma_ret r = lzma_raw_buffer_decode(filters, nullptr, fx.stored[i].data(), &inPos, fx.stored[i].size(), out,
                                                &outPos, fx.unpackedSize[i]);
            std::free(opt);
            if (r != LZMA_OK || outPos != fx.unpackedSize[i]) std::abort();
        } else {
            std::memcpy(out, fx.stored[i].data(), fx.stored[i].size());
        }
        benchmark::DoNotOptimize(out);
        total += fx.unpackedSize[i];
        std::free(out);
    }
    return total;
}

void BM_Baseline_LiblzmaFromMemory(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) bytes += baseline();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["package_MB"] = fixture().packageSize / 1e6;
}

// The argument is the package mode. The package is opened before the loop, so only the loads are
// timed.
void BM_PackageLoadAll(benchmark::State& state) {
    const auto mode = static_cast<Orvo::ePackageMode::Enum>(state.range(0));
    Orvo::cFileManager files;
    files.loadPackage(fixture().path.c_str(), mode);
    size_t bytes = 0;
    for (auto _ : state) bytes += loadAll(files);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// Both in one loop, alternating, so the ratio is measured under the same conditions.
void BM_PackageOverBaselineRatio(benchmark::State& state) {
    Orvo::cFileManager files;
    files.loadPackage(fixture().path.c_str(), Orvo::ePackageMode::Stream);
    double ours = 0, base = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        loadAll(files);
        auto t1 = std::chrono::steady_clock::now();
        baseline();
        auto t2 = std::chrono::steady_clock::now();
        // Sums both sides over all passes, so the ratio is one of totals: 6 + 5 ms against 5 + 5
        // ms gives 11 / 10 = 1.1.
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = base > 0 ? ours / base : 0;
    state.counters["ours_ms"] = 1000 * ours / state.iterations();
    state.counters["baseline_ms"] = 1000 * base / state.iterations();
}

}  // namespace

BENCHMARK(BM_Baseline_LiblzmaFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackageLoadAll)
    ->Arg(Orvo::ePackageMode::Stream)
    ->Arg(Orvo::ePackageMode::Memory)
    ->Unit(benchmark::kMillisecond);
// Five passes, each running both sides once.
BENCHMARK(BM_PackageOverBaselineRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    hostlog::setEcho(false);
    // Without this call the first use would come inside a timed loop, and building the package
    // would count as decoding.
    fixture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
