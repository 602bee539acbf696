#pragma once
// The working directory of a fuzz target: made once per process, entered
// once, and removed again when the process ends normally.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace kelda::fuzz {

class WorkDirectory {
 public:
  explicit WorkDirectory(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" +
                          std::string(prefix) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
      std::perror("fuzz work directory");
      std::abort();
    }
    path_ = pattern;
    removedAtExit() = path_;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removedAtExit(), ignored);
    });
  }
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  const std::string& path() const { return path_; }

  // Names are relative to the directory, which is the working directory.
  void write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail(name);
  }
  void copyIn(const std::string& from, const std::string& name) const {
    std::error_code error;
    std::filesystem::copy_file(from, name, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) fail(from);
  }
  void remove(const std::string& name) const {
    std::error_code ignored;
    std::filesystem::remove(name, ignored);
  }
  // The size of a file, or -1 when there is none.
  long sizeOf(const std::string& name) const {
    std::error_code error;
    const auto size = std::filesystem::file_size(name, error);
    return error ? -1 : static_cast<long>(size);
  }

 private:
  static std::string& removedAtExit() {
    static std::string path;
    return path;
  }
  [[noreturn]] static void fail(const std::string& name) {
    std::perror(name.c_str());
    std::abort();
  }

  std::string path_;
};

}  // namespace kelda::fuzz
