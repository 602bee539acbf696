/*
 * Builds the JSON document as text, piece by piece, with no tree behind it. writeJsonReport sends
 * the head with the run's facts, walks the symbol lists through one JsonEntries renderer, adds the
 * entities when names were resolved, and ends with a tail that closes the object. The pieces go to
 * the same sink in that order, and each one relies on the brackets and commas the one before it
 * left open. JsonForm runs all of this once, when a report finishes.
 */
#include "report/json_report.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "report/display_text.h"
#include "report/file_lines.h"
#include "system/ascii_text.h"

namespace kelda {

namespace {

constexpr std::array<std::string_view, 5> ListNames = {"", "variables", "routines", "builtins",
                                                       "reserved"};

// Renders one symbol per call as an element of the "symbols" array. The sink and table are held by
// reference and the map by pointer, so all three must outlive the renderer.
class JsonEntries : public EntryRenderer {
 public:
  JsonEntries(ListingSink& sink, const SymbolTable& table, JsonLayout layout, const SourceMap* map,
              TextEncoding encoding)
      : sink_(sink), table_(table), layout_(layout), map_(map), encoding_(encoding) {}

  void writeEntry(const SymbolEntry& entry, SymbolClass symbolClass) override {
    text_.clear();
    // The comma goes before each entry but the first, because an entry cannot know whether another
    // follows. One renderer serves all the lists, so the comma is also right where one list ends
    // and the next begins.
    if (!first_) text_ += ',';
    if (layout_ == JsonLayout::Indented) text_ += "\n    ";
    text_ += "{\"name\": \"";
    first_ = false;
    appendJsonText(text_, table_.nameText(entry), encoding_);
    text_ += "\", \"key\": \"";
    appendJsonText(text_, table_.keyText(entry), encoding_);
    text_ += "\", \"list\": \"";
    text_ += listName(symbolClass);
    text_ += "\", \"lines\": [";
    // Without a map, or with no include files in it, the table's line numbers can be written as
    // they are.
    if (map_ == nullptr || map_->sourceOnly()) {
      appendLines(table_.lines(entry));
      text_ += "]}";
    } else {
      // The source's lines as without includes, each include file's apart.
      const std::span<const FileLines> files = groups_.group(table_.lines(entry), map_);
      // The first group holds the source's own lines and is read unchecked, so the grouping must
      // give at least one group. The loop below therefore starts at 1.
      appendLines(files.front().lines);
      text_ += "]";
      if (files.size() > 1) {
        text_ += ", \"included\": [";
        for (std::size_t i = 1; i < files.size(); ++i) {
          if (i > 1) text_ += ", ";
          text_ += '{';
          appendJsonFileName(text_, "file", map_->fileName(files[i].file));
          text_ += ", \"lines\": [";
          appendLines(files[i].lines);
          text_ += "]}";
        }
        text_ += "]";
      }
      text_ += "}";
    }
    sink_.writeText(text_);
  }

  bool wroteAny() const { return !first_; }

 private:
  void appendLines(std::span<const LineNumber> lines) {
    const char* separator = "";
    for (const LineNumber line : lines) {
      text_ += separator;
      text_ += std::to_string(line);
      separator = ", ";
    }
  }

