// Wiping memory that held a secret.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Overwrites the text's whole buffer, in a way the compiler keeps, and empties it.
void SecureClear(std::string& text);

}  // namespace platform
