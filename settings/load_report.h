// Load results, written under "Message" while reporting is on.
#pragma once

#include <cstdint>

namespace klvr {

// Non-zero while load results are written to the settings file.
extern int16_t ReportErrors;

const char* LoadResultText(int code);
void ReportLoadResult(int16_t code);

}  // namespace klvr
