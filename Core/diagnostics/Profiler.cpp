/*
 * Adds up node times in the ring record at `current` and serves the other records as completed
 * frames. A caller gets an ID from ProfileNodeID(), brackets work with ProfileBegin() and
 * ProfileEnd(), and ProfileNextFrame() closes the record and clears the one to fill next. An ID
 * indexes names, starts and node times alike, so nodes are only ever appended.
 */
#include "Core/diagnostics/Profiler.h"

#include "Core/diagnostics/Logger.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvo {

namespace {

struct sProfileFrame {
    // Can be shorter than the name list: nodes added after this frame have no entry.
    std::vector<float> nodeTimes;  // seconds, one per node
    float frameTime = 0.0f;        // seconds
};

// The process's profiler state, made when the library is loaded.
struct sProfiler {
    std::vector<std::string> names;  // a node's index is its ID
    std::vector<unsigned long long> starts;
    sProfileFrame ring[kProfileFrameRing];
    int current = 0;
    bool paused = false;
    bool started = false;  // a frame change has been stamped
    unsigned long long lastFrame = 0;
};

sProfiler gProfiler;

bool hasTimer() { return cTimer::getSingleton() != nullptr; }

bool isNode(int id) { return id >= 0 && static_cast<size_t>(id) < gProfiler.names.size(); }

// The ring record of a completed frame: 0 is the oldest, 510 the newest.
const sProfileFrame* completedFrame(int frame) {
    if (frame < 0 || frame >= kProfileFrameRing - 1) return nullptr;
    // The slot after `current` is the oldest. With current = 5, frame 0 is slot 6 and frame 510 is
    // slot 516 % 512 = 4.
    return &gProfiler.ring[(gProfiler.current + 1 + frame) % kProfileFrameRing];
}

}  // namespace

int ProfileNodeID(const char* name) {
    if (!hasTimer() || !name) return -1;
    sProfiler& p = gProfiler;
    for (size_t i = 0; i < p.names.size(); ++i) {
        if (p.names[i] == name) return static_cast<int>(i);
    }
    p.names.emplace_back(name);
    p.starts.push_back(0);
    p.ring[p.current].nodeTimes.resize(p.names.size(), 0.0f);
    return static_cast<int>(p.names.size() - 1);
}

void ProfileBegin(int id) {
    if (!hasTimer() || !isNode(id)) return;
    // A second begin before the end replaces the first stamp.
    gProfiler.starts[static_cast<size_t>(id)] = cTimer::getPC();
}

void ProfileEnd(int id) {
    if (!hasTimer() || !isNode(id)) return;
    sProfiler& p = gProfiler;
    std::vector<float>& times = p.ring[p.current].nodeTimes;
    if (times.size() < p.names.size()) times.resize(p.names.size(), 0.0f);
    const size_t i = static_cast<size_t>(id);
    // Pairs within one frame add up: 0.002 and 0.003 give 0.005. A begin must come first, because
    // the start is 0 until then.
    times[i] += static_cast<float>(cTimer::getPCDifference(p.starts[i], cTimer::getPC()));
}

void ProfileNextFrame() {
    if (!hasTimer()) return;
    sProfiler& p = gProfiler;
    const unsigned long long now = cTimer::getPC();
    const float frameTime = p.started ? static_cast<float>(cTimer::getPCDifference(p.lastFrame, now)) : 0.0f;
    // Stamped while paused too, so the first frame after resuming does not include the pause.
    p.lastFrame = now;
    p.started = true;
    p.ring[p.current].frameTime = frameTime;
    // Staying on the same record while paused keeps the completed frames unchanged for reading.
    if (!p.paused) p.current = (p.current + 1) % kProfileFrameRing;
    std::vector<float>& times = p.ring[p.current].nodeTimes;
    times.assign(p.names.size(), 0.0f);
}

void ProfilePause() {
    if (hasTimer()) gProfiler.paused = true;
}

void ProfileResume() {
    if (hasTimer()) gProfiler.paused = false;
}

// The pointer should not be kept across ProfileNodeID(), where a new node may move the strings.
const char* ProfileNodeName(int id) { return isNode(id) ? gProfiler.names[static_cast<size_t>(id)].c_str() : nullptr; }

int ProfileNodeCount() { return static_cast<int>(gProfiler.names.size()); }

int ProfileGetFrameCount() { return kProfileFrameRing - 1; }

const float* ProfileGetNodeTimes(int frame, unsigned int& count) {
    count = 0;
    const sProfileFrame* f = completedFrame(frame);
    if (!f || f->nodeTimes.empty()) return nullptr;
    count = static_cast<unsigned int>(f->nodeTimes.size());
    // Points into the ring, so it is good only until ProfileNextFrame() reuses that record.
    return f->nodeTimes.data();
}

float ProfileGetFrameTime(int frame) {
    const sProfileFrame* f = completedFrame(frame);
    return f ? f->frameTime : 0.0f;
}

void ProfileScreenToggle() {}

}  // namespace Orvo
