/*
 * Hands out memory blocks as one heap allocation with a header and the bytes, or as a header
 * pointing at bytes another owner keeps. GlobalLock gives the address for either kind, and
 * GlobalFree runs any release callback before freeing the header. A shared ledger can refuse
 * creations and keeps the live count.
 */
#include "platform/runtime/memory.h"

#include <cstddef>
#include <cstdlib>

#include "platform/runtime/resource_ledger.h"
#include "platform/runtime/test_hooks.h"

struct klvr_global_block {
    DWORD size;
    int locks;
    // An adopted block: bytes another owner keeps, given back through release when the block is freed.
    unsigned char* adopted;
    void (*release)(void* context);
    void* context;
    // First byte of a tail that GlobalAlloc sizes, aligned to suit any standard scalar type.
    alignas(std::max_align_t) unsigned char data[1];
};

namespace {
// A function, not a reference set at start-up: blocks may be made before this file's statics are.
platform::ResourceLedger& Blocks() { return platform::LedgerOf(platform::Resource::GlobalBlock); }
}  // namespace

extern "C" HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    if (!Blocks().MayCreate()) return nullptr;
    // A request for 0 bytes still reserves one, though size records 0.
    const std::size_t total = offsetof(klvr_global_block, data) + (bytes ? bytes : 1);
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (!raw) return nullptr;
    auto* block = static_cast<klvr_global_block*>(raw);
    block->size = bytes;
    block->locks = 0;
    block->adopted = nullptr;
    block->release = nullptr;
    block->context = nullptr;
    Blocks().Created();
    return block;
}

extern "C" void* GlobalLock(HGLOBAL block) {
    if (!block) return nullptr;
    ++block->locks;
    return block->adopted ? block->adopted : block->data;
}

extern "C" BOOL GlobalUnlock(HGLOBAL block) {
    if (!block || block->locks == 0) return 0;
    // Nonzero means still locked: after two locks, the first unlock returns 1 and the second 0.
    return --block->locks != 0;
}

extern "C" HGLOBAL GlobalFree(HGLOBAL block) {
    if (!block) return nullptr;
    if (block->release) block->release(block->context);
    std::free(block);
    Blocks().Freed();
    return nullptr;
}

extern "C" DWORD GlobalSize(HGLOBAL block) { return block ? block->size : 0; }

namespace platform {

HGLOBAL AdoptBlock(void* bytes, DWORD size, void (*release)(void* context), void* context) {
    // Going through GlobalAlloc has the ledger count this block too; size and address are then
    // replaced.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!block) return nullptr;
    block->size = size;
    block->adopted = static_cast<unsigned char*>(bytes);
    block->release = release;
    block->context = context;
    return block;
}

long LiveGlobalBlocks() { return Blocks().Live(); }
}  // namespace platform
