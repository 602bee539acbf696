#include "report/find_form.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "scanner/directive.h"
#include "scanner/include_finder.h"
#include "symbols/symbol_table.h"
#include "system/ascii_text.h"

namespace kelda {

namespace {

class FindForm final : public WholeRunForm {
 public:
  explicit FindForm(const WholeRunSetting& setting)
      : lineEnds_(setting.lineEnds),
        nameLength_(dialectRow(setting.options.dialect).nameLength),
        resolved_(setting.options.resolveNames),
        roles_(setting.roles),
        pieces_(setting.files),
        found_(setting.files, 0) {
    for (const std::string& name : setting.finds) {
      // Resolved names are matched whole, a qualified one by its entity.
      std::string key = resolved_ ? name : name.substr(0, static_cast<std::size_t>(nameLength_));
      capitalise(key);
      (resolved_ && key.find('.') != std::string::npos ? qualified_ : keys_).push_back(key);
    }
  }

  SiteTap newTap() const override {
    if (resolved_) return SiteTap(false, false);
    // Only the sites are written: no name's lines are copied.
    SiteTap tap(true, false);
    tap.keepSitesOf(keys_, nameLength_);
    return tap;
  }

  // A name is found only where its bytes are, in the file or in one it
  // includes; a qualified name's entity may be met under another spelling.
  bool skipsFiles() const override { return true; }
  bool mayHold(std::string_view bytes, const std::string& path,
               const IncludeFinder* includes) const override {
    return !qualified_.empty() || mayHoldKeys(bytes, path, includes, 0);
  }

  std::string take(std::size_t index, const ScannedFile& file) override {
    // The sites by the file they are in: the source's, then each include file's.
    std::vector<std::vector<NameSite>> byFile(file.map.fileCount());
    if (file.resolved.resolution != nullptr) {
      resolvedSites(*file.resolved.resolution, *file.resolved.lexemes, byFile);
    } else {
      const FileDigest scan =
          file.tap.digest(file.entries.table(), file.path, file.lineCount, file.unrecorded);
      std::vector<FileDigest> files = digestsByFile(scan, file.map, index, file.lastPosition);
      for (const FileDigest& digest : files) byFile[digest.number] = sitesOfKeys(digest, keys_);
    }
    std::vector<std::string>& pieces = pieces_[index];
    for (std::size_t f = 0; f < byFile.size(); ++f) {
      if (byFile[f].empty()) continue;
      found_[index] = 1;
      std::string error;
      const std::string& path = f == 0 ? file.path : file.map.fileName(static_cast<FileNumber>(f));
      SourceBytes included(path);
      const SourceText* text = (f == 0 ? file.source : included).text(error);
      if (text == nullptr) return error;
      pieces.push_back(collectedText(
          lineEnds_, [&](ListingSink& sink) { writeFindLines(sink, path, byFile[f], *text); }));
    }
    return {};
  }

  // Each line once, as grep gives it over each file once: an include file
  // read by several sources, or a file given twice or also included, is
  // read more than once.
  void write(ListingSink& sink) override {
    std::unordered_set<std::string_view> written;
    for (const std::vector<std::string>& pieces : pieces_) {
      for (const std::string& piece : pieces) {
        std::string_view rest = piece;
        while (!rest.empty()) {
          const std::size_t end = std::min(rest.find('\n'), rest.size() - 1) + 1;
          const std::string_view line = rest.substr(0, end);
          if (written.insert(line).second) sink.writeText(line);
          rest.remove_prefix(end);
        }
      }
    }
  }

  bool found() const override { return std::find(found_.begin(), found_.end(), 1) != found_.end(); }

 private:
  // The sites of the names asked for among the resolved occurrences: a
  // qualified name's entity's, and a plain name's by its spelling.
  void resolvedSites(const resolve::Resolution& resolution, const resolve::LexemeList& lexemes,
                     std::vector<std::vector<NameSite>>& byFile) const {
    std::vector<char> entityAsked(resolution.entities.size(), 0);
    if (!qualified_.empty()) {
      for (std::size_t i = 0; i < entityAsked.size(); ++i) {
        std::string name = resolution.qualifiedName(static_cast<int>(i));
        capitalise(name);
        entityAsked[i] = std::find(qualified_.begin(), qualified_.end(), name) != qualified_.end();
      }
    }
    std::string spelling;
    for (const resolve::Occurrence& o : resolution.occurrences) {
      if (!roleAsked(roles_, o.role)) continue;
      bool asked = o.entity >= 0 && static_cast<std::size_t>(o.entity) < entityAsked.size() &&
                   entityAsked[static_cast<std::size_t>(o.entity)] != 0;
      if (!asked && !keys_.empty()) {
        spelling.assign(lexemes.text(o.lexeme));
        capitalise(spelling);
        asked = std::find(keys_.begin(), keys_.end(), spelling) != keys_.end();
      }
      const FileNumber file = lexemes.sourceOnly() ? 0 : lexemes.fileOf(o.lexeme);
      if (asked && file < byFile.size()) byFile[file].push_back({o.line, o.column});
    }
    for (std::vector<NameSite>& sites : byFile) {
      std::sort(sites.begin(), sites.end());
      sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    }
  }

  // Whether the bytes of the file at `path`, or of the files they include
  // (found by `includes`, none when the scan follows none), may hold a key.
  bool mayHoldKeys(std::string_view bytes, const std::string& path, const IncludeFinder* includes,
                   std::size_t depth) const {
    if (std::any_of(keys_.begin(), keys_.end(),
                    [bytes](const std::string& key) { return holdsFoldedKey(bytes, key); })) {
      return true;
    }
    if (!mayInclude(bytes)) return false;
    std::vector<std::string> names;
    if (includes == nullptr || depth >= MaxIncludeNesting || !includedNames(bytes, names)) {
      return true;
    }
    for (const std::string& name : names) {
      const std::string found = includes->find(name, path);
      if (!found.empty() && includedMayHold(found, *includes, depth + 1)) return true;
    }
    return false;
  }

