// Whole runs of one file in each form, with the options that shape the text
// listing given as the command line and KELDA.DAT give them.
#include "driver/file_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "options/configuration_file.h"
#include "options/option_words.h"
#include "report/forms_rig.h"
#include "support/temp_dir.h"

namespace kelda {
namespace {

const StartStamp Stamp{"12-24-2026", "12:00"};

// A fixed moment for the page and the document, so that two runs compare.
class FixedEpoch {
 public:
  FixedEpoch() {
    if (const char* old = std::getenv("SOURCE_DATE_EPOCH")) saved_ = old;
    setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
  }
  ~FixedEpoch() {
    if (saved_.empty()) {
      unsetenv("SOURCE_DATE_EPOCH");
    } else {
      setenv("SOURCE_DATE_EPOCH", saved_.c_str(), 1);
    }
  }

 private:
  std::string saved_;
};

enum class WordsFrom { CommandLine, ConfigurationFile };

// The listing of payroll.pas in the form, with the option words applied as
// the source of words applies them.
std::string listingOf(const test::TempDir& dir, OutputFormat format, const std::string& words,
                      WordsFrom from) {
  RunOptions options;
  options.dialect = Dialect::TP;
  if (from == WordsFrom::CommandLine) {
    std::string text = words;
    EXPECT_TRUE(applyOptionWords(options, text));
  } else {
    dir.write("KELDA.DAT", words + "\n");
    FileError error;
    EXPECT_TRUE(readConfigurationFile(options, error));
  }
  options.format = format;
  const WordLists lists = test::shippedWordLists(options.dialect);
  const FileRun run(options, lists, Stamp);
  MemoryConsole console;
  RunObserver observer;
  const RunFiles files{KELDA_SOURCE_DIR "/examples/payroll.pas", "OUT", NameForm::Path,
                       LineEnds::Lf};
  EXPECT_EQ(run.run(files, console, observer).outcome, RunOutcome::Finished);
  return dir.read("OUT");
}

// The JSON document without its moment: equal documents of two runs.
nlohmann::json documentOf(const std::string& text) {
  nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_discarded()) document.erase("generated");
  return document;
}

// Every word that changes the text listing, from either source, leaves the
// JSON document as it is without them, and the page a page that changes only
// with the lists it shows.
TEST(FileRun, WordsThatShapeTheTextLeaveTheOtherFormsWhole) {
  struct Case {
    const char* words;
    bool choosesLists;  // the page shows other lists
  };
  const std::vector<Case> cases = {
      {"/L", false},      {"/B", true},         {"/R", true},
      {"/UNREF", true},   {"/P", false},        {"/W", false},
      {"/LL=100", false}, {"/PL=20 /P", false}, {"/L /B /R /W /P /UNREF /LL=40 /PL=10", true},
  };
  const FixedEpoch epoch;
  const test::TempDir dir;
  const std::string plainText = listingOf(dir, OutputFormat::Text, "", WordsFrom::CommandLine);
  const std::string plainPage = listingOf(dir, OutputFormat::Html, "", WordsFrom::CommandLine);
  const nlohmann::json plainDocument =
      documentOf(listingOf(dir, OutputFormat::Json, "", WordsFrom::CommandLine));
  ASSERT_FALSE(plainDocument.is_discarded());

  for (const Case& c : cases) {
    for (const WordsFrom from : {WordsFrom::CommandLine, WordsFrom::ConfigurationFile}) {
      SCOPED_TRACE(std::string(c.words) +
                   (from == WordsFrom::CommandLine ? " on the command line" : " in KELDA.DAT"));
      const std::string text = listingOf(dir, OutputFormat::Text, c.words, from);
      EXPECT_NE(text, plainText);
      EXPECT_EQ(text, listingOf(dir, OutputFormat::Text, c.words, WordsFrom::CommandLine));

      const std::string page = listingOf(dir, OutputFormat::Html, c.words, from);
      EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
      EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
      EXPECT_EQ(page.find_first_of("\f\r"), std::string::npos);
      EXPECT_EQ(page == plainPage, !c.choosesLists);

      const nlohmann::json document = documentOf(listingOf(dir, OutputFormat::Json, c.words, from));
      EXPECT_FALSE(document.is_discarded()) << "not JSON";
      EXPECT_TRUE(document == plainDocument) << "the document changed";
    }
  }
}

}  // namespace
}  // namespace kelda
