#pragma once
// An output that collects the bytes in memory, for a piece of a run's output
// made on one thread and written in order by another.
#include <string>

#include "system/listing_sink.h"

namespace kelda {

class TextOutput final : public ByteOutput {
 public:
  TextOutput() = default;
  // Written into `room`, emptied first: a string whose memory is used again
  // spares the pages of a new one.
  explicit TextOutput(std::string room) : text_(std::move(room)) { text_.clear(); }
  bool write(const char* data, std::size_t size) override {
    text_.append(data, size);
    return true;
  }
  bool commit() override { return true; }
  const FileError& error() const override { return error_; }
  // What was written; taken away, leaving the output empty.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  FileError error_;
};

}  // namespace kelda
