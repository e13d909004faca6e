// Arbitrary bytes as a block a cloud store delivers: checked (a forged one is
// refused), and signed then checked (which must give the bytes back).
#include "game/shell/progress/CloudSave.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    static cCloudSave* cloud = new cCloudSave("Ab3x");
    static bool raised = false;
    static bool subscribed = false;
    if (!subscribed) {
        cloud->getDataReceivedEvent().addNonManagedHandler(
            Orvo::cEvent<cCloudSaveData*>::Handler([](cCloudSaveData*) { raised = true; }));
        subscribed = true;
    }
    const unsigned size = static_cast<unsigned>(length);
    raised = false;
    const bool accepted = cloud->onBlockReceived("UserData", length ? bytes : nullptr, size);
    if (accepted != raised) std::abort();

    Orvo::shared_ptr<cCloudSaveData> block(cloud->_encryptData("UserData", bytes, size));
    Orvo::shared_ptr<cCloudSaveData> back(
        cloud->_decryptData("UserData", block->getData(), static_cast<unsigned>(block->getSize())));
    if (length == 0) {
        if (back) std::abort();  // 32 bytes never check
    } else if (!back || back->getSize() != static_cast<int32_t>(length) ||
               std::memcmp(back->getData(), bytes, length) != 0) {
        std::abort();
    }
    return 0;
}
