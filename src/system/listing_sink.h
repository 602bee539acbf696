#pragma once
// The one output text stream of a run, written by columns. Output is buffered
// and handed to a ByteOutput in large pieces; the first failure is kept and
// later writes are dropped.
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "system/file_error.h"

namespace kelda {

// Where the listing's bytes go: a file, a device or the print spooler.
class ByteOutput {
 public:
  // An output destroyed without a commit is abandoned: a file written under
  // a temporary name is removed, the spooler is killed before it prints.
  virtual ~ByteOutput() = default;
  // Writes all the bytes; false with error() set on failure.
  virtual bool write(const char* data, std::size_t size) = 0;
  // Ends a listing that is to be kept: a file takes its name, the spooler's
  // input ends and it must succeed. False with error() set.
  virtual bool commit() = 0;
  // The first failure; meaningful once write or commit returned false.
  virtual const FileError& error() const = 0;
};

// How listing lines end: CR LF as on the PC, or LF alone.
enum class LineEnds { CrLf, Lf };

class ListingSink {
 public:
  explicit ListingSink(ByteOutput& output, LineEnds lineEnds = LineEnds::CrLf);
  ~ListingSink();
  ListingSink(const ListingSink&) = delete;
  ListingSink& operator=(const ListingSink&) = delete;

  void writeText(std::string_view text) {
    append(text.data(), text.size());
    currentColumn_ += static_cast<int>(text.size());
  }
  // Text shown in `columns` columns, not one a byte (UTF-8 beyond ASCII).
  void writeText(std::string_view text, int columns) {
    append(text.data(), text.size());
    currentColumn_ += columns;
  }
  // CR LF (or LF); the column becomes 1.
  void endLine() {
    append(lineEnd_, lineEndSize_);
    currentColumn_ = 1;
  }
  // A target below 1 counts as 1. Past it, the line is ended first; then
  // blanks up to it.
  void advanceToColumn(int column) {
    const int blanks = column - currentColumn_;
    if (blanks > 0 && blanks <= MaxQuickBlanks) {
      append(QuickBlanks, static_cast<std::size_t>(blanks));
      currentColumn_ = column;
    } else if (blanks != 0) {
      advanceSlow(column);
    }
  }
  // Right-aligned in `width` characters; a longer number is written whole
  // after "%".
  void writeNumberField(long number, int width) {
    // Line numbers that fit their fields are by far the most common case.
    if (width > 0 && width <= MaxQuickWidth && number >= 0 &&
        number < QuickLimits[static_cast<std::size_t>(width)]) {
      const auto size = static_cast<std::size_t>(width);
      if (size <= BufferSize - used_) {
        // Straight into the buffer: digits stored a byte at a time and then
        // copied out eight at a time would stall the copy.
        char* field = buffer_.get() + used_;
        std::memset(field, ' ', size);
        char* at = field + size;
        do {
          *--at = static_cast<char>('0' + number % 10);
          number /= 10;
        } while (number != 0);
        used_ += size;
        currentColumn_ += width;
        return;
      }
      char text[MaxQuickWidth];
      std::memset(text, ' ', MaxQuickWidth);
      int at = width - 1;
      do {
        text[at--] = static_cast<char>('0' + number % 10);
        number /= 10;
      } while (number != 0);
      append(text, static_cast<std::size_t>(width));
      currentColumn_ += width;
      return;
    }
    writeNumberSlow(number, width);
  }
  // The form-feed byte, at the current position.
  void writeFormFeed();
  int currentColumn() const { return currentColumn_; }

  // Flushes the output and, when nothing failed, commits it: to be called
  // only for a listing that is to be kept (complete, or stopped by Escape).
  // False when anything failed. A sink destroyed unfinished commits nothing.
  bool finish();
  bool failed() const { return failed_; }
  const FileError& error() const { return output_.error(); }

 private:
  static constexpr std::size_t BufferSize = 64 * 1024;
  static constexpr int MaxQuickBlanks = 16;
  static constexpr const char* QuickBlanks = "                ";
  // The numbers below QuickLimits[w] fit a field of w characters.
  static constexpr int MaxQuickWidth = 18;
  static constexpr std::array<long, MaxQuickWidth + 1> QuickLimits = [] {
    std::array<long, MaxQuickWidth + 1> limits{};
    long limit = 1;
    for (long& entry : limits) {
      entry = limit;
      if (limit <= 100000000000000000L) limit *= 10;
    }
    return limits;
  }();

  void advanceSlow(int column);
  void writeNumberSlow(long number, int width);

  // Every byte of the listing passes here: a copy into the buffer, and a
  // hand-over only when it is full.
  void append(const char* bytes, std::size_t size) {
    if (size <= BufferSize - used_) {
      std::memcpy(buffer_.get() + used_, bytes, size);
      used_ += size;
      return;
    }
    appendSlow(bytes, size);
  }
  void appendSlow(const char* bytes, std::size_t size);
  void appendBlanks(std::size_t count);
  void flushBuffer();

  ByteOutput& output_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  const char* lineEnd_;
  std::size_t lineEndSize_;
  int currentColumn_ = 1;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace kelda
