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
#include "driver/console_scan.h"
#include "options/run_options.h"
#include "report/page_layout.h"
#include "report/program_listing.h"
#include "scanner/scan_source.h"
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

  ScanOutcome scan() {
    NoTokenTap nobody;
    ScanConsumer consumer(tokens, control, reader, nobody);
    return scanSource(reader, consumer, options.dialect);
  }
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
  ConsoleScanControl control{console};
  SourceReader reader{input, listing, control};
  SymbolTable table;
  TokenHandler tokens{table, options.dialect};
};

// One completed token as the scan hands it over: its kind and text, or the
// end of the input.
struct Told {
  static constexpr int Identifier = static_cast<int>(TokenKind::Identifier);
  static constexpr int Number = static_cast<int>(TokenKind::Number);
  static constexpr int String = static_cast<int>(TokenKind::String);
  static constexpr int Comment = static_cast<int>(TokenKind::Comment);
  static constexpr int Directive = static_cast<int>(TokenKind::Directive);
  static constexpr int Symbol = static_cast<int>(TokenKind::Symbol);
  static constexpr int End = -1;

  int kind;
  std::string text;
  bool operator==(const Told&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Told& told) {
    return out << "{" << told.kind << ", \"" << told.text << "\"}";
  }
};

// A consumer that keeps every completed token, and the end.
struct TokenRecorder {
  bool token(Token& token) {
    if (token.completes() && token.kind != TokenKind::EndOfLine) {
      tokens.push_back(Told{static_cast<int>(token.kind), std::string(token.text)});
    }
    return true;
  }
  bool end() {
    tokens.push_back(Told{Told::End, ""});
    return true;
  }
  std::vector<Told> tokens;
};

// A consumer that records each token as the handler takes it, and writes
// where it lies: kind, line and 0-based columns, as "I1:0-7", "C1:0-2:4" for
// a comment that ends on line 2, "end" for the end of the line.
struct SpanRecorder {
  explicit SpanRecorder(TokenHandler& tokenHandler) : handler(tokenHandler) {}

  bool token(Token& token) {
    if (token.kind == TokenKind::Symbol || token.kind == TokenKind::EndOfLine) {
      handler.takeToken(token);
      return true;
    }
    if (token.part != TokenPart::Closes) {
      open = std::string(1, "INSCD"[static_cast<int>(token.kind)]) + std::to_string(token.line) +
             ":" + std::to_string(token.column - 1);
      openLine = token.line;
    }
    if (!token.completes()) return true;
    handler.takeToken(token);
    std::string end = token.endColumn() == LineEnd ? "end" : std::to_string(token.endColumn());
    if (token.line != openLine) end = std::to_string(token.line) + ":" + end;
    spans.push_back(open + "-" + end);
    slots.push_back(token.slot);
    return true;
  }
  bool end() { return true; }

  TokenHandler& handler;
  std::string open;
  LineNumber openLine = 0;
  std::vector<std::string> spans;
  std::vector<int> slots;  // of each span's token
};

}  // namespace kelda::test
