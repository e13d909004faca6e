/*
 * Keeps the directory name, with null stored as empty, and removes one matching handler, changing
 * nothing when none matches.
 */
#include "Core/files/FileWatcher.h"

namespace Orvo {

cFileWatcher::cFileWatcher(const char* directory) : mDirectory(directory ? directory : "") {}

void cFileWatcher::removeChangedFileDelegate(ChangedFileDelegate handler) {
    for (auto it = mChangedFileDelegates.begin(); it != mChangedFileDelegates.end(); ++it) {
        if (*it == handler) {
            mChangedFileDelegates.erase(it);
            return;
        }
    }
}

}  // namespace Orvo
