#pragma once
// The settings of a run.
#include <cstdint>

namespace kelda {

enum class Dialect { MS, TP };

struct RunOptions {
  bool includeBuiltins = false;
  bool includeReserved = false;
  bool listSource = false;
  bool unreferencedOnly = false;
  bool printerMode = false;
  std::int16_t lineWidth = 80;
  std::int16_t pageLength = 58;
  Dialect dialect = Dialect::MS;

  bool operator==(const RunOptions&) const = default;
};

// The narrowest listing width that is accepted: the headings need room for
// their page, time and date fields.
constexpr int MinLineWidth = 20;

}  // namespace kelda
