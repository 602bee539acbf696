/*
 * Converts between the client's view of a document (line, UTF-16 character, file URI) and the
 * program's (byte offset, path). LineMap keeps only the offsets where lines start, not the text,
 * so its methods must be given the text it was built from. Its offset finds the line and leaves
 * the column to bytesOfUnits, which walks characters just as utf16Units does in the other
 * direction. Positions out of range are clamped, not refused.
 */
#include "server/text_positions.h"

#include <algorithm>

namespace kelda::server {
namespace {

// The length of the well-formed UTF-8 character at the start, or 0.
std::size_t characterLength(std::string_view text) {
  // The text must not be empty, since its first byte is read at once. Bytes are compared as
  // unsigned, because a plain char may be negative from 0x80 on.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  std::size_t length = first < 0x80                    ? 1
                       : first >= 0xC2 && first < 0xE0 ? 2
                       : first >= 0xE0 && first < 0xF0 ? 3
                       : first >= 0xF0 && first < 0xF5 ? 4
                                                       : 0;
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

LineMap::LineMap(std::string_view text) {
  starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts_.push_back(i + 1);
  }
}

std::string_view LineMap::line(std::string_view text, std::size_t line) const {
  if (line >= starts_.size()) return {};
  const std::size_t start = std::min(starts_[line], text.size());
  std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text.size();
  end = std::min(end, text.size());
  if (end > start && text[end - 1] == '\r') --end;
  return text.substr(start, end - start);
}

std::size_t LineMap::offset(std::string_view text, std::size_t line, std::size_t character) const {
  if (line >= starts_.size()) return text.size();
  const std::string_view content = this->line(text, line);
  // A character past the line's end stops before its CR or LF and does not run into the next line.
  return std::min(starts_[line] + bytesOfUnits(content, character), text.size());
}

std::size_t utf16Units(std::string_view line, std::size_t bytes) {
  std::size_t units = 0;
  std::size_t i = 0;
  bytes = std::min(bytes, line.size());
  while (i < bytes) {
    const std::size_t length = characterLength(line.substr(i));
    // Four bytes of UTF-8 are a surrogate pair in UTF-16, hence two units. A character that
    // `bytes` cuts through is counted whole.
    units += length == 4 ? 2 : 1;
    i += length == 0 ? 1 : length;
  }
  return units;
}

std::size_t bytesOfUnits(std::string_view line, std::size_t units) {
  std::size_t i = 0;
  std::size_t counted = 0;
  // A position between the two halves of a surrogate pair lands after the character: one unit into
  // a four-byte character gives 4.
  while (i < line.size() && counted < units) {
    const std::size_t length = characterLength(line.substr(i));
    counted += length == 4 ? 2 : 1;
    i += length == 0 ? 1 : length;
  }
  return i;
}

std::optional<std::string> pathOfUri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  // An authority other than the local host names another machine.
  if (!uri.starts_with("/")) {
    if (!uri.starts_with("localhost/")) return std::nullopt;
    // Takes off "localhost" but leaves the slash, which begins the path.
    uri.remove_prefix(9);
  }
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // Both digits must be there: %20 becomes a blank, while a % without two hex digits is kept as
    // it stands. A bare ? or # ends the path, but %3F and %23 are decoded into it.
    if (uri[i] == '%' && i + 2 < uri.size() + 0 && hexValue(uri[i + 1]) >= 0 &&
        hexValue(uri[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2])));
      i += 2;
    } else if (uri[i] == '?' || uri[i] == '#') {
      break;
    } else {
      path.push_back(uri[i]);
    }
  }
  // Only decoding or a raw NUL in the URI can bring one here; a C string would end at it and name
  // another file.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::string uriOfPath(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '_' ||
                       c == '.' || c == '~';
    if (plain) {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      // The high four bits come first: a blank, 0x20, becomes %20.
      uri.push_back(hex[byte >> 4]);
      uri.push_back(hex[byte & 15]);
    }
  }
  return uri;
}

bool isWithin(std::string_view path, std::string_view directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  if (!path.starts_with(directory)) return false;
  if (path.size() == directory.size()) return true;
  // Must come before the next test: in "/x" the character after the directory "/" is x, not a
  // slash.
  if (directory == "/") return true;
  // Keeps /a/bc from counting as within /a/b.
  if (path[directory.size()] != '/') return false;
  // No way out of the directory by "..".
  return path.find("/../") == std::string_view::npos && !path.ends_with("/..");
}

}  // namespace kelda::server
