// Bullet's small blocks, kept for reuse. Bullet frees and allocates some
// nodes every step: its broadphase tree keeps a single spare node, so a body
// that falls asleep or wakes moves between the tree's two sets through the
// heap (one allocation a move). With the recycler installed, Bullet's frees
// of blocks up to kLargest bytes keep the block (up to kKept of each size)
// and its next allocation of that size takes one back: a steady scene makes
// no heap call. Process-wide and thread-safe (a step may run on a worker
// while the main thread makes bodies); a block that was allocated before the
// installation is kept or freed like any other. Not installed in
// AddressSanitizer builds, so that it keeps seeing Bullet's blocks.
#pragma once

#include <cstddef>

namespace Orvo {

class cBulletBlocks {
public:
    static constexpr size_t kLargest = 256;
    static constexpr size_t kKept = 256;

    // Hands Bullet the recycler's allocation functions; once per process, later calls do nothing.
    static void install();
    static bool isInstalled();
    // Blocks kept for reuse now.
    static size_t getKeptCount();
};

}  // namespace Orvo
