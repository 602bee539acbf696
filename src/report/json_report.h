#pragma once
// The cross-reference as one JSON object, for scripts and editors.
#include <memory>
#include <string_view>

#include "report/cross_reference.h"
#include "report/report_facts.h"
#include "report/report_form.h"
#include "resolve/lexeme.h"
#include "resolve/resolution.h"
#include "system/code_page.h"
#include "system/listing_sink.h"

namespace kelda {

// The form of the document, its "version" field. Fields may be added without
// a new version, and a reader is to ignore those it does not know; a new
// version changes or removes one.
inline constexpr int JsonDocumentVersion = 1;

// Names of the four lists in the document and on the page, by list number.
std::string_view listName(int listNumber);

// How the document is laid out: indented over many lines, or on one line
// (for a stream of documents, one line a file).
enum class JsonLayout { Indented, OneLine };

// Writes the document: the run's facts and every symbol of the four lists, in
// the report's order (list by list, each in key order), whatever the options
// say about which lists a listing shows. With names resolved, also the
// "entities" array: every declared entity with its occurrences, then each
// name left unresolved or external with its own. Names and texts are read in
// the encoding; file names as UTF-8 or Latin-1, with their bytes when not UTF-8.
void writeJsonReport(ListingSink& sink, const CrossReference& walk, const ReportFacts& facts,
                     const ResolvedNames& resolved = {}, JsonLayout layout = JsonLayout::Indented,
                     TextEncoding encoding = TextEncoding::Detect);

// The document as a form of the report.
std::unique_ptr<ReportForm> makeJsonForm(const FormSetting& setting);

}  // namespace kelda
