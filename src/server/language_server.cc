#include "server/language_server.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "server/byte_budget.h"
#include "server/file_index.h"
#include "server/message_reader.h"
#include "server/project_settings.h"
#include "server/text_positions.h"
#include "system/descriptor_io.h"
#include "system/source_tree.h"
#include "units/unit_finder.h"

namespace kelda::server {
namespace {

using nlohmann::json;

// JSON-RPC's and the protocol's error codes.
enum ErrorCode {
  ParseError = -32700,
  InvalidRequest = -32600,
  MethodNotFound = -32601,
  InvalidParams = -32602,
  ServerNotInitialized = -32002,
  RequestFailed = -32803,
  RequestCancelled = -32800,
};

// A request's failure, thrown by a handler and answered as its error.
struct Refusal {
  int code;
  std::string message;
};

std::string dumped(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Writes framed messages; several threads may write.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  void send(const json& message) {
    const std::string framed = frameMessage(dumped(message));
    const std::lock_guard lock(mutex_);
    writeAll(fd_, framed.data(), framed.size());
  }

 private:
  int fd_;
  std::mutex mutex_;
};

// A file of the workspace. Its text is kept only where the index cannot do
// without it: an open document, which the client edits, and a file with
// bytes beyond ASCII, whose columns differ from the protocol's characters.
// Other files are reread for the rare request that shows their text.
struct SourceFile {
  std::string text;
  LineMap lines{""};
  FileIndex index;
  bool open = false;
  bool textKept = false;
  bool library = false;  // a used unit found on the unit path, not by the walk
  bool module = false;   // it begins with its program or unit heading: it stands alone

