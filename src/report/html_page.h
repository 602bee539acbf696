#pragma once
// The cross-reference as one self-contained web page: the numbered program,
// coloured by the scanner's own tokens and linked name by name to the entries
// of the lists, whose line numbers link back to the lines. The program is
// written while the source is scanned, so memory stays that of the tables.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "options/run_options.h"
#include "report/cross_reference.h"
#include "report/report_facts.h"
#include "report/report_form.h"
#include "scanner/token.h"
#include "symbols/symbol_table.h"
#include "symbols/word_lists.h"
#include "system/listing_sink.h"

namespace kelda {

// The id of a symbol's entry, from its whole key alone: "n-" and the key,
// every character but A-Z, 0-9 and "_" written as "-" and two hex digits.
std::string entryAnchor(std::string_view key);
void appendEntryAnchor(std::string& out, std::string_view key);

class HtmlPage final : public ReportForm {
 public:
  // The facts' file name, dialect and stamp go into the heading.
  explicit HtmlPage(const FormSetting& setting);

  // Everything before the first line of the program.
  void begin() override;

  // A piece of a source line as the reader hands it over (a line comes in
  // several pieces only when it is longer than the reader's buffer); it must
  // stay readable until endPiece().
  void sourcePiece(std::string_view piece, const SourceLine& line, bool startsLine,
                   bool endsLine) override;
  // The piece is about to be replaced: what is left of it is written.
  void endPiece() override;
  // An include file's lines follow the line of its directive under a
  // heading naming it, each line with the id "F<file>L<line>"; where it ends
  // a heading says which file goes on.
  void fileBegins(FileNumber file, std::string_view name) override;
  void fileEnds(FileNumber file, FileNumber resumed, std::string_view resumedName) override;

  // The page hears the scan's tokens (scanner/scanner.h) and colours them.
  ScanOutcome scan(const ScanParts& parts, resolve::LexemeTap* lexemes) override;
  static constexpr bool wanted = true;
  static constexpr bool hearsIncludedFiles = true;
  void token(const Token& token);

  // Where the scan's tokens lie: columns from 0 on the line of the piece,
  // an end column past the token (LineEnd for the end of the line). An
  // identifier ends with its symbol's slot (0 when the table had no room).
  void tokenBegins(TokenKind kind, LineNumber lineNumber, std::size_t column);
  void tokenEnds(std::size_t column, int slot);
  void wholeToken(TokenKind kind, LineNumber lineNumber, std::size_t begin, std::size_t end,
                  int slot) {
    tokenBegins(kind, lineNumber, begin);
    tokenEnds(end, slot);
  }

  // The rest of the page after the scan: the lists the options show, in the
  // walk's order and classification, then the counts. With resolved names
  // the lists are by kind, every name of the program links to what it
  // denotes, and the kind and qualified name show on hover.
  void finish(const RunReport& report) override;

 private:
  class Entries;
  enum : std::uint8_t { NoToken = 0xFF };

  // The program text up to the column, inside the open token's tag.
  void writeUpTo(std::size_t column);
  void openTokenTag();
  void closeTokenTag();
  void writeIdentifier(std::string_view text, int slot);
  void writeLexicalLink(std::string_view text, int slot);
  // Opens the tag of a name's lexical link (or plain colour) and returns its end.
  std::string_view openLexicalTag(std::string& out, int slot);
  // The bar's links to the sections: the lexical lists the options show, or
  // the given lists.
  void writeNav(std::string& out, const std::vector<int>* lists = nullptr) const;
  void flush();
  // Ends the page's line of a source line that an include file interrupts.
  void breakLine();
  void writeHeading(std::string_view name);
  // Starts a line of the program's block, closing a full block first.
  void startBlockLine();
  // In a site: the address of the name's declaration in another page, if any.
  std::string_view siteDeclaration(int slot) const;

  // With resolved names the page is held until the end, where each name of
  // the program gets its link: where its text lies in the held page.
  struct HeldName {
    std::size_t begin = 0;  // of its text in out_
    std::size_t end = 0;
    LineNumber line = 0;
    FileNumber file = 0;
    std::uint32_t column = 0;  // 1-based, in bytes
    int slot = 0;
    bool compiled = true;  // false on a line a conditional leaves out
  };
  class ResolvedPage;
  void finishResolved(const RunReport& report);
  // The held page with lexical links, when names were to be resolved and were not.
  void releaseLexical();
  // The counts, the script if any, and the end of the page.
  void writeEnd(const ReportFacts& facts, std::string_view script);

  const SymbolTable& table_;
  const RunOptions& options_;
  const ReportFacts& facts_;
  const SiteLinks* site_;
  mutable std::vector<std::string> siteAddresses_;  // by slot, once asked
  mutable std::vector<bool> siteAsked_;
  std::string out_;  // the page text not yet handed to the sink

  std::string_view piece_;
  LineNumber lineNumber_ = 0;
  std::size_t pieceStart_ = 0;   // the line's column of the piece's first byte
  std::size_t written_ = 0;      // the line's column up to which text is written
  std::size_t shownColumn_ = 0;  // characters shown on the line, for tabs
  int linesInBlock_ = 0;         // lines in the program's open block
  bool havePiece_ = false;
  bool pieceEndsLine_ = false;
  std::uint8_t openKind_ = NoToken;  // a token begun and not yet ended
  std::size_t openBegin_ = 0;
  bool tagOpen_ = false;           // its tag is open on the page
  bool identifierTagged_ = false;  // an identifier's tag was written before its end
  std::string heldIdentifier_;     // its start, from earlier pieces of its line
  bool openAssembler_ = false;     // the open token is the assembler's
  bool nextAssembler_ = false;     // so is the whole token about to begin
  bool compiledToken_ = true;      // the token being shown is compiled

  // The include files: the file of the line shown, whether its lines were
  // shown before (and so have their ids), and what each file an include
  // interrupted was at.
  struct Including {
    FileNumber file;
    bool repeated;
    bool lineBroken;
    std::string name;
  };
  FileNumber file_ = 0;
  bool repeated_ = false;
  bool lineOpen_ = false;    // a line's span is open, its rest to come
  bool lineBroken_ = false;  // an include file ended the open line's span
  std::vector<bool> shownFiles_;
  std::vector<Including> including_;

  std::vector<std::string> lexicalTags_;  // each symbol's opening tag, by slot, once made

  bool holding_ = false;  // names are resolved: the page waits for the end
  std::size_t navAt_ = 0;
  std::vector<HeldName> heldNames_;
};

std::unique_ptr<ReportForm> makePageForm(const FormSetting& setting);

}  // namespace kelda
