// A story's atoms are kept in blocks that edits change one at a time and undo copies share,
// and its field list follows each edit rather than being found again. Random edits on a
// story several blocks long, after each of which the story must equal a plain list edited
// alike, and its fields, hidden codes and undo copies must equal what a story read from
// scratch gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Range.h"
#include "pf/word/UndoRecord.h"
#include "platform/word/src/DocState.h"

namespace pf::word::detail {
namespace {

// An atom as the story should hold it; the run by identity, as edits give atoms their runs.
struct PlainAtom {
  AtomKind kind;
  char16_t ch;
  const Run* run = nullptr;
  bool operator==(const PlainAtom&) const = default;
};
using Plain = std::vector<PlainAtom>;

Atom mark(AtomKind kind, char16_t ch, const RunPtr& run) {
  Atom a;
  a.kind = kind;
  a.ch = ch;
  a.run = run;
  return a;
}

Plain plainOf(const Story& s) {
  Plain p;
  for (const Atom& a : s.atoms)
    p.push_back({a.kind, a.ch, a.run.get()});
  return p;
}

// The same atoms read into a new story: fresh blocks, no kept field list.
Story rebuilt(const Plain& p) {
  Story s;
  for (const PlainAtom& p1 : p) {
    Atom a;
    a.kind = p1.kind;
    a.ch = p1.ch;
    s.atoms.push_back(std::move(a));
  }
  return s;
}

bool sameFields(const std::vector<FieldRec>& a, const std::vector<FieldRec>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.begin == y.begin && x.sep == y.sep && x.end == y.end && x.parent == y.parent &&
           x.inCode == y.inCode;
  });
}

class Editor {
 public:
  explicit Editor(unsigned seed)
      : rng_(seed),
        runs_{std::make_shared<Run>(), std::make_shared<Run>(), std::make_shared<Run>()},
        run_(runs_[0]) {
    Story s;
    s.id = 1;
    std::vector<Atom> atoms;
    for (int i = 0; i < 3000; ++i)
      atoms.push_back(i % 90 == 89 ? paraEnd(nullptr) : textAtom(u'a' + i % 26, run_));
    atoms.push_back(paraEnd(nullptr));
    d_.data.stories.push_back(std::move(s));
    d_.insertRaw(story(), 0, std::move(atoms));
    plain_ = plainOf(story());
  }

  Story& story() { return d_.data.stories.front(); }

  void step() {
    const int op = pick(0, 99);
    if (op < 35)
      insertText();
    else if (op < 55)
      insertField();
    else if (op < 60)
      insertLoneMark();
    else if (op < 85)
      erase();
    else if (op < 88)
      retype();
    else if (op < 91)
      restyle();
    else if (op < 96)
      snapshot();
    else
      undo();
  }

