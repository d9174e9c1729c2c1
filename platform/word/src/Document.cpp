/*
 * Answers the calls a program makes on an open document: settings, ranges, bookmarks, styles,
 * notes, links, saving and undo. The document and the objects it hands out share one DocState and
 * find their target in it by name, id or position. Access goes through live, which throws once
 * close has cleared the open flag. Text edits take a copy with beginEdit first, then build atoms
 * and pass them to DocState, and use the position it returns, since that may not be the one asked
 * for.
 */
#include "pf/word/Document.h"

#include <algorithm>

#include "pf/word/Application.h"
#include "pf/word/Bookmark.h"
#include "pf/word/ComError.h"
#include "pf/word/Field.h"
#include "pf/word/Hyperlink.h"
#include "pf/word/Note.h"
#include "pf/word/Section.h"
#include "pf/word/Style.h"
#include "pf/word/Variable.h"
#include "pf/word/Window.h"
#include "platform/word/src/Captions.h"
#include "platform/word/src/Docx.h"
#include "platform/word/src/FieldRules.h"
#include "platform/word/src/Format.h"
#include "platform/word/src/Notes.h"
#include "platform/word/src/Text.h"
#include "platform/word/src/TextRules.h"

namespace pf::word {

using namespace detail;

namespace {

// The shared state outlives close as long as an object holds it, so being open is tested at the
// call and not by the pointer.
DocState& live(const std::shared_ptr<DocState>& s) {
  if (!s->open) throw com::Error(com::kObjectDeleted, "the document is closed");
  return *s;
}

// Null when the document has no settings part or it does not parse. It creates nothing, so the
// getters can use it without changing the document.
xml::Node* settingsRoot(DocState& d) {
  const std::string part = relatedPart(d.data, "settings");
  PartDom* dom = part.empty() ? nullptr : d.data.dom(part);
  return dom ? dom->doc.root.get() : nullptr;
}

}  // namespace

Document::Document(std::shared_ptr<DocState> state) : state_(std::move(state)) {}
Document::~Document() = default;

bool Document::valid() const {
  return state_->open;
}

std::u16string Document::name() const {
  return live(state_).name;
}

std::u16string Document::fullName() const {
  DocState& d = live(state_);
  return d.path.empty() ? d.name : toUtf16(d.path.string());
}

std::filesystem::path Document::path() const {
  return live(state_).path.parent_path();
}
bool Document::readOnly() const {
  return live(state_).readOnly;
}

// The kind of protection counts only while it is enforced. A missing w:enforcement reads as off,
// so a document can carry w:edit="forms" and still answer None.
Protection Document::protectionType() const {
  xml::Node* s = settingsRoot(live(state_));
  const xml::Node* p = s ? s->child("w:documentProtection") : nullptr;
  if (!p) return Protection::None;
  const std::string on = p->attrOr("w:enforcement", "0");
  if (on != "1" && on != "true" && on != "on") return Protection::None;
  const std::string edit = p->attrOr("w:edit", "none");
  if (edit == "readOnly") return Protection::ReadOnly;
  if (edit == "comments") return Protection::Comments;
  if (edit == "trackedChanges") return Protection::Revisions;
  if (edit == "forms") return Protection::Forms;
  return Protection::None;
}

// The settings element holds just a relationship id; the file is the target of that relationship
// of the settings part. The part after the last slash of either kind is returned, so
// "Templates/Letter.dotx" gives "Letter.dotx". Without the element or its relationship the answer
// is Normal.dotm.
std::u16string Document::attachedTemplateName() const {
  DocState& d = live(state_);
  xml::Node* s = settingsRoot(d);
  const xml::Node* t = s ? s->child("w:attachedTemplate") : nullptr;
  if (t) {
    const std::string settings = relatedPart(d.data, "settings");
    for (const auto& r : d.data.pkg.relationships(settings))
      if (r.id == t->attrOr("r:id")) {
        std::string target = r.target;
        const auto slash = target.find_last_of("/\\");
        if (slash != std::string::npos) target = target.substr(slash + 1);
        return toUtf16(target);
      }
  }
  return u"Normal.dotm";
}

bool Document::trackRevisions() const {
  xml::Node* s = settingsRoot(live(state_));
  const xml::Node* t = s ? s->child("w:trackRevisions") : nullptr;
  if (!t) return false;
  // The element without a value means on, so a missing w:val reads as "1"; only an explicit "0",
  // "false" or "off" turns it off.
  const std::string v = t->attrOr("w:val", "1");
  return v != "0" && v != "false" && v != "off";
}

void Document::setTrackRevisions(bool on) {
  DocState& d = live(state_);
  // A document without settings does not track; switching it off changes nothing.
  if (on == trackRevisions()) return;
  PartDom& settings = settingsDom(d.data);
  xml::Node* s = settings.doc.root.get();
  // The old element may be there with an off value, so it goes in both cases. Off is then written
  // as absence, and on as one fresh element at its place in the order.
  s->removeChild("w:trackRevisions");
  if (on) s->insertInOrder(xml::Node::element("w:trackRevisions"), settingsOrder());
  settings.dirty = true;
}

void Document::save() {
  DocState& d = live(state_);
  if (d.path.empty()) throw com::Error(com::kBadFile, "the document has never been saved");
  saveAs(d.path);
}

// Path and name change after the write has succeeded, so a failed save leaves the document tied to
// its former file.
void Document::saveAs(const std::filesystem::path& path) {
  DocState& d = live(state_);
  // The stories' parts go into the archive as they are written, never held whole; a Strict
  // package's parts are translated whole.
  std::map<std::string, Package::PartWriter> made;
  storeDocument(d.data, d.data.pkg.strict() ? nullptr : &made);
  std::string error;
  if (!d.data.pkg.write(path, &error, made)) throw com::Error(com::kBadFile, error);
  d.path = path;
  d.name = toUtf16(path.filename().string());
}

// A second call does nothing. The flag is cleared before the application forgets the document, and
// changes not yet saved are not written.
void Document::close() {
  if (!state_->open) return;
  state_->open = false;
  if (state_->app) state_->app->forget(*this);
}

// Runs over all atoms of the main story, its last paragraph mark included.
RangePtr Document::content() const {
  DocState& d = live(state_);
  return std::make_shared<Range>(state_, d.main().id, 0, d.main().size());
}

RangePtr Document::range(std::int32_t start, std::int32_t end) const {
  DocState& d = live(state_);
  return std::make_shared<Range>(state_, d.main().id, start, end);
}

RangePtr Document::storyRange(StoryType type) const {
  DocState& d = live(state_);
  Story* s = d.data.storyOfType(type);
  if (!s) throw com::Error(com::kBadIndex, "the document has no such story");
  return std::make_shared<Range>(state_, s->id, 0, s->size());
}

// Gives one range for each story type present, that of its first story not gone. With three
// stories of one type, the first stands for them.
std::vector<RangePtr> Document::storyRanges() const {
  DocState& d = live(state_);
  std::vector<RangePtr> out;
  std::vector<StoryType> seen;
  for (const auto& s : d.data.stories)
    if (!s.gone && std::find(seen.begin(), seen.end(), s.type) == seen.end()) {
      seen.push_back(s.type);
      out.push_back(std::make_shared<Range>(state_, s.id, 0, s.size()));
    }
  return out;
}

int Document::variableCount() const {
  return static_cast<int>(live(state_).data.variables.size());
}

// The index counts from 1, but the returned object is bound to the variable's name, not to its
// place in the list.
std::shared_ptr<Variable> Document::variable(int index1) const {
  DocState& d = live(state_);
  if (index1 < 1 || index1 > static_cast<int>(d.data.variables.size()))
    throw com::Error(com::kBadIndex, "no such variable");
  return std::make_shared<Variable>(state_,
                                    d.data.variables[static_cast<std::size_t>(index1 - 1)].first);
}

std::shared_ptr<Variable> Document::variable(const std::u16string& name) const {
  auto v = std::make_shared<Variable>(state_, name);
  if (!v->valid()) throw com::Error(com::kBadIndex, "no such variable");
  return v;
}

// The object is made for a name that is not in the document yet, and being valid here means that
// the name is taken. Setting the value comes last, after that check.
std::shared_ptr<Variable> Document::addVariable(const std::u16string& name,
                                                const std::u16string& value) {
  live(state_);
  auto v = std::make_shared<Variable>(state_, name);
  if (v->valid()) throw com::Error(com::kProtected, "the variable exists already");
  v->setValue(value);
  return v;
}

bool Document::bookmarkExists(const std::string& name) const {
  return Bookmark(state_, name).valid();
}

std::shared_ptr<Bookmark> Document::bookmark(const std::string& name) const {
  auto b = std::make_shared<Bookmark>(state_, name);
  if (!b->valid()) throw com::Error(com::kBadIndex, "no such bookmark");
  return b;
}

// A name stands for one place in the whole document: adding "fig1" to the main text removes a
// "fig1" from the footnotes. The length limit counts chars of the string. Name checks come before
// beginEdit, so a refused name leaves no undo step.
std::shared_ptr<Bookmark> Document::addBookmark(const std::string& name, const Range& range) {
  DocState& d = live(state_);
  if (name.empty() || name.size() > 40) throw com::Error(com::E_INVALIDARG, "bad bookmark name");
  d.beginEdit();
  for (auto& s : d.data.stories)
    std::erase_if(s.bookmarks, [&](const detail::BookmarkRec& b) { return b.name == name; });
  Story& s = d.story(range.storyId());
  detail::BookmarkRec b;
  b.name = name;
  b.start = range.start();
  b.end = range.end();
  s.bookmarks.push_back(std::move(b));
  // The list is kept in order of start; the stable sort leaves bookmarks with the same start in
  // the order they were added.
  std::stable_sort(
      s.bookmarks.begin(), s.bookmarks.end(),
      [](const detail::BookmarkRec& x, const detail::BookmarkRec& y) { return x.start < y.start; });
  s.formatted();
  return std::make_shared<Bookmark>(state_, name);
}

// Sorted by name, not by place in the text. Names that begin with an underscore are hidden ones
// and are left out unless asked for; the test for an empty name protects the look at its first
// character.
std::vector<std::shared_ptr<Bookmark>> Document::bookmarks(bool showHidden) const {
  DocState& d = live(state_);
  std::vector<std::string> names;
  for (const auto& s : d.data.stories)
    for (const auto& b : s.bookmarks)
      if (!s.gone && (showHidden || b.name.empty() || b.name[0] != '_')) names.push_back(b.name);
  std::sort(names.begin(), names.end());
  std::vector<std::shared_ptr<Bookmark>> out;
  for (auto& n : names)
    out.push_back(std::make_shared<Bookmark>(state_, n));
  return out;
}

std::shared_ptr<Style> Document::style(const std::u16string& name) const {
  DocState& d = live(state_);
  const std::string id = styleIdByName(d, name);
  if (id.empty()) throw com::Error(com::kBadIndex, "no such style");
  return std::make_shared<Style>(state_, id);
}

bool Document::hasStyle(const std::u16string& name) const {
  return !styleIdByName(live(state_), name).empty();
}

namespace {

// Keeps the letters and digits of the name and adds a number while the id is taken: "My Style 2"
// gives "MyStyle2", then "MyStyle21". A name that leaves nothing gives "Style".
std::string uniqueStyleId(DocState& d, const std::u16string& name) {
  std::string base;
  for (char c : toUtf8(name))
    if (std::isalnum(static_cast<unsigned char>(c))) base.push_back(c);
  if (base.empty()) base = "Style";
  std::string id = base;
  for (int n = 1; findStyle(d, id); ++n)
    id = base + std::to_string(n);
  return id;
}

// Adds the style to the styles part and returns the same node, so a caller can go on filling it
// in. The caller has picked a free id and called beginEdit.
std::shared_ptr<xml::Node> makeStyle(DocState& d, const std::string& id, const std::u16string& name,
                                     StyleType type, bool custom) {
  auto st = xml::Node::element("w:style");
  st->setAttr("w:type", type == StyleType::Character ? "character"
                        : type == StyleType::Table   ? "table"
                        : type == StyleType::List    ? "numbering"
                                                     : "paragraph");
  if (custom) st->setAttr("w:customStyle", "1");
  st->setAttr("w:styleId", id);
  auto n = xml::Node::element("w:name");
  n->setAttr("w:val", toUtf8(name));
  st->children.push_back(n);
  if (type == StyleType::Paragraph) {
    const std::string normal = defaultParagraphStyle(d);
    // A paragraph style builds on the default one, unless there is none or the new style has that
    // very id, as it would then be based on itself.
    if (!normal.empty() && normal != id) {
      auto b = xml::Node::element("w:basedOn");
      b->setAttr("w:val", normal);
      st->children.push_back(b);
    }
  }
  stylesDom(d).doc.root->children.push_back(st);
  stylesDom(d).dirty = true;
  return st;
}

}  // namespace

// Although const, this adds the style to the document when it is missing, with an undo copy first.
// If the style exists, nothing changes and no undo step appears.
std::shared_ptr<Style> Document::style(BuiltinStyle id) const {
  DocState& d = live(state_);
  switch (id) {
    case BuiltinStyle::Normal: {
      std::string sid = defaultParagraphStyle(d);
      if (sid.empty()) {
        d.beginEdit();
        auto st = makeStyle(d, "Normal", u"Normal", StyleType::Paragraph, false);
        // Marks the new style as the default paragraph style, the role in which it was looked for
        // and not found.
        st->setAttr("w:default", "1");
        sid = "Normal";
      }
      return std::make_shared<Style>(state_, sid);
    }
    case BuiltinStyle::Caption:
    case BuiltinStyle::Hyperlink: {
      const bool caption = id == BuiltinStyle::Caption;
      // Name and id differ in case for the caption: the style is looked up and stored as
      // "caption", while its id is made from "Caption".
      const std::u16string name = caption ? u"caption" : u"Hyperlink";
      std::string sid = styleIdByName(d, name);
      if (sid.empty()) {
        d.beginEdit();
        sid = uniqueStyleId(d, caption ? u"Caption" : u"Hyperlink");
        auto st =
            makeStyle(d, sid, name, caption ? StyleType::Paragraph : StyleType::Character, false);
        Font::Values v;
        if (caption) {
          v.italic = true;
          v.size = 9;
        } else {
          v.underline = 1;
        }
        // The name and perhaps w:basedOn are already in the node, so the run properties are put at
        // their place in the schema's order.
        st->insertInOrder(applyToRPr(nullptr, v), styleOrder());
      }
      return std::make_shared<Style>(state_, sid);
    }
  }
  throw com::Error(com::kBadIndex, "no such style");
}

std::shared_ptr<Style> Document::addStyle(const std::u16string& name, StyleType type) {
  DocState& d = live(state_);
  // Checked before beginEdit, so a refused call leaves no undo step.
  if (!styleIdByName(d, name).empty())
    throw com::Error(com::kProtected, "the style exists already");
  d.beginEdit();
  const std::string id = uniqueStyleId(d, name);
  makeStyle(d, id, name, type, true);
  return std::make_shared<Style>(state_, id);
}

// Sections count from 1, so the number of the section that holds the last atom is also how many
// there are.
int Document::sectionCount() const {
  DocState& d = live(state_);
  return sectionIndexAt(d, d.main().size() - 1);
}

std::shared_ptr<Section> Document::section(int index1) const {
  if (index1 < 1 || index1 > sectionCount()) throw com::Error(com::kBadIndex, "no such section");
  return std::make_shared<Section>(state_, index1);
}

namespace {
// Gives the positions of one kind of reference in text order, so the entry at k belongs to note k
// + 1. A reference atom must have an extra with its node, as neither is tested.
std::vector<std::int32_t> noteRefs(const Story& s, StoryType kind) {
  const char* el = kind == StoryType::Endnotes ? "w:endnoteReference" : "w:footnoteReference";
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < s.size(); ++i)
    if (s.atoms[i].kind == AtomKind::NoteRef && s.atoms[i].extra->node->name == el)
      out.push_back(i);
  return out;
}
}  // namespace

