/*
 * Gives the resolver the exported scopes of the units a source uses, shared by several threads
 * under a memory budget. A request goes from SourceUnits to scopeOf, which turns the name into a
 * real path and then returns the scope held, takes back one let go, waits for the thread reading
 * it, or reads it itself. Reading scans the source up to its implementation and exports it with a
 * SourceUnits of its own, so the units it uses come back to scopeOf on the same thread. The maps
 * and counters are touched under lock_, but a unit is read without it.
 */
#include "units/interface_cache.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "resolve/lexeme_tap.h"
#include "scanner/include_finder.h"
#include "scanner/scan_control.h"
#include "scanner/scan_source.h"
#include "scanner/source_listener.h"
#include "scanner/source_reader.h"
#include "symbols/source_map.h"
#include "system/line_reader.h"
#include "system/source_open.h"

namespace kelda::units {

namespace {

// The string that starts at the 1-based line and byte column of the file,
// up to its closing quote ("''" stands for one inside it).
std::string stringInSource(const std::string& path, LineNumber line, std::uint32_t column) {
  // A zero line or column is turned away here, since column - 1 below would wrap around.
  if (path == "-" || line == 0 || column == 0) return {};
  std::ifstream in(path, std::ios::binary);
  std::string text;
  for (LineNumber at = 1; at <= line; ++at) {
    if (!std::getline(in, text)) return {};
  }
  if (column > text.size() || text[column - 1] != '\'') return {};
  // The column counts from 1, so as an index it is already the byte after the opening quote. In x
  // 'a''b' with column 3, end starts at 3, jumps from 4 to 6 over the doubled quote and stops at
  // 7; substr(2, 6) gives 'a''b' with its outer quotes and the doubled one kept.
  std::size_t end = column;
  while (end < text.size()) {
    if (text[end] == '\'') {
      if (end + 1 < text.size() && text[end + 1] == '\'') {
        end += 2;
        continue;
      }
      return text.substr(column - 1, end - column + 2);
    }
    ++end;
  }
  // No closing quote on this line: a string does not run on to the next one.
  return {};
}

// Ties the cache to one source path, from which "in" files are found and strings read again, and
// owns that source's share of the reserved bytes. It cannot be copied, as two copies would release
// the same bytes twice.
class SourceUnits final : public resolve::UsedUnits {
 public:
  SourceUnits(InterfaceCache& cache, std::string path) : cache_(cache), path_(std::move(path)) {}
  ~SourceUnits() override { cache_.release(reserved_); }
  SourceUnits(const SourceUnits&) = delete;
  SourceUnits& operator=(const SourceUnits&) = delete;
  std::shared_ptr<const resolve::ExportedScope> unit(std::string_view name,
                                                     std::string_view inFile) override {
    return cache_.scopeOf(name, inFile, path_);
  }
  std::string stringAt(LineNumber line, std::uint32_t column) override {
    return stringInSource(path_, line, column);
  }
  // Replaces the earlier reservation instead of adding to it: 200 and then 300 leaves 300 counted.
  // The old one goes first, so that the trim does not weigh both and let go of more than it must.
  void reserve(std::size_t bytes) override {
    cache_.release(reserved_);
    reserved_ = bytes;
    cache_.reserve(bytes);
  }

