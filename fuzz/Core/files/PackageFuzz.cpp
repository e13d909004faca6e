// A package of arbitrary bytes, opened in both modes, every entry served.
#include "Core/files/File.h"
#include "Core/files/FileSettings.h"
#include "Core/files/Package.h"

#include <host/log_capture.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// Feeds each input to the package reader as a file held in memory, then loads every name it lists
// and one more, leaving the sanitizers to catch bad reads.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    Orvo::fileSettings().maxUnpackedSize = 4u << 20;  // keeps crafted sizes within the fuzzer's memory limit
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("package", 0);
    if (fd < 0) return 0;
    if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    // Opening this path reaches the memory file through its descriptor, so fd stays open until
    // both modes are done.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (Orvo::ePackageMode::Enum mode : {Orvo::ePackageMode::Stream, Orvo::ePackageMode::Memory}) {
        Orvo::cPackage package(path.c_str(), mode);
        std::vector<std::string> names;
        for (const auto& e : package.getEntries()) names.push_back(e.first);
        // Also takes the lookup down the path for a name that is not listed.
        names.push_back("NOT/THERE");
        for (const std::string& name : names) {
            Orvo::cFile file;
            package.loadFile(&file, name.c_str());
            if (file.getData()) {
                // Reads one byte past the reported size.
                volatile unsigned char sink = file.getData()[file.getSize()];  // the terminator is there
                (void)sink;
            }
        }
    }
    close(fd);
    return 0;
}
