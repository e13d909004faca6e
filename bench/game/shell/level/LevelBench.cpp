// Level files: the level reader beside a flat walk of the same bytes with
// cChunkReader into a plain array of records (target: at most 3 times), and a
// theme of 20 segments of 400 nodes loaded from a package (the resource
// project's two template packages, then cGameData::loadLevels of the theme's
// levels list), beside reading the same files raw.
#include "Core/files/ChunkStream.h"
#include "Core/files/FileManager.h"
#include "game/shell/level/Level.h"
#include "game/shell/level/Node.h"
#include "game/shell/level/ResourceProject.h"
#include "game/shell/progress/GameData.h"
#include "tools/content/LevelsContent.h"
#include "tools/package/PackageWriter.h"

#include <benchmark/benchmark.h>
#include <host/log_capture.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Generates level segments from a seeded number sequence, packs them with their templates and a
// levels list into a temporary package, and times several ways of reading them. The first two
// benchmarks parse segment 0 from memory, one into plain records and one into a level. The last
// two go through the package, reading either the raw files or the whole theme. All four share one
// fixture, built on first use, whose file manager must have the package loaded before a resource
// project is created.
const int kSegments = 20;
const int kNodesPerSegment = 400;

// A segment table of `count` nodes over the generated templates, with links
// from triggers and property overrides on some actors.
std::string segmentTable(int seed, int count) {
    static const char* kinds[] = {"tree", "house", "cactus", "bouy", "coin", "trigger", "ai_stopper",
                                  "spawn_traffic", "road_straight", "light_trigger", "windmill", "checker"};
    std::ostringstream o;
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1u;
    int lastTrigger = -1;
    for (int i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        // The 12 must match the number of entries in kinds.
        const char* kind = kinds[(x >> 8) % 12];
        // The cast comes before the subtraction, giving -20 to 19; in unsigned arithmetic a value
        // below 20 would wrap. The third coordinate falls from 0 to -319 over 400 nodes.
        o << "node " << kind << " " << static_cast<int>((x >> 4) % 40) - 20 << " 0 " << -static_cast<int>(i * 320 / count)
          << " " << (x >> 12) % 360 << " 1";
        if (std::string(kind) == "coin") o << " Value=" << (x >> 3) % 10;
        if (std::string(kind) == "ai_stopper") o << " IsSmall=true ActiveOnSpawn=false";
        o << "\n";
        if (std::string(kind) == "trigger") lastTrigger = i;
        // Links name nodes by their zero-based position among the node lines. A stopper links to
        // the latest trigger before it, and stoppers ahead of the first trigger get no link.
        if (std::string(kind) == "ai_stopper" && lastTrigger >= 0) o << "link " << lastTrigger << " " << i << "\n";
    }
    o << "sky -160\n";
    return o.str();
}

struct Theme {
    std::string dir, package;
    std::vector<std::string> segments;   // file names
    std::vector<std::string> bytes;      // their level files
    std::unique_ptr<Orvo::cFileManager> files;
    std::unique_ptr<cResourceProject> project;

    Theme() {
        hostlog::setEcho(false);
        // mkdtemp writes the final name into this buffer, so it has to be a writable array.
        char d[] = "/tmp/orvo_level_bench_XXXXXX";
        if (!mkdtemp(d)) std::abort();
        dir = d;
        package = dir + "/data.opk";
        const std::string nodes = orvocontent::nodesJson();
        const std::string prefabs = orvocontent::prefabsJson();
        opak::cPackageWriter writer;
        writer.add("tracks/nodes.json", opak::Bytes(nodes.begin(), nodes.end()), true);
        writer.add("tracks/prefabs.json", opak::Bytes(prefabs.begin(), prefabs.end()), true);
        for (int s = 0; s < kSegments; ++s) {
            orvocontent::sSegmentTable table;
            std::string error, level;
            const std::string text = segmentTable(s, kNodesPerSegment);
            // The text is parsed into a table and the table is then written as level bytes against
            // the two JSON texts. If either step fails, the run stops, since later benchmarks rely
            // on all 20 segments.
            if (!orvocontent::parseSegment(text.c_str(), table, error) ||
                !orvocontent::writeSegment(table, nodes, prefabs, level, error)) {
                std::fprintf(stderr, "segment %d: %s\n", s, error.c_str());
                std::abort();
            }
            char name[64];
            std::snprintf(name, sizeof(name), "tracks/bench/segment_%02d.lvl", s);
            segments.push_back(name);
            // This copy lets the in-memory benchmarks run without touching the package.
            bytes.push_back(level);
            writer.add(name, opak::Bytes(level.begin(), level.end()), true);
        }
        std::string list = "<Levels>\n";
        for (const std::string& name : segments) list += "  <Segment file=\"" + name + "\" mindist=\"0\"/>\n";
        list += "</Levels>\n";
        writer.add("tracks/bench/levels.xml", opak::Bytes(list.begin(), list.end()), true);
        if (!writer.writeFile(package)) std::abort();
        files.reset(new Orvo::cFileManager());
        files->loadPackage(package.c_str(), Orvo::ePackageMode::Stream);
        project.reset(new cResourceProject("tracks/"));
    }
    ~Theme() {
        // The project goes before the file manager it was created after, and the package before
        // its directory, because rmdir only removes an empty one.
        project.reset();
        files.reset();
        std::remove(package.c_str());
        rmdir(dir.c_str());
    }
};

