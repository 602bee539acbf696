#pragma once
// The option words, looked for anywhere in a text.
#include <string>
#include <vector>

#include "options/run_options.h"

namespace kelda {

// Turns the text's small letters into capitals, applies every option word found
// in it to the options and removes it from the text. Returns false when a
// number of "/LL=" or "/PL=" was refused (it does not fit 16 bits, or the width
// is below MinLineWidth): that field then keeps its value, while the word is
// still removed. "/UNITPATH=DIR" (any number of times) adds DIR, as written
// up to the next blank, to the unit path. With `unknownWords`, it gets the
// blank-separated words of the text, as given, that hold something no option
// word took.
bool applyOptionWords(RunOptions& options, std::string& text,
                      std::vector<std::string>* unknownWords = nullptr);

}  // namespace kelda
