#include "system/kept_to_exit.h"

#include <vector>

namespace kelda {

void keepToExit(std::shared_ptr<const void> object) {
  // Never deleted: destroying the list at exit would free what it holds.
  static auto* const kept = new std::vector<std::shared_ptr<const void>>;
  kept->push_back(std::move(object));
}

}  // namespace kelda
