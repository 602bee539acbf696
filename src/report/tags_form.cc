#include "report/tags_form.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "system/ascii_text.h"

namespace kelda {

namespace {

struct TagKind {
  char letter;
  std::string_view name;
  std::string_view description;
  RoutineWord routine;
};
// The kinds a tag can have; a routine's kind is the word that introduced it.
constexpr std::array<TagKind, 5> TagKinds = {{
    {'c', "constructor", "constructors", RoutineWord::Constructor},
    {'d', "destructor", "destructors", RoutineWord::Destructor},
    {'f', "function", "functions", RoutineWord::Function},
    {'n', "name", "names of the program: variables, constants, types, fields", RoutineWord::None},
    {'p', "procedure", "procedures", RoutineWord::Procedure},
}};
constexpr bool kindsSorted() {
  for (std::size_t i = 1; i < TagKinds.size(); ++i) {
    if (TagKinds[i - 1].letter >= TagKinds[i].letter) return false;
  }
  return true;
}
static_assert(kindsSorted(), "the header lists the kinds in letter order");

char kindLetter(const DigestName& name) {
  if (name.list == RoutineClass) {
    for (const TagKind& kind : TagKinds) {
      if (kind.routine == name.routine && kind.routine != RoutineWord::None) return kind.letter;
    }
    return 'p';
  }
  return 'n';
}

// A routine's parameter list as written right after its name on the line.
std::string signatureAfter(std::string_view line, std::size_t end) {
  std::size_t at = end;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at >= line.size() || line[at] != '(') return {};
  int depth = 0;
  for (std::size_t i = at; i < line.size(); ++i) {
    if (line[i] == '(') ++depth;
    if (line[i] == ')' && --depth == 0) return std::string(line.substr(at, i - at + 1));
  }
  return {};
}

// A field value as Universal Ctags escapes it: backslash and tab.
void appendFieldValue(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
}

bool foldedLess(const TagRow& a, const TagRow& b) {
  const std::size_t common = std::min(a.name.size(), b.name.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(asciiCapital(a.name[i]));
    const auto y = static_cast<unsigned char>(asciiCapital(b.name[i]));
    if (x != y) return x < y;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  if (a.name != b.name) return a.name < b.name;
  if (a.path != b.path) return a.path < b.path;
  return a.line < b.line;
}

// A tags file names the sources from its own directory; on standard output,
// as they were given.
std::string tagsPath(const WholeRunSetting& setting, const std::string& path) {
  return setting.output == "-" ? path : pathFromDirectory(path, setting.outputDirectory);
}

// The rows of one file and the text they quote; null with the failure in `error`.
const SourceText* fileRows(const WholeRunSetting& setting, const ScannedFile& file,
                           std::vector<TagRow>& rows, std::string& error) {
  const FileDigest digest =
      file.tap.digest(file.entries.table(), file.path, file.lineCount, file.unrecorded);
  const SourceText* text = file.source.text(error);
  if (text != nullptr) rows = tagRowsOf(digest, *text, tagsPath(setting, file.path));
  return text;
}

class CtagsForm final : public WholeRunForm {
 public:
  explicit CtagsForm(const WholeRunSetting& setting) : setting_(setting), rows_(setting.files) {}

  std::string take(std::size_t index, const ScannedFile& file) override {
    std::string error;
    (void)fileRows(setting_, file, rows_[index], error);
    return error;
  }

  void write(ListingSink& sink) override {
    std::vector<TagRow> rows;
    for (std::vector<TagRow>& file : rows_) {
      std::move(file.begin(), file.end(), std::back_inserter(rows));
    }
    writeCtags(sink, rows, KELDA_VERSION);
  }

 private:
  const WholeRunSetting setting_;
  std::vector<std::vector<TagRow>> rows_;
};

class EtagsForm final : public WholeRunForm {
 public:
  explicit EtagsForm(const WholeRunSetting& setting) : setting_(setting), texts_(setting.files) {}

  std::string take(std::size_t index, const ScannedFile& file) override {
    std::vector<TagRow> rows;
    std::string error;
    const SourceText* text = fileRows(setting_, file, rows, error);
    if (text == nullptr) return error;
    texts_[index] = collectedText(setting_.lineEnds,
                                  [&](ListingSink& sink) { writeEtagsSection(sink, rows, *text); });
    return {};
  }

  void write(ListingSink& sink) override {
    for (const std::string& text : texts_) sink.writeText(text);
  }

 private:
  const WholeRunSetting setting_;
  std::vector<std::string> texts_;
};

}  // namespace

std::vector<TagRow> tagRowsOf(const FileDigest& digest, const SourceText& text,
                              const std::string& pathShown) {
  std::vector<TagRow> rows;
  for (const DigestName& name : digest.names) {
    if (name.list != VariableClass && name.list != RoutineClass) continue;
    if (name.first.line == 0) continue;
    TagRow row;
    row.name = name.name;
    row.path = pathShown;
    row.text = std::string(text.line(name.first.line));
    row.line = name.first.line;
    row.column = name.first.column;
    row.kind = kindLetter(name);
    if (name.list == RoutineClass) {
      row.signature = signatureAfter(row.text, name.first.column - 1 + name.name.size());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void writeCtags(ListingSink& sink, std::vector<TagRow>& rows, std::string_view version) {
  std::sort(rows.begin(), rows.end(), foldedLess);
  std::string text =
      "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
      "!_TAG_FILE_SORTED\t2\t/0=unsorted, 1=sorted, 2=foldcase/\n";
  for (const TagKind& kind : TagKinds) {
    text += "!_TAG_KIND_DESCRIPTION!Pascal\t";
    text += kind.letter;
    text += ',';
    text += kind.name;
    text += "\t/";
    text += kind.description;
    text += "/\n";
  }
  text +=
      "!_TAG_OUTPUT_EXCMD\tpattern\t/number, pattern, mixed, or combineV2/\n"
      "!_TAG_OUTPUT_FILESEP\tslash\t/slash or backslash/\n"
      "!_TAG_OUTPUT_MODE\tu-ctags\t/u-ctags or e-ctags/\n"
      "!_TAG_PATTERN_LENGTH_LIMIT\t0\t/0 for no limit/\n"
      "!_TAG_PROGRAM_NAME\tkelda\t//\n"
      "!_TAG_PROGRAM_VERSION\t";
  text += version;
  text += "\t//\n";
  sink.writeText(text);
  for (const TagRow& row : rows) {
    text.assign(row.name);
    text += '\t';
    text += row.path;
    text += "\t/^";
    for (const char c : row.text) {
      if (c == '\\' || c == '/') text += '\\';
      text += c;
    }
    text += "$/;\"\tkind:";
    text += row.kind;
    text += "\tline:";
    text += std::to_string(row.line);
    if (!row.signature.empty()) {
      text += "\tsignature:";
      appendFieldValue(text, row.signature);
    }
    text += '\n';
    sink.writeText(text);
  }
}

void writeEtagsSection(ListingSink& sink, const std::vector<TagRow>& rows, const SourceText& text) {
  if (rows.empty()) return;
  std::vector<const TagRow*> byLine;
  for (const TagRow& row : rows) byLine.push_back(&row);
  std::stable_sort(byLine.begin(), byLine.end(), [](const TagRow* a, const TagRow* b) {
    return a->line != b->line ? a->line < b->line : a->column < b->column;
  });
  std::string body;
  for (const TagRow* row : byLine) {
    const std::size_t end = std::min(row->text.size(), row->column - 1 + row->name.size());
    body.append(row->text, 0, end);
    body += '\x7f';
    body += row->name;
    body += '\x01';
    body += std::to_string(row->line);
    body += ',';
    body += std::to_string(text.offset(row->line));
    body += '\n';
  }
  std::string head = "\x0c\n";
  head += rows.front().path;
  head += ',';
  head += std::to_string(body.size());
  head += '\n';
  sink.writeText(head);
  sink.writeText(body);
}

std::unique_ptr<WholeRunForm> makeCtagsForm(const WholeRunSetting& setting) {
  return std::make_unique<CtagsForm>(setting);
}

std::unique_ptr<WholeRunForm> makeEtagsForm(const WholeRunSetting& setting) {
  return std::make_unique<EtagsForm>(setting);
}

}  // namespace kelda
