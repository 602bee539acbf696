/*
 * Finds the per-user settings file, reads it whole and hands each setting to applyNamedOption,
 * which puts it into a UnixCommandLine. Finding, reading and applying are separate steps, so
 * settings can also be applied from text alone. No settings file is no error, while a failed read,
 * too much text or a refused line is.
 */
#include "options/user_configuration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "system/descriptor_io.h"

namespace kelda {

namespace {

// The carriage return counts as a blank, so a file with CR LF line ends reads the same.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view Blanks = " \t\r";
  const std::size_t first = text.find_first_not_of(Blanks);
  // Needed for a line of blanks alone: substr throws when it is given npos as its start.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// A file of settings is a few lines; anything far larger is no such file.
constexpr std::size_t MaxConfigurationBytes = 1024 * 1024;

}  // namespace

std::string userConfigurationPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/kelda/config";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/kelda/config";
  return {};
}

bool applyConfigurationText(std::string_view text, UnixCommandLine& line, std::string& error) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view whole = text.substr(0, end);
    // The last line may lack a line end. Without this test, npos + 1 would wrap to 0 and the same
    // text would be read forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank lines and comments are skipped, so the number matches the one an editor
    // shows.
    ++number;
    std::string_view setting = trimmed(whole);
    if (setting.empty() || setting.front() == '#') continue;
    if (setting.starts_with("--")) setting.remove_prefix(2);
    // Only the first "=" splits: "define=X:=1" gives the name "define" and the value "X:=1".
    // Blanks beside it stay part of the name or the value.
    const std::size_t equals = setting.find('=');
    std::optional<std::string_view> value;
    // "quiet" leaves the value unset, while "quiet=" gives an empty one.
    if (equals != std::string_view::npos) value = setting.substr(equals + 1);
    if (!applyNamedOption(setting.substr(0, equals), value, line, error)) {
      // The settings of the lines before this one are already in the record.
      error = std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

bool readUserConfiguration(const std::string& path, UnixCommandLine& line, std::string& error) {
  // O_NONBLOCK: a FIFO put there must not hold the run up.
  const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return true;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // The message is made before the close, which may change errno.
      error = std::string("cannot read: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // Tested after each read, so the text never grows past the limit by more than one buffer.
    if (text.size() > MaxConfigurationBytes) {
      ::close(fd);
      error =
          "cannot read: more than " + std::to_string(MaxConfigurationBytes) + " bytes of settings";
      return false;
    }
  }
  ::close(fd);
  // Reached only with the whole file read, so a failed read leaves the record untouched.
  return applyConfigurationText(text, line, error);
}

}  // namespace kelda
