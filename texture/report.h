// Load results, written under "Message" while reporting is on.
#pragma once

#include <cstdint>

namespace klvr {


const char* LoadResultText(int code);
void ReportLoadResult(int16_t code);

}  // namespace klvr
