#pragma once
// Everything a scan needs, wired as the program wires it, over a source given
// as bytes: a file in a fresh directory, a string-backed listing and the
// in-memory console.
#include <fcntl.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/memory_console.h"
#include "options/run_options.h"
#include "report/page_layout.h"
#include "scanner/program_listing.h"
#include "scanner/scanner.h"
#include "scanner/source_reader.h"
#include "scanner/token_handler.h"
#include "support/temp_dir.h"
#include "symbols/symbol_table.h"
#include "system/line_reader.h"
#include "system/listing_sink.h"

namespace kelda::test {

// Keeps every byte written; can be told to fail every write.
class StringOutput : public ByteOutput {
 public:
  bool write(const char* data, std::size_t size) override {
    if (failWrites) {
      error_ = FileError{FailedFile::Listing, FileOperation::Write, "OUT.LST",
                         "No space left on device", ENOSPC};
      return false;
    }
    bytes.append(data, size);
    return true;
  }
  bool commit() override { return !failWrites; }
  const FileError& error() const override { return error_; }

  std::string bytes;
  bool failWrites = false;

 private:
  FileError error_;
};

inline int openSource(const TempDir& dir, std::string_view source) {
  dir.write("PROG.PAS", source);
  return ::open("PROG.PAS", O_RDONLY);
}

inline RunOptions listingOn() {
  RunOptions options;
  options.listSource = true;
  return options;
}

class ScanRig {
 public:
  // The classifier files the names under the lists of those word lists.
  explicit ScanRig(std::string_view source, RunOptions runOptions = {},
                   WordClassifier classifier = {})
      : options(runOptions), input(openSource(dir, source)), table(StandardTableSize, classifier) {}

  ScanOutcome scan() { return scanSource(reader, tokens); }
  // The listing as written so far.
  const std::string& listed() {
    sink.finish();
    return output.bytes;
  }
  // The slot holding the identifier, or 0.
  int slotOf(std::string_view name) const { return table.find(makeField(name)); }
  // The lines of the identifier once the scan is over (it arranges the table).
  std::vector<std::int32_t> linesOf(std::string_view name) {
    table.arrange();
    std::vector<std::int32_t> lines;
    const int slot = slotOf(name);
    if (slot == 0) return lines;
    for (const LineNumber line : table.lines(table.symbol(slot))) {
      lines.push_back(static_cast<std::int32_t>(line));
    }
    return lines;
  }

  TempDir dir;
  RunOptions options;
  StringOutput output;
  ListingSink sink{output};
  PageState pages{sink, options, "PROG.PAS", StartStamp{"01-02-2024", "10:30"}};
  ProgramListing listing{sink, pages, options};
  LineReader input;
  MemoryConsole console;
  SourceReader reader{input, listing, console, sink};
  SymbolTable table;
  TokenHandler tokens{table, reader, console, options.dialect};
};

// One completed token as the scan hands it over.
struct Token {
  int code;
  std::string text;
  bool operator==(const Token&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Token& token) {
    return out << "{" << token.code << ", \"" << token.text << "\"}";
  }
};

struct TokenRecorder {
  bool finishToken(int code, std::string_view text) {
    tokens.push_back(Token{code, std::string(text)});
    return true;
  }
  std::vector<Token> tokens;
};

}  // namespace kelda::test
