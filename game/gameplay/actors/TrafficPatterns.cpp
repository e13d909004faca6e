/*
 * Loads traffic patterns, grids of numbers with a few selection values, from JSON and hands them
 * out by index or by random choice. initWithFile() passes the file's bytes to initWithMemory(),
 * which checks each entry, builds a cPattern and appends it to the list, so a second load adds to
 * the first. getPattern() returns pointers that the list still owns; they are valid only while the
 * cPatterns object lives.
 */
#include "game/gameplay/actors/TrafficPatterns.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/File.h"
#include "Core/files/FileManager.h"
#include "Core/files/JsonNode.h"
#include "game/gameplay/world/RunRandom.h"

#include <algorithm>
#include <vector>

using namespace Orvo;

// ---- cPattern

cPattern* cPattern::createWithSize(int32_t columns, int32_t rows) {
    // Checked here as well as in init(), so a bad size gives null instead of a pattern without
    // cells. The caller owns the result.
    if (columns <= 0 || rows <= 0 || columns > kMaxSide || rows > kMaxSide) return nullptr;
    cPattern* p = new cPattern();
    p->init(columns, rows);
    return p;
}

void cPattern::init(int32_t columns, int32_t rows) {
    // Cells already present make this a no-op, so the size of a pattern is fixed once set.
    if (mCells || columns <= 0 || rows <= 0 || columns > kMaxSide || rows > kMaxSide) return;
    mColumns = columns;
    mRows = rows;
    const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    mCells.reset(new float[count]);
    // new float[] leaves the values undefined; the zeros stand for cells the file does not give.
    std::fill(mCells.get(), mCells.get() + count, 0.0f);
}

void cPattern::set(int32_t column, int32_t row, float value) {
    if (!mCells || column < 0 || row < 0 || column >= mColumns || row >= mRows) return;
    // Stored row by row: with 3 columns, column 2 of row 1 is cell 2 + 1 * 3 = 5.
    mCells[static_cast<size_t>(column) + static_cast<size_t>(row) * static_cast<size_t>(mColumns)] = value;
}

float cPattern::get(int32_t column, int32_t row) const {
    // Outside the grid reads as 0, which a caller cannot tell from a cell holding 0.
    if (!mCells || column < 0 || row < 0 || column >= mColumns || row >= mRows) return 0.0f;
    return mCells[static_cast<size_t>(column) + static_cast<size_t>(row) * static_cast<size_t>(mColumns)];
}

// ---- cPatterns

cPatterns::cPatterns() : cSingleton<cPatterns>(this) {}

cPatterns::~cPatterns() { mPatterns.clear(); }

bool cPatterns::initWithFile(const char* path) {
    cFileManager* files = cFileManager::getSingleton();
    shared_ptr<cFile> file = files && path ? files->load(path) : shared_ptr<cFile>();
    if (!file || !file->isLoaded() || !file->getData() || file->getSize() == 0) {
        cLogger::logInternal(eLogSeverity::AssetError, "File not found:%s", path ? path : "");
        return false;
    }
    return initWithMemory(file->getData(), file->getSize(), path);
}

namespace {

// A positive whole number of at most the bound, from an integer node.
bool sideOf(json_node n, int32_t& out) {
    // Only an integer node passes, so text or a missing entry is refused; `out` is written only on
    // success.
    if (n.type() != eJsonType::Int) return false;
    const int v = n.value_int();
    if (v <= 0 || v > cPattern::kMaxSide) return false;
    out = v;
    return true;
}

}  // namespace

// True means that a pattern list was found, even if every entry in it was skipped.
bool cPatterns::initWithMemory(const void* data, unsigned size, const char* name) {
    const char* label = name ? name : "";
    if (!data || size == 0) return false;
    cJsonText doc;
    const json_node root = doc.parse(data, size);
    if (!root) {
        if (doc.errorDesc()) doc.logError(label, nullptr);
        return false;
    }
    // Found by position, not by key: the list must be the root's first child.
    json_node list = root.first_child();
    if (list.type() != eJsonType::Array) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: no pattern list", label);
        return false;
    }
    int32_t index = 0;
    // The index also counts skipped entries, so the log names the place in the file, which can
    // differ from the index getPattern() takes.
    for (json_node e = list.first_child(); e; e = e.next_sibling(), ++index) {
        json_node minDist = e.child("mindist");
        json_node faceLane = e.child("facelane");
        json_node sizeNode = e.child("size");
        json_node cells = e.child("data");
        if (!minDist || !faceLane || !sizeNode || !cells) continue;
        // [rows, columns]: two positive integers, each within the bound.
        int32_t rows = 0, columns = 0;
        json_node first = sizeNode.first_child();
        json_node second = first.next_sibling();
        // A third number is refused too. The file gives rows first while createWithSize() takes
        // columns first.
        if (sizeNode.type() != eJsonType::Array || !sideOf(first, rows) || !sideOf(second, columns) ||
            second.next_sibling()) {
            cLogger::logInternal(eLogSeverity::AssetError,
                                 "%s: pattern %d skipped: its size must be [rows, columns], whole numbers 1 to %d",
                                 label, index, cPattern::kMaxSide);
            continue;
        }
        std::unique_ptr<cPattern> p(cPattern::createWithSize(columns, rows));
        if (!p) continue;
        p->mMinDistance = minDist.value_int();
        p->mFaceLane = faceLane.value_bool();
        json_node forward = e.child("fwddist");
        p->mForwardDistance = forward ? forward.value_float() : 5.0f;
        if (json_node change = e.child("changelane")) p->mChangeLane = change.value_bool();
        int32_t row = 0;
        // Surplus values are dropped and absent ones stay 0: size [2, 3] with data [[1], [0, 1, 0,
        // 9]] gives the rows 1 0 0 and 0 1 0.
        for (json_node r = cells.first_child(); r && row < rows; r = r.next_sibling(), ++row) {
            int32_t column = 0;
            for (json_node v = r.first_child(); v && column < columns; v = v.next_sibling(), ++column) {
                p->set(column, row, v.value_float());
            }
        }
        mPatterns.push_back(std::move(p));
    }
    return true;
}

cPattern* cPatterns::getPattern(float distance, bool faceLane, int32_t index) const {
    // An index of 0 or more ignores distance and lane and is capped at the last pattern: with 5
    // patterns, 9 gives number 4. The empty test comes first because size() - 1 would wrap round.
    if (index >= 0) {
        if (mPatterns.empty()) return nullptr;
        return mPatterns[std::min(static_cast<size_t>(index), mPatterns.size() - 1)].get();
    }
    std::vector<cPattern*> candidates;
    for (const auto& p : mPatterns) {
        // The minimum distance is inclusive: at 500, patterns with 0 and 500 qualify and one with
        // 800 does not.
        if (p->mFaceLane == faceLane && static_cast<float>(p->mMinDistance) <= distance) candidates.push_back(p.get());
    }
    // Must precede the draw, which would otherwise take a remainder by 0.
    if (candidates.empty()) return nullptr;
    return candidates[static_cast<size_t>(RunRandom::drawMod(static_cast<int>(candidates.size())))];
}
