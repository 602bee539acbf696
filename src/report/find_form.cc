#include "report/find_form.h"

#include <algorithm>
#include <string>

namespace kelda {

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

}  // namespace kelda
