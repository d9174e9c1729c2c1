/*
 * Offers completions for a field's text and colours its terms, against a sorted, immutable
 * snapshot of a term list. A parser is bound to a snapshot first; parse() then stores the text and
 * its spans, which the other methods read by term number. An editor asks for a term with
 * termText(), replaces it and reports that with recordCompletion(), which relies on the trailing
 * space remembered from the request. Each change of text splits it anew, so term numbers hold only
 * until then.
 */
#include "engine/src/terms/CompletionParser.h"

#include <algorithm>
#include <tuple>

#include "engine/src/storage/TextCodec.h"

namespace OZ::Terms {

// Empty texts get no form, so a journal without abbreviations adds one form. Abbreviations come
// without a fold, which is worked out here.
TermSnapshot::TermSnapshot(const std::vector<Store::TermEntry>& entries, bool journals) {
  forms_.reserve(entries.size());
  auto add = [&](const std::string& utf8, const std::string& fold, int column) {
    if (utf8.empty()) return;
    Form f;
    f.text = Store::TextCodec::toWide(utf8);
    f.fold = fold.empty() ? foldKey(f.text) : fold;
    f.column = column;
    // The text is copied into the set before the form is moved away on the next line.
    exact_.insert(f.text);
    forms_.push_back(std::move(f));
  };
  for (const Store::TermEntry& e : entries) {
    add(e.text, e.fold, 0);
    if (journals)
      for (std::size_t i = 0; i < 3; ++i)
        add(e.abbreviations[i], std::string(), static_cast<int>(i) + 1);
  }
  // Both searches do a binary search on the fold, so it must be the first sort key. Text and
  // column after it settle which of several equal folds is offered first.
  std::stable_sort(forms_.begin(), forms_.end(), [](const Form& a, const Form& b) {
    return std::tie(a.fold, a.text, a.column) < std::tie(b.fold, b.text, b.column);
  });
}

// Folds that share a prefix lie side by side, so the scan starts at the first fold not less than
// it and stops at the first that lacks it. An empty prefix matches from the first form on.
std::size_t TermSnapshot::firstWithPrefix(std::wstring_view prefix, int column) const {
  const std::string p = foldKey(prefix);
  auto it = std::lower_bound(forms_.begin(), forms_.end(), p,
                             [](const Form& f, const std::string& key) { return f.fold < key; });
  for (; it != forms_.end() && it->fold.compare(0, p.size(), p) == 0; ++it)
    if (column < 0 || it->column == column) return static_cast<std::size_t>(it - forms_.begin());
  return forms_.size();
}

std::size_t TermSnapshot::find(std::wstring_view text) const {
  const std::string key = foldKey(text);
  auto it = std::lower_bound(forms_.begin(), forms_.end(), key,
                             [](const Form& f, const std::string& k) { return f.fold < k; });
  // The first form with an equal fold is kept as a fallback while the scan looks on for the exact
  // text.
  std::size_t loose = forms_.size();
  for (; it != forms_.end() && it->fold == key; ++it) {
    const auto index = static_cast<std::size_t>(it - forms_.begin());
    if (it->text == text) return index;
    if (loose == forms_.size()) loose = index;
  }
  return loose;
}

// With runs starting at 0 plain, 4 red, 7 plain, 9 red, 12 plain and a limit of 3, the first two
// stay and a plain run is added at 7, so the red ends where it should. With a limit of 4 the third
// run is plain already and covers the tail.
std::vector<ColourRun> capColourRuns(std::vector<ColourRun> runs, std::size_t limit) {
  if (runs.size() <= limit || limit < 2) return runs;
  const ColourRun firstDropped = runs[limit - 1];
  runs.resize(limit - 1);
  if (runs.back().red) runs.push_back(ColourRun{firstDropped.start, false});
  return runs;
}

void CompletionParser::reset() {
  text_.clear();
  spans_.clear();
  askedTerm_ = -1;
  askedTrailing_ = 0;
  pending_ = false;
}

// The stored text goes too, so parse() must follow before there are terms to ask for.
void CompletionParser::bind(std::shared_ptr<const TermSnapshot> snapshot, Splitting splitting,
                            int preferredColumn) {
  snapshot_ = std::move(snapshot);
  splitting_ = std::move(splitting);
  column_ = preferredColumn;
  reset();
}

void CompletionParser::update(std::shared_ptr<const TermSnapshot> snapshot, Splitting splitting,
                              int preferredColumn) {
  snapshot_ = std::move(snapshot);
  column_ = preferredColumn;
  // The stored text is kept, and its spans still fit unless the way of splitting changed. A new
  // snapshot alone affects just the lookups.
  if (splitting.wholeLines != splitting_.wholeLines ||
      splitting.delimiters != splitting_.delimiters) {
    splitting_ = std::move(splitting);
    spans_ = splitTerms(text_, splitting_);
  }
}

CompletionParser::Completion CompletionParser::parse(std::wstring_view text, std::int64_t caret) {
  text_ = std::wstring(text);
  spans_ = splitTerms(text_, splitting_);
  askedTerm_ = -1;
  askedTrailing_ = 0;
  pending_ = false;
  Completion out;
  if (!snapshot_ || caret < 0) return out;
  for (std::size_t k = 0; k < spans_.size(); ++k) {
    const TermSpan& s = spans_[k];
    // The caret must stand after the term's trailing white space, not merely after its last
    // letter; that space is part of what was typed and must match as well.
    if (static_cast<std::int64_t>(s.segmentEnd()) != caret) continue;
    const std::wstring_view typed = std::wstring_view(text_).substr(s.start, s.length + s.trailing);
    std::size_t found = snapshot_->forms().size();
    // The preferred column is tried first, then any column, so a journal known only by another
    // form is still offered.
    if (column_ >= 0) found = snapshot_->firstWithPrefix(typed, column_);
    if (found == snapshot_->forms().size()) found = snapshot_->firstWithPrefix(typed, -1);
    if (found == snapshot_->forms().size()) break;
    const std::wstring& term = snapshot_->forms()[found].text;
    if (term.size() > kMaxTermLength) break;
    out.termNumber = static_cast<int>(k);
    out.term = term;
    out.trailing = s.trailing;
    break;
  }
  return out;
}

std::vector<ColourRun> CompletionParser::colours() const {
  std::vector<ColourRun> runs;
  if (!snapshot_ || text_.empty()) return runs;
  auto add = [&](std::size_t start, bool red) {
    // A term that starts where the last run starts takes that run over. If it then has the colour
    // of the run before, the two become one, so neighbouring runs keep differing. Terms at 0-2 and
    // 2-4, both red, give a single red run at 0.
    if (!runs.empty() && runs.back().start == start) {
      runs.back().red = red;
      if (runs.size() > 1 && runs[runs.size() - 2].red == red) runs.pop_back();
      return;
    }
    if (runs.empty() || runs.back().red != red) runs.push_back(ColourRun{start, red});
  };
  add(0, false);
  for (const TermSpan& s : spans_) {
    const bool red = !snapshot_->holds(std::wstring_view(text_).substr(s.start, s.length));
    add(s.start, red);
    if (s.end() < text_.size()) add(s.end(), false);
  }
  return runs;
}

bool CompletionParser::span(int termNumber, TermSpan& out) const {
  if (termNumber < 0 || static_cast<std::size_t>(termNumber) >= spans_.size()) return false;
  out = spans_[static_cast<std::size_t>(termNumber)];
  return true;
}

bool CompletionParser::termText(int termNumber, std::size_t trailing, std::wstring& out) {
  TermSpan s;
  if (!span(termNumber, s)) return false;
  // Asking for more white space than the term has is cut to what is there, and that figure is what
  // recordCompletion() will replace.
  const std::size_t t = std::min(trailing, s.trailing);
  out = text_.substr(s.start, s.length + t);
  askedTerm_ = termNumber;
  askedTrailing_ = t;
  return true;
}

void CompletionParser::recordCompletion(int termNumber, std::wstring_view completion,
                                        std::size_t completed) {
  TermSpan s;
  if (!span(termNumber, s)) return;
  // White space asked for with another term does not count here. For "Smi  ;x" with one space
  // asked for, "Smith" replaces four characters and gives "Smith ;x".
  const std::size_t trailing = termNumber == askedTerm_ ? askedTrailing_ : 0;
  text_ = text_.substr(0, s.start) + std::wstring(completion) +
          text_.substr(std::min(text_.size(), s.end() + trailing));
  // The completion may itself hold a delimiter, so the spans are worked out again and not just
  // shifted.
  spans_ = splitTerms(text_, splitting_);
  askedTerm_ = -1;
  askedTrailing_ = 0;
  pending_ = completed > 0;
}

// Clears the mark as it reads it, so a second call returns false until another completion is
// recorded.
bool CompletionParser::accept() {
  const bool was = pending_;
  pending_ = false;
  return was;
}

// Without `caret` the start of the selection plays no part; its end alone is compared with the
// terms.
bool CompletionParser::selectionAtTermEnd(std::int64_t start, std::int64_t end, bool caret,
                                          bool trailingSpace, int& termNumber) const {
  termNumber = -1;
  if (caret && start != end) return false;
  for (std::size_t k = 0; k < spans_.size(); ++k) {
    const auto e = static_cast<std::int64_t>(spans_[k].end());
    const auto se = static_cast<std::int64_t>(spans_[k].segmentEnd());
    if (end == e || (trailingSpace && end == se)) {
      termNumber = static_cast<int>(k);
      return true;
    }
  }
  return false;
}

}  // namespace OZ::Terms