// Counts references in the main story, not the notes held in the notes part.
int Document::noteCount(StoryType kind) const {
  return static_cast<int>(noteRefs(live(state_).main(), kind).size());
}

std::shared_ptr<Note> Document::note(StoryType kind, int index1) const {
  DocState& d = live(state_);
  auto refs = noteRefs(d.main(), kind);
  if (index1 < 1 || index1 > static_cast<int>(refs.size()))
    throw com::Error(com::kBadIndex, "no such note");
  return std::make_shared<Note>(state_, d.main().id, refs[static_cast<std::size_t>(index1 - 1)]);
}

// Adds a note in two places that share an id: a reference atom in the text, and a wrapped
// paragraph in the notes story. The content of a range that is not empty is replaced by the
// reference. One undo copy covers both.
std::shared_ptr<Note> Document::addNote(StoryType kind, const Range& at,
                                        const std::u16string& text) {
  DocState& d = live(state_);
  if (kind != StoryType::Footnotes && kind != StoryType::Endnotes)
    throw com::Error(com::E_INVALIDARG, "notes are footnotes or endnotes");
  d.beginEdit();
  Story& ns = notesStory(d, kind);
  const bool foot = kind == StoryType::Footnotes;
  // The new id is one above the highest found, both among references in all stories and in the
  // markup of the notes story. With references 1 and 2 and an unreferenced note 5, the new note
  // gets 6. Starting from 0 keeps new ids positive.
  int id = 0;
  for (const auto& s : d.data.stories)
    for (const auto& a : s.atoms)
      if (a.kind == AtomKind::NoteRef && a.extra->node->name == ns.refElement)
        id = std::max(id, a.extra->noteId);
  {
    // Ids of the notes part itself, unreferenced ones included.
    for (std::int32_t i = 0; i <= ns.size(); ++i) {
      const auto* decos =
          i == ns.size() ? &ns.tail : (ns.atoms[i].extra ? &ns.atoms[i].extra->before : nullptr);
      if (decos)
        for (const auto& dc : *decos)
          if (dc.node && dc.node->name == ns.noteElement)
            id = std::max(id, std::atoi(dc.node->attrOr("w:id", "0").c_str()));
    }
  }
  ++id;
  // The reference mark.
  const std::string refStyle =
      styleIdByName(d, foot ? u"footnote reference" : u"endnote reference");
  // Without a reference style in the document, direct superscript takes its place. The run made
  // from this serves both the reference and the mark at the head of the note.
  xml::NodePtr rPr = xml::Node::element("w:rPr");
  if (!refStyle.empty()) {
    rPr->ensureChild("w:rStyle", rPrOrder()).setAttr("w:val", refStyle);
  } else {
    rPr->ensureChild("w:vertAlign", rPrOrder()).setAttr("w:val", "superscript");
  }
  const RunPtr markRun = makeRun(rPr);
  Atom ref;
  ref.ch = 2;
  ref.kind = AtomKind::NoteRef;
  ref.run = markRun;
  ref.extra = std::make_shared<Extra>();
  ref.extra->node = xml::Node::element(ns.refElement);
  ref.extra->node->setAttr("w:id", std::to_string(id));
  ref.extra->noteId = id;
  Story& main = d.story(at.storyId());
  // The range's start is asked for again after the erase, not saved before it, because an erase
  // that cuts a field widens to the field's begin. Notes whose references were in the replaced
  // text go with it.
  if (at.end() > at.start()) {
    auto r = d.erase(main, at.start(), at.end());
    removeNotes(d, main, r.notes);
  }
  const std::int32_t refPos = d.insert(main, at.start(), {ref});
  // The note's text goes where reference order puts it.
  const auto refs = noteRefs(main, kind);
  // The place of the new reference among those of its kind. refPos is the index insert returned,
  // so it is sure to be in the list.
  const auto mine = std::find(refs.begin(), refs.end(), refPos) - refs.begin();
  std::int32_t pos = ns.size();
  // Takes the first later reference whose note is found in the notes story and goes in front of
  // that note; with none, the new note goes to the end. For references to 4, the new 9 and 7, the
  // note is put before note 7.
  for (auto k = mine + 1; k < static_cast<long>(refs.size()); ++k) {
    auto [a, b] = noteExtent(ns, main.atoms[refs[static_cast<std::size_t>(k)]].extra->noteId);
    if (a >= 0) {
      pos = a;
      break;
    }
  }
  std::vector<Atom> atoms;
  Atom mark;
  mark.ch = 2;
  mark.kind = AtomKind::Object;
  mark.run = markRun;
  mark.extra = std::make_shared<Extra>();
  mark.extra->node = xml::Node::element(foot ? "w:footnoteRef" : "w:endnoteRef");
  auto open = xml::Node::element(ns.noteElement);
  open->setAttr("w:id", std::to_string(id));
  atoms.push_back(std::move(mark));
  const RunPtr textRun = makeRun(nullptr);
  for (char16_t c : text)
    atoms.push_back(textAtom(c, textRun));
  // The note ends in its own paragraph mark even when the text is empty.
  Atom end = paraEnd(nullptr);
  const std::string textStyle = styleIdByName(d, foot ? u"footnote text" : u"endnote text");
  end.extra->pNode = xml::Node::element("w:p");
  if (!textStyle.empty()) {
    auto pPr = xml::Node::element("w:pPr");
    pPr->ensureChild("w:pStyle", pPrOrder()).setAttr("w:val", textStyle);
    end.extra->pPr = pPr;
  }
  atoms.push_back(std::move(end));
  // Markup: closings before pos stay before the new note; the new note closes before the
  // one that follows it.
  std::vector<Deco>& after = pos == ns.size() ? ns.tail : ns.atoms.extraToChange(pos).before;
  // Counts the closes of the notes before. If the markup at pos reads close of A, open of C, then
  // the new note B starts with close of A, open of B, and the markup at pos becomes close of B,
  // open of C.
  std::size_t closes = 0;
  while (closes < after.size() && after[closes].block && after[closes].kind == DecoKind::Close)
    ++closes;
  Extra& first = mutableExtra(atoms.front());
  first.before.assign(after.begin(), after.begin() + static_cast<long>(closes));
  first.before.push_back({DecoKind::Open, true, open, {}});
  after.erase(after.begin(), after.begin() + static_cast<long>(closes));
  after.insert(after.begin(), Deco{DecoKind::Close, true, open->shallowClone(), {}});
  // The raw insertion is needed because the markup is already in place: insert would move the new
  // note's close in front of its own first atom, and would put a note meant for the end before the
  // last paragraph mark.
  d.insertRaw(ns, pos, std::move(atoms));
  return std::make_shared<Note>(state_, main.id, refPos);
}

