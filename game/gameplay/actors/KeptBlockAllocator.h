// An allocator for the small lists of the road's actors: their blocks come
// from the kept blocks the actors and bodies use (cBulletBlocks), so a list
// of an actor made and freed as the road streams reuses the block an earlier
// one let go instead of reaching the heap. Blocks are aligned as malloc
// aligns them, so only for types that need no more.
#pragma once

#include "Core/physics/BulletBlocks.h"

#include <cstddef>
#include <cstdlib>
#include <new>

template <class T>
struct sKeptBlockAllocator {
    typedef T value_type;
    static_assert(alignof(T) <= alignof(std::max_align_t), "kept blocks are aligned as malloc aligns");

    sKeptBlockAllocator() = default;
    template <class U>
    sKeptBlockAllocator(const sKeptBlockAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) std::abort();
        void* block = Orvo::cBulletBlocks::allocate(n ? n * sizeof(T) : 1);
        if (!block) std::abort();  // as the global operator new ends an out-of-memory process
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) { Orvo::cBulletBlocks::release(block); }

    template <class U>
    bool operator==(const sKeptBlockAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const sKeptBlockAllocator<U>&) const {
        return false;
    }
};
