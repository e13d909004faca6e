#include "Core/diagnostics/Memory.h"

namespace Orvo {

cMemory::cMemory() { mSingleton = this; }

cMemory::~cMemory() {
    mEntries.clear();
    if (mSingleton == this) mSingleton = nullptr;
}

void cMemory::setMark(const char*) {}

void cMemory::dumpToFile() {}

}  // namespace Orvo
