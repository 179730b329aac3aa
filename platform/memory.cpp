/*
 * Serves memory blocks from the C heap, each a header with its data behind it; the handle points
 * at the header, and GlobalLock gives the data address. Locks are only counted: GlobalFree
 * releases a block whatever its count.
 */
#include "platform/memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

struct klvr_global_block {
    DWORD size;
    int locks;
    alignas(std::max_align_t) unsigned char data[1];
};

namespace {
std::atomic<long> live_blocks{0};
std::atomic<long> allocations_left{-1};

// A negative budget means no limit; a budget of 2 lets two calls pass, then stays at 0 and
// refuses.
bool AllocationAllowed() {
    long left = allocations_left.load();
    if (left < 0) return true;
    if (left == 0) return false;
    allocations_left.store(left - 1);
    return true;
}
}  // namespace

extern "C" HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    if (!AllocationAllowed()) return nullptr;
    // A zero-byte request still gets one data byte, though its size is recorded as 0.
    const std::size_t total = offsetof(klvr_global_block, data) + (bytes ? bytes : 1);
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (!raw) return nullptr;
    auto* block = static_cast<klvr_global_block*>(raw);
    block->size = bytes;
    block->locks = 0;
    ++live_blocks;
    return block;
}

extern "C" void* GlobalLock(HGLOBAL block) {
    if (!block) return nullptr;
    ++block->locks;
    return block->data;
}

extern "C" BOOL GlobalUnlock(HGLOBAL block) {
    if (!block || block->locks == 0) return 0;
    // After two locks the first unlock returns 1, the second 0.
    return --block->locks != 0;
}

extern "C" HGLOBAL GlobalFree(HGLOBAL block) {
    if (!block) return nullptr;
    std::free(block);
    --live_blocks;
    return nullptr;
}

extern "C" DWORD GlobalSize(HGLOBAL block) { return block ? block->size : 0; }

namespace platform {
long LiveGlobalBlocks() { return live_blocks.load(); }
void FailGlobalAllocAfter(long successes) { allocations_left.store(successes); }
}  // namespace platform
