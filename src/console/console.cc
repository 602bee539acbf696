/*
 * Writes numbers and screen heads through the Console's virtual calls alone.
 */
#include "console/console.h"

#include <charconv>
#include <iterator>

namespace kelda {

void Console::writeNumber(long value) {
  // Built in place: the scan writes a number for every source line.
  char text[24];
  text[0] = value < 0 ? '-' : ' ';
  // Negated as unsigned, since the lowest long has no positive counterpart.
  const unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  // The bound keeps one byte for the closing blank.
  char* end = std::to_chars(text + 1, std::end(text) - 1, magnitude).ptr;
  *end++ = ' ';
  writeText(std::string_view(text, static_cast<std::size_t>(end - text)));
}

void showBannerScreen(Console& console, std::string_view banner, const ConsoleColors& colors) {
  console.clearScreen();
  console.setColors(colors.bannerColor);
  console.writeBanner(banner);
  // Left set for whatever is written next.
  console.setColors(colors.textColor);
}

}  // namespace kelda
