/*
 * Reads and sets character formatting in two modes. With a target, values come from the document
 * on each call and a setter writes straight back, to a style when the target names one and
 * otherwise to a span of a story. Without a target, the object works on values of its own. Getters
 * go through values() and setters through one macro, so both modes are decided in few places.
 * Copies of a Font share its target.
 */
#include "pf/word/Font.h"

#include "pf/word/ComError.h"
#include "platform/word/src/Docx.h"
#include "platform/word/src/Format.h"

namespace pf::word {

using detail::FontTarget;

namespace {

Font::Values read(const FontTarget& t) {
  detail::DocState& doc = *t.doc;
  if (!t.styleId.empty()) return detail::effectiveStyleFont(doc, t.styleId);
  // A span is judged by its start alone, so mixed formatting reports what holds at the first
  // position.
  return detail::effectiveFont(doc, doc.story(t.story), t.start);
}

void write(const FontTarget& t, const Font::Values& v) {
  detail::DocState& doc = *t.doc;
  if (!t.styleId.empty()) {
    doc.beginEdit();
    xml::Node* st = detail::findStyle(doc, t.styleId);
    if (!st) throw com::Error(com::kObjectDeleted, "the style has been deleted");
    // The changed properties replace the old w:rPr at the place the schema order gives it, and the
    // styles part is marked dirty so that the change counts as one to be stored.
    auto rPr = detail::applyToRPr(st->childPtr("w:rPr"), v);
    st->removeChild("w:rPr");
    st->insertInOrder(rPr, detail::styleOrder());
    detail::stylesDom(doc).dirty = true;
    return;
  }
  detail::applyFont(doc, doc.story(t.story), t.start, t.end, v);
}

// Unset and false both read as 0.
int tri(const std::optional<bool>& b) {
  return b && *b ? Font::kTrue : 0;
}

}  // namespace

Font::Font() = default;
Font::Font(std::shared_ptr<FontTarget> target) : target_(std::move(target)) {}
Font::~Font() = default;
Font::Font(const Font&) = default;
Font& Font::operator=(const Font&) = default;

Font::Values Font::values() const {
  return target_ ? read(*target_) : own_;
}

// For a target, only the one field is set in a fresh Values, so a setter does not pass on the
// other properties it could have read. The do-while makes the macro a single statement, which the
// unbraced ifs below rely on.
#define PF_WORD_FONT_SET(field, value) \
  do {                                 \
    if (target_) {                     \
      Values v;                        \
      v.field = value;                 \
      write(*target_, v);              \
    } else {                           \
      own_.field = value;              \
    }                                  \
  } while (0)

std::u16string Font::name() const {
  return values().name.value_or(u"");
}
void Font::setName(const std::u16string& n) {
  PF_WORD_FONT_SET(name, n);
}
double Font::size() const {
  return values().size.value_or(0);
}
void Font::setSize(double p) {
  PF_WORD_FONT_SET(size, p);
}
int Font::bold() const {
  return tri(values().bold);
}
void Font::setBold(bool on) {
  PF_WORD_FONT_SET(bold, on);
}
int Font::italic() const {
  return tri(values().italic);
}
void Font::setItalic(bool on) {
  PF_WORD_FONT_SET(italic, on);
}
int Font::underline() const {
  return values().underline.value_or(0);
}
void Font::setUnderline(int kind) {
  PF_WORD_FONT_SET(underline, kind);
}
int Font::smallCaps() const {
  return tri(values().smallCaps);
}
void Font::setSmallCaps(bool on) {
  PF_WORD_FONT_SET(smallCaps, on);
}
int Font::allCaps() const {
  return tri(values().allCaps);
}
void Font::setAllCaps(bool on) {
  PF_WORD_FONT_SET(allCaps, on);
}
int Font::superscript() const {
  return tri(values().superscript);
}
void Font::setSuperscript(bool on) {
  // Superscript and subscript exclude each other, so turning one on first turns the other off.
  // Turning one off leaves the other alone.
  if (on) PF_WORD_FONT_SET(subscript, false);
  PF_WORD_FONT_SET(superscript, on);
}
int Font::subscript() const {
  return tri(values().subscript);
}
void Font::setSubscript(bool on) {
  if (on) PF_WORD_FONT_SET(superscript, false);
  PF_WORD_FONT_SET(subscript, on);
}
int Font::hidden() const {
  return tri(values().hidden);
}
void Font::setHidden(bool on) {
  PF_WORD_FONT_SET(hidden, on);
}

#undef PF_WORD_FONT_SET

void Font::reset() {
  if (!target_) {
    own_ = Values();
    return;
  }
  const FontTarget& t = *target_;
  detail::DocState& doc = *t.doc;
  // Reset does nothing for a style.
  if (!t.styleId.empty()) return;
  detail::Story& s = doc.story(t.story);
  doc.beginEdit();
  // The span is clamped to the story, so a target reaching past its end is still handled.
  for (std::int32_t i = std::max(t.start, 0); i < std::min(t.end, s.size()); ++i) {
    if (!s.atoms[i].run || !s.atoms[i].run->rPr) continue;
    const detail::AtomRef a = s.atoms[i];
    // Only the character style survives. Without one, keep stays null and the new run has no
    // properties; the deleted mark is carried over in either case.
    xml::NodePtr keep;
    if (auto rs = a.run->rPr->childPtr("w:rStyle")) {
      keep = xml::Node::element("w:rPr");
      keep->children.push_back(rs);
    }
    s.atoms.setRun(i, detail::makeRun(keep, a.run->deleted));
  }
  s.formatted();
}

// A snapshot without a target: later changes to it do not reach the document.
Font Font::duplicate() const {
  Font f;
  f.own_ = values();
  return f;
}

}  // namespace pf::word
