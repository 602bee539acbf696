#include "driver/unix_face.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/system_console.h"
#include "driver/file_run.h"
#include "driver/listing_plan.h"
#include "driver/program.h"
#include "driver/silent_console.h"
#include "driver/usage.h"
#include "driver/whole_run.h"
#include "options/configuration_file.h"
#include "options/unix_command_line.h"
#include "options/user_configuration.h"
#include "report/report_facts.h"
#include "symbols/symbol_table.h"
#include "symbols/word_lists.h"
#include "system/descriptor_io.h"
#include "system/ending_signals.h"
#include "system/exit_cleanup.h"
#include "system/file_system.h"
#include "system/message_quoting.h"

namespace kelda {

namespace {

// Standard error, written a whole line at a time.
// Nothing once the process is ending on a signal: a failure seen then may be
// one the clean-up caused (a temporary removed under a worker).
void writeError(const std::string& text) {
  if (processEnding()) return;
  if (writeAll(STDERR_FILENO, text.data(), text.size()) == EPIPE) {
    // A thread that holds its signals has the SIGPIPE pending: taken now, it
    // ends the run here as it does in a thread that does not.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipeSignal, nullptr);
  }
}

int refuse(const std::string& reason) {
  writeError("kelda: " + reason + "\nTry 'kelda --help' for more information.\n");
  return ExitRefused;
}

// Every signal that ends the process by default ends the run the same way:
// the listings being written, which are on the exit-cleanup record, are
// removed, a progress line is erased, and the signal then ends the program as
// it would have. A signal that was ignored when the program started stays
// ignored.
class Interrupts {
 public:
  static void install() {
    // A reader gone away ends this face's run like any other ending signal.
    std::vector<int> ending = endingSignals();
    ending.push_back(SIGPIPE);
    struct sigaction action {};
    action.sa_handler = &Interrupts::onSignal;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    catchUnlessIgnored(ending, action);
  }
  // A progress line on the terminal, erased by the handler too.
  static void showingProgress(bool shown) { progressShown_.store(shown); }

 private:
  static void onSignal(int signal) {
    runExitCleanups();
    if (progressShown_.load()) (void)!::write(STDERR_FILENO, "\r\033[K", 4);
    // The handler was reset on entry: raised again once it returns, the
    // signal ends the process as it would have without us.
    ::raise(signal);
  }

  static inline std::atomic<bool> progressShown_{false};
};

// Each job keeps its listing on the exit-cleanup record, and the listing
// outputs may add their own entries beside it.
static_assert(MaxJobsAtOnce <= ExitCleanup::Capacity / 2);
constexpr auto MaxWorkers = static_cast<std::size_t>(MaxJobsAtOnce);

// One file of the run: its names, and its result once it is done.
struct Job {
  RunFiles files;
  std::string listingShown;  // as the summary line names it
  long long bytes = 0;       // the size of the source
  long long size = 0;        // the source's size when it is a regular file: larger goes first
  bool done = false;
  RunResult result;
  std::string refusal;  // when not empty, "PATH: reason": the job is told, not run
};

// A failed file operation: "PATH: cannot VERB: REASON".
std::string unixMessage(const FileError& error) {
  std::string message = quotedName(error.path);
  message += ": cannot ";
  message += operationVerb(error.operation);
  message += ": ";
  message += error.reason;
  return message;
}

// What is written on standard error after a file; false when it failed.
// The scan's warnings, "kelda: FILE:LINE: text" a line.
void writeWarnings(const std::vector<DirectiveWarning>& warnings) {
  for (const DirectiveWarning& warning : warnings) {
    writeError("kelda: " + quotedName(warning.file) + ":" + std::to_string(warning.line) + ": " +
               warning.text + "\n");
  }
}

bool reportJob(const Job& job, bool quiet, bool warnings) {
  if (!job.refusal.empty()) {
    writeError("kelda: " + job.refusal + "\n");
    return false;
  }
  const RunResult& result = job.result;
  if (result.notText) {
    writeError("kelda: " + quotedName(job.files.inputName) + ": not a text file\n");
    return false;
  }
  // Warnings come whatever -q says, and never change the status.
  // --no-warnings hides them.
  if (warnings) writeWarnings(result.warnings);
  switch (result.outcome) {
    case RunOutcome::Finished:
    case RunOutcome::TablesFull:
      if (!quiet) {
        writeError("kelda: " + quotedName(job.files.inputName) + ": " +
                   std::to_string(result.symbols) + " symbols, " +
                   std::to_string(result.references) + " references -> " + job.listingShown + "\n");
      }
      if (result.outcome == RunOutcome::Finished) return true;
      writeError("kelda: " + quotedName(job.files.inputName) + ": " +
                 tablesFullText(result.unrecorded) + "\n");
      return false;
    case RunOutcome::Escaped:
    case RunOutcome::OpenFailed:
    case RunOutcome::Failed:
      break;
  }
  writeError("kelda: " + unixMessage(result.error) + "\n");
  return false;
}

// The progress line on a terminal: files done, bytes, rate; redrawn in place.
class ProgressLine {
 public:
  ProgressLine(bool shown, std::size_t files) : shown_(shown), files_(files) {}

