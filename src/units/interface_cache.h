#pragma once
// The interfaces of a run's used units, read once however many sources use
// them (keyed by the unit's path), and shared by the run's threads. Past a
// budget of memory the least lately used are let go, to be read again if
// asked for again: a tree's units need not all be held at once.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "options/run_options.h"
#include "resolve/used_units.h"
#include "units/unit_finder.h"

namespace kelda::units {

class InterfaceCache {
 public:
  // A unit's source is read with the run's mode, symbols and include
  // directories, up to its implementation.
  InterfaceCache(const RunOptions& options, UnitFinder finder,
                 std::size_t keptBytes = DefaultKeptBytes);

  // What the interfaces held weigh at most, but for the one just read.
  static constexpr std::size_t DefaultKeptBytes = std::size_t{32} << 20;

  // The resolver's door for one source at the path: the units it uses are
  // found from there. It lives no longer than the cache.
  std::unique_ptr<resolve::UsedUnits> forSource(std::string path);

  // The units asked for and found nowhere, in small letters, sorted.
  std::vector<std::string> notFound() const;
  // How many units' interfaces were read, a unit read again counted again.
  std::size_t unitsRead() const;

  // Room for a source being resolved: the interfaces held and the bytes
  // reserved weigh at most the budget together, the least lately used let
  // go to make it. release gives the bytes back.
  void reserve(std::size_t bytes);
  void release(std::size_t bytes);

  // The exported scope of the unit that the source at usingSource names.
  std::shared_ptr<const resolve::ExportedScope> scopeOf(std::string_view name,
                                                        std::string_view inFile,
                                                        std::string_view usingSource);

 private:
  struct Entry {
    bool done = false;
    std::thread::id reader;
    std::shared_ptr<const resolve::ExportedScope> scope;
    std::size_t bytes = 0;
    std::uint64_t lastUse = 0;
  };
  std::shared_ptr<const resolve::ExportedScope> read(const std::string& path);
  // Lets go of the least lately used interfaces but keep, under the lock,
  // while those held and the room reserved weigh more than the budget.
  void trim(const std::string& keep);
  // Whether the thread waiting on the path would wait on itself.
  bool waitCloses(const std::string& path) const;

  const RunOptions& options_;
  const UnitFinder finder_;
  mutable std::mutex lock_;
  std::condition_variable readDone_;
  struct Found {
    std::string path;  // empty: found nowhere
    std::string real;  // the path with its links followed
  };
  std::map<std::string, Found> found_;    // by a name and an "in" file
  std::map<std::string, Entry> entries_;  // by the unit's real path
  // Those let go, by the same path: one still held (by a source's parser, or
  // as a unit another interface uses) is taken back rather than read again,
  // so that a source never meets two readings of one unit.
  std::map<std::string, std::weak_ptr<const resolve::ExportedScope>> letGo_;
  std::map<std::thread::id, std::string> waiting_;
  std::set<std::string> notFound_;
  std::size_t unitsRead_ = 0;
  const std::size_t keptBytes_;
  std::size_t heldBytes_ = 0;
  std::size_t reservedBytes_ = 0;  // by the sources being resolved
  std::uint64_t uses_ = 0;
};

}  // namespace kelda::units
