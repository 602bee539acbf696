#pragma once
// A scan watched on the console: the "Processing line N" progress, and the
// keyboard polled for Escape once per token and settled at the end.
#include "console/console.h"
#include "scanner/scan_control.h"

namespace kelda {

class ConsoleScanControl final : public ScanControl {
 public:
  explicit ConsoleScanControl(Console& console)
      : ScanControl(console.hasKeyboard(), console.showsProgress()), console_(console) {}

  void lineBegins(LineNumber lineNumber) override;
  // Keys other than Escape are thrown away.
  bool shouldStop() override;
  bool settleStops() override;

 private:
  Console& console_;
};

}  // namespace kelda
