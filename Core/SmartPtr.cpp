/*
 * Supplies the storage for weak-pointer records: freeing one pushes its block onto a process-wide
 * list, and the next allocation pops the block freed last before turning to the heap. One mutex
 * guards both the list head and its count, which change together. In AddressSanitizer builds the
 * list is compiled out and the kept count is 0.
 */
#include "Core/SmartPtr.h"

#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ORVO_WEAK_RECORDS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVO_WEAK_RECORDS_ON_HEAP 1
#endif
#endif

namespace Orvo {

namespace {

// A freed record's storage, linked into the kept list.
union uRecordBlock {
    // Overlays the record's own bytes, so it is valid only while the block sits in the list.
    uRecordBlock* next;
    alignas(weak_ptr_ref) unsigned char record[sizeof(weak_ptr_ref)];
};

struct sKeptRecords {
    std::mutex lock;
    uRecordBlock* first = nullptr;
    size_t count = 0;
};

#ifndef ORVO_WEAK_RECORDS_ON_HEAP
// Never destroyed: records are freed until the last static object goes.
sKeptRecords& keptRecords() {
    static sKeptRecords* kept = new sKeptRecords();
    return *kept;
}
#endif

}  // namespace

void* weak_ptr_ref::operator new(std::size_t size) {
#ifndef ORVO_WEAK_RECORDS_ON_HEAP
    if (size <= sizeof(uRecordBlock)) {
        sKeptRecords& kept = keptRecords();
        std::lock_guard<std::mutex> hold(kept.lock);
        if (uRecordBlock* block = kept.first) {
            kept.first = block->next;
            --kept.count;
            return block;
        }
    }
#endif
    // Rounded up to a whole block, since operator delete may later write a link into this storage.
    return ::operator new(size < sizeof(uRecordBlock) ? sizeof(uRecordBlock) : size);
}

void weak_ptr_ref::operator delete(void* block) noexcept {
    if (!block) return;
#ifndef ORVO_WEAK_RECORDS_ON_HEAP
    sKeptRecords& kept = keptRecords();
    {
        std::lock_guard<std::mutex> hold(kept.lock);
        // With kKept blocks already waiting, the block goes to the heap instead, after the lock is
        // dropped.
        if (kept.count < kKept) {
            uRecordBlock* freed = static_cast<uRecordBlock*>(block);
            freed->next = kept.first;
            kept.first = freed;
            ++kept.count;
            return;
        }
    }
#endif
    ::operator delete(block);
}

size_t weak_ptr_ref::getKeptCount() {
#ifndef ORVO_WEAK_RECORDS_ON_HEAP
    sKeptRecords& kept = keptRecords();
    std::lock_guard<std::mutex> hold(kept.lock);
    return kept.count;
#else
    return 0;
#endif
}

}  // namespace Orvo
