#pragma once
// The number of a source line. 64 bits: no source can count past it.
#include <cstdint>

namespace kelda {

using LineNumber = std::int64_t;

}  // namespace kelda
