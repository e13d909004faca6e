// Arbitrary bytes as the news service's reply: read, and a number only for Ok.
#include "game/shell/app/NewsReply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const unsigned size = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(length);
    int id = -12345;
    const eNewsReply::Enum result = readNewsReply(length ? bytes : nullptr, size, &id);
    if (result != eNewsReply::Ok && id != -12345) std::abort();  // a refused reply sets nothing
    (void)newsReplyText(result);
    return 0;
}
