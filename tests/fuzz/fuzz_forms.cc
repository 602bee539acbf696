// The Unix command line and the three per-file forms on arbitrary bytes. The
// input's first line is a command line of option words (only those that
// shape the lists are kept, so that no run writes anywhere else); the rest is
// the source, prog.pas. The same command line is run in-process once for
// each form: the JSON document must be valid JSON, and the text listing, the
// page and the document must carry the same names on the same lines.
#include <sys/time.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/unix_face.h"
#include "fuzz_support.h"
#include "system/ending_signals.h"

namespace {

using kelda::fuzz::WorkDirectory;
using Entries = std::map<std::string, std::vector<long>>;  // key -> its lines

constexpr std::string_view SourceName = "prog.pas";
constexpr const char* WordListNames[] = {"MSRESERV.DAT", "MSBUILT.DAT",   "TPRESERV.DAT",
                                         "TPBUILT.DAT",  "FPCRESERV.DAT", "FPCBUILT.DAT"};

void check(bool holdsTrue) {
  if (!holdsTrue) __builtin_trap();
}

WorkDirectory& workDirectory() {
  static WorkDirectory* directory = [] {
    auto* made = new WorkDirectory("kelda-fuzz-forms");
    for (const char* name : WordListNames) {
      made->copyIn(std::string(KELDA_DATA_DIR) + "/" + name, name);
    }
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    return made;
  }();
  return *directory;
}

bool digitsOnly(std::string_view text) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether a word of the input's first line is one that only shapes the
// lists: the switches, a dialect, a width or a page length.
bool keptWord(std::string_view word) {
  static constexpr std::string_view Whole[] = {
      "--list",       "--builtins",   "--reserved",   "--unreferenced", "--paged",
      "--wide",       "--crlf",       "-dms",         "-dtp",           "-dfpc",
      "--dialect=ms", "--dialect=tp", "--dialect=fpc"};
  for (std::string_view whole : Whole) {
    if (word == whole) return true;
  }
  for (std::string_view number :
       {std::string_view("--width="), std::string_view("--page-length=")}) {
    if (word.substr(0, number.size()) == number) return digitsOnly(word.substr(number.size()));
  }
  // A bundle of the one-letter switches.
  if (word.size() < 2 || word.size() > 7 || word[0] != '-') return false;
  for (char c : word.substr(1)) {
    if (std::string_view("lbrupw").find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::string readAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int runForm(const std::vector<std::string>& words, std::string_view format,
            const std::string& output) {
  std::vector<std::string> arguments = {"kelda", "-q", "--no-config"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  arguments.push_back("--format=" + std::string(format));
  arguments.push_back("-o");
  arguments.push_back(output);
  arguments.emplace_back(SourceName);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const kelda::StartStamp stamp{"01-02-2024", "12:34"};
  // The face takes the signals that end a run, for the whole process: the
  // fuzzer's own handlers, which keep the input that failed, are given back
  // after it, and the fuzzer's clock (SIGALRM, seen by any thread) is stopped
  // while it runs.
  const std::vector<int> ending = kelda::endingSignals();
  std::vector<struct sigaction> before(ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) sigaction(ending[i], nullptr, &before[i]);
  itimerval clock{};
  const itimerval stopped{};
  setitimer(ITIMER_REAL, &stopped, &clock);
  const int status = kelda::runUnixFace(static_cast<int>(arguments.size()), argv.data(), stamp);
  for (std::size_t i = 0; i < ending.size(); ++i) sigaction(ending[i], &before[i], nullptr);
  setitimer(ITIMER_REAL, &clock, nullptr);
  return status;
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The lists of the text listing: each heading starts with a "Source file:"
// line; a list's entries are a name, its dashes and its lines,
// continued on lines of numbers only.
Entries textEntries(const std::string& listing) {
  Entries entries;
  std::vector<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    std::string kept;
    for (char c : line) {
      if (c != '\r' && c != '\f') kept += c;
    }
    lines.push_back(kept);
  }
  bool inList = false;
  std::vector<long>* current = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("Source file: ", 0) == 0) {
      // The heading runs to its rule of "=", its words wrapped on a narrow
      // line: it names the program listing or a list.
      std::string heading;
      for (++i; i < lines.size() && lines[i].find_first_not_of('=') != std::string::npos; ++i) {
        std::istringstream words(lines[i]);
        for (std::string word; words >> word;) heading += word + " ";
      }
      inList = heading.find("KELDA Program Listing") == std::string::npos;
      continue;
    }
    if (!inList || line.empty() || line.find_first_not_of('=') == std::string::npos) continue;
    std::istringstream words(line);
    std::string word;
    if (line[0] != ' ') {
      words >> word;
      current = &entries[upper(word)];
    }
    check(current != nullptr);
    while (words >> word) {
      if (word.find_first_not_of('-') == std::string::npos) continue;
      check(digitsOnly(word));
      current->push_back(std::stol(word));
    }
  }
  return entries;
}

// The page's entries: <li id="n-KEY"> ... <a href="#LN">N</a> ... </li>.
Entries pageEntries(const std::string& page) {
  Entries entries;
  constexpr std::string_view Open = "<li id=\"n-";
  constexpr std::string_view Line = "href=\"#L";
  for (std::size_t at = page.find(Open); at != std::string::npos; at = page.find(Open, at)) {
    at += Open.size();
    const std::size_t keyEnd = page.find('"', at);
    const std::size_t end = page.find("</li>", at);
    check(keyEnd != std::string::npos && end != std::string::npos);
    // The id spells a byte that is no letter, digit or "_" as "-" and two hex digits.
    std::string key;
    for (std::size_t i = at; i < keyEnd; ++i) {
      if (page[i] == '-') {
        check(i + 2 < keyEnd);
        key += static_cast<char>(std::stoi(page.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        key += page[i];
      }
    }
    std::vector<long>& lines = entries[key];
    for (std::size_t link = page.find(Line, keyEnd); link < end; link = page.find(Line, link)) {
      link += Line.size();
      lines.push_back(std::stol(page.substr(link, page.find('"', link) - link)));
    }
    at = end;
  }
  return entries;
}

// Which lists the text and the page show; the document carries them all,
// each entry marked with its list.
struct Shown {
  bool builtins = false;
  bool reserved = false;
  bool unreferencedOnly = false;
};

Shown shownBy(const std::vector<std::string>& words) {
  Shown shown;
  for (const std::string& word : words) {
    const bool bundle = word.size() >= 2 && word[0] == '-' && word[1] != '-';
    const auto names = [&](char letter, std::string_view name) {
      return word == name || (bundle && word.find(letter) != std::string::npos);
    };
    shown.builtins = shown.builtins || names('b', "--builtins");
    shown.reserved = shown.reserved || names('r', "--reserved");
    shown.unreferencedOnly = shown.unreferencedOnly || names('u', "--unreferenced");
  }
  return shown;
}

// The document's entries that the text and the page show.
Entries jsonEntries(const nlohmann::json& document, const Shown& shown) {
  Entries entries;
  check(document.is_object() && document.contains("symbols"));
  for (const nlohmann::json& symbol : document["symbols"]) {
    const std::string list = symbol.at("list").get<std::string>();
    check(list == "variables" || list == "routines" || list == "builtins" || list == "reserved");
    if ((list == "builtins" && !shown.builtins) || (list == "reserved" && !shown.reserved)) {
      continue;
    }
    std::vector<long> lines = symbol.at("lines").get<std::vector<long>>();
    std::set<long> distinct(lines.begin(), lines.end());
    if (shown.unreferencedOnly && distinct.size() > 1) continue;
    entries[symbol.at("key").get<std::string>()] = std::move(lines);
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WorkDirectory& directory = workDirectory();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view command = input.substr(0, newline);
  const std::string_view source =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  std::vector<std::string> words;
  std::istringstream split{std::string(command)};
  for (std::string word; split >> word;) {
    if (keptWord(word)) words.push_back(word);
  }
  directory.write(std::string(SourceName), source);

  const int textStatus = runForm(words, "text", "out.lst");
  const int pageStatus = runForm(words, "html", "out.html");
  const int jsonStatus = runForm(words, "json", "out.json");
  // The command line is refused, the tables fill or the run fails alike for
  // every form.
  if (textStatus != pageStatus || pageStatus != jsonStatus) {
    std::fprintf(stderr, "exit status: text %d, page %d, JSON %d\n", textStatus, pageStatus,
                 jsonStatus);
    check(false);
  }
  if (jsonStatus == 0) {
    const nlohmann::json document = nlohmann::json::parse(readAll("out.json"), nullptr, false);
    check(!document.is_discarded());
    const Entries fromJson = jsonEntries(document, shownBy(words));
    check(textEntries(readAll("out.lst")) == fromJson);
    check(pageEntries(readAll("out.html")) == fromJson);
  }
  for (const char* name : {"out.lst", "out.html", "out.json"}) directory.remove(name);
  return 0;
}
