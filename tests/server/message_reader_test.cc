#include "server/message_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kelda::server {
namespace {

// Gives the text a few bytes a read, as a pipe may.
class PieceSource final : public ByteSource {
 public:
  PieceSource(std::string_view text, std::size_t piece) : text_(text), piece_(piece) {}
  std::size_t read(char* data, std::size_t size) override {
    const std::size_t count = std::min({size, text_.size(), piece_});
    std::memcpy(data, text_.data(), count);
    text_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view text_;
  std::size_t piece_;
};

// What a reader makes of the bytes: "M:body" for a message, "F" for a fault,
// up to the end. With a piece size, the bytes come that many a read.
std::vector<std::string> frames(const std::string& bytes, std::size_t piece = 0) {
  TextSource whole(bytes);
  PieceSource pieces(bytes, piece);
  MessageReader reader(piece == 0 ? static_cast<ByteSource&>(whole) : pieces);
  std::vector<std::string> seen;
  for (;;) {
    const Frame frame = reader.next();
    if (frame.kind == Frame::Kind::End) break;
    seen.push_back(frame.kind == Frame::Kind::Message ? "M:" + frame.body : "F");
  }
  return seen;
}

TEST(MessageReader, ReadsFramesAndRecoversFromEveryFault) {
  const std::string good = frameMessage("{}");
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"two frames, other headers and header case",
       good + "Content-Type: x\r\ncontent-LENGTH: 2\r\n\r\n[]",
       {"M:{}", "M:[]"}},
      {"a body holding a header's words",
       frameMessage("Content-Length: 9"),
       {"M:Content-Length: 9"}},
      {"no Content-Length", "Content-Type: x\r\n\r\n{}" + good, {"F", "M:{}"}},
      {"a misspelt header", "Content-Lenght: 2\r\n\r\n{}" + good, {"F", "M:{}"}},
      {"a length that is no number", "Content-Length: two\r\n\r\n{}" + good, {"F", "M:{}"}},
      {"a negative length", "Content-Length: -2\r\n\r\n{}" + good, {"F", "M:{}"}},
      {"a length beyond the limit",
       "Content-Length: 99999999999999\r\n\r\n{}" + good,
       {"F", "M:{}"}},
      {"a line without a colon", "hello\r\n\r\n" + good, {"F", "M:{}"}},
      {"a body cut short by the end", "Content-Length: 10\r\n\r\n{}", {}},
      {"headers cut short by the end", "Content-Length: 2\r\n", {}},
      {"nothing", "", {}},
      {"line ends between frames", "\r\n" + good + "\n\n" + good, {"M:{}", "M:{}"}},
      {"a fault whose next header ends a long block",
       "Cxntent-Length: 0\r\nContent-Type: application/vscode-jsonrpc\r\n\r\nhello" + good,
       {"F", "M:{}"}},
      {"a header block beyond the limit",
       "Content-Length: 2\r\nX: " + std::string(MaxHeaderSize - 21, 'x') + "\r\n\r\n{}" + good,
       {"F", "M:{}"}},
      {"a header block at the limit",
       "Content-Length: 2\r\nX: " + std::string(MaxHeaderSize - 22, 'x') + "\r\n\r\n{}" + good,
       {"M:{}", "M:{}"}},
  };
  // The frames may not depend on how the bytes arrive: whole, one at a
  // time, or in pieces that cut the header names.
  for (const Case& c : cases) {
    for (const std::size_t piece : {0, 1, 5, 14}) {
      EXPECT_EQ(frames(c.bytes, piece), c.expected) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(MessageReader, ReadsABodyLargerThanOneRead) {
  const std::string body(300000, 'x');
  EXPECT_EQ(frames(frameMessage(body) + frameMessage("{}")),
            (std::vector<std::string>{"M:" + body, "M:{}"}));
}

}  // namespace
}  // namespace kelda::server
