#include "report/listing_sink.h"

#include <string>

namespace kelda {

namespace {

// Large pieces keep the system calls few without holding a whole listing.
constexpr std::size_t FlushThreshold = 64 * 1024;

}  // namespace

ListingSink::ListingSink(ByteOutput& output) : output_(output) {
  buffer_.reserve(FlushThreshold + 1024);
}

ListingSink::~ListingSink() {
  if (!finished_) finish();
}

void ListingSink::append(std::string_view bytes) {
  if (failed_ || finished_) return;
  buffer_.append(bytes);
  if (buffer_.size() >= FlushThreshold) flushBuffer();
}

void ListingSink::flushBuffer() {
  if (!failed_ && !buffer_.empty() && !output_.write(buffer_.data(), buffer_.size())) {
    failed_ = true;
  }
  buffer_.clear();
}

void ListingSink::writeText(std::string_view text) {
  append(text);
  currentColumn_ += static_cast<int>(text.size());
}

void ListingSink::endLine() {
  append("\r\n");
  currentColumn_ = 1;
}

void ListingSink::advanceToColumn(int column) {
  if (column < 1) column = 1;
  if (currentColumn_ > column) endLine();
  if (currentColumn_ < column) {
    append(std::string(static_cast<std::size_t>(column - currentColumn_), ' '));
    currentColumn_ = column;
  }
}

void ListingSink::writeNumberField(long number, int width) {
  std::string digits = std::to_string(number);
  if (static_cast<long>(digits.size()) > width) {
    writeText("%" + digits);
    return;
  }
  writeText(std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits);
}

void ListingSink::writeFormFeed() {
  // The form feed takes no column of the page; a line end always follows it.
  append("\f");
}

bool ListingSink::finish() {
  if (finished_) return !failed_;
  flushBuffer();
  finished_ = true;
  // Close even after a failed write, so a spooler is waited for; the output
  // keeps its first error.
  if (!output_.close()) failed_ = true;
  return !failed_;
}

}  // namespace kelda
