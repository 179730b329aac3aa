#include "platform/runtime/memory.h"

#include <cstddef>
#include <cstdlib>

#include "platform/runtime/resource_ledger.h"

struct klvr_global_block {
    DWORD size;
    int locks;
    alignas(std::max_align_t) unsigned char data[1];
};

namespace {
// A function, not a reference set at start-up: blocks may be made before this file's statics are.
platform::ResourceLedger& Blocks() { return platform::LedgerOf(platform::Resource::GlobalBlock); }
}  // namespace

extern "C" HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    if (!Blocks().MayCreate()) return nullptr;
    const std::size_t total = offsetof(klvr_global_block, data) + (bytes ? bytes : 1);
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (!raw) return nullptr;
    auto* block = static_cast<klvr_global_block*>(raw);
    block->size = bytes;
    block->locks = 0;
    Blocks().Created();
    return block;
}

extern "C" void* GlobalLock(HGLOBAL block) {
    if (!block) return nullptr;
    ++block->locks;
    return block->data;
}

extern "C" BOOL GlobalUnlock(HGLOBAL block) {
    if (!block || block->locks == 0) return 0;
    return --block->locks != 0;
}

extern "C" HGLOBAL GlobalFree(HGLOBAL block) {
    if (!block) return nullptr;
    std::free(block);
    Blocks().Freed();
    return nullptr;
}

extern "C" DWORD GlobalSize(HGLOBAL block) { return block ? block->size : 0; }

namespace platform {
long LiveGlobalBlocks() { return Blocks().Live(); }
}  // namespace platform
