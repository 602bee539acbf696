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
    if (quickNumber(number, width) && QuickRoom <= BufferSize - used_) {
      // Straight into the buffer: digits stored a byte at a time and then
      // copied out eight at a time would stall the copy.
      putQuickNumber(buffer_.get() + used_, static_cast<unsigned long>(number),
                     static_cast<std::size_t>(width));
      used_ += static_cast<std::size_t>(width);
      currentColumn_ += width;
      return;
    }
    writeNumberSlow(number, width);
  }
  // The numbers one after another, each as writeNumberField writes it: a
  // run that fits the buffer is made there in one go.
  template <typename Number>
  void writeNumberFields(const Number* numbers, std::size_t count, int width) {
    const auto size = static_cast<std::size_t>(width);
    if (width > 0 && width <= MaxQuickWidth && used_ + QuickRoom <= BufferSize &&
        count <= (BufferSize - used_ - QuickRoom) / size) {
      char* field = buffer_.get() + used_;
      std::size_t done = 0;
      for (; done < count && quickNumber(numbers[done], width); ++done, field += size) {
        putQuickNumber(field, static_cast<unsigned long>(numbers[done]), size);
      }
      used_ += done * size;
      currentColumn_ += static_cast<int>(done) * width;
      numbers += done;
      count -= done;
    }
    for (std::size_t i = 0; i < count; ++i) writeNumberField(numbers[i], width);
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
  static constexpr std::size_t QuickRoom = MaxQuickWidth;
  static constexpr std::array<long, MaxQuickWidth + 1> QuickLimits = [] {
    std::array<long, MaxQuickWidth + 1> limits{};
    long limit = 1;
    for (long& entry : limits) {
      entry = limit;
      if (limit <= 100000000000000000L) limit *= 10;
    }
    return limits;
  }();

  static bool quickNumber(long number, int width) {
    return width > 0 && width <= MaxQuickWidth && number >= 0 &&
           number < QuickLimits[static_cast<std::size_t>(width)];
  }
  // A number that fits its field, right-aligned in it; two digits at a time.
  // The field has QuickRoom bytes of the buffer at least, so that a narrow
  // one is blanked with one store of eight.
  static void putQuickNumber(char* field, unsigned long number, std::size_t width) {
    if (width <= 8) {
      std::memcpy(field, QuickBlanks, 8);
    } else {
      std::memset(field, ' ', width);
    }
    char* at = field + width;
    while (number >= 100) {
      const unsigned long pair = number % 100;
      number /= 100;
      at -= 2;
      std::memcpy(at, DigitPairs.data() + 2 * pair, 2);
    }
    if (number >= 10) {
      std::memcpy(at - 2, DigitPairs.data() + 2 * number, 2);
    } else {
      at[-1] = static_cast<char>('0' + number);
    }
  }
  static constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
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
