// Parsing about 1 MB of game-like data: nlohmann::json (the baseline) and the
// game-data reader on the same strict-JSON text, and the renderer-files
// reader on the same data written in its own dialect. The in-place readers
// parse a fresh copy of the text each time; the copy is part of the time.
#include "Core/files/JsonDoc.h"
#include "Core/files/JsonNode.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The same records written as strict JSON or in the renderer's dialect.
class cDataWriter {
public:
    // The flag changes punctuation only. The random draws must not depend on it, or the two texts
    // would hold different records.
    explicit cDataWriter(bool strict) : mStrict(strict) {}

    // At least `targetBytes` of records; `count` receives how many.
    std::string build(size_t targetBytes, int* count) {
        // The size is checked before each record, so the last one may run past the target. When
        // the text is long enough the comma expression stores i and yields false: stopping at i =
        // 3 means records 0, 1 and 2 were written, and the count is 3.
        return write([&](int i) { return mOut.size() < targetBytes || (*count = i, false); });
    }
    // Exactly `count` records.
    std::string build(int count) {
        return write([&](int i) { return i < count; });
    }

private:
    // Asks more(i) before each record and stops at the first false.
    template <class More>
    std::string write(More more) {
        // Starting from the same seed gives record i the same values in every text, whichever
        // dialect is written.
        mSeed = 12345;
        mOut.clear();
        // The dialect leaves out the braces around the root and writes name = value.
        if (mStrict) {
            mOut += "{\"name\":\"traffic\",\"version\":3,\"vehicles\":[";
        } else {
            mOut += "name = \"traffic\"\nversion = 3\nvehicles = [\n";
        }
        for (int i = 0; more(i); ++i) {
            if (i) mOut += ",\n";
            vehicle(i);
        }
        mOut += mStrict ? "]}\n" : "\n]\n";
        return mOut;
    }

    // Unsigned arithmetic wraps, which the generator relies on. The low 8 bits are dropped because
    // they repeat soonest.
    unsigned next() {
        mSeed = mSeed * 1664525u + 1013904223u;
        return mSeed >> 8;
    }
    // Picks one of 100,000 even steps from lo up to, but not including, hi: for -5 to 5, a draw of
    // 25,000 gives -2.5.
    double real(double lo, double hi) { return lo + (hi - lo) * (next() % 100000) / 100000.0; }
    // Writes the separator before the key, so the first member of an object must pass true. Strict
    // text gets ,"mass": where the dialect gets a space and mass = with no comma.
    void key(const char* k, bool first) {
        if (mStrict) {
            if (!first) mOut += ',';
            mOut += '"';
            mOut += k;
            mOut += "\":";
        } else {
            mOut += first ? "" : " ";
            mOut += k;
            mOut += " = ";
        }
    }
    // Three decimals in both dialects, so both readers convert the same digits.
    void number(double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%.3f", v);
        mOut += b;
    }
    void integer(long v) { mOut += std::to_string(v); }
    void vec3() {
        mOut += '[';
        for (int k = 0; k < 3; ++k) {
            if (k) mOut += mStrict ? "," : ", ";
            number(real(-5, 5));
        }
        mOut += ']';
    }
    // Writes one record with nested objects, arrays, numbers, strings, a boolean and a null, so
    // that a reader meets each kind of value. The order of the draws is part of the data.
    void vehicle(int i) {
        mOut += '{';
        key("id", true);
        integer(i);
        key("model", false);
        mOut += "\"car_" + std::to_string(next() % 500) + "\"";
        key("mass", false);
        number(real(800, 3000));
        key("maxSpeed", false);
        number(real(30, 90));
        key("active", false);
        mOut += next() % 2 ? "true" : "false";
        key("colour", false);
        vec3();
        key("wheels", false);
        mOut += '[';
        for (int w = 0; w < 4; ++w) {
            if (w) mOut += mStrict ? "," : ", ";
            mOut += '{';
            key("radius", true);
            number(real(0.3, 0.5));
            key("offset", false);
            vec3();
            mOut += '}';
        }
        mOut += ']';
        key("lanes", false);
        mOut += '[';
        // One to four lanes.
        for (int l = 0, n = 1 + next() % 4; l < n; ++l) {
            if (l) mOut += mStrict ? "," : ", ";
            integer(next() % 6);
        }
        mOut += ']';
        key("notes", false);
        // The text holds backslash escapes for quotes and a newline, so a reader has to unescape
        // this string.
        mOut += "\"a \\\"quoted\\\" note\\nwith an escape " + std::to_string(next() % 1000) + "\"";
        key("extra", false);
        mOut += "null";
        mOut += '}';
    }

