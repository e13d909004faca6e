// Bullet's blocks, kept for reuse. Bullet frees and allocates some blocks
// every step: its broadphase tree keeps a single spare node, so a body that
// falls asleep or wakes moves between the tree's two sets through the heap
// (one allocation a move), and the island arrays of a step grow (doubling)
// whenever a step has more bodies or contacts together than any before it.
// With the recycler installed, Bullet's blocks come in size classes (16-byte
// steps up to 256 bytes, then 384, 512, 768, 1024 and on, half a doubling
// apart, up to kLargest); a freed block is kept in its class (up to kKept,
// kKeptMedium or kKeptLarge of each) and the next request of that class
// takes it back, so a steady scene makes no heap call. Each physics world puts kRoom blocks of
// every class up to kRoomLargest by in advance (reserveRoom), so that an
// island array's new high-water mark in a step is served without the heap.
// Larger blocks go to the heap and back.
//
// Process-wide and thread-safe (a step may run on a worker while the main
// thread makes bodies); a block that was allocated before the installation
// is kept or freed like any other. Not installed in AddressSanitizer builds,
// so that it keeps seeing Bullet's blocks: there every block goes to the heap
// and nothing is kept.
#pragma once

#include <cstddef>

namespace Orvo {

class cBulletBlocks {
public:
    // Requests up to this many bytes are served in size classes; larger ones go to the heap.
    static constexpr size_t kLargest = 8192;
    // Blocks kept of each class up to 256 bytes, of each larger class up to
    // kRoomLargest (a body is one of 768 bytes: a road segment streamed in
    // makes a few dozen while those behind go), and of each class above.
    static constexpr size_t kKept = 256;
    static constexpr size_t kKeptMedium = 64;
    static constexpr size_t kKeptLarge = 8;
    // A physics world's room: kRoom blocks of each class up to kRoomLargest bytes.
    static constexpr size_t kRoom = 8;
    static constexpr size_t kRoomLargest = 1024;

    // Hands Bullet the recycler's allocation functions; once per process, later calls do nothing.
    static void install();
    static bool isInstalled();
    // Tops each class up to kRoomLargest up to kRoom kept blocks; returns
    // the bytes it asked the heap for now (0 when the recycler is not installed).
    static size_t reserveRoom();
    // The same up to `count` kept blocks of each of those classes (at most what a class keeps):
    // for a world whose bodies and actors out at once outnumber a world's room.
    static size_t reserveRoom(size_t count);
    // The bytes reserveRoom asks for when every class it fills is empty.
    static size_t getRoomBytes();

    // The functions Bullet is given: a block of at least `size` bytes, aligned
    // as malloc aligns; and its release (null is ignored). Before the
    // installation they are malloc and free.
    static void* allocate(size_t size);
    static void release(void* block);

    // Blocks kept for reuse now: all, the ones a request of `size` bytes would
    // take (0 beyond kLargest), and their usable bytes.
    static size_t getKeptCount();
    static size_t getKeptCount(size_t size);
    static size_t getKeptBytes();
    // Requests up to kLargest that went to the heap since the installation.
    static size_t getHeapCount();
};

}  // namespace Orvo