// Builds a HYPERLINK field, with the address in quotes and the place inside the target after \l.
// Without a text to display, a range with content is wrapped by the field; otherwise the field
// comes with its own text and replaces the range.
std::shared_ptr<Hyperlink> Document::addHyperlink(const Range& anchor,
                                                  const std::u16string& address,
                                                  const std::u16string& subAddress,
                                                  const std::u16string& textToDisplay) {
  DocState& d = live(state_);
  std::u16string code = u" HYPERLINK";
  if (!address.empty()) code += u" \"" + address + u"\"";
  if (!subAddress.empty()) code += u" \\l \"" + subAddress + u"\"";
  code += u" ";
  Story& s = d.story(anchor.storyId());
  if (textToDisplay.empty() && anchor.end() > anchor.start()) {
    // The anchor's content, fields and formatting included, becomes the link's text: the
    // field's marks go around it.
    d.beginEdit();
    const RunPtr run = runForInsert(s, anchor.start(), anchor.start());
    std::vector<Atom> marks = fieldAtoms(code, u"", run);
    // Saved because the two insertions below may move the range itself.
    const std::int32_t start = anchor.start(), end = anchor.end();
    // The end mark goes in first: put in after the content, it leaves start valid. In the other
    // order, end would have to be shifted by the length of the opening marks.
    d.insert(s, end, {marks.back()});
    marks.pop_back();
    const auto n = static_cast<std::int32_t>(marks.size());
    const std::int32_t pos = d.insert(s, start, std::move(marks));
    const std::string linkStyle = styleIdByName(d, u"Hyperlink");
    if (!linkStyle.empty())
      for (std::int32_t i = pos + n; i < end + n && i < s.size(); ++i) {
        if (s.atoms[i].kind != AtomKind::Text) continue;
        const AtomRef a = s.atoms[i];
        // Runs are shared between atoms and must not change, so the properties are cloned and a
        // new run is set. The other formatting and the deletion flag carry over; the character
        // style is replaced.
        xml::NodePtr rPr = a.run && a.run->rPr ? a.run->rPr->clone() : xml::Node::element("w:rPr");
        rPr->ensureChild("w:rStyle", rPrOrder()).setAttr("w:val", linkStyle);
        s.atoms.setRun(i, makeRun(rPr, a.run && a.run->deleted));
      }
    return std::make_shared<Hyperlink>(std::make_shared<Field>(state_, s.id, pos));
  }
  std::u16string shown = textToDisplay;
  // With neither text nor content to show, the link shows its address, or the place inside the
  // target if there is no address.
  if (shown.empty()) shown = address.empty() ? subAddress : address;
  d.beginEdit();
  // Read before the erase, while the text that gives the formatting is still there.
  RunPtr run = runForInsert(s, anchor.start(), anchor.end());
  std::vector<Atom> atoms = fieldAtoms(code, shown, run);
  const std::string linkStyle = styleIdByName(d, u"Hyperlink");
  if (!linkStyle.empty()) {
    xml::NodePtr rPr = run && run->rPr ? run->rPr->clone() : xml::Node::element("w:rPr");
    rPr->ensureChild("w:rStyle", rPrOrder()).setAttr("w:val", linkStyle);
    RunPtr styled = makeRun(rPr);
    // The begin mark is at 0 and the code follows it, so a code of 20 characters puts the
    // separator at 21 and the shown text from 22. The loop stops short of the last atom, the end
    // mark, and code and marks keep the plain run.
    const auto sep = code.size() + 1;
    for (std::size_t k = sep + 1; k + 1 < atoms.size(); ++k)
      atoms[k].run = styled;
  }
  if (anchor.end() > anchor.start()) {
    auto r = d.erase(s, anchor.start(), anchor.end());
    removeNotes(d, s, r.notes);
  }
  const std::int32_t pos = d.insert(s, anchor.start(), std::move(atoms));
  return std::make_shared<Hyperlink>(std::make_shared<Field>(state_, s.id, pos));
}

