/*
 * Represents a picture or object that occupies one atom of a story. Its position sits in a record
 * registered with the document for the lifetime of the shape, and the accessors read that record
 * anew instead of keeping an atom. They check valid first and throw once the shape is gone.
 */
#include "pf/word/InlineShape.h"

#include "pf/word/ComError.h"
#include "pf/word/Field.h"
#include "platform/word/src/DocState.h"
#include "platform/word/src/FieldRules.h"
#include "platform/word/src/Pictures.h"

namespace pf::word {

using namespace detail;

InlineShape::InlineShape(std::shared_ptr<DocState> doc, int story, std::int32_t at)
    : doc_(std::move(doc)), live_(std::make_unique<Live>()) {
  live_->story = story;
  live_->start = at;
  live_->end = at + 1;
  live_->anchored = true;
  doc_->addLive(*live_);
}

InlineShape::~InlineShape() {
  doc_->removeLive(*live_);
}

bool InlineShape::valid() const {
  if (!doc_->open || live_->dead) return false;
  const Story* s = doc_->data.story(live_->story);
  // The atom is checked again, since another kind of atom may stand at the position after an edit.
  return s && live_->start < s->size() && isInlineShape(s->atoms[live_->start]);
}

namespace {
// The innermost field whose result holds the atom, or null.
const FieldRec* holdingField(const Story& s, std::int32_t at) {
  // The last match wins, which gives the innermost field as long as enclosing fields are listed
  // before nested ones.
  const FieldRec* inner = nullptr;
  for (const auto& f : s.fields())
    if (f.sep >= 0 && f.sep < at && at < f.end) inner = &f;
  return inner;
}
}  // namespace

RangePtr InlineShape::range() const {
  if (!valid()) throw com::Error(com::kObjectDeleted, "the shape has been deleted");
  // A linked object is its whole LINK field, as the word processor hands it out.
  const Story& s = doc_->story(live_->story);
  if (const FieldRec* f = holdingField(s, live_->start)) {
    const FieldType type = fieldTypeOf(s, *f);
    // Applies only when the shape directly precedes the field's end: with begin 10, shape 14 and
    // end 15, the range is 10 to 16.
    if ((type == FieldType::Link || type == FieldType::Embed) && f->end == live_->start + 1)
      return std::make_shared<Range>(doc_, live_->story, f->begin, f->end + 1);
  }
  return std::make_shared<Range>(doc_, live_->story, live_->start, live_->start + 1);
}

FieldPtr InlineShape::field() const {
  if (!valid()) throw com::Error(com::kObjectDeleted, "the shape has been deleted");
  const Story& s = doc_->story(live_->story);
  const FieldRec* inner = holdingField(s, live_->start);
  return inner ? std::make_shared<Field>(doc_, s.id, inner->begin) : nullptr;
}

double InlineShape::width() const {
  // Called only for its check, which throws for a deleted shape before the atom is read.
  range();
  return static_cast<double>(shapeExtent(doc_->story(live_->story).atoms[live_->start]).first) /
         12700.0;
}

double InlineShape::height() const {
  range();
  return static_cast<double>(shapeExtent(doc_->story(live_->story).atoms[live_->start]).second) /
         12700.0;
}

}  // namespace pf::word