 private:
  InterfaceCache& cache_;
  std::string path_;
  std::size_t reserved_ = 0;
};

// The resolver's tokens up to the word "implementation": the rest of a unit
// declares nothing another source sees.
struct InterfaceTokens {
  static constexpr bool hearsSymbols = true;
  resolve::LexemeTap& tap;
  bool token(Token& token) {
    // The word has 14 letters, so the length test spares other identifiers the copy. Setting bit
    // 0x20 makes capitals small and turns no other byte into a letter. The word in a part that is
    // not compiled does not end the interface.
    if (token.compiled && token.kind == TokenKind::Identifier && token.text.size() == 14) {
      std::string word(token.text);
      for (char& c : word) c = static_cast<char>(c | 0x20);
      if (word == "implementation") return false;
    }
    // The scan's position across the files read: the source map tells the
    // file and its line for each declaration.
    token.line = token.scanPosition();
    tap.token(token);
    return true;
  }
  bool end() { return true; }
};

// Paths that reach one file through different links get one key. Where realpath fails, the path as
// spelled serves as the key.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// The options are held by reference and must outlive the cache.
InterfaceCache::InterfaceCache(const RunOptions& options, UnitFinder finder, std::size_t keptBytes)
    : options_(options), finder_(std::move(finder)), keptBytes_(keptBytes) {}

std::unique_ptr<resolve::UsedUnits> InterfaceCache::forSource(std::string path) {
  return std::make_unique<SourceUnits>(*this, std::move(path));
}

std::vector<std::string> InterfaceCache::notFound() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return {notFound_.begin(), notFound_.end()};
}

std::size_t InterfaceCache::unitsRead() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return unitsRead_;
}

// The empty path is no entry's key, so trim spares nothing for its sake.
void InterfaceCache::reserve(std::size_t bytes) {
  const std::lock_guard<std::mutex> guard(lock_);
  reservedBytes_ += bytes;
  trim({});
}

void InterfaceCache::release(std::size_t bytes) {
  const std::lock_guard<std::mutex> guard(lock_);
  // Capped, as the unsigned count would wrap around if more were given back than is reserved.
  reservedBytes_ -= std::min(bytes, reservedBytes_);
}

std::shared_ptr<const resolve::ExportedScope> InterfaceCache::scopeOf(
    std::string_view name, std::string_view inFile, std::string_view usingSource) {
  // The file a unit name finds depends on how the name is written (small
  // letters are tried first, then the spelling): the answer is kept for the
  // spelling, so it never depends on which source asked first. An "in" file
  // is taken from where its source is.
  std::string key(name);
  // The line breaks keep the three parts apart. Without an "in" file the using source stays out of
  // the key, so sources that spell a name alike share one answer.
  if (!inFile.empty()) key += "\n" + std::string(inFile) + "\n" + std::string(usingSource);
  std::string path;
  std::string real;
  {
    // The search runs under the lock, so each key is looked up once. A miss is kept too, as an
    // empty path, and is not searched for again.
    const std::lock_guard<std::mutex> guard(lock_);
    auto it = found_.find(key);
    if (it == found_.end()) {
      Found found;
      found.path = finder_.find(name, inFile, usingSource);
      if (found.path.empty()) {
        notFound_.insert(lowered(name));
      } else {
        found.real = realPath(found.path);
      }
      it = found_.emplace(key, std::move(found)).first;
    }
    path = it->second.path;
    real = it->second.real;
  }
  if (path.empty()) return nullptr;
  {
    std::unique_lock<std::mutex> guard(lock_);
    // Each round returns a scope, claims the unit for this thread and leaves the loop, or waits
    // for its reader and perhaps goes round again.
    for (;;) {
      const auto it = entries_.find(real);
      if (it == entries_.end()) {
        if (const auto let = letGo_.find(real); let != letGo_.end()) {
          std::shared_ptr<const resolve::ExportedScope> held = let->second.lock();
          // The record goes whether or not the scope is still alive: it becomes an entry again
          // here or is read anew below.
          letGo_.erase(let);
          if (held) {
            Entry& back = entries_[real];
            back.done = true;
            back.scope = held;
            back.bytes = resolve::scopeBytes(*held);
            back.lastUse = ++uses_;
            heldBytes_ += back.bytes;
            trim(real);
            return held;
          }
        }
        // The claim: an entry not done, with this thread as its reader. Others that ask for the
        // unit now wait instead of reading it too, and waitCloses follows the reader from here.
        entries_[real].reader = std::this_thread::get_id();
        break;
      }
      // A done entry may hold a null scope, from a source that could not be opened; that answer is
      // given again without another try.
      if (it->second.done) {
        it->second.lastUse = ++uses_;
        return it->second.scope;
      }
      // Interfaces that use each other: the cycle ends here.
      if (waitCloses(real)) return nullptr;
      // Noted under the same hold of the lock as the check above. Otherwise two threads could both
      // pass the check and then wait for each other for good.
      waiting_[std::this_thread::get_id()] = real;
      std::shared_ptr<const resolve::ExportedScope> scope;
      readDone_.wait(guard, [&] {
        const auto at = entries_.find(real);
        if (at == entries_.end()) return true;  // let go already: read it here
        if (at->second.done) scope = at->second.scope;
        return at->second.done;
      });
      waiting_.erase(std::this_thread::get_id());
      // An entry with no scope is a failed read, and null is the answer. No entry means it was
      // trimmed before this thread woke, so the next round takes it back or reads it.
      if (scope || entries_.count(real) != 0) return scope;
    }
  }
  // Must run without the lock: the units this interface uses call scopeOf again on this thread,
  // and lock_ cannot be taken twice. Other threads can read other units meanwhile.
  std::shared_ptr<const resolve::ExportedScope> scope = read(path);
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // This is still the entry claimed above, as trim passes over those not done.
    Entry& entry = entries_[real];
    entry.done = true;
    entry.scope = scope;
    entry.bytes = scope ? resolve::scopeBytes(*scope) : 0;
    entry.lastUse = ++uses_;
    heldBytes_ += entry.bytes;
    ++unitsRead_;
    trim(real);
  }
  // Waiters for different units share the one condition, so all are woken and each checks its own
  // path.
  readDone_.notify_all();
  return scope;
}

