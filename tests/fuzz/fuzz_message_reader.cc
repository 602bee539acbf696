// The server's message reader on an arbitrary byte stream: it ends, a body
// is a part of the input no larger than the limit, the end stays the end,
// and the frames are the same whether the bytes come at once or in pieces.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/message_reader.h"

namespace {

using kelda::server::ByteSource;
using kelda::server::Frame;
using kelda::server::MessageReader;

// Gives the text in pieces of 1 to `most` bytes, by turns.
class PieceSource final : public ByteSource {
 public:
  PieceSource(std::string_view text, std::size_t most) : text_(text), most_(most) {}
  std::size_t read(char* data, std::size_t size) override {
    const std::size_t count = std::min({size, text_.size(), 1 + turn_++ % most_});
    std::copy_n(text_.data(), count, data);
    text_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view text_;
  std::size_t most_;
  std::size_t turn_ = 0;
};

std::vector<std::string> framesOf(ByteSource& source, std::string_view input) {
  MessageReader reader(source);
  std::vector<std::string> frames;
  for (;;) {
    Frame frame = reader.next();
    if (frame.kind == Frame::Kind::End) break;
    if (frame.kind == Frame::Kind::Message) {
      if (frame.body.size() > kelda::server::MaxBodySize) __builtin_trap();
      if (input.find(frame.body) == std::string_view::npos) __builtin_trap();
      frames.push_back("M" + frame.body);
    } else {
      if (frame.fault.empty()) __builtin_trap();
      frames.push_back("F");
    }
    // Every frame takes at least one byte of the input.
    if (frames.size() > input.size() + 1) __builtin_trap();
  }
  if (reader.next().kind != Frame::Kind::End) __builtin_trap();
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t most = 1 + data[0] % 17;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  kelda::server::TextSource whole(input);
  PieceSource pieces(input, most);
  if (framesOf(whole, input) != framesOf(pieces, input)) __builtin_trap();
  return 0;
}