  void draw(std::size_t done, long long bytes) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double megabytes = static_cast<double>(bytes) / 1e6;
    char text[128];
    std::snprintf(text, sizeof text, "\rkelda: %zu/%zu files, %.1f MB, %.1f MB/s\033[K", done,
                  files_, megabytes, seconds > 0 ? megabytes / seconds : 0.0);
    writeError(text);
    drawn_ = true;
    Interrupts::showingProgress(true);
  }
  void erase() {
    if (!drawn_) return;
    writeError("\r\033[K");
    drawn_ = false;
    Interrupts::showingProgress(false);
  }

 private:
  bool shown_;
  std::size_t files_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A listing's look, standard output's for "-".
bool isCharacterDevice(const std::string& path, const PathLook& look) {
  struct stat info {};
  if (path == "-") return fstat(STDOUT_FILENO, &info) == 0 && S_ISCHR(info.st_mode);
  return look.isCharacterDevice();
}

// Reads the dialect's word lists; a missing one is a warning, as its names are
// then listed as ordinary ones. Null when one could not be read.
std::unique_ptr<WordLists> loadWords(Dialect dialect, DirectoryEntries& here) {
  auto words = std::make_unique<WordLists>(dialect);
  const WordListLoad load = loadWordLists(*words, dialect, &here);
  for (const MissingWordList& missing : load.missing) {
    writeError("kelda: warning: " + std::string(missing.fileName) +
               " not found; its words are listed as ordinary names\n");
  }
  if (load.error) {
    writeError("kelda: " + unixMessage(*load.error) + "\n");
    return nullptr;
  }
  return words;
}

// The serial run's files are worked on a thread of their own from this many
// on: making the thread costs about what 200 files' masks do.
constexpr std::size_t HeldThreadFrom = 256;

// A progress line is worth drawing only for runs that take a while.
constexpr long long ProgressThreshold = 4 * 1000 * 1000;
constexpr auto ProgressInterval = std::chrono::milliseconds(100);

}  // namespace

bool isUnixCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] != '\0') return true;
  }
  // A path with "/" to what exists is a Unix path; on the PC command line a
  // "/" starts an option word, and those name nothing on the disk.
  struct stat info {};
  return argc > 1 && std::strchr(argv[1], '/') != nullptr && ::stat(argv[1], &info) == 0;
}

