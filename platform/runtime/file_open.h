// The C run time's file opening, as the readers call it. The old file system ignored letter case,
// and stored names are upper-cased, so a name that does not exist as written is looked up again
// component by component without regard to case.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

namespace platform {

// `path` with every component that does not exist as written replaced by the first entry of its
// directory (in byte order) that matches it ignoring ASCII case. Components with no match, and
// everything after them, are kept as written. Relative paths resolve against the current directory.
std::string ResolvePathIgnoringCase(const std::string& path);

// errno of a refused open: the path names something that is not a regular file (FIFO, device,
// socket). A folder gives EISDIR.
inline constexpr int kNotRegularFile = ENODEV;

// open(2) of a regular file only: never waits (O_NONBLOCK while opening), checks the opened file
// with fstat and refuses anything else at once (-1, errno kNotRegularFile or EISDIR). The
// descriptor returned is in blocking mode and closed on exec.
int OpenRegularFile(const char* path, int flags);

// fopen, retried on the case-resolved name when the exact one does not exist. Only regular files
// are opened (see OpenRegularFile).
std::FILE* OpenFile(const char* path, const char* mode);

}  // namespace platform
