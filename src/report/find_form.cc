#include "report/find_form.h"

#include <algorithm>
#include <string>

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
        texts_(setting.files),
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
    SiteTap tap(true);
    tap.keepSitesOf(keys_, nameLength_);
    return tap;
  }

  std::string take(std::size_t index, const ScannedFile& file) override {
    const std::vector<NameSite> sites =
        file.resolved.resolution != nullptr
            ? resolvedSites(*file.resolved.resolution, *file.resolved.lexemes)
            : sitesOfKeys(
                  file.tap.digest(file.entries.table(), file.path, file.lineCount, file.unrecorded),
                  keys_);
    if (sites.empty()) return {};
    found_[index] = 1;
    std::string error;
    const SourceText* text = file.source.text(error);
    if (text == nullptr) return error;
    texts_[index] = collectedText(
        lineEnds_, [&](ListingSink& sink) { writeFindLines(sink, file.path, sites, *text); });
    return {};
  }

  void write(ListingSink& sink) override {
    for (const std::string& text : texts_) sink.writeText(text);
  }

  bool found() const override { return std::find(found_.begin(), found_.end(), 1) != found_.end(); }

 private:
  // The sites of the names asked for among the resolved occurrences: a
  // qualified name's entity's, and a plain name's by its spelling.
  std::vector<NameSite> resolvedSites(const resolve::Resolution& resolution,
                                      const resolve::LexemeList& lexemes) const {
    std::vector<char> entityAsked(resolution.entities.size(), 0);
    if (!qualified_.empty()) {
      for (std::size_t i = 0; i < entityAsked.size(); ++i) {
        std::string name = resolution.qualifiedName(static_cast<int>(i));
        capitalise(name);
        entityAsked[i] = std::find(qualified_.begin(), qualified_.end(), name) != qualified_.end();
      }
    }
    std::vector<NameSite> sites;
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
      if (asked) sites.push_back({o.line, o.column});
    }
    std::sort(sites.begin(), sites.end());
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    return sites;
  }

  LineEnds lineEnds_;
  int nameLength_;  // the characters of a name the dialect counts
  bool resolved_;
  std::vector<std::string> roles_;
  std::vector<std::string> keys_;       // plain names, capitalised
  std::vector<std::string> qualified_;  // under --resolve, names with a dot
  std::vector<std::string> texts_;
  std::vector<char> found_;  // by file; not vector<bool>, which threads cannot share
};

}  // namespace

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
