#include "server/message_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelda::server {
namespace {

// What a reader makes of the bytes: "M:body" for a message, "F" for a fault,
// up to the end.
std::vector<std::string> frames(const std::string& bytes) {
  TextSource source(bytes);
  MessageReader reader(source);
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
  };
  for (const Case& c : cases) EXPECT_EQ(frames(c.bytes), c.expected) << c.what;
}

TEST(MessageReader, ReadsABodyLargerThanOneRead) {
  const std::string body(300000, 'x');
  EXPECT_EQ(frames(frameMessage(body) + frameMessage("{}")),
            (std::vector<std::string>{"M:" + body, "M:{}"}));
}

}  // namespace
}  // namespace kelda::server
