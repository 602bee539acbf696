#include "report/json_report.h"

#include <array>
#include <string>

#include "report/display_text.h"
#include "system/ascii_text.h"

namespace kelda {

namespace {

constexpr std::array<std::string_view, 5> ListNames = {"", "variables", "routines", "builtins",
                                                       "reserved"};

std::string_view fieldText(const SymbolKey& field) {
  return upToBlank({field.data(), field.size()});
}

class JsonEntries : public EntryRenderer {
 public:
  JsonEntries(ListingSink& sink, const SymbolTable& table) : sink_(sink), table_(table) {}

  void writeEntry(const SymbolEntry& entry, SymbolClass symbolClass) override {
    text_.assign(first_ ? "\n    {\"name\": \"" : ",\n    {\"name\": \"");
    first_ = false;
    appendJsonText(text_, fieldText(entry.displayName));
    text_ += "\", \"key\": \"";
    appendJsonText(text_, fieldText(entry.key));
    text_ += "\", \"list\": \"";
    text_ += listName(symbolClass);
    text_ += "\", \"lines\": [";
    const char* separator = "";
    for (const LineNumber line : table_.lines(entry)) {
      text_ += separator;
      text_ += std::to_string(line);
      separator = ", ";
    }
    text_ += "]}";
    sink_.writeText(text_);
  }

  bool wroteAny() const { return !first_; }

 private:
  ListingSink& sink_;
  const SymbolTable& table_;
  std::string text_;
  bool first_ = true;
};

}  // namespace

std::string_view listName(int listNumber) {
  return listNumber >= 1 && listNumber <= 4 ? ListNames[static_cast<std::size_t>(listNumber)]
                                            : std::string_view{};
}

void writeJsonReport(ListingSink& sink, CrossReference& walk, const ReportFacts& facts) {
  std::string head = "{\n  \"version\": ";
  head += std::to_string(JsonDocumentVersion);
  head += ",\n  \"file\": \"";
  appendJsonText(head, facts.inputFileName);
  head += "\",\n  \"dialect\": \"";
  head += dialectName(facts.dialect);
  head += "\",\n  \"generated\": \"";
  appendJsonText(head, facts.generated);
  head += "\",\n  \"lines\": ";
  head += std::to_string(facts.lineCount);
  head += ",\n  \"symbols\": [";
  sink.writeText(head);

  JsonEntries entries(sink, walk.table());
  for (int list = VariableClass; list <= ReservedClass; ++list) {
    walk.walkList(list, false, entries);
  }
  std::string tail = entries.wroteAny() ? "\n  ],\n  \"unrecorded\": " : "],\n  \"unrecorded\": ";
  tail += std::to_string(facts.unrecorded);
  tail += "\n}\n";
  sink.writeText(tail);
}

}  // namespace kelda
