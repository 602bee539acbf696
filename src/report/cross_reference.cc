#include "report/cross_reference.h"

#include <algorithm>
#include <string>

#include "report/display_text.h"
#include "report/file_lines.h"
#include "report/report_facts.h"
#include "system/ascii_text.h"

namespace kelda {

namespace {

constexpr int ContinuationColumn = 15;
constexpr int NumberFieldWidth = 5;  // while the last line number has at most four digits

}  // namespace

std::string tablesFullMessage(long unrecorded) {
  std::string message = tablesFullText(unrecorded);
  message.front() = 'T';
  message += '.';
  return message;
}

bool listShown(const RunOptions& options, int listNumber) {
  switch (listNumber) {
    case VariableClass:
    case RoutineClass:
      return true;
    case BuiltinClass:
      return options.includeBuiltins;
    case ReservedClass:
      return options.includeReserved;
  }
  return false;
}

CrossReference::CrossReference(SymbolTable& table) : table_(table) {
  table.arrange();
}

void CrossReference::walkList(int listNumber, bool unreferencedOnly,
                              EntryRenderer& renderer) const {
  for (const Slot slot : table_.keyOrder()) {
    const SymbolEntry& entry = table_.symbol(slot);
    if (entry.symbolClass != listNumber) continue;
    if (unreferencedOnly && entry.referenceCount > 1) continue;
    renderer.writeEntry(entry, entry.symbolClass);
  }
}

CrossReferenceWriter::CrossReferenceWriter(SymbolTable& table, ListingSink& sink, PageState& pages,
                                           const RunOptions& options)
    : walk_(table), table_(table), sink_(sink), pages_(pages), options_(options) {}

void CrossReferenceWriter::setLastLineNumber(LineNumber last) {
  int digits = 1;
  for (; last >= 10; last /= 10) ++digits;
  numberWidth_ = digits < NumberFieldWidth ? NumberFieldWidth : digits + 1;
}

void CrossReferenceWriter::writeTablesFull(long unrecorded) {
  pages_.countLine();
  sink_.writeText(tablesFullMessage(unrecorded));
  sink_.endLine();
}

void CrossReferenceWriter::writeWarnings(const std::vector<DirectiveWarning>& warnings) {
  for (const DirectiveWarning& warning : warnings) {
    pages_.countLine();
    sink_.writeText("Warning: " + warning.file + ":" + std::to_string(warning.line) + ": " +
                    warning.text);
    sink_.endLine();
  }
}

void CrossReferenceWriter::writeList(int listNumber) {
  pages_.setListNumber(listNumber);
  pages_.writeListHeader();
  walk_.walkList(listNumber, options_.unreferencedOnly, *this);
}

void CrossReferenceWriter::writeEntry(const SymbolEntry& entry, SymbolClass) {
  const std::string_view name = table_.nameText(entry);
  const int nameLength = nameColumns(name);  // as it is shown
  // A name longer than a key stands on its own line, and its numbers start
  // on the next, as any entry's further numbers do.
  const bool ownLine = nameLength > KeyWidth;
  int numberColumn = ownLine ? ContinuationColumn : (nameLength + 6) / 5 * 5;
  if (numberColumn < ContinuationColumn) numberColumn = ContinuationColumn;
  // The name, a blank and dashes up to two columns before the numbers; the
  // most dashes are those after a one-letter name (12).
  constexpr std::string_view Dashes = "--------------------------------";
  const int fill = ownLine ? 0 : numberColumn - nameLength - 2;

  pages_.countLine();
  sink_.writeText(name, nameLength);
  if (ownLine) pages_.countLine();
  if (fill > 0) {
    sink_.writeText(" ");
    sink_.writeText(Dashes.substr(0, static_cast<std::size_t>(fill)));
  }
  sink_.advanceToColumn(numberColumn);
  int position = numberColumn;
  // A number starts a new line when the line is filled up to the last
  // field's width; the numbers before that go out as one run.
  const int limit = options_.lineWidth - numberWidth_;
  const auto writeLines = [&](std::span<const LineNumber> lines) {
    while (!lines.empty()) {
      std::size_t fit = 1;  // a new line takes at least one number
      if (position >= limit) {
        pages_.countLine();
        sink_.advanceToColumn(ContinuationColumn);
        position = ContinuationColumn;
      }
      if (position < limit) {
        fit = static_cast<std::size_t>((limit - position + numberWidth_ - 1) / numberWidth_);
      }
      const std::size_t count = std::min(fit, lines.size());
      sink_.writeNumberFields(lines.data(), count, numberWidth_);
      position += static_cast<int>(count) * numberWidth_;
      lines = lines.subspan(count);
    }
  };
  if (map_ == nullptr || map_->sourceOnly()) {
    writeLines(table_.lines(entry));
    sink_.endLine();
    return;
  }
  for (const FileLines& file : groups_.group(table_.lines(entry), map_)) {
    if (file.file != 0) {
      // Each include file starts a line of its own, unless the source gave
      // the name no line.
      if (position != numberColumn) {
        pages_.countLine();
        sink_.advanceToColumn(ContinuationColumn);
        position = ContinuationColumn;
      }
      // A blank keeps the name off the dashes.
      heading_.assign(position == numberColumn ? " " : "");
      heading_ += map_->fileName(file.file);
      heading_ += ':';
      sink_.writeText(heading_);
      position += static_cast<int>(heading_.size());
    }
    writeLines(file.lines);
  }
  sink_.endLine();
}

}  // namespace kelda
