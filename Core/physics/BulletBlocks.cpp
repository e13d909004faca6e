#include "Core/physics/BulletBlocks.h"

#include <LinearMath/btAlignedAllocator.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define ORVO_BULLET_BLOCKS_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVO_BULLET_BLOCKS_OFF 1
#endif
#endif

namespace Orvo {

namespace {

// The size classes: 16-byte steps up to 256 bytes, then half a doubling apart.
// A request takes from the smallest class at least its size, and a block
// taken from the heap for it has its class's size, so that it comes back to
// the same class when freed.
constexpr size_t kGrain = 16;
constexpr size_t kSmallClasses = 256 / kGrain;
constexpr size_t kLargeSizes[] = {384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192};
constexpr size_t kLargeClasses = sizeof kLargeSizes / sizeof kLargeSizes[0];
constexpr size_t kClasses = kSmallClasses + kLargeClasses;
static_assert(kLargeSizes[kLargeClasses - 1] == cBulletBlocks::kLargest, "the last class is the largest block");
static_assert(cBulletBlocks::kKeptMedium >= cBulletBlocks::kKeptLarge, "the large slots hold the medium classes' too");

constexpr size_t classSize(size_t c) { return c < kSmallClasses ? (c + 1) * kGrain : kLargeSizes[c - kSmallClasses]; }

// The class a request of `size` (1 to kLargest) bytes takes from.
size_t requestClass(size_t size) {
    if (size <= 256) return size == 0 ? 0 : (size - 1) / kGrain;
    size_t c = kSmallClasses;
    while (classSize(c) < size) ++c;
    return c;
}

// The class a freed block of `usable` bytes serves, or kClasses when it is
// too small or too large to keep.
size_t blockClass(size_t usable) {
    if (usable < kGrain || usable >= cBulletBlocks::kLargest + kGrain) return kClasses;
    if (usable < kLargeSizes[0]) return usable >= 256 ? kSmallClasses - 1 : usable / kGrain - 1;
    size_t c = kClasses - 1;
    while (classSize(c) > usable) --c;
    return c;
}

// A kept block and its usable bytes, noted when it was kept: taking it back reads
// no heap header (which lies on lines the block's new owner may never touch).
struct sKept {
    void* block;
    size_t usable;
};

struct sBuckets {
    std::mutex lock;
    sKept small[kSmallClasses][cBulletBlocks::kKept];
    sKept large[kLargeClasses][cBulletBlocks::kKeptMedium];
    size_t counts[kClasses] = {};
    size_t kept = 0;
    size_t keptBytes = 0;
    size_t heapCalls = 0;
    bool installed = false;

    static size_t limit(size_t c) {
        if (c < kSmallClasses) return cBulletBlocks::kKept;
        return classSize(c) <= cBulletBlocks::kRoomLargest ? cBulletBlocks::kKeptMedium : cBulletBlocks::kKeptLarge;
    }
    sKept* slots(size_t c) { return c < kSmallClasses ? small[c] : large[c - kSmallClasses]; }
    bool keep(size_t c, void* block, size_t usable) {
        if (counts[c] >= limit(c)) return false;
        slots(c)[counts[c]++] = sKept{block, usable};
        ++kept;
        keptBytes += usable;
        return true;
    }
    void* take(size_t c) {
        if (counts[c] == 0) return nullptr;
        const sKept taken = slots(c)[--counts[c]];
        --kept;
        keptBytes -= taken.usable;
        return taken.block;
    }
};

sBuckets& buckets() {
    static sBuckets* all = new sBuckets();  // never freed: Bullet may free into it until the process ends
    return *all;
}

void* allocateBlock(size_t size) { return cBulletBlocks::allocate(size); }
void freeBlock(void* block) { cBulletBlocks::release(block); }

}  // namespace

void* cBulletBlocks::allocate(size_t size) {
    if (size > kLargest) return std::malloc(size);
    sBuckets& all = buckets();
    const size_t c = requestClass(size);
    {
        std::lock_guard<std::mutex> hold(all.lock);
        if (!all.installed) return std::malloc(size);
        if (void* block = all.take(c)) return block;
        ++all.heapCalls;
    }
    return std::malloc(classSize(c));
}

void cBulletBlocks::release(void* block) {
    if (!block) return;
    const size_t usable = malloc_usable_size(block);
    const size_t c = blockClass(usable);
    if (c < kClasses) {
        sBuckets& all = buckets();
        std::lock_guard<std::mutex> hold(all.lock);
        if (all.installed && all.keep(c, block, usable)) return;
    }
    std::free(block);
}

void cBulletBlocks::install() {
#if !defined(ORVO_BULLET_BLOCKS_OFF)
    sBuckets& all = buckets();
    std::lock_guard<std::mutex> hold(all.lock);
    if (all.installed) return;
    all.installed = true;
    btAlignedAllocSetCustom(&allocateBlock, &freeBlock);
#endif
}

bool cBulletBlocks::isInstalled() {
    sBuckets& all = buckets();
    std::lock_guard<std::mutex> hold(all.lock);
    return all.installed;
}

size_t cBulletBlocks::reserveRoom() { return reserveRoom(kRoom); }

size_t cBulletBlocks::reserveRoom(size_t count) {
    sBuckets& all = buckets();
    std::lock_guard<std::mutex> hold(all.lock);
    if (!all.installed) return 0;
    size_t bytes = 0;
    for (size_t c = 0; c < kClasses && classSize(c) <= kRoomLargest; ++c) {
        while (all.counts[c] < std::min(count, sBuckets::limit(c))) {
            void* block = std::malloc(classSize(c));
            if (!block) return bytes;
            all.keep(c, block, malloc_usable_size(block));
            bytes += classSize(c);
        }
    }
    return bytes;
}

size_t cBulletBlocks::getRoomBytes() {
    size_t bytes = 0;
    for (size_t c = 0; c < kClasses && classSize(c) <= kRoomLargest; ++c) bytes += kRoom * classSize(c);
    return bytes;
}

size_t cBulletBlocks::getKeptCount() {
    sBuckets& all = buckets();
    std::lock_guard<std::mutex> hold(all.lock);
    return all.kept;
}

size_t cBulletBlocks::getKeptCount(size_t size) {
    if (size > kLargest) return 0;
    sBuckets& all = buckets();
    std::lock_guard<std::mutex> hold(all.lock);
    return all.counts[requestClass(size)];
}

size_t cBulletBlocks::getKeptBytes() {
    sBuckets& all = buckets();
    std::lock_guard<std::mutex> hold(all.lock);
    return all.keptBytes;
}

size_t cBulletBlocks::getHeapCount() {
    sBuckets& all = buckets();
    std::lock_guard<std::mutex> hold(all.lock);
    return all.heapCalls;
}

}  // namespace Orvo