int runUnixFace(int argc, const char* const* argv, const StartStamp& stamp,
                const ClosedStandardDescriptors& closed) {
  // Memory that cannot be had is told like every other failure of this face.
  std::set_new_handler([] { stopProcessNow("kelda: Cannot allocate memory", ExitFailed); });
  UnixCommandLine line;
  std::string error;
  if (!parseUnixCommandLine(argc, argv, line, error)) return refuse(error);
  if (line.action != UnixCommandLine::Action::Run) {
    // A text that did not reach its reader in full is a failure, and so is
    // one for a standard output that was closed at the start.
    const char* text = line.action == UnixCommandLine::Action::Help ? usageText() : versionText();
    const bool written = !closed.output && std::fputs(text, stdout) >= 0;
    return written && std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? ExitFinished
                                                                           : ExitFailed;
  }

  // The settings are layered: the per-user file, then KELDA.DAT, then the
  // command line, each over the one before.
  RunOptions options;
  options.dialect = UnixDefaultDialect;
  // KELDA.DAT and the word lists are found in the working directory by one
  // reading of it.
  DirectoryEntries here;
  if (!line.noConfig) {
    UnixCommandLine configured;
    const std::string path = userConfigurationPath();
    if (!path.empty() && !readUserConfiguration(path, configured, error)) {
      writeError("kelda: " + quotedName(path) + (error.starts_with("cannot") ? ": " : ":") + error +
                 "\n");
      return ExitRefused;
    }
    configured.applyTo(options);
    std::vector<std::string> unknown;
    if (FileError failure;
        !readConfigurationFile(options, failure, ConfigurationFileName, &unknown, &here)) {
      writeError("kelda: " + unixMessage(failure) + "\n");
      return ExitFailed;
    }
    for (const std::string& word : unknown) {
      writeError("kelda: " + std::string(ConfigurationFileName) + ": unknown option word " +
                 quotedName(word) + "\n");
    }
    // The file's other choices stand under the command line's.
    configured.clearSettings();
    if (!parseUnixCommandLine(argc, argv, line, error, configured)) return refuse(error);
  }
  line.applyTo(options);
  if (options.resolveNames && options.dialect != Dialect::FPC) {
    return refuse("--resolve reads the FPC dialect's sources only: give -d fpc with it");
  }
  if (!line.roles.empty() && (line.finds.empty() || !options.resolveNames)) {
    return refuse(
        "--role filters the occurrences --find prints of names resolved: give --find NAME "
        "and --resolve with it");
  }
  if (sourceDateEpochInvalid()) {
    writeError(
        "kelda: warning: SOURCE_DATE_EPOCH is not a decimal number of seconds within the years "
        "1970 to 9999; the clock gives the date\n");
  }

  // Every listing is named and checked before anything is written.
  if (line.outputDirectory) {
    struct stat info {};
    const std::string& directory = *line.outputDirectory;
    int failure = 0;
    if (::stat(directory.c_str(), &info) != 0) {
      failure = errno;
    } else if (!S_ISDIR(info.st_mode)) {
      failure = ENOTDIR;
    }
    if (failure != 0) {
      writeError("kelda: " + quotedName(directory) + ": " + std::strerror(failure) + "\n");
      return ExitRefused;
    }
  }
  // The sizes serve only the progress line, which only a terminal shows.
  const bool errorsOnTerminal = isatty(STDERR_FILENO) == 1;
  const std::vector<PlannedSource> planned = planSources(line.files, line.excludes);
  if (line.wholeRun()) {
    // One output for all the files: --find, the stream forms and the index.
    std::unique_ptr<WordLists> words = loadWords(options.dialect, here);
    if (!words) return line.finds.empty() ? ExitFailed : ExitRefused;
    Interrupts::install();
    return runWholeRun(line, planned, options, *words,
                       {[](const std::string& message) { writeError("kelda: " + message + "\n"); },
                        writeWarnings});
  }
  std::vector<std::size_t> sourceJobs;  // the jobs that have a source
  for (std::size_t i = 0; i < planned.size(); ++i) {
    if (planned[i].fault.empty()) sourceJobs.push_back(i);
  }
  if (line.output && sourceJobs.size() > 1) {
    return refuse("--output names the listing of one FILE, and " + line.files.front() + " holds " +
                  std::to_string(sourceJobs.size()) + " sources");
  }
  std::vector<std::string> sources, listings;
  std::vector<std::string> kept;
  std::vector<PathLook> sourceLooks;
  for (const std::size_t i : sourceJobs) {
    sources.push_back(planned[i].path);
    kept.push_back(planned[i].kept);
    sourceLooks.push_back(planned[i].look);
  }
  const bool mirrored = line.outputDirectory.has_value();
  if (line.output) {
    listings.assign(sources.size(), *line.output);
  } else if (mirrored) {
    listings = mirroredListingPaths(kept, *line.outputDirectory, options.format);
  } else {
    for (const std::string& source : sources) {
      listings.push_back(listingPathFor(source, "", options.format));
    }
  }
  // Standard input's listing goes to standard output unless -o names one.
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (sources[k] == "-" && !line.output) listings[k] = "-";
  }
  // Each listing is looked at once, for every check made of it before the run.
  const std::vector<PathLook> listingLooks = lookAtPaths(listings);
  std::vector<Job> jobs(planned.size());
  for (std::size_t i = 0; i < planned.size(); ++i) jobs[i].refusal = planned[i].fault;
  for (std::size_t k = 0; k < sourceJobs.size(); ++k) {
    Job& job = jobs[sourceJobs[k]];
    job.files.inputName = sources[k];
    job.files.form = NameForm::Path;
    job.files.listingName = listings[k];
    // A name the user gave may be a link or a device on purpose.
    job.files.listingLinks = line.output ? ListingLinks::Follow : ListingLinks::Replace;
    job.files.refuseBinary = !line.binary;
    job.listingShown =
        job.files.listingName == "-" ? "standard output" : quotedName(job.files.listingName);
    const bool crlf = line.crlf || options.printerMode ||
                      isCharacterDevice(job.files.listingName, listingLooks[k]);
    job.files.lineEnds = crlf ? LineEnds::CrLf : LineEnds::Lf;
    job.size = sourceLooks[k].isRegular() ? sourceLooks[k].size : 0;
    job.bytes = errorsOnTerminal ? job.size : 0;
  }
  if (!mirrored) {
    const std::vector<ListingFault> collisions =
        listingFaults(sources, sourceLooks, listings, listingLooks);
    if (!collisions.empty()) {
      for (const ListingFault& fault : collisions) writeError("kelda: " + fault.message + "\n");
      writeError("kelda: nothing was written\n");
      return ExitRefused;
    }
  } else {
    // Mirrored names meet only where one file comes twice: that one is told
    // and the others go on, into the directories their names need.
    for (const ListingFault& fault : listingFaults(sources, sourceLooks, listings, listingLooks)) {
      jobs[sourceJobs[fault.source]].refusal = fault.message;
    }
    std::set<std::string> made;
    for (Job& job : jobs) {
      if (!job.refusal.empty()) continue;
      const std::string parent = std::filesystem::path(job.files.listingName).parent_path();
      if (parent.empty() || !made.insert(parent).second) continue;
      std::error_code failure;
      std::filesystem::create_directories(parent, failure);
      if (failure) job.refusal = quotedName(parent) + ": cannot create: " + failure.message();
    }
  }
  // What stands in for a closed standard output swallows the listing.
  if (closed.output && std::find(listings.begin(), listings.end(), "-") != listings.end()) {
    writeError("kelda: standard output: cannot write: " + std::string(std::strerror(EBADF)) + "\n");
    return ExitFailed;
  }

  // The word lists are read once and shared by every job.
  std::unique_ptr<WordLists> words = loadWords(options.dialect, here);
  if (!words) return ExitFailed;
  FileRun run(options, *words, stamp);
  // Names resolved across the run's files and the unit path; each used
  // unit's interface is read once for all the jobs.
  std::optional<units::InterfaceCache> unitCache;
  if (options.resolveNames && options.dialect == Dialect::FPC) {
    unitCache.emplace(options, units::UnitFinder(sources, options.unitPaths));
    run.useUnits(&*unitCache);
  }
  // Each unit found nowhere is told once, after the run's own reports.
  const auto tellUnitsNotFound = [&] {
    if (!unitCache || line.noWarnings) return;
    for (const std::string& unit : unitCache->notFound()) {
      writeError("kelda: unit " + unit + " not found on the unit path\n");
    }
  };
  // Every file takes its buffers and gives them back: the allocator keeps
  // them for the next file, instead of returning them to the system and
  // having them faulted in and zeroed again. The tables are kept by each
  // thread for all its files.
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);

  std::size_t workers = line.jobs > 0 ? static_cast<std::size_t>(line.jobs)
                                      : std::max(1u, std::thread::hardware_concurrency());
  workers = std::min({workers, jobs.size(), MaxWorkers});
  Interrupts::install();

  // One file, on whichever thread. Its listing is written under a temporary
  // name, on the exit-cleanup record, and takes its name only once complete:
  // one that fails or is interrupted leaves nothing behind, and an existing
  // listing as it was.
  auto runJob = [&run](Job& job, Console& console, SymbolTable& table) {
    if (!job.refusal.empty()) return;
    RunObserver observer;
    job.result = run.run(job.files, console, observer, table);
  };

  // Results are told in the order of the files, each as soon as it and those
  // before it are done.
  long long totalBytes = 0;
  for (const Job& job : jobs) totalBytes += job.bytes;
  ProgressLine progress(errorsOnTerminal && totalBytes > ProgressThreshold, jobs.size());
  int status = ExitFinished;
  std::size_t told = 0;
  // The files done and their bytes, as the progress line counts them: in a
  // parallel run also those done before the ones still to be told.
  std::size_t filesDone = 0;
  long long bytesDone = 0;
  auto lastDrawn = std::chrono::steady_clock::now() - ProgressInterval;
  auto tell = [&](const std::vector<const Job*>& ready) {
    if (!ready.empty()) progress.erase();
    for (const Job* job : ready) {
      if (!reportJob(*job, line.quiet, !line.noWarnings)) status = ExitFailed;
    }
    const auto now = std::chrono::steady_clock::now();
    if (told < jobs.size() && now - lastDrawn >= ProgressInterval) {
      progress.draw(filesDone, bytesDone);
      lastDrawn = now;
    }
  };

  if (workers == 1) {
    // One job at a time needs no thread beside this one to do the work.
    auto serial = [&] {
      SilentConsole console;
      const std::unique_ptr<SymbolTable> table = run.newTable();
      while (told < jobs.size()) {
        runJob(jobs[told], console, *table);
        ++filesDone;
        bytesDone += jobs[told].bytes;
        tell({&jobs[told++]});
      }
      progress.erase();
    };
    if (jobs.size() < HeldThreadFrom) {
      serial();
    } else {
      // Many files: they are worked on a thread that holds its signals for
      // its life, so a listing is made without a mask changed twice a file,
      // while this thread takes the signals that end the run.
      std::thread([&] {
        const ThreadSignalsHeld held;
        serial();
      }).join();
    }
    tellUnitsNotFound();
    return status;
  }

  // The jobs are handed out largest source first, so that no large file is
  // begun last and keeps one thread working after the others have stopped.
  std::vector<std::size_t> handedOut(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) handedOut[i] = i;
  std::stable_sort(handedOut.begin(), handedOut.end(),
                   [&](std::size_t a, std::size_t b) { return jobs[a].size > jobs[b].size; });
  std::mutex lock;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  std::size_t workedDone = 0;  // under the lock: the jobs done, in any order
  long long workedBytes = 0;   // and their bytes
  auto work = [&] {
    // The signals that end the run go to this face's own thread.
    const ThreadSignalsHeld held;
    SilentConsole console;
    const std::unique_ptr<SymbolTable> table = run.newTable();
    for (std::size_t n = next++; n < jobs.size(); n = next++) {
      const std::size_t i = handedOut[n];
      runJob(jobs[i], console, *table);
      const std::lock_guard<std::mutex> guard(lock);
      jobs[i].done = true;
      ++workedDone;
      workedBytes += jobs[i].bytes;
      // Only the job to be told next wakes the telling thread; the progress
      // line is drawn on its own time.
      if (i == told) finished.notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);
  while (told < jobs.size()) {
    std::vector<const Job*> ready;
    {
      std::unique_lock<std::mutex> guard(lock);
      finished.wait_for(guard, ProgressInterval, [&] { return jobs[told].done; });
      while (told < jobs.size() && jobs[told].done) ready.push_back(&jobs[told++]);
      filesDone = workedDone;
      bytesDone = workedBytes;
    }
    tell(ready);
  }
  progress.erase();
  for (std::thread& thread : threads) thread.join();
  tellUnitsNotFound();
  return status;
}

}  // namespace kelda