  void check() {
    const Story& s = story();
    ASSERT_EQ(plainOf(s), plain_);
    const Story fresh = rebuilt(plain_);
    ASSERT_TRUE(sameFields(s.fields(), fresh.fields()));
    ASSERT_EQ(s.hidden(), fresh.hidden());
    // Walking backwards and jumping about reads the same atoms as walking forwards.
    for (int k = 0; k < 50; ++k) {
      const std::int32_t i = pick(0, s.size() - 1);
      ASSERT_EQ(s.atoms[i].ch, plain_[static_cast<std::size_t>(i)].ch);
      ASSERT_EQ(s.atoms[i].run.get(), plain_[static_cast<std::size_t>(i)].run);
    }
    for (std::int32_t i = s.size() - 1; i >= 0; i -= 7)
      ASSERT_EQ(s.atoms[i].kind, plain_[static_cast<std::size_t>(i)].kind);
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::int32_t anywhere() { return pick(0, story().size() - 1); }

  void insert(std::int32_t pos, std::vector<Atom> atoms) {
    Plain add;
    for (const Atom& a : atoms)
      add.push_back({a.kind, a.ch, a.run.get()});
    const std::int32_t at = d_.insert(story(), pos, std::move(atoms));
    plain_.insert(plain_.begin() + at, add.begin(), add.end());
  }

  // Now and then a character past Latin-1 (a quotation mark, a letter of another script),
  // and now and then a stretch of them; runs of one of three formats.
  char16_t letter() {
    const int k = pick(0, 99);
    if (k == 0 || (k < 30 && wideStretch_ > 0)) return static_cast<char16_t>(0x4E00 + pick(0, 500));
    if (k == 1) return u'\u2019';
    return static_cast<char16_t>(u'A' + pick(0, 25));
  }
  std::vector<Atom> text(int n) {
    std::vector<Atom> atoms;
    wideStretch_ = pick(0, 9) == 0 ? 1 : 0;
    const RunPtr& run = runs_[static_cast<std::size_t>(pick(0, 2))];
    for (int i = 0; i < n; ++i)
      atoms.push_back(pick(0, 30) == 0 ? paraEnd(nullptr) : textAtom(letter(), run));
    return atoms;
  }

  void insertText() {
    // Now and then more than a block, so that blocks split.
    insert(anywhere(), text(pick(0, 9) == 0 ? pick(600, 1500) : pick(1, 40)));
  }

  // A field with a code and a result, sometimes with one nested in its code or its result.
  std::vector<Atom> field(int depth) {
    std::vector<Atom> atoms;
    atoms.push_back(mark(AtomKind::FieldBegin, 19, run_));
    auto add = [&](std::vector<Atom> more) {
      atoms.insert(atoms.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
    };
    add(text(pick(1, 300)));
    if (depth < 2 && pick(0, 3) == 0) add(field(depth + 1));
    if (pick(0, 5) != 0) {
      atoms.push_back(mark(AtomKind::FieldSep, 20, run_));
      add(text(pick(0, 30)));
      if (depth < 2 && pick(0, 3) == 0) add(field(depth + 1));
    }
    atoms.push_back(mark(AtomKind::FieldEnd, 21, run_));
    return atoms;
  }

  void insertField() { insert(anywhere(), field(0)); }

  void insertLoneMark() {
    const AtomKind kinds[] = {AtomKind::FieldBegin, AtomKind::FieldSep, AtomKind::FieldEnd};
    const int k = pick(0, 2);
    insert(anywhere(), {mark(kinds[k], static_cast<char16_t>(19 + k), run_)});
  }

  void erase() {
    std::int32_t a = anywhere();
    std::int32_t b =
        std::min(story().size(), a + (pick(0, 9) == 0 ? pick(500, 2000) : pick(1, 60)));
    // What the story keeps: fields partly inside go whole, the final mark stays.
    const auto fields = rebuilt(plain_).fields();
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& f : fields) {
        auto in = [&](std::int32_t p) { return p >= a && p < b; };
        if ((in(f.begin) || in(f.end) || (f.sep >= 0 && in(f.sep))) &&
            (f.begin < a || f.end >= b)) {
          a = std::min(a, f.begin);
          b = std::max(b, f.end + 1);
          grew = true;
        }
      }
    }
    const std::int32_t last = static_cast<std::int32_t>(plain_.size()) - 1;
    d_.erase(story(), a, b);
    plain_.erase(plain_.begin() + a, plain_.begin() + std::max(a, std::min(b, last)));
  }

  // Changing a character in place, to one past Latin-1 or back: an undo copy holding its
  // block must keep the old one.
  void retype() {
    const std::int32_t i = anywhere();
    if (story().atoms[i].kind != AtomKind::Text) return;
    const char16_t c = pick(0, 1) == 0 ? u'#' : letter();
    story().atoms.setChar(i, c);
    story().formatted();
    plain_[static_cast<std::size_t>(i)].ch = c;
  }

  // Another run for a stretch of text, atom by atom, as formatting gives it.
  void restyle() {
    const std::int32_t a = anywhere();
    const std::int32_t b = std::min(story().size(), a + pick(1, 1500));
    const RunPtr& run = runs_[static_cast<std::size_t>(pick(0, 2))];
    for (std::int32_t i = a; i < b; ++i) {
      if (pick(0, 20) == 0) continue;  // a run left as it was now and then
      story().atoms.setRun(i, run);
      plain_[static_cast<std::size_t>(i)].run = run.get();
    }
    story().formatted();
  }

  void snapshot() {
    d_.beginEdit();
    saved_.push_back(plain_);
    if (saved_.size() > d_.undoLimit) saved_.erase(saved_.begin());
  }

