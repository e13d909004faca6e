// Signing and checking a 64 KB cloud-save block beside plain MD5 of the same
// bytes (the baseline, in the same run). Each of the two is one digest plus
// a copy, so each should stay within 1.1 times the plain digest; the ratios
// are printed at the end.
#include "Core/files/MD5.h"
#include "game/shell/progress/CloudSave.h"
#include "renderer/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <host/log_capture.h>

#include <vector>

namespace {

const size_t kBlock = 64 * 1024;

const std::vector<unsigned char>& payload() {
    static std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(kBlock);
        for (size_t i = 0; i < kBlock; ++i) b[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
        return b;
    }();
    return bytes;
}

void BM_PlainMd5(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = payload();
    for (auto _ : state) {
        MD5 md5;
        md5.update(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(md5.finalize().hexdigest());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_PlainMd5);

void BM_Sign(benchmark::State& state) {
    cCloudSave cloud("Ab3x");
    const std::vector<unsigned char>& bytes = payload();
    for (auto _ : state) {
        Orvo::shared_ptr<cCloudSaveData> block(cloud._encryptData("UserData", bytes.data(), kBlock));
        benchmark::DoNotOptimize(block->getData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_Sign);

void BM_Check(benchmark::State& state) {
    cCloudSave cloud("Ab3x");
    const std::vector<unsigned char>& bytes = payload();
    Orvo::shared_ptr<cCloudSaveData> block(cloud._encryptData("UserData", bytes.data(), kBlock));
    const unsigned size = static_cast<unsigned>(block->getSize());
    for (auto _ : state) {
        Orvo::shared_ptr<cCloudSaveData> back(cloud._decryptData("UserData", block->getData(), size));
        if (!back) state.SkipWithError("the block did not check");
        benchmark::DoNotOptimize(back.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_Check);

}  // namespace

int main(int argc, char** argv) {
    hostlog::setEcho(false);
    std::vector<char*> args = benchratio::withRepetitions(argc, argv, 5, true);
    int count = static_cast<int>(args.size());
    return benchratio::runAndReport(count, args.data(),
                                    {{"signing over plain MD5", "BM_Sign", "BM_PlainMd5"},
                                     {"checking over plain MD5", "BM_Check", "BM_PlainMd5"}});
}
