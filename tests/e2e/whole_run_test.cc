// The forms that make one output of a whole run, through the real program:
// --find against grep, the tags files read back by readtags and vim, the
// stream of documents and the index against the per-file documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process_run.h"

namespace kelda::e2e {
namespace {

// Two units and a program without comments or strings, so that a name's
// every occurrence is a word grep finds too.
const char* const UnitA =
    "unit Alpha;\n"
    "interface\n"
    "var Counter: integer;\n"
    "procedure Bump(By: integer);\n"
    "implementation\n"
    "procedure Bump(By: integer);\n"
    "begin counter := COUNTER + by end;\n"
    "end.\n";
const char* const UnitB =
    "unit Beta;\r\n"
    "interface\r\n"
    "uses Alpha;\r\n"
    "function Twice(X: integer): integer;\r\n"
    "implementation\r\n"
    "function Twice(X: integer): integer;\r\n"
    "begin Bump(x); Twice := Counter * 2; counter := x end;\r\n"
    "end.\r\n";
const char* const Program =
    "program Main;\n"
    "uses Alpha, Beta;\n"
    "var Path: integer;\n"
    "begin\n"
    "  Path := Twice(Counter); Bump(Path)\n"
    "end.\n";

struct Tree {
  ScratchDir dir;
  Tree() {
    std::filesystem::create_directory(dir / "src");
    dir.write("src/alpha.pas", UnitA);
    dir.write("src/beta.pas", UnitB);
    dir.write("src/main.pas", Program);
  }
  ProcessResult run(std::vector<std::string> arguments) const {
    ProcessRequest request;
    request.arguments = std::move(arguments);
    request.directory = dir.path();
    return runProcess(request);
  }
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// --find's lines as grep -o writes its matches ("path:line:word"), each
// checked to quote its file's line.
std::vector<std::string> asGrepMatches(const ScratchDir& dir, const std::string& found,
                                       const std::string& name) {
  std::vector<std::string> matches;
  for (const std::string& line : linesOf(found)) {
    const std::size_t second = line.find(':', line.find(':') + 1);
    const std::size_t third = line.find(':', second + 1);
    const std::size_t column = std::stoul(line.substr(second + 1, third - second - 1));
    const std::string text = line.substr(third + 2);
    matches.push_back(line.substr(0, second + 1) + text.substr(column - 1, name.size()));
    EXPECT_EQ(text, linesOf(dir.read(line.substr(
                        0, line.find(':'))))[std::stoul(line.substr(line.find(':') + 1)) - 1]);
  }
  return matches;
}

std::vector<std::string> grepMatches(const ScratchDir& dir, const std::string& arguments) {
  ProcessRequest grep;
  grep.binary = "/bin/sh";
  grep.arguments = {"-c", "grep -now " + arguments};
  grep.directory = dir.path();
  return linesOf(runProcess(grep).output);
}

TEST(Find, EveryOccurrenceAsGrepFindsEachWord) {
  const Tree tree;
  for (const char* name : {"counter", "BUMP", "x", "Path"}) {
    const ProcessResult kelda = tree.run({"-d", "fpc", "-j", "2", "--find", name, "src"});
    ASSERT_EQ(kelda.exitStatus, 0) << name << kelda.describe();
    // grep -o tells each match with its line; kelda adds the column and the
    // line's text.
    EXPECT_EQ(asGrepMatches(tree.dir, kelda.output, name),
              grepMatches(tree.dir, std::string("-ri ") + name + " src | sort -s -t: -k1,1 -k2,2n"))
        << name;
  }
}

TEST(Find, StatusAsGrepTellsIt) {
  const Tree tree;
  const ProcessResult several = tree.run({"--find", "twice", "--find=Path", "src"});
  EXPECT_EQ(several.exitStatus, 0) << several.describe();
  EXPECT_EQ(linesOf(several.output).size(), 7u);
  const ProcessResult none = tree.run({"--find", "Nowhere", "src"});
  EXPECT_EQ(none.exitStatus, 1) << none.describe();
  EXPECT_EQ(none.output, "");
  const ProcessResult missing = tree.run({"--find", "Counter", "src", "absent.pas"});
  EXPECT_EQ(missing.exitStatus, 2) << missing.describe();
  EXPECT_NE(missing.output.find("src/alpha.pas:3:5: var Counter: integer;"), std::string::npos);
  EXPECT_NE(missing.errors.find("kelda: absent.pas: cannot open"), std::string::npos);
  const ProcessResult refused = tree.run({"--find", "x", "--index", "src"});
  EXPECT_EQ(refused.exitStatus, 2) << refused.describe();
}

// Without warnings to tell, a file whose bytes cannot hold the name is not
// scanned; the answer is the one of the run that scans every file.
TEST(Find, FilesPassedOverChangeNothing) {
  Tree tree;
  tree.dir.write("src/include.pas", "program I;\n{$I part.inc}\nbegin end.\n");
  tree.dir.write("src/part.inc", "var Needle: integer;\n");
  tree.dir.write("src/hidden.pas",
                 "program H;\n{$IFDEF NEVER} var needle: integer; {$ENDIF}\n"
                 "var Needles: integer;\nbegin needles := 1 end.\n");
  tree.dir.write("src/none.pas", "program N;\n{$I-}{$ENDIF}\nbegin end.\n");
  tree.dir.write("src/cased.pas", "program C;\nvar nEEDLE: integer;\nbegin NeedLE := 2 end.\n");
  // The name only in a file an include file includes, found without its
  // extension; a directive of the other comment; one over two lines; a loop.
  std::filesystem::create_directory(tree.dir / "src/inc");
  tree.dir.write("src/nested.pas", "program Nested;\n(*$I inc/outer.inc*)\nbegin end.\n");
  tree.dir.write("src/inc/outer.inc", "{ $I decoy.inc } {$I inner}\n");
  tree.dir.write("src/inc/inner.inc", "var NEEDLE: integer;\n");
  tree.dir.write("src/split.pas", "program Split;\n{$I\n split.inc}\nbegin end.\n");
  tree.dir.write("src/split.inc", "var Needle: integer;\n");
  tree.dir.write("src/loop.pas", "program Loop;\n{$I loop.inc}\nbegin end.\n");
  tree.dir.write("src/loop.inc", "{$I loop.inc}\n");
  for (const char* name : {"needle", "Counter", "Nowhere"}) {
    const ProcessResult scanned = tree.run({"-d", "fpc", "--find", name, "src"});
    const ProcessResult skipping =
        tree.run({"-d", "fpc", "-j", "3", "--no-warnings", "--find", name, "src"});
    EXPECT_EQ(skipping.output, scanned.output) << name;
    EXPECT_EQ(skipping.exitStatus, scanned.exitStatus) << name << skipping.describe();
    EXPECT_EQ(skipping.errors, "") << name;
    // The warnings are told when asked for, of files without the name too.
    EXPECT_NE(scanned.errors.find("src/none.pas:2:"), std::string::npos) << scanned.describe();
  }
  const ProcessResult found = tree.run({"-d", "fpc", "--no-warnings", "--find", "needle", "src"});
  EXPECT_NE(found.output.find("src/cased.pas:3:7: begin NeedLE := 2 end.\n"), std::string::npos)
      << found.describe();
  EXPECT_EQ(found.output.find("src/hidden.pas"), std::string::npos) << found.output;
}

TEST(Tags, ReadBackByReadtagsAndVim) {
  const Tree tree;
  const ProcessResult made = tree.run({"-q", "-d", "fpc", "--format=ctags", "src"});
  ASSERT_EQ(made.exitStatus, 0) << made.describe();
  ASSERT_TRUE(tree.dir.exists("tags"));

  ProcessRequest readtags;
  readtags.binary = "/usr/bin/readtags";
  readtags.directory = tree.dir.path();
  readtags.arguments = {"-t", "tags", "-e", "-n", "-i", "twice"};
  const ProcessResult found = runProcess(readtags);
  ASSERT_EQ(found.exitStatus, 0) << found.describe();
  EXPECT_EQ(found.output,
            "Twice\tsrc/beta.pas\t/^function Twice(X: integer): integer;$/;\"\tkind:f\tline:4\t"
            "signature:(X: integer)\n"
            "Twice\tsrc/main.pas\t/^  Path := Twice(Counter); Bump(Path)$/;\"\tkind:n\tline:5\n");
  readtags.arguments = {"-t", "tags", "-e", "-n", "Bump"};
  EXPECT_NE(runProcess(readtags).output.find("kind:p\tline:4\tsignature:(By: integer)"),
            std::string::npos);
  // A name of each file that holds it, found by binary search.
  readtags.arguments = {"-t", "tags", "Counter"};
  EXPECT_EQ(linesOf(runProcess(readtags).output).size(), 3u);

  // vim jumps to the tag's line by its pattern.
  ProcessRequest vim;
  vim.binary = "/usr/bin/vim";
  vim.directory = tree.dir.path();
  vim.arguments = {"-es",          "-u",
                   "NONE",         "-N",
                   "+tag Counter", "+call writefile([expand('%') . ':' . line('.')], 'jump')",
                   "+qa!"};
  const ProcessResult jumped = runProcess(vim);
  EXPECT_EQ(tree.dir.read("jump"), "src/alpha.pas:3\n") << jumped.describe();
}

TEST(Tags, PathsAreRelativeToTheTagsFile) {
  const Tree tree;
  const ProcessResult made = tree.run({"-q", "--format=ctags", "-O", "src", "src/main.pas"});
  ASSERT_EQ(made.exitStatus, 0) << made.describe();
  EXPECT_NE(
      tree.dir.read("src/tags").find("Main\tmain.pas\t/^program Main;$/;\"\tkind:n\tline:1\n"),
      std::string::npos);

  const ProcessResult emacs = tree.run({"-q", "--format=etags", "src/beta.pas"});
  ASSERT_EQ(emacs.exitStatus, 0) << emacs.describe();
  const std::string etags = tree.dir.read("TAGS");
  ASSERT_TRUE(etags.starts_with("\f\nsrc/beta.pas,")) << etags;
  // The offset is that of the line's first byte, counting the CR LF ends.
  EXPECT_NE(etags.find("function Twice\x7fTwice\x01"
                       "4,36\n"),
            std::string::npos)
      << etags;
}

TEST(Stream, OneDocumentALineAsEachFileAlone) {
  const Tree tree;
  const ProcessResult stream = tree.run({"-q", "--format=jsonl", "src"});
  ASSERT_EQ(stream.exitStatus, 0) << stream.describe();
  const std::vector<std::string> lines = linesOf(stream.output);
  ASSERT_EQ(lines.size(), 3u);
  const char* const files[] = {"src/alpha.pas", "src/beta.pas", "src/main.pas"};
  for (std::size_t i = 0; i < 3; ++i) {
    const ProcessResult alone = tree.run({"-q", "--format=json", "-o", "-", files[i]});
    nlohmann::json ours = nlohmann::json::parse(lines[i]);
    nlohmann::json theirs = nlohmann::json::parse(alone.output);
    ours.erase("generated");
    theirs.erase("generated");
    EXPECT_EQ(ours, theirs) << files[i];
  }
}

TEST(Index, TextAndJsonAgreeWithTheFilesLists) {
  const Tree tree;
  const ProcessResult json = tree.run({"-q", "--index", "--format=json", "-j", "3", "src"});
  ASSERT_EQ(json.exitStatus, 0) << json.describe();
  const nlohmann::json index = nlohmann::json::parse(tree.dir.read("index.json"));
  ASSERT_EQ(index["files"].size(), 3u);
  // Each file's own document, name by name: the index holds the same lines.
  for (const auto& file : index["files"]) {
    const std::string path = file["path"];
    const nlohmann::json alone =
        nlohmann::json::parse(tree.run({"-q", "--format=json", "-o", "-", path}).output);
    for (const auto& symbol : alone["symbols"]) {
      std::set<long> lines;
      for (const auto& name : index["names"]) {
        if (name["key"] != symbol["key"]) continue;
        for (const auto& site : name["occurrences"]) {
          if (site["file"] == path) lines.insert(site["line"].get<long>());
        }
      }
      const std::set<long> expected(symbol["lines"].begin(), symbol["lines"].end());
      EXPECT_EQ(lines, expected) << path << " " << symbol["key"];
    }
  }

  const ProcessResult text = tree.run({"--index", "-o", "-", "src"});
  ASSERT_EQ(text.exitStatus, 0) << text.describe();
  EXPECT_NE(text.output.find("Counter\n"
                             "  src/alpha.pas ---    3    7\n"
                             "  src/beta.pas ----    7\n"
                             "  src/main.pas ----    5\n"),
            std::string::npos)
      << text.output;
  EXPECT_NE(text.errors.find("kelda: 3 files, "), std::string::npos);
}

// A unit whose scan warns twice: a stray {$ENDIF} and a comment left open.
const char* const Warned =
    "unit Warned;\n"
    "interface\n"
    "var Counter: integer;\n"
    "{$ENDIF}\n"
    "implementation\n"
    "end. { left open\n";

TEST(Warnings, ToStandardErrorInEveryFormAndIntoTheDocuments) {
  const Tree tree;
  tree.dir.write("src/warned.pas", Warned);
  const std::string first = "kelda: src/warned.pas:4: {$ENDIF} without {$IF}\n";
  const std::string second =
      "kelda: src/warned.pas:6: comment not closed before the end of the file\n";
  const std::vector<std::vector<std::string>> forms = {
      {"--find", "counter"},         {"--format=jsonl"},
      {"--format=ctags", "-o", "-"}, {"--format=etags", "-o", "-"},
      {"--index", "-o", "-"},        {"--index", "--format=json", "-o", "-"}};
  for (const std::vector<std::string>& form : forms) {
    std::vector<std::string> arguments = form;
    arguments.insert(arguments.end(), {"-q", "-d", "fpc", "-j", "2", "src"});
    const ProcessResult quiet = tree.run(arguments);
    EXPECT_EQ(quiet.exitStatus, 0) << form[0] << quiet.describe();
    // Kept by -q, in the order of the scan, and only once.
    EXPECT_EQ(quiet.errors, first + second) << form[0];
    arguments.push_back("--no-warnings");
    EXPECT_EQ(tree.run(arguments).errors, "") << form[0];
  }

  // The stream's document carries them as the file's own document does.
  const nlohmann::json alone = nlohmann::json::parse(
      tree.run({"-q", "--no-warnings", "-d", "fpc", "--format=json", "-o", "-", "src/warned.pas"})
          .output);
  ASSERT_EQ(alone["warnings"].size(), 2u);
  const std::vector<std::string> stream =
      linesOf(tree.run({"-q", "--no-warnings", "-d", "fpc", "--format=jsonl", "src"}).output);
  ASSERT_EQ(stream.size(), 4u);
  EXPECT_EQ(nlohmann::json::parse(stream[3])["warnings"], alone["warnings"]);
  EXPECT_FALSE(nlohmann::json::parse(stream[0]).contains("warnings"));

  const nlohmann::json index = nlohmann::json::parse(
      tree.run({"-q", "--no-warnings", "-d", "fpc", "--index", "--format=json", "-o", "-", "src"})
          .output);
  EXPECT_EQ(index["warnings"], alone["warnings"]);
}

TEST(StandardInput, ReadAsAFileByEveryForm) {
  const Tree tree;
  auto fromInput = [&](std::vector<std::string> arguments) {
    ProcessRequest request;
    request.arguments = std::move(arguments);
    request.directory = tree.dir.path();
    request.input = Program;
    return runProcess(request);
  };
  const ProcessResult found = fromInput({"--find", "path", "-"});
  ASSERT_EQ(found.exitStatus, 0) << found.describe();
  EXPECT_EQ(found.output,
            "-:3:5: var Path: integer;\n"
            "-:5:3:   Path := Twice(Counter); Bump(Path)\n"
            "-:5:32:   Path := Twice(Counter); Bump(Path)\n");

  // The tags quote its lines, read only once.
  const ProcessResult tags = fromInput({"-q", "--format=ctags", "-o", "-", "-"});
  ASSERT_EQ(tags.exitStatus, 0) << tags.describe();
  EXPECT_NE(tags.output.find("Path\t-\t/^var Path: integer;$/;\"\tkind:n\tline:3\n"),
            std::string::npos)
      << tags.output;

  // Beside other files, in its place among them.
  const ProcessResult stream = fromInput({"-q", "--format=jsonl", "src/alpha.pas", "-"});
  ASSERT_EQ(stream.exitStatus, 0) << stream.describe();
  const std::vector<std::string> lines = linesOf(stream.output);
  ASSERT_EQ(lines.size(), 2u);
  nlohmann::json ours = nlohmann::json::parse(lines[1]);
  nlohmann::json theirs =
      nlohmann::json::parse(fromInput({"-q", "--format=json", "-o", "-", "-"}).output);
  ours.erase("generated");
  theirs.erase("generated");
  EXPECT_EQ(ours, theirs);
}

// A class with a field and a unit variable of one name, for names resolved.
const char* const Gamma =
    "unit Gamma;\n"
    "interface\n"
    "type\n"
    "  TFoo = class\n"
    "    Count: integer;\n"
    "    procedure Bump(By: integer);\n"
    "  end;\n"
    "var Count: integer;\n"
    "implementation\n"
    "procedure TFoo.Bump(By: integer);\n"
    "begin Count := Count + By; Bump(1) end;\n"
    "begin Count := 2 end.\n";

TEST(Resolved, FindTakesAQualifiedNameAndRoles) {
  const Tree tree;
  tree.dir.write("src/gamma.pas", Gamma);
  struct Case {
    std::vector<std::string> asked;
    std::string lines;  // path:line:column of each line printed
  };
  const std::vector<Case> cases = {
      // The field, not the unit's variable of the same name.
      {{"--find", "tfoo.count"}, "src/gamma.pas:5:5 src/gamma.pas:11:7 src/gamma.pas:11:16 "},
      {{"--find", "Count", "--role=write"}, "src/gamma.pas:11:7 src/gamma.pas:12:7 "},
      // A body's heading declares too.
      {{"--find", "bump", "--role", "declaration"}, "src/gamma.pas:6:15 src/gamma.pas:10:16 "},
      {{"--find", "bump", "--role=call", "--role=write"}, "src/gamma.pas:11:28 "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"-q", "-d", "fpc", "--resolve"};
    arguments.insert(arguments.end(), c.asked.begin(), c.asked.end());
    arguments.push_back("src/gamma.pas");
    const ProcessResult found = tree.run(arguments);
    ASSERT_EQ(found.exitStatus, 0) << c.asked[1] << found.describe();
    std::string places;
    for (const std::string& line : linesOf(found.output)) {
      places += line.substr(0, line.find(": ")) + " ";
    }
    EXPECT_EQ(places, c.lines) << c.asked[1];
  }
  const ProcessResult unresolved = tree.run({"--find", "count", "--role=write", "src"});
  EXPECT_EQ(unresolved.exitStatus, 2) << unresolved.describe();
  EXPECT_NE(unresolved.errors.find("--role"), std::string::npos);
  const ProcessResult unknown = tree.run({"--resolve", "--find", "count", "--role=use", "src"});
  EXPECT_EQ(unknown.exitStatus, 2) << unknown.describe();
}

TEST(Resolved, TagsForEachDeclarationWithItsKindAndScope) {
  const Tree tree;
  tree.dir.write("src/gamma.pas", Gamma);
  const ProcessResult made = tree.run({"-q", "-d", "fpc", "--resolve", "--format=ctags", "src"});
  ASSERT_EQ(made.exitStatus, 0) << made.describe();
  ProcessRequest readtags;
  readtags.binary = "/usr/bin/readtags";
  readtags.directory = tree.dir.path();
  readtags.arguments = {"-t", "tags", "-e", "-n", "Count"};
  EXPECT_EQ(runProcess(readtags).output,
            "Count\tsrc/gamma.pas\t/^    Count: integer;$/;\"\tkind:w\tline:5\tclass:TFoo\n"
            "Count\tsrc/gamma.pas\t/^var Count: integer;$/;\"\tkind:v\tline:8\tunit:Gamma\n");
  readtags.arguments = {"-t", "tags", "-e", "-n", "Bump"};
  EXPECT_EQ(runProcess(readtags).output,
            "Bump\tsrc/alpha.pas\t/^procedure Bump(By: integer);$/;\"\tkind:p\tline:4\tunit:Alpha\t"
            "signature:(By: integer)\n"
            "Bump\tsrc/gamma.pas\t/^    procedure Bump(By: integer);$/;\"\tkind:m\tline:6\t"
            "class:TFoo\tsignature:(By: integer)\n");
  // A type's tag stands on its name; a unit a uses clause names has none
  // there, and a parameter none at all.
  readtags.arguments = {"-t", "tags", "-e", "-n", "TFoo"};
  EXPECT_NE(runProcess(readtags).output.find("/^  TFoo = class$/;\"\tkind:t\tline:4\tunit:Gamma"),
            std::string::npos);
  readtags.arguments = {"-t", "tags", "Alpha"};
  EXPECT_EQ(linesOf(runProcess(readtags).output).size(), 1u);
  readtags.arguments = {"-t", "tags", "By"};
  EXPECT_EQ(runProcess(readtags).output, "");
}

TEST(Resolved, IndexListsEachEntityOnceWithItsMarksAndRoles) {
  const Tree tree;
  tree.dir.write("src/gamma.pas", Gamma);
  const ProcessResult text =
      tree.run({"-q", "-d", "fpc", "--resolve", "--index", "-o", "-", "src"});
  ASSERT_EQ(text.exitStatus, 0) << text.describe();
  // The field and the unit's variable of one spelling are two entities.
  for (const char* entity : {"variable Count\n  src/gamma.pas ---    8*   12=\n",
                             "field TFoo.Count\n  src/gamma.pas ---    5*   11=\n",
                             // Named by two files' uses clauses, once.
                             "unit Alpha\n  src/alpha.pas ---    1*\n  src/beta.pas ----    3*\n"
                             "  src/main.pas ----    2*\n",
                             // Tied across files to its declaration in another.
                             "procedure Bump\n  src/alpha.pas ---    4*    6*\n"
                             "  src/beta.pas ----    7\n  src/main.pas ----    5\n"}) {
    EXPECT_NE(text.output.find(entity), std::string::npos) << entity << text.output;
  }
  EXPECT_NE(text.output.find("function Twice\n  src/beta.pas ----    4*    6*    7=\n"),
            std::string::npos);

  // A unit none of the files is, told once.
  const ProcessResult lone = tree.run({"-d", "fpc", "--resolve", "--find", "Bump", "src/beta.pas"});
  EXPECT_EQ(lone.exitStatus, 0) << lone.describe();
  EXPECT_EQ(lone.errors, "kelda: unit alpha not found on the unit path\n");

  // Each entity's occurrences, with their roles, as the file's own document
  // gives them.
  const nlohmann::json index = nlohmann::json::parse(
      tree.run({"-q", "-d", "fpc", "--resolve", "--index", "--format=json", "-o", "-", "src"})
          .output);
  const nlohmann::json alone = nlohmann::json::parse(
      tree.run({"-q", "-d", "fpc", "--resolve", "--format=json", "-o", "-", "src/gamma.pas"})
          .output);
  for (const char* qualified : {"TFoo.Count", "Count", "TFoo.Bump"}) {
    nlohmann::json expected = nlohmann::json::array();
    for (const auto& entity : alone["entities"]) {
      if (entity.value("qualified_name", "") != qualified) continue;
      for (auto site : entity["occurrences"]) {
        site["file"] = "src/gamma.pas";
        expected.push_back(site);
      }
    }
    nlohmann::json ours;
    for (const auto& entity : index["entities"]) {
      if (entity["name"] == qualified) ours = entity["occurrences"];
    }
    EXPECT_FALSE(expected.empty()) << qualified;
    EXPECT_EQ(ours, expected) << qualified;
  }
}

// A program and a unit that both include one file: the whole run reads it
// as each of them does, and lists it once. The program only calls Bump; the
// unit, later in the run, declares it.
struct IncludedTree {
  ScratchDir dir;
  IncludedTree() {
    std::filesystem::create_directory(dir / "src");
    dir.write("src/app.pas",
              "program App;\n"
              "{$I shared.inc}\n"
              "begin\n"
              "  Shared := 1; Bump\n"
              "end.\n");
    dir.write("src/lib.pas",
              "unit Lib;\n"
              "interface\n"
              "{$I shared.inc}\n"
              "procedure Bump;\n"
              "implementation\n"
              "procedure Bump; begin Shared := 2 end;\n"
              "end.\n");
    dir.write("src/shared.inc", "var Shared: integer;\n");
  }
  std::string output(std::vector<std::string> arguments) const {
    ProcessRequest request;
    arguments.insert(arguments.begin(), {"-q", "-d", "fpc"});
    request.arguments = std::move(arguments);
    request.directory = dir.path();
    const ProcessResult result = runProcess(request);
    EXPECT_EQ(result.exitStatus, 0) << result.describe();
    return result.output;
  }
};

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(WholeRunIncludes, FindGivesTheIncludeFilesLinesOnce) {
  const IncludedTree tree;
  const std::string both =
      "src/app.pas:4:3:   Shared := 1; Bump\n"
      "src/shared.inc:1:5: var Shared: integer;\n"
      "src/lib.pas:6:23: procedure Bump; begin Shared := 2 end;\n";
  EXPECT_EQ(tree.output({"--find", "shared", "-j", "2", "src"}), both);
  EXPECT_EQ(tree.output({"--resolve", "--find", "Shared", "src"}), both);
  EXPECT_EQ(tree.output({"--find", "shared", "--no-includes", "src"}),
            "src/app.pas:4:3:   Shared := 1; Bump\n"
            "src/lib.pas:6:23: procedure Bump; begin Shared := 2 end;\n");
}

// A file read twice, given again or included by another source of the run,
// still has each of its lines once, as grep gives them over each file once
// (case-sensitive, to pass over the include directives' "shared").
TEST(WholeRunIncludes, FindGivesALineOnceThoughItsFileIsReadAgain) {
  const IncludedTree tree;
  const std::vector<std::string> expected =
      grepMatches(tree.dir, "Shared src/app.pas src/shared.inc src/lib.pas");
  ASSERT_EQ(expected.size(), 3u);
  for (const bool resolve : {false, true}) {
    std::vector<std::string> arguments = {"--find",      "shared",      "-j",
                                          "2",           "src/app.pas", "src/shared.inc",
                                          "src/app.pas", "src/lib.pas", "src/lib.pas"};
    if (resolve) arguments.emplace_back("--resolve");
    const std::string found = tree.output(arguments);
    EXPECT_EQ(asGrepMatches(tree.dir, found, "Shared"), expected) << resolve << "\n" << found;
  }
}

TEST(WholeRunIncludes, TagsPointIntoTheIncludeFileOnce) {
  const IncludedTree tree;
  const std::string tags = tree.output({"--format=ctags", "-o", "-", "src"});
  EXPECT_EQ(countOf(tags, "Shared\tsrc/shared.inc\t/^var Shared: integer;$/;\"\tkind:n\tline:1\n"),
            1u)
      << tags;
  const std::string resolved = tree.output({"--resolve", "--format=ctags", "-o", "-", "src"});
  EXPECT_EQ(countOf(resolved, "Shared\tsrc/shared.inc\t/^var Shared: integer;$/;\"\tkind:v"), 1u)
      << resolved;
  const std::string emacs = tree.output({"--format=etags", "-o", "-", "src"});
  EXPECT_EQ(countOf(emacs, "\f\nsrc/shared.inc,"), 1u) << emacs;
  EXPECT_NE(emacs.find("var Shared\x7fShared\x01"
                       "1,0\n"),
            std::string::npos)
      << emacs;
}

TEST(WholeRunIncludes, TheIndexListsTheIncludeFileOnceUnderEachName) {
  const IncludedTree tree;
  const std::string text = tree.output({"--index", "-o", "-", "src"});
  EXPECT_NE(text.find("KELDA Cross Reference Index: 2 files\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Shared\n"
                      "  src/app.pas     4\n"
                      "  src/shared.inc --    1\n"
                      "  src/lib.pas     6\n"),
            std::string::npos)
      << text;
  const std::string resolved = tree.output({"--resolve", "--index", "-o", "-", "src"});
  EXPECT_NE(resolved.find("variable Shared\n"
                          "  src/app.pas     4=\n"
                          "  src/shared.inc --    1*\n"
                          "  src/lib.pas     6=\n"),
            std::string::npos)
      << resolved;

  const nlohmann::json index =
      nlohmann::json::parse(tree.output({"--index", "--format=json", "-o", "-", "src"}));
  EXPECT_EQ(index["files"][1], nlohmann::json::parse(R"({"path": "src/shared.inc", "lines": 1,
                                                         "unrecorded": 0,
                                                         "included_by": "src/app.pas"})"));
  for (const auto& name : index["names"]) {
    if (name["key"] == "SHARED") {
      EXPECT_EQ(name["occurrences"][1],
                nlohmann::json::parse(R"({"file": "src/shared.inc", "line": 1, "column": 5})"));
      EXPECT_EQ(name["occurrences"].size(), 3u);
    }
    // The program only calls it; the unit that declares it says what it is.
    if (name["key"] == "BUMP") {
      EXPECT_EQ(name["list"], "routines");
    }
  }
  const nlohmann::json entities = nlohmann::json::parse(
      tree.output({"--resolve", "--index", "--format=json", "-o", "-", "src"}))["entities"];
  for (const auto& entity : entities) {
    if (entity["name"] != "Shared") continue;
    EXPECT_EQ(entity["occurrences"][1], nlohmann::json::parse(R"({"file": "src/shared.inc",
                  "line": 1, "column": 5, "role": "declaration"})"));
    EXPECT_EQ(entity["occurrences"].size(), 3u);
  }
}

// The JSON index's files say which the run read only as include files, and
// the source that read each first.
TEST(WholeRunIncludes, TheJsonIndexMarksTheIncludeFiles) {
  const IncludedTree tree;
  const struct {
    std::vector<std::string> sources;
    std::vector<std::string> includers;  // by file of the index; "" for a source
  } cases[] = {
      {{"src/lib.pas", "src/app.pas"}, {"", "src/lib.pas", ""}},
      {{"src/app.pas", "src/app.pas"}, {"", "src/app.pas"}},
      // Given as a source too, it is one.
      {{"src/app.pas", "src/shared.inc"}, {"", ""}},
      {{"src/shared.inc", "src/app.pas"}, {"", ""}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--index", "--format=json", "-o", "-"};
    arguments.insert(arguments.end(), c.sources.begin(), c.sources.end());
    const nlohmann::json files = nlohmann::json::parse(tree.output(arguments))["files"];
    std::vector<std::string> includers;
    for (const auto& file : files) includers.push_back(file.value("included_by", ""));
    EXPECT_EQ(includers, c.includers) << files;
  }
  for (const bool resolve : {false, true}) {
    std::vector<std::string> arguments = {"--index", "--format=json", "-o", "-", "src"};
    if (resolve) arguments.emplace_back("--resolve");
    EXPECT_EQ(nlohmann::json::parse(tree.output(arguments))["files"][1]["included_by"],
              "src/app.pas");
  }
}

TEST(WholeRunIncludes, StreamAndSiteFollowThem) {
  const IncludedTree tree;
  const std::vector<std::string> lines =
      linesOf(tree.output({"--format=jsonl", "-o", "-", "src/app.pas"}));
  ASSERT_EQ(lines.size(), 1u);
  nlohmann::json ours = nlohmann::json::parse(lines[0]);
  nlohmann::json alone =
      nlohmann::json::parse(tree.output({"--format=json", "-o", "-", "src/app.pas"}));
  ours.erase("generated");
  alone.erase("generated");
  EXPECT_EQ(ours, alone);
  EXPECT_NE(lines[0].find("\"included\": [{\"file\": \"src/shared.inc\""), std::string::npos);

  std::filesystem::create_directory(tree.dir / "out");
  tree.output({"--index", "--format=html", "-O", "out", "src"});
  // The include file has no page: its lines are those the program's page shows.
  const std::string names = tree.dir.read("out/index-names.js");
  EXPECT_NE(
      names.find("{\"path\": \"src/shared.inc\", \"page\": \"src/app.html\", \"id\": \"F1\"}"),
      std::string::npos)
      << names;
  EXPECT_NE(tree.dir.read("out/src/app.html").find("id=\"F1L1\""), std::string::npos);
  EXPECT_FALSE(tree.dir.exists("out/src/shared.html"));
  EXPECT_EQ(tree.dir.read("out/index.html").find("shared.inc"), std::string::npos);
}

TEST(WholeRunIncludes, TheResolvedSiteListsEntitiesWithTheirKinds) {
  const IncludedTree tree;
  std::filesystem::create_directory(tree.dir / "out");
  tree.output({"--resolve", "--index", "--format=html", "-O", "out", "src"});
  const std::string names = tree.dir.read("out/index-names.js");
  // The program's Bump is tied to nothing (it uses no unit), the unit's is
  // its procedure: two entries of one spelling, each with its kind.
  EXPECT_NE(names.find("keys:\"APP-01A BUMP-01K BUMP-01W INTEGER-01W LIB-01B SHARED-01H\""),
            std::string::npos)
      << names;
  EXPECT_NE(names.find("lists:\"ACBBDv\""), std::string::npos) << names;
  EXPECT_NE(names.find("A:\"program\",B:\"unresolved or external\",C:\"procedure\",D:\"unit\"}"),
            std::string::npos)
      << names;
}

// Three programs read one include file, the first and the last under the
// same conditional outcome and the middle one under the other: the run
// holds the first reading once, and still lists what the other compiles.
// Units with entities enough for the resolved index to be sorted and
// written by ranges: every unit's variables of the same spellings (one
// group each across the files) and the first unit's, used in all the others.
TEST(Resolved, IndexOfManyEntitiesIsTheSameOnOneThreadAsOnMany) {
  const ScratchDir dir;
  std::filesystem::create_directory(dir / "src");
  constexpr int Names = 3000;
  std::string first = "unit U0;\ninterface\nvar\n";
  for (int n = 0; n < Names; ++n) first += "  Common" + std::to_string(n) + ": integer;\n";
  dir.write("src/u0.pas", first + "implementation\nend.\n");
  for (int u = 1; u <= 3; ++u) {
    std::string unit = "unit U" + std::to_string(u) + ";\ninterface\nuses U0;\nvar\n";
    for (int n = 0; n < Names; ++n) unit += "  Own" + std::to_string(n) + ": integer;\n";
    unit += "implementation\nbegin\n";
    for (int n = u; n < Names; n += u) {
      unit += "  Own" + std::to_string(n) + " := Common" + std::to_string(n) + ";\n";
    }
    dir.write("src/u" + std::to_string(u) + ".pas", unit + "end.\n");
  }
  const auto index = [&](const char* jobs, bool crlf) {
    ProcessRequest request;
    request.arguments = {"-q", "-d", "fpc", "--resolve", "--index", "-j", jobs, "-o", "-"};
    if (crlf) request.arguments.emplace_back("--crlf");
    request.arguments.emplace_back("src");
    request.directory = dir.path();
    const ProcessResult result = runProcess(request);
    EXPECT_EQ(result.exitStatus, 0) << result.describe();
    return result.output;
  };
  for (const bool crlf : {false, true}) {
    const std::string one = index("1", crlf);
    std::string groups =
        "variable Common6\n  src/u0.pas -   10*\n  src/u1.pas - 3012\n  src/u2.pas - 3009\n"
        "  src/u3.pas - 3008\nvariable Common60\n";
    std::string own = "variable Own6\n  src/u1.pas -   11* 3012=\n  src/u2.pas -   11* 3009=\n";
    if (crlf) {
      for (std::string* text : {&groups, &own}) {
        for (std::size_t at = 0; (at = text->find('\n', at)) != std::string::npos; at += 2) {
          text->insert(at, "\r");
        }
      }
    }
    ASSERT_NE(one.find(groups), std::string::npos) << one.substr(0, 2000);
    ASSERT_NE(one.find(own), std::string::npos) << one.substr(0, 2000);
    EXPECT_EQ(index("4", crlf), one);
    EXPECT_EQ(index("15", crlf), one);
  }
}

TEST(WholeRunIncludes, AFileReadUnderTwoOutcomesGivesBoth) {
  const ScratchDir dir;
  std::filesystem::create_directory(dir / "src");
  dir.write("src/a.pas", "program A;\n{$DEFINE WIDE}\n{$I cond.inc}\nbegin Wide := 1 end.\n");
  dir.write("src/b.pas", "program B;\n{$I cond.inc}\nbegin Narrow := 2 end.\n");
  dir.write("src/c.pas", "program C;\n{$DEFINE WIDE}\n{$I cond.inc}\nbegin Wide := 3 end.\n");
  dir.write("src/cond.inc",
            "{$IFDEF WIDE}\nvar Wide: integer;\n{$ELSE}\nvar Narrow: integer;\n{$ENDIF}\n");
  const auto output = [&](std::vector<std::string> arguments) {
    ProcessRequest request;
    arguments.insert(arguments.begin(), {"-q", "-d", "fpc"});
    arguments.push_back("src");
    request.arguments = std::move(arguments);
    request.directory = dir.path();
    const ProcessResult result = runProcess(request);
    EXPECT_EQ(result.exitStatus, 0) << result.describe();
    return result.output;
  };
  for (const char* jobs : {"1", "3"}) {
    const std::string text = output({"-j", jobs, "--index", "-o", "-"});
    EXPECT_NE(text.find("Narrow\n"
                        "  src/cond.inc ----    4\n"
                        "  src/b.pas --    3\n"
                        "Wide\n"
                        "  src/a.pas --    4\n"
                        "  src/cond.inc ----    2\n"
                        "  src/c.pas --    4\n"),
              std::string::npos)
        << text;
    const std::string resolved = output({"-j", jobs, "--resolve", "--index", "-o", "-"});
    EXPECT_NE(resolved.find("variable Narrow\n"
                            "  src/cond.inc ----    4*\n"
                            "  src/b.pas --    3=\n"
                            "variable Wide\n"
                            "  src/a.pas --    4=\n"
                            "  src/cond.inc ----    2*\n"
                            "  src/c.pas --    4=\n"),
              std::string::npos)
        << resolved;
    // A tag of the include file has the scope of the first program that reads it so.
    const std::string tags = output({"-j", jobs, "--resolve", "--format=ctags", "-o", "-"});
    EXPECT_NE(tags.find("Narrow\tsrc/cond.inc\t/^var Narrow: integer;$/;\"\tkind:v\tline:4"
                        "\tprogram:B\n"),
              std::string::npos)
        << tags;
    EXPECT_NE(tags.find("Wide\tsrc/cond.inc\t/^var Wide: integer;$/;\"\tkind:v\tline:2"
                        "\tprogram:A\n"),
              std::string::npos)
        << tags;
    EXPECT_EQ(countOf(tags, "Wide\tsrc/cond.inc"), 1u) << tags;
    // The site's entry of Narrow: file 1 (cond.inc) line 4, file 2 (b.pas) line 3.
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directory(dir / "out");
    output({"-j", jobs, "--index", "--format=html", "-O", "out"});
    const std::string shard = dir.read("out/index-data/0.js");
    EXPECT_NE(shard.find("\n[1,1,4,2,1,3],\n"), std::string::npos) << shard;
  }
}

// An include file read two ways that gives one name two tags on one line,
// and the same file given as a source: every tag is kept, at any -j.
TEST(WholeRunIncludes, TagsOfOneLineFromTwoReadings) {
  const ScratchDir dir;
  std::filesystem::create_directory(dir / "src");
  dir.write("src/a.pas", "program A;\n{$DEFINE WIDE}\n{$I twin.inc}\nbegin end.\n");
  dir.write("src/b.pas", "program B;\n{$I twin.inc}\nbegin end.\n");
  dir.write("src/twin.inc",
            "{$IFDEF WIDE}procedure Twin(A: integer);{$ELSE}procedure Twin;{$ENDIF} begin end;\n"
            "{$IFDEF WIDE}var Pair: integer;{$ELSE}const Pair = 1;{$ENDIF}\n");
  const auto tags = [&](const char* jobs, const std::vector<std::string>& sources) {
    ProcessRequest request;
    request.arguments = {"-q", "-d", "fpc", "-j", jobs, "--format=ctags", "-o", "-"};
    request.arguments.insert(request.arguments.end(), sources.begin(), sources.end());
    request.directory = dir.path();
    const ProcessResult result = runProcess(request);
    EXPECT_EQ(result.exitStatus, 0) << result.describe();
    return result.output;
  };
  const std::string twin =
      "Twin\tsrc/twin.inc\t/^{$IFDEF WIDE}procedure Twin(A: integer);{$ELSE}procedure Twin;"
      "{$ENDIF} begin end;$/;\"\tkind:p\tline:1";
  const std::string pair = "Pair\tsrc/twin.inc\t";
  const struct {
    std::vector<std::string> sources;
    std::size_t plainTwins;  // without a signature
    std::size_t pairs;
  } cases[] = {
      {{"src"}, 1, 2},
      {{"src", "src/twin.inc"}, 2, 3},
  };
  for (const auto& c : cases) {
    const std::string one = tags("1", c.sources);
    EXPECT_EQ(countOf(one, twin + "\tsignature:(A: integer)\n"), 1u) << one;
    EXPECT_EQ(countOf(one, twin + "\n"), c.plainTwins) << one;
    EXPECT_EQ(countOf(one, pair), c.pairs) << one;
    EXPECT_EQ(tags("3", c.sources), one);
  }
}

// A source whose name is not UTF-8: the index shows it as Latin-1 and gives
// its exact bytes, as a file's own document does.
TEST(Index, APathThatIsNotUtf8HasItsBytesBesideIt) {
  const ScratchDir dir;
  dir.write("caf\xe9.pas", "program P;\nvar X: integer;\nbegin X := 1 end.\n");
  ProcessRequest request;
  request.arguments = {"-q", "--index", "--format=json", "-o", "-", "caf\xe9.pas"};
  request.directory = dir.path();
  const ProcessResult run = runProcess(request);
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const nlohmann::json index = nlohmann::json::parse(run.output);
  EXPECT_EQ(index["files"][0]["path"], "caf\xc3\xa9.pas");
  EXPECT_EQ(index["files"][0]["path_bytes"], "Y2Fm6S5wYXM=");
  EXPECT_EQ(index["names"][0]["occurrences"][0]["file_bytes"], "Y2Fm6S5wYXM=");
}

}  // namespace
}  // namespace kelda::e2e