  void undo() {
    if (saved_.empty()) return;
    ASSERT_TRUE(d_.undoOnce());
    plain_ = std::move(saved_.back());
    saved_.pop_back();
  }

  std::mt19937 rng_;
  std::vector<RunPtr> runs_;
  RunPtr run_;
  int wideStretch_ = 0;
  DocState d_;
  Plain plain_;
  std::vector<Plain> saved_;
};

// A long story with begins no end closes, as a damaged file has them, takes citation fields
// one after another as Format Bibliography writes them: each insertion moves a bounded number
// of atoms whatever the story's length, and the field list follows the insertions without
// being found again.
TEST(StoryStore, CitationFieldsInsertedIntoALongStoryCostWhatTheyInsert) {
  const RunPtr run = std::make_shared<pf::word::detail::Run>();
  DocState d;
  d.data.stories.emplace_back();
  Story& s = d.data.stories.front();
  s.id = 1;
  std::vector<Atom> text;
  constexpr int kParagraphs = 2000;
  for (int p = 0; p < kParagraphs; ++p) {
    if (p % 40 == 7) text.push_back(mark(AtomKind::FieldBegin, 19, run));
    for (int i = 0; i < 249; ++i)
      text.push_back(textAtom(static_cast<char16_t>(u'a' + i % 26), run));
    text.push_back(paraEnd(nullptr));
  }
  d.insertRaw(s, 0, std::move(text));
  const std::int32_t length = s.size();
  std::vector<std::int32_t> ends;  // each paragraph's mark, before any insertion
  for (std::int32_t i = 0; i < s.size(); ++i)
    if (s.atoms[i].kind == AtomKind::ParaEnd) ends.push_back(i);
  ASSERT_EQ(s.fields().size(), 0u) << "no begin is closed";

  auto citation = [&] {
    std::vector<Atom> f{mark(AtomKind::FieldBegin, 19, run)};
    for (int i = 0; i < 700; ++i)
      f.push_back(textAtom(u'c', run));
    f.push_back(mark(AtomKind::FieldSep, 20, run));
    for (int i = 0; i < 20; ++i)
      f.push_back(textAtom(u'r', run));
    f.push_back(mark(AtomKind::FieldEnd, 21, run));
    return f;
  };
  const std::uint64_t movedBefore = s.atoms.atomsMoved();
  const std::uint64_t searchesBefore = s.fieldSearches();
  std::uint64_t inserted = 0;
  constexpr int kCitations = 1000;
  std::vector<int> cited;  // paragraphs given a citation so far
  // From the end towards the start, as the scan writes them, and then from the start on.
  for (int k = 0; k < kCitations; ++k) {
    const int p = k < kCitations / 2 ? kParagraphs - 1 - 3 * k : 3 * (k - kCitations / 2) + 2;
    std::vector<Atom> f = citation();
    const auto before = std::count_if(cited.begin(), cited.end(), [p](int q) { return q < p; });
    const std::int32_t at =
        ends[static_cast<std::size_t>(p)] - 10 + static_cast<std::int32_t>(before * f.size());
    cited.push_back(p);
    inserted += f.size();
    d.insert(s, at, std::move(f));
    ASSERT_EQ(s.fields().size(), static_cast<std::size_t>(k + 1));
  }
  EXPECT_EQ(s.fieldSearches(), searchesBefore) << "the list followed every insertion";
  const std::uint64_t moved = s.atoms.atomsMoved() - movedBefore;
  // A block is at most a few thousand atoms; a story held whole would move half its length
  // (a million atoms here) each time.
  EXPECT_LT(moved, inserted + kCitations * std::uint64_t{4096})
      << "atoms moved for " << inserted << " inserted into " << length;
  const Story fresh = rebuilt(plainOf(s));
  EXPECT_TRUE(sameFields(s.fields(), fresh.fields())) << "the list is the one found afresh";
}