    bool mStrict;
    unsigned mSeed = 0;
    std::string mOut;
};

// A lower limit of 1,048,576 bytes for the strict text.
const size_t kDocumentBytes = 1 << 20;

// Set by the first call of strictText() and zero before it.
int gRecords = 0;
const std::string& strictText() {
    static const std::string text = cDataWriter(true).build(kDocumentBytes, &gRecords);
    return text;
}
// The same records as strictText().
const std::string& dialectText() {
    // Must come first: it sets gRecords, without which the dialect text would have no records.
    strictText();
    static const std::string text = cDataWriter(false).build(gRecords);
    return text;
}

void BM_Baseline_NlohmannJson(benchmark::State& state) {
    const std::string& text = strictText();
    size_t vehicles = 0;
    for (auto _ : state) {
        // The final false turns exceptions off; bad input gives a discarded value, tested next.
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_discarded()) {
            state.SkipWithError("nlohmann::json failed to parse");
            return;
        }
        // Each of the three benchmarks reports this count, so equal counters show that the readers
        // saw the same records.
        vehicles = doc["vehicles"].size();
        benchmark::DoNotOptimize(vehicles);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["vehicles"] = double(vehicles);
}
BENCHMARK(BM_Baseline_NlohmannJson)->Unit(benchmark::kMillisecond);

void BM_JsonNode_GameData(benchmark::State& state) {
    const std::string& text = strictText();
    // Allocated once, so a pass pays for the copy but not for the buffer. It has no terminating
    // zero; the parser is given the length.
    std::vector<char> buffer(text.size());
    size_t vehicles = 0;
    for (auto _ : state) {
        std::memcpy(buffer.data(), text.data(), text.size());
        // A new allocator each pass, so its setup and release are in the time and no nodes pile
        // up.
        block_allocator allocator(1024);
        json_node root = json_parse(buffer.data(), unsigned(buffer.size()), nullptr, nullptr, nullptr, &allocator);
        if (!root) {
            state.SkipWithError("json_parse failed");
            return;
        }
        vehicles = 0;
        // Counts by walking the sibling list, which is a small part of the measured time.
        for (json_node v = root.child("vehicles").first_child(); v; v = v.next_sibling()) ++vehicles;
        benchmark::DoNotOptimize(vehicles);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["vehicles"] = double(vehicles);
}
BENCHMARK(BM_JsonNode_GameData)->Unit(benchmark::kMillisecond);

// The same steps as the game-data benchmark, with a new JsonDoc for each pass.
void BM_JsonDoc_RendererDialect(benchmark::State& state) {
    const std::string& text = dialectText();
    std::vector<char> buffer(text.size());
    size_t vehicles = 0;
    for (auto _ : state) {
        std::memcpy(buffer.data(), text.data(), text.size());
        JsonDoc doc;
        JsonValue root = doc.parse(buffer.data(), int(buffer.size()));
        if (root.isNull()) {
            state.SkipWithError(doc.getErrorText());
            return;
        }
        vehicles = 0;
        for (JsonNode* v = root.child("vehicles").toNode(); v; v = v->next) ++vehicles;
        benchmark::DoNotOptimize(vehicles);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["vehicles"] = double(vehicles);
}
BENCHMARK(BM_JsonDoc_RendererDialect)->Unit(benchmark::kMillisecond);

}  // namespace

// The texts are built at the first use in each benchmark, before its loop, so main needs no setup.
BENCHMARK_MAIN();
