#pragma once
// Where an include directive's file is, searched as Free Pascal searches it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelda {

// How deep include files may nest, as the compiler allows.
constexpr std::size_t MaxIncludeNesting = 32;

class IncludeFinder {
 public:
  // The include directories given, searched after the including file's own
  // directory and the working directory.
  explicit IncludeFinder(std::vector<std::string> directories = {});

  // The path of the regular file that `name` (from a directive of the file
  // at path `from`) stands for, or empty when there is none. A name without
  // an extension also tries .inc, .pp and .pas, each extension in every
  // directory; each candidate as written, in small letters and in capitals.
  std::string find(std::string_view name, std::string_view from) const;

 private:
  std::vector<std::string> directories_;
};

}  // namespace kelda