void InterfaceCache::trim(const std::string& keep) {
  // With a budget of 32 MiB, 16 reserved and units of 8, 6 and 6 held, the total is 36; letting go
  // of the 8, if least lately used, leaves 28 and ends the loop.
  while (heldBytes_ + reservedBytes_ > keptBytes_) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      // An entry not done is a claim that its reader and waiters rely on, and one of zero bytes
      // would free nothing.
      if (!it->second.done || it->second.bytes == 0 || it->first == keep) continue;
      if (oldest == entries_.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    // Nothing left to let go: the total may then stay above the budget.
    if (oldest == entries_.end()) return;
    heldBytes_ -= oldest->second.bytes;
    // The weak pointer keeps no memory itself but lets scopeOf find the scope while someone else
    // still holds it.
    letGo_[oldest->first] = oldest->second.scope;
    entries_.erase(oldest);
  }
}

// Goes from the path to the thread reading it, then to the path that thread waits on, and so on.
// If thread 1 reads A and waits on B, and thread 2, reading B, asks for A, the chain is A, thread
// 1, B, thread 2: a wait would never end. Needs the lock held.
bool InterfaceCache::waitCloses(const std::string& path) const {
  const std::thread::id self = std::this_thread::get_id();
  std::string at = path;
  // A chain with more steps than there are entries has met one twice, so it counts as closed.
  for (std::size_t guard = 0; guard <= entries_.size(); ++guard) {
    const auto entry = entries_.find(at);
    if (entry == entries_.end() || entry->second.done) return false;
    if (entry->second.reader == self) return true;
    const auto next = waiting_.find(entry->second.reader);
    if (next == waiting_.end()) return false;
    at = next->second;
  }
  return true;
}

std::shared_ptr<const resolve::ExportedScope> InterfaceCache::read(const std::string& path) {
  std::string error;
  const int fd = openSourcePath(path, error);
  // Null tells scopeOf's callers no more than that there is no scope; the error text is dropped.
  if (fd < 0) return nullptr;
  LineReader input(fd);
  NoSourceListener listener;
  UnwatchedScan control;
  SourceReader reader(input, listener, control);
  const IncludeFinder includes(options_.includePaths);
  SourceMap map(path);
  const bool following = options_.followIncludes;
  if (following) reader.followIncludes(includes, map, path);
  resolve::LexemeList lexemes;
  resolve::LexemeTap tap(lexemes);
  InterfaceTokens tokens{tap};
  // The scan must finish first, since it fills lexemes through the tap and the export reads them.
  scanSource(reader, tokens, options_);
  SourceUnits units(*this, path);
  return resolve::exportInterface(lexemes, path, following ? &map : nullptr, &units);
}

}  // namespace kelda::units
