// Wiping memory that held a secret.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Overwrites memory that held a secret, in a way the compiler keeps.
void SecureZero(void* data, size_t size);
void SecureClear(std::string& text);

}  // namespace platform
