/*
 * Tells from a directive's text alone whether it turns comment nesting on or off, comparing its
 * first two words in capitals. It keeps no state between calls and does not look at conditionals.
 */
#include "scanner/fpc_lexer.h"

#include "system/ascii_text.h"

namespace kelda {

namespace {

bool isBlank(char c) {
  return c == ' ' || (c >= 9 && c <= 13);
}

// The next word of the directive in capitals, blanks before it passed over.
std::string word(std::string_view text, std::size_t& at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  std::string result;
  // Underscores count as letters here. At any other character the word ends, and it is empty if
  // none came before.
  while (at < text.size() && (fpc::isLetter(static_cast<unsigned char>(text[at])) ||
                              fpc::isDecimal(static_cast<unsigned char>(text[at])))) {
    result += asciiCapital(text[at++]);
  }
  return result;
}

}  // namespace

NestingChange readDirective(std::string_view text) {
  if (text.empty() || text[0] != '$') return NestingChange::None;
  std::size_t at = 1;
  // No blank between the "$" and the directive's name.
  if (at < text.size() && isBlank(text[at])) return NestingChange::None;
  const std::string name = word(text, at);
  const std::string argument = word(text, at);
  if (argument.empty()) return NestingChange::None;
  if (name == "MODE") {
    // Any mode word but these two answers Off, even an unknown one.
    return argument == "FPC" || argument == "OBJFPC" ? NestingChange::On : NestingChange::Off;
  }
  if (name == "MODESWITCH" && argument == "NESTEDCOMMENTS") {
    while (at < text.size() && isBlank(text[at])) ++at;
    return at < text.size() && text[at] == '-' ? NestingChange::Off : NestingChange::On;
  }
  return NestingChange::None;
}

}  // namespace kelda
