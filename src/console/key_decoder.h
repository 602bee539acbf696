#pragma once
// Turns the bytes a terminal sends into keys: plain characters, and the escape
// sequences of keys without a character into their PC scan codes.
#include <cstddef>
#include <string_view>

#include "console/console.h"

namespace kelda {

struct DecodedKey {
  enum class Status { Found, Partial, None };
  // Found: `length` bytes make `key` (a key of Kind::None for a known-form but
  // unknown sequence, which is swallowed). Partial: more bytes are needed to
  // tell. None: never returned for non-empty input.
  Status status = Status::None;
  std::size_t length = 0;
  KeyPress key;
};

// Decodes the key at the front of `bytes` (code page 437 bytes; UTF-8 is
// translated before). A lone ESC is Partial: the caller waits about 50 ms for
// more and otherwise takes it as Escape. ESC ESC gives Escape for the first,
// and nothing before ESC [ or ESC O (Alt with a key that sends a sequence);
// ESC and any other byte (Alt with a key) is swallowed. Byte 127 gives
// Backspace (8).
DecodedKey decodeKey(std::string_view bytes);

}  // namespace kelda
