// Names alike in their first 32 characters, through the real program in every
// form: under -d fpc each is its own name, given whole; under -d ms they are
// one name cut to 32 characters, as ever.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/process_run.h"

namespace kelda::e2e {
namespace {

const char* const Source =
    "unit Creds;\n"
    "interface\n"
    "type\n"
    "  Query_Credentials_Attributes_Fn_W = integer;\n"
    "  Query_Credentials_Attributes_Fn_A = integer;\n"
    "var Which: QUERY_CREDENTIALS_ATTRIBUTES_FN_W;\n"
    "implementation\n"
    "end.\n";
const std::string W = "Query_Credentials_Attributes_Fn_W";
const std::string A = "Query_Credentials_Attributes_Fn_A";

// Writes the source once and then runs the program on it at each call, in the same directory, so a
// file left by a run can be read through dir. A wrong exit status is noted here and the test goes
// on.
struct Creds {
  ScratchDir dir;
  Creds() { dir.write("creds.pas", Source); }
  ProcessResult operator()(std::vector<std::string> arguments) const {
    ProcessRequest request;
    request.arguments = std::move(arguments);
    request.directory = dir.path();
    const ProcessResult result = runProcess(request);
    EXPECT_EQ(result.exitStatus, 0) << result.describe();
    return result;
  }
};

TEST(LongNames, EveryFpcFormGivesEachWholeName) {
  const Creds run;
  const std::string text = run({"-q", "-d", "fpc", "-o", "-", "creds.pas"}).output;
  // Sorted by name, so A comes before W although it is declared later. A name of 33 characters
  // does not fit the 14 columns, so its numbers go on the next row, indented by 14.
  EXPECT_NE(text.find("\n" + A + "\n" + std::string(14, ' ') + "    5\n" + W + "\n" +
                      std::string(14, ' ') + "    4    6\nWhich"),
            std::string::npos)
      << text;

  const nlohmann::json document = nlohmann::json::parse(
      run({"-q", "-d", "fpc", "--format=json", "-o", "-", "creds.pas"}).output);
  std::vector<std::string> names;
  for (const auto& symbol : document["symbols"]) {
    if (symbol["name"].get<std::string>().size() > 32) {
      names.push_back(symbol["name"]);
      // The key is the name in capitals; substr(32) gives its 33rd character, A or W.
      EXPECT_EQ(symbol["key"], "QUERY_CREDENTIALS_ATTRIBUTES_FN_" + names.back().substr(32));
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{A, W}));

  const std::string page = run({"-q", "-d", "fpc", "--format=html", "-o", "-", "creds.pas"}).output;
  // The id is built from the key, while the text shown keeps the declared spelling.
  for (const std::string& name : {A, W}) {
    EXPECT_NE(page.find("<li id=\"n-QUERY_CREDENTIALS_ATTRIBUTES_FN_" + name.substr(32) +
                        "\"><span class=\"name v\">" + name + "</span>"),
              std::string::npos)
        << name;
  }
  EXPECT_NE(page.find("href=\"#n-QUERY_CREDENTIALS_ATTRIBUTES_FN_W\""), std::string::npos);

  EXPECT_EQ(run({"-d", "fpc", "--find", "query_credentials_attributes_fn_w", "creds.pas"}).output,
            "creds.pas:4:3:   " + W + " = integer;\n" +
                "creds.pas:6:12: var Which: QUERY_CREDENTIALS_ATTRIBUTES_FN_W;\n");

  // One source gives one line of output, so it parses as a single document.
  const nlohmann::json streamed =
      nlohmann::json::parse(run({"-q", "-d", "fpc", "--format=jsonl", "creds.pas"}).output);
  EXPECT_EQ(streamed["symbols"], document["symbols"]);

  // Without -o the tags go to a file named tags in the run's directory.
  run({"-q", "-d", "fpc", "--format=ctags", "creds.pas"});
  const std::string tags = run.dir.read("tags");
  for (const std::string& name : {A, W}) {
    EXPECT_NE(tags.find("\n" + name + "\tcreds.pas\t"), std::string::npos) << name << tags;
  }
}

TEST(LongNames, MsKeepsThirtyTwoCharacters) {
  const Creds run;
  const std::string text = run({"-q", "-d", "ms", "-o", "-", "creds.pas"}).output;
  EXPECT_NE(text.find("\nQuery_Credentials_Attributes_Fn_ -    4    5    6\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find(W), std::string::npos);
}

}  // namespace
}  // namespace kelda::e2e
