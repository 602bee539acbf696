#pragma once
// What the forms of a whole run keep of each file once its scan has ended:
// every name with its list, its lines and, when asked for, the line and
// column of each occurrence. A file's digest outlives its symbol table, so
// the run's one output can be written once all files are done.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/directive_state.h"
#include "scanner/token.h"
#include "symbols/line_number.h"
#include "symbols/source_map.h"
#include "symbols/symbol_table.h"

namespace kelda {

// Where an occurrence of a name begins: its line and 1-based byte column.
// A tap's sites, like a table's lines, are the scan's positions.
struct NameSite {
  LineNumber line = 0;
  std::uint32_t column = 0;
  bool operator==(const NameSite&) const = default;
  auto operator<=>(const NameSite&) const = default;
};

// How a routine's name was introduced, for the tags' kinds.
enum class RoutineWord : std::uint8_t { None, Procedure, Function, Constructor, Destructor };

struct DigestName {
  std::string key;   // the capitalised key
  std::string name;  // as first written
  SymbolClass list = VariableClass;
  RoutineWord routine = RoutineWord::None;
  NameSite first;                 // its first occurrence
  std::vector<LineNumber> lines;  // ascending, each once (unless the tap leaves them out)
  std::vector<NameSite> sites;    // every occurrence in file order (only when kept)
  std::string_view kind{};        // under --resolve: what the entity is ("procedure"); else empty
  bool operator==(const DigestName&) const = default;
};

struct FileDigest {
  std::string path;
  LineNumber lineCount = 0;
  std::int64_t unrecorded = 0;
  std::vector<DigestName> names;           // in key order
  std::vector<DirectiveWarning> warnings;  // what the scan warned of, in its order
  // Where the file was read: the run's file whose scan read it first, and its
  // number in that scan (0: that file itself, otherwise one it includes).
  std::size_t scan = 0;
  FileNumber number = 0;
};

// The list a name has in a run whose files list it differently: a routine
// where any file declares it one, else a variable where any file has it as
// its own name, else a builtin, else a reserved word.
SymbolClass runList(SymbolClass a, SymbolClass b);

// A scan's digest, whose lines are the scan's positions, as one digest for
// each file the map says it read: the source's first, then each include
// file's in the order first read, each with the names that occur in it and
// their lines and sites as lines of that file. The warnings and the
// unrecorded count stay with the source's; the scan ended at `lastPosition`.
std::vector<FileDigest> digestsByFile(FileDigest scan, const SourceMap& map, std::size_t scanIndex,
                                      LineNumber lastPosition);

// The digests of one path made one, where `paths[i]` names files[i]: the
// first keeps its place, and each name's lines and sites are those of all,
// each once, so a file included by several sources is listed once. Where
// one of them is a scan's source, the file keeps that scan and number. The
// paths are united on up to `threads` threads.
void mergeSamePaths(std::vector<FileDigest>& files, std::vector<std::string>& paths,
                    std::size_t threads = 1);

// Hears the tokens after the handler has recorded them (a ScanConsumer's tap)
// and keeps the first site of every name, and every site when asked.
class SiteTap {
 public:
  static constexpr bool wanted = true;
  static constexpr bool hearsIncludedFiles = true;
  // A tags file needs no name's lines: `lines` false leaves them out; nor
  // names other than the file's own: `ownOnly` digests only the variables'
  // and routines' lists.
  explicit SiteTap(bool everySite, bool lines = true, bool ownOnly = false)
      : everySite_(everySite), lines_(lines), ownOnly_(ownOnly) {}
  // Keeps every site of these names only (capitalised keys, cut to the
  // characters a name counts), not of all, and digests these names only.
  void keepSitesOf(std::vector<std::string> keys, int nameLength) {
    keys_ = std::move(keys);
    nameLength_ = static_cast<std::size_t>(nameLength);
  }

  void token(const Token& token);
  // Empties the tap for another file.
  void clear();

  // Builds the digest from the arranged table the tap heard being filled.
  FileDigest digest(const SymbolTable& table, std::string path, LineNumber lineCount,
                    std::int64_t unrecorded) const;

 private:
  bool isKept(std::string_view text) const;

  struct Recorded {
    Slot slot;
    NameSite site;
  };
  bool everySite_;
  bool lines_;
  bool ownOnly_;
  std::vector<std::string> keys_;     // when not empty: the names whose sites are kept
  std::size_t nameLength_ = 0;        // the characters of a name the keys count
  std::vector<bool> keep_;            // by slot: whether its sites are kept
  std::vector<Recorded> recorded_;    // every site, when kept
  std::vector<NameSite> first_;       // by slot: its first site (line 0: none yet)
  std::vector<RoutineWord> routine_;  // by slot: the word before its first site
  RoutineWord lastWord_ = RoutineWord::None;
  NameSite opened_;  // of an identifier told in parts
};

}  // namespace kelda
