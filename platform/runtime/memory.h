// Movable global memory blocks. Blocks never actually move; locking yields the address.
#pragma once

#include "platform/runtime/handles.h"
#include "platform/runtime/owner.h"

inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;

extern "C" {
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // 0 on success, the handle on failure
DWORD GlobalSize(HGLOBAL block);
}

namespace platform {

// A block over `size` bytes at `bytes` that another owner keeps: locking it gives `bytes`, and
// GlobalFree calls release(context) to give them back. Null (release not called) when no block can
// be made.
HGLOBAL AdoptBlock(void* bytes, DWORD size, void (*release)(void* context), void* context);

// Owns one block; frees it on destruction.
class GlobalBlock : public Owner<HGLOBAL, GlobalFree> {
public:
    using Owner::Owner;

    static GlobalBlock Allocate(UINT flags, DWORD bytes) { return GlobalBlock(GlobalAlloc(flags, bytes)); }

    template <typename T>
    T* as() const { return get() ? static_cast<T*>(GlobalLock(get())) : nullptr; }
    DWORD size() const { return get() ? GlobalSize(get()) : 0; }
};

}  // namespace platform
