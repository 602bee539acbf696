#pragma once
// Where an include directive's file is, searched as Free Pascal searches it.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelda {

// How deep include files may nest, as the compiler allows.
constexpr std::size_t MaxIncludeNesting = 32;

class IncludeFinder {
 public:
  // The include directories given, searched after the including file's own
  // directory and the working directory.
  explicit IncludeFinder(std::vector<std::string> directories = {});
  IncludeFinder(const IncludeFinder&) = delete;
  IncludeFinder& operator=(const IncludeFinder&) = delete;

  // The path of the regular file that `name` (from a directive of the file
  // at path `from`) stands for, or empty when there is none. A name without
  // an extension also tries .inc, .pp and .pas, each extension in every
  // directory; each candidate as written, in small letters and in capitals.
  // The answer for a name from a directory is searched once and kept for the
  // finder's life (as the compiler keeps what its directories hold for a
  // compilation), so one finder serves one run; it may serve several threads.
  std::string find(std::string_view name, std::string_view from) const;

  // How many answers are kept at most: beyond them the rest are searched
  // every time, so memory stays bounded however many directories a run sees.
  static constexpr std::size_t KeptAnswers = 1 << 16;

 private:
  std::string search(std::string_view name, std::string_view from) const;

  std::vector<std::string> directories_;
  mutable std::mutex answersGuard_;
  // Keyed by the including file's directory, a NUL, and the name.
  mutable std::unordered_map<std::string, std::string> answers_;
};

}  // namespace kelda
