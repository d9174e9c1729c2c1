/*
 * Reads and writes paragraph formatting for a target that names either a style or a span of a
 * story. Getters resolve the values afresh on each call and fall back to a fixed default when a
 * property is unset. Setters fill one field of an otherwise empty ParaValues and hand it to write,
 * which picks the style or the span in the same way as read. No formatting is kept here, so
 * objects that share a target see each other's changes.
 */
#include "pf/word/ParagraphFormat.h"

#include "pf/word/ComError.h"
#include "platform/word/src/Docx.h"
#include "platform/word/src/Format.h"

namespace pf::word {

using detail::ParaValues;

namespace {

// A style id wins over the span. Without one the answer comes from the start of the span alone, so
// a span over differing paragraphs reports the first.
ParaValues read(const detail::ParaTarget& t) {
  detail::DocState& doc = *t.doc;
  if (!t.styleId.empty()) return detail::effectiveStyleParagraph(doc, t.styleId);
  return detail::effectiveParagraph(doc, doc.story(t.story), t.start);
}

// With reset the values in v play no part for a style, whose w:pPr is replaced by an empty one.
void write(const detail::ParaTarget& t, const ParaValues& v, bool reset = false) {
  detail::DocState& doc = *t.doc;
  if (!t.styleId.empty()) {
    doc.beginEdit();
    xml::Node* st = detail::findStyle(doc, t.styleId);
    if (!st) throw com::Error(com::kObjectDeleted, "the style has been deleted");
    // The new properties are worked out from the old w:pPr, so this has to come before the old one
    // is removed.
    auto pPr = reset ? xml::Node::element("w:pPr") : detail::applyToPPr(st->childPtr("w:pPr"), v);
    st->removeChild("w:pPr");
    st->insertInOrder(pPr, detail::styleOrder());
    detail::stylesDom(doc).dirty = true;
    return;
  }
  detail::applyParagraph(doc, doc.story(t.story), t.start, t.end, v, reset);
}

}  // namespace

ParagraphFormat::ParagraphFormat(std::shared_ptr<detail::ParaTarget> target)
    : target_(std::move(target)) {}
ParagraphFormat::~ParagraphFormat() = default;

#define PF_WORD_PARA_SET(field, value) \
  do {                                 \
    ParaValues v;                      \
    v.field = value;                   \
    write(*target_, v);                \
  } while (0)

Alignment ParagraphFormat::alignment() const {
  return static_cast<Alignment>(read(*target_).alignment.value_or(0));
}
void ParagraphFormat::setAlignment(Alignment a) {
  PF_WORD_PARA_SET(alignment, static_cast<int>(a));
}
double ParagraphFormat::leftIndent() const {
  return read(*target_).left.value_or(0);
}
void ParagraphFormat::setLeftIndent(double p) {
  PF_WORD_PARA_SET(left, p);
}
double ParagraphFormat::firstLineIndent() const {
  return read(*target_).firstLine.value_or(0);
}
void ParagraphFormat::setFirstLineIndent(double p) {
  PF_WORD_PARA_SET(firstLine, p);
}
double ParagraphFormat::spaceBefore() const {
  return read(*target_).before.value_or(0);
}
void ParagraphFormat::setSpaceBefore(double p) {
  PF_WORD_PARA_SET(before, p);
}
double ParagraphFormat::spaceAfter() const {
  return read(*target_).after.value_or(0);
}
void ParagraphFormat::setSpaceAfter(double p) {
  PF_WORD_PARA_SET(after, p);
}
double ParagraphFormat::lineSpacing() const {
  return read(*target_).line.value_or(12);
}
void ParagraphFormat::setLineSpacing(double p) {
  PF_WORD_PARA_SET(line, p);
}
bool ParagraphFormat::pageBreakBefore() const {
  return read(*target_).pageBreakBefore.value_or(false);
}
void ParagraphFormat::setPageBreakBefore(bool on) {
  PF_WORD_PARA_SET(pageBreakBefore, on);
}

#undef PF_WORD_PARA_SET

void ParagraphFormat::reset() {
  write(*target_, {}, true);
}

// Copies what the getters of other would report, taken at the start of its span, onto the whole of
// this target.
void ParagraphFormat::assign(const ParagraphFormat& other) {
  write(*target_, read(*other.target_));
}

}  // namespace pf::word
