// The memory tracker: the first singleton the engine object creates, never
// deleted. Its marks and dump do nothing on this platform.
#pragma once

#include "Core/Singleton.h"

#include <string>
#include <vector>

namespace Orvo {

class cMemory : public cSingleton<cMemory> {
public:
    struct sEntry {
        std::string text;
    };

    cMemory();
    ~cMemory();
    cMemory(const cMemory&) = delete;
    cMemory& operator=(const cMemory&) = delete;

    // The state manager marks each state it enters. Does nothing here.
    void setMark(const char* name);
    // Does nothing here.
    void dumpToFile();

    const std::vector<sEntry>& getEntries() const { return mEntries; }

private:
    std::vector<sEntry> mEntries;  // empty: nothing adds to it
};

}  // namespace Orvo
