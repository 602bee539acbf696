#pragma once
// The framing of the Language Server Protocol: messages preceded by headers,
// of which Content-Length counts the bytes of the body. The reader survives
// any byte stream: a frame it cannot read is told as a fault and reading goes
// on from the next header it can find.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelda::server {

// Where the bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `data`; 0 at the end of the input (or on an error).
  virtual std::size_t read(char* data, std::size_t size) = 0;
};

// Reads a descriptor, again after a signal.
class DescriptorSource final : public ByteSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}
  std::size_t read(char* data, std::size_t size) override;

 private:
  int fd_;
};

// Reads a string once.
class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  std::size_t read(char* data, std::size_t size) override;

 private:
  std::string_view text_;
};

// A body larger than this is refused as a fault: no client sends one, and a
// wrong header must not make the server allocate gigabytes.
inline constexpr std::size_t MaxBodySize = 64u << 20;
// A header block longer than this is refused as a fault.
inline constexpr std::size_t MaxHeaderSize = 64u << 10;

struct Frame {
  enum class Kind { Message, Fault, End };
  Kind kind = Kind::End;
  std::string body;   // Message: the body, not yet parsed
  std::string fault;  // Fault: what was wrong with the frame
};

class MessageReader {
 public:
  explicit MessageReader(ByteSource& source) : source_(source) {}

  // The next frame. After a Fault the bytes up to the next "Content-Length:"
  // are passed over; End comes at the end of the input, also in the middle
  // of a frame, and from then on.
  Frame next();

 private:
  // Makes at least `count` bytes available from pos_; false at the end.
  bool want(std::size_t count);
  // The position of the next header block's end from pos_, reading on as
  // needed; npos at the end of the input, TooLong past MaxHeaderSize.
  std::size_t findHeaderEnd();
  static constexpr std::size_t TooLong = std::string::npos - 1;
  // Passes over the bytes before the next "Content-Length:" (kept if found).
  void resynchronise();

  ByteSource& source_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  bool resynchronise_ = false;  // after a fault, before the next frame
};

// The frame of one body: its header and the body.
std::string frameMessage(std::string_view body);

}  // namespace kelda::server
