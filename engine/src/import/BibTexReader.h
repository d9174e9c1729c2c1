#pragma once

#include <forward_list>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/import/ImportBatch.h"
#include "engine/src/import/ImportLimits.h"
#include "engine/src/import/KeyLines.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Import {

// A field that no field of a record of the type holds, which the reader keeps in the
// Notes as "name: value" and the export writes as the field again.
bool bibFieldKeptInNotes(Store::TypeId type, std::wstring_view name);

// Reads BibTeX and BibLaTeX files into records: @string macros (and the month
// macros), @preamble and @comment passed over, text between entries ignored,
// values in braces, in quotes, as numbers or macros joined with "#", crossref
// filling what an entry lacks from its parent, LaTeX turned into Unicode, and
// names split at "and" in any of the three BibTeX forms. An entry that cannot
// be read to its end, or that is over ImportLimits, is reported and the rest is
// imported; macros and cross-references that would add more text than
// ImportLimits::kExpandedChars beyond the file's own fail the whole import.
class BibTexReader {
 public:
  Store::Status read(std::wstring_view text, ImportBatch& out, const ReadProgress& progress = {});

  // A file too large to be held as text, read in parts: the macros of a part hold on in
  // the later ones, and what the file adds through them is counted over the whole file. A
  // cross-reference is looked up in its own part only. A part may end anywhere: with
  // `more`, an entry that runs on to the end of the text is left for the next part, whose
  // text starts with what consumed() did not take; an entry that cannot be read, or holds
  // more than ImportLimits allow, is passed over to the next entry start even when that
  // is parts later. After the last part, endParts writes what was left out, and how many more
  // repeated keys and undefined macros there were than the notes name, into the notes.
  Store::Status readPart(std::wstring_view text, ImportBatch& out,
                         const ReadProgress& progress = {}, bool more = false);
  std::size_t consumed() const { return consumed_; }
  void endParts(ImportBatch& out) {
    noteTheRest(out);
    out.sumUp();
  }
  // The text an entry may take in the file while it is read in parts: what a record may
  // hold, with its names and markup. An entry that runs on further is left out unread, so
  // that what is held for the next part stays bounded.
  static constexpr std::size_t kEntryChars = ImportLimits::kRecordChars;
  // Whether an entry of the last part refers to one the part does not hold: the file is
  // then to be read whole.
  bool crossedParts() const { return crossedParts_; }

 private:
  // An entry's text is mostly slices of the file's text, which outlives it: only
  // what is not (a name lowered, a value joined from macros) is kept apart, in a
  // list whose strings stay where they are when the entry moves.
  struct Entry {
    std::size_t at = 0;      // where it starts in the text
    std::wstring_view type;  // lower case
    std::wstring_view key;
    std::vector<std::pair<std::wstring_view, std::wstring_view>> fields;  // lower-case name, raw
    std::forward_list<std::wstring> own;
    std::wstring_view undefinedMacro;  // the first @string name it uses that is not defined

    const std::wstring_view* field(std::wstring_view name) const;
    std::wstring_view keep(std::wstring text);
    std::wstring_view lowered(std::wstring_view name);
  };

  // Reads the entries that start before `end`, from pos_; false when `step`, asked
  // every few hundred entries, says to stop.
  bool parseRange(std::size_t end, std::vector<Entry>& entries, ImportBatch& out,
                  const std::function<bool()>& step);
  // The same for the whole text, in parts on several threads; false when the text
  // is to be read in order instead (small, or defining macros).
  bool parseInParts(std::vector<Entry>& entries, ImportBatch& out, const ReadProgress& progress,
                    bool& cancelled);
  // Why the last entry could not be read.
  enum class Failure { kUnreadable, kTooLarge, kExpansion };
  bool parseEntry(Entry& entry);
  // Counts text a macro or cross-reference adds; false, with the import's failure,
  // once the file's share is spent.
  bool expand(std::size_t chars, std::size_t at);
  bool parseValue(std::wstring_view& value, Entry& entry);
  void noteRepeatsAndUndefined(const std::vector<Entry>& entries, ImportBatch& out);
  void noteTheRest(ImportBatch& out) const;
  bool parseBraced(std::wstring_view& value, wchar_t close);
  std::wstring_view parseName();
  void skipBlanks();
  int lineAt(std::size_t pos) const;
  Store::RecordData toRecord(const Entry& entry) const;

  // Reads the text, as read and readPart do; `sumUp` writes the notes.
  Store::Status readText(std::wstring_view text, ImportBatch& out, const ReadProgress& progress,
                         bool sumUp);

  // An entry start: an "@" with only blanks before it on its line, where reading goes on
  // after an entry it could not read, and where a value that was never closed ends.
  bool isEntryStart(std::size_t at) const;
  // The next entry start from `from`; npos when none.
  std::size_t nextEntryStart(std::size_t from) const;
  // After an entry it could not read: on at the next entry start, or past the text (and,
  // with more to come, on into the next part) when none follows.
  void goOnAfter(std::size_t start);

  std::wstring_view text_;
  int linesBefore_ = 0;  // lines of the parts read before this text
  bool crossedParts_ = false;
  std::size_t pos_ = 0;
  // Reading in parts: more text follows this one; where an entry that runs on past it
  // starts (npos when none did); the text read up to there.
  bool more_ = false;
  std::size_t leftFrom_ = std::wstring_view::npos;
  std::size_t consumed_ = 0;
  // An entry that could not be read runs on past the end of the text: the next part is
  // passed over up to an entry start. Whether the text before this one ended a line
  // (blanks after its line end do not count).
  bool passingOver_ = false;
  bool lineStart_ = true;
  std::map<std::wstring, std::wstring> macros_;
  // The line of the first entry of each key (lower case, in UTF-8), over every part of
  // the file.
  KeyLines keyLines_;
  std::size_t repeatedKeys_ = 0;
  std::size_t undefinedMacros_ = 0;
  std::size_t entryChars_ = 0;  // of the values of the entry being read
  std::size_t expanded_ = 0;    // text macros and cross-references added so far
  Failure failure_ = Failure::kUnreadable;
  Store::Status fatal_;  // what fails the whole import
};

}  // namespace OZ::Import
