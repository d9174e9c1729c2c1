/*
 * Gives callers a handle on one field of a story, held as a live position on the field's begin
 * mark and not as a copy of the field. Each call that needs the field's marks goes through
 * extent(), which checks that the field still exists and looks its record up afresh. Changes call
 * beginEdit() before they touch the atoms. The marks split the field into a code and an optional
 * result, which are handed out as ranges.
 */
#include "pf/word/Field.h"

#include "pf/word/ComError.h"
#include "platform/word/src/FieldRules.h"
#include "platform/word/src/TextRules.h"

namespace pf::word {

using namespace detail;

// What one lookup found. rec is a copy, so its positions stay those from before any edit the
// caller then makes; index is zero-based.
struct Field::Extent {
  Story* story;
  FieldRec rec;
  int index;
};

Field::Field(std::shared_ptr<DocState> doc, int story, std::int32_t begin)
    : doc_(std::move(doc)), live_(std::make_unique<Live>()) {
  // The live range covers the begin mark alone, since the field is found again by that one
  // position.
  live_->story = story;
  live_->start = begin;
  live_->end = begin + 1;
  live_->anchored = true;
  doc_->addLive(*live_);
}

Field::~Field() {
  doc_->removeLive(*live_);
}

// The document must be open before its stories are looked at, and a begin mark must still stand at
// the live position.
bool Field::valid() const {
  if (!doc_->open || live_->dead) return false;
  const Story* s = doc_->data.story(live_->story);
  return s && fieldAt(*s, live_->start) >= 0;
}

Field::Extent Field::extent() const {
  if (!valid()) throw com::Error(com::E_POINTER, "the field has been deleted");
  Story& s = doc_->story(live_->story);
  const int k = fieldAt(s, live_->start);
  return {&s, s.fields()[static_cast<std::size_t>(k)], k};
}

std::int32_t Field::beginPosition() const {
  return live_->start;
}
int Field::storyId() const {
  return live_->story;
}

FieldType Field::type() const {
  auto e = extent();
  return fieldTypeOf(*e.story, e.rec);
}

FieldKind Field::kind() const {
  return extent().rec.sep >= 0 ? FieldKind::Warm : FieldKind::None;
}

RangePtr Field::code() const {
  // With marks at 10, 16 and 20 the code is 11 to 16 and the result 17 to 20, ends exclusive.
  auto e = extent();
  return std::make_shared<Range>(doc_, live_->story, e.rec.begin + 1,
                                 e.rec.sep >= 0 ? e.rec.sep : e.rec.end);
}

RangePtr Field::result() const {
  auto e = extent();
  // Without a separator the result is an empty range just before the end mark.
  if (e.rec.sep < 0) return std::make_shared<Range>(doc_, live_->story, e.rec.end, e.rec.end);
  return std::make_shared<Range>(doc_, live_->story, e.rec.sep + 1, e.rec.end);
}

std::u16string Field::data() const {
  auto e = extent();
  const AtomRef b = e.story->atoms[e.rec.begin];
  return b.extra && b.extra->field ? b.extra->field->data : std::u16string();
}

void Field::setData(const std::u16string& data) {
  if (data.size() > kMaxData) throw com::Error(com::kValueTooLong, "field data too long");
  auto e = extent();
  doc_->beginEdit();
  Extra& x = e.story->atoms.extraToChange(e.rec.begin);
  // The information is copied and then replaced, because fields made by fieldAtoms share one
  // record and a change in place would show in the others.
  auto info = std::make_shared<FieldInfo>(*x.field);
  info->data = data;
  info->hasData = true;
  x.field = info;
  e.story->formatted();
}

bool Field::locked() const {
  auto e = extent();
  const AtomRef b = e.story->atoms[e.rec.begin];
  const std::string v = b.extra->field->fldChar->attrOr("w:fldLock");
  return v == "1" || v == "true" || v == "on";
}

void Field::setLocked(bool on) {
  auto e = extent();
  doc_->beginEdit();
  Extra& x = e.story->atoms.extraToChange(e.rec.begin);
  auto info = std::make_shared<FieldInfo>(*x.field);
  // The w:fldChar node may be shared as well, so the attribute is set on a clone. The children are
  // attached to it again and stay shared with the old node.
  info->fldChar = info->fldChar->shallowClone();
  for (const auto& c : x.field->fldChar->children)
    info->fldChar->children.push_back(c);
  if (on)
    info->fldChar->setAttr("w:fldLock", "1");
  else
    info->fldChar->removeAttr("w:fldLock");
  x.field = info;
  e.story->formatted();
}

void Field::update() {
  auto e = extent();
  doc_->beginEdit();
  updateField(*doc_, *e.story, e.rec.begin);
}

void Field::remove() {
  auto e = extent();
  doc_->beginEdit();
  auto r = doc_->erase(*e.story, e.rec.begin, e.rec.end + 1);
  removeNotes(*doc_, *e.story, r.notes);
}

void Field::select() {
  auto e = extent();
  doc_->selection.story = live_->story;
  doc_->selection.start = e.rec.begin;
  doc_->selection.end = e.rec.end + 1;
}

void Field::unlink() {
  auto e = extent();
  doc_->beginEdit();
  Story& s = *e.story;
  // With no separator there is no result to leave behind, so the whole field goes.
  if (e.rec.sep < 0) {
    doc_->erase(s, e.rec.begin, e.rec.end + 1);
    return;
  }
  // The marks and the code go; the result stays where it was.
  const std::int32_t begin = e.rec.begin, sep = e.rec.sep, end = e.rec.end;
  // Copied before the erase. With marks at 10, 16 and 20, atoms 17 to 19 are kept, 10 to 20
  // erased, and the three put back at 10.
  std::vector<Atom> result(s.atoms.begin() + sep + 1, s.atoms.begin() + end);
  for (auto& a : result)
    if (a.extra) mutableExtra(a).before.clear();
  doc_->erase(s, begin, end + 1);
  doc_->insert(s, begin, std::move(result));
}

FieldPtr Field::next() const {
  auto e = extent();
  const auto& f = e.story->fields();
  if (static_cast<std::size_t>(e.index) + 1 >= f.size()) return nullptr;
  return std::make_shared<Field>(doc_, live_->story,
                                 f[static_cast<std::size_t>(e.index) + 1].begin);
}

FieldPtr Field::previous() const {
  auto e = extent();
  if (e.index == 0) return nullptr;
  return std::make_shared<Field>(doc_, live_->story,
                                 e.story->fields()[static_cast<std::size_t>(e.index) - 1].begin);
}

int Field::index() const {
  return extent().index + 1;
}

}  // namespace pf::word
