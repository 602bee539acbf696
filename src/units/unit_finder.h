#pragma once
// Where the source of a used unit is, found as the compiler finds it: among
// the run's own files, else in the unit path's directories.
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelda::units {

class UnitFinder {
 public:
  // runFiles: the sources of the run. unitPath: directories searched in
  // order, each alone, or with all its subdirectories when written "DIR/*".
  // The directories are listed once, here.
  UnitFinder(std::span<const std::string> runFiles, std::span<const std::string> unitPath);

  // The path of the unit's source, or empty when there is none. The unit's
  // file is its name in small letters, then as written, each with .pp, .pas
  // or .p, then all of it in capitals. A program's "in" file (inFile, not empty) is
  // taken from the using source's directory, else as written.
  std::string find(std::string_view name, std::string_view inFile,
                   std::string_view usingSource) const;

 private:
  struct Directory {
    std::string path;
    std::unordered_map<std::string, std::string> files;  // file name: its path
  };
  void addDirectory(const std::string& path, bool below, int depth);
  std::string inDirectories(const std::vector<std::string>& names) const;

  std::unordered_map<std::string, std::string> runUnits_;  // file name: its path
  std::vector<Directory> directories_;
};

}  // namespace kelda::units
