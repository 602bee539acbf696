#pragma once
// A fresh temporary directory that a test works in: the working directory is
// moved there for the test's life and back afterwards.
#include <string>
#include <string_view>

namespace kelda::test {

class TempDir {
 public:
  TempDir();  // creates it and makes it the working directory
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file (relative to the directory) with exactly these bytes.
  void write(std::string_view name, std::string_view bytes) const;
  // Reads a whole file; empty when it cannot be read.
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::string path_;
  std::string previous_;
};

// Reads a whole file by path; empty when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace kelda::test
