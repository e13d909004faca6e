// The validation build (ORVO_VALIDATE=1, see cmake/Validation.cmake): structures whose invariants are
// cheap to state but costly to check (the task pool, the scene graph, the renderer's resource
// registry) have a validate() that walks them whole and tells the first broken invariant. They call
// it after their changes through ORVO_CHECK_INVARIANTS, which in a validation build stops the program
// with one log line when the check fails, and which compiles to nothing otherwise: validate() and the
// test hooks exist only in validation builds.
#pragma once

#include <string>

#ifndef ORVO_VALIDATE
#define ORVO_VALIDATE 0
#endif

namespace Orvo {

// Logs "<owner>: broken invariant: <what>" as CodeError, then aborts.
[[noreturn]] void invariantBroken(const char* owner, const std::string& what);

}  // namespace Orvo

#if ORVO_VALIDATE
// `validator` names a function bool(std::string* why) (a member: this->validateLocked) that returns
// false, with the broken invariant in *why, when the structure is corrupt.
#define ORVO_CHECK_INVARIANTS(owner, validator)                                                      \
    do {                                                                                             \
        std::string orvoBrokenInvariant;                                                             \
        if (!validator(&orvoBrokenInvariant)) ::Orvo::invariantBroken((owner), orvoBrokenInvariant); \
    } while (0)
#else
#define ORVO_CHECK_INVARIANTS(owner, validator) ((void)0)
#endif
