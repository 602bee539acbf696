#pragma once
// A source file's bytes held whole, with the start of each line, for the
// forms that quote lines: the line a match or a tag stands on, and its
// offset. Lines end as the line reader ends them (LF or CR LF, the CR not
// part of the line).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelda {

// A 1-based line number, of the width the symbol table counts lines in.
using TextLine = std::int64_t;

class SourceText {
 public:
  SourceText() = default;
  explicit SourceText(std::string bytes);

  // Reads the file whole; false with the system's reason in `error`.
  bool load(const std::string& path, std::string& error);
  // Reads what the descriptor gives up to its end, leaving it open.
  bool read(int fd, std::string& error);

  // The 1-based line's text without its line end; empty beyond the last.
  std::string_view line(TextLine number) const;
  // The byte offset of the line's first byte in the file.
  std::size_t offset(TextLine number) const;
  TextLine lineCount() const { return static_cast<TextLine>(starts_.size()); }
  std::size_t size() const { return bytes_.size(); }
  std::string_view bytes() const { return bytes_; }

 private:
  void findLines();

  std::string bytes_;
  std::vector<std::size_t> starts_;
};

}  // namespace kelda
