#pragma once
// The file-name prompts on the controlling terminal, for a run whose standard
// output is a file or a pipe while its keys are typed at a terminal: nobody
// has to type a name blind.
#include <memory>
#include <string_view>

#include "console/console.h"

namespace kelda {

// A console that shows its text on one console and takes its keys from
// another.
class PromptScreen final : public Console {
 public:
  // screen is a backend without keys that writes to fd; fd is closed when the
  // screen goes. keys must outlive this console.
  PromptScreen(std::unique_ptr<Console> screen, int fd, Console& keys);
  ~PromptScreen() override;
  PromptScreen(const PromptScreen&) = delete;
  PromptScreen& operator=(const PromptScreen&) = delete;

  int fd() const { return fd_; }

  void clearScreen() override { screen_->clearScreen(); }
  void setColors(int foreground, int background = -1) override {
    screen_->setColors(foreground, background);
  }
  void moveCursor(int row, int column) override { screen_->moveCursor(row, column); }
  void moveToColumn(int column) override { screen_->moveToColumn(column); }
  void writeText(std::string_view text) override { screen_->writeText(text); }
  void endLine() override { screen_->endLine(); }
  void writeBanner(std::string_view banner) override { screen_->writeBanner(banner); }
  void showCursor() override { screen_->showCursor(); }
  bool showsProgress() const override { return screen_->showsProgress(); }
  KeyPress pollKey() override { return keys_.pollKey(); }
  void settleKeys() override { keys_.settleKeys(); }
  // The screen is brought up to date before the wait, as every console's is.
  KeyPress waitKey() override;
  bool inputEnded() const override { return keys_.inputEnded(); }
  void flush() override { screen_->flush(); }
  // Puts the screen's terminal back (attributes, cursor); the keyboard is the
  // keys console's to restore.
  void restore() override { screen_->restore(); }

 private:
  std::unique_ptr<Console> screen_;
  int fd_;
  Console& keys_;
};

// When standard output is no terminal but standard input is the controlling
// terminal, opens that terminal for the prompts: a terminal screen when
// `capable` (TERM names one), plain lines otherwise. Null when there is no
// such terminal.
std::unique_ptr<PromptScreen> openPromptTerminal(Console& keys, bool capable, bool colors,
                                                 bool utf8);

}  // namespace kelda
