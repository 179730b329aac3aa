/*
 * Wipes a string over its whole capacity, since bytes of longer earlier contents may lie past its
 * end.
 */
#include "platform/runtime/secure_memory.h"

#include <string.h>

namespace {

void SecureZero(void* data, size_t size) {
    if (data && size) explicit_bzero(data, size);
}

}  // namespace

namespace platform {

void SecureClear(std::string& text) {
    SecureZero(text.data(), text.capacity());
    text.clear();
}

}  // namespace platform
