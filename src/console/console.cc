#include "console/console.h"

#include <string>

namespace kelda {

void Console::writeNumber(long value) {
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(value < 0 ? -value : value);
  text += ' ';
  writeText(text);
}

void showBannerScreen(Console& console, std::string_view banner, const ConsoleColors& colors) {
  console.clearScreen();
  console.setColors(colors.bannerColor);
  console.writeBanner(banner);
  console.setColors(colors.textColor);
}

}  // namespace kelda
