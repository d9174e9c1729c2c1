// Ranges follow every edit: a table of inserts and deletes before, inside and after a
// range, in the main text and in a footnote; thousands of ranges, many of them at one
// place, through a long run of edits; the selection taken into a note.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Note.h"
#include "pf/word/Range.h"
#include "pf/word/Selection.h"

namespace pf::word {
namespace {

struct Edit {
  const char* what;
  bool insert;
  std::int32_t at;          // offset from the story start the edit begins at
  std::int32_t length;      // characters deleted; inserts add "XY"
  std::int32_t start, end;  // where [10, 15) ends up
};

// The story text before each edit: "0123456789ABCDEFGHIJ" then its paragraph mark; the range
// under test covers "ABCDE" = [10, 15).
const Edit kEdits[] = {
    {"insert before", true, 3, 0, 12, 17},
    {"insert at start", true, 10, 0, 12, 17},
    {"insert inside", true, 12, 0, 10, 17},
    {"insert at end", true, 15, 0, 10, 15},
    {"insert after", true, 18, 0, 10, 15},
    {"delete before", false, 2, 3, 7, 12},
    {"delete overlapping start", false, 8, 4, 8, 11},
    {"delete inside", false, 11, 2, 10, 13},
    {"delete overlapping end", false, 13, 4, 10, 13},
    {"delete around", false, 9, 8, 9, 9},
    {"delete after", false, 16, 2, 10, 15},
};

void check(Document& doc, const RangePtr& story, const char* where) {
  for (const Edit& e : kEdits) {
    SCOPED_TRACE(std::string(where) + ": " + e.what);
    const std::int32_t base = story->start();
    auto whole = story->duplicate();
    whole->setText(u"0123456789ABCDEFGHIJ");
    auto r = doc.range(0, 0);
    r = whole->duplicate();
    r->setRange(base + 10, base + 15);
    ASSERT_EQ(r->text(), u"ABCDE");
    auto edit = whole->duplicate();
    edit->setRange(base + e.at, base + e.at + e.length);
    if (e.insert)
      edit->setText(u"XY");
    else
      edit->remove();
    EXPECT_EQ(r->start() - base, e.start);
    EXPECT_EQ(r->end() - base, e.end);
    // A collapsed range at the edit point moves past inserted text.
    auto point = whole->duplicate();
    point->setRange(base + 5, base + 5);
    auto at = whole->duplicate();
    at->setRange(base + 5, base + 5);
    at->setText(u"Q");
    EXPECT_EQ(point->start() - base, 6);
    EXPECT_EQ(point->end() - base, 6);
  }
}

TEST(LiveRanges, FollowEditsInTheMainText) {
  Application app;
  auto doc = app.add();
  auto body = doc->content();
  body->setRange(0, 0);
  check(*doc, body, "main text");
}

TEST(LiveRanges, FollowEditsInANote) {
  Application app;
  auto doc = app.add();
  doc->content()->setText(u"Body text");
  auto note = doc->addNote(StoryType::Footnotes, *doc->range(4, 4), u"");
  auto text = note->range();
  check(*doc, text, "footnote");
  // The main text did not move.
  EXPECT_EQ(doc->content()->text(), u"Body\x02 text\r");
}

TEST(LiveRanges, EditsOfOtherStoriesLeaveARangeAlone) {
  Application app;
  auto doc = app.add();
  doc->content()->setText(u"Alpha beta");
  auto r = doc->range(6, 10);
  auto note = doc->addNote(StoryType::Footnotes, *doc->range(5, 5), u"Note text");
  EXPECT_EQ(r->text(), u"beta");  // moved one on by the reference mark
  note->range()->setText(u"Changed");
  EXPECT_EQ(r->text(), u"beta");
  note->remove();
  EXPECT_EQ(r->text(), u"beta");
  EXPECT_EQ(doc->noteCount(StoryType::Footnotes), 0);
}

// Where the rules put a span after an insertion of n at pos.
void expectInsert(std::int32_t& start, std::int32_t& end, std::int32_t pos, std::int32_t n) {
  if (pos <= start) {
    start += n;
    end += n;
  } else if (pos < end) {
    end += n;
  }
}

// After a deletion of [a, b): positions inside go to a, later ones back.
std::int32_t expectDelete(std::int32_t p, std::int32_t a, std::int32_t b) {
  return p <= a ? p : p >= b ? p - (b - a) : a;
}

TEST(LiveRanges, ThousandsOfRangesManyAtOnePlaceFollowALongRunOfEdits) {
  Application app;
  auto doc = app.add();
  doc->content()->setText(std::u16string(4000, u'a'));
  std::mt19937 random(20261219);
  struct Tracked {
    RangePtr range;
    std::int32_t start, end;
  };
  std::vector<Tracked> tracked;
  // Spans of every kind, and 900 collapsed ones at two places: more than an index block holds.
  for (int i = 0; i < 1500; ++i) {
    const std::int32_t a = static_cast<std::int32_t>(random() % 4000);
    const std::int32_t b =
        std::min<std::int32_t>(4000, a + static_cast<std::int32_t>(random() % 40));
    tracked.push_back({doc->range(a, b), a, b});
  }
  for (int i = 0; i < 900; ++i) {
    const std::int32_t at = i % 2 ? 1000 : 2500;
    tracked.push_back({doc->range(at, at), at, at});
  }
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE("edit " + std::to_string(step));
    const std::int32_t size = doc->content()->end() - 1;  // before the final mark
    std::int32_t a = static_cast<std::int32_t>(random() % static_cast<unsigned>(size));
    if (step % 7 == 0) a = step % 2 ? tracked[1500].start : tracked[1501].start;
    if (step % 3 == 0 && size > 200) {
      const std::int32_t b = std::min(size, a + 1 + static_cast<std::int32_t>(random() % 30));
      doc->range(a, b)->remove();
      for (Tracked& t : tracked) {
        t.start = expectDelete(t.start, a, b);
        t.end = expectDelete(t.end, a, b);
      }
    } else {
      const std::int32_t n = 1 + static_cast<std::int32_t>(random() % 5);
      doc->range(a, a)->setText(std::u16string(static_cast<std::size_t>(n), u'b'));
      for (Tracked& t : tracked)
        expectInsert(t.start, t.end, a, n);
    }
    for (std::size_t i = 0; i < tracked.size(); ++i) {
      ASSERT_EQ(tracked[i].range->start(), tracked[i].start) << "range " << i;
      ASSERT_EQ(tracked[i].range->end(), tracked[i].end) << "range " << i;
    }
  }
  // Moved by hand, a range goes on following edits from where it was put.
  tracked[3].range->setRange(10, 20);
  doc->range(15, 15)->setText(u"cc");
  EXPECT_EQ(tracked[3].range->start(), 10);
  EXPECT_EQ(tracked[3].range->end(), 22);
  // Undo brings the text back and leaves every range inside its story.
  ASSERT_TRUE(doc->undo(50));
  const std::int32_t size = doc->content()->end();
  for (const Tracked& t : tracked) {
    EXPECT_LE(t.range->start(), t.range->end());
    EXPECT_LE(t.range->end(), size);
  }
}

TEST(LiveRanges, TheSelectionTakenIntoANoteFollowsTheNotesEditsNotTheMainTexts) {
  Application app;
  auto doc = app.add();
  doc->content()->setText(u"Body text");
  auto note = doc->addNote(StoryType::Footnotes, *doc->range(4, 4), u"Note text");
  auto selection = app.selection();
  note->range()->select();
  const std::int32_t start = selection->start();
  const std::int32_t end = selection->end();
  doc->range(0, 0)->setText(u"More ");
  EXPECT_EQ(selection->start(), start);
  EXPECT_EQ(selection->end(), end);
  auto before = note->range();
  before->setRange(before->start(), before->start());
  before->setText(u"A ");
  EXPECT_EQ(selection->start(), start + 2);
  EXPECT_EQ(selection->end(), end + 2);
  // Back in the main text, it follows the main text again.
  doc->range(0, 4)->select();
  doc->range(0, 0)->setText(u"xy");
  EXPECT_EQ(selection->start(), 2);
  EXPECT_EQ(selection->end(), 6);
}

}  // namespace
}  // namespace pf::word
