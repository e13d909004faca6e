// Reports changed files to reload handlers. On this platform nothing is ever
// watched or reported; the interface stays for the engine's frame loop.
#pragma once

#include "Core/FastDelegate.h"

#include <string>
#include <vector>

namespace Orvo {

class cFileWatcher {
public:
    typedef fastdelegate::FastDelegate1<const char*, bool> ChangedFileDelegate;

    explicit cFileWatcher(const char* directory);

    bool listen() { return false; }
    bool update() { return false; }
    void reportChangedFile(const std::string&) {}
    void updateReportTiming() {}
    // Removes the first handler equal to the given one.
    void removeChangedFileDelegate(ChangedFileDelegate handler);

    std::vector<ChangedFileDelegate> mChangedFileDelegates;  // the engine appends its handlers directly

private:
    std::string mDirectory;
};

}  // namespace Orvo
