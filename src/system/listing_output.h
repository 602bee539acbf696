#pragma once
// Opens the listing: a file by its PC name, or one of the devices LPT1:,
// LPT2:, COM1:, COM2:, which go where KELDA_LPT1 and its siblings say or to
// their default places; LPT1: and LPT2: may go to the print spooler.
#include <memory>
#include <string>
#include <string_view>

#include "system/file_error.h"
#include "system/file_names.h"
#include "system/listing_sink.h"

namespace kelda {

// Opens the listing for writing. A new file is made; an existing one is
// replaced only by a complete listing; the file open on inputFd (same device
// and inode, however spelled) never. Returns null with `error` naming the
// listing (and, for a device, where its output was going) and the reason.
std::unique_ptr<ByteOutput> openListingOutput(std::string_view listingName, int inputFd,
                                              FileError& error);

// What a symbolic link (or a device) at the listing's name means.
enum class ListingLinks {
  Follow,   // a name the user gave: a link to a device or FIFO is written through
  Replace,  // a name the program derived: a link is only ever replaced, never followed
};

// Opens the listing at a path as the file system knows it: no device names,
// no letter-case matching; the same guard against the input file and the
// same replacement of an existing file only by a complete one.
std::unique_ptr<ByteOutput> openListingPath(const std::string& path, int inputFd,
                                            ListingLinks links, FileError& error);

// The listing on standard output, which stays open after it.
std::unique_ptr<ByteOutput> openStandardOutputListing();

}  // namespace kelda