  ListingSink& sink_;
  const SymbolTable& table_;
  JsonLayout layout_;
  const SourceMap* map_;
  TextEncoding encoding_;
  std::string text_;
  FileLineGroups groups_;
  bool first_ = true;
};

// The text without its line ends and the indentation after them.
std::string oneLine(std::string_view text) {
  // Drops each line end with the spaces after it, so ",\n  \"lines\"" becomes ",\"lines\"". Spaces
  // elsewhere stay. A raw line end inside a string value would be dropped too, so values must be
  // escaped before they get here.
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      line += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  return line;
}

}  // namespace

std::string_view listName(int listNumber) {
  // The range is checked before the cast, so a negative number cannot become a huge index. Numbers
  // outside 1 to 4 give an empty name.
  return listNumber >= 1 && listNumber <= 4 ? ListNames[static_cast<std::size_t>(listNumber)]
                                            : std::string_view{};
}

// The "entities" array of resolved names.
static void writeEntities(ListingSink& sink, const resolve::Resolution& r,
                          const resolve::LexemeList& lexemes, const SourceMap* map,
                          TextEncoding encoding) {
  using resolve::Occurrence;
  // The occurrences of each entity, and of each name tied to none, by name.
  std::vector<std::vector<const Occurrence*>> byEntity(r.entities.size());
  // The key pairs the name with the negative entity number, so a name that is external in one
  // place and unresolved in another gets two entries. The map's order makes the output sorted by
  // name.
  std::map<std::pair<std::string, int>, std::vector<const Occurrence*>> loose;
  for (const Occurrence& o : r.occurrences) {
    if (o.entity >= 0) {
      byEntity[static_cast<std::size_t>(o.entity)].push_back(&o);
    } else {
      std::string key(lexemes.text(o.lexeme));
      capitalise(key);
      loose[{key, o.entity}].push_back(&o);
    }
  }
  std::string text;
  if (!r.unitFiles.empty()) {
    text += ",\n  \"unit_files\": [";
    const char* between = "";
    for (const std::string& file : r.unitFiles) {
      text += between;
      text += '"';
      appendJsonText(text, file);
      text += '"';
      between = ", ";
    }
    text += ']';
  }
  text += ",\n  \"entities\": [";
  // A place in an include file says the file; the source's places do not.
  const auto appendFile = [&](FileNumber file) {
    // File 0 is the source itself and gets no "file" field.
    if (file == 0 || map == nullptr) return;
    text += ", ";
    appendJsonFileName(text, "file", map->fileName(file));
  };
  // Shared by the two loops below, so the first loose name gets a comma when entities came before
  // it and none when it opens the array.
  const char* separator = "\n    ";
  const auto occurrences = [&](const std::vector<const Occurrence*>& list) {
    text += ", \"occurrences\": [";
    const char* comma = "";
    for (const Occurrence* o : list) {
      text += comma;
      text +=
          "{\"line\": " + std::to_string(o->line) + ", \"column\": " + std::to_string(o->column);
      if (!lexemes.sourceOnly()) appendFile(lexemes.fileOf(o->lexeme));
      text += ", \"role\": \"";
      text += resolve::roleName(o->role);
      text += "\"}";
      comma = ", ";
    }
    // This closes the entity's object as well as the array, so every other field must be written
    // before the occurrences.
    text += "]}";
  };
  for (std::size_t i = 0; i < r.entities.size(); ++i) {
    const resolve::Entity& e = r.entities[i];
    text += separator;
    separator = ",\n    ";
    text += "{\"id\": " + std::to_string(i) + ", \"name\": \"";
    appendJsonText(text, e.name, encoding);
    text += "\", \"qualified_name\": \"";
    appendJsonText(text, r.qualifiedName(static_cast<int>(i)), encoding);
    text += "\", \"kind\": \"";
    text += resolve::kindName(e.kind);
    text += "\", \"parent\": ";
    // A parent is given by its id, which is its index in the entities; a negative one means there
    // is none.
    text += e.parent >= 0 ? std::to_string(e.parent) : std::string("null");
    text += ", \"line\": " + std::to_string(e.line) + ", \"column\": " + std::to_string(e.column);
    if (e.source >= 0) {
      text += ", \"file\": \"";
      appendJsonText(text, r.sources[static_cast<std::size_t>(e.source)]);
      text += '"';
    } else {
      appendFile(e.file);
    }
    occurrences(byEntity[i]);
    // Passes the text on in large pieces so that a big program's entities are not all held at
    // once. The separator lives outside the text, so clearing it loses no comma.
    if (text.size() > 60000) {
      sink.writeText(text);
      text.clear();
    }
  }
  // Loose names continue the numbering: after three entities with ids 0 to 2, the first loose name
  // gets 3, and no id occurs twice.
  std::size_t id = r.entities.size();
  for (const auto& [key, list] : loose) {
    text += separator;
    separator = ",\n    ";
    text += "{\"id\": " + std::to_string(id++) + ", \"name\": \"";
    // Shows the spelling of the first occurrence, not the capitalised key.
    appendJsonText(text, lexemes.text(list.front()->lexeme), encoding);
    text += "\", \"kind\": \"";
    text += key.second == resolve::External ? "external" : "unresolved";
    text += "\"";
    occurrences(list);
    if (text.size() > 60000) {
      sink.writeText(text);
      text.clear();
    }
  }
  // An empty array closes on the line that opened it, as "[]".
  text += r.entities.empty() && loose.empty() ? "]" : "\n  ]";
  sink.writeText(text);
}

void writeJsonReport(ListingSink& sink, const CrossReference& walk, const ReportFacts& facts,
                     const ResolvedNames& resolved, JsonLayout layout, TextEncoding encoding) {
  std::string head = "{\n  \"version\": ";
  head += std::to_string(JsonDocumentVersion);
  head += ",\n  ";
  appendJsonFileName(head, "file", facts.inputFileName, ",\n  ");
  head += ",\n  \"dialect\": \"";
  head += dialectName(facts.dialect);
  head += "\",\n  \"generated\": \"";
  appendJsonText(head, facts.generated);
  head += "\",\n  \"lines\": ";
  head += std::to_string(facts.lineCount);
  head += ",\n  \"symbols\": [";
  if (layout == JsonLayout::OneLine) head = oneLine(head);
  sink.writeText(head);

  JsonEntries entries(sink, walk.table(), layout, facts.sourceMap, encoding);
  for (int list = VariableClass; list <= ReservedClass; ++list) {
    walk.walkList(list, false, entries);
  }
  // Has to come after the walk, since only then is it known whether an entry was written.
  sink.writeText(entries.wroteAny() && layout == JsonLayout::Indented ? "\n  ]" : "]");
  if (resolved.resolution != nullptr && resolved.lexemes != nullptr) {
    writeEntities(sink, *resolved.resolution, *resolved.lexemes, facts.sourceMap, encoding);
  }
  std::string tail;
  // Only a scan that left lines out has the array, and only one that warned
  // has the next, so that other documents stay as they were.
  if (!facts.inactive.empty()) {
    // Sorts a copy, as the facts are const. The sort is stable, so the runs of one file keep their
    // order.
    std::vector<InactiveLines> runs = facts.inactive;
    std::stable_sort(runs.begin(), runs.end(), [](const InactiveLines& a, const InactiveLines& b) {
      return a.file < b.file;
    });
    tail += ",\n  \"inactive\": [";
    const char* separator = "\n    ";
    for (std::size_t i = 0; i < runs.size(); ++i) {
      // Comparing with the run before is enough to find a new file only because the runs are
      // sorted by file.
      const bool opens = i == 0 || runs[i - 1].file != runs[i].file;
      if (opens) {
        tail += separator;
        // From the second file on, the separator first closes the file before it. Runs 1-3 and 7-9
        // of one file and 4-5 of another give the ranges [[1, 3], [7, 9]], then "]}," and a new
        // object with [[4, 5]]. The last object is closed after the loop.
        separator = "]},\n    ";
        tail += "{\"file\": \"";
        // Without a map there are no names to look up, so the input file's name stands in.
        appendJsonText(tail, facts.sourceMap != nullptr
                                 ? std::string_view(facts.sourceMap->fileName(runs[i].file))
                                 : std::string_view(facts.inputFileName));
        tail += "\", \"ranges\": [";
      } else {
        tail += ", ";
      }
      tail += '[' + std::to_string(runs[i].first) + ", " + std::to_string(runs[i].last) + ']';
    }
    tail += "]}\n  ]";
  }
  if (!facts.warnings.empty()) {
    tail += ",\n  \"warnings\": [";
    const char* separator = "\n    ";
    for (const DirectiveWarning& warning : facts.warnings) {
      tail += separator;
      separator = ",\n    ";
      tail += '{';
      appendJsonFileName(tail, "file", warning.file);
      tail += ", \"line\": " + std::to_string(warning.line) + ", \"text\": \"";
      appendJsonText(tail, warning.text, encoding);
      tail += "\"}";
    }
    tail += "\n  ]";
  }
  tail += ",\n  \"unrecorded\": ";
  tail += std::to_string(facts.unrecorded);
  tail += "\n}\n";
  // oneLine also removes the final line end, which is put back here to end the document's line.
  if (layout == JsonLayout::OneLine) tail = oneLine(tail) + "\n";
  sink.writeText(tail);
}

namespace {

// The document knows nothing of the program's text: it ignores the source
// pieces, whatever the options say about listing them.
class JsonForm final : public ReportForm {
 public:
  JsonForm(ListingSink& sink, TextEncoding encoding) : ReportForm(sink), encoding_(encoding) {}
  void finish(const RunReport& report) override {
    writeJsonReport(sink_, report.entries, report.facts, report.resolved, JsonLayout::Indented,
                    encoding_);
  }

 private:
  TextEncoding encoding_;
};

}  // namespace

std::unique_ptr<ReportForm> makeJsonForm(const FormSetting& setting) {
  return std::make_unique<JsonForm>(setting.sink, setting.options.encoding);
}

}  // namespace kelda