// Works on a duplicate of the range, so the caller's own object is not the one the field is added
// through.
FieldPtr Document::addTableOfFigures(const Range& at, CaptionLabel label, bool includePageNumbers) {
  live(state_);
  return at.duplicate()->addFieldCode(
      tableOfFiguresCode(captionLabelText(label), includePageNumbers));
}

// An ordinary table of contents is a TOC field as well; what tells them apart is a caption label
// in the field's code. The main story is searched, not the others.
std::vector<FieldPtr> Document::tablesOfFigures() const {
  std::vector<FieldPtr> out;
  for (auto& f : content()->fields())
    if (f->type() == FieldType::TOC && !tableOfFiguresLabel(f->code()->text()).empty())
      out.push_back(f);
  return out;
}

std::shared_ptr<Window> Document::activeWindow() const {
  live(state_);
  return std::make_shared<Window>(state_);
}

// Stops early when no copies are left, and answers true if at least one step was undone. Asking
// for 5 with 2 stored undoes 2 and gives true; a count of 0 or less gives false.
bool Document::undo(int times) {
  DocState& d = live(state_);
  bool any = false;
  for (int k = 0; k < times; ++k) {
    if (!d.undoOnce()) break;
    any = true;
  }
  return any;
}

// Counts stored copies, so the edits of one custom record count as one step.
int Document::undoSteps() const {
  return static_cast<int>(live(state_).undo.size());
}

}  // namespace pf::word
