// Load results, written under "Message" for the configuration dialog to show.
#pragma once

#include <cstdint>

namespace klvr {

const char* LoadResultText(int code);
// Writes the text of `code` under "Message"; the engine calls it while its World reports loads.
void ReportLoadResult(int16_t code);

}  // namespace klvr
