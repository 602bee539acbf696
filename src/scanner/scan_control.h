#pragma once
// What a scan tells its face and asks it while it goes on: the face shows the
// progress and watches the keyboard for Escape, the scan itself neither.
#include "symbols/line_number.h"

namespace kelda {

class ScanControl {
 public:
  // keysWatched: whether shouldStop can ever answer true; when not, the scan
  // need not ask it at every token. linesWatched: whether lineBegins does
  // anything; when not, the scan need not tell it every line.
  explicit ScanControl(bool keysWatched = true, bool linesWatched = true)
      : keysWatched_(keysWatched), linesWatched_(linesWatched) {}
  virtual ~ScanControl() = default;
  bool keysWatched() const { return keysWatched_; }
  bool linesWatched() const { return linesWatched_; }
  // Reading of the line begins (once a line, pieces of a long one included).
  virtual void lineBegins(LineNumber lineNumber) = 0;
  // Asked once per completed token and once at the end of the input: true
  // stops the scan (Escape was pressed).
  virtual bool shouldStop() = 0;
  // Once at the end of a scan that read its source: waits for keys still
  // undecided and answers true when Escape is among those left.
  virtual bool settleStops() = 0;

 private:
  bool keysWatched_;
  bool linesWatched_;
};

// A scan nobody watches: no progress, never stopped.
class UnwatchedScan final : public ScanControl {
 public:
  UnwatchedScan() : ScanControl(false, false) {}
  void lineBegins(LineNumber) override {}
  bool shouldStop() override { return false; }
  bool settleStops() override { return false; }
};

}  // namespace kelda
