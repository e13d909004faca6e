// Traffic patterns: small grids describing a formation of traffic cars across
// the lanes (columns) and along the road (rows), with the least road distance
// from which a pattern may be used and whether it is meant for the oncoming
// lanes. cPatterns is the store read from "etc/patterns.json" at start-up.
#pragma once

#include "Core/Singleton.h"

#include <cstdint>
#include <memory>
#include <vector>

class cPattern {
public:
    // Largest number of columns or rows a pattern file may ask for.
    static const int32_t kMaxSide = 256;

    cPattern() = default;
    ~cPattern() = default;
    cPattern(const cPattern&) = delete;
    cPattern& operator=(const cPattern&) = delete;

    // A new pattern with all columns x rows cells at 0 (null for a size that is
    // not positive or above kMaxSide).
    static cPattern* createWithSize(int32_t columns, int32_t rows);
    // Makes the cells (all 0) only when the pattern has none.
    void init(int32_t columns, int32_t rows);

    // Cell (column, row); outside the grid `set` does nothing and `get` gives 0.
    void set(int32_t column, int32_t row, float value);
    float get(int32_t column, int32_t row) const;
    void getSize(int32_t& columns, int32_t& rows) const {
        columns = mColumns;
        rows = mRows;
    }
    void _debuglog() const {}

    int32_t mMinDistance = 0;  // road distance from which the pattern may be used
    bool mFaceLane = false;    // meant for the oncoming lanes
    bool mChangeLane = false;
    float mForwardDistance = 5.0f;

private:
    int32_t mColumns = 0;
    int32_t mRows = 0;
    std::unique_ptr<float[]> mCells;  // row after row: (column, row) at column + row x columns
};

class cPatterns : public cSingleton<cPatterns> {
public:
    cPatterns();
    ~cPatterns();

    // Reads the patterns of the file (relaxed JSON: the root's first member is
    // an array of pattern objects) and appends them. An entry lacking "mindist",
    // "facelane", "size" or "data", or whose "size" is not two positive
    // integers of at most kMaxSide, is skipped (the latter with a log line).
    // False when the file is missing or gives no pattern array.
    bool initWithFile(const char* path);
    // The same over bytes in memory; `name` is for the log.
    bool initWithMemory(const void* data, unsigned size, const char* name);

    // With index >= 0: pattern min(index, count - 1) of all in file order. With
    // index < 0: a random one (lrand48() mod their number) of those whose face
    // lane equals `faceLane` and whose minimum distance is at most `distance`.
    // Null without a candidate.
    cPattern* getPattern(float distance, bool faceLane, int32_t index) const;

    size_t getCount() const { return mPatterns.size(); }
    cPattern* getAt(size_t i) const { return i < mPatterns.size() ? mPatterns[i].get() : nullptr; }

private:
    std::vector<std::unique_ptr<cPattern>> mPatterns;
};
