// One owner for the platform's handles that must be given back (movable blocks, palettes). The test
// hook that makes their creation fail is in platform/runtime/test_hooks.h.
#pragma once

#include <utility>

namespace platform {

// The handles the platform counts and can be told to refuse.
enum class Resource { GlobalBlock, Palette };

// Owns one handle and gives it back with Free on destruction; moves, never copies. The members
// read as those of std::unique_ptr.
template <typename Handle, auto Free>
class Owner {
public:
    Owner() = default;
    explicit Owner(Handle handle) : handle_(handle) {}
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    Owner(Owner&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Owner& operator=(Owner&& other) noexcept {
        if (this != &other) reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ~Owner() { reset(); }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    Handle release() { return std::exchange(handle_, nullptr); }
    void reset(Handle handle = nullptr) {
        if (handle_) Free(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = nullptr;
};

}  // namespace platform
