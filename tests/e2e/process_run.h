#pragma once
// Runs the real kelda binary as a child with pipes for its standard streams:
// the plain console writes lines, keys come from the bytes given as input,
// and a run that outlives its time is killed and reported as such.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "e2e/patience.h"

namespace kelda::e2e {

struct ProcessRequest {
  std::vector<std::string> arguments;  // after the program name; any bytes but NUL
  std::string directory = ".";         // working directory of the run
  std::string input;                   // standard input, then its end
  std::vector<std::pair<std::string, std::string>> environment;  // added to the defaults
  std::chrono::milliseconds timeout = Patience;                  // then killed
  std::string binary;  // empty: the kelda binary under test
  // Standard descriptors (0, 1, 2) the program starts with closed; what it
  // would have read or written there is then neither given nor kept.
  std::vector<int> closedDescriptors;
};

struct ProcessResult {
  bool started = false;
  bool timedOut = false;  // killed after the timeout
  int exitStatus = -1;    // -1 unless it exited by itself
  int termSignal = 0;     // the signal that ended it, or 0
  std::string output;     // standard output
  std::string errors;     // standard error
  std::chrono::milliseconds elapsed{0};

  // For failure messages: how it ended and the last of its output.
  std::string describe() const;
};

// The defaults are a clean environment: PATH, LANG=C.UTF-8, no TERM and no
// KELDA_ variable; the sanitizer options of the test run are passed on.
ProcessResult runProcess(const ProcessRequest& request);

// A fresh directory for one test, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;  // empty when unreadable
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

// Reads a whole file by path; empty when it cannot be read.
std::string readWholeFile(const std::string& path);

}  // namespace kelda::e2e
