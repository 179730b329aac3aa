// The C run time's file opening, as the readers call it. The old file system ignored letter case,
// and stored names are upper-cased, so a name that does not exist as written is looked up again
// component by component without regard to case.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// `path` with every component that does not exist as written replaced by the first entry of its
// directory (in byte order) that matches it ignoring ASCII case. Components with no match, and
// everything after them, are kept as written. Relative paths resolve against the current directory.
std::string ResolvePathIgnoringCase(const std::string& path);

// fopen, retried on the case-resolved name when the exact one does not exist. Directories are not
// files: opening one fails.
std::FILE* OpenFile(const char* path, const char* mode);

}  // namespace platform
