#include "server/message_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace kelda::server {
namespace {

constexpr std::string_view LengthHeader = "content-length:";

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::size_t DescriptorSource::read(char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

std::size_t TextSource::read(char* data, std::size_t size) {
  const std::size_t count = std::min(size, text_.size());
  std::memcpy(data, text_.data(), count);
  text_.remove_prefix(count);
  return count;
}

bool MessageReader::want(std::size_t count) {
  while (buffer_.size() - pos_ < count) {
    if (ended_) return false;
    // What was handed out already is dropped before the buffer grows.
    if (pos_ > 0) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    const std::size_t old = buffer_.size();
    const std::size_t chunk = std::max<std::size_t>(count - old, 64 * 1024);
    buffer_.resize(old + chunk);
    const std::size_t got = source_.read(buffer_.data() + old, chunk);
    buffer_.resize(old + got);
    if (got == 0) ended_ = true;
  }
  return true;
}

std::size_t MessageReader::findHeaderEnd() {
  // Offsets from pos_, which want() may move when it drops what was read.
  // The limit is judged on the stream, not on what one read brought, so a
  // block is too long whether it came whole or byte by byte.
  std::size_t searched = 0;
  for (;;) {
    const std::size_t at = buffer_.find("\r\n\r\n", pos_ + searched);
    if (at != std::string::npos) return at - pos_ <= MaxHeaderSize ? at : TooLong;
    const std::size_t have = buffer_.size() - pos_;
    if (have >= MaxHeaderSize + 4) return TooLong;
    searched = have < 3 ? 0 : have - 3;
    if (!want(have + 1)) return std::string::npos;
  }
}

void MessageReader::resynchronise() {
  // The search starts after the faulty frame's first byte, and after that
  // at the kept tail's first byte, which may begin the name.
  std::size_t from = pos_ + 1;
  for (;;) {
    for (std::size_t i = from; i + LengthHeader.size() <= buffer_.size(); ++i) {
      if (startsWithIgnoringCase(std::string_view(buffer_).substr(i), LengthHeader)) {
        pos_ = i;
        return;
      }
    }
    // Keep the tail that may begin the name.
    const std::size_t tail = LengthHeader.size() - 1;
    pos_ = std::max(from, buffer_.size() > tail ? buffer_.size() - tail : 0);
    const std::size_t keep = buffer_.size() - pos_;
    if (!want(keep + 1)) {
      pos_ = buffer_.size();
      return;
    }
    from = pos_;
  }
}

Frame MessageReader::next() {
  Frame frame;
  if (resynchronise_) {
    resynchronise_ = false;
    resynchronise();
  }
  // Line ends between frames are tolerated.
  while (want(1) && (buffer_[pos_] == '\r' || buffer_[pos_] == '\n')) ++pos_;
  if (!want(1)) return frame;
  const std::size_t headerEnd = findHeaderEnd();
  if (headerEnd == std::string::npos) return frame;

  frame.kind = Frame::Kind::Fault;
  if (headerEnd == TooLong) {
    frame.fault = "a header block beyond " + std::to_string(MaxHeaderSize) + " bytes";
    resynchronise_ = true;
    return frame;
  }
  const std::string_view headers = std::string_view(buffer_).substr(pos_, headerEnd - pos_);
  bool haveLength = false;
  std::size_t length = 0;
  std::size_t start = 0;
  while (start <= headers.size()) {
    std::size_t stop = headers.find("\r\n", start);
    if (stop == std::string_view::npos) stop = headers.size();
    const std::string_view line = headers.substr(start, stop - start);
    start = stop + 2;
    if (line.find(':') == std::string_view::npos) {
      frame.fault = "a header line without a colon";
      break;
    }
    if (!startsWithIgnoringCase(line, LengthHeader)) continue;  // Content-Type and others
    const std::string_view value = trimmed(line.substr(LengthHeader.size()));
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
      frame.fault = "a Content-Length that is not a number";
      break;
    }
    if (length > MaxBodySize) {
      frame.fault = "a Content-Length beyond " + std::to_string(MaxBodySize) + " bytes";
      break;
    }
    haveLength = true;
  }
  if (frame.fault.empty() && !haveLength) frame.fault = "no Content-Length header";
  if (!frame.fault.empty()) {
    // The fault is told at once; the search for the next header waits for
    // the next call, which may have to wait for the client.
    resynchronise_ = true;
    return frame;
  }
  pos_ = headerEnd + 4;
  if (!want(length)) {
    pos_ = buffer_.size();
    frame.kind = Frame::Kind::End;
    return frame;
  }
  frame.kind = Frame::Kind::Message;
  frame.body.assign(buffer_, pos_, length);
  pos_ += length;
  return frame;
}

std::string frameMessage(std::string_view body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed.append(body);
  return framed;
}

}  // namespace kelda::server
