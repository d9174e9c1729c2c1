#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/src/storage/TermListTable.h"
#include "engine/src/terms/TermText.h"

namespace OZ::Terms {

// The forms of one term list, ordered for prefix search: every term, and for
// a journal list every full name and abbreviation, with its column.
class TermSnapshot {
 public:
  struct Form {
    std::wstring text;
    std::string fold;
    int column = 0;  // 0 the term or full name, 1-3 an abbreviation
  };

  TermSnapshot(const std::vector<Store::TermEntry>& entries, bool journals);

  const std::vector<Form>& forms() const { return forms_; }
  bool holds(std::wstring_view text) const { return exact_.count(std::wstring(text)) != 0; }
  // The first form (in order) that begins with the prefix ignoring case and
  // accents, of the column when one is asked (-1: any); forms().size() when none.
  std::size_t firstWithPrefix(std::wstring_view prefix, int column) const;
  // The form equal to the text: exactly when there is one, else ignoring case
  // and accents; forms().size() when none.
  std::size_t find(std::wstring_view text) const;

 private:
  std::vector<Form> forms_;
  std::unordered_set<std::wstring> exact_;
};

// A colour run of a field: from `start` to the next run's start, red when it
// is a term the list does not hold.
struct ColourRun {
  std::size_t start = 0;
  bool red = false;
  bool operator==(const ColourRun&) const = default;
};

// At most `limit` runs: those beyond merge into a last plain run, so a field
// with more terms than the limit shows its tail uncoloured rather than wrong.
std::vector<ColourRun> capColourRuns(std::vector<ColourRun> runs, std::size_t limit);

// The state of completing one field's text against a term list: the text as
// last parsed (and as completions changed it), its terms, and the completion
// the editor inserted last.
class CompletionParser {
 public:
  struct Completion {
    int termNumber = -1;
    std::wstring term;
    std::size_t trailing = 0;
  };

  void reset();
  void bind(std::shared_ptr<const TermSnapshot> snapshot, Splitting splitting, int preferredColumn);
  // The list changed: its terms, and how its fields divide into terms.
  void update(std::shared_ptr<const TermSnapshot> snapshot, Splitting splitting,
              int preferredColumn);
  bool bound() const { return snapshot_ != nullptr; }

  // Parses the text; with a caret (>= 0) at the end of a term, offers the
  // first list term that begins with what was typed.
  Completion parse(std::wstring_view text, std::int64_t caret);
  std::vector<ColourRun> colours() const;

  std::size_t termCount() const { return spans_.size(); }
  bool span(int termNumber, TermSpan& out) const;
  // The term's text with up to `trailing` of its trailing white space.
  bool termText(int termNumber, std::size_t trailing, std::wstring& out);
  // The editor replaced the term (with the trailing white space asked for
  // last) by `completion`, of which `completed` characters were new.
  void recordCompletion(int termNumber, std::wstring_view completion, std::size_t completed);
  // Accepts the pending completion: true when one with new characters was pending.
  bool accept();
  // Whether [start, end) ends at the end of a term (or of its trailing white
  // space when allowed); with `caret`, only an insertion point counts.
  bool selectionAtTermEnd(std::int64_t start, std::int64_t end, bool caret, bool trailingSpace,
                          int& termNumber) const;

  const TermSnapshot* snapshot() const { return snapshot_.get(); }
  int preferredColumn() const { return column_; }

 private:
  std::shared_ptr<const TermSnapshot> snapshot_;
  Splitting splitting_;
  int column_ = -1;
  std::wstring text_;
  std::vector<TermSpan> spans_;
  int askedTerm_ = -1;
  std::size_t askedTrailing_ = 0;
  bool pending_ = false;
};

}  // namespace OZ::Terms