  // The same of an include file, each asked once for the run: an include
  // file is most often read by many sources.
  bool includedMayHold(const std::string& path, const IncludeFinder& includes,
                       std::size_t depth) const {
    {
      const std::lock_guard<std::mutex> lock(includedGuard_);
      if (const auto known = included_.find(path); known != included_.end()) return known->second;
    }
    SourceText text;
    std::string error;
    const bool may = !text.load(path, error) || mayHoldKeys(text.bytes(), path, &includes, depth);
    const std::lock_guard<std::mutex> lock(includedGuard_);
    included_.emplace(path, may);
    return may;
  }

  LineEnds lineEnds_;
  int nameLength_;  // the characters of a name the dialect counts
  bool resolved_;
  std::vector<std::string> roles_;
  std::vector<std::string> keys_;       // plain names, capitalised
  std::vector<std::string> qualified_;  // under --resolve, names with a dot
  // By scan, one file's lines each: the source's, then its include files'.
  std::vector<std::vector<std::string>> pieces_;
  std::vector<char> found_;  // by file; not vector<bool>, which threads cannot share
  mutable std::mutex includedGuard_;
  mutable std::unordered_map<std::string, bool> included_;  // by include file: mayHoldKeys
};

bool isWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isWordInCapitals(std::string_view text, std::string_view capitals) {
  if (text.size() != capitals.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (asciiCapital(text[i]) != capitals[i]) return false;
  }
  return true;
}

}  // namespace

bool holdsFoldedKey(std::string_view bytes, std::string_view key) {
  const std::size_t size = key.size();
  if (size == 0) return true;
  if (bytes.size() < size) return false;
  // Horspool's search: the window moves by where its last byte, in either
  // case, stands last in the key.
  std::array<std::size_t, 256> shift{};
  shift.fill(size);
  for (std::size_t i = 0; i + 1 < size; ++i) {
    shift[static_cast<unsigned char>(key[i])] = size - 1 - i;
    shift[static_cast<unsigned char>(asciiSmall(key[i]))] = size - 1 - i;
  }
  const char last = key[size - 1];
  for (std::size_t at = 0; at + size <= bytes.size();) {
    const char c = bytes[at + size - 1];
    if (asciiCapital(c) == last) {
      std::size_t i = 0;
      while (i + 1 < size && asciiCapital(bytes[at + i]) == key[i]) ++i;
      if (i + 1 == size) return true;
    }
    at += shift[static_cast<unsigned char>(c)];
  }
  return false;
}

bool mayInclude(std::string_view bytes) {
  for (std::size_t at = bytes.find('$'); at != std::string_view::npos;
       at = bytes.find('$', at + 1)) {
    std::size_t end = at + 1;
    while (end < bytes.size() && isWordByte(bytes[end])) ++end;
    const std::string_view word = bytes.substr(at + 1, end - at - 1);
    if (isWordInCapitals(word, "INCLUDE")) return true;
    // {$I-} and {$I+} are the switch of the same letter.
    if (isWordInCapitals(word, "I") &&
        (end == bytes.size() || (bytes[end] != '+' && bytes[end] != '-'))) {
      return true;
    }
  }
  return false;
}

bool includedNames(std::string_view bytes, std::vector<std::string>& names) {
  for (std::size_t at = bytes.find('$'); at != std::string_view::npos;
       at = bytes.find('$', at + 1)) {
    // A directive is the text from "$" to the comment's first closing
    // character on its line, as the scan reads it.
    char close = 0;
    if (at >= 1 && bytes[at - 1] == '{') close = '}';
    if (at >= 2 && bytes[at - 2] == '(' && bytes[at - 1] == '*') close = '*';
    if (close == 0) continue;
    const std::string_view line = bytes.substr(at, bytes.find('\n', at) - at);
    const std::size_t end = line.find(close);
    if (end == std::string_view::npos) {
      // Too long for the scan to read as a directive, or open at the end of
      // the line: unsure, as it may be an include the scan reads otherwise.
      if (mayInclude(line)) return false;
      continue;
    }
    const Directive directive = parseDirective(line.substr(0, end));
    if (directive.kind == DirectiveKind::Include) names.push_back(directive.argument);
  }
  return true;
}

std::vector<NameSite> sitesOfKeys(const FileDigest& digest, const std::vector<std::string>& keys) {
  std::vector<NameSite> sites;
  for (const DigestName& name : digest.names) {
    if (std::find(keys.begin(), keys.end(), name.key) == keys.end()) continue;
    sites.insert(sites.end(), name.sites.begin(), name.sites.end());
  }
  std::sort(sites.begin(), sites.end());
  return sites;
}

void writeFindLines(ListingSink& sink, std::string_view path, const std::vector<NameSite>& sites,
                    const SourceText& text) {
  std::string line;
  for (const NameSite& site : sites) {
    line.assign(path);
    line += ':';
    line += std::to_string(site.line);
    line += ':';
    line += std::to_string(site.column);
    line += ": ";
    line += text.line(site.line);
    line += '\n';
    sink.writeText(line);
  }
}

std::unique_ptr<WholeRunForm> makeFindForm(const WholeRunSetting& setting) {
  return std::make_unique<FindForm>(setting);
}

}  // namespace kelda
