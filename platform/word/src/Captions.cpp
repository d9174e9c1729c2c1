/*
 * Builds a caption as a label, a SEQ field and a title, and later finds captions through the SEQ
 * fields whose first argument is that label. Insertion leaves the new field's result empty and
 * ends with renumberSequence, which updates the label's fields in story order. Insertion and
 * renumbering work on the story they are given; captionSpan and tableOfFiguresResult read the main
 * story alone.
 */
#include "platform/word/src/Captions.h"

#include "platform/word/src/Docx.h"
#include "platform/word/src/FieldRules.h"
#include "platform/word/src/Format.h"
#include "platform/word/src/TextRules.h"

namespace pf::word::detail {

namespace {

bool sameLabel(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    // Folds ASCII letters only: "FIGURE" matches "Figure", but accented letters must match
    // exactly.
    auto low = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (low(a[k]) != low(b[k])) return false;
  }
  return true;
}

bool isSequenceOf(const Story& s, const FieldRec& f, const std::u16string& label) {
  if (fieldTypeOf(s, f) != FieldType::Seq) return false;
  const std::u16string code = fieldCode(s, f);
  const auto args = fieldArguments(code);
  return !args.empty() && sameLabel(args[0], label);
}

// Works on a clone, because the mark's pPr node can be shared with another mark.
xml::NodePtr styledPPr(AtomRef mark, const std::string& styleId) {
  xml::NodePtr pPr =
      mark.extra && mark.extra->pPr ? mark.extra->pPr->clone() : xml::Node::element("w:pPr");
  pPr->ensureChild("w:pStyle", pPrOrder()).setAttr("w:val", styleId);
  return pPr;
}

}  // namespace

std::u16string captionLabelText(CaptionLabel label) {
  switch (label) {
    case CaptionLabel::Figure:
      return u"Figure";
    case CaptionLabel::Table:
      return u"Table";
    case CaptionLabel::Equation:
      return u"Equation";
  }
  // A value outside the enumerators falls back to Figure.
  return u"Figure";
}

void insertCaption(DocState& d, Story& s, std::int32_t start, std::int32_t end,
                   const std::u16string& label, const std::u16string& title,
                   CaptionPosition position, const std::string& styleId) {
  const RunPtr run = makeRun(nullptr);
  std::vector<Atom> atoms;
  for (char16_t c : label + u" ")
    atoms.push_back(textAtom(c, run));
  for (auto& a : fieldAtoms(u" SEQ " + label + u" \\* ARABIC ", u"", run))
    atoms.push_back(std::move(a));
  for (char16_t c : title)
    atoms.push_back(textAtom(c, run));
  if (position == CaptionPosition::Below) {
    // The caption's text goes before the last paragraph's mark, which then ends the
    // caption; a new mark like it ends the paragraph above. So the caption stays inside
    // whatever holds that paragraph (a field's result, a table cell).
    const std::int32_t q = paragraphEnd(s, std::max(start, end - 1));
    // q is the mark that ends the paragraph of the range's last atom, end - 1, or of start when
    // the range is empty.
    atoms.insert(atoms.begin(), paraEnd(s.atoms[q].extra.get()));
    if (s.atoms[q].kind == AtomKind::CellEnd) atoms.front().extra->pPr = s.atoms[q].extra->pPr;
    // Counted before the move empties atoms. The n atoms go in before the old mark, which shifts
    // to q + n: with q = 10 and n = 30 it is found at 40.
    const auto n = static_cast<std::int32_t>(atoms.size());
    d.insert(s, q, std::move(atoms));
    // After a cell end the new mark holds the same pPr node as this one; styling a clone keeps the
    // caption style off the paragraph above.
    xml::NodePtr pPr = styledPPr(s.atoms[q + n], styleId);
    s.atoms.extraToChange(q + n).pPr = std::move(pPr);
  } else {
    Atom mark = paraEnd(nullptr);
    mark.extra->pPr = styledPPr(mark, styleId);
    atoms.push_back(std::move(mark));
    d.insert(s, paragraphStart(s, start), std::move(atoms));
  }
  renumberSequence(d, s, label);
}

void renumberSequence(DocState& d, Story& s, const std::u16string& label) {
  // The field list is asked for again on each turn and the record is copied, since updateField may
  // change the story being walked.
  for (std::size_t k = 0; k < s.fields().size(); ++k) {
    const FieldRec f = s.fields()[k];
    if (isSequenceOf(s, f, label)) updateField(d, s, f.begin);
  }
}

std::pair<std::int32_t, std::int32_t> captionSpan(DocState& d, const std::u16string& label,
                                                  int item) {
  const Story& s = d.main();
  int n = 0;
  // n advances only on a matching field, so item 2 stops at the label's second one; an item below
  // 1 matches nothing. The + 1 puts the end just past the field's last atom.
  for (const auto& f : s.fields())
    if (isSequenceOf(s, f, label) && ++n == item) return {paragraphStart(s, f.begin), f.end + 1};
  return {-1, -1};
}

std::u16string tableOfFiguresCode(const std::u16string& label, bool includePageNumbers) {
  return u" TOC \\h \\z \\c \"" + label + u"\"" + (includePageNumbers ? u" " : u" \\n ");
}

std::u16string tableOfFiguresLabel(const std::u16string& code) {
  const auto args = fieldArguments(code);
  // Stopping one short means a \c with no argument after it is ignored, and an empty list does not
  // wrap around as size() - 1 would.
  for (std::size_t k = 0; k + 1 < args.size(); ++k)
    if (args[k] == u"\\c" || args[k] == u"\\C") return args[k + 1];
  return {};
}

std::u16string tableOfFiguresResult(DocState& d, const std::u16string& label) {
  const Story& s = d.main();
  std::u16string out;
  for (const auto& f : s.fields()) {
    if (!isSequenceOf(s, f, label)) continue;
    const std::int32_t a = paragraphStart(s, f.begin);
    out += spanText(s, a, paragraphEnd(s, f.begin), false) + u"\r";
  }
  // Also guards the pop_back below, which needs a non-empty string. Two captions give "Figure 1
  // A", a return, then "Figure 2 B".
  if (out.empty()) return u"No table of figures entries found.";
  out.pop_back();  // the field's own paragraph ends the last entry
  return out;
}

}  // namespace pf::word::detail
