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
        texts_(setting.files),
        found_(setting.files, 0) {
    for (const std::string& name : setting.finds) {
      std::string key = name.substr(0, static_cast<std::size_t>(nameLength_));
      capitalise(key);
      keys_.push_back(std::move(key));
    }
  }

  SiteTap newTap() const override {
    SiteTap tap(true);
    tap.keepSitesOf(keys_, nameLength_);
    return tap;
  }

  std::string take(std::size_t index, const ScannedFile& file) override {
    const FileDigest digest =
        file.tap.digest(file.entries.table(), file.path, file.lineCount, file.unrecorded);
    const std::vector<NameSite> sites = sitesOfKeys(digest, keys_);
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
  LineEnds lineEnds_;
  int nameLength_;  // the characters of a name the dialect counts
  std::vector<std::string> keys_;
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
