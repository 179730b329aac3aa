// Object set-up: the builder for the requested shape, and the buffers the frame cycle needs.
#pragma once

#include <cstdint>

namespace klvr {

struct World;
struct LoadRequestBlock;

int16_t SetUpObject(World& world, const LoadRequestBlock& request);

}  // namespace klvr
