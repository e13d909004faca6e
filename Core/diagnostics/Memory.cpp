/*
 * Passes itself to the singleton base; marks and dumps have empty bodies.
 */
#include "Core/diagnostics/Memory.h"

namespace Orvo {

cMemory::cMemory() : cSingleton<cMemory>(this) {}

cMemory::~cMemory() {
    mEntries.clear();
}

void cMemory::setMark(const char*) {}

void cMemory::dumpToFile() {}

}  // namespace Orvo
