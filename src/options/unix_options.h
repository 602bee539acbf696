#pragma once
// The Unix face's options, one row each: the parser's option array and the
// usage text are both made from these rows, so --help cannot disagree with
// what is parsed. A new option is one row in unix_options.cc.
#include <span>
#include <string>
#include <string_view>

#include "options/unix_command_line.h"

namespace kelda {

enum class OptionArgument {
  None,    // a switch: --quiet
  Text,    // any value: --output=FILE
  Number,  // a whole number from the row's low to high: --width=N
};

// What an option's value is, as given and, for a number, as read.
struct OptionValue {
  std::string_view text;
  long number = 0;
};

// Puts the option into the record; false refuses the command line, with the
// reason in `error`.
using TakeOption = bool (*)(UnixCommandLine& line, OptionValue value, std::string& error);

struct UnixOption {
  std::string_view name;        // the long name, without "--"
  char letter;                  // the short letter, or 0
  OptionArgument argument;      //
  std::string_view valueName;   // in the usage text: "N", "FILE"
  std::string_view numberName;  // in a refusal: "invalid width '19'"
  long low, high;               // the limits of a Number
  // The usage text; a line end continues below the first line's column,
  // "{low}" and "{high}" are the limits, "{at-once}" is MaxJobsAtOnce,
  // "{dialects}" the dialects' names with the default marked.
  std::string_view help;
  TakeOption take;
};

// Every option, in the order of the usage text.
std::span<const UnixOption> unixOptions();

// The option lines of the usage text, made from the rows.
std::string unixOptionHelp();

}  // namespace kelda
