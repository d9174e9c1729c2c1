/*
 * Works on a span of one story, counted in atoms, for reading, editing, moving and finding what
 * lies in it. The positions sit in a Live record, either owned by the range and registered with
 * the document or shared with another holder. Most calls pass through state(), which raises once
 * the document is closed or the span is dead. Edits start with beginEdit, take what they need from
 * the old atoms, erase and insert, then set the span around the new atoms. Objects handed out for
 * fields, pictures and the like refer back to the same document by position or name.
 */
#include "pf/word/Range.h"

#include <algorithm>

#include "pf/word/Bookmark.h"
#include "pf/word/ComError.h"
#include "pf/word/ContentControl.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Find.h"
#include "pf/word/Hyperlink.h"
#include "pf/word/InlineShape.h"
#include "pf/word/Section.h"
#include "pf/word/Style.h"
#include "platform/word/src/Captions.h"
#include "platform/word/src/ContentControls.h"
#include "platform/word/src/Docx.h"
#include "platform/word/src/FieldRules.h"
#include "platform/word/src/Format.h"
#include "platform/word/src/Pictures.h"
#include "platform/word/src/Text.h"
#include "platform/word/src/TextRules.h"

namespace pf::word {

using namespace detail;

// The end is held at or above the clamped start, not swapped with it. In a story of 10 atoms, 8 to
// 5 becomes 8 to 8.
Range::Range(std::shared_ptr<DocState> doc, int story, std::int32_t start, std::int32_t end)
    : doc_(std::move(doc)), own_(std::make_unique<Live>()), live_(own_.get()) {
  Story& s = doc_->story(story);
  live_->story = story;
  live_->start = std::clamp(start, 0, s.size());
  live_->end = std::clamp(end, live_->start.value(), s.size());
  doc_->addLive(*live_);
}

// own_ stays null here, so the positions belong to someone else and must outlive this range.
// Moving the range moves them for every holder.
Range::Range(std::shared_ptr<DocState> doc, Live* shared) : doc_(std::move(doc)), live_(shared) {}

// A shared Live was not registered by this range, so it is left alone.
Range::~Range() {
  if (own_) doc_->removeLive(*own_);
}

// The order matters: the story is looked up only while the document is open and the span is alive.
bool Range::valid() const {
  return doc_->open && !live_->dead && doc_->data.story(live_->story);
}

// The gate for work on the document. Calls that want only the check ignore the result.
DocState& Range::state() const {
  if (!valid()) throw com::Error(com::kObjectDeleted, "the object has been deleted");
  return *doc_;
}

// This and the two getters below skip the check, so they still answer after the object has been
// deleted.
int Range::storyId() const {
  return live_->story;
}
std::int32_t Range::start() const {
  return live_->start;
}
std::int32_t Range::end() const {
  return live_->end;
}

// Ends given the wrong way round are swapped, then both are held within the story, so 8 to 3
// becomes 3 to 8.
void Range::setRange(std::int32_t s, std::int32_t e) {
  const std::int32_t n = state().story(live_->story).size();
  if (e < s) std::swap(s, e);
  live_->start = std::clamp(s, 0, n);
  live_->end = std::clamp(e, 0, n);
}
// A start past the end takes the end with it: on 2 to 5, a start of 7 gives 7 to 7.
void Range::setStart(std::int32_t p) {
  setRange(p, std::max(p, live_->end.value()));
}
// An end before the start takes the start with it: on 2 to 5, an end of 1 gives 1 to 1.
void Range::setEnd(std::int32_t p) {
  setRange(std::min(p, live_->start.value()), p);
}

StoryType Range::storyType() const {
  return state().story(live_->story).type;
}
std::int32_t Range::storyLength() const {
  return state().story(live_->story).size();
}

std::u16string Range::text() const {
  DocState& d = state();
  return spanText(d.story(live_->story), live_->start, live_->end, includeFieldCodes_,
                  showsFinalText(d), true);
}

// The new atoms are made from the old span, so they must exist before it is erased.
void Range::setText(const std::u16string& text) {
  DocState& d = state();
  Story& s = d.story(live_->story);
  d.beginEdit();
  std::vector<Atom> atoms = atomsForText(s, live_->start, live_->end, text);
  d.erase(s, live_->start, live_->end);
  const std::int32_t at = live_->start;
  const auto n = static_cast<std::int32_t>(atoms.size());
  // The atoms' place is taken from what insert returns, not from the position asked for, and the
  // range ends up around exactly the new text.
  const std::int32_t pos = d.insert(s, at, std::move(atoms));
  live_->start = pos;
  live_->end = pos + n;
}

// The copy has positions of its own, so moving one range leaves the other. The field code setting
// goes along, the Find object does not.
RangePtr Range::duplicate() const {
  auto r = std::make_shared<Range>(doc_, live_->story, live_->start, live_->end);
  r->includeFieldCodes_ = includeFieldCodes_;
  return r;
}

void Range::collapse(Collapse direction) {
  if (direction == Collapse::Start)
    live_->end = live_->start;
  else
    live_->start = live_->end;
}

namespace {

// Whole paragraphs through the final mark of a text story (not the whole story), the mark
// before them an ordinary paragraph's: deleting them takes that mark in place of the final
// one, which stays, so that they go as paragraphs do from the middle of a story.
bool takesLastParagraphs(const Story& s, std::int32_t a, std::int32_t b) {
  // In a story "A¶B¶" of 4 atoms, 2 to 4 qualifies. remove then erases 1 to 3, the first mark and
  // B, and leaves "A¶" with its final mark. A span at 0 has no mark before it to take.
  if (!s.noteElement.empty() || a <= 0 || b != s.size() || a >= b) return false;
  const AtomRef before = s.atoms[a - 1];
  if (s.atoms[b - 1].kind != AtomKind::ParaEnd || before.kind != AtomKind::ParaEnd) return false;
  // A mark that carries a w:sectPr ends a section, and taking it would lose the section's
  // properties.
  if (before.extra && before.extra->pPr && before.extra->pPr->child("w:sectPr")) return false;
  const AtomRef first = s.atoms[a];
  // Block markup that opens or closes before the first paragraph would fall inside the shifted
  // span, so such a span is left as it is.
  if (first.extra)
    for (const Deco& deco : first.extra->before)
      if (deco.block) return false;
  return true;
}

}  // namespace

// Returns 1 when something was erased and 0 otherwise, not a count of atoms. Notes reported by the
// erase are removed along with it, and the range ends up empty.
int Range::remove() {
  DocState& d = state();
  if (live_->start == live_->end) return 0;
  d.beginEdit();
  Story& s = d.story(live_->story);
  const int shift = takesLastParagraphs(s, live_->start, live_->end) ? 1 : 0;
  auto r = d.erase(s, live_->start - shift, live_->end - shift);
  removeNotes(d, s, r.notes);
  live_->end = live_->start;
  return r.erased > 0 ? 1 : 0;
}

// Only an empty range uses unit and count, growing forward for a positive count and backward for a
// negative one. A range that holds something is deleted as it is, whatever the count.
int Range::remove(Unit unit, int count) {
  if (live_->start == live_->end && count != 0) {
    const Story& s = state().story(live_->story);
    std::int32_t p = live_->start;
    for (int k = 0; k < std::abs(count); ++k)
      p = count > 0 ? nextBoundary(s, unit, p) : prevBoundary(s, unit, p);
    if (count > 0)
      live_->end = p;
    else
      live_->start = p;
  }
  return remove();
}

void Range::insertBefore(const std::u16string& text) {
  DocState& d = state();
  Story& s = d.story(live_->story);
  d.beginEdit();
  // The end is noted before the insert and then moved by the length added. With 2 atoms put before
  // 3 to 6, the range becomes 3 to 8.
  const std::int32_t oldEnd = live_->end;
  auto atoms = atomsForText(s, live_->start, live_->start, text);
  const auto n = static_cast<std::int32_t>(atoms.size());
  const std::int32_t pos = d.insert(s, live_->start, std::move(atoms));
  live_->start = pos;
  live_->end = oldEnd + n;
}

void Range::insertAfter(const std::u16string& text) {
  DocState& d = state();
  Story& s = d.story(live_->story);
  d.beginEdit();
  const std::int32_t oldStart = live_->start;
  auto atoms = atomsForText(s, live_->end, live_->end, text);
  const auto n = static_cast<std::int32_t>(atoms.size());
  const std::int32_t pos = d.insert(s, live_->end, std::move(atoms));
  // The range keeps its old start unless the text landed ahead of it, in which case it begins with
  // the text. Adding 2 atoms after 3 to 6 gives 3 to 8.
  live_->start = std::min(oldStart, pos);
  live_->end = pos + n;
}

void Range::insertParagraphBefore() {
  insertBefore(u"\r");
}
void Range::insertParagraphAfter() {
  insertAfter(u"\r");
}
void Range::insertParagraph() {
  setText(u"\r");
}

// Returns how many atoms the range grew by, not how many units.
int Range::expand(Unit unit) {
  const Story& s = state().story(live_->story);
  const std::int32_t before = live_->end - live_->start;
  if (unit == Unit::Story) {
    live_->start = 0;
    live_->end = s.size();
  } else {
    // A start inside a unit goes back to where the unit begins, and one already on a boundary
    // stays.
    std::int32_t a =
        isBoundary(s, unit, live_->start) ? live_->start : prevBoundary(s, unit, live_->start);
    std::int32_t b = live_->end;
    // An end on a boundary stays, except in an empty range, which takes the unit that follows.
    // With words at 0 to 4 and 4 to 8, the empty range 5 to 5 becomes 4 to 8 and the call returns
    // 3 + 1 = 4.
    if (b == live_->start || !isBoundary(s, unit, b)) b = nextBoundary(s, unit, std::max(b, a));
    live_->start = a;
    live_->end = std::max(a, b);
  }
  return (live_->end - live_->start) - before;
}

// The range is collapsed to the side it moves towards before stepping, so 2 to 5 moved forward
// starts from 5. A count of 0 returns first and leaves the range uncollapsed. The result is the
// units really moved, negative when backward.
int Range::move(Unit unit, int count) {
  if (count == 0) return 0;
  collapse(count > 0 ? Collapse::End : Collapse::Start);
  const Story& s = state().story(live_->story);
  int moved = 0;
  std::int32_t p = live_->start;
  for (int k = 0; k < std::abs(count); ++k) {
    const std::int32_t q = count > 0 ? nextBoundary(s, unit, p) : prevBoundary(s, unit, p);
    // A boundary that no longer changes means the story's edge, so fewer units than asked may be
    // reported.
    if (q == p) break;
    p = q;
    ++moved;
  }
  live_->start = live_->end = p;
  return count > 0 ? moved : -moved;
}

// The end stays put until the start passes it, then goes along and leaves the range empty. The
// result counts units as in move.
int Range::moveStart(Unit unit, int count) {
  const Story& s = state().story(live_->story);
  int moved = 0;
  std::int32_t p = live_->start;
  for (int k = 0; k < std::abs(count); ++k) {
    const std::int32_t q = count > 0 ? nextBoundary(s, unit, p) : prevBoundary(s, unit, p);
    if (q == p) break;
    p = q;
    ++moved;
  }
  live_->start = p;
  if (live_->end < p) live_->end = p;
  return count > 0 ? moved : -moved;
}

// Mirror of moveStart. If each unit is one atom, -4 on 2 to 5 gives 1 to 1 and returns -4, the
// start being pulled back.
int Range::moveEnd(Unit unit, int count) {
  const Story& s = state().story(live_->story);
  int moved = 0;
  std::int32_t p = live_->end;
  for (int k = 0; k < std::abs(count); ++k) {
    const std::int32_t q = count > 0 ? nextBoundary(s, unit, p) : prevBoundary(s, unit, p);
    if (q == p) break;
    p = q;
    ++moved;
  }
  live_->end = p;
  if (live_->start > p) live_->start = p;
  return count > 0 ? moved : -moved;
}

// Returns the distance in atoms, zero or negative. Without extend the end is brought to the new
// start, so the range is left empty.
int Range::startOf(Unit unit, bool extend) {
  const Story& s = state().story(live_->story);
  const std::int32_t old = live_->start;
  const std::int32_t p = unit == Unit::Story        ? 0
                         : isBoundary(s, unit, old) ? old
                                                    : prevBoundary(s, unit, old);
  live_->start = p;
  if (!extend) live_->end = p;
  return p - old;
}

int Range::endOf(Unit unit, bool extend) {
  const Story& s = state().story(live_->story);
  const std::int32_t old = live_->end;
  // A range that ends on a boundary is already at the end of its unit and stays. An empty one on a
  // boundary stands before the next unit and goes on to that unit's end, hence the test against
  // the start.
  const std::int32_t p = unit == Unit::Story ? s.size()
                         : (isBoundary(s, unit, old) && old > live_->start)
                             ? old
                             : nextBoundary(s, unit, old);
  live_->end = p;
  if (!extend) live_->start = p;
  return p - old;
}

void Range::wholeStory() {
  live_->start = 0;
  live_->end = state().story(live_->story).size();
}

// Follows the order of the document's story list and gives the next story of the same type that is
// not gone. After the last one the result is null.
RangePtr Range::nextStoryRange() const {
  DocState& d = state();
  const Story& s = d.story(live_->story);
  bool seen = false;
  for (auto& other : d.data.stories) {
    if (&other == &s) {
      seen = true;
      continue;
    }
    if (seen && other.type == s.type && !other.gone)
      return std::make_shared<Range>(doc_, other.id, 0, other.size());
  }
  return nullptr;
}

// Equal ranges lie in each other. Stories are compared by id, so both ranges must belong to the
// same document.
bool Range::inRange(const Range& o) const {
  return o.live_->story == live_->story && live_->start >= o.live_->start &&
         live_->end <= o.live_->end;
}

bool Range::isEqual(const Range& o) const {
  return o.live_->story == live_->story && o.live_->start == live_->start &&
         o.live_->end == live_->end;
}

namespace {
// The fields that begin in [a, b), found in the list (in begin order) without reading the
// story's other fields.
std::pair<std::vector<FieldRec>::const_iterator, std::vector<FieldRec>::const_iterator>
fieldsBegunIn(const std::vector<FieldRec>& all, std::int32_t a, std::int32_t b) {
  auto by = [](const FieldRec& f, std::int32_t p) { return f.begin < p; };
  const auto first = std::lower_bound(all.begin(), all.end(), a, by);
  // Needs the list sorted by begin. With fields at 3, 9 and 14, the span 5 to 14 gives just the
  // one at 9. The max keeps the second bound from falling before the first when b is below a.
  return {first, std::lower_bound(first, all.end(), std::max(a, b), by)};
}
}  // namespace

// Where a field begins decides: one that runs past the range's end is included, and one that began
// before the range is not.
std::vector<FieldPtr> Range::fields() const {
  std::vector<FieldPtr> out;
  const Story& s = state().story(live_->story);
  const auto [first, last] = fieldsBegunIn(s.fields(), live_->start, live_->end);
  for (auto f = first; f != last; ++f)
    out.push_back(std::make_shared<Field>(doc_, live_->story, f->begin));
  return out;
}

// index1 counts from 1 over the fields that fields() would list, but only the one asked for is
// made.
FieldPtr Range::field(int index1) const {
  const Story& s = state().story(live_->story);
  const auto& all = s.fields();
  auto first = std::lower_bound(all.begin(), all.end(), live_->start,
                                [](const FieldRec& f, std::int32_t p) { return f.begin < p; });
  const auto k = static_cast<std::ptrdiff_t>(index1) - 1;
  // The tests must run in this order: the first two make sure that first + k is a real entry
  // before its begin is read.
  if (index1 < 1 || all.end() - first <= k || (first + k)->begin >= live_->end)
    throw com::Error(com::kBadIndex, "no such field");
  return std::make_shared<Field>(doc_, live_->story, (first + k)->begin);
}

int Range::fieldCount() const {
  const Story& s = state().story(live_->story);
  const auto [first, last] = fieldsBegunIn(s.fields(), live_->start, live_->end);
  return static_cast<int>(last - first);
}

FieldPtr Range::addField(FieldType type, const std::u16string& text, bool) {
  // The keyword and the text stand between single spaces. An empty text leaves just the keyword
  // with a space on each side.
  std::u16string code(1, u' ');
  code += keywordOf(type);
  code += u' ';
  if (!text.empty()) code += text + u" ";
  return addFieldCode(code);
}

FieldPtr Range::addFieldCode(const std::u16string& code) {
  DocState& d = state();
  Story& s = d.story(live_->story);
  d.beginEdit();
  // The run is chosen while the replaced atoms are still there, since their formatting would be
  // gone after the erase.
  const RunPtr run = runForInsert(s, live_->start, live_->end);
  if (live_->end > live_->start) {
    auto r = d.erase(s, live_->start, live_->end);
    removeNotes(d, s, r.notes);
  }
  std::vector<Atom> atoms = fieldAtoms(code, {}, run);
  const auto n = static_cast<std::int32_t>(atoms.size());
  const std::int32_t pos = d.insert(s, live_->start, std::move(atoms));
  live_->start = pos;
  live_->end = pos + n;
  auto f = std::make_shared<Field>(doc_, live_->story, pos);
  // The field goes in with an empty result and is updated only now, when it stands in the story at
  // pos.
  f->update();
  return f;
}

// The list is made before the first update, and an update may do away with a field further on, so
// each is asked whether it is still valid. The result is 0 in every case.
int Range::updateFields() {
  for (auto& f : fields())
    if (f->valid()) f->update();
  return 0;
}

Font Range::font() const {
  state();
  // The target takes the span as it is now, so moving the range later does not change what the
  // returned Font applies to.
  auto t = std::make_shared<FontTarget>();
  t->doc = doc_;
  t->story = live_->story;
  t->start = live_->start;
  t->end = live_->end;
  return Font(t);
}

void Range::setFont(const Font& f) {
  DocState& d = state();
  applyFont(d, d.story(live_->story), live_->start, live_->end, f.values());
}

void Range::setBold(bool on) {
  font().setBold(on);
}
void Range::setItalic(bool on) {
  font().setItalic(on);
}
void Range::setUnderline(int kind) {
  font().setUnderline(kind);
}

// Looks at the first atom only, and only at properties set directly on its run. At the story's end
// there is no atom to ask, so the answer is false.
bool Range::noProofing() const {
  const Story& s = state().story(live_->story);
  if (live_->start >= s.size()) return false;
  const AtomRef a = s.atoms[live_->start];
  return a.run && a.run->rPr && a.run->rPr->child("w:noProof");
}

void Range::setNoProofing(bool on) {
  DocState& d = state();
  Story& s = d.story(live_->story);
  d.beginEdit();
  // Maps each old run to the one that replaces it. Properties are worked out once per run, and
  // atoms that shared a run share the new one too.
  std::map<const Run*, RunPtr> memo;
  for (std::int32_t i = live_->start; i < live_->end && i < s.size(); ++i) {
    // Marks that end paragraphs, cells and rows keep their runs.
    const AtomRef a = s.atoms[i];
    if (a.kind == AtomKind::ParaEnd || a.kind == AtomKind::CellEnd || a.kind == AtomKind::RowEnd)
      continue;
    auto it = memo.find(a.run.get());
    if (it == memo.end() && a.run && a.run->rPr) {
      // A run already as asked stays the run it is.
      const xml::Node* now = a.run->rPr->child("w:noProof");
      // When switching on, a w:noProof with a w:val does not count as already set, since the value
      // may turn it off. It is rebuilt below without one.
      if (on ? now && !now->attr("w:val") : !now) it = memo.emplace(a.run.get(), a.run).first;
    }
    if (it == memo.end()) {
      // A run of its own whose properties are shared: thousands of citations each get one.
      xml::NodePtr rPr = xml::Node::element("w:rPr");
      if (a.run && a.run->rPr) {
        // Only the node itself is copied and the children are put in shared, so the list can
        // change here without touching the old run's properties.
        rPr = a.run->rPr->shallowClone();
        for (const auto& c : a.run->rPr->children)
          rPr->children.push_back(c->kind == xml::Node::Kind::Element ? d.sharedProperty(c) : c);
      }
      // Any old element goes first, so that switching on cannot leave two of them.
      rPr->removeChild("w:noProof");
      if (on) rPr->insertInOrder(d.sharedProperty(xml::Node::element("w:noProof")), rPrOrder());
      it = memo.emplace(a.run.get(), d.sharedRun(makeRun(rPr, a.run && a.run->deleted))).first;
    }
    if (a.run != it->second) s.atoms.setRun(i, it->second);
  }
  s.formatted();
}

// A paragraph's properties sit on its end mark, so the style is read there, for the paragraph that
// holds the start of the range. Without a w:pStyle the default paragraph style is given.
std::shared_ptr<Style> Range::style() const {
  DocState& d = state();
  const Story& s = d.story(live_->story);
  const std::int32_t e = paragraphEnd(s, live_->start);
  std::string id;
  if (e < s.size() && s.atoms[e].extra && s.atoms[e].extra->pPr)
    if (const xml::Node* ps = s.atoms[e].extra->pPr->child("w:pStyle")) id = ps->attrOr("w:val");
  if (id.empty()) id = defaultParagraphStyle(d);
  return std::make_shared<Style>(doc_, id);
}

// A character style goes on the runs inside the range. Any other type is set as w:pStyle on each
// paragraph the range touches, even one it covers only in part.
void Range::setStyle(const Style& st) {
  DocState& d = state();
  Story& s = d.story(live_->story);
  if (st.type() == StyleType::Character) {
    d.beginEdit();
    for (std::int32_t i = live_->start; i < live_->end && i < s.size(); ++i) {
      if (s.atoms[i].kind == AtomKind::ParaEnd || s.atoms[i].kind == AtomKind::CellEnd) continue;
      const AtomRef a = s.atoms[i];
      // A run can be shared by atoms outside the range, so its properties are cloned and a new run
      // is made in place of changing the old.
      xml::NodePtr rPr = a.run && a.run->rPr ? a.run->rPr->clone() : xml::Node::element("w:rPr");
      rPr->ensureChild("w:rStyle", rPrOrder()).setAttr("w:val", st.styleId());
      s.atoms.setRun(i, makeRun(rPr, a.run && a.run->deleted));
    }
    s.formatted();
    return;
  }
  d.beginEdit();
  std::int32_t i = paragraphStart(s, live_->start);
  // The atom before the end decides the last paragraph. For 0 to 5 with a mark at 4, the paragraph
  // that starts at 5 is not touched. The max serves an empty range, which still styles its own
  // paragraph.
  const std::int32_t last = paragraphEnd(s, std::max(live_->start.value(), live_->end - 1));
  for (; i <= last && i < s.size(); ++i) {
    if (s.atoms[i].kind != AtomKind::ParaEnd && s.atoms[i].kind != AtomKind::CellEnd) continue;
    Extra& e = s.atoms.extraToChange(i);
    // The properties may be held elsewhere as well, so they are cloned before the style is set.
    e.pPr = e.pPr ? e.pPr->clone() : xml::Node::element("w:pPr");
    e.pPr->ensureChild("w:pStyle", pPrOrder()).setAttr("w:val", st.styleId());
  }
  s.formatted();
}

void Range::setStyle(BuiltinStyle id) {
  state();
  setStyle(*Document(doc_).style(id));
}

ParagraphFormat Range::paragraphFormat() const {
  state();
  auto t = std::make_shared<ParaTarget>();
  t->doc = doc_;
  t->story = live_->story;
  t->start = live_->start;
  t->end = live_->end;
  return ParagraphFormat(t);
}

// Gives whole paragraphs with their marks, even where the range covers a part. With marks at 5 and
// 9, the range 3 to 8 gives 0 to 6 and 6 to 10. The body runs before the test, so an empty range
// still gives its paragraph.
std::vector<RangePtr> Range::paragraphs() const {
  const Story& s = state().story(live_->story);
  std::vector<RangePtr> out;
  std::int32_t p = paragraphStart(s, live_->start);
  do {
    const std::int32_t e = paragraphEnd(s, p);
    out.push_back(std::make_shared<Range>(doc_, live_->story, p, e + 1));
    p = e + 1;
  } while (p < live_->end && p < s.size());
  return out;
}

int Range::paragraphCount() const {
  return static_cast<int>(paragraphs().size());
}

// Words come whole, starting with the one that holds the range's start.
std::vector<RangePtr> Range::words() const {
  const Story& s = state().story(live_->story);
  std::vector<RangePtr> out;
  std::int32_t p = isBoundary(s, Unit::Word, live_->start)
                       ? live_->start
                       : prevBoundary(s, Unit::Word, live_->start);
  // The second half of the test lets an empty range on a boundary through once, for the word that
  // follows. At the story's end it gives none.
  while (p < live_->end || (p == live_->start && live_->start == live_->end && p < s.size())) {
    const std::int32_t e = nextBoundary(s, Unit::Word, p);
    out.push_back(std::make_shared<Range>(doc_, live_->story, p, e));
    if (e >= s.size() || live_->start == live_->end) break;
    p = e;
  }
  return out;
}

std::vector<std::shared_ptr<Section>> Range::sections() const {
  DocState& d = state();
  std::vector<std::shared_ptr<Section>> out;
  // Sections are looked up by position in the main text only, so a range in another story answers
  // with section 1.
  if (d.story(live_->story).type != StoryType::MainText) {
    out.push_back(std::make_shared<Section>(doc_, 1));
    return out;
  }
  const int first = sectionIndexAt(d, live_->start);
  // The last atom inside the range decides, so a range that ends where a section begins does not
  // count that section.
  const int last = sectionIndexAt(d, std::max(live_->start.value(), live_->end - 1));
  for (int k = first; k <= last; ++k)
    out.push_back(std::make_shared<Section>(doc_, k));
  return out;
}

std::vector<std::shared_ptr<Hyperlink>> Range::hyperlinks() const {
  const Story& s = state().story(live_->story);
  std::vector<std::shared_ptr<Hyperlink>> out;
  // Only fields that begin in the range or hold its start can overlap it: those begun in it,
  // and the last field begun before it with the fields that hold that one.
  const std::vector<FieldRec>& all = s.fields();
  // An empty range is widened by one position, so that a field beginning right at it is found.
  const auto [first, last] =
      fieldsBegunIn(all, live_->start, std::max(live_->end.value(), live_->start + 1));
  std::vector<const FieldRec*> near;
  // Starts at the entry just before first and climbs through the parents until a negative index
  // ends the chain.
  for (auto k = static_cast<std::int32_t>(first - all.begin()) - 1; k >= 0;
       k = all[static_cast<std::size_t>(k)].parent)
    near.push_back(&all[static_cast<std::size_t>(k)]);
  // The climb went from the inside out, and turning it round restores the order of begin
  // positions.
  std::reverse(near.begin(), near.end());
  for (auto f = first; f != last; ++f)
    near.push_back(&*f);
  for (const FieldRec* held : near) {
    const FieldRec& f = *held;
    // Positions first: reading a code copies its text, and a story may hold thousands.
    const bool overlaps = f.begin < live_->end && f.end + 1 > live_->start;
    // Catches the empty range at a field's very beginning, which the overlap test misses: for a
    // field from 4 to 9 and the range 4 to 4, begin < end is false.
    const bool around = f.begin <= live_->start && f.end >= live_->end;
    if (!overlaps && !around) continue;
    if (fieldTypeOf(s, f) != FieldType::Hyperlink) continue;
    out.push_back(
        std::make_shared<Hyperlink>(std::make_shared<Field>(doc_, live_->story, f.begin)));
  }
  return out;
}

// Names that begin with an underscore are hidden unless asked for. The result is sorted by name,
// not by position.
std::vector<std::shared_ptr<Bookmark>> Range::bookmarks(bool showHidden) const {
  const Story& s = state().story(live_->story);
  std::vector<std::string> names;
  for (const auto& b : s.bookmarks) {
    if (!showHidden && !b.name.empty() && b.name[0] == '_') continue;
    // Needed beside the overlap test for empty bookmarks at the range's edge: one at 5 to 5 lies
    // inside 5 to 8 but does not overlap it.
    const bool inside = b.start >= live_->start && b.end <= live_->end;
    const bool overlaps = b.start < live_->end && b.end > live_->start;
    if (inside || overlaps) names.push_back(b.name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::shared_ptr<Bookmark>> out;
  for (auto& n : names)
    out.push_back(std::make_shared<Bookmark>(doc_, n));
  return out;
}

std::shared_ptr<Bookmark> Range::addBookmark(const std::string& name) {
  state();
  return Document(doc_).addBookmark(name, *this);
}

std::shared_ptr<Find> Range::find() {
  // One Find is made on first use and kept, so later calls get the same object.
  if (!find_) find_ = std::make_shared<Find>(*this);
  // The pointer leads to the Find but shares ownership of the range, which therefore lives as long
  // as the caller holds the Find. The range itself must be held by a shared_ptr.
  return std::shared_ptr<Find>(shared_from_this(), find_.get());
}

void Range::setFormattedText(const Range& source) {
  DocState& d = state();
  const Story& src = source.state().story(source.live_->story);
  std::vector<Atom> atoms;
  for (std::int32_t i = source.live_->start; i < source.live_->end && i < src.size(); ++i) {
    Atom a = src.atoms[i];
    // Table structure is not carried over: row ends are dropped and cell ends become paragraph
    // marks, so cells arrive as plain paragraphs.
    if (a.kind == AtomKind::RowEnd) continue;
    if (a.kind == AtomKind::CellEnd) a.kind = AtomKind::ParaEnd, a.ch = u'\r';
    if (a.extra) {
      // The atom's extra may be shared with the source, so it is made this copy's own before the
      // markup is cleared. Opening or closing markup copied from part of a story could lack its
      // other half.
      Extra& e = mutableExtra(a);
      e.before.clear();
    }
    atoms.push_back(std::move(a));
  }
  // A copy made before the edit: the source may lie inside this range.
  Story& s = d.story(live_->story);
  d.beginEdit();
  auto r = d.erase(s, live_->start, live_->end);
  removeNotes(d, s, r.notes);
  const auto n = static_cast<std::int32_t>(atoms.size());
  const std::int32_t pos = d.insert(s, live_->start, std::move(atoms));
  live_->start = pos;
  live_->end = pos + n;
}

void Range::insertCaption(const std::u16string& label, const std::u16string& title,
                          CaptionPosition position) {
  DocState& d = state();
  const std::string style = Document(doc_).style(BuiltinStyle::Caption)->styleId();
  d.beginEdit();
  detail::insertCaption(d, d.story(live_->story), live_->start, live_->end, label, title, position,
                        style);
}

void Range::insertCaption(CaptionLabel label, const std::u16string& title,
                          CaptionPosition position) {
  insertCaption(captionLabelText(label), title, position);
}

FieldPtr Range::insertCrossReference(CaptionLabel label, ReferenceKind, int item, bool hyperlink) {
  DocState& d = state();
  // A negative start means that there is no caption of this label with that number. The check
  // comes before any bookmark is made.
  const auto [a, b] = captionSpan(d, captionLabelText(label), item);
  if (a < 0) throw com::Error(com::kBadIndex, "no such caption");
  // A caption referred to before keeps its bookmark.
  std::string name;
  // Only a bookmark with exactly the caption's span is reused. One that merely overlaps it would
  // make the reference show other text.
  for (const auto& bm : d.main().bookmarks)
    if (bm.name.rfind("_Ref", 0) == 0 && bm.start == a && bm.end == b) name = bm.name;
  Document doc(doc_);
  if (name.empty()) {
    // Counts up from a fixed number until the name is free in the document.
    for (long n = 100000001;; ++n) {
      name = "_Ref" + std::to_string(n);
      if (!doc.bookmarkExists(name)) break;
    }
    doc.addBookmark(name, Range(doc_, d.main().id, a, b));
  }
  // The reference replaces this range, while the bookmark stands on the caption in the main text.
  // The \h switch makes the reference a link.
  return addField(FieldType::Ref, toUtf16(name) + (hyperlink ? u" \\h" : u""));
}

std::vector<std::shared_ptr<InlineShape>> Range::inlineShapes() const {
  const Story& s = state().story(live_->story);
  std::vector<std::shared_ptr<InlineShape>> out;
  // Each shape is known by its story and atom position, so only atoms within the range are tried.
  for (std::int32_t i = live_->start; i < live_->end && i < s.size(); ++i)
    if (isInlineShape(s.atoms[i])) out.push_back(std::make_shared<InlineShape>(doc_, s.id, i));
  return out;
}

std::shared_ptr<InlineShape> Range::addPicture(const std::filesystem::path& file, bool linkToFile,
                                               bool saveWithDocument) {
  DocState& d = state();
  Story& s = d.story(live_->story);
  const Picture read = readPicture(file);  // a bad file changes nothing
  d.beginEdit();
  // Both the atom and the run it takes are made before the erase, while the replaced text can
  // still lend its formatting.
  Atom picture = pictureAtom(d, s, file, read, linkToFile, saveWithDocument,
                             runForInsert(s, live_->start, live_->end));
  if (live_->end > live_->start) {
    auto r = d.erase(s, live_->start, live_->end);
    removeNotes(d, s, r.notes);
  }
  const std::int32_t pos = d.insert(s, live_->start, {std::move(picture)});
  live_->start = pos;
  live_->end = pos + 1;
  return std::make_shared<InlineShape>(doc_, s.id, pos);
}

std::shared_ptr<InlineShape> Range::addOLEObject(const std::u16string& classType,
                                                 const std::filesystem::path& file, bool linkToFile,
                                                 bool) {
  DocState& d = state();
  Story& s = d.story(live_->story);
  std::error_code error;
  // All refusals come before beginEdit, so they leave the document as it was. The error argument
  // makes a failed lookup count as a missing file and not raise a filesystem exception.
  if (!std::filesystem::is_regular_file(file, error))
    throw com::Error(com::kBadFile, "the object's file does not exist");
  if (!linkToFile) throw com::Error(com::E_NOTIMPL, "objects are linked, never embedded");
  // The path is an argument between quotes: its quotes and backslashes are escaped.
  std::u16string path;
  // Within the quotes, C:\a.doc is written as C:\\a.doc.
  for (char16_t c : toUtf16(std::filesystem::absolute(file).string())) {
    if (c == u'"' || c == u'\\') path += u'\\';
    path += c;
  }
  const std::u16string code =
      u" LINK " + (classType.empty() ? u"Package" : classType) + u" \"" + path + u"\" \"\" \\p ";
  d.beginEdit();
  const RunPtr run = runForInsert(s, live_->start, live_->end);
  if (live_->end > live_->start) {
    auto r = d.erase(s, live_->start, live_->end);
    removeNotes(d, s, r.notes);
  }
  std::vector<Atom> atoms = fieldAtoms(code, {}, run);
  // The drawing goes in ahead of the field's last atom and so stands as its result. It has no
  // picture relationship, only a frame one inch square.
  atoms.insert(atoms.end() - 1,
               drawingAtom(d, s, file.filename().string(), {}, {}, kEmuPerInch, kEmuPerInch, run));
  const auto n = static_cast<std::int32_t>(atoms.size());
  const std::int32_t pos = d.insert(s, live_->start, std::move(atoms));
  live_->start = pos;
  live_->end = pos + n;
  // The field's last atom is at pos + n - 1 and the drawing just before it. With 10 atoms put in
  // at 20, the shape is at 28.
  return std::make_shared<InlineShape>(doc_, s.id, pos + n - 2);
}

bool Range::information(Information what) const {
  switch (what) {
    case Information::WithInTable:
      return firstCell() != nullptr;
    case Information::InContentControl:
    case Information::InCitation:
    case Information::InBibliography: {
      const SdtRole role = what == Information::InContentControl ? SdtRole::Control
                           : what == Information::InCitation     ? SdtRole::Citation
                                                                 : SdtRole::Bibliography;
      const std::vector<SdtSpan> spans = sdtSpans(state().story(live_->story));
      // The innermost span of the wanted role is looked for, so a control around a citation does
      // not hide the citation.
      return innermostSdt(spans, live_->start, live_->end, role) != nullptr;
    }
  }
  return false;
}

// Gives the innermost control around the range, with a new range over that control's whole span,
// or null when there is none.
std::shared_ptr<ContentControl> Range::parentContentControl() const {
  const std::vector<SdtSpan> spans = sdtSpans(state().story(live_->story));
  const SdtSpan* c = innermostSdt(spans, live_->start, live_->end, SdtRole::Control);
  if (!c) return nullptr;
  return std::make_shared<ContentControl>(
      sdtProperties(*c->node), std::make_shared<Range>(doc_, live_->story, c->start, c->end));
}

// Despite the name, gives the cell that holds the start of the range, through its end mark, or
// null outside a table. Only the start is looked at.
RangePtr Range::firstCell() const {
  const Story& s = state().story(live_->story);
  // Walk back over the markup to the innermost open cell.
  int depth = 0;
  // A range at the story's end has no atom of its own, so the walk begins at the last one. An
  // empty story gives -1 and skips the loop.
  for (std::int32_t i = std::min(live_->start.value(), s.size() - 1); i >= 0; --i) {
    const AtomRef a = s.atoms[i];
    if (a.extra)
      for (auto it = a.extra->before.rbegin(); it != a.extra->before.rend(); ++it) {
        // The markup before an atom is read from its last entry, in keeping with the walk back. At
        // a second cell's first atom the opening of that cell is met before the closing of the one
        // ahead.
        if (!it->block || it->node->name != "w:tc") continue;
        if (it->kind == DecoKind::Close)
          ++depth;
        else if (it->kind == DecoKind::Open) {
          // Each closing passed on the way cancels one opening, so finished cells are skipped.
          // After a table the depth is 1 when the last cell's opening is reached, and that cell is
          // not taken for the one around the range.
          if (depth == 0) {
            std::int32_t e = i;
            while (e < s.size() && s.atoms[e].kind != AtomKind::CellEnd)
              ++e;
            return std::make_shared<Range>(doc_, live_->story, i, std::min(e + 1, s.size()));
          }
          --depth;
        }
      }
  }
  return nullptr;
}

void Range::select() {
  // Only the document's selection is set and no text changes, so no edit is begun.
  DocState& d = state();
  d.selection.story = live_->story;
  d.selection.start = live_->start;
  d.selection.end = live_->end;
}

}  // namespace pf::word
