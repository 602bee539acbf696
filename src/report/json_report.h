#pragma once
// The cross-reference as one JSON object, for scripts and editors.
#include "report/cross_reference.h"
#include "report/report_facts.h"
#include "system/listing_sink.h"

namespace kelda {

// The form of the document, its "version" field. Fields may be added without
// a new version, and a reader is to ignore those it does not know; a new
// version changes or removes one.
inline constexpr int JsonDocumentVersion = 1;

// Names of the four lists in the document and on the page, by list number.
std::string_view listName(int listNumber);

// Writes the document: the run's facts and every symbol of the four lists, in
// the report's order (list by list, each in key order), whatever the options
// say about which lists a listing shows.
void writeJsonReport(ListingSink& sink, CrossReference& walk, const ReportFacts& facts);

}  // namespace kelda