Theme& theme() {
    static Theme* t = new Theme();
    return *t;
}

// The flat walk: every chunk, every record into a plain array, strings kept as pointers.
struct sFlatRecord {
    const char* templateName;
    float values[7];
    std::vector<std::pair<const char*, const char*>> properties;
};

// Returns the sum of both ends of every link, not a link count: pairs (3, 7) and (3, 9) give 22.
// The sum only gives the link reads a result that is used. Clearing the vector keeps its capacity,
// so later passes need not grow it again.
size_t flatWalk(const std::string& bytes, std::vector<sFlatRecord>& records) {
    records.clear();
    Orvo::cChunkReader r(bytes.data(), static_cast<unsigned>(bytes.size()));
    unsigned id = 0, size = 0;
    size_t links = 0;
    while (r.readChunkBegin(&id, &size)) {
        if (id == Orvo::makeChunkId('N', 'O', 'D', 'E')) {
            // Nodes come in groups of a count, one template name and that many records, until a
            // count of zero or less. Counts 2, 1, 0 therefore yield three records from two names.
            for (int count = r.readInt32(); count > 0; count = r.readInt32()) {
                const char* name = r.readString();
                for (int i = 0; i < count; ++i) {
                    sFlatRecord rec;
                    rec.templateName = name;
                    for (float& v : rec.values) v = r.readFloat();
                    const unsigned props = r.readUInt32();
                    for (unsigned k = 0; k < props; ++k) {
                        // The key is read in its own statement because the order in which function
                        // arguments are evaluated is unspecified; two reads inside make_pair could
                        // swap key and value.
                        const char* key = r.readString();
                        rec.properties.push_back(std::make_pair(key, r.readString()));
                    }
                    records.push_back(std::move(rec));
                }
            }
        } else if (id == Orvo::makeChunkId('L', 'I', 'N', 'K')) {
            const unsigned n = r.readUInt32();
            for (unsigned i = 0; i < n; ++i) links += static_cast<size_t>(r.readInt32() + r.readInt32());
        }
        // Runs for every chunk, including those whose id matched neither branch and whose body was
        // left unread.
        r.readChunkEnd();
    }
    return links;
}

void BM_FlatChunkWalk_Baseline(benchmark::State& state) {
    Theme& t = theme();
    std::vector<sFlatRecord> records;
    for (auto _ : state) {
        benchmark::DoNotOptimize(flatWalk(t.bytes[0], records));
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["records"] = static_cast<double>(records.size());
}
BENCHMARK(BM_FlatChunkWalk_Baseline)->Unit(benchmark::kMicrosecond);

void BM_LevelReader(benchmark::State& state) {
    Theme& t = theme();
    // Built once outside the loop, so the timing covers repeated loads into the same level and not
    // its construction.
    cLevel level(nullptr, false);
    for (auto _ : state) {
        level.loadFromMemory(t.bytes[0].data(), static_cast<unsigned>(t.bytes[0].size()));
        benchmark::DoNotOptimize(level.getNodeCount());
    }
    state.counters["nodes"] = static_cast<double>(level.getNodeCount());
}
BENCHMARK(BM_LevelReader)->Unit(benchmark::kMicrosecond);

// Baseline: the same files read raw from the package.
void BM_ThemeFilesRaw_Baseline(benchmark::State& state) {
    Theme& t = theme();
    for (auto _ : state) {
        // Together with the loop below this covers 23 files: two template files, the levels list
        // and 20 segments.
        size_t total = t.files->load("tracks/nodes.json")->getSize() + t.files->load("tracks/prefabs.json")->getSize() +
                       t.files->load("tracks/bench/levels.xml")->getSize();
        for (const std::string& s : t.segments) total += t.files->load(s.c_str())->getSize();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ThemeFilesRaw_Baseline)->Unit(benchmark::kMillisecond);

// The two template packages read by a new project, then the theme's levels list
// with every segment into its level, as the themes screen loads a theme.
void BM_ThemeLoad(benchmark::State& state) {
    Theme& t = theme();
    cGameData data;
    size_t nodes = 0;
    for (auto _ : state) {
        // Destroys the old project first; a single reset with the new one would have both alive
        // during construction.
        t.project.reset();
        t.project.reset(new cResourceProject("tracks/"));
        data.loadLevels("tracks/bench/levels.xml");
        // Restarted on each pass so the counter shows one pass: 20 segments of 400 nodes make
        // 8000.
        nodes = 0;
        for (cLevelSegmentTemplate* s : data.getSegments()) nodes += s->mLevel->getNodeCount();
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["segments"] = static_cast<double>(data.getSegments().size());
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_ThemeLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
