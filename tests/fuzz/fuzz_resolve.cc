// The FPC run with names resolved, on an arbitrary source: it ends, and its
// lists of names by spelling are the ones the run without resolution writes.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "console/memory_console.h"
#include "driver/program.h"
#include "fuzz_support.h"

namespace {

using kelda::fuzz::WorkDirectory;

WorkDirectory& workDirectory() {
  static WorkDirectory* directory = [] {
    auto* made = new WorkDirectory("kelda-fuzz-resolve");
    for (const char* name : {"FPCRESERV.DAT", "FPCBUILT.DAT"}) {
      made->copyIn(std::string(KELDA_DATA_DIR) + "/" + name, name);
    }
    return made;
  }();
  return *directory;
}

std::string listing(const WorkDirectory& work, const char* tail, const char* name) {
  kelda::MemoryConsole console;
  const kelda::StartStamp stamp{"01-02-2024", "12:34"};
  const int status = kelda::runProgram(console, tail, stamp);
  if (status != kelda::ExitFinished && status != kelda::ExitFailed) __builtin_trap();
  std::ifstream in(work.path() + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  work.remove(name);
  return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WorkDirectory& work = workDirectory();
  work.write("PROG.PAS", std::string_view(reinterpret_cast<const char*>(data), size));
  work.remove("KELDA.DAT");
  const std::string plain = listing(work, "PROG.PAS PLAIN.LST /FPC /B /R", "PLAIN.LST");
  const std::string resolved =
      listing(work, "PROG.PAS RESOLVED.LST /FPC /B /R /RESOLVE", "RESOLVED.LST");
  if (plain != resolved) __builtin_trap();
  return 0;
}
