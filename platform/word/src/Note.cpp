/*
 * Implements a handle to a footnote or endnote, which follows the note's reference atom in the
 * text through an anchored live span. The note's own text lies in a separate notes story, tied to
 * the reference by the note id; noteExtent() finds it there and notesStory() supplies the story,
 * building its part when needed. Each accessor checks valid() first, directly or through kind(),
 * and throws once the reference is gone.
 */
#include "pf/word/Note.h"

#include "pf/word/ComError.h"
#include "platform/word/src/Docx.h"
#include "platform/word/src/FieldRules.h"
#include "platform/word/src/Notes.h"

namespace pf::word {

using namespace detail;

namespace detail {

std::pair<std::int32_t, std::int32_t> noteExtent(const Story& ns, int id) {
  const std::string want = std::to_string(id);
  std::int32_t a = -1;
  int depth = 0;
  // The extra round at i == size() looks at the tail, where the last note of the story may close.
  for (std::int32_t i = 0; i <= ns.size(); ++i) {
    const std::vector<Deco>* decos =
        i == ns.size() ? &ns.tail : (ns.atoms[i].extra ? &ns.atoms[i].extra->before : nullptr);
    if (!decos) continue;
    for (const auto& dc : *decos) {
      if (!dc.block) continue;
      if (a < 0) {
        if (dc.kind == DecoKind::Open && dc.node->name == ns.noteElement &&
            dc.node->attrOr("w:id") == want)
          a = i, depth = 1;
      } else if (dc.kind == DecoKind::Open) {
        // Nested block elements are counted so that only the note's own closing ends the search. A
        // note opened before atom 4 and closed before atom 9 gives {4, 9}.
        ++depth;
      } else if (dc.kind == DecoKind::Close && --depth == 0) {
        return {a, i};
      }
    }
  }
  return {-1, -1};
}

Story& notesStory(DocState& d, StoryType kind) {
  if (Story* s = d.data.storyOfType(kind)) return *s;
  const bool foot = kind == StoryType::Footnotes;
  const std::string rel = foot ? "footnotes" : "endnotes";
  const std::string el = foot ? "w:footnote" : "w:endnote";
  const auto slash = d.data.mainPart.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : d.data.mainPart.substr(0, slash + 1);
  const std::string part = folder + rel + ".xml";
  const std::string sepPara =
      "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>";
  std::string xmlText =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:" + rel + " xmlns:w=\"" +
      kMainNs + "\" xmlns:r=\"" + kRelNs + "\">" + "<" + el + " w:type=\"separator\" w:id=\"-1\">" +
      sepPara + "<w:r><w:separator/></w:r></w:p></" + el + "><" + el +
      " w:type=\"continuationSeparator\" w:id=\"0\">" + sepPara +
      "<w:r><w:continuationSeparator/></w:r></w:p></" + el + "></w:" + rel + ">";
  // The bytes, content type and relationship are all in place before the part is read into a
  // story, which the last line then expects to find.
  d.data.pkg.setBytes(part, xmlText);
  d.data.pkg.setOverride(part, std::string(kTypeBase) + rel + "+xml");
  d.data.pkg.addRelationship(d.data.mainPart, std::string(kRelBase) + rel, rel + ".xml");
  readNotesStory(d.data, part, kind);
  return *d.data.storyOfType(kind);
}

}  // namespace detail

Note::Note(std::shared_ptr<DocState> doc, int story, std::int32_t reference)
    : doc_(std::move(doc)), live_(std::make_unique<Live>()) {
  // The span is not registered yet, so these assignments only store numbers; addLive() comes last,
  // when the span is complete.
  live_->story = story;
  live_->start = reference;
  live_->end = reference + 1;
  live_->anchored = true;
  doc_->addLive(*live_);
}

Note::~Note() {
  // The index holds plain pointers into the span, so it must be unregistered before live_ frees
  // it.
  doc_->removeLive(*live_);
}

bool Note::valid() const {
  if (!doc_->open || live_->dead) return false;
  const Story* s = doc_->data.story(live_->story);
  return s && live_->start < s->size() && s->atoms[live_->start].kind == AtomKind::NoteRef;
}

StoryType Note::kind() const {
  if (!valid()) throw com::Error(com::E_POINTER, "the note has been deleted");
  const AtomRef a = doc_->story(live_->story).atoms[live_->start];
  return a.extra->node->name == "w:endnoteReference" ? StoryType::Endnotes : StoryType::Footnotes;
}

int Note::id() const {
  if (!valid()) throw com::Error(com::E_POINTER, "the note has been deleted");
  return doc_->story(live_->story).atoms[live_->start].extra->noteId;
}

RangePtr Note::range() const {
  Story& ns = notesStory(*doc_, kind());
  auto [a, b] = noteExtent(ns, id());
  if (a < 0) throw com::Error(com::E_POINTER, "the note has no text");
  std::int32_t s = a;
  // A leading object atom with ch 2 and the final paragraph mark are kept out of the range. An
  // extent {4, 9} with both gives [5, 8); {4, 6} holding nothing else gives an empty range at 5.
  if (s < b && ns.atoms[s].kind == AtomKind::Object && ns.atoms[s].ch == 2) ++s;
  std::int32_t e = b;
  if (e > s && ns.atoms[e - 1].kind == AtomKind::ParaEnd) --e;
  return std::make_shared<Range>(doc_, ns.id, s, std::max(s, e));
}

RangePtr Note::reference() const {
  if (!valid()) throw com::Error(com::E_POINTER, "the note has been deleted");
  return std::make_shared<Range>(doc_, live_->story, live_->start, live_->start + 1);
}

void Note::remove() {
  if (!valid()) throw com::Error(com::E_POINTER, "the note has been deleted");
  doc_->beginEdit();
  Story& s = doc_->story(live_->story);
  // Deleting the reference atom comes first; the notes that erase() reports are then handed to
  // removeNotes().
  auto r = doc_->erase(s, live_->start, live_->start + 1);
  removeNotes(*doc_, s, r.notes);
}

}  // namespace pf::word
