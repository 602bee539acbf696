/*
 * Gives GoogleTest a PrintTo for RunOptions, found by argument-dependent lookup and so kept in the
 * namespace of that type.
 */
#pragma once
// Shows a RunOptions in test failures field by field.
#include <ostream>

#include "options/run_options.h"

namespace kelda {

// A dialect that is neither TP nor FPC shows as MS, and format shows as its number.
inline void PrintTo(const RunOptions& o, std::ostream* out) {
  *out << "{builtins " << o.includeBuiltins << ", reserved " << o.includeReserved << ", list "
       << o.listSource << ", unref " << o.unreferencedOnly << ", print " << o.printerMode
       << ", width " << o.lineWidth << ", length " << o.pageLength << ", "
       << (o.dialect == Dialect::TP    ? "TP"
           : o.dialect == Dialect::FPC ? "FPC"
                                       : "MS")
       << ", format " << static_cast<int>(o.format) << "}";
}

}  // namespace kelda
