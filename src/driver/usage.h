#pragma once
// The texts of --help and --version.

namespace kelda {

// Both faces, the Unix one first: every option, the files read, the exit status.
const char* usageText();
// "kelda " and the version, with a line end.
const char* versionText();

}  // namespace kelda
