/*
 * Creates a uniquely named directory, makes it current for the object's life and restores the
 * earlier one on destruction, so nested instances must end in reverse order of construction.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelda::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelda-test-XXXXXX").string();
  // mkdtemp fills in the X's inside pattern itself, so path_ can be taken only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Leaving comes before deleting, so the process does not stay in a removed directory. The error
  // code keeps both calls from throwing out of the destructor.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ + "/" + std::string(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::read(std::string_view name) const {
  return readFile(path_ + "/" + std::string(name));
}

bool TempDir::exists(std::string_view name) const {
  return std::filesystem::exists(path_ + "/" + std::string(name));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace kelda::test
