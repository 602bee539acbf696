#include "system/listing_output.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/descriptor_io.h"
#include "system/exit_cleanup.h"
#include "system/file_system.h"

namespace kelda {

namespace {

struct DeviceRoute {
  std::string_view name;
  std::string_view variable;     // where the user says its output goes
  std::string_view defaultPath;  // used as it is, never created
  bool spoolerFallback;          // printers go to lp when the device is absent
  bool serialLine;
};

constexpr std::array<DeviceRoute, 4> deviceRoutes = {{
    {"LPT1:", "KELDA_LPT1", "/dev/lp0", true, false},
    {"LPT2:", "KELDA_LPT2", "/dev/lp1", true, false},
    {"COM1:", "KELDA_COM1", "/dev/ttyS0", false, true},
    {"COM2:", "KELDA_COM2", "/dev/ttyS1", false, true},
}};
static_assert(deviceRoutes.size() == DeviceNames.size());

std::string reason(int error) {
  return std::strerror(error);
}

FileError listingError(FileOperation operation, const std::string& label, int error) {
  return FileError{FailedFile::Listing, operation, label, reason(error), error};
}

FileError listingError(FileOperation operation, const std::string& label, std::string why) {
  return FileError{FailedFile::Listing, operation, label, std::move(why), 0};
}

// Writes every byte. SIGPIPE is held back in this thread meanwhile, so that a
// reader that has gone (a dead spooler) shows as EPIPE instead of ending the
// program, whatever other threads do.
int writeHoldingPipeSignal(int fd, const char* data, std::size_t size) {
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const int failure = kelda::writeAll(fd, data, size);
  if (failure == EPIPE && sigismember(&previous, SIGPIPE) == 0) {
    // The signal this write raised is taken before the mask is put back.
    const timespec none{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return failure;
}

// Where a listing file is made: its directory, held open so that each step on
// the file looks up one name rather than walking the whole path again, and the
// names in it. Where the directory cannot be held (or the path is too long to
// walk at all) the names are the paths themselves, looked up as given.
class ListingPlace {
 public:
  explicit ListingPlace(const std::string& path) : name_(path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size() || path.size() >= PATH_MAX) return;
    const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    const int fd = openRetrying(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    directory_ = fd;
    prefix_ = path.substr(0, slash + 1);
    name_ = path.substr(slash + 1);
  }
  ~ListingPlace() {
    if (directory_ >= 0) ::close(directory_);
  }
  ListingPlace(ListingPlace&& other) noexcept
      : directory_(std::exchange(other.directory_, AT_FDCWD)),
        prefix_(std::move(other.prefix_)),
        name_(std::move(other.name_)) {}
  ListingPlace(const ListingPlace&) = delete;
  ListingPlace& operator=(const ListingPlace&) = delete;
  ListingPlace& operator=(ListingPlace&&) = delete;

  int directory() const { return directory_; }
  // The listing's own name, as the directory knows it.
  const std::string& name() const { return name_; }
  // A name in the directory as a path from the working directory.
  std::string pathOf(const std::string& name) const { return prefix_ + name; }

 private:
  int directory_ = AT_FDCWD;
  std::string prefix_;  // up to the last slash, kept where the directory is held
  std::string name_;
};

// A file or a device: bytes go straight to a descriptor. A file this program
// made (a temporary beside the listing, or a listing where there was none)
// is removed unless committed, by the destructor or by the signal that ends
// the process; a temporary takes the listing's name only at the commit.
class DescriptorOutput : public ByteOutput {
 public:
  DescriptorOutput(int fd, std::string label) : fd_(fd), label_(std::move(label)) {}
  // madeName: the file made for the listing, in the place's directory;
  // finalName: the name it takes at the commit, empty when it already has
  // it; replacing: something had that name when the file was made.
  DescriptorOutput(int fd, std::string label, ListingPlace place, std::string madeName,
                   std::string finalName, ExitCleanup cleanup, bool replacing)
      : fd_(fd),
        label_(std::move(label)),
        place_(std::move(place)),
        madeName_(std::move(madeName)),
        finalName_(std::move(finalName)),
        cleanup_(std::move(cleanup)),
        replacing_(replacing) {}
  ~DescriptorOutput() override {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !madeName_.empty()) ::unlinkat(place_.directory(), madeName_.c_str(), 0);
  }

  bool write(const char* data, std::size_t size) override {
    if (fd_ < 0) return fail(EBADF);
    // A file this program made is a regular file: no SIGPIPE can arise there.
    const int failure =
        madeName_.empty() ? writeHoldingPipeSignal(fd_, data, size) : writeAll(fd_, data, size);
    return failure == 0 || fail(failure);
  }

  bool commit() override {
    if (fd_ < 0) return !error_;
    const int fd = fd_;
    fd_ = -1;
    // A file system may report a failed write only here (NFS, quotas).
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
    if (error_ || madeName_.empty()) return !error_;
    if (!finalName_.empty() && !takeFinalName()) return fail(errno);
    committed_ = true;
    cleanup_.release();
    return true;
  }

  const FileError& error() const override { return error_ ? *error_ : noError; }

 private:
  // The made file takes the final name; false with errno set. Over an
  // existing entry the two names are swapped and the old entry, now under the
  // made name, removed: the name always holds a whole listing, as with a
  // rename, but ext4 answers a rename over a file by writing the new one out
  // at once, which costs more than a small listing's whole run.
  bool takeFinalName() {
    const int at = place_.directory();
    const char* made = madeName_.c_str();
    const char* target = finalName_.c_str();
    if (replacing_ && ::renameat2(at, made, at, target, RENAME_EXCHANGE) == 0) {
      if (::unlinkat(at, made, 0) == 0) return true;
      // What took the name meanwhile cannot be removed (a directory): it gets
      // its name back, and the listing fails as a rename over it would.
      const int failure = errno;
      (void)::renameat2(at, made, at, target, RENAME_EXCHANGE);
      errno = failure;
      return false;
    }
    // No entry to swap with, or a file system that cannot swap.
    return ::renameat(at, made, at, target) == 0;
  }

  bool fail(int error) {
    if (!error_) error_ = listingError(FileOperation::Write, label_, error);
    return false;
  }

  static inline const FileError noError{};
  int fd_;
  std::string label_;
  ListingPlace place_{""};
  std::string madeName_;   // empty: a file or device that was there
  std::string finalName_;  // empty: madeName_ is the listing itself
  ExitCleanup cleanup_;
  bool replacing_ = false;
  bool committed_ = false;
  std::optional<FileError> error_;
};

// The print spooler: lp runs as a child with the listing on its standard
// input; only its exit status tells whether the listing was taken. A listing
// that is not committed never reaches the queue: lp is killed before its
// input ends, by the destructor or by the signal that ends the process.
class SpoolerOutput : public ByteOutput {
 public:
  SpoolerOutput(pid_t pid, int inputFd, int messageFd, std::string label, ExitCleanup cleanup)
      : pid_(pid),
        inputFd_(inputFd),
        messageFd_(messageFd),
        label_(std::move(label)),
        cleanup_(std::move(cleanup)) {}
  ~SpoolerOutput() override {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    ::close(inputFd_);
    ::close(messageFd_);
    cleanup_.release();
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  bool write(const char* data, std::size_t size) override {
    if (inputFd_ < 0) return fail(EBADF);
    const int failure = writeHoldingPipeSignal(inputFd_, data, size);
    return failure == 0 || fail(failure);
  }

  bool commit() override {
    if (pid_ < 0) return !error_;
    ::close(inputFd_);
    inputFd_ = -1;
    // Waited for, but not yet reaped, while the signal handlers may still
    // send it SIGKILL: its number cannot have gone to another process.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    cleanup_.release();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    const std::string message = readMessage();
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      fail("lp ended with status " + std::to_string(WEXITSTATUS(status)) +
           (message.empty() ? "" : " (" + message + ")"));
    } else if (WIFSIGNALED(status)) {
      fail("lp was ended by signal " + std::to_string(WTERMSIG(status)));
    }
    return !error_;
  }

  const FileError& error() const override { return error_ ? *error_ : noError; }

 private:
  // The first line lp wrote to its standard error, to tell the user why. It
  // went to a file, not a pipe: a pipe that nobody reads while the listing is
  // fed could fill and stop both sides.
  std::string readMessage() {
    std::string text;
    char piece[512];
    const bool readable = lseek(messageFd_, 0, SEEK_SET) == 0;
    while (readable && text.size() < 4096) {
      const ssize_t got = ::read(messageFd_, piece, sizeof piece);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      text.append(piece, static_cast<std::size_t>(got));
    }
    ::close(messageFd_);
    messageFd_ = -1;
    const std::size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    return text;
  }

  bool fail(int error) {
    if (!error_) error_ = listingError(FileOperation::Write, label_, error);
    return false;
  }
  bool fail(const std::string& why) {
    if (!error_) error_ = listingError(FileOperation::Write, label_, why);
    return false;
  }

  static inline const FileError noError{};
  pid_t pid_;
  int inputFd_;
  int messageFd_;
  std::string label_;
  ExitCleanup cleanup_;
  std::optional<FileError> error_;
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the path names the file open on inputFd, however it is spelled
// (letter case, hard link, symbolic link).
bool isInputFile(const std::string& path, int inputFd) {
  struct stat input {};
  struct stat target {};
  return inputFd >= 0 && fstat(inputFd, &input) == 0 && ::stat(path.c_str(), &target) == 0 &&
         sameFile(input, target);
}

std::unique_ptr<ByteOutput> openPath(const std::string& label, FileOperation operation,
                                     const std::string& path, int flags, int inputFd,
                                     FileError& error) {
  if (isInputFile(path, inputFd)) {
    error = listingError(operation, label, "it is the input file");
    return nullptr;
  }
  const int fd = openRetrying(path.c_str(), flags, 0666);
  if (fd < 0) {
    error = listingError(operation, label, errno);
    return nullptr;
  }
  if ((flags & O_NONBLOCK) != 0) {
    // Opened without waiting for a serial line's carrier; writes may wait.
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  return std::make_unique<DescriptorOutput>(fd, label);
}

// A name for a temporary file beside the path: its directory, a dot, the
// file's own name, a dot and six random letters and digits. A long name is
// cut so that the temporary one still fits a directory entry.
std::string temporaryName(const std::string& path) {
  static std::atomic<unsigned> made{0};
  constexpr std::size_t MaxEntry = NAME_MAX;
  constexpr std::size_t Added = 8;  // the two dots and six letters
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::uint64_t seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The process's id once per process, not once a file.
  static const std::uint64_t process = static_cast<std::uint64_t>(getpid());
  seed ^= (process << 32) ^ (made.fetch_add(1) * 0x9E3779B97F4A7C15u);
  std::string name =
      path.substr(0, nameStart) + "." + path.substr(nameStart, MaxEntry - Added) + ".";
  constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 6; ++i) {
    // One step of a 64-bit mix (splitmix64) per letter.
    seed += 0x9E3779B97F4A7C15u;
    std::uint64_t mixed = seed;
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
    mixed ^= mixed >> 31;
    name += Letters[mixed % Letters.size()];
  }
  return name;
}

// Makes a new file of that name in the place's directory, on the
// exit-cleanup record before any signal can end the process; never through a
// link or over an entry. The descriptor and its record, or -1 with errno set
// (EEXIST: the name is taken; ECANCELED: the process is ending).
int makeRecordedFile(const ListingPlace& place, const std::string& name, mode_t mode,
                     ExitCleanup& cleanup) {
  SignalBlock block;
  if (block.processEnding()) {
    errno = ECANCELED;
    return -1;
  }
  const int fd = openAtRetrying(place.directory(), name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  if (mode != 0 && fchmod(fd, mode) != 0) {
    const int failure = errno;
    ::close(fd);
    ::unlinkat(place.directory(), name.c_str(), 0);
    errno = failure;
    return -1;
  }
  // The handler that removes it runs in a signal: it goes by the whole path.
  cleanup = ExitCleanup::removingFile(place.pathOf(name));
  return fd;
}

// Whether the effective user may write the file by its permission bits alone:
// as its owner with the owner's write bit, where no access control list or
// group can say otherwise. Anything else is asked of the system.
bool ownerMayWrite(const struct stat& entry) {
  static const uid_t user = geteuid();
  return entry.st_uid == user && (entry.st_mode & S_IWUSR) != 0;
}

// A listing file. It is written under a temporary name in its directory and
// renamed over the name once complete, so that a run that fails or is ended
// leaves an existing listing as it was; the new file keeps the old one's
// permission bits, and a symbolic link of that name is replaced, its target
// left alone. An existing listing is never written over: where no temporary
// file can be made, the open fails with the reason. Where nothing has the
// name yet, the listing may be made directly, and it is removed unless
// complete. Anything but a regular file, a link or nothing of that name is
// written in place when links are followed (a device named on purpose) and
// refused otherwise, as is a link to anything but a regular file.
std::unique_ptr<ByteOutput> openListingFile(const std::string& label, const std::string& path,
                                            int inputFd, ListingLinks links, FileError& error) {
  constexpr int InPlace = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY;
  const bool follow = links == ListingLinks::Follow;
  ListingPlace place(path);
  const int at = place.directory();
  const char* name = place.name().c_str();
  // The entry itself, and what it names: the same but for a symbolic link.
  struct stat entry {};
  struct stat target {};
  const bool present = ::fstatat(at, name, &entry, AT_SYMLINK_NOFOLLOW) == 0;
  const bool link = present && S_ISLNK(entry.st_mode);
  bool targetPresent = present;
  if (link) {
    targetPresent = ::fstatat(at, name, &target, 0) == 0;
  } else if (present) {
    target = entry;
  }
  struct stat input {};
  if (targetPresent && inputFd >= 0 && fstat(inputFd, &input) == 0 && sameFile(input, target)) {
    error = listingError(FileOperation::Create, label, "it is the input file");
    return nullptr;
  }
  if (targetPresent && !S_ISREG(target.st_mode)) {
    if (follow) return openPath(label, FileOperation::Create, path, InPlace, inputFd, error);
    error = listingError(FileOperation::Create, label,
                         S_ISDIR(target.st_mode) ? reason(EISDIR) : "not a regular file");
    return nullptr;
  }
  // A file that could not be opened for writing is not replaced either.
  if (present && !link && !ownerMayWrite(entry) && faccessat(at, name, W_OK, AT_EACCESS) != 0) {
    error = listingError(FileOperation::Create, label, errno);
    return nullptr;
  }
  const mode_t mode = targetPresent ? (target.st_mode & 0777) : 0;
  int failure = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = temporaryName(place.name());
    ExitCleanup cleanup;
    const int fd = makeRecordedFile(place, temporary, mode, cleanup);
    failure = fd < 0 ? errno : 0;
    if (fd < 0 && failure == EEXIST) continue;
    if (fd < 0) break;
    std::string finalName = place.name();
    return std::make_unique<DescriptorOutput>(fd, label, std::move(place), std::move(temporary),
                                              std::move(finalName), std::move(cleanup), present);
  }
  if (present || failure == ECANCELED) {
    error = listingError(FileOperation::Create, label, failure);
    return nullptr;
  }
  // Nothing had the name: the listing itself is made, if nothing took the
  // name meanwhile, and it goes again unless it is complete.
  ExitCleanup cleanup;
  const int fd = makeRecordedFile(place, place.name(), 0, cleanup);
  if (fd < 0) {
    error = listingError(FileOperation::Create, label, errno);
    return nullptr;
  }
  std::string madeName = place.name();
  return std::make_unique<DescriptorOutput>(fd, label, std::move(place), std::move(madeName), "",
                                            std::move(cleanup), false);
}

bool isOnPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string candidate(rest.substr(0, colon));
    if (candidate.empty()) candidate += '.';
    candidate += '/';
    candidate += program;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

void closeBoth(int (&fds)[2]) {
  ::close(fds[0]);
  ::close(fds[1]);
}

std::unique_ptr<ByteOutput> openSpooler(std::string_view device, const std::string& destination,
                                        FileError& error) {
  std::vector<std::string> words = {"lp"};
  if (!destination.empty()) {
    words.push_back("-d");
    words.push_back(destination);
  }
  std::string where;
  for (const std::string& word : words) where += (where.empty() ? "" : " ") + word;
  const std::string label = std::string(device) + " (" + where + ")";
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int input[2];
  int execStatus[2];
  // An unnamed temporary file for lp's standard error.
  std::FILE* messageFile = std::tmpfile();
  if (messageFile == nullptr) {
    error = listingError(FileOperation::Open, label, errno);
    return nullptr;
  }
  const int messages = dup(fileno(messageFile));
  std::fclose(messageFile);
  if (messages < 0 || fcntl(messages, F_SETFD, FD_CLOEXEC) != 0) {
    error = listingError(FileOperation::Open, label, errno);
    if (messages >= 0) ::close(messages);
    return nullptr;
  }
  if (pipe2(input, O_CLOEXEC) != 0) {
    error = listingError(FileOperation::Open, label, errno);
    ::close(messages);
    return nullptr;
  }
  if (pipe2(execStatus, O_CLOEXEC) != 0) {
    error = listingError(FileOperation::Open, label, errno);
    closeBoth(input);
    ::close(messages);
    return nullptr;
  }

  // Started and recorded before any signal can end the process.
  SignalBlock block;
  const pid_t pid = fork();
  if (pid < 0) {
    error = listingError(FileOperation::Open, label, errno);
    closeBoth(input);
    ::close(messages);
    closeBoth(execStatus);
    return nullptr;
  }
  if (pid == 0) {
    // lp's own report ("request id is ...") must not land on the screen.
    const int nothing = ::open("/dev/null", O_WRONLY);
    if (dup2(input[0], 0) < 0 || nothing < 0 || dup2(nothing, 1) < 0 || dup2(messages, 2) < 0) {
      const int failure = errno;
      (void)!::write(execStatus[1], &failure, sizeof failure);
      _exit(127);
    }
    // lp starts as any program does: the signals ignored or handled here
    // are its own to take (no handler of ours runs in this copy), and none
    // is blocked.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    for (int number = 1; number < NSIG; ++number) {
      struct sigaction action {};
      if (sigaction(number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
          action.sa_handler != SIG_DFL) {
        signal(number, SIG_DFL);
      }
    }
    pthread_sigmask(SIG_SETMASK, &block.previous(), nullptr);
    execvp("lp", argv.data());
    const int failure = errno;
    (void)!::write(execStatus[1], &failure, sizeof failure);
    _exit(127);
  }

  ::close(input[0]);
  ::close(execStatus[1]);
  int failure = 0;
  ssize_t got = 0;
  do {
    got = ::read(execStatus[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(execStatus[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    // lp could not be started at all.
    ::close(input[1]);
    ::close(messages);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    error = listingError(FileOperation::Open, label, failure);
    return nullptr;
  }
  return std::make_unique<SpoolerOutput>(pid, input[1], messages, label,
                                         ExitCleanup::killingProcess(pid));
}

std::unique_ptr<ByteOutput> openDevice(const DeviceRoute& route, int inputFd, FileError& error) {
  const std::string device(route.name);
  const int extra = route.serialLine ? O_NONBLOCK : 0;
  const char* setting = std::getenv(std::string(route.variable).c_str());
  if (setting != nullptr && *setting != '\0') {
    const std::string_view value = setting;
    if (!route.serialLine && value == "lp") return openSpooler(device, "", error);
    if (!route.serialLine && value.starts_with("lp:")) {
      return openSpooler(device, std::string(value.substr(3)), error);
    }
    return openPath(device + " (" + std::string(value) + ")", FileOperation::Open,
                    std::string(value), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | extra,
                    inputFd, error);
  }
  const std::string path(route.defaultPath);
  struct stat info {};
  const bool present = ::lstat(path.c_str(), &info) == 0;
  if (!present && route.spoolerFallback) {
    if (isOnPath("lp")) return openSpooler(device, "", error);
    error = listingError(FileOperation::Open, device + " (lp)",
                         "lp was not found, and there is no " + path);
    return nullptr;
  }
  return openPath(device + " (" + path + ")", FileOperation::Open, path,
                  O_WRONLY | O_CLOEXEC | O_NOCTTY | extra, inputFd, error);
}

}  // namespace

std::unique_ptr<ByteOutput> openListingOutput(std::string_view listingName, int inputFd,
                                              FileError& error) {
  for (const DeviceRoute& route : deviceRoutes) {
    if (listingName == route.name) return openDevice(route, inputFd, error);
  }
  const std::string label(listingName);
  if (hasDriveDesignator(listingName)) {
    error = listingError(FileOperation::Create, label, "a drive cannot be named here");
    return nullptr;
  }
  const std::string path = resolveName(listingName);
  if (path.empty()) {
    error = listingError(FileOperation::Create, label, ENOENT);
    return nullptr;
  }
  return openListingFile(label, path, inputFd, ListingLinks::Follow, error);
}

std::unique_ptr<ByteOutput> openListingPath(const std::string& path, int inputFd,
                                            ListingLinks links, FileError& error) {
  return openListingFile(path, path, inputFd, links, error);
}

std::unique_ptr<ByteOutput> openStandardOutputListing() {
  // A descriptor of its own, so that closing the listing leaves standard
  // output open; a failure shows at the first write as EBADF.
  return std::make_unique<DescriptorOutput>(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3),
                                            "standard output");
}

}  // namespace kelda
