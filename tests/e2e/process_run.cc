/*
 * Starts a program with pipes for its three standard streams and gathers its output, its errors
 * and the way it ended. runProcess builds the arguments and a fresh environment, fills the input
 * pipe, spawns the child, and then loops: it feeds the rest of the input, drains both outputs and
 * waits for the child, which is killed at the deadline. A descriptor set to -1 counts as closed,
 * and that mark steers the loop. SIGPIPE is ignored for the whole process during a run and put
 * back on return. ScratchDir gives such runs a directory of their own.
 */
#include "e2e/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "e2e/terminal_session.h"

namespace kelda::e2e {

namespace {

using Clock = std::chrono::steady_clock;

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::vector<std::string> environmentFor(const ProcessRequest& request) {
  std::vector<std::string> environment;
  const char* path = std::getenv("PATH");
  environment.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
  environment.push_back("LANG=C.UTF-8");
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  for (const auto& [name, value] : request.environment) {
    // The equals sign keeps LANG from matching LANGUAGE. Removing the earlier entry first makes a
    // request replace a default, and a name given twice ends with its last value.
    const std::string prefix = name + "=";
    std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(prefix); });
    environment.push_back(prefix + value);
  }
  return environment;
}

// Appends what the descriptor holds now; closes it at its end.
void drain(int& fd, std::string& into) {
  char piece[65536];
  for (;;) {
    // The descriptor must be non-blocking, or this read would hold up the caller, and its
    // deadline, until the child writes again.
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got > 0) {
      into.append(piece, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    closeIfOpen(fd);
    return;
  }
}

std::string tail(const std::string& text, std::size_t size) {
  return text.size() <= size ? text : "..." + text.substr(text.size() - size);
}

}  // namespace

std::string ProcessResult::describe() const {
  std::string text;
  if (!started) return "the program could not be started";
  if (timedOut) text = "killed after the timeout; ";
  if (termSignal != 0) text += "ended by signal " + std::to_string(termSignal) + "; ";
  text += "exit status " + std::to_string(exitStatus) + " after " +
          std::to_string(elapsed.count()) + " ms\n--- stdout:\n" + tail(output, 2000) +
          "\n--- stderr:\n" + tail(errors, 4000);
  return text;
}

ProcessResult runProcess(const ProcessRequest& request) {
  ProcessResult result;
  std::vector<std::string> arguments = {request.binary.empty() ? keldaBinary() : request.binary};
  arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
  std::vector<std::string> environment = environmentFor(request);
  std::vector<char*> argv;
  // argv and envp point into these strings, so the vectors must stay unchanged until the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int in[2];
  int out[2];
  int err[2];
  // Close-on-exec leaves the child just the copies made by dup2. If it kept the writing end of its
  // own input, it would never see that input end.
  if (pipe2(in, O_CLOEXEC) != 0) return result;
  if (pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    return result;
  }

  // A program that stops reading its input must not end the test run.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);

  // posix_spawn, not fork: copying the page tables of a sanitized test
  // process would cost more than the run itself.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, request.directory.c_str());
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : request.closedDescriptors) posix_spawn_file_actions_addclose(&actions, fd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so the child is given the default action back; it
  // then meets a closed pipe as it would when started from a shell.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // The input is in the pipe before the program starts, as keys typed ahead
  // are: what it finds at its first look must not depend on who runs first.
  std::size_t written = 0;
  // Nobody reads yet, so a blocking write of more than the pipe holds would hang here. What does
  // not fit is written later by the loop.
  fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
  if (!request.input.empty()) {
    const ssize_t put = ::write(in[1], request.input.data(), request.input.size());
    if (put > 0) written = static_cast<std::size_t>(put);
  }

  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The child's ends are closed in this process by now. Had it kept a writing end, the output
  // pipes would never reach their end, and the loop would run to the timeout.
  int inFd = in[1];
  int outFd = out[0];
  int errFd = err[0];
  if (spawned != 0) {
    closeIfOpen(inFd);
    closeIfOpen(outFd);
    closeIfOpen(errFd);
    sigaction(SIGPIPE, &previous, nullptr);
    return result;
  }
  result.started = true;
  for (int fd : {inFd, outFd, errFd}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

  const Clock::time_point deadline = start + request.timeout;
  if (written == request.input.size()) closeIfOpen(inFd);
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    if (Clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      reaped = true;
      break;
    }
    // Data or the closing of a pipe wakes the poll at once, but the end of the child does not,
    // hence the shorter wait of 5 ms when just that is left.
    pollfd fds[3];
    nfds_t count = 0;
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
    // With both output pipes closed only the end of the child is awaited.
    ::poll(fds, count, count == 0 || (outFd < 0 && errFd < 0) ? 5 : 50);
    if (inFd >= 0) {
      const ssize_t put =
          ::write(inFd, request.input.data() + written, request.input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // EAGAIN means the pipe is full and the rest is tried again. Another error, such as EPIPE
      // from a program that stopped reading, drops the rest of the input; the run itself goes on.
      if (written == request.input.size() || (put < 0 && errno != EAGAIN && errno != EINTR)) {
        closeIfOpen(inFd);
      }
    }
    if (outFd >= 0) drain(outFd, result.output);
    if (errFd >= 0) drain(errFd, result.errors);
    // The child is collected after both outputs have closed, so nothing it wrote is lost.
    if (outFd < 0 && errFd < 0) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      reaped = done == pid;
    }
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  if (outFd >= 0) drain(outFd, result.output);
  if (errFd >= 0) drain(errFd, result.errors);
  closeIfOpen(inFd);
  closeIfOpen(outFd);
  closeIfOpen(errFd);
  sigaction(SIGPIPE, &previous, nullptr);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  return result;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelda-robust-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code form does not throw on file system errors, which a destructor must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(*this / name, std::ios::binary) << bytes;
}

std::string ScratchDir::read(const std::string& name) const {
  return readWholeFile(*this / name);
}

bool ScratchDir::exists(const std::string& name) const {
  // lstat does not follow links, so a dangling link counts as existing.
  struct stat info {};
  return ::lstat((*this / name).c_str(), &info) == 0;
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kelda::e2e
