#pragma once
// Opens the listing: a file by its PC name, or one of the devices LPT1:,
// LPT2:, COM1:, COM2:, which go where KELDA_LPT1 and its siblings say or to
// their default places; LPT1: and LPT2: may go to the print spooler.
#include <memory>
#include <string>
#include <string_view>

#include "system/file_names.h"
#include "system/listing_sink.h"

namespace kelda {

// Opens the listing for writing. A file is created or emptied, but never when
// it is the file open on inputFd (same device and inode, however spelled).
// Returns null with a message in `error` naming the listing (and, for a
// device, where its output was going) and the reason.
std::unique_ptr<ByteOutput> openListingOutput(std::string_view listingName, int inputFd,
                                              std::string& error);

// Opens the listing at a path as the file system knows it: no device names,
// no letter-case matching; the same guard against the input file and the
// same replacement of an existing file only by a complete one.
std::unique_ptr<ByteOutput> openListingPath(const std::string& path, int inputFd,
                                            std::string& error);

// The listing on standard output, which stays open after it.
std::unique_ptr<ByteOutput> openStandardOutputListing();

}  // namespace kelda
