#include "report/run_index.h"

#include <algorithm>
#include <string_view>

#include "report/cross_reference.h"
#include "report/display_text.h"
#include "report/json_report.h"

namespace kelda {

namespace {

constexpr int ContinuationColumn = 15;
constexpr int NumberFieldWidth = 5;

// One name of one file.
struct Holding {
  const DigestName* name;
  std::size_t file;
};

// Every name of the run, grouped by key, each group in file order.
std::vector<Holding> holdingsByKey(const std::vector<FileDigest>& files) {
  std::vector<Holding> holdings;
  for (std::size_t file = 0; file < files.size(); ++file) {
    for (const DigestName& name : files[file].names) holdings.push_back({&name, file});
  }
  std::stable_sort(holdings.begin(), holdings.end(),
                   [](const Holding& a, const Holding& b) { return a.name->key < b.name->key; });
  return holdings;
}

// The end of the group of equal keys that starts at `begin`.
std::size_t groupEnd(const std::vector<Holding>& holdings, std::size_t begin) {
  std::size_t end = begin + 1;
  while (end < holdings.size() && holdings[end].name->key == holdings[begin].name->key) ++end;
  return end;
}

// Keeps each file's digest; writes the index of those taken.
class IndexForm final : public WholeRunForm {
 public:
  IndexForm(const WholeRunSetting& setting, bool json)
      : setting_(setting), json_(json), digests_(setting.files), taken_(setting.files, 0) {}

  SiteTap newTap() const override { return SiteTap(json_); }

  std::string take(std::size_t index, const ScannedFile& file) override {
    digests_[index] =
        file.tap.digest(file.entries.table(), file.path, file.lineCount, file.unrecorded);
    digests_[index].warnings = file.warnings;
    taken_[index] = 1;
    return {};
  }

  void write(ListingSink& sink) override {
    std::vector<FileDigest> files;
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < digests_.size(); ++i) {
      if (taken_[i] == 0) continue;
      shown.push_back(pathFromDirectory(digests_[i].path, setting_.workingDirectory));
      files.push_back(std::move(digests_[i]));
    }
    if (!json_) {
      writeTextIndex(sink, files, shown, setting_.options);
      return;
    }
    ReportFacts facts;
    facts.dialect = setting_.options.dialect;
    facts.generated = setting_.generated;
    writeJsonIndex(sink, files, shown, facts);
  }

 private:
  const WholeRunSetting setting_;
  bool json_;
  std::vector<FileDigest> digests_;
  std::vector<char> taken_;  // by file; not vector<bool>, which threads cannot share
};

}  // namespace

void writeTextIndex(ListingSink& sink, const std::vector<FileDigest>& files,
                    const std::vector<std::string>& paths, const RunOptions& options) {
  LineNumber last = 0;
  for (const FileDigest& file : files) last = std::max(last, file.lineCount);
  int digits = 1;
  for (; last >= 10; last /= 10) ++digits;
  const int numberWidth = digits < NumberFieldWidth ? NumberFieldWidth : digits + 1;

  sink.writeText("KELDA Cross Reference Index: " + std::to_string(files.size()) +
                 (files.size() == 1 ? " file" : " files"));
  sink.endLine();
  const std::vector<Holding> holdings = holdingsByKey(files);
  constexpr std::string_view Dashes = "--------------------------------";
  for (std::size_t begin = 0; begin < holdings.size();) {
    const std::size_t end = groupEnd(holdings, begin);
    const DigestName& first = *holdings[begin].name;
    std::size_t lineCount = 0;
    for (std::size_t i = begin; i < end; ++i) lineCount += holdings[i].name->lines.size();
    const bool shown =
        listShown(options, first.list) && (!options.unreferencedOnly || lineCount <= 1);
    if (shown) {
      sink.writeText(first.name);
      sink.endLine();
      for (std::size_t i = begin; i < end; ++i) {
        const std::string& path = paths[holdings[i].file];
        const int length = static_cast<int>(path.size()) + 2;
        const int numberColumn = std::max(ContinuationColumn, (length + 6) / 5 * 5);
        sink.writeText("  ");
        sink.writeText(path);
        const int fill = numberColumn - length - 2;
        if (fill > 0) {
          sink.writeText(" ");
          sink.writeText(Dashes.substr(0, static_cast<std::size_t>(std::min<int>(fill, 32))));
        }
        sink.advanceToColumn(numberColumn);
        int position = numberColumn;
        for (const LineNumber line : holdings[i].name->lines) {
          if (position >= options.lineWidth - numberWidth) {
            sink.endLine();
            sink.advanceToColumn(ContinuationColumn);
            position = ContinuationColumn;
          }
          sink.writeNumberField(line, numberWidth);
          position += numberWidth;
        }
        sink.endLine();
      }
    }
    begin = end;
  }
}

