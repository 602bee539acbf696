/*
 * Chooses the maker of a run's single output and supplies helpers for such forms. The choice is a
 * table lookup by the form's value, with the table's order checked at compile time. The helpers
 * load a file's text on demand, filter by role, collect output as a string and rewrite paths.
 */
#include "report/whole_run_form.h"

#include <algorithm>
#include <array>

#include "report/find_form.h"
#include "report/json_lines_form.h"
#include "report/run_index.h"
#include "report/site_index.h"
#include "report/tags_form.h"
#include "system/text_output.h"

namespace kelda {

namespace {

using WholeRunMaker = std::unique_ptr<WholeRunForm> (*)(const WholeRunSetting&);

struct WholeRunMakerRow {
  RunForm form;
  WholeRunMaker make;
};

// Beside the option layer's row of each run form, the function that makes it.
constexpr std::array<WholeRunMakerRow, 7> WholeRunMakers = {{
    {RunForm::Find, makeFindForm},
    {RunForm::JsonLines, makeJsonLinesForm},
    {RunForm::Ctags, makeCtagsForm},
    {RunForm::Etags, makeEtagsForm},
    {RunForm::TextIndex, makeTextIndexForm},
    {RunForm::JsonIndex, makeJsonIndexForm},
    {RunForm::SiteIndex, makeSiteIndexForm},
}};

// Sizes are compared first, so the loop's index stays within both tables.
constexpr bool makersFollowTheRows() {
  if (WholeRunMakers.size() != RunFormRows.size()) return false;
  for (std::size_t i = 0; i < WholeRunMakers.size(); ++i) {
    if (WholeRunMakers[i].form != RunFormRows[i].form) return false;
  }
  return true;
}
static_assert(makersFollowTheRows(), "one maker for each row of RunFormRows, in its order");

}  // namespace

std::unique_ptr<WholeRunForm> makeWholeRunForm(const WholeRunSetting& setting) {
  // The form's value is the index, so the enumerators must count from 0 in the order of the rows.
  return WholeRunMakers[static_cast<std::size_t>(setting.form)].make(setting);
}

// Bytes already read are copied into text_ on the first call; otherwise the file is loaded from
// path_. A failed load leaves loaded_ false, so the next call tries again, and `error` is written
// only then.
const SourceText* SourceBytes::text(std::string& error) {
  if (!loaded_ && read_) {
    text_ = SourceText(std::string(*read_));
    loaded_ = true;
  }
  if (!loaded_) {
    std::string reason;
    if (!text_.load(path_, reason)) {
      error = path_ + ": cannot read: " + reason;
      return nullptr;
    }
    loaded_ = true;
  }
  return &text_;
}

bool roleAsked(const std::vector<std::string>& roles, resolve::Role role) {
  if (roles.empty()) return true;
  const resolve::Role named = role == resolve::Role::Definition ? resolve::Role::Declaration : role;
  return std::find(roles.begin(), roles.end(), resolve::roleName(named)) != roles.end();
}

// The sink lives only for this call, so `write` must not keep a reference to it.
std::string collectedText(LineEnds lineEnds, const std::function<void(ListingSink&)>& write,
                          std::string room) {
  TextOutput collected(std::move(room));
  ListingSink sink(collected, lineEnds);
  write(sink);
  (void)sink.finish();
  return collected.take();
}

// Works on the path's text after making it absolute, so links are not followed. With /w current,
// "src/a.pas" seen from /w/out becomes "../src/a.pas".
std::string pathFromDirectory(const std::string& path, const std::filesystem::path& directory) {
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
  if (failure) return path;
  const std::filesystem::path relative =
      absolute.lexically_normal().lexically_relative(directory.lexically_normal());
  // Empty means no relative path exists, as between different roots or when `directory` is itself
  // relative.
  return relative.empty() ? path : relative.string();
}

}  // namespace kelda
