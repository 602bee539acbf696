#include "report/report_facts.h"

#include <ctime>
#include <string>

#include "options/dialects.h"
#include "report/page_layout.h"

namespace kelda {

std::string_view dialectName(Dialect dialect) {
  return dialectRow(dialect).displayName;
}

std::string tablesFullText(long unrecorded) {
  return "tables full: " + std::to_string(unrecorded) +
         " identifier occurrences could not be recorded";
}

std::string generatedStamp() {
  char text[40];
  // A reproducible build names its moment; anything but a plain number of
  // seconds is not one and leaves the clock in charge.
  if (std::time_t moment = 0; sourceDateEpoch(moment)) {
    std::tm utc{};
    if (gmtime_r(&moment, &utc) != nullptr &&
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0) {
      return text;
    }
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0) {
    return "1970-01-01T00:00:00Z";
  }
  // strftime gives the offset as +hhmm; ISO 8601's extended form has +hh:mm.
  const std::string_view stamp = text;
  if (stamp.size() < 5) return std::string(stamp);
  std::string extended(stamp.substr(0, stamp.size() - 2));
  extended += ':';
  extended += stamp.substr(stamp.size() - 2);
  return extended;
}

}  // namespace kelda
