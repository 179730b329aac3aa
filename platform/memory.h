// Movable global memory blocks. Blocks never actually move; locking yields the address.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/handles.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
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

// Number of blocks allocated and not yet freed.
long LiveGlobalBlocks();

// Test hook: the next `successes` allocations succeed, every later one fails.
// A negative value switches failures off again.
void FailGlobalAllocAfter(long successes);

// Owns one block; frees it on destruction.
class GlobalBlock {
public:
    GlobalBlock() = default;
    explicit GlobalBlock(HGLOBAL handle) : handle_(handle) {}
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    GlobalBlock(GlobalBlock&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    GlobalBlock& operator=(GlobalBlock&& other) noexcept {
        if (this != &other) reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ~GlobalBlock() { reset(); }

    static GlobalBlock Allocate(UINT flags, DWORD bytes) { return GlobalBlock(GlobalAlloc(flags, bytes)); }

    HGLOBAL get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    HGLOBAL release() { return std::exchange(handle_, nullptr); }
    void reset(HGLOBAL handle = nullptr) {
        if (handle_) GlobalFree(handle_);
        handle_ = handle;
    }
    template <typename T>
    T* as() const { return handle_ ? static_cast<T*>(GlobalLock(handle_)) : nullptr; }
    DWORD size() const { return handle_ ? GlobalSize(handle_) : 0; }

private:
    HGLOBAL handle_ = nullptr;
};

}  // namespace platform
