// The FPC run with names resolved, on an arbitrary source: it ends, and its
// names by spelling (the document's symbols) are the ones the run without
// resolution finds.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "console/memory_console.h"
#include "driver/file_run.h"
#include "driver/program.h"
#include "fuzz_support.h"
#include "symbols/word_lists.h"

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

// The document's names by spelling, from a run of the given options.
nlohmann::json symbols(const WorkDirectory& work, bool resolve) {
  static const kelda::WordLists words = [] {
    kelda::WordLists lists(kelda::Dialect::FPC);
    kelda::loadWordLists(lists, kelda::Dialect::FPC);
    return lists;
  }();
  kelda::RunOptions options;
  options.dialect = kelda::Dialect::FPC;
  options.format = kelda::OutputFormat::Json;
  options.includeBuiltins = true;
  options.includeReserved = true;
  options.resolveNames = resolve;
  const kelda::StartStamp stamp{"01-02-2024", "12:34"};
  const kelda::FileRun run(options, words, stamp);
  kelda::RunFiles files;
  files.inputName = "PROG.PAS";
  files.listingName = "DOC.JSON";
  files.form = kelda::NameForm::Path;
  kelda::MemoryConsole console;
  kelda::RunObserver observer;
  run.run(files, console, observer);
  std::ifstream in(work.path() + "/DOC.JSON", std::ios::binary);
  const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
  work.remove("DOC.JSON");
  if (document.is_discarded()) __builtin_trap();
  return document.value("symbols", nlohmann::json::array());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WorkDirectory& work = workDirectory();
  work.write("PROG.PAS", std::string_view(reinterpret_cast<const char*>(data), size));
  work.remove("KELDA.DAT");
  // The PC face's resolved run ends with a listing, whatever the source.
  listing(work, "PROG.PAS RESOLVED.LST /FPC /B /R /RESOLVE", "RESOLVED.LST");
  if (symbols(work, false) != symbols(work, true)) __builtin_trap();
  return 0;
}
