// Built into every test executable of a ThreadSanitizer build (see orvo_test).
//
// OpenAL Soft's mixer thread and its API calls share the device's mix state
// through the library's own lock-free counters. The library is not built with
// TSan, so those atomics are invisible to it and only the intercepted memcpy
// calls inside the library are seen: reports whose stacks lie in libopenal are
// the library's business, not ours.
//
// Mesa's software rasteriser (swrast_dri, llvmpipe) runs its own worker
// threads over its own locks, likewise not built with TSan: a GL test that is
// also a threading test (the scripted run) sees its reports.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions() {
    return "race:libopenal.so\n"
           "race:swrast_dri.so\n";
}
