#include "console/line_editor.h"

#include "system/ascii_text.h"

namespace kelda {

void waitForKey(Console& console, std::string& keyText, int& keyCode) {
  KeyPress key = console.waitKey();
  // A wait that comes back empty (a signal, say) is waited again, unless the
  // keyboard has ended, when the answer is Escape as for every later wait.
  while (key.none()) {
    key = console.inputEnded() ? KeyPress::character(EscapeCode) : console.waitKey();
  }
  int code = key.code;
  if (key.kind == KeyPress::Kind::Extended) {
    code += 128;
    if (code >= 256) code = 0;
  } else {
    code = asciiCapital(key.code);
  }
  keyCode = code;
  keyText.assign(1, static_cast<char>(static_cast<unsigned char>(code)));
}

int editLine(Console& console, std::string_view prompt, std::string& text, int maxLength) {
  console.showCursor();
  console.writeText(prompt);
  console.writeText(text);
  int n = static_cast<int>(text.size());
  std::string keyText;
  int keyCode = 0;
  waitForKey(console, keyText, keyCode);
  while (terminatorKeys.find(keyText[0]) == std::string_view::npos) {
    if (keyCode == BackspaceCode && n > 0) {
      text.pop_back();
      --n;
      console.writeText(eraseSequence);
    } else if (keyCode >= 32 && maxLength > n) {
      text += keyText;
      ++n;
      console.writeText(keyText);
    }
    waitForKey(console, keyText, keyCode);
  }
  return keyCode;
}

}  // namespace kelda
