#include "Core/diagnostics/Validation.h"

#include "Core/diagnostics/Logger.h"

#include <cstdio>
#include <cstdlib>

namespace Orvo {

void invariantBroken(const char* owner, const std::string& what) {
    cLogger::logInternal(eLogSeverity::CodeError, "%s: broken invariant: %s", owner ? owner : "?", what.c_str());
    // Also where a host's terminal shows it: the program ends here.
    std::fprintf(stderr, "%s: broken invariant: %s\n", owner ? owner : "?", what.c_str());
    std::abort();
}

}  // namespace Orvo
