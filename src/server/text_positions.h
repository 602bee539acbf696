#pragma once
// Positions as the protocol counts them (lines from 0, characters in UTF-16
// code units) against the byte columns of a source, and file URIs.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelda::server {

// The lines of a text by their byte offsets; a line ends before its LF (and
// a CR before it).
class LineMap {
 public:
  explicit LineMap(std::string_view text);
  std::size_t lineCount() const { return starts_.size(); }
  // The line without its line end; empty past the last.
  std::string_view line(std::string_view text, std::size_t line) const;
  // The byte offset in the text of a protocol position, clamped to the text.
  std::size_t offset(std::string_view text, std::size_t line, std::size_t character) const;

 private:
  std::vector<std::size_t> starts_;
};

// UTF-16 code units of the line's first `bytes` bytes (a byte that is not
// well-formed UTF-8 counts as one unit).
std::size_t utf16Units(std::string_view line, std::size_t bytes);
// The bytes of the line that make up `units` UTF-16 code units.
std::size_t bytesOfUnits(std::string_view line, std::size_t units);

// The path of a file: URI, or nothing for another scheme.
std::optional<std::string> pathOfUri(std::string_view uri);
std::string uriOfPath(std::string_view path);

// Whether the path lies in or below the directory (both absolute and plain).
bool isWithin(std::string_view path, std::string_view directory);

}  // namespace kelda::server
