#pragma once
// The stream of JSON documents: each file's document on one line, in the
// order of the files, for scripts that read many files' lists at once.
#include <memory>

#include "report/whole_run_form.h"

namespace kelda {

std::unique_ptr<WholeRunForm> makeJsonLinesForm(const WholeRunSetting& setting);

}  // namespace kelda