// A bibliography's citations carry their records in their codes: a long document of them
// holds at most a byte and a half a character however the text came (read, inserted in
// pieces, cut where citations went), a few characters past Latin-1 among it included, and
// two and a half where most are past it. An edit after an undo copy holds only the block it
// changed, a few KB, whatever the story's length.
TEST(StoryStore, LongFieldCodesHoldAboutAByteACharacterAndAnEditAfterACopyOnlyItsBlock) {
  struct Case {
    const char* name;
    char16_t first;  // the characters are first, first + 1, ... first + 25
    double bytesEach;
  };
  const Case cases[] = {
      {"Latin text with a dash and a foreign name now and then", u'a', 1.5},
      {"text of another script", u'\u4E00', 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunPtr run = std::make_shared<pf::word::detail::Run>();
    const RunPtr result = std::make_shared<pf::word::detail::Run>();
    DocState d;
    d.data.stories.emplace_back();
    Story& s = d.data.stories.front();
    s.id = 1;
    constexpr int kParagraphs = 3000;
    for (int p = 0; p < kParagraphs; ++p) {
      Atom a = textAtom(static_cast<char16_t>(c.first + p % 26), run);
      s.atoms.push_back(std::move(a));
      for (int i = 1; i < 250; ++i)
        s.atoms.push_back(textAtom(static_cast<char16_t>(c.first + i % 26), run));
      s.atoms.push_back(paraEnd(nullptr));
    }
    // Citations from the end towards the start, as the scan writes them, each a code of 800
    // characters (a dash in its pages, a name past Latin-1) and a short result.
    constexpr int kCitations = 2000;
    for (int k = kCitations - 1; k >= 0; --k) {
      std::vector<Atom> f{mark(AtomKind::FieldBegin, 19, run)};
      for (int i = 0; i < 800; ++i)
        f.push_back(textAtom(i == 300   ? u'\u2013'
                             : i == 500 ? u'\u0141'
                                        : static_cast<char16_t>(c.first + (i + k) % 26),
                             run));
      f.push_back(mark(AtomKind::FieldSep, 20, run));
      for (int i = 0; i < 20; ++i)
        f.push_back(textAtom(u'r', result));
      f.push_back(mark(AtomKind::FieldEnd, 21, run));
      d.insert(s, (k * 3 / 2 + 1) * 251 - 100, std::move(f));
    }
    ASSERT_EQ(s.fields().size(), static_cast<std::size_t>(kCitations));
    const double each = static_cast<double>(s.atoms.bytesHeld()) / s.size();
    EXPECT_LT(each, c.bytesEach) << "bytes an atom over " << s.size();
    // One character of each of 200 citations' codes changed after an undo copy: what the
    // story holds apart from the copy is the blocks those changed.
    d.beginEdit();
    EXPECT_EQ(s.atoms.bytesHeld(), 0u) << "the copy shares every block";
    const std::vector<FieldRec> fields = s.fields();
    for (int k = 0; k < kCitations; k += kCitations / 200)
      s.atoms.setChar(fields[static_cast<std::size_t>(k)].begin + 50, u'#');
    EXPECT_LT(s.atoms.bytesHeld(), 200 * static_cast<std::size_t>(c.bytesEach * 2600))
        << "bytes held apart from the undo copy";
    ASSERT_TRUE(d.undoOnce());
    EXPECT_EQ(d.main().atoms[d.main().fields()[0].begin + 50].ch,
              static_cast<char16_t>(c.first + 49 % 26));
  }
}

TEST(StoryStore, RandomEditsAndUndoMatchAStoryBuiltFromScratch) {
  for (unsigned seed : {1u, 7u, 2024u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Editor e(seed);
    e.check();
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      e.step();
      ASSERT_NO_FATAL_FAILURE(e.check());
    }
  }
}

// The same through the object model, as the add-in edits: text, fields, formatting and
// removals, one call or several to an undo record, with undo steps in between. Each undo must
// give back the document as it was before its step, codes included.
// Each citation's result is formatted on its own and then taken out of proofing: results
// formatted alike come to hold one run, and one formatted otherwise keeps its own.
TEST(StoryStore, TextsTakenOutOfProofingAlikeHoldOneRun) {
  Application app;
  auto doc = app.add();
  doc->content()->setText(u"alpha beta gamma delta");
  for (auto [a, b] : {std::pair{0, 5}, std::pair{11, 16}, std::pair{17, 22}}) {
    auto r = doc->range(a, b);
    r->setBold(true);
    if (a == 17) r->setItalic(true);
    r->setNoProofing(true);
  }
  const AtomSeq& atoms = doc->state()->main().atoms;
  const RunPtr alpha = atoms[0].run, gamma = atoms[11].run, delta = atoms[17].run;
  EXPECT_EQ(alpha, gamma);
  EXPECT_NE(alpha, delta);
  EXPECT_NE(alpha, atoms[6].run);
  for (const RunPtr& run : {alpha, delta}) {
    ASSERT_TRUE(run && run->rPr);
    EXPECT_TRUE(run->rPr->child("w:noProof"));
    EXPECT_TRUE(run->rPr->child("w:b"));
  }
  EXPECT_TRUE(delta->rPr->child("w:i"));
}

TEST(StoryStore, RandomEditsThroughTheObjectModelUndoToWhatWasBefore) {
  for (unsigned seed : {3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Application app;
    auto doc = app.add();
    std::u16string start;
    for (int i = 0; i < 4000; ++i)
      start.push_back(i % 97 == 96 ? u'\r' : static_cast<char16_t>(u'a' + i % 26));
    doc->content()->setText(start);
    const int base = doc->undoSteps();
    // The main story's atoms as held: a formatting change made in place in a block an undo
    // step shares would show as the same atom with another run after the undo.
    using Held = std::vector<std::tuple<AtomKind, char16_t, RunPtr, std::shared_ptr<Extra>>>;
    auto shown = [&] {
      Held held;
      for (const Atom& a : std::as_const(doc->state()->main().atoms))
        held.emplace_back(a.kind, a.ch, a.run, a.extra);
      return held;
    };
    auto someText = [&] {
      std::u16string t(static_cast<std::size_t>(pick(0, 9) == 0 ? pick(300, 900) : pick(1, 40)),
                       u'x');
      const bool foreign = pick(0, 9) == 0;
      for (auto& c : t)
        c = pick(0, 40) == 0   ? u'\r'
            : pick(0, 60) == 0 ? u'\u2013'
            : foreign          ? static_cast<char16_t>(0x0410 + pick(0, 31))
                               : static_cast<char16_t>(u'A' + pick(0, 25));
      return t;
    };
    auto edit = [&] {
      const std::int32_t length = doc->content()->end();
      const std::int32_t a = pick(0, std::max(0, length - 2));
      const std::int32_t b = std::min(length - 1, a + pick(0, 80));
      auto r = doc->range(a, b);
      switch (pick(0, 6)) {
        case 0:
          r->setText(someText());
          break;
        case 1:
          r->remove();
          break;
        case 2:
          r->insertAfter(someText());
          break;
        case 3:
          r->setNoProofing(pick(0, 1) == 1);
          break;
        case 4:
          r->setItalic(pick(0, 1) == 1);
          break;
        case 5:
          r->collapse();
          r->addField(FieldType::AddIn, u"OZ.CITE " + someText());
          break;
        default:
          if (r->fieldCount() > 0) r->field(1)->code()->setText(someText());
          break;
      }
    };
    std::vector<Held> before;
    for (int step = 0; step < 300; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      // Undo often enough that the steps stay under the kept hundred.
      if ((pick(0, 4) == 0 || before.size() >= 90) && !before.empty()) {
        ASSERT_TRUE(doc->undo());
        ASSERT_EQ(shown(), before.back());
        before.pop_back();
        continue;
      }
      const int steps = doc->undoSteps();
      before.push_back(shown());
      // Each step is a custom record, as the add-in makes them: one call or several.
      app.undoRecord().startCustomRecord(u"step");
      for (int k = pick(0, 2) == 0 ? pick(2, 5) : 1; k > 0; --k)
        edit();
      app.undoRecord().endCustomRecord();
      // A call that had nothing to change keeps no step.
      if (doc->undoSteps() == steps) before.pop_back();
      ASSERT_EQ(doc->undoSteps(), base + static_cast<int>(before.size()));
    }
    while (!before.empty()) {
      ASSERT_TRUE(doc->undo());
      ASSERT_EQ(shown(), before.back());
      before.pop_back();
    }
  }
}

}  // namespace
}  // namespace pf::word::detail
