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

// Bucket b holds blocks of at least 16 * b usable bytes; a request of n bytes
// takes from bucket ceil(n / 16), so any block there is large enough.
constexpr size_t kGrain = 16;
constexpr size_t kBuckets = cBulletBlocks::kLargest / kGrain + 1;

struct sBuckets {
    std::mutex lock;
    void* blocks[kBuckets][cBulletBlocks::kKept];
    size_t counts[kBuckets] = {};
    size_t kept = 0;
    bool installed = false;
};

sBuckets& buckets() {
    static sBuckets* all = new sBuckets();  // never freed: Bullet may free into it until the process ends
    return *all;
}

void* allocateBlock(size_t size) {
    if (size <= cBulletBlocks::kLargest) {
        const size_t b = (size + kGrain - 1) / kGrain;
        sBuckets& all = buckets();
        std::lock_guard<std::mutex> hold(all.lock);
        if (all.counts[b] > 0) {
            --all.kept;
            return all.blocks[b][--all.counts[b]];
        }
    }
    return std::malloc(size);
}

void freeBlock(void* block) {
    if (!block) return;
    const size_t usable = malloc_usable_size(block);
    if (usable <= cBulletBlocks::kLargest + kGrain) {
        const size_t b = std::min(usable / kGrain, kBuckets - 1);
        sBuckets& all = buckets();
        std::lock_guard<std::mutex> hold(all.lock);
        if (b > 0 && all.counts[b] < cBulletBlocks::kKept) {
            all.blocks[b][all.counts[b]++] = block;
            ++all.kept;
            return;
        }
    }
    std::free(block);
}

}  // namespace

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

size_t cBulletBlocks::getKeptCount() {
    sBuckets& all = buckets();
    std::lock_guard<std::mutex> hold(all.lock);
    return all.kept;
}

}  // namespace Orvo
