// A whole run on arbitrary bytes. The input is three parts, each but the last
// ending at its first line feed:
//   1. text appended to the command tail (option words, maybe more names);
//      when it starts with a device word the listing goes to that device,
//      otherwise to OUT.LST;
//   2. the configuration file KELDA.DAT, one line (none when empty);
//   3. the Pascal source, PROG.PAS.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/memory_console.h"
#include "driver/program.h"
#include "fuzz_support.h"

namespace {

using kelda::fuzz::WorkDirectory;

constexpr std::array<std::string_view, 4> DeviceWords = {"LPT1", "LPT2", "COM1", "COM2"};
constexpr std::array<const char*, 4> DeviceVariables = {"KELDA_LPT1", "KELDA_LPT2", "KELDA_COM1",
                                                        "KELDA_COM2"};
constexpr std::array<const char*, 4> DeviceFiles = {"LPT1.OUT", "LPT2.OUT", "COM1.OUT", "COM2.OUT"};
constexpr std::array<const char*, 6> WordListNames = {
    "MSRESERV.DAT", "MSBUILT.DAT", "TPRESERV.DAT", "TPBUILT.DAT", "FPCRESERV.DAT", "FPCBUILT.DAT"};

// The work directory holds the word lists, so that no run stops to say one is
// missing, and the files that stand for the devices, so that no run reaches
// a real printer or serial port.
WorkDirectory& workDirectory() {
  static WorkDirectory* directory = [] {
    auto* made = new WorkDirectory("kelda-fuzz-run");
    for (const char* name : WordListNames) {
      made->copyIn(std::string(KELDA_DATA_DIR) + "/" + name, name);
    }
    for (std::size_t i = 0; i < DeviceVariables.size(); ++i) {
      setenv(DeviceVariables[i], (made->path() + "/" + DeviceFiles[i]).c_str(), 1);
    }
    return made;
  }();
  return *directory;
}

std::string_view takeLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) {
    std::string_view line = rest;
    rest = {};
    return line;
  }
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

// The index of the device the text starts with (any case, colon optional), or -1.
int deviceWordAt(std::string_view text) {
  for (std::size_t i = 0; i < DeviceWords.size(); ++i) {
    const std::string_view word = DeviceWords[i];
    if (text.size() < word.size()) continue;
    bool same = true;
    for (std::size_t j = 0; j < word.size(); ++j) {
      char c = text[j];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[j]) same = false;
    }
    if (!same) continue;
    const std::string_view after = text.substr(word.size());
    if (after.empty() || after[0] == ' ' ||
        (after[0] == ':' && (after.size() == 1 || after[1] == ' '))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WorkDirectory& work = workDirectory();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view options = takeLine(rest);
  const std::string_view configuration = takeLine(rest);

  work.write("PROG.PAS", rest);
  if (configuration.empty()) {
    work.remove("KELDA.DAT");
  } else {
    work.write("KELDA.DAT", configuration);
  }

  const int device = deviceWordAt(options);
  std::string tail = "PROG.PAS ";
  if (device < 0) tail += "OUT.LST ";
  tail += options;

  kelda::MemoryConsole console;
  const kelda::StartStamp stamp{"01-02-2024", "12:34"};
  const int status = kelda::runProgram(console, tail, stamp);
  if (status != kelda::ExitFinished && status != kelda::ExitFailed &&
      status != kelda::ExitRefused) {
    __builtin_trap();
  }

  // Read the listing back, so that none of its writing can be left out. Each
  // run starts without one, so what is there was written by this run.
  const char* listing = device < 0 ? "OUT.LST" : DeviceFiles[static_cast<std::size_t>(device)];
  const long written = work.sizeOf(listing);
  // A refused command line opens nothing; a finished run has written at
  // least the headings of its lists and said so.
  if (status == kelda::ExitRefused && written >= 0) __builtin_trap();
  if (status == kelda::ExitFinished &&
      (written <= 0 || console.rowText(18).find("The program is finished") == std::string::npos)) {
    __builtin_trap();
  }
  work.remove("OUT.LST");
  for (const char* name : DeviceFiles) work.remove(name);
  return 0;
}