void writeJsonIndex(ListingSink& sink, const std::vector<FileDigest>& files,
                    const std::vector<std::string>& paths, const ReportFacts& facts) {
  std::string text = "{\n  \"version\": ";
  text += std::to_string(JsonDocumentVersion);
  text += ",\n  \"dialect\": \"";
  text += dialectName(facts.dialect);
  text += "\",\n  \"generated\": \"";
  appendJsonText(text, facts.generated);
  text += "\",\n  \"files\": [";
  for (std::size_t i = 0; i < files.size(); ++i) {
    text += i == 0 ? "\n    {\"path\": \"" : ",\n    {\"path\": \"";
    appendJsonText(text, paths[i]);
    text += "\", \"lines\": ";
    text += std::to_string(files[i].lineCount);
    text += ", \"unrecorded\": ";
    text += std::to_string(files[i].unrecorded);
    text += '}';
  }
  text += files.empty() ? "],\n  \"names\": [" : "\n  ],\n  \"names\": [";
  sink.writeText(text);
  const std::vector<Holding> holdings = holdingsByKey(files);
  bool any = false;
  for (std::size_t begin = 0; begin < holdings.size();) {
    const std::size_t end = groupEnd(holdings, begin);
    const DigestName& first = *holdings[begin].name;
    text.assign(any ? ",\n    {\"name\": \"" : "\n    {\"name\": \"");
    any = true;
    appendJsonText(text, first.name);
    text += "\", \"key\": \"";
    appendJsonText(text, first.key);
    text += "\", \"list\": \"";
    text += listName(first.list);
    text += "\", \"occurrences\": [";
    const char* separator = "";
    for (std::size_t i = begin; i < end; ++i) {
      for (const NameSite& site : holdings[i].name->sites) {
        text += separator;
        separator = ", ";
        text += "{\"file\": \"";
        appendJsonText(text, paths[holdings[i].file]);
        text += "\", \"line\": ";
        text += std::to_string(site.line);
        text += ", \"column\": ";
        text += std::to_string(site.column);
        text += '}';
      }
    }
    text += "]}";
    sink.writeText(text);
    begin = end;
  }
  // Only a run that warned has the array, as in a file's document.
  text.assign(any ? "\n  ]" : "]");
  bool warned = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (const DirectiveWarning& warning : files[i].warnings) {
      text += warned ? ",\n    " : ",\n  \"warnings\": [\n    ";
      warned = true;
      text += "{\"file\": \"";
      appendJsonText(text, warning.file == files[i].path ? paths[i] : warning.file);
      text += "\", \"line\": " + std::to_string(warning.line) + ", \"text\": \"";
      appendJsonText(text, warning.text);
      text += "\"}";
    }
  }
  if (warned) text += "\n  ]";
  text += "\n}\n";
  sink.writeText(text);
}

std::unique_ptr<WholeRunForm> makeTextIndexForm(const WholeRunSetting& setting) {
  return std::make_unique<IndexForm>(setting, false);
}

std::unique_ptr<WholeRunForm> makeJsonIndexForm(const WholeRunSetting& setting) {
  return std::make_unique<IndexForm>(setting, true);
}

}  // namespace kelda
