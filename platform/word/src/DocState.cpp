/*
 * Keeps an open document consistent while its text is edited. A story is a row of atoms, with
 * markup hung in front of them, and insert and erase change that row and then bring live spans,
 * bookmarks and the field list into line with the new indices. Field list, section breaks and
 * hidden mask are found on demand and kept under the story's version number, so a change has to
 * raise that number. Undo works on whole copies of the data: the editing calls take no copy
 * themselves, so beginEdit has to come before the first change of a step.
 */
#include "platform/word/src/DocState.h"

#include <algorithm>
#include <set>
#include <utility>

#include "pf/word/ComError.h"

namespace pf::word::detail {

// Copy on write: an extra held by another atom as well is cloned first, so a change made through
// the returned reference shows in this atom alone. An atom without an extra gets an empty one.
Extra& mutableExtra(Atom& a) {
  if (!a.extra)
    a.extra = std::make_shared<Extra>();
  else if (a.extra.use_count() > 1)
    a.extra = std::make_shared<Extra>(*a.extra);
  return *a.extra;
}

// Pairs begin, separator and end marks with a stack in one pass and keeps the closed fields in
// begin order, which the binary searches elsewhere in the code rely on. The result stands as long
// as the version does; indices into it must be looked up again after an edit.
const std::vector<FieldRec>& Story::fields() const {
  if (fieldCache_ && fieldVersion_ == version) return *fieldCache_;
  auto recs = std::make_shared<std::vector<FieldRec>>();
  ++fieldSearches_;
  // The list is found again after every edit that adds or takes field marks: the working
  // lists keep their room from one search to the next instead of growing afresh each time.
  static thread_local std::vector<int> stack;
  static thread_local std::vector<FieldRec> all;
  static thread_local std::vector<int> remap;
  stack.clear();
  all.clear();
  // First pass with provisional records; unclosed begins are dropped afterwards.
  atoms.forEachFieldMark([&](std::int32_t i, AtomKind kind) {
    switch (kind) {
      case AtomKind::FieldBegin: {
        FieldRec r;
        r.begin = i;
        r.end = -1;
        if (!stack.empty()) {
          r.parent = stack.back();
          // A field that begins before its parent's separator is part of the parent's code, one
          // that begins after it is part of the result.
          r.inCode = all[stack.back()].sep < 0;
        }
        all.push_back(r);
        stack.push_back(static_cast<int>(all.size()) - 1);
        break;
      }
      case AtomKind::FieldSep:
        // Only the first separator of a field counts; a further one before its end mark is passed
        // over.
        if (!stack.empty() && all[stack.back()].sep < 0) all[stack.back()].sep = i;
        break;
      case AtomKind::FieldEnd:
        if (!stack.empty()) {
          all[stack.back()].end = i;
          stack.pop_back();
        }
        break;
      default:
        break;
    }
  });
  // Maps provisional indices to final ones, with -1 for a begin that was never closed. With an
  // unclosed field 0 around a closed field 1, the map is {-1, 0}.
  remap.assign(all.size(), -1);
  recs->reserve(all.size());
  for (std::size_t k = 0; k < all.size(); ++k)
    if (all[k].end >= 0) {
      remap[k] = static_cast<int>(recs->size());
      recs->push_back(all[k]);
    }
  for (auto& r : *recs) {
    // Parents are still provisional indices here. The climb passes over unclosed fields to the
    // nearest closed ancestor, and the index is translated after that; translating first would mix
    // the two numberings.
    while (r.parent >= 0 && remap[r.parent] < 0)
      r.parent = all[r.parent].parent;
    if (r.parent >= 0) r.parent = remap[r.parent];
  }
  // What is left on the stack is in begin order, as insertedFields needs for its search among the
  // open begins.
  unclosed_.clear();
  for (int k : stack)
    unclosed_.push_back(all[static_cast<std::size_t>(k)]);
  fieldCache_ = recs;
  fieldVersion_ = version;
  return *fieldCache_;
}

// Patches the cached list for n atoms put in at pos, so that a whole new field costs no new scan.
// The records in added carry positions as they are after the insertion, and parents counted within
// added. With no current list to patch, raising the version is enough: fields() scans at the next
// call.
void Story::insertedFields(std::int32_t pos, std::int32_t n, const std::vector<FieldRec>& added) {
  if (!fieldCache_ || fieldVersion_ != version) {
    dirty = true;
    ++version;
    return;
  }
  // Another holder of the same list must keep its old positions, so a shared list is copied before
  // it is changed.
  if (fieldCache_.use_count() > 1)
    fieldCache_ = std::make_shared<std::vector<FieldRec>>(*fieldCache_);
  std::vector<FieldRec>& f = *fieldCache_;
  // The atoms go in front of pos, so a mark that stood exactly at pos moves too. With pos 10 and n
  // 4, a mark at 10 goes to 14 and one at 9 stays.
  auto shift = [pos, n](std::int32_t p) { return p >= pos ? p + n : p; };
  for (FieldRec& r : f) {
    r.begin = shift(r.begin);
    if (r.sep >= 0) r.sep = shift(r.sep);
    r.end = shift(r.end);
  }
  for (FieldRec& u : unclosed_) {
    u.begin = shift(u.begin);
    if (u.sep >= 0) u.sep = shift(u.sep);
  }
  // The new fields go where their begins sort; they nest in the innermost field that holds
  // them, which is the last field before them or one of its ancestors.
  const auto idx = static_cast<std::int32_t>(
      std::lower_bound(f.begin(), f.end(), pos,
                       [](const FieldRec& r, std::int32_t b) { return r.begin < b; }) -
      f.begin());
  // Positions are already shifted here, hence the comparison with pos + n. Say fields lie at 3 to
  // 20 and 5 to 8 and 4 atoms went in at 10: idx is 2, the search starts at field 1, whose end 8
  // is below 14, and climbs to its parent, field 0, which holds the new atoms.
  std::int32_t outer = idx - 1;
  while (outer >= 0 && !(f[static_cast<std::size_t>(outer)].begin < pos &&
                         f[static_cast<std::size_t>(outer)].end >= pos + n))
    outer = f[static_cast<std::size_t>(outer)].parent;
  // A begin left open after the field that holds them is the innermost open one when the new
  // marks are read: they are in its code until its separator, and belong to no field of it.
  const FieldRec* open = nullptr;
  const auto u = std::lower_bound(unclosed_.begin(), unclosed_.end(), pos,
                                  [](const FieldRec& r, std::int32_t b) { return r.begin < b; });
  if (u != unclosed_.begin() &&
      (outer < 0 || std::prev(u)->begin > f[static_cast<std::size_t>(outer)].begin))
    open = &*std::prev(u);
  const auto count = static_cast<std::int32_t>(added.size());
  // Fields from idx on are about to move up by count places, so parents that point at them move as
  // well. With idx 2 and count 1, parent 2 becomes 3 and parent 1 stays.
  for (FieldRec& r : f)
    if (r.parent >= idx) r.parent += count;
  std::vector<FieldRec> made = added;
  for (FieldRec& r : made) {
    // A parent within the new group needs just the group's offset; its inCode was settled when the
    // group was read.
    if (r.parent >= 0) {
      r.parent += idx;
      continue;
    }
    if (outer >= 0) r.parent = outer;
    // The parent is the closed field around the new one, while inCode follows the innermost open
    // begin if there is one. The pointer may lead into f, so it has to be read before the
    // insertion below moves the records.
    const FieldRec* holder = open         ? open
                             : outer >= 0 ? &f[static_cast<std::size_t>(outer)]
                                          : nullptr;
    if (holder) r.inCode = holder->sep < 0 || r.begin < holder->sep;
  }
  f.insert(f.begin() + idx, made.begin(), made.end());
  // Set to the number the version is about to take, so the patched list counts as current after
  // the increment.
  fieldVersion_ = version + 1;
  dirty = true;
  ++version;
}

// Lists, in ascending order, the paragraph and cell end marks whose paragraph properties carry a
// w:sectPr. Like the field list, it is found again once the version has changed.
const std::vector<std::int32_t>& Story::sectionBreaks() const {
  if (breakCache_ && breakVersion_ == version) return *breakCache_;
  auto made = std::make_shared<std::vector<std::int32_t>>();
  for (std::int32_t i = 0; i < size(); ++i) {
    const AtomRef a = atoms[i];
    if ((a.kind == AtomKind::ParaEnd || a.kind == AtomKind::CellEnd) && a.extra && a.extra->pPr &&
        a.extra->pPr->child("w:sectPr"))
      made->push_back(i);
  }
  breakCache_ = std::move(made);
  breakVersion_ = version;
  return *breakCache_;
}

// One flag per atom, set for what a field does not show: its code with begin and separator, and
// its end mark. For marks at 2, 6 and 9, atoms 2 to 6 and 9 are flagged and the result at 7 and 8
// is not. A field without a separator is flagged whole. Unclosed fields are not in the list and
// flag nothing.
const std::vector<char>& Story::hidden() const {
  if (hiddenCache_ && hiddenVersion_ == version) return *hiddenCache_;
  auto mask = std::make_shared<std::vector<char>>(atoms.size(), 0);
  for (const auto& f : fields()) {
    const std::int32_t codeEnd = f.sep >= 0 ? f.sep : f.end;
    for (std::int32_t i = f.begin; i <= codeEnd; ++i)
      (*mask)[static_cast<std::size_t>(i)] = 1;
    (*mask)[static_cast<std::size_t>(f.end)] = 1;
  }
  hiddenCache_ = mask;
  hiddenVersion_ = version;
  return *hiddenCache_;
}

// A binary search, possible because the list is in begin order. The index is good until the
// story's fields change.
int fieldAt(const Story& s, std::int32_t begin) {
  const auto& f = s.fields();
  auto it = std::lower_bound(f.begin(), f.end(), begin,
                             [](const FieldRec& r, std::int32_t b) { return r.begin < b; });
  if (it == f.end() || it->begin != begin) return -1;
  return static_cast<int>(it - f.begin());
}

// A story marked gone keeps its entry in the list but is answered as null, the same as an id that
// does not exist.
Story* DocData::story(int id) {
  for (auto& s : stories)
    if (s.id == id) return s.gone ? nullptr : &s;
  return nullptr;
}

Story* DocData::storyOfType(StoryType t) {
  for (auto& s : stories)
    if (s.type == t && !s.gone) return &s;
  return nullptr;
}

// Parses a part at its first use and keeps the tree for later calls. Null means that the part is
// missing or did not parse; a part over the limits throws instead.
PartDom* DocData::dom(const std::string& part) {
  auto it = doms.find(part);
  if (it != doms.end()) return &it->second;
  const std::string* b = pkg.bytes(part);
  if (!b) return nullptr;
  xml::ParseLimits limits;
  // The node allowance is one for the whole document, not one per part. If 1000 nodes are left and
  // a part takes 300, the next may have 700.
  limits.maxNodes = nodesLeft;
  xml::ParseOutcome outcome;
  auto doc = xml::parse(*b, limits, outcome);
  // A part too large or too deep to hold is no document this model can open.
  if (outcome.overLimit) throw com::Error(com::kBadFile, part + ": " + outcome.error);
  if (!doc) return nullptr;
  nodesLeft -= outcome.nodes;
  return &doms.emplace(part, PartDom{std::move(*doc), false}).first->second;
}

Atom textAtom(char16_t c, RunPtr run) {
  Atom a;
  a.ch = c;
  a.kind = AtomKind::Text;
  a.run = std::move(run);
  return a;
}

// The new mark shares the property nodes of the model mark but gets an extra of its own. Markup,
// frames and note ids of the model are not taken over, since they belong to the one place where
// they stand.
Atom paraEnd(const Extra* like) {
  Atom a;
  a.ch = u'\r';
  a.kind = AtomKind::ParaEnd;
  auto e = std::make_shared<Extra>();
  if (like) {
    if (like->pPr) e->pPr = like->pPr;
    if (like->pNode) e->pNode = like->pNode;
  }
  a.extra = e;
  return a;
}

DocState::DocState() = default;

// Registered spans can outlive the document state. They are marked dead and lose their pointer to
// it, and the indexes let go of their positions first.
DocState::~DocState() {
  for (auto& [story, index] : livesByStory_)
    index->clear();
  for (Live* l : lives_) {
    l->dead = true;
    l->doc = nullptr;
  }
}

LiveIndex& DocState::livesOf(int story) {
  std::unique_ptr<LiveIndex>& index = livesByStory_[story];
  if (!index) index = std::make_unique<LiveIndex>();
  return *index;
}

// A dead span is not indexed, and an anchored one is followed by its start alone.
void DocState::indexLive(Live& l) {
  if (l.dead) return;
  LiveIndex& index = livesOf(l.story);
  index.add(l.start, l.start.value());
  if (!l.anchored) index.add(l.end, l.end.value());
}

void DocState::unindexLive(Live& l) {
  const auto it = livesByStory_.find(l.story);
  if (it == livesByStory_.end()) return;
  it->second->remove(l.start);
  it->second->remove(l.end);
}

// The state keeps a raw pointer, so a registered span must stay at its address until removeLive.
// The slot lets removeLive find it without a search.
void DocState::addLive(Live& l) {
  l.slot = lives_.size();
  lives_.push_back(&l);
  l.doc = this;
  indexLive(l);
}

// The last entry fills the freed slot: of five spans, removing slot 1 moves the span of slot 4
// there. The check at the top makes the call do nothing for a span that is not registered, whose
// slot may be out of date.
void DocState::removeLive(Live& l) {
  if (l.slot >= lives_.size() || lives_[l.slot] != &l) return;
  unindexLive(l);
  l.doc = nullptr;
  lives_[l.slot] = lives_.back();
  lives_[l.slot]->slot = l.slot;
  lives_.pop_back();
}

// The index is found through the span's story, so the span has to leave the old one before its
// story id changes. Its offsets are carried over as they are, without clamping to the new story.
void DocState::moveLiveToStory(Live& l, int story) {
  unindexLive(l);
  l.story.id_ = story;
  indexLive(l);
}

// The element's XML is the key, and the table holds weak pointers, so it keeps no element alive.
// The caller must use the returned element, which may be an earlier one with the same content.
xml::NodePtr DocState::sharedProperty(const xml::NodePtr& element) {
  std::string key;
  xml::serialize(*element, key);
  std::weak_ptr<xml::Node>& held = properties_[key];
  if (xml::NodePtr kept = held.lock()) return kept;
  held = element;
  // Entries of elements gone since are dropped once the table has doubled.
  if (properties_.size() > 2 * propertiesPruned_ + 64) {
    std::erase_if(properties_, [](const auto& entry) { return entry.second.expired(); });
    propertiesPruned_ = properties_.size();
  }
  return element;
}

RunPtr DocState::sharedRun(RunPtr run) {
  if (!run || run->ins) return run;
  // The first letter keeps deleted and undeleted runs of equal formatting apart. A run without
  // properties is keyed by that letter alone.
  std::string key(1, run->deleted ? 'd' : 'r');
  if (run->rPr) xml::serialize(*run->rPr, key);
  std::weak_ptr<const Run>& held = runs_[key];
  if (RunPtr kept = held.lock()) return kept;
  held = run;
  if (runs_.size() > 2 * runsPruned_ + 64) {
    std::erase_if(runs_, [](const auto& entry) { return entry.second.expired(); });
    runsPruned_ = runs_.size();
  }
  return run;
}

Story& DocState::story(int id) {
  if (!open) throw com::Error(com::kObjectDeleted, "the document is closed");
  Story* s = data.story(id);
  if (!s) throw com::Error(com::kObjectDeleted, "the object has been deleted");
  return *s;
}

// Has to run before the data is changed, as it stores the data as it stands. Inside an open record
// the first call makes the copy and later ones return at once, so the whole record is undone in
// one step. With a limit of 100, the 101st copy pushes out the oldest; a limit of 0 turns undo
// off.
void DocState::beginEdit() {
  if (undoLimit == 0) return;
  if (recordOpen) {
    if (recordCopied) return;
    recordCopied = true;
  }
  undo.push_back(data);
  if (undo.size() > undoLimit) undo.erase(undo.begin());
}

// Puts the last copy back in place of the current data, which is dropped, so there is no redo.
// References to stories taken before the call must not be used after it.
bool DocState::undoOnce() {
  if (undo.empty()) return false;
  data = std::move(undo.back());
  undo.pop_back();
  // Every span is clamped to its story as it now is, and indexed again.
  for (auto& [story, index] : livesByStory_)
    index->clear();
  for (Live* l : lives_) {
    if (l->dead) continue;
    Story* s = data.story(l->story);
    // A span whose story is missing from the restored data, or gone in it, dies for good: later
    // undos skip it.
    if (!s) {
      l->dead = true;
      continue;
    }
    // Spans do not return to their former places; they are just fitted in. A span from 40 to 60 in
    // a story restored to 50 atoms becomes 40 to 50. The start goes first because it is the lower
    // bound for the end.
    l->start = std::clamp(l->start.value(), 0, s->size());
    l->end = std::clamp(l->end.value(), l->start.value(), s->size());
    indexLive(*l);
  }
  // The restored stories bring their old caches and version numbers along. Raising the version
  // makes those caches be found again.
  for (auto& s : data.stories)
    s.dirty = true, ++s.version;
  return true;
}

namespace {

// Looks at the atoms before at, not at the one there, so the index of a paragraph mark gives the
// start of the paragraph that this mark ends.
std::int32_t paragraphStartOf(const Story& s, std::int32_t at) {
  for (std::int32_t i = at - 1; i >= 0; --i) {
    const AtomKind k = s.atoms[i].kind;
    if (k == AtomKind::ParaEnd || k == AtomKind::CellEnd || k == AtomKind::RowEnd) return i + 1;
  }
  return 0;
}

bool protectsFinalMark(const Story& s) {
  return !s.atoms.empty() && s.atoms.back().kind == AtomKind::ParaEnd;
}

// For a span from 5 to 8 and two new atoms: at 5 it moves to 7 to 10, at 6 it grows to 5 to 10, at
// 8 it stays. An empty span at pos moves on.
void shiftForInsert(std::int32_t& start, std::int32_t& end, std::int32_t pos, std::int32_t n) {
  if (pos <= start) {
    start += n;
    end += n;
  } else if (pos < end) {
    end += n;
  }
}

}  // namespace

// Returns where the atoms really went, which can differ from the position asked for, so callers go
// on with the returned index.
std::int32_t DocState::insert(Story& s, std::int32_t pos, std::vector<Atom> atoms) {
  if (atoms.empty()) return pos;
  pos = std::clamp(pos, 0, s.size());
  // Nothing may follow a story's closing paragraph mark; text put at the very end goes in front of
  // it.
  if (pos == s.size() && protectsFinalMark(s)) pos = s.size() - 1;
  // Markup that closes before pos, or opens a block, stays in front of the new atoms.
  if (pos < s.size() && s.atoms[pos].extra && !s.atoms[pos].extra->before.empty()) {
    auto& before = s.atoms[pos].extra->before;
    std::size_t k = 0;
    // Stops at the first inline opening, which stays with the old atom so that the new text lands
    // outside that element. For an inline close, a block open and an inline open, k is 2.
    while (k < before.size() && (before[k].block || before[k].kind == DecoKind::Close))
      ++k;
    if (k > 0) {
      Extra& src = s.atoms.extraToChange(pos);
      Extra& dst = mutableExtra(atoms.front());
      dst.before.insert(dst.before.begin(), src.before.begin(), src.before.begin() + k);
      src.before.erase(src.before.begin(), src.before.begin() + k);
    }
  }
  insertRaw(s, pos, std::move(atoms));
  return pos;
}

// Reads the new atoms for field marks before they are moved into the story, then updates live
// spans, bookmarks and fields in turn. Positions in added are final ones, pos + i, as
// insertedFields expects.
void DocState::insertRaw(Story& s, std::int32_t pos, std::vector<Atom> atoms) {
  const auto n = static_cast<std::int32_t>(atoms.size());
  // Whole fields (a new field, a field with its nested ones) are taken into the field list
  // as they are; marks that pair with others in the story make it be found again.
  bool marks = false;
  bool whole = true;
  std::vector<FieldRec> added;
  std::vector<int> openFields;
  for (std::int32_t i = 0; i < n && whole; ++i) {
    switch (atoms[static_cast<std::size_t>(i)].kind) {
      case AtomKind::FieldBegin: {
        marks = true;
        FieldRec r;
        r.begin = pos + i;
        if (!openFields.empty()) {
          r.parent = openFields.back();
          r.inCode = added[static_cast<std::size_t>(openFields.back())].sep < 0;
        }
        added.push_back(r);
        openFields.push_back(static_cast<int>(added.size()) - 1);
        break;
      }
      case AtomKind::FieldSep:
        marks = true;
        if (openFields.empty()) {
          whole = false;
        } else if (added[static_cast<std::size_t>(openFields.back())].sep < 0) {
          added[static_cast<std::size_t>(openFields.back())].sep = pos + i;
        }
        break;
      case AtomKind::FieldEnd:
        marks = true;
        // An end mark with no begin among the new atoms closes a field of the story, so the group
        // cannot be patched in. Document::addHyperlink relies on this when it puts in an end mark
        // alone.
        if (openFields.empty()) {
          whole = false;
        } else {
          added[static_cast<std::size_t>(openFields.back())].end = pos + i;
          openFields.pop_back();
        }
        break;
      default:
        break;
    }
  }
  whole = whole && openFields.empty();
  s.atoms.insert(pos, std::move(atoms));
  if (const auto it = livesByStory_.find(s.id); it != livesByStory_.end())
    it->second->inserted(pos, n);
  for (auto& b : s.bookmarks)
    shiftForInsert(b.start, b.end, pos, n);
  if (marks && whole)
    s.insertedFields(pos, n, added);
  else
    s.edited(marks, [pos, n](std::int32_t p) { return p >= pos ? p + n : p; });
}

namespace {

using DecoId = std::pair<std::int32_t, std::size_t>;  // atom index (size = tail), position
using Span = std::pair<std::int32_t, std::int32_t>;

// An erase widened so that fields partly inside [a, b) are taken whole.
// Only the fields that begin inside the span and those that hold its start are looked at:
// the list is in begin order and nests, so an erase costs nothing for the document's other
// fields.
void growToWholeFields(const Story& s, std::int32_t& a, std::int32_t& b) {
  const std::vector<FieldRec>& fields = s.fields();
  // Widens the span when it cuts a field. Erasing 8 to 12 from a field with marks at 5, 9 and 14
  // touches the separator and grows to 5 to 15; erasing 10 to 12 touches no mark and stays as it
  // is. A field already wholly inside gives false, which lets the loop below end.
  auto take = [&](const FieldRec& f) {
    auto in = [&](std::int32_t p) { return p >= a && p < b; };
    const bool touches = in(f.begin) || in(f.end) || (f.sep >= 0 && in(f.sep));
    if (!touches || (f.begin >= a && f.end < b)) return false;
    a = std::min(a, f.begin);
    b = std::max(b, f.end + 1);
    return true;
  };
  // A widened span can cut into further fields, so the passes go on until one changes nothing.
  for (bool grew = true; grew;) {
    grew = false;
    const auto first =
        std::lower_bound(fields.begin(), fields.end(), a,
                         [](const FieldRec& r, std::int32_t p) { return r.begin < p; });
    for (auto it = first; it != fields.end() && it->begin < b; ++it)
      grew = take(*it) || grew;
    // A field that begins before a and reaches it holds the last field begun before a.
    for (auto k = static_cast<std::int32_t>(first - fields.begin()) - 1; k >= 0;
         k = fields[static_cast<std::size_t>(k)].parent)
      grew = take(fields[static_cast<std::size_t>(k)]) || grew;
  }
}

// The markup of containers whose whole content lies inside [a, b): it goes with them.
struct WholeContainers {
  std::set<DecoId> cancelled;
  std::vector<Span> tables;
};

// Pairs opening and closing markup with a stack. A close that finds the stack empty belongs to a
// container opened before a, and an open without its close reaches past b; both survive.
WholeContainers wholeContainers(const Story& s, std::int32_t a, std::int32_t b) {
  WholeContainers whole;
  struct OpenAt {
    DecoId id;
    std::string name;
    bool block;
  };
  std::vector<OpenAt> stack;
  auto decosAt = [&](std::int32_t i) -> const std::vector<Deco>* {
    if (i == s.size()) return &s.tail;
    return s.atoms[i].extra ? &s.atoms[i].extra->before : nullptr;
  };
  for (std::int32_t i = a; i <= b; ++i) {
    const auto* decos = decosAt(i);
    if (!decos) continue;
    for (std::size_t k = 0; k < decos->size(); ++k) {
      const Deco& d = (*decos)[k];
      // Markup in front of b lies outside the span, except for the closes that come first there,
      // which end containers whose last atom is b - 1. A table opened before atom 4 and closed
      // before atom 9 is thus whole in [4, 9) but not in [4, 8).
      if (i == b && d.kind != DecoKind::Close) break;
      if (d.kind == DecoKind::Open && i < b) {
        stack.push_back({{i, k}, d.node->name, d.block});
      } else if (d.kind == DecoKind::Close && !stack.empty()) {
        const OpenAt o = stack.back();
        stack.pop_back();
        whole.cancelled.insert(o.id);
        whole.cancelled.insert({i, k});
        if (o.name == "w:tbl") whole.tables.push_back({o.id.first, i});
      }
    }
  }
  return whole;
}

// Which atoms of [a, b) go: all but the structure marks that must stay.
std::vector<char> goneAtoms(const Story& s, std::int32_t a, std::int32_t b,
                            const WholeContainers& whole) {
  auto insideWhole = [](const std::vector<Span>& spans, std::int32_t i) {
    for (const auto& [from, to] : spans)
      if (i >= from && i < to) return true;
    return false;
  };
  auto blockDecoAfter = [&](std::int32_t i) {
    const std::int32_t next = i + 1;
    const std::vector<Deco>* decos =
        next == s.size() ? &s.tail : (s.atoms[next].extra ? &s.atoms[next].extra->before : nullptr);
    if (!decos) return false;
    for (std::size_t k = 0; k < decos->size(); ++k)
      if ((*decos)[k].block && !whole.cancelled.count({next, k})) return true;
    return false;
  };
  std::vector<char> gone(static_cast<std::size_t>(b - a), 1);
  for (std::int32_t i = a; i < b; ++i) {
    const AtomRef at = s.atoms[i];
    // Cell and row ends stay unless their whole table goes, so the grid holds. For a paragraph
    // mark at 14 before a block boundary, erasing [10, 15) keeps it if the paragraph starts at 8,
    // since the text at 8 and 9 still needs an end; if the paragraph starts at 10, the mark goes.
    bool keep = false;
    if (at.kind == AtomKind::CellEnd || at.kind == AtomKind::RowEnd)
      keep = !insideWhole(whole.tables, i);
    else if (at.kind == AtomKind::ParaEnd)
      // The final mark of a story stays, and so does a mark before a block boundary unless
      // its whole paragraph goes.
      keep = (i == s.size() - 1 && s.noteElement.empty()) ||
             (blockDecoAfter(i) && paragraphStartOf(s, i) < a);
    gone[i - a] = keep ? 0 : 1;
  }
  return gone;
}

}  // namespace

// Runs before the atoms are taken out, so its indices are those of the old sequence, as in
// cancelled.
void DocState::moveMarkupOfGone(Story& s, std::int32_t a, std::int32_t b,
                                const std::vector<char>& gone,
                                const std::set<std::pair<std::int32_t, std::size_t>>& cancelled,
                                EraseResult& result) {
  // Move the surviving markup of deleted atoms onto the next atom that stays.
  std::vector<Deco> moved;
  auto takeDecos = [&](std::int32_t i, const std::vector<Deco>& from) {
    for (std::size_t k = 0; k < from.size(); ++k)
      if (!cancelled.count({i, k})) moved.push_back(from[k]);
  };
  // Markup from deleted atoms comes before the atom's own, which keeps document order. The atom's
  // own list is filtered too, since a close in front of b can belong to a cancelled container.
  auto giveDecos = [&](std::vector<Deco>& to, std::int32_t i) {
    std::vector<Deco> kept;
    for (std::size_t k = 0; k < to.size(); ++k)
      if (!cancelled.count({i, k})) kept.push_back(to[k]);
    moved.insert(moved.end(), kept.begin(), kept.end());
    to = std::move(moved);
    moved.clear();
  };
  for (std::int32_t i = a; i < b; ++i) {
    // Read through the shared view: only an atom that takes markup is written to.
    const AtomRef at = std::as_const(s.atoms)[i];
    if (gone[i - a]) {
      if (at.kind == AtomKind::NoteRef && at.extra && at.extra->node)
        result.notes.emplace_back(at.extra->node->name == "w:endnoteReference"
                                      ? StoryType::Endnotes
                                      : StoryType::Footnotes,
                                  at.extra->noteId);
      if (at.extra && !at.extra->before.empty()) takeDecos(i, at.extra->before);
      // A deleted object takes its text boxes with it.
      if (at.extra)
        for (int id : at.extra->frames)
          for (auto& other : data.stories)
            if (other.id == id) other.gone = true;
    } else if (!moved.empty() || (at.extra && !at.extra->before.empty())) {
      giveDecos(s.atoms.extraToChange(i).before, i);
    }
  }
  if (b == s.size()) {
    giveDecos(s.tail, b);
  } else if (!moved.empty() || (s.atoms[b].extra && !s.atoms[b].extra->before.empty())) {
    giveDecos(s.atoms.extraToChange(b).before, b);
  }
}

// Everything up to eraseWhere reads the old indices, so the atoms go after the markup has moved
// and the positions are mapped. The notes in the result are merely reported; their text is left
// for the caller to remove.
EraseResult DocState::erase(Story& s, std::int32_t a, std::int32_t b) {
  EraseResult result;
  a = std::clamp(a, 0, s.size());
  b = std::clamp(b, a, s.size());
  if (a >= b) return result;
  growToWholeFields(s, a, b);
  const WholeContainers whole = wholeContainers(s, a, b);
  const std::vector<char> gone = goneAtoms(s, a, b, whole);
  moveMarkupOfGone(s, a, b, gone, whole.cancelled, result);
  // Positions: each moves back by the deleted atoms before it.
  std::vector<std::int32_t> goneBefore(static_cast<std::size_t>(b - a + 1), 0);
  // A running count: if of atoms 10 to 13 all but 12 go, it reads 0, 1, 2, 2, 3. Position 13 then
  // maps to 11, and 20 maps to 17.
  for (std::int32_t i = a; i < b; ++i)
    goneBefore[i - a + 1] = goneBefore[i - a] + gone[i - a];
  auto map = [&](std::int32_t p) {
    if (p <= a) return p;
    if (p >= b) return p - goneBefore[b - a];
    return p - goneBefore[p - a];
  };
  if (const auto it = livesByStory_.find(s.id); it != livesByStory_.end())
    it->second->erased(a, b, goneBefore[b - a], map,
                       [&](std::int32_t p) { return p >= a && p < b && gone[p - a]; });
  std::vector<BookmarkRec> marks;
  for (auto& bm : s.bookmarks) {
    const std::int32_t ns = map(bm.start), ne = map(bm.end);
    // A bookmark whose whole text went goes too.
    if (bm.start < bm.end && ns == ne) continue;
    bm.start = ns;
    bm.end = ne;
    marks.push_back(std::move(bm));
  }
  s.bookmarks = std::move(marks);
  // Marks that stay do not count; this has to be read before the atoms are removed.
  bool fieldMarks = false;
  for (std::int32_t i = a; i < b && !fieldMarks; ++i)
    fieldMarks = gone[i - a] && AtomSeq::isFieldMark(s.atoms[i].kind);
  s.atoms.eraseWhere(a, b, gone);
  result.erased = goneBefore[b - a];
  s.edited(fieldMarks, map);
  return result;
}

}  // namespace pf::word::detail