  void take(std::string source, bool isOpen) {
    open = isOpen;
    textKept = open || std::any_of(source.begin(), source.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    text = textKept ? std::move(source) : std::string();
    lines = LineMap(text);
  }
};

// A declaration: the source whose index holds it and one of its entities.
struct Target {
  std::string path;
  int entity = Unresolved;
};

// Where a name is declared or occurs: its file (a source or an include file),
// line and column. An include file read by two sources is one place.
struct Place {
  std::string path;
  LineNumber line = 0;
  std::uint32_t column = 0;
  auto operator<=>(const Place&) const = default;
};

// An include file's text, kept where it holds bytes beyond ASCII (empty
// where it does not).
struct IncludeText {
  std::string text;
  LineMap lines{""};
};

// The lines of a file where its text is kept: nothing for an ASCII file,
// whose byte columns are the protocol's characters.
struct TextRef {
  const std::string* text = nullptr;
  const LineMap* lines = nullptr;
};

// Where a document's names are: the source whose index holds them (the
// document itself, or a source that includes it) and the document's number
// among that index's files.
struct View {
  std::string holder;
  const SourceFile* file = nullptr;
  std::size_t number = 0;
};

std::string_view symbolKind(const FileIndex& index, const Entity& entity) {
  if (const std::string_view detail = index.detail(entity); !detail.empty()) return detail;
  switch (entity.kind) {
    case EntityKind::Program:
    case EntityKind::Unit:
      return "module";
    case EntityKind::Type:
      return "type";
    case EntityKind::Constant:
      return "constant";
    case EntityKind::EnumValue:
      return "enumeration value";
    case EntityKind::Variable:
      return "variable";
    case EntityKind::Field:
      return "field";
    case EntityKind::Property:
      return "property";
    case EntityKind::Routine:
      return "routine";
    case EntityKind::Parameter:
      return "parameter";
    case EntityKind::Label:
      return "label";
  }
  return "name";
}

// The protocol's SymbolKind numbers.
int protocolKind(const FileIndex& index, const Entity& entity) {
  switch (entity.kind) {
    case EntityKind::Program:
    case EntityKind::Unit:
      return 2;  // Module
    case EntityKind::Type:
      return 5;  // Class
    case EntityKind::Constant:
      return 14;
    case EntityKind::EnumValue:
      return 22;
    case EntityKind::Variable:
    case EntityKind::Parameter:
      return 13;
    case EntityKind::Field:
      return 8;
    case EntityKind::Property:
      return 7;
    case EntityKind::Routine:
      if (entity.parent >= 0 &&
          index.entities[static_cast<std::size_t>(entity.parent)].kind == EntityKind::Type) {
        return 6;  // Method
      }
      return 12;  // Function
    case EntityKind::Label:
      return 20;  // Key
  }
  return 13;
}

bool isIdentifier(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return !isReservedWord(upper);
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// The bytes of source being indexed at once: the largest sources of Free
// Pascal's tree are near 5 MB, and each takes some 180 MB while it is read.
constexpr std::size_t IndexingBudget = 8 << 20;

class Server {
 public:
  Server(int input, int output) : input_(input), output_(output) {}

  int run() {
    std::thread reader([this] { readMessages(); });
    int status = 1;
    for (;;) {
      std::unique_lock lock(queueMutex_);
      queueReady_.wait(lock, [this] { return !queue_.empty(); });
      std::optional<json> message = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      if (!message) break;  // the input ended
      if (handle(*message)) {
        status = shutdown_ ? 0 : 1;
        break;
      }
    }
    stopIndexing();
    if (inputEnded_) {
      reader.join();
    } else {
      // The client said exit: the reader may wait on an input that stays
      // open, so it is left to end with the process, and the server with it.
      reader.detach();
      readerLeft_ = true;
    }
    return status;
  }
  bool readerLeft() const { return readerLeft_; }

 private:
  // Reads frames into the queue; cancellations are taken at once.
  void readMessages() {
    DescriptorSource source(input_);
    MessageReader reader(source);
    for (;;) {
      Frame frame = reader.next();
      if (frame.kind == Frame::Kind::End) break;
      if (frame.kind == Frame::Kind::Fault) {
        log("a message that cannot be read: " + frame.fault);
        output_.send({{"jsonrpc", "2.0"},
                      {"id", nullptr},
                      {"error", {{"code", ParseError}, {"message", frame.fault}}}});
        continue;
      }
      json message = json::parse(frame.body, nullptr, false);
      if (message.is_discarded()) {
        output_.send({{"jsonrpc", "2.0"},
                      {"id", nullptr},
                      {"error", {{"code", ParseError}, {"message", "not JSON"}}}});
        continue;
      }
      if (message.is_object() && message.value("method", json()) == "$/cancelRequest") {
        const json params = message.value("params", json::object());
        if (params.is_object() && params.contains("id")) {
          const std::lock_guard lock(queueMutex_);
          cancelled_.insert(dumped(params["id"]));
        }
        continue;
      }
      push(std::move(message));
    }
    inputEnded_ = true;
    push(std::nullopt);
  }

  void push(std::optional<json> message) {
    {
      const std::lock_guard lock(queueMutex_);
      queue_.push_back(std::move(message));
    }
    queueReady_.notify_one();
  }

  bool takeCancelled(const json& id) {
    const std::lock_guard lock(queueMutex_);
    return cancelled_.erase(dumped(id)) > 0;
  }

  void log(const std::string& text, int type = 3) {
    std::fprintf(stderr, "kelda: %s\n", text.c_str());
    if (initialized_) {
      output_.send({{"jsonrpc", "2.0"},
                    {"method", "window/logMessage"},
                    {"params", {{"type", type}, {"message", text}}}});
    }
  }

  void reply(const json& id, json result) {
    output_.send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
  }
  void fail(const json& id, int code, const std::string& message) {
    output_.send(
        {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
  }

  // Handles one message; true when the server is to end.
  bool handle(const json& message) {
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
      // A response to one of our requests (progress creation) needs nothing.
      if (message.is_object() && message.contains("id") &&
          (message.contains("result") || message.contains("error"))) {
        return false;
      }
      fail(message.is_object() && message.contains("id") ? message["id"] : json(), InvalidRequest,
           "not a request or notification");
      return false;
    }
    const std::string method = message["method"];
    const bool request = message.contains("id");
    const json id = request ? message["id"] : json();
    if (request && !id.is_string() && !id.is_number_integer()) {
      fail(json(), InvalidRequest, "an id that is neither a number nor a string");
      return false;
    }
    const json params = message.value("params", json::object());
    if (method == "exit") return true;
    if (request && takeCancelled(id)) {
      fail(id, RequestCancelled, "cancelled");
      return false;
    }
    if (!initialized_ && method != "initialize") {
      if (request) fail(id, ServerNotInitialized, "initialize comes first");
      return false;
    }
    if (shutdown_ && request) {
      fail(id, InvalidRequest, "the server is shut down");
      return false;
    }
    try {
      if (request) {
        reply(id, answer(method, params));
        // The client hears nothing but logs before its initialize answer,
        // and a progress report it hears before then is one it drops.
        if (method == "initialize") startIndexing();
      } else {
        notification(method, params);
      }
    } catch (const Refusal& refusal) {
      if (request) fail(id, refusal.code, refusal.message);
    } catch (const json::exception& error) {
      if (request)
        fail(id, InvalidParams, std::string("parameters not as expected: ") + error.what());
    }
    return false;
  }

  json answer(const std::string& method, const json& params) {
    if (method == "initialize") return initialize(params);
    if (method == "shutdown") {
      shutdown_ = true;
      stopIndexing();
      return nullptr;
    }
    if (method == "textDocument/definition" || method == "textDocument/declaration") {
      return definition(params);
    }
    if (method == "textDocument/references") return references(params);
    if (method == "textDocument/documentHighlight") return highlights(params);
    if (method == "textDocument/documentSymbol") return documentSymbols(params);
    if (method == "workspace/symbol") return workspaceSymbols(params);
    if (method == "textDocument/hover") return hover(params);
    if (method == "textDocument/prepareRename") return prepareRename(params);
    if (method == "textDocument/rename") return rename(params);
    throw Refusal{MethodNotFound, "no method " + method};
  }

  void notification(const std::string& method, const json& params) {
    if (method == "initialized") return;
    if (method == "textDocument/didOpen") return didOpen(params);
    if (method == "textDocument/didChange") return didChange(params);
    if (method == "textDocument/didSave") return didSave(params);
    if (method == "textDocument/didClose") return didClose(params);
    if (method == "workspace/didChangeWatchedFiles") return didChangeWatchedFiles(params);
    if (method == "workspace/didChangeConfiguration") return didChangeConfiguration(params);
    // Other notifications, $/ ones included, may be ignored.
  }

  // ---- settings and the index ----

  json initialize(const json& params) {
    if (initialized_) throw Refusal{InvalidRequest, "initialize was sent before"};
    std::string root;
    if (params.contains("rootUri") && params["rootUri"].is_string()) {
      if (auto path = pathOfUri(params["rootUri"].get<std::string>())) root = *path;
    } else if (params.contains("rootPath") && params["rootPath"].is_string()) {
      root = params["rootPath"].get<std::string>();
    }
    if (!root.empty()) {
      std::error_code failure;
      const auto absolute = std::filesystem::weakly_canonical(root, failure);
      if (!failure) root = absolute.string();
      while (root.size() > 1 && root.back() == '/') root.pop_back();
    }
    root_ = root;
    initializationOptions_ = params.value("initializationOptions", json::object());
    const json capabilities = params.value("capabilities", json::object());
    progress_ = capabilities.is_object() &&
                capabilities.value("/window/workDoneProgress"_json_pointer, false);
    initialized_ = true;
    loadSettings();
    return {{"capabilities",
             {{"positionEncoding", "utf-16"},
              {"textDocumentSync",
               {{"openClose", true}, {"change", 2}, {"save", {{"includeText", true}}}}},
              {"definitionProvider", true},
              {"declarationProvider", true},
              {"referencesProvider", true},
              {"documentHighlightProvider", true},
              {"documentSymbolProvider", true},
              {"workspaceSymbolProvider", true},
              {"hoverProvider", true},
              {"renameProvider", {{"prepareProvider", true}}}}},
            {"serverInfo", {{"name", "kelda"}, {"version", KELDA_VERSION}}}};
  }

  void loadSettings() {
    Settings settings;
    std::vector<std::string> problems;
    if (!root_.empty()) {
      if (auto text = readFile(root_ + "/" + std::string(ProjectFileName))) {
        applyProjectFile(*text, settings, problems);
      }
    }
    applySettings(initializationOptions_, settings, problems);
    applySettings(clientSettings_, settings, problems);
    for (const std::string& problem : problems) log(problem, 2);
    const std::lock_guard lock(filesMutex_);
    settings_ = settings;
    runOptions_ = runOptionsOf(settings_, root_);
  }

  void startIndexing() {
    if (root_.empty()) return;
    SourceWalk walk = walkSourceTree(root_, settings_.excludes);
    for (const std::string& problem : walk.problems) log(problem, 2);
    // The largest first: read side by side at the end, they would keep the
    // index waiting, and meet in memory.
    std::vector<std::pair<std::uintmax_t, std::string>> sized;
    for (FoundSource& source : walk.sources) {
      std::error_code failure;
      const std::uintmax_t size = std::filesystem::file_size(source.path, failure);
      sized.emplace_back(failure ? 0 : size, std::move(source.path));
    }
    std::stable_sort(sized.begin(), sized.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto paths = std::make_shared<std::vector<std::string>>();
    for (auto& [size, path] : sized) paths->push_back(std::move(path));
    total_ = paths->size();
    done_ = 0;
    stopping_ = false;
    std::size_t workers = settings_.jobs > 0 ? static_cast<std::size_t>(settings_.jobs)
                                             : std::max(1u, std::thread::hardware_concurrency());
    workers = std::clamp<std::size_t>(std::min(workers, paths->size()), 1, 32);
    const std::string token = "kelda-index-" + std::to_string(++generation_);
    if (progress_) {
      output_.send({{"jsonrpc", "2.0"},
                    {"id", token},
                    {"method", "window/workDoneProgress/create"},
                    {"params", {{"token", token}}}});
      sendProgress(token, {{"kind", "begin"},
                           {"title", "Indexing"},
                           {"percentage", 0},
                           {"message", "0/" + std::to_string(total_)}});
    }
    const auto next = std::make_shared<std::atomic<std::size_t>>(0);
    const auto running = std::make_shared<std::atomic<std::size_t>>(workers);
    const auto options = std::make_shared<const RunOptions>(runOptions_);
    const auto budget = std::make_shared<ByteBudget>(IndexingBudget);
    for (std::size_t i = 0; i < workers; ++i) {
      indexers_.emplace_back([this, paths, next, running, options, budget, token] {
        for (;;) {
          const std::size_t at = next->fetch_add(1);
          if (at >= paths->size() || stopping_) break;
          const std::string& path = (*paths)[at];
          std::optional<std::string> text = readFile(path);
          if (text) {
            const std::size_t bytes = text->size();
            budget->take(bytes);
            FileIndex index = indexSource(*text, *options, path, includeText());
            budget->give(bytes);
            const std::lock_guard lock(filesMutex_);
            SourceFile& file = files_[path];
            if (!file.open) {
              file.take(std::move(*text), false);
              setIndex(path, file, std::move(index));
            }
          }
          const std::size_t finished = ++done_;
          if (progress_ && (finished % 16 == 0 || finished == paths->size())) {
            sendProgress(token,
                         {{"kind", "report"},
                          {"percentage", finished * 100 / std::max<std::size_t>(1, total_)},
                          {"message", std::to_string(finished) + "/" + std::to_string(total_)}});
          }
        }
        if (--*running == 0) {
          const std::size_t units = readLibraryUnits(*options);
          if (progress_) {
            sendProgress(token, {{"kind", "end"},
                                 {"message", std::to_string(done_.load()) + " files indexed"}});
          }
          // What the reading took and gave back goes back to the system.
          malloc_trim(0);
          log("index ready: " + std::to_string(done_.load()) + " files" +
                  (units > 0 ? ", " + std::to_string(units) + (units == 1 ? " unit" : " units") +
                                   " of the unit path"
                             : ""),
              4);
        }
      });
    }
  }

  void sendProgress(const std::string& token, json value) {
    output_.send({{"jsonrpc", "2.0"},
                  {"method", "$/progress"},
                  {"params", {{"token", token}, {"value", std::move(value)}}}});
  }

  void stopIndexing() {
    stopping_ = true;
    for (std::thread& thread : indexers_) thread.join();
    indexers_.clear();
  }

  bool indexComplete() const { return done_.load() >= total_; }

  // The text of an include file that is open, for a source's scan; never
  // called with filesMutex_ held.
  IncludeOpener includeText() {
    return [this](const std::string& path) -> std::optional<std::string> {
      const std::lock_guard lock(filesMutex_);
      const auto found = files_.find(path);
      if (found == files_.end() || !found->second.open) return std::nullopt;
      return found->second.text;
    };
  }

  // Stores a source's index and the include files it reads; the caller
  // holds filesMutex_.
  void setIndex(const std::string& path, SourceFile& file, FileIndex index) {
    for (std::size_t i = 1; i < file.index.files.size(); ++i) {
      const auto found = includers_.find(file.index.files[i]);
      if (found == includers_.end()) continue;
      found->second.erase(path);
      if (found->second.empty()) includers_.erase(found);
    }
    file.index = std::move(index);
    file.module = std::any_of(
        file.index.entities.begin(), file.index.entities.end(), [](const Entity& entity) {
          return entity.parent < 0 && entity.file == 0 &&
                 (entity.kind == EntityKind::Program || entity.kind == EntityKind::Unit);
        });
    for (std::size_t i = 1; i < file.index.files.size(); ++i) {
      includers_[file.index.files[i]].insert(path);
    }
    linksStale_ = true;
    includeTexts_.clear();
  }
  void dropFile(const std::string& path) {
    const auto found = files_.find(path);
    if (found == files_.end()) return;
    setIndex(path, found->second, FileIndex());
    files_.erase(found);
  }

  // Whether the path is an include file that a source's index holds: its
  // names are answered from there, not from its own index. A program or
  // unit that another source includes still stands alone too.
  bool covered(const std::string& path) const {
    if (!includers_.contains(path)) return false;
    const auto found = files_.find(path);
    return found == files_.end() || !found->second.module;
  }

  bool coveredNow(const std::string& path) {
    const std::lock_guard lock(filesMutex_);
    return covered(path);
  }

  // The sources that include the file, which must be read again when it
  // changes.
  std::vector<std::string> includersOf(const std::string& path) {
    const std::lock_guard lock(filesMutex_);
    const auto found = includers_.find(path);
    if (found == includers_.end()) return {};
    return {found->second.begin(), found->second.end()};
  }

  // Reads a source again, from its open text or the disk, with the include
  // files as they are now.
  void reindex(const std::string& path) {
    std::optional<std::string> text;
    bool open = false;
    {
      const std::lock_guard lock(filesMutex_);
      const auto found = files_.find(path);
      if (found == files_.end()) return;
      open = found->second.open;
      if (open) text = found->second.text;
    }
    if (!open) text = readFile(path);
    if (!text) return;
    FileIndex index = indexSource(*text, runOptions_, path, includeText());
    const std::lock_guard lock(filesMutex_);
    const auto found = files_.find(path);
    if (found == files_.end()) return;
    if (!open) found->second.take(std::move(*text), false);
    setIndex(path, found->second, std::move(index));
  }

  // The used units that no source of the workspace is, read from the unit
  // path as the batch run reads them, and the units they use in turn, so
  // that a name can lead into them.
  // May run on the last indexing thread and the main one at once; options
  // are the run's the index was begun with.
  // Answers how many it read.
  std::size_t readLibraryUnits(const RunOptions& options) {
    std::size_t read = 0;
    if (options.unitPaths.empty()) return read;
    for (;;) {
      std::vector<std::string> wanted;
      const units::UnitFinder* finder = nullptr;
      {
        const std::lock_guard lock(filesMutex_);
        if (!unitFinder_) unitFinder_.emplace(std::span<const std::string>(), options.unitPaths);
        finder = &*unitFinder_;
        refreshLinks();
        for (const auto& [path, file] : files_) {
          for (const std::string& unit : file.index.uses) {
            if (!units_.contains(unit) && unitsSought_.insert(unit).second) wanted.push_back(unit);
          }
        }
      }
      if (wanted.empty() || stopping_) return read;
      for (const std::string& unit : wanted) {
        const std::string path = finder->find(unit, {}, {});
        if (path.empty() || stopping_) continue;
        {
          const std::lock_guard lock(filesMutex_);
          if (files_.contains(path)) continue;
        }
        std::optional<std::string> text = readFile(path);
        if (!text) continue;
        FileIndex index = indexSource(*text, options, path, includeText());
        const std::lock_guard lock(filesMutex_);
        SourceFile& file = files_[path];
        if (file.open) continue;
        file.library = true;
        file.take(std::move(*text), false);
        setIndex(path, file, std::move(index));
        ++read;
      }
    }
  }

  // ---- documents ----

  // The path of a document the client names, which must be open or in the
  // workspace.
  std::string documentPath(const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const std::optional<std::string> path = pathOfUri(uri);
    if (!path) throw Refusal{InvalidParams, "not a file URI: " + uri};
    {
      const std::lock_guard lock(filesMutex_);
      const auto found = files_.find(*path);
      if (found != files_.end() && found->second.open) return *path;
    }
    if (root_.empty() || !isWithin(*path, root_)) {
      throw Refusal{InvalidParams, *path + " is outside the workspace"};
    }
    return *path;
  }

  void storeText(const std::string& path, std::string text, bool open) {
    FileIndex index = indexSource(text, runOptions_, path, includeText());
    {
      const std::lock_guard lock(filesMutex_);
      SourceFile& file = files_[path];
      file.take(std::move(text), open);
      setIndex(path, file, std::move(index));
    }
    // An include file is read as its sources read it: they are read again,
    // and say what is wrong in it.
    const std::vector<std::string> includers = includersOf(path);
    for (const std::string& includer : includers) {
      reindex(includer);
      publishDiagnostics(includer);
    }
    if (!coveredNow(path)) publishDiagnostics(path);
    if (indexComplete()) readLibraryUnits(runOptions_);
  }

  // The diagnostics of a source and of each include file it reads, each
  // under its own file.
  void publishDiagnostics(const std::string& path) {
    std::vector<std::pair<std::string, json>> published;
    {
      const std::lock_guard lock(filesMutex_);
      const auto found = files_.find(path);
      if (found == files_.end()) return;
      const FileIndex& index = found->second.index;
      for (std::size_t i = 0; i < index.files.size(); ++i) {
        published.emplace_back(i == 0 ? path : index.files[i], json::array());
      }
      for (const Diagnostic& diagnostic : index.diagnostics) {
        if (diagnostic.file >= published.size()) continue;
        auto& [where, diagnostics] = published[diagnostic.file];
        diagnostics.push_back(
            {{"range", range(where, diagnostic.line, diagnostic.column, diagnostic.length)},
             {"severity", 2},
             {"source", "kelda"},
             {"message", diagnostic.message}});
      }
    }
    for (auto& [where, diagnostics] : published) {
      output_.send({{"jsonrpc", "2.0"},
                    {"method", "textDocument/publishDiagnostics"},
                    {"params", {{"uri", uriOfPath(where)}, {"diagnostics", diagnostics}}}});
    }
  }

  void didOpen(const json& params) {
    const json& document = params.at("textDocument");
    const std::optional<std::string> path = pathOfUri(document.at("uri").get<std::string>());
    if (!path) return;
    storeText(*path, document.at("text").get<std::string>(), true);
  }

  void didChange(const json& params) {
    const std::optional<std::string> path =
        pathOfUri(params.at("textDocument").at("uri").get<std::string>());
    if (!path) return;
    std::string text;
    {
      const std::lock_guard lock(filesMutex_);
      const auto found = files_.find(*path);
      if (found == files_.end() || !found->second.open) return;
      text = found->second.text;
    }
    for (const json& change : params.at("contentChanges")) {
      if (!change.contains("range")) {
        text = change.at("text").get<std::string>();
        continue;
      }
      const LineMap lines(text);
      const json& range = change["range"];
      const auto at = [&](const json& position) {
        return lines.offset(text, position.at("line").get<std::size_t>(),
                            position.at("character").get<std::size_t>());
      };
      const std::size_t start = at(range.at("start"));
      const std::size_t end = std::max(start, at(range.at("end")));
      text.replace(start, end - start, change.at("text").get<std::string>());
    }
    storeText(*path, std::move(text), true);
  }

  void didSave(const json& params) {
    if (!params.contains("text")) return;
    const std::optional<std::string> path =
        pathOfUri(params.at("textDocument").at("uri").get<std::string>());
    if (path) storeText(*path, params["text"].get<std::string>(), true);
  }

  void didClose(const json& params) {
    const std::optional<std::string> path =
        pathOfUri(params.at("textDocument").at("uri").get<std::string>());
    if (!path) return;
    // The file on the disk stands again, if it is one of the workspace or
    // a used unit of the unit path.
    bool library = false;
    {
      const std::lock_guard lock(filesMutex_);
      const auto found = files_.find(*path);
      library = found != files_.end() && found->second.library;
    }
    std::optional<std::string> text;
    if (library || (!root_.empty() && isWithin(*path, root_))) text = readFile(*path);
    if (text) {
      storeText(*path, std::move(*text), false);
    } else {
      {
        const std::lock_guard lock(filesMutex_);
        dropFile(*path);
      }
      for (const std::string& includer : includersOf(*path)) reindex(includer);
    }
    output_.send({{"jsonrpc", "2.0"},
                  {"method", "textDocument/publishDiagnostics"},
                  {"params", {{"uri", uriOfPath(*path)}, {"diagnostics", json::array()}}}});
  }

  void didChangeWatchedFiles(const json& params) {
    for (const json& change : params.at("changes")) {
      const std::optional<std::string> path = pathOfUri(change.at("uri").get<std::string>());
      if (!path || root_.empty() || !isWithin(*path, root_)) continue;
      {
        const std::lock_guard lock(filesMutex_);
        const auto found = files_.find(*path);
        if (found != files_.end() && found->second.open) continue;
      }
      // An include file changed on the disk: the sources that read it.
      const std::vector<std::string> includers = includersOf(*path);
      for (const std::string& includer : includers) reindex(includer);
      if (coveredNow(*path)) continue;
      std::optional<std::string> text;
      if (change.value("type", 0) != 3) text = readFile(*path);
      if (text) {
        FileIndex index = indexSource(*text, runOptions_, *path, includeText());
        const std::lock_guard lock(filesMutex_);
        SourceFile& file = files_[*path];
        file.take(std::move(*text), false);
        setIndex(*path, file, std::move(index));
      } else {
        const std::lock_guard lock(filesMutex_);
        dropFile(*path);
      }
    }
  }

  void didChangeConfiguration(const json& params) {
    json settings = params.value("settings", json::object());
    if (settings.is_object() && settings.contains("kelda")) settings = settings["kelda"];
    clientSettings_ = settings;
    const Settings before = settings_;
    loadSettings();
    if (settings_ == before) return;
    // Everything is read again under the new settings; open documents too.
    stopIndexing();
    std::vector<std::pair<std::string, std::string>> open;
    {
      const std::lock_guard lock(filesMutex_);
      for (auto& [path, file] : files_) {
        if (file.open) open.emplace_back(path, file.text);
      }
      files_.clear();
      includers_.clear();
      includeTexts_.clear();
      unitsSought_.clear();
      unitFinder_.reset();
      linksStale_ = true;
    }
    for (auto& [path, text] : open) storeText(path, std::move(text), true);
    startIndexing();
  }

  // ---- lookups; the caller holds filesMutex_ ----

  // The kept text of the file at the path: a source's own, or an include
  // file's, read once when it holds a byte beyond ASCII.
  TextRef textOf(const std::string& path) {
    const auto file = files_.find(path);
    if (file != files_.end()) {
      if (!file->second.textKept) return {};
      return {&file->second.text, &file->second.lines};
    }
    auto [kept, added] = includeTexts_.try_emplace(path);
    if (added) {
      std::optional<std::string> text = readFile(path);
      if (text && std::any_of(text->begin(), text->end(),
                              [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        kept->second.text = std::move(*text);
        kept->second.lines = LineMap(kept->second.text);
      }
    }
    if (kept->second.text.empty()) return {};
    return {&kept->second.text, &kept->second.lines};
  }

  json position(const std::string& path, LineNumber line, std::uint32_t column) {
    const std::size_t lineIndex = line == 0 ? 0 : static_cast<std::size_t>(line - 1);
    const TextRef text = textOf(path);
    // Without its text the file is ASCII: a byte is a character.
    if (text.text == nullptr) {
      return {{"line", lineIndex}, {"character", column == 0 ? 0 : column - 1}};
    }
    const std::string_view shown = text.lines->line(*text.text, lineIndex);
    return {{"line", lineIndex}, {"character", utf16Units(shown, column == 0 ? 0 : column - 1)}};
  }
  json range(const std::string& path, LineNumber line, std::uint32_t column, std::uint32_t length) {
    return {{"start", position(path, line, column)},
            {"end", position(path, line, column + length)}};
  }
  json location(const std::string& path, LineNumber line, std::uint32_t column,
                std::uint32_t length) {
    return {{"uri", uriOfPath(path)}, {"range", range(path, line, column, length)}};
  }

  // A line of the file (0-based), from its kept text or the disk.
  std::string lineOf(const std::string& path, std::size_t lineIndex) {
    if (const TextRef text = textOf(path); text.text != nullptr) {
      return std::string(text.lines->line(*text.text, lineIndex));
    }
    const std::optional<std::string> text = readFile(path);
    if (!text) return {};
    return std::string(LineMap(*text).line(*text, lineIndex));
  }

  // The path of a file of a source's index.
  static const std::string& pathIn(const std::string& holder, const FileIndex& index,
                                   std::size_t number) {
    return number == 0 || number >= index.files.size() ? holder : index.files[number];
  }

  const SourceFile& fileAt(const std::string& path) {
    const auto found = files_.find(path);
    if (found != files_.end()) return found->second;
    // A workspace file the index has not read yet is read now; the open
    // include files' texts wait for the lock held, so the disk's stand.
    std::optional<std::string> text = readFile(path);
    if (!text) throw Refusal{RequestFailed, path + ": cannot be read"};
    SourceFile& file = files_[path];
    FileIndex index = indexSource(*text, runOptions_, path);
    file.take(std::move(*text), false);
    setIndex(path, file, std::move(index));
    return file;
  }

  // Where the document's names are: in a source that includes it, else in
  // its own index.
  View viewOf(const std::string& path) {
    if (const auto found = includers_.find(path); found != includers_.end() && covered(path)) {
      for (const std::string& holder : found->second) {
        const SourceFile& file = files_.at(holder);
        const int number = file.index.fileNumber(path);
        if (number > 0) return {holder, &file, static_cast<std::size_t>(number)};
      }
    }
    return {path, &fileAt(path), 0};
  }

  // The occurrence under a protocol position of the view's document, or -1.
  int occurrenceAt(const View& view, const json& params) {
    const json& where = params.at("position");
    const std::size_t lineIndex = where.at("line").get<std::size_t>();
    const std::size_t character = where.at("character").get<std::size_t>();
    const std::string& path = pathIn(view.holder, view.file->index, view.number);
    const TextRef text = textOf(path);
    const std::size_t column =
        text.text != nullptr ? bytesOfUnits(text.lines->line(*text.text, lineIndex), character) + 1
                             : character + 1;
    const auto& occurrences = view.file->index.occurrences;
    const auto [from, to] = view.file->index.occurrencesOf(view.number);
    const LineNumber line = static_cast<LineNumber>(lineIndex + 1);
    const auto end = occurrences.begin() + static_cast<std::ptrdiff_t>(to);
    const auto first = std::lower_bound(
        occurrences.begin() + static_cast<std::ptrdiff_t>(from), end, line,
        [](const Occurrence& occurrence, LineNumber value) { return occurrence.line < value; });
    for (auto it = first; it != end && it->line == line; ++it) {
      // The position may stand just after the name, as a cursor does.
      if (column >= it->column && column <= it->column + it->length) {
        return static_cast<int>(it - occurrences.begin());
      }
    }
    return -1;
  }

  // Exported entities of every source by name, for names the source does
  // not declare.
  void refreshLinks() {
    if (!linksStale_) return;
    exported_.clear();
    units_.clear();
    for (const auto& [path, file] : files_) {
      if (covered(path)) continue;
      for (std::size_t i = 0; i < file.index.entities.size(); ++i) {
        const Entity& entity = file.index.entities[i];
        if (entity.exported) {
          exported_[file.index.keys[entity.name]].push_back({path, static_cast<int>(i)});
        }
      }
      if (!file.index.unitName.empty()) units_[file.index.unitName].push_back(path);
    }
    linksStale_ = false;
  }

  // What the occurrence denotes: an entity of its own source, or one exported
  // by a unit the source uses when the name is not the source's own (placed
  // outside it by the resolver, or not declared in it at all); nothing when
  // that is not one entity.
  std::optional<Target> targetOf(const std::string& path, const SourceFile& file,
                                 const Occurrence& occurrence) {
    if (occurrence.entity >= 0) return Target{path, occurrence.entity};
    const std::string& key = file.index.keys[occurrence.name];
    if (file.index.resolved) {
      if (occurrence.entity != External) return std::nullopt;
    } else {
      for (const Entity& entity : file.index.entities) {
        if (entity.name == occurrence.name) return std::nullopt;
      }
    }
    refreshLinks();
    const auto found = exported_.find(key);
    if (found == exported_.end()) return std::nullopt;
    std::optional<Target> only;
    for (const Target& candidate : found->second) {
      const FileIndex& other = files_.at(candidate.path).index;
      const bool used = std::find(file.index.uses.begin(), file.index.uses.end(), other.unitName) !=
                        file.index.uses.end();
      if (!used || occurrence.member) continue;
      if (only) return std::nullopt;
      only = candidate;
    }
    return only;
  }

  const Entity& entityOf(const Target& target) const {
    return files_.at(target.path).index.entities[static_cast<std::size_t>(target.entity)];
  }
  // The file, line and column where the target's name is declared.
  Place placeOf(const Target& target) const {
    const FileIndex& index = files_.at(target.path).index;
    const Entity& entity = index.entities[static_cast<std::size_t>(target.entity)];
    return {pathIn(target.path, index, entity.file), entity.line, entity.column};
  }
  bool denotes(const std::string& path, const SourceFile& file, const Occurrence& occurrence,
               const Place& declared) {
    const std::optional<Target> target = targetOf(path, file, occurrence);
    return target && placeOf(*target) == declared;
  }

  // Every occurrence of the name in the sources and the include files they
  // read, in path and source order: visit(holder, its file, the occurrence's
  // own path, occurrence). An include file read by two sources is visited
  // in each.
  template <typename Visit>
  void eachOccurrenceNamed(const std::string& key, Visit visit) {
    for (auto& [path, file] : files_) {
      if (covered(path)) continue;
      const int name = file.index.findKey(key);
      if (name < 0) continue;
      for (std::size_t number = 0; number < file.index.files.size(); ++number) {
        const std::string& where = pathIn(path, file.index, number);
        const auto [from, to] = file.index.occurrencesOf(number);
        for (std::size_t i = from; i < to; ++i) {
          const Occurrence& occurrence = file.index.occurrences[i];
          if (occurrence.name == static_cast<std::uint32_t>(name)) {
            visit(path, file, where, occurrence);
          }
        }
      }
    }
  }

  std::string note() const {
    if (indexComplete()) return {};
    return " (the index is not complete: " + std::to_string(done_.load()) + " of " +
           std::to_string(total_) + " files read)";
  }

  // ---- requests ----

  json definition(const json& params) {
    const std::string path = documentPath(params);
    const std::lock_guard lock(filesMutex_);
    const View view = viewOf(path);
    const int at = occurrenceAt(view, params);
    if (at < 0) return nullptr;
    const std::optional<Target> target = targetOf(
        view.holder, *view.file, view.file->index.occurrences[static_cast<std::size_t>(at)]);
    if (!target) return nullptr;
    const Place declared = placeOf(*target);
    return location(declared.path, declared.line, declared.column, entityOf(*target).length);
  }

  json references(const json& params) {
    const std::string path = documentPath(params);
    const bool includeDeclaration = params.value("/context/includeDeclaration"_json_pointer, true);
    const std::lock_guard lock(filesMutex_);
    const View view = viewOf(path);
    const int at = occurrenceAt(view, params);
    if (at < 0) return json::array();
    const Occurrence& occurrence = view.file->index.occurrences[static_cast<std::size_t>(at)];
    const std::optional<Target> target = targetOf(view.holder, *view.file, occurrence);
    const std::optional<Place> declared =
        target ? std::optional<Place>(placeOf(*target)) : std::nullopt;
    const std::string key = view.file->index.keys[occurrence.name];
    json result = json::array();
    std::set<Place> seen;
    // A name the index cannot tie to one declaration is found by its spelling.
    eachOccurrenceNamed(key, [&](const std::string& holder, const SourceFile& other,
                                 const std::string& where, const Occurrence& candidate) {
      if (declared && !denotes(holder, other, candidate, *declared)) return;
      const bool declaring = candidate.role == Role::Declaration;
      if (declaring && !includeDeclaration) return;
      if (!seen.insert({where, candidate.line, candidate.column}).second) return;
      result.push_back(location(where, candidate.line, candidate.column, candidate.length));
    });
    return result;
  }

  json highlights(const json& params) {
    const std::string path = documentPath(params);
    const std::lock_guard lock(filesMutex_);
    const View view = viewOf(path);
    const int at = occurrenceAt(view, params);
    if (at < 0) return json::array();
    const FileIndex& index = view.file->index;
    const Occurrence& occurrence = index.occurrences[static_cast<std::size_t>(at)];
    const std::optional<Target> target = targetOf(view.holder, *view.file, occurrence);
    const std::optional<Place> declared =
        target ? std::optional<Place>(placeOf(*target)) : std::nullopt;
    json result = json::array();
    const auto [from, to] = index.occurrencesOf(view.number);
    const Occurrence* last = nullptr;
    for (std::size_t i = from; i < to; ++i) {
      const Occurrence& candidate = index.occurrences[i];
      if (candidate.name != occurrence.name) continue;
      if (declared && !denotes(view.holder, *view.file, candidate, *declared)) continue;
      // A file read twice holds its names twice, one after the other.
      if (last != nullptr && last->line == candidate.line && last->column == candidate.column) {
        continue;
      }
      last = &candidate;
      // Text for a declaration, Read 2, Write 3.
      const int kind = candidate.role == Role::Write ? 3 : candidate.role == Role::Read ? 2 : 1;
      result.push_back({{"range", range(path, candidate.line, candidate.column, candidate.length)},
                        {"kind", kind}});
    }
    return result;
  }

  json documentSymbols(const json& params) {
    const std::string path = documentPath(params);
    const std::lock_guard lock(filesMutex_);
    const View view = viewOf(path);
    const FileIndex& index = view.file->index;
    const auto& entities = index.entities;
    std::vector<std::vector<std::size_t>> children(entities.size());
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < entities.size(); ++i) {
      if (entities[i].kind == EntityKind::Parameter || entities[i].file != view.number) continue;
      const int parent = entities[i].parent;
      if (parent >= 0 && entities[static_cast<std::size_t>(parent)].file == view.number) {
        children[static_cast<std::size_t>(parent)].push_back(i);
      } else {
        roots.push_back(i);
      }
    }
    // A parent may come after its child (a type is declared where its
    // definition ends), so the tree is built from the roots down.
    const auto symbolOf = [&](auto& self, std::size_t i) -> json {
      const Entity& entity = entities[i];
      const json where = range(path, entity.line, entity.column, entity.length);
      json symbol = {{"name", index.spelling(entity)},
                     {"detail", symbolKind(index, entity)},
                     {"kind", protocolKind(index, entity)},
                     {"range", where},
                     {"selectionRange", where}};
      json nested = json::array();
      for (std::size_t child : children[i]) nested.push_back(self(self, child));
      if (!nested.empty()) symbol["children"] = std::move(nested);
      return symbol;
    };
    json result = json::array();
    for (std::size_t i : roots) result.push_back(symbolOf(symbolOf, i));
    return result;
  }

  json workspaceSymbols(const json& params) {
    std::string query = params.at("query").get<std::string>();
    for (char& c : query) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const auto fuzzy = [&](std::string_view key) {
      std::size_t at = 0;
      for (const char c : key) {
        if (at < query.size() && c == query[at]) ++at;
      }
      return at == query.size();
    };
    const std::lock_guard lock(filesMutex_);
    json prefixed = json::array();
    json others = json::array();
    constexpr std::size_t Limit = 500;
    std::set<Place> included;  // an include file's names, once however often read
    for (const auto& [path, file] : files_) {
      // The project's symbols: not those of the unit path's units.
      if (file.library || covered(path)) continue;
      for (const Entity& entity : file.index.entities) {
        if (entity.kind == EntityKind::Parameter) continue;
        const std::string& key = file.index.keys[entity.name];
        const bool prefix = key.starts_with(query);
        if (!prefix && !fuzzy(key)) continue;
        const std::string& where = pathIn(path, file.index, entity.file);
        if (entity.file != 0 && !included.insert({where, entity.line, entity.column}).second) {
          continue;
        }
        json& into = prefix ? prefixed : others;
        if (prefixed.size() + others.size() >= Limit) break;
        json symbol = {{"name", file.index.spelling(entity)},
                       {"kind", protocolKind(file.index, entity)},
                       {"location", location(where, entity.line, entity.column, entity.length)}};
        if (entity.parent >= 0) {
          symbol["containerName"] =
              file.index.spelling(file.index.entities[static_cast<std::size_t>(entity.parent)]);
        }
        into.push_back(std::move(symbol));
      }
    }
    for (json& symbol : others) prefixed.push_back(std::move(symbol));
    return prefixed;
  }

  std::string qualifiedName(const FileIndex& index, int entity) const {
    std::string name(index.spelling(index.entities[static_cast<std::size_t>(entity)]));
    int parent = index.entities[static_cast<std::size_t>(entity)].parent;
    while (parent >= 0) {
      const Entity& outer = index.entities[static_cast<std::size_t>(parent)];
      if (outer.kind == EntityKind::Program || outer.kind == EntityKind::Unit) break;
      name = std::string(index.spelling(outer)) + "." + name;
      parent = outer.parent;
    }
    return name;
  }

  json hover(const json& params) {
    const std::string path = documentPath(params);
    const std::lock_guard lock(filesMutex_);
    const View view = viewOf(path);
    const int at = occurrenceAt(view, params);
    if (at < 0) return nullptr;
    const Occurrence& occurrence = view.file->index.occurrences[static_cast<std::size_t>(at)];
    const std::optional<Target> target = targetOf(view.holder, *view.file, occurrence);
    std::string text;
    if (!target) {
      text = "`" + view.file->index.keys[occurrence.name] +
             "`: no declaration KELDA can tie it to" + note();
    } else {
      const FileIndex& home = files_.at(target->path).index;
      const Entity& entity = entityOf(*target);
      const Place declared = placeOf(*target);
      text = "(" + std::string(symbolKind(home, entity)) + ") **" +
             qualifiedName(home, target->entity) + "**, declared on line " +
             std::to_string(entity.line);
      if (declared.path != path) {
        text += " of " + std::filesystem::path(declared.path).filename().string();
      }
      text += note();
      const std::string line = lineOf(declared.path, static_cast<std::size_t>(entity.line - 1));
      text += "\n\n```pascal\n" + line.substr(0, 200) + "\n```";
    }
    return {{"contents", {{"kind", "markdown"}, {"value", text}}},
            {"range", range(path, occurrence.line, occurrence.column, occurrence.length)}};
  }

  // The target of a rename, or a refusal saying why there is none.
  Target renameTarget(const View& view, int at) {
    if (at < 0) throw Refusal{RequestFailed, "no name at this position"};
    const Occurrence& occurrence = view.file->index.occurrences[static_cast<std::size_t>(at)];
    const std::string key = view.file->index.keys[occurrence.name];
    const std::optional<Target> target = targetOf(view.holder, *view.file, occurrence);
    if (!target) {
      throw Refusal{RequestFailed, key +
                                       " cannot be renamed: KELDA cannot tell which declaration "
                                       "it names"};
    }
    if (!indexComplete()) {
      throw Refusal{RequestFailed, key + " cannot be renamed yet: the index is not complete"};
    }
    // A rename never leaves code half renamed: every occurrence of the
    // spelling must be tied to a declaration, and what it changes must lie in
    // the workspace.
    const Place declared = placeOf(*target);
    std::string unresolved;
    std::string outside;
    eachOccurrenceNamed(key, [&](const std::string& holder, const SourceFile& other,
                                 const std::string& where, const Occurrence& candidate) {
      const std::optional<Target> denoted = targetOf(holder, other, candidate);
      if (unresolved.empty() && !denoted) {
        unresolved = std::filesystem::path(where).filename().string() + ":" +
                     std::to_string(candidate.line) + ":" + std::to_string(candidate.column);
      }
      if (outside.empty() && denoted && placeOf(*denoted) == declared && !inWorkspace(where)) {
        outside = where;
      }
    });
    if (!unresolved.empty()) {
      throw Refusal{RequestFailed, key + " cannot be renamed: KELDA cannot tell what " + key +
                                       " at " + unresolved + " names"};
    }
    if (!outside.empty()) {
      throw Refusal{RequestFailed, key + " cannot be renamed: it occurs in " + outside +
                                       ", outside the workspace"};
    }
    return *target;
  }

  bool inWorkspace(const std::string& path) const {
    if (root_.empty() || !isWithin(path, root_)) return false;
    const auto found = files_.find(path);
    return found == files_.end() || !found->second.library;
  }

  json prepareRename(const json& params) {
    const std::string path = documentPath(params);
    const std::lock_guard lock(filesMutex_);
    const View view = viewOf(path);
    const int at = occurrenceAt(view, params);
    renameTarget(view, at);
    const Occurrence& occurrence = view.file->index.occurrences[static_cast<std::size_t>(at)];
    // A file reread from the disk may have changed since it was indexed.
    const std::string line = lineOf(path, static_cast<std::size_t>(occurrence.line - 1));
    const std::size_t from = std::min<std::size_t>(occurrence.column - 1, line.size());
    return {{"range", range(path, occurrence.line, occurrence.column, occurrence.length)},
            {"placeholder", line.substr(from, occurrence.length)}};
  }

  json rename(const json& params) {
    const std::string path = documentPath(params);
    const std::string newName = params.at("newName").get<std::string>();
    if (!isIdentifier(newName)) throw Refusal{InvalidParams, newName + " is not a Pascal name"};
    const std::lock_guard lock(filesMutex_);
    const View view = viewOf(path);
    const int at = occurrenceAt(view, params);
    const Place declared = placeOf(renameTarget(view, at));
    const std::string key =
        view.file->index.keys[view.file->index.occurrences[static_cast<std::size_t>(at)].name];
    json changes = json::object();
    // An include file read twice is changed once.
    std::set<Place> seen;
    eachOccurrenceNamed(key, [&](const std::string& holder, const SourceFile& other,
                                 const std::string& where, const Occurrence& candidate) {
      if (!denotes(holder, other, candidate, declared)) return;
      if (!seen.insert({where, candidate.line, candidate.column}).second) return;
      changes[uriOfPath(where)].push_back(
          {{"range", range(where, candidate.line, candidate.column, candidate.length)},
           {"newText", newName}});
    });
    return {{"changes", changes}};
  }

  int input_;
  Output output_;
  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<std::optional<json>> queue_;
  std::set<std::string> cancelled_;
  std::atomic<bool> inputEnded_ = false;
  bool readerLeft_ = false;

  std::atomic<bool> initialized_ = false;
  bool shutdown_ = false;
  bool progress_ = false;
  std::string root_;
  json initializationOptions_ = json::object();
  json clientSettings_ = json::object();
  Settings settings_;
  RunOptions runOptions_;  // the run each source is indexed with, from settings_

  std::mutex filesMutex_;
  std::map<std::string, SourceFile> files_;
  bool linksStale_ = true;
  std::unordered_map<std::string, std::vector<Target>> exported_;
  std::unordered_map<std::string, std::vector<std::string>> units_;
  // The sources that read each include file, by the include file's path.
  std::map<std::string, std::set<std::string>> includers_;
  // Include files' texts where they hold bytes beyond ASCII (empty: none).
  std::map<std::string, IncludeText> includeTexts_;
  // The used units looked for on the unit path, found or not.
  std::set<std::string> unitsSought_;
  std::optional<units::UnitFinder> unitFinder_;

  std::vector<std::thread> indexers_;
  std::atomic<bool> stopping_ = false;
  std::atomic<std::size_t> done_ = 0;
  std::size_t total_ = 0;
  int generation_ = 0;
};

}  // namespace

int runLanguageServer(int input, int output) {
  // A server whose reader still waits on the input must outlive this call.
  auto server = std::make_unique<Server>(input, output);
  const int status = server->run();
  // Its detached reader still holds it, and the process ends with both.
  if (server->readerLeft()) static_cast<void>(server.release());
  return status;
}

}  // namespace kelda::server
