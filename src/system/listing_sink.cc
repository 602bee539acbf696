#include "system/listing_sink.h"

#include <algorithm>
#include <array>

namespace kelda {

ListingSink::ListingSink(ByteOutput& output, LineEnds lineEnds)
    : output_(output),
      buffer_(std::make_unique_for_overwrite<char[]>(BufferSize)),
      lineEnd_(lineEnds == LineEnds::Lf ? "\n" : "\r\n"),
      lineEndSize_(lineEnds == LineEnds::Lf ? 1 : 2) {}

ListingSink::~ListingSink() = default;

void ListingSink::appendSlow(const char* bytes, std::size_t size) {
  // Once the output has failed or is finished, nothing more is kept.
  while (size > 0 && !failed_ && !finished_) {
    if (used_ == BufferSize) flushBuffer();
    if (failed_) break;
    // A piece the size of the buffer or more goes to the output as it is.
    if (used_ == 0 && size >= BufferSize) {
      if (!output_.write(bytes, size)) failed_ = true;
      return;
    }
    const std::size_t piece = std::min(size, BufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes, piece);
    used_ += piece;
    bytes += piece;
    size -= piece;
  }
  if (failed_ || finished_) used_ = 0;
}

namespace {
constexpr std::array<char, 256> makeBlanks() {
  std::array<char, 256> blanks{};
  blanks.fill(' ');
  return blanks;
}
constexpr std::array<char, 256> blanks = makeBlanks();
}  // namespace

void ListingSink::appendBlanks(std::size_t count) {
  while (count > 0) {
    const std::size_t piece = std::min(count, blanks.size());
    append(blanks.data(), piece);
    count -= piece;
  }
}

void ListingSink::flushBuffer() {
  if (!failed_ && used_ > 0 && !output_.write(buffer_.get(), used_)) failed_ = true;
  used_ = 0;
}

void ListingSink::advanceSlow(int column) {
  if (column < 1) column = 1;
  if (currentColumn_ > column) endLine();
  if (currentColumn_ < column) {
    appendBlanks(static_cast<std::size_t>(column - currentColumn_));
    currentColumn_ = column;
  }
}

void ListingSink::writeNumberSlow(long number, int width) {
  char text[32];
  char* const end = text + sizeof text;
  char* start = end;
  unsigned long magnitude =
      number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) *--start = '-';
  if (end - start > width) {
    *--start = '%';
  } else {
    const auto padding = static_cast<std::size_t>(width - (end - start));
    if (padding <= static_cast<std::size_t>(start - text)) {
      for (std::size_t i = 0; i < padding; ++i) *--start = ' ';
    } else {
      appendBlanks(padding);
      currentColumn_ += static_cast<int>(padding);
    }
  }
  writeText(std::string_view(start, static_cast<std::size_t>(end - start)));
}

void ListingSink::writeFormFeed() {
  // The form feed takes no column of the page; a line end always follows it.
  append("\f", 1);
}

bool ListingSink::finish() {
  if (finished_) return !failed_;
  flushBuffer();
  finished_ = true;
  // A listing that could not be written whole is not committed: the output
  // keeps its first error and is abandoned when it goes.
  if (!failed_ && !output_.commit()) failed_ = true;
  return !failed_;
}

}  // namespace kelda
