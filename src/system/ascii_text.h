#pragma once
// Letter case and blank-padded fields on plain ASCII bytes. Names, option
// words and keys are matched in capitals of a to z only: bytes above 127 are
// code page 437 characters and keep their case, whatever the locale says.
#include <string>
#include <string_view>

namespace kelda {

// The capital of a to z; every other byte as it is.
constexpr char asciiCapital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr unsigned char asciiCapital(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The small letter of A to Z; every other byte as it is.
constexpr char asciiSmall(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Turns every a to z of text into its capital, in place.
inline void capitalise(std::string& text) {
  for (char& c : text) c = asciiCapital(c);
}

// The text up to its first blank: a name in a blank-padded field. The whole
// text when it holds no blank.
constexpr std::string_view upToBlank(std::string_view text) {
  return text.substr(0, text.find(' '));
}

}  // namespace kelda
