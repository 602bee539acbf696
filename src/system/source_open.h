#pragma once
// Opening a source by its path as given, for reading.
#include <string>

namespace kelda {

// Opens the regular file at the path. A FIFO, a device or a directory is
// refused at once (the open does not wait for a writer). Returns the
// descriptor, or -1 with the reason in `error`.
int openSourcePath(const std::string& path, std::string& error);

}  // namespace kelda
