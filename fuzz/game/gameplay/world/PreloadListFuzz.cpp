// Arbitrary bytes as "etc/preload.json", walked for an environment: no crash,
// no list longer than its bound, and every file name kept stays below the data root.
#include "game/gameplay/world/PreloadList.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    cPreloadList list;
    list.read(bytes, length, "theme_green", "etc/preload.json");
    for (const auto* names : {&list.getEffects(), &list.getModels(), &list.getEnvironmentModels()}) {
        if (names->size() > cPreloadList::kMaxEntries) std::abort();
        for (const std::string& name : *names) {
            if (!cPreloadList::isSafeFileName(name.c_str(), name.size())) std::abort();
            if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) std::abort();
        }
    }
    if (list.getEffects().size() + list.getModels().size() > cPreloadList::kMaxEntries) std::abort();
    if (list.getSoundAliases().size() > cPreloadList::kMaxEntries) std::abort();
    return 0;
}
