#pragma once
// The occurrences of names as grep -n and compilers write their hits, for
// editors' quickfix lists: "path:line:column: source line".
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/file_digest.h"
#include "report/whole_run_form.h"
#include "system/listing_sink.h"
#include "system/source_text.h"

namespace kelda {

// The sites of the digest's names whose keys are among `keys` (capitalised,
// cut to a key's width), in file order.
std::vector<NameSite> sitesOfKeys(const FileDigest& digest, const std::vector<std::string>& keys);

// Whether the bytes hold the key (in capitals) in any letter case of A to Z.
bool holdsFoldedKey(std::string_view bytes, std::string_view key);

// Whether the bytes may hold an include directive, {$I name} or
// {$INCLUDE name}: true for anything that could be one, not for the switch {$I-}.
bool mayInclude(std::string_view bytes);

// Adds to `names` the file names of the bytes' include directives, wherever
// they stand (in a string or a comment too, so that none is missed); false
// when a directive cannot be told for sure.
bool includedNames(std::string_view bytes, std::vector<std::string>& names);

// One line a site, in the order given, each quoting its source line.
void writeFindLines(ListingSink& sink, std::string_view path, const std::vector<NameSite>& sites,
                    const SourceText& text);

// --find's form: the lines of the setting's names, file by file. Under
// --resolve a name with a dot is the qualified name of what it declares, and
// --role's roles filter the occurrences.
std::unique_ptr<WholeRunForm> makeFindForm(const WholeRunSetting& setting);

}  // namespace kelda
